#pragma once

#include <QMap>
#include <QString>
#include <QVariant>

#include "tilistingfieldtype.h"

// Describes one technical indicator with fixed parameters on bars of one
// interval, e.g. the 14-bar RSI of 5-minute bars. Consumers build one, fill
// it and hand it to the listing store, which computes each distinct
// description once for everybody who asks for it. Once handed over, a
// description is read from the store's processing thread without a lock, so
// it must never change again.
class TIListingField
{
public:
    // Interval indices; the store keeps bars for the first six only.
    enum Interval : qint32 {
        OneMinute = 0,
        FiveMinutes = 1,
        FifteenMinutes = 2,
        ThirtyMinutes = 3,
        OneHour = 4,
        OneDay = 5,
        UnknownInterval = 6,
    };
    // TA-Lib moving-average types run 0 (SMA) to 8 (T3); this one stands for
    // an unrecognised text and makes TA-Lib reject the field.
    static constexpr qint32 UnknownMA = 9;

    virtual ~TIListingField() = default;

    // The newest bars of the interval the store must hold to compute the
    // newest value: TA-Lib's lookback + 1, or 0 when TA-Lib rejects the
    // parameters (the field is then never computed).
    virtual int requiredDataPointCount() const = 0;
    // Whether `other` denotes the same field: same interval, type and every
    // parameter the value depends on.
    virtual bool equal_to(const TIListingField &other) const;

    TIListingFieldType::Enum type() const { return m_type; }
    bool operator==(const TIListingField &other) const { return equal_to(other); }

    // Column title: "name[Interval=interval{key=value;...}]".
    static QString getStringRepresentation(const QString &name, const QMap<QString, QVariant> &params);
    // "1m" 0 ... "Daily" 5, anything else UnknownInterval.
    static int toTimeInterval(const QVariant &value);
    // "Sma" 0 ... "T3" 8, anything else UnknownMA.
    static int toMA(const QVariant &value);

    qint32 interval = UnknownInterval;

protected:
    explicit TIListingField(TIListingFieldType::Enum type) : m_type(type) {}
    TIListingField(const TIListingField &) = default;
    TIListingField &operator=(const TIListingField &) = default;

    static bool isValidMA(qint32 ma) { return ma >= 0 && ma < UnknownMA; }
    // TA-Lib answers -1 for parameters it rejects.
    static int countFromLookback(int lookback) { return lookback < 0 ? 0 : lookback + 1; }

private:
    TIListingFieldType::Enum m_type;
};

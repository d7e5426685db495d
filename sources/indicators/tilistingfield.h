#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

#include "tilistingfieldtype.h"
#include "tismoothing.h"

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
    // The newest bars the store keeps for the field and computes it over once
    // it holds them: requiredDataPointCount() for a window of bars; more for
    // a kind that carries a smoothed state from bar to bar (an exponential or
    // Wilder average, the parabolic SAR), so that the state TA-Lib seeds at
    // the oldest bar has faded by the newest and the value follows the
    // chart's line over the same bars. 0 when TA-Lib rejects the parameters.
    // Works the settling out bar by bar: ask once per field, not per value.
    virtual int settledDataPointCount() const { return requiredDataPointCount(); }

    // The most bars of its interval the store keeps per listing for one
    // field (settledDataPointCount), and so for all the fields of an
    // interval together: a bar is five prices and a time, 28 bytes, and the
    // store allocates one bar more (the one a close appends before the
    // oldest goes), 70 KB a listing. At 12,000 listings that is 840 MB for
    // an interval and 5.04 GB with the six intervals each at the bound.
    // Enough for a simple average of 2,500 bars, an exponential one of 446
    // and an adaptive (Kama) average at its slowest.
    static constexpr int MaxHeldDataPoints = 2500;
    static_assert(TISmoothing::MaxSettlingBars > MaxHeldDataPoints, "the settling is worked out past the bound");
    // Why the store does not take this field, in plain words for the user;
    // empty when it does. A field that would need more bars than
    // MaxHeldDataPoints to follow the chart's line is refused: kept short,
    // its value would stay off the chart's for good. A field the store
    // keeps no bars for (an unknown interval, parameters TA-Lib rejects) is
    // taken: it never has a value.
    QString refusal() const;

    TIListingFieldType::Enum type() const { return m_type; }
    bool operator==(const TIListingField &other) const { return equal_to(other); }

    // The display names of the 23 kinds, indexed by TIListingFieldType::Enum.
    // A column specification or a screener condition names its indicator by
    // one of these, compared exactly.
    static constexpr const char *NAMES[TIListingFieldType::Count] = {
        "Accumulation Distribution Line",
        "Accumulation Distribution Oscillator",
        "Average Direction Index",
        "Average True Range",
        "Balance of Power",
        "Commodity Channel Index",
        "MACD",
        "MACD Histogram",
        "MACD Signal",
        "Money Flow Index",
        "Rate of Change",
        "Relative Strength Index",
        "Stochastic SlowD",
        "Stochastic SlowK",
        "Stochastic FastD",
        "Stochastic FastK",
        "TRIX",
        "Bollinger Bands Lower",
        "Bollinger Bands Middle",
        "Bollinger Bands Upper",
        "EMA",
        "Parabolic SAR",
        "SMA",
    };

    // The parameter keys; each fills the field of the same name.
    static constexpr const char KEY_INTERVAL[] = "interval";
    static constexpr const char KEY_FAST_PERIOD[] = "fastPERIOD";
    static constexpr const char KEY_SLOW_PERIOD[] = "slowPERIOD";
    static constexpr const char KEY_SIGNAL_PERIOD[] = "signalPERIOD";
    static constexpr const char KEY_PERIOD[] = "period";
    static constexpr const char KEY_FAST_MA[] = "fastMA";
    static constexpr const char KEY_SLOW_MA[] = "slowMA";
    static constexpr const char KEY_SIGNAL_MA[] = "signalMA";
    static constexpr const char KEY_FAST_K_PERIOD[] = "fastKPERIOD";
    static constexpr const char KEY_FAST_D_PERIOD[] = "fastDPERIOD";
    static constexpr const char KEY_SLOW_K_PERIOD[] = "slowKPERIOD";
    static constexpr const char KEY_SLOW_D_PERIOD[] = "slowDPERIOD";
    static constexpr const char KEY_SLOW_K_MA[] = "slowKMA";
    static constexpr const char KEY_SLOW_D_MA[] = "slowDMA";
    static constexpr const char KEY_FAST_D_MA[] = "fastDMA";
    static constexpr const char KEY_DEV_UP[] = "devUP";
    static constexpr const char KEY_DEV_DOWN[] = "devDOWN";
    static constexpr const char KEY_MA_TYPE[] = "maTYPE";
    static constexpr const char KEY_ACCELERATION_F[] = "accelerationF";
    static constexpr const char KEY_AF_MAX[] = "afMAX";

    // The kind a display name stands for, or -1 for any other text.
    static int typeOfName(const QString &name);
    // The keys a kind reads besides the interval, in the order of its fields;
    // empty for a number that is no kind.
    static QStringList parameterKeys(int type);

    // What a builder reads for a key the parameters lack. Table columns use
    // these; the screener reads the same keys with fall-backs of its own.
    struct AbsentValues
    {
        qint32 interval = UnknownInterval;
        qint32 wholeNumber = 0;
        qint32 ma = UnknownMA;
        float accelerationF = 0.02f;
        float afMAX = 0.2f;
    };

    // The field a display name and its parameters (key -> value text)
    // describe, with its interval and every parameter of its kind filled:
    // whole numbers through QVariant::toInt (other text reads 0), MA kinds
    // through toMA, the SAR factors through QVariant::toFloat, the interval
    // through toTimeInterval. Keys the kind does not read are ignored.
    // nullptr for a name that is none of the 23.
    static std::unique_ptr<TIListingField> create(const QString &name, const QMap<QString, QVariant> &params);
    static std::unique_ptr<TIListingField> create(const QString &name, const QMap<QString, QVariant> &params,
                                                  const AbsentValues &absent);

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
    // The bars needed for a first value and then for `smoothing` to settle;
    // 0 when TA-Lib rejects the parameters.
    int settledCount(const TISmoothing &smoothing) const
    {
        const int required = requiredDataPointCount();
        return required < 1 ? 0 : required + smoothing.settlingBars();
    }

private:
    TIListingFieldType::Enum m_type;
};

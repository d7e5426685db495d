#pragma once

#include <listingid.h>

#include <QDateTime>
#include <QString>

// One price alert: a field of a listing compared with a target. It fires once
// per arming; the alert box re-arms it a set number of minutes after it was
// armed (or never), and removes it once its delete date has passed.
class AlertItem
{
public:
    // The text form of the delete date, as the alert dialog writes it and the
    // alerts file keeps it.
    static const QString DeleteDateFormat;

    enum class Comparison { None, Equal, LessOrEqual, Less, GreaterOrEqual, Greater };

    AlertItem(const ListingId &listingId, const QString &typeName, const QString &compare, const QString &symbol,
              float target, int rearmMinutes, const QString &deleteDate, const QString &message, bool showPopup,
              bool playSound, bool triggered, const QDateTime &creationTime);

    // The creation time as the alerts file keeps it: Qt's text date form
    // ("Mon Mar 4 10:00:00 2024") with English names whatever the user's
    // locale. Written in the user's own names the file could not be read
    // back in most months, nor under another locale.
    static QString creationTimeText(const QDateTime &time);
    // Reads that form, and the user's own-locale form that older files hold;
    // an invalid date-time for any other text.
    static QDateTime creationTimeFromText(const QString &text);

    // The comparison a compare text names ("=", "<=", "<", ">=", ">"),
    // matched exactly; None for any other text.
    static Comparison comparisonFor(const QString &compare);

    QString getTypeName() const { return m_typeName; }
    QString getCompare() const { return m_compare; }
    QString getSymbol() const { return m_symbol; }
    float getTarget() const { return m_target; }
    QString getMessage() const { return m_message; }
    bool showPopup() const { return m_showPopup; }
    bool playSound() const { return m_playSound; }
    bool isTrigerred() const { return m_triggered; }
    QDateTime getCreationTime() const { return m_creationTime; }
    int getRearmMinutes() const { return m_rearmMinutes; }
    QDateTime getDeleteDate() const { return m_deleteDate; }
    ListingId getListingId() const { return m_listingId; }
    // False for a compare text that is none of the five: such an alert is
    // kept and shown, but never fires.
    bool hasComparison() const { return m_comparison != Comparison::None; }

    // Whether value compares with the target as the alert says; false when
    // either is NaN.
    bool checkValue(float value) const;
    void trigger();
    // Armed again, counting the next period from now.
    void rearm();
    void rearm(const QDateTime &now);

private:
    QDateTime m_creationTime;
    QString m_typeName;
    QString m_compare;
    QString m_symbol;
    QString m_message;
    float m_target;
    int m_rearmMinutes;
    ListingId m_listingId;
    QDateTime m_deleteDate;
    bool m_showPopup;
    bool m_playSound;
    bool m_triggered;
    Comparison m_comparison;
};

#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QTimeZone>
#include <QVector>

// What the quote proxy adds to its news for the workstation's news poller: a
// market wire that keeps headlines arriving through the trading day, so that
// every 30-second poll finds something new, and the vendor's credit texts on
// story pages ("getStory"), which the workstation takes out before it shows a
// story.
class NewsFeed
{
public:
    NewsFeed() = delete;

    // One wire item in every window of this many seconds, so any two polls
    // twice as far apart see at least one.
    static constexpr int WIRE_WINDOW_SECONDS = 15;
    // The wire runs from the pre-market's start to the after-hours' end, New
    // York time, on weekdays.
    static const QTime WIRE_START;
    static const QTime WIRE_END;

    // The wire's arrival times on the date (ms since the epoch, whole
    // seconds), ascending: one at a seeded second of each window.
    static QVector<qint64> wireArrivals(const QDate &date, const QTimeZone &zone, quint64 seed);

    // The vendor's credit texts, as its story pages carry them.
    static const QString CREDIT_LINE;
    static const QString CREDIT_SITE_ADDRESS;
    static const QString CREDIT_SITE_HOST;
    static QString creditLink();

    // The page with the credit paragraph before the end of its body (at its
    // end when it has none).
    static QByteArray withCredits(const QByteArray &page);
};

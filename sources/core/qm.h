#pragma once

#include <QDate>
#include <QString>

// The data vendor's conventions: its date-time texts and the request token
// that the quote proxy and the data servers expect.
class QM
{
public:
    QM() = delete;

    // Reads "yyyy-MM-ddThh:mm:ss" at fixed places, in New York time; anything
    // after the seconds (fractions, a zone suffix) is ignored and missing
    // pieces read as 0.
    static qint64 dateTimeToMSecFromEpoch(const QString &text);

    // The token of the current New York day: 32 lower-case hex characters.
    // Computed at every call and never stored; keep it out of every log line.
    static QString generateSecretToken();
    // The token of a given New York date, for servers that check it.
    static QString generateSecretToken(const QDate &newYorkDate);
};

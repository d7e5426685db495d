#include "qm.h"

#include "marketdata.h"
#include "timezone.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QLocale>

namespace {
int piece(const QString &text, int position, int length)
{
    // Plain digits are read directly; anything else gets QString's rules. A
    // short text reads its missing pieces as 0.
    const QStringRef ref = text.midRef(position, length);
    int value = 0;
    for (const QChar c : ref) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return ref.toInt();
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}
} // namespace

qint64 QM::dateTimeToMSecFromEpoch(const QString &text)
{
    const QDate date(piece(text, 0, 4), piece(text, 5, 2), piece(text, 8, 2));
    if (!date.isValid())
        return 0;
    QTime time(piece(text, 11, 2), piece(text, 14, 2), piece(text, 17, 2));
    if (!time.isValid())
        time = QTime(0, 0); // as QDateTime itself does with an unreadable time
    return MarketData::marketTimeToMSecs(date, time);
}

QString QM::generateSecretToken()
{
    return generateSecretToken(TimeZone::currentMarketWallTime().date());
}

QString QM::generateSecretToken(const QDate &newYorkDate)
{
    // English names whatever the user's locale, so every machine and every
    // server derives the same text for the same day.
    const QString dayText = QLocale::c().toString(newYorkDate, QStringLiteral("dddd, d MMMM yyyy"));
    return QString::fromLatin1(QCryptographicHash::hash(dayText.toUtf8(), QCryptographicHash::Md5).toHex());
}

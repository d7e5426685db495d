#include "tilistingfield.h"

#include <QStringList>

bool TIListingField::equal_to(const TIListingField &other) const
{
    return interval == other.interval && m_type == other.m_type;
}

QString TIListingField::getStringRepresentation(const QString &name, const QMap<QString, QVariant> &params)
{
    QStringList others;
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        if (it.key() != QLatin1String("interval"))
            others << QStringLiteral("%1=%2").arg(it.key(), it.value().toString());
    }
    return QStringLiteral("%1[Interval=%2{%3}]")
        .arg(name, params.value(QStringLiteral("interval")).toString(), others.join(QLatin1Char(';')));
}

int TIListingField::toTimeInterval(const QVariant &value)
{
    static const char *const texts[] = {"1m", "5m", "15m", "30m", "Hourly", "Daily"};
    const QString text = value.toString();
    for (int i = 0; i < int(sizeof texts / sizeof *texts); ++i) {
        if (text == QLatin1String(texts[i]))
            return i;
    }
    return UnknownInterval;
}

int TIListingField::toMA(const QVariant &value)
{
    static const char *const texts[] = {"Sma", "Ema", "Wma", "Dema", "Tema", "Trima", "Kama", "Mama", "T3"};
    const QString text = value.toString();
    for (int i = 0; i < int(sizeof texts / sizeof *texts); ++i) {
        if (text == QLatin1String(texts[i]))
            return i;
    }
    return UnknownMA;
}

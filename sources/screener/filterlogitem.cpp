/*
 * Fills a log row's value map at construction under six fixed text keys, the same ones
 * FilterLogModel uses to look the values up for its roles.
 */
#include "filterlogitem.h"

FilterLogItem::FilterLogItem(unsigned long long number, const QTime &time, const QString &symbol, float last,
                             qint64 volume, const QString &action)
{
    m_values.insert(QStringLiteral("number"), QVariant::fromValue(number));
    m_values.insert(QStringLiteral("time"), time);
    m_values.insert(QStringLiteral("symbol"), symbol);
    m_values.insert(QStringLiteral("last"), last);
    m_values.insert(QStringLiteral("volume"), volume);
    m_values.insert(QStringLiteral("action"), action);
}

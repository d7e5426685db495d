#include "indicatorevent.h"

#include <formatnumeric.h>

#include <QDebug>

IndicatorEvent::IndicatorEvent(const QString &name, EventType type)
    : QObject(nullptr)
    , m_type(type)
    , m_name(name)
{
}

IndicatorEvent::~IndicatorEvent() = default;

QString IndicatorEvent::priceText(float price)
{
    return FormatNumeric::movingDecimals(price, 0, 2, true, false);
}

void IndicatorEvent::logLevelEvent(const char *what, const QDateTime &time, float price) const
{
    qDebug().nospace() << what << m_level << " at price: " << price << " last price: " << m_lastPrice
                       << " time: " << qPrintable(time.toLocalTime().toString(QStringLiteral("hh:mm:ss")));
}

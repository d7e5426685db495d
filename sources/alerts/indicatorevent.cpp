#include "indicatorevent.h"

#include <formatnumeric.h>

#include <QDebug>
#include <QLoggingCategory>

// A line for every level a trade crosses or nears: a busy market crosses
// thousands a second, so they are written only when the debug log asks for
// our frequent categories (log level 0), and not even made otherwise.
Q_LOGGING_CATEGORY(lcLevelEvents, "quorvane.alerts.levels", QtInfoMsg)

IndicatorEvent::IndicatorEvent(const QString &name, EventType type)
    : QObject(nullptr)
    , m_lastPrice(&m_ownLastPrice)
    , m_level(&m_ownLevel)
    , m_type(type)
    , m_name(name)
{
}

void IndicatorEvent::keepStateIn(float *lastPrice, float *level)
{
    float *const toLastPrice = lastPrice ? lastPrice : &m_ownLastPrice;
    float *const toLevel = level ? level : &m_ownLevel;
    *toLastPrice = *m_lastPrice;
    *toLevel = *m_level;
    m_lastPrice = toLastPrice;
    m_level = toLevel;
}

IndicatorEvent::~IndicatorEvent() = default;

QString IndicatorEvent::priceText(float price)
{
    return FormatNumeric::movingDecimals(price, 0, 2, true, false);
}

void IndicatorEvent::logLevelEvent(const char *what, const QDateTime &time, float price) const
{
    qCDebug(lcLevelEvents).nospace() << what << level() << " at price: " << price << " last price: " << lastPrice()
                                     << " time: " << qPrintable(time.toLocalTime().toString(QStringLiteral("hh:mm:ss")));
}

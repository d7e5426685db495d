/*
 * Prepares a listing's price and change texts, each led by a letter for its direction: g for up, r
 * for down, b for neither. It also collects the ids of the listing's news.
 */
#include "newsdatalistingitem.h"

#include <formatnumeric.h>

#include <cmath>

namespace {
constexpr float zeroTolerance = 1e-5f;

// A value of 0.000004 gets b, while 0.5 gets g and -0.5 gets r.
QString changeText(float value)
{
    // Within the tolerance the text reads zero, so it shows unchanged
    // whichever side of zero the value lies.
    const QLatin1String letter = std::fabs(value) < zeroTolerance ? QLatin1String("b")
                                 : value > 0                       ? QLatin1String("g")
                                                                   : QLatin1String("r");
    return letter + FormatNumeric::movingDecimals(value, 2, 2, true, false);
}
}

void NewsDataListingItem::setLastPrice(float price)
{
    // Compares with the price held before this call, so m_lastPrice must be replaced last. From a
    // held price of 0, setting 10, 12 and 11 gives b, g and r; an unchanged nonzero price gives g.
    const QLatin1String letter = std::fabs(m_lastPrice) < zeroTolerance ? QLatin1String("b")
                                 : price < m_lastPrice                   ? QLatin1String("r")
                                                                         : QLatin1String("g");
    m_lastPriceText = letter + FormatNumeric::movingDecimals(price, 2, 4, true, false);
    m_lastPrice = price;
}

void NewsDataListingItem::setPercChg(float value)
{
    m_percentChangeText = changeText(value);
}

void NewsDataListingItem::setNetChg(float value)
{
    m_netChangeText = changeText(value);
}

void NewsDataListingItem::addNewsId(long long newsId)
{
    m_newsIds.append(newsId);
}

bool NewsDataListingItem::hasNewsId(long long newsId) const
{
    return m_newsIds.contains(newsId);
}

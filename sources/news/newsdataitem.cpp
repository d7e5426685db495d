/*
 * Settles a headline's earnings mark once at construction, then gathers its symbols through
 * addSymbol(), which extends the symbol list and tooltip together. getSymbol() condenses that list
 * into one short text.
 */
#include "newsdataitem.h"

NewsDataItem::NewsDataItem(const QDateTime &dateTime, const QString &source, const QString &headline,
                           const QString &newsSource, const unsigned long long &newsId, bool secFiling,
                           int newsSortingId)
    : m_dateTime(dateTime)
    , m_source(source)
    , m_headline(headline)
    , m_newsSource(newsSource)
    , m_newsId(newsId)
    , m_newsSortingId(newsSortingId)
    , m_secFiling(secFiling)
    // Annual and quarterly reports are the filings that carry earnings; the
    // form names are upper case, so a lower-case mention is not one.
    , m_earningsReport(secFiling
                       && (headline.contains(QLatin1String("10-K"), Qt::CaseSensitive)
                           || headline.contains(QLatin1String("10-Q"), Qt::CaseSensitive)))
{
}

void NewsDataItem::addSymbol(const QString &symbol, const ListingId &id)
{
    // A repeated symbol is skipped in both places: adding AB, CD and AB again leaves the tooltip
    // as "AB CD " with its trailing space.
    if (!m_symbols.contains(symbol, Qt::CaseSensitive)) {
        m_symbols.append(symbol);
        m_tooltip += symbol + QLatin1Char(' ');
    }
    // A null id does not take the place, so the first id that is not null stays for good.
    if (m_listingId.isNull())
        m_listingId = id;
}

bool NewsDataItem::hasSymbol(const QString &symbol) const
{
    return m_symbols.contains(symbol, Qt::CaseSensitive);
}

QString NewsDataItem::getSymbol() const
{
    if (m_symbols.size() == 1)
        return m_symbols.first();
    return m_symbols.isEmpty() ? QStringLiteral("-") : QStringLiteral("+");
}

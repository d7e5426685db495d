#pragma once

#include <listingid.h>

#include <QDateTime>
#include <QMetaType>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

// One headline of the news cache. Shared between the news store's indexes and
// the news scans, and never changed once the store has given it its symbols.
class NewsDataItem
{
public:
    NewsDataItem() = default;
    NewsDataItem(const QDateTime &dateTime, const QString &source, const QString &headline,
                 const QString &newsSource, const unsigned long long &newsId, bool secFiling, int newsSortingId);

    QDateTime getDateTime() const { return m_dateTime; }
    QString getSource() const { return m_source; }
    QString getHeadline() const { return m_headline; }
    // The story link; it carries the day's request token, so never log it.
    QString getNewsSource() const { return m_newsSource; }
    unsigned long long getNewsId() const { return m_newsId; }
    int getNewsSortingId() const { return m_newsSortingId; }
    bool isSecFiling() const { return m_secFiling; }
    bool hasEarningsReport() const { return m_earningsReport; }
    QString tooltip() const { return m_tooltip; }
    QStringList getSymbols() const { return m_symbols; }
    ListingId getListingId() const { return m_listingId; }
    int symbolsCount() const { return m_symbols.size(); }

    // The listing id follows the first call, whether or not its symbol was new.
    void addSymbol(const QString &symbol, const ListingId &id);
    bool hasSymbol(const QString &symbol) const;
    // The only symbol, "+" for several, "-" for none.
    QString getSymbol() const;

private:
    QDateTime m_dateTime;
    QString m_source;
    QString m_headline;
    QString m_newsSource;
    unsigned long long m_newsId = 0;
    int m_newsSortingId = 0;
    bool m_secFiling = false;
    bool m_earningsReport = false;
    QString m_tooltip;
    QStringList m_symbols;
    ListingId m_listingId;
};

using NewsDataItemPtr = QSharedPointer<NewsDataItem>;

Q_DECLARE_METATYPE(NewsDataItemPtr)

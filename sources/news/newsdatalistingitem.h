#pragma once

#include <QList>
#include <QString>

// One listing row of a news scan: its price texts, each led by the tables'
// colour letter ("g" up, "r" down, "b" unchanged), and the scan rows that
// belong to it.
class NewsDataListingItem
{
public:
    NewsDataListingItem() = default;

    // The colour compares with the previous price; the first price has none
    // to compare with and shows unchanged.
    void setLastPrice(float price);
    // These colours compare with zero.
    void setPercChg(float value);
    void setNetChg(float value);

    QString getLastPrice() const { return m_lastPriceText; }
    QString getPecrChg() const { return m_percentChangeText; }
    QString getNetChg() const { return m_netChangeText; }

    void addNewsId(long long newsId);
    bool hasNewsId(long long newsId) const;

private:
    float m_lastPrice = 0;
    QString m_lastPriceText;
    QString m_percentChangeText;
    QString m_netChangeText;
    QList<long long> m_newsIds;
};

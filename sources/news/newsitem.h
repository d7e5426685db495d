#pragma once

#include <QDateTime>
#include <QString>

// One headline of a listing's news list.
class NewsItem
{
public:
    NewsItem() = default;
    NewsItem(const QDateTime &dateTime, const QString &source, const QString &headline, const QString &newsSource,
             unsigned long long newsId, bool secFiling)
        : m_dateTime(dateTime)
        , m_source(source)
        , m_headline(headline)
        , m_newsSource(newsSource)
        , m_newsId(newsId)
        , m_secFiling(secFiling)
    {
    }

    QDateTime getDateTime() const { return m_dateTime; }
    QString getSource() const { return m_source; }
    QString getHeadline() const { return m_headline; }
    // The story link; it carries the day's request token, so never log it.
    QString getNewsSource() const { return m_newsSource; }
    unsigned long long getNewsId() const { return m_newsId; }
    bool isSecFiling() const { return m_secFiling; }

private:
    QDateTime m_dateTime;
    QString m_source;
    QString m_headline;
    QString m_newsSource;
    unsigned long long m_newsId = 0;
    bool m_secFiling = false;
};

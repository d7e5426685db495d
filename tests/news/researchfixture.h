#pragma once

#include "newsfixture.h"

#include <builtinlistingdirectory.h>
#include <mainwindowbase.h>
#include <marketcontent.h>
#include <qm.h>

#include <QDesktopServices>
#include <QXmlStreamWriter>

#include <memory>

// What the research models are given in a tab: the data layer (here without
// its data servers) with its listing and news stores, every web request
// going over HTTP to the quote-proxy peer, whose made-up market the listing
// store holds.
struct ResearchFixture
{
    ProxyFixture proxy;
    std::shared_ptr<const MarketContent> content;
    std::unique_ptr<MarketDataProvider> provider;

    // Once, from initTestCase: a market of its own on a pinned New York
    // moment, for the program's clock and the peer's content alike.
    bool start(const QDateTime &now, int listings = 120)
    {
        TestClock::install(now);
        if (!proxy.start())
            return false;
        content = std::make_shared<MarketContent>(BuiltInListingDirectory(listings, 11));
        proxy.server.setMarketContent(content);
        proxy.server.setContentClock([] { return TestClock::now; });
        return true;
    }

    // From init: a fresh data layer whose store holds every listing of the
    // market under id = index + 1.
    void reset()
    {
        proxy.server.clearFaults();
        proxy.server.clearReceivedRequests();
        LogCapture::clear();
        provider = std::make_unique<MarketDataProvider>(MarketDataProvider::WithoutStartUp);
        for (int i = 0; i < content->listingCount(); ++i)
            addListing(*provider->listingDatastore(), content->listing(i).symbol, i + 1);
    }

    void finish()
    {
        proxy.server.releaseStalled();
        provider.reset();
    }

    ListingId listingOf(const QString &symbol) const { return ListingId(content->indexOfSymbol(symbol) + 1); }
    ListingDatastore *listings() const { return provider->listingDatastore(); }

    // The query items of every forwarded vendor method ("mtd") of that name.
    QList<QuoteProxyServer::QueryItems> vendorRequests(const QString &mtd) const
    {
        QList<QuoteProxyServer::QueryItems> found;
        for (const auto &request : proxy.server.receivedRequests()) {
            if (request.queryItems.contains({QStringLiteral("mtd"), mtd}))
                found.append(request.queryItems);
        }
        return found;
    }

    static QString itemValue(const QuoteProxyServer::QueryItems &items, const QString &key)
    {
        return QuoteProxyServer::queryValue(items, key);
    }
};

// What a tab's models need of the main window.
class TestMainWindow : public MainWindowBase
{
public:
    bool isPrevDayChecked() const override { return false; }
};

// Stands in for the system browser: records what it is handed.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    explicit UrlRecorder(const QStringList &schemes = {QStringLiteral("http"), QStringLiteral("https"),
                                                       QStringLiteral("mailto"), QStringLiteral("file"),
                                                       QStringLiteral("javascript")})
        : m_schemes(schemes)
    {
        for (const QString &scheme : m_schemes)
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~UrlRecorder() override
    {
        for (const QString &scheme : m_schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }

    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened.append(url); }

private:
    QStringList m_schemes;
};

// A hand-made headline for a hand-made "getHeadlines.xml" answer.
struct Headline
{
    qint64 newsId = 0;
    QDateTime dateTime;
    QString source;
    QString headline;
};

inline QByteArray headlinesDocument(const QList<Headline> &items)
{
    QByteArray body;
    QXmlStreamWriter xml(&body);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("results"));
    xml.writeStartElement(QStringLiteral("news"));
    for (const Headline &item : items) {
        xml.writeStartElement(QStringLiteral("newsitem"));
        xml.writeAttribute(QStringLiteral("newsid"), QString::number(item.newsId));
        xml.writeAttribute(QStringLiteral("datetime"), item.dateTime.toString(Qt::ISODate));
        xml.writeAttribute(QStringLiteral("source"), item.source);
        xml.writeStartElement(QStringLiteral("headline"));
        xml.writeCDATA(item.headline);
        xml.writeEndElement();
        xml.writeTextElement(QStringLiteral("storyurl"), QStringLiteral("http://127.0.0.1/story"));
        xml.writeEndElement();
    }
    xml.writeEndDocument();
    return body;
}

// New York wall time as the vendor dates its headlines.
inline QDateTime newYork(const QDate &date, const QTime &time)
{
    return QDateTime(date, time, MarketContent::newYork());
}

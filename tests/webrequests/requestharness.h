#pragma once

#include <QtTest>

#include <marketdataprovider.h>
#include <marketdatarequest.h>
#include <qm.h>
#include <quoteproxyserver.h>
#include <gzip.h>
#include <unzipper.h>

#include <functional>
#include <memory>

#include "../feeds/logcapture.h"
#include "../feeds/quoteproxysetup.h"
#include "../core/serialmessagehandler.h"

// A quote proxy on loopback, the program's server configuration pointing at
// it and a fresh data layer per test function: what a request test needs to
// send real requests and see what they report.
class RequestHarness
{
public:
    static constexpr int longWait = 20000;
    using Fault = QuoteProxyServer::Fault;
    using Items = QuoteProxyServer::QueryItems;

    QuoteProxyServer server;
    std::unique_ptr<MarketDataProvider> provider;

    // Once per test program, from initTestCase.
    bool start()
    {
        SerialMessageHandler::install();
        LogCapture::install();
        return server.listen() && QuoteProxySetup::useProxy(server);
    }

    // From init: no faults, nothing received or logged so far, a new data layer.
    void reset()
    {
        server.clearFaults();
        server.clearReceivedRequests();
        m_chartLogStart = QuoteProxySetup::chartLogLines().size();
        LogCapture::clear();
        provider = std::make_unique<MarketDataProvider>(MarketDataProvider::WithoutStartUp);
    }

    // From cleanup.
    void finish()
    {
        server.releaseStalled();
        provider.reset();
    }

    // Hands the request to the data layer and waits until the data layer has
    // deleted it, which it must do whatever the reply was. whileOut runs once
    // the request is out.
    bool sendAndWaitGone(MarketDataRequest *request, const std::function<void()> &whileOut = {})
    {
        QPointer<MarketDataRequest> guard(request);
        provider->sendRequest(request);
        if (whileOut)
            whileOut();
        if (!QTest::qWaitFor([&] { return guard.isNull(); }, longWait))
            return false;
        // Anything the request might still emit would come now.
        QTest::qWait(20);
        return provider->requestsInFlight() == 0;
    }

    // The query items the proxy received for the one request of the test.
    Items receivedItems() const
    {
        const auto received = server.receivedRequests();
        return received.size() == 1 ? received.first().queryItems : Items();
    }

    // What the proxy must receive for a request with these items: the route
    // appends its own after them.
    static Items sentWith(const Items &own, MarketDataRequest::ServiceType route)
    {
        Items items = own;
        if (route == MarketDataRequest::Pull)
            items.append({QStringLiteral("method"), QStringLiteral("proxy")});
        items.append({QStringLiteral("secret"), QM::generateSecretToken()});
        return items;
    }

    QStringList chartLogLines() const { return QuoteProxySetup::chartLogLines().mid(m_chartLogStart); }

    static QStringList critical() { return LogCapture::texts(QtCriticalMsg); }
    static QStringList warnings() { return LogCapture::texts(QtWarningMsg); }

    // A gzip body of about 65 KiB that would inflate to one byte over the
    // inflater's cap: sent as it is (not compressed again).
    static const QByteArray &compressionBomb()
    {
        static const QByteArray bomb = Gzip::bomb(qint64(Unzipper::MaxOutputSize) + 1);
        return bomb;
    }
    // The inflater's one line for it.
    static int bombRefusals()
    {
        return LogCapture::texts(QtWarningMsg).filter(QStringLiteral("inflates to more than")).size();
    }

    // A fixed answer for a method, compressed or not.
    static QuoteProxyServer::MethodHandler answer(const QByteArray &body, bool gzip,
                                                  const QByteArray &contentType = "text/xml")
    {
        return QuoteProxyServer::fixedAnswer(body, gzip, contentType);
    }

private:
    int m_chartLogStart = 0;
};

Q_DECLARE_METATYPE(QuoteProxyServer::Fault)

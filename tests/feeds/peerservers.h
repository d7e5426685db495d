#pragma once

#include <leveloneserver.h>
#include <levelonewire.h>
#include <leveltwoserver.h>
#include <predictionlevelsserver.h>
#include <quoteproxyserver.h>
#include <syntheticmarket.h>
#include <timezone.h>

#include <QByteArray>
#include <QDebug>
#include <QObject>

#include "quoteproxysetup.h"

// The local peers a test starts the data layer against, on the test's own
// thread: a synthetic market with its Level I, Level II and
// prediction-levels servers, and the quote proxy that serves the market's
// content and the server list naming them all. A test class derives from it
// (after QObject) to have the peers as members of its own.
struct PeerServers
{
    SyntheticMarket *market = nullptr;
    LevelOneServer *levelOne = nullptr;
    LevelTwoServer *levelTwo = nullptr;
    PredictionLevelsServer *augur = nullptr;
    QuoteProxyServer proxy;

    // A market of that many listings and its servers listening on loopback,
    // children of `owner`; the prediction-levels server answers for
    // `augurListings` listings at the most (0 keeps the server's own
    // limit). The proxy serves the market but does not listen yet: the test
    // adds its own methods first.
    bool startServers(QObject *owner, int listings, int augurListings = 0)
    {
        market = new SyntheticMarket(SyntheticMarket::smallUniverse(listings), owner);
        levelOne = new LevelOneServer(market, owner);
        if (!levelOne->listen(0))
            return failed("the Level I server");
        levelTwo = new LevelTwoServer(market, owner);
        if (!levelTwo->listen(0))
            return failed("the Level II server");
        augur = new PredictionLevelsServer(market, owner);
        if (augurListings > 0)
            augur->setListingLimit(augurListings);
        if (!augur->listen(0))
            return failed("the prediction-levels server");
        proxy.serveMarket(*market);
        return true;
    }

    // The proxy listening, and the program's server list naming every peer
    // (read once the server configuration has it).
    bool serve()
    {
        if (!proxy.listen())
            return failed("the quote proxy");
        QuoteProxySetup::loadServerList(
            proxy, QuoteProxySetup::peerServers(levelOne->port(), levelTwo->port(), augur->port(), proxy));
        return true;
    }

    // A trade frame for one listing at the market's time now, fed to every
    // Level I client.
    void sendTrade(int listingId, float price, int size)
    {
        QByteArray bytes;
        LevelOneWire::appendTrade(bytes, listingId, price, size,
                                  TimeZone::currentMarketWallTime().time().msecsSinceStartOfDay());
        levelOne->sendToAll(bytes);
    }

private:
    static bool failed(const char *peer)
    {
        qWarning("%s does not listen", peer);
        return false;
    }
};

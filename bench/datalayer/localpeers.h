#pragma once

// The data layer's peers for a benchmark: the synthetic market with its
// Level I, Level II and prediction-levels servers on a thread of their own
// (as in a process of their own), and the quote proxy serving the server
// list that points at them.

#include "../../tests/feeds/quoteproxysetup.h"

#include <leveloneserver.h>
#include <leveltwoserver.h>
#include <predictionlevelsserver.h>
#include <quoteproxyserver.h>
#include <syntheticmarket.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QThread>

#include <functional>

struct LocalPeers
{
    QThread thread;
    QObject anchor;
    SyntheticMarket *market = nullptr;
    LevelOneServer *levelOne = nullptr;
    LevelTwoServer *levelTwo = nullptr;
    PredictionLevelsServer *augur = nullptr;
    QuoteProxyServer proxy;

    // flood: the Level I server floods live frames from the stream's start.
    explicit LocalPeers(bool flood = false)
    {
        thread.start();
        anchor.moveToThread(&thread);
        onPeerThread([this, flood] {
            market = new SyntheticMarket(SyntheticMarket::Options());
            levelOne = new LevelOneServer(market);
            levelOne->setFlood(flood);
            levelOne->listen(0);
            levelTwo = new LevelTwoServer(market);
            levelTwo->listen(0);
            augur = new PredictionLevelsServer(market);
            augur->listen(0);
            proxy.serveMarket(*market);
        });
        proxy.listen();
    }

    ~LocalPeers()
    {
        onPeerThread([this] {
            delete augur;
            delete levelTwo;
            delete levelOne;
            delete market;
        });
        proxy.stop();
        thread.quit();
        thread.wait();
    }

    // Runs work on the peers' thread and returns once it has run there.
    void onPeerThread(const std::function<void()> &work)
    {
        QMetaObject::invokeMethod(&anchor, work, Qt::BlockingQueuedConnection);
    }

    // Points the program's settings at the peers and waits until the server
    // configuration has read their list.
    void loadServerList()
    {
        QuoteProxySetup::loadServerList(
            proxy, QuoteProxySetup::peerServers(levelOne->port(), levelTwo->port(), augur->port(), proxy));
    }

    int connections()
    {
        int count = 0;
        onPeerThread(
            [this, &count] { count = levelOne->connectionCount() + levelTwo->connectionCount() + augur->connectionCount(); });
        return count;
    }

    int listingCount() const { return market->listingCount(); }
};

// Runs the event loop until done() holds or the time is up; done() at the end.
inline bool waitFor(const std::function<bool()> &done, int milliseconds)
{
    QElapsedTimer t;
    t.start();
    // The thread sleeps in its event loop between events; the timer wakes it
    // to look again. (processEvents with a time limit never sleeps: it would
    // spin and take a core from the threads being measured.)
    QTimer look;
    look.start(5);
    while (!done() && t.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

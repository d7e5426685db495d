#pragma once

#include <QObject>
#include <QStringList>

#include <leveltwobooks.h>
#include <lineserver.h>
#include <syntheticmarket.h>

class LevelTwoSession;

// The local Level II data server: authenticates a client against the day's
// token, opens a Level II session under the client's token and then streams
// the market makers' quotes of the symbols that session subscribed to, fed by
// the synthetic market's events. Listens on loopback only.
class LevelTwoServer : public LineServer
{
    Q_OBJECT
public:
    explicit LevelTwoServer(SyntheticMarket *market, QObject *parent = nullptr);
    ~LevelTwoServer() override;

    SyntheticMarket *market() const;
    // The market makers' books; what a client holds once it has applied
    // every frame sent.
    const LevelTwoBooks &books() const;

    // Lines that were not acted on: a subscription or a session line with a
    // missing or wrong token, or one before the session started.
    QStringList refusedLines() const;
    int connectionCount() const;
    // Symbols subscribed by any open session, as the market spells them, sorted.
    QStringList subscriptions() const;
    // Frames handed to sockets so far (quotes, skipped types, keep-alives).
    qint64 framesSent() const;

    // Makes one change of the given kind to a listing's book and sends it to
    // every session subscribed to the listing. False when the book offers no
    // place for such a change or the symbol is unknown.
    bool publish(const QString &symbol, LevelTwoBooks::Action action);
    void setMix(const LevelTwoBooks::Mix &mix);

    // Writes raw bytes to every connection whose session has started.
    void sendToAll(const QByteArray &bytes);

signals:
    void sessionStarted(const QString &token);
    void subscribed(const QString &symbol);

protected:
    LineSession *createSession(QTcpSocket *socket) override;
    void onKeepAlive() override;

private:
    friend class LevelTwoSession;
    void onMarketTicked(const QVector<SyntheticMarket::Event> &events);
    void onDayStarted();
    void catchUp(int index);
    void refuse(const QString &line);

    SyntheticMarket *market_;
    LevelTwoBooks books_;
    QStringList refused;
    qint64 frames = 0;
};

#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVector>

class LineSession;
class QTcpServer;
class QTcpSocket;
class QTimer;

// What the Level I and Level II servers have in common: a loopback listener
// whose clients send request lines and must authenticate with the day's
// token, the record of every line received, a keep-alive tick, and the
// fault switches tests use to make a server misbehave.
class LineServer : public QObject
{
    Q_OBJECT
public:
    // How frames reach the socket: all pending frames in one write, one write
    // per frame, or one write per byte (each flushed at once).
    enum class Chunking { Coalesced, PerFrame, PerByte };

    // Well inside the clients' 60-second watchdog.
    static constexpr int DefaultKeepAliveInterval = 20000;

    explicit LineServer(QObject *parent = nullptr);
    ~LineServer() override;

    bool listen(quint16 port = 0);
    quint16 port() const;

    // Every request line received, in arrival order, without its line feed.
    QStringList requestLines() const;

    // Fault switches, for tests.
    void setRejectAuthentication(bool reject);
    void setCloseOnReject(bool close); // on by default
    // Takes connections and "authenticate" lines but never answers them.
    void setNeverAnswerAuthentication(bool never);
    // After the accept byte nothing more is sent: no data, no keep-alives.
    void setSilent(bool silent);
    void setChunking(Chunking chunking);
    // Bytes written together with the accept byte, in the same write (a
    // client must drop them: nothing belongs to the stream before it asks).
    void setAcceptTrailer(const QByteArray &bytes);
    void setKeepAliveInterval(int milliseconds); // 0 switches keep-alives off
    // Ends every connection: gracefully, or with a reset.
    void closeConnections(bool abrupt);

    bool rejectsAuthentication() const { return rejectAuthentication_; }
    bool closesOnReject() const { return closeOnReject_; }
    bool neverAnswersAuthentication() const { return neverAnswer_; }
    bool isSilent() const { return silent_; }
    Chunking chunking() const { return chunking_; }
    QByteArray acceptTrailer() const { return acceptTrailer_; }

signals:
    void requestReceived(const QString &line);

protected:
    // A session for a socket just accepted; it takes the socket over.
    virtual LineSession *createSession(QTcpSocket *socket) = 0;
    virtual void onKeepAlive() = 0;

    // The sessions not yet deleted, as the server's own session type.
    template <class Session>
    QVector<Session *> sessions() const
    {
        QVector<Session *> alive;
        alive.reserve(sessions_.size());
        for (const auto &session : sessions_) {
            if (session)
                alive.append(static_cast<Session *>(session.data()));
        }
        return alive;
    }

private:
    friend class LineSession;
    void onNewConnection();
    void record(const QString &line);

    QTcpServer *listener;
    QTimer *keepAliveTimer;
    QList<QPointer<LineSession>> sessions_;
    QStringList lines;
    bool rejectAuthentication_ = false;
    bool closeOnReject_ = true;
    bool neverAnswer_ = false;
    bool silent_ = false;
    Chunking chunking_ = Chunking::Coalesced;
    QByteArray acceptTrailer_;
};

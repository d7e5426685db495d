#pragma once

#include <runnable.h>

#include <QAbstractSocket>
#include <QByteArray>
#include <QHash>
#include <QString>

#include <atomic>

class QTcpSocket;
class QTimer;

// One raw TCP connection to a data server, living on a thread of its own.
// Subclasses decide what to send once connected, how to read the bytes and
// what an error means; the base owns the socket and the request-line encoder.
class SocketDataProvider : public Runnable
{
    Q_OBJECT
public:
    SocketDataProvider(const QString &host, int port);
    ~SocketDataProvider() override;

    // Callable from any thread. Ends the connection in every state (also one
    // that never connected or whose peer has gone): the subclass's stop work,
    // the socket and the provider's thread all end. Later calls do nothing,
    // but once started the provider deletes itself on its thread soon after
    // the first call: callers ask once and then let go of it.
    void stop();
    bool isConnected() const;

    // The bytes of one request line, or an empty array when a key or value
    // holds CR, LF or NUL (which would smuggle in a second command line).
    // Keys and values are otherwise written as they are, in UTF-8.
    static QByteArray encodeRequestLine(const QString &command,
                                        const QHash<QString, QString> &parameters,
                                        QString *refusedKey = nullptr);

    // How long connecting, and then the server's answer to "authenticate",
    // may take before the attempt counts as failed (processError). Set it
    // before the provider runs.
    static constexpr int DefaultHandshakeTimeout = 15000;
    void setHandshakeTimeout(int milliseconds);
    int handshakeTimeout() const { return handshakeTimeoutMs; }

public slots:
    void run() override;

protected:
    virtual void startInternal() = 0;
    virtual void stopInternal() = 0;
    virtual void processData(const QByteArray &data) = 0;
    virtual void processError(const QString &error) = 0;

    // Writes one request line on the provider's thread. Returns false, with a
    // log line naming the offending key (never its value, which may be the
    // day's token), when the line was refused and nothing was sent.
    bool sendRequest(const QString &command, const QHash<QString, QString> &parameters);
    // The subclass has sent "authenticate" and waits for the server's first
    // byte; answered() ends the wait (accepted or refused alike). A server
    // that never answers fails the connection after the handshake time-out.
    void awaitAuthentication();
    void authenticationAnswered();
    void onLogMessage(const QString &message);
    bool isStopRequested() const;
    // Whether the socket itself is connected (the flag above is already
    // cleared when stop() was called).
    bool isSocketConnected() const;
    // On the provider's thread: reads nothing more until resumeReading(); the
    // socket takes in at most its read buffer, then TCP holds the peer back.
    void pauseReading();

protected slots:
    // Reads again, starting with what arrived meanwhile.
    void resumeReading();

private slots:
    void connectedToHost();
    void disconnectedFromHost();
    void onError(QAbstractSocket::SocketError socketError);
    void onDataArrived();

private:
    Q_INVOKABLE void stopAsync();
    void onHandshakeTimeout();

    static constexpr qint64 ReadBufferSize = 1024 * 1024;

    QTcpSocket *socket = nullptr;
    // Every read goes through it, so that reading allocates nothing.
    QByteArray readBuffer;
    std::atomic<bool> connected{false};
    QString host;
    int port;
    std::atomic<bool> stopRequested{false};
    bool readingPaused = false;
    // Bounds the connect and then the wait for the accept byte; created on
    // the provider's thread by run().
    QTimer *handshakeTimer = nullptr;
    int handshakeTimeoutMs = DefaultHandshakeTimeout;
    bool awaitingAnswer = false;
    bool handshakeExpired = false;
};

#pragma once

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>

#include <string>

class QTcpSocket;
class QTimer;

// The chat client's TCP transport: one connection to a numeric address,
// bytes in and out. Connecting never blocks: connectToServer returns at once
// and the outcome arrives as onConnected(bool) within the time-out. Data
// sent while the connection is being made goes out once it is up (and is
// dropped when it fails). GUI thread only; the mutex guards only the
// connected flag and is never held while calling out.
class TCPClient : public QObject
{
    Q_OBJECT
public:
    static constexpr int CONNECT_TIMEOUT_MS = 5000;
    // What may wait for the connection; more is dropped (a chat request is
    // a few hundred bytes).
    static constexpr int MAX_PENDING_BYTES = 1 << 20;
    // How long finish() lets written bytes leave before it drops them.
    static constexpr int FINISH_TIMEOUT_MS = 1000;

    explicit TCPClient(QObject *parent = nullptr);
    ~TCPClient() override;

    // host must be a numeric IP address: no name is looked up.
    void connectToServer(const QString &host, int port);
    void sendData(const std::string &data);
    bool isConnected() const;
    bool isConnecting() const { return m_connecting; }
    // Drops the connection at once; a live one reports onDisconnected().
    void abort();
    // Ends the transport: what was written still goes out, the connection
    // is closed, and the object deletes itself (within a second at most).
    // Reports nothing.
    void finish();

public slots:
    void connected();
    void disconnected();
    void readyRead();
    void bytesWritten(qint64 bytes);

signals:
    // false: the connection could not be made (logged as "Error: ...").
    void onConnected(bool success);
    void onDisconnected();
    void onReceivedData(QByteArray data);
    // Never emitted: the chat client's own timer sends the heartbeats.
    void onSendHeartbeat();

private:
    void setConnected(bool connected);
    void failConnecting(const QString &error);

    QTcpSocket *m_socket = nullptr;
    bool m_connected = false;
    mutable QMutex m_mutex;
    QTimer *m_connectTimer = nullptr;
    bool m_connecting = false;
    QByteArray m_pending;

    // Test hooks.
public:
    QTcpSocket *socket() const { return m_socket; }
    void setConnectTimeout(int milliseconds);
};

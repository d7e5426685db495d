#pragma once

#include <QAbstractSocket>
#include <QObject>
#include <QPointer>
#include <QString>

class QTcpSocket;

// A raw TCP client socket for the QML views (QML type "AbstractTCPSocket"
// in the module "Sockets" 1.0): QML sets host and port, calls connect(),
// writes text and receives text through read(). It knows no protocol and
// does no framing: each arrival of bytes is one read(), which may hold part
// of a message or several. A failed connection shows only as the state
// falling back to unconnected. GUI thread only.
class TCPSocket : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(uint port READ port WRITE setPort NOTIFY portChanged)
    Q_PROPERTY(QAbstractSocket::SocketState state READ state WRITE setState NOTIFY stateChanged)

public:
    explicit TCPSocket(QObject *parent = nullptr);
    ~TCPSocket() override;

    QString host() const { return m_host; }
    void setHost(const QString &host);
    uint port() const { return m_port; }
    void setPort(uint port);
    QAbstractSocket::SocketState state() const { return m_state; }
    void setState(QAbstractSocket::SocketState state);

public slots:
    void connect();
    void disconnect();
    // Written in the local 8-bit encoding; nothing is written while unconnected.
    void write(const QString &message);

signals:
    void hostChanged();
    void portChanged();
    void stateChanged();
    // The text of the bytes that arrived, up to the first NUL byte.
    void read(const QString &message);
    void connected();
    void disconnected();

private:
    void setSocket(QTcpSocket *socket);
    void onReadyRead();

    QString m_host;
    uint m_port = 0;
    QAbstractSocket::SocketState m_state = QAbstractSocket::UnconnectedState;
    QPointer<QTcpSocket> m_socket;
};

/*
 * Runs one QTcpSocket through connect, send, receive and close, turning the socket's signals into
 * the class's own. The flag m_connecting marks an attempt whose outcome is still owed, and
 * m_connected marks a live connection; connected() or failConnecting() settles an attempt, so at
 * most one outcome is reported for it. Data handed to sendData during an attempt waits in
 * m_pending and is written by connected(). finish() is the last call: it cuts the signals and
 * schedules the object's deletion.
 */
#include "tcpclient.h"

#include <QHostAddress>
#include <QMutexLocker>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

TCPClient::TCPClient(QObject *parent)
    : QObject(parent)
    , m_socket(new QTcpSocket(this))
    , m_connectTimer(new QTimer(this))
{
    m_connectTimer->setSingleShot(true);
    m_connectTimer->setTimerType(Qt::PreciseTimer);
    m_connectTimer->setInterval(CONNECT_TIMEOUT_MS);
    connect(m_connectTimer, &QTimer::timeout, this,
            [this] { failConnecting(QAbstractSocket::tr("Socket operation timed out")); });
    connect(m_socket, &QTcpSocket::connected, this, &TCPClient::connected);
    connect(m_socket, &QTcpSocket::disconnected, this, &TCPClient::disconnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &TCPClient::readyRead);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &TCPClient::bytesWritten);
    // Before the connection is up, an error ends the attempt. Afterwards it is just logged,
    // because the loss itself arrives through disconnected().
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (m_connecting)
            failConnecting(m_socket->errorString());
        else
            qWarning().noquote() << QStringLiteral("TCPClient: ") + m_socket->errorString();
    });
}

TCPClient::~TCPClient()
{
    // Nothing is reported while the transport goes away.
    m_socket->disconnect(this);
    m_socket->abort();
}

void TCPClient::connectToServer(const QString &host, int port)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // A live connection is dropped first, and disconnected() then reports its loss before the new
    // attempt starts.
    m_socket->abort();
    m_pending.clear();
    setConnected(false);
    const QHostAddress address(host);
    m_connecting = true;
    if (address.isNull()) {
        // Reported from the event loop, as every other outcome is.
        QTimer::singleShot(0, this, [this, host] {
            if (m_connecting && !isConnected())
                failConnecting(QStringLiteral("\"%1\" is not a numeric IP address").arg(host));
        });
        return;
    }
    m_connectTimer->start();
    m_socket->connectToHost(address, quint16(port), QIODevice::ReadWrite);
}

void TCPClient::failConnecting(const QString &error)
{
    if (!m_connecting)
        return;
    // Cleared first, so signals raised by the abort below cannot report this attempt again.
    m_connecting = false;
    m_connectTimer->stop();
    m_pending.clear();
    qCritical().noquote() << QStringLiteral("Error: ") + error;
    m_socket->abort();
    setConnected(false);
    emit onConnected(false);
}

void TCPClient::sendData(const std::string &data)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (isConnected()) {
        m_socket->write(data.data(), qint64(data.size()));
        return;
    }
    // The limit counts what is already queued: with 1048000 bytes waiting, 576 more still fit and
    // 577 are dropped whole.
    if (m_connecting && m_pending.size() + qint64(data.size()) <= MAX_PENDING_BYTES) {
        m_pending.append(data.data(), int(data.size()));
        return;
    }
    qDebug() << "TCPClient: not connected, request dropped";
}

bool TCPClient::isConnected() const
{
    QMutexLocker locker(&m_mutex);
    return m_connected;
}

void TCPClient::setConnected(bool connected)
{
    QMutexLocker locker(&m_mutex);
    m_connected = connected;
}

void TCPClient::abort()
{
    m_connecting = false;
    m_connectTimer->stop();
    m_pending.clear();
    const bool wasConnected = isConnected();
    m_socket->abort();
    // The socket may have reported it already.
    if (wasConnected && isConnected()) {
        setConnected(false);
        emit onDisconnected();
    }
}

void TCPClient::finish()
{
    m_connecting = false;
    m_connectTimer->stop();
    m_pending.clear();
    // Must come before the deleteLater connection made below, which it would otherwise remove.
    m_socket->disconnect(this);
    setConnected(false);
    if (m_socket->state() == QAbstractSocket::ConnectedState) {
        // A "leave_room" written just before must still reach the server.
        m_socket->flush();
        m_socket->disconnectFromHost();
    } else {
        m_socket->abort();
    }
    // With nothing left to send the socket may close at once. Its disconnected signal has then
    // already passed, so waiting for it would last until the time-out.
    if (m_socket->state() == QAbstractSocket::UnconnectedState) {
        deleteLater();
        return;
    }
    connect(m_socket, &QAbstractSocket::disconnected, this, &QObject::deleteLater);
    QTimer::singleShot(FINISH_TIMEOUT_MS, this, &QObject::deleteLater);
}

void TCPClient::connected()
{
    m_connecting = false;
    m_connectTimer->stop();
    // Set before onConnected goes out, so a handler that calls sendData writes directly, behind
    // the queued bytes.
    setConnected(true);
    if (!m_pending.isEmpty()) {
        m_socket->write(m_pending);
        m_pending.clear();
    }
    emit onConnected(true);
}

void TCPClient::disconnected()
{
    if (!isConnected())
        return;
    setConnected(false);
    emit onDisconnected();
}

void TCPClient::readyRead()
{
    qDebug().noquote() << "TCPClient: " << "reading data...";
    emit onReceivedData(m_socket->readAll());
}

void TCPClient::bytesWritten(qint64 bytes)
{
    qDebug().noquote() << "TCPClient: " << bytes << " bytes written...";
}

void TCPClient::setConnectTimeout(int milliseconds)
{
    // On a running timer this starts the count again with the new interval.
    m_connectTimer->setInterval(milliseconds);
}

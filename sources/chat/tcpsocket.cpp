/*
 * Wraps one QTcpSocket for property-driven use: connect() opens it to the stored host and port,
 * and the socket's signals are passed on as the class's own. State changes run through the state
 * property, and arriving bytes become text in onReadyRead. Changing host or port leaves a running
 * connection alone; the new values count at the next connect().
 */
#include "tcpsocket.h"

#include <QTcpSocket>
#include <QTextCodec>

TCPSocket::TCPSocket(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<QAbstractSocket::SocketState>("QAbstractSocket::SocketState");
    setSocket(new QTcpSocket(this));
}

TCPSocket::~TCPSocket()
{
    // Deleting the socket closes the connection; the object is going, so no
    // state change is reported any more.
    if (m_socket) {
        // Qualified because the class's own disconnect() hides the one of QObject.
        QObject::disconnect(m_socket, nullptr, this, nullptr);
        delete m_socket;
    }
}

void TCPSocket::setHost(const QString &host)
{
    if (host == m_host)
        return;
    m_host = host;
    emit hostChanged();
}

void TCPSocket::setPort(uint port)
{
    if (port == m_port)
        return;
    m_port = port;
    emit portChanged();
}

void TCPSocket::setState(QAbstractSocket::SocketState state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged();
}

void TCPSocket::setSocket(QTcpSocket *socket)
{
    if (m_socket && m_socket != socket)
        delete m_socket;
    m_socket = socket;
    QObject::connect(socket, &QAbstractSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
        // Goes through the property, so setState stores the value and stateChanged is emitted only
        // on a real change.
        setProperty("state", QVariant::fromValue(state));
    });
    QObject::connect(socket, &QIODevice::readyRead, this, &TCPSocket::onReadyRead);
    QObject::connect(socket, &QAbstractSocket::connected, this, &TCPSocket::connected);
    QObject::connect(socket, &QAbstractSocket::disconnected, this, &TCPSocket::disconnected);
}

void TCPSocket::connect()
{
    m_socket->connectToHost(m_host, quint16(m_port), QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

void TCPSocket::disconnect()
{
    m_socket->disconnectFromHost();
}

void TCPSocket::write(const QString &message)
{
    // Asks the socket itself, since m_state can be written from outside through the property.
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    m_socket->write(QTextCodec::codecForLocale()->fromUnicode(message));
}

void TCPSocket::onReadyRead()
{
    QByteArray bytes = m_socket->readAll();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    emit read(QString::fromUtf8(bytes));
}

/*
 * Accepts loopback connections and keeps the list of their sessions, the log of request lines and
 * the switches that sessions consult when they answer or write. A subclass supplies the session
 * for each socket. The list holds guarded pointers, because a session deletes itself and its entry
 * then turns null.
 */
#include "lineserver.h"

#include "linesession.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

LineServer::LineServer(QObject *parent)
    : QObject(parent)
    , listener(new QTcpServer(this))
    , keepAliveTimer(new QTimer(this))
{
    connect(listener, &QTcpServer::newConnection, this, &LineServer::onNewConnection);
    connect(keepAliveTimer, &QTimer::timeout, this, &LineServer::onKeepAlive);
    keepAliveTimer->start(DefaultKeepAliveInterval);
}

LineServer::~LineServer() = default;

bool LineServer::listen(quint16 port)
{
    // With port 0 the system picks a free port, which port() then reports.
    return listener->listen(QHostAddress::LocalHost, port);
}

quint16 LineServer::port() const
{
    return listener->serverPort();
}

QStringList LineServer::requestLines() const
{
    return lines;
}

void LineServer::setRejectAuthentication(bool reject)
{
    rejectAuthentication_ = reject;
}

void LineServer::setCloseOnReject(bool close)
{
    closeOnReject_ = close;
}

void LineServer::setNeverAnswerAuthentication(bool never)
{
    neverAnswer_ = never;
}

void LineServer::setSilent(bool silent)
{
    silent_ = silent;
}

void LineServer::setChunking(Chunking chunking)
{
    chunking_ = chunking;
}

void LineServer::setAcceptTrailer(const QByteArray &bytes)
{
    acceptTrailer_ = bytes;
}

void LineServer::setKeepAliveInterval(int milliseconds)
{
    if (milliseconds > 0)
        keepAliveTimer->start(milliseconds);
    else
        keepAliveTimer->stop();
}

void LineServer::closeConnections(bool abrupt)
{
    // Works on a copy, so the loop does not depend on the member list staying unchanged while
    // sessions close.
    const auto current = sessions_;
    for (const auto &session : current) {
        if (session)
            session->close(abrupt);
    }
}

void LineServer::onNewConnection()
{
    while (QTcpSocket *socket = listener->nextPendingConnection()) {
        // Entries of deleted sessions are swept out here, so the list does not grow with every
        // past connection.
        sessions_.removeAll(QPointer<LineSession>());
        sessions_.append(createSession(socket));
    }
}

void LineServer::record(const QString &line)
{
    // Logged before the signal, so a slot that reads requestLines() already finds this line.
    lines.append(line);
    emit requestReceived(line);
}

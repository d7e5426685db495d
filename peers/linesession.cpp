/*
 * Runs one client connection: arriving bytes are buffered, cut into lines, recorded by the server
 * and passed to handle(), while answers and frames go out in the pieces the server's chunking asks
 * for. The session is a child of the server, owns its socket and deletes itself on disconnect.
 */
#include "linesession.h"

#include "linerequest.h"
#include "lineserver.h"

#include <QTcpSocket>

LineSession::LineSession(LineServer *server, QTcpSocket *socket)
    : QObject(server)
    , server(server)
    , socket_(socket)
{
    socket->setParent(this);
    // Keeps the system from holding back small writes to merge them, which would work against the
    // per-frame and per-byte modes.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(socket, &QTcpSocket::readyRead, this, [this] { onReadyRead(); });
    // Deletion is deferred because the signal comes from the socket, a child that would be
    // destroyed while still emitting.
    connect(socket, &QTcpSocket::disconnected, this, [this] { deleteLater(); });
}

bool LineSession::isOpen() const
{
    return socket_->state() == QAbstractSocket::ConnectedState;
}

void LineSession::close(bool abrupt)
{
    if (abrupt)
        socket_->abort();
    else
        socket_->disconnectFromHost();
}

void LineSession::writeRaw(const QByteArray &bytes)
{
    if (isOpen())
        socket_->write(bytes);
}

void LineSession::writeChunked(const QByteArray &bytes, const QVector<int> &frameEnds)
{
    if (!isOpen() || bytes.isEmpty())
        return;
    // The earlier value is put back at the end, so a nested call does not clear the flag for the
    // outer one.
    const bool nested = writing;
    writing = true;
    switch (server->chunking()) {
    case LineServer::Chunking::Coalesced:
        socket_->write(bytes);
        break;
    case LineServer::Chunking::PerFrame: {
        int start = 0;
        // Ends of 30 and 50 give two writes, bytes 0 to 29 and 30 to 49; bytes past the last end
        // follow in one more.
        for (int end : frameEnds) {
            socket_->write(bytes.constData() + start, end - start);
            socket_->flush();
            start = end;
        }
        if (start < bytes.size()) {
            socket_->write(bytes.constData() + start, bytes.size() - start);
            socket_->flush();
        }
        break;
    }
    case LineServer::Chunking::PerByte:
        for (int k = 0; k < bytes.size(); ++k) {
            socket_->write(bytes.constData() + k, 1);
            socket_->flush();
        }
        break;
    }
    writing = nested;
}

bool LineSession::acceptsAuthentication(const LineRequest &request) const
{
    return !server->rejectsAuthentication() && request.carriesDayKey();
}

void LineSession::answerAuthentication(bool accepted)
{
    if (accepted) {
        writeAnswer(QByteArray(1, '\x01') + server->acceptTrailer());
        return;
    }
    writeAnswer(QByteArray(1, '\x00'));
    // Closes gracefully, so the rejection byte still pending is sent first.
    if (server->closesOnReject())
        socket_->disconnectFromHost();
}

void LineSession::writeAnswer(const QByteArray &bytes)
{
    writeRaw(bytes);
}

void LineSession::onReadyRead()
{
    buffer.append(socket_->readAll());
    QString line;
    while (LineRequest::takeLine(buffer, &line)) {
        server->record(line);
        handle(line, LineRequest::parse(line));
        // Handling a line may have closed the connection; lines still buffered are then neither
        // recorded nor handled.
        if (!isOpen())
            return;
    }
}

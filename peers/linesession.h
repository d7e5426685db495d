#pragma once

#include <QByteArray>
#include <QObject>
#include <QVector>

class LineRequest;
class LineServer;
class QTcpSocket;

// One client connection of a LineServer: reads its request lines, answers
// "authenticate", and writes cut the way the server's chunking switch asks.
// The protocol's own states and commands are the derived session's.
class LineSession : public QObject
{
public:
    // Takes the socket over; the session deletes itself once it disconnects.
    LineSession(LineServer *server, QTcpSocket *socket);

    bool isOpen() const;
    void close(bool abrupt);

    // In one write, whatever the chunking.
    void writeRaw(const QByteArray &bytes);
    // As the server's chunking asks: at once, one flushed write per frame
    // (frameEnds are where frames end; bytes after the last one go as one
    // more), or one flushed write per byte.
    void writeChunked(const QByteArray &bytes, const QVector<int> &frameEnds);

protected:
    // A line just received and recorded, on an open connection.
    virtual void handle(const QString &line, const LineRequest &request) = 0;

    // Whether an "authenticate" request is let in: its key is the day's
    // token and the server is not switched to reject.
    bool acceptsAuthentication(const LineRequest &request) const;
    // Sends the accept byte and the server's trailer, or the reject byte
    // (then closes, unless the server says otherwise).
    void answerAuthentication(bool accepted);
    // How the answer to "authenticate" is written; in one write by default.
    virtual void writeAnswer(const QByteArray &bytes);

    // True inside writeChunked: a flush there reports bytes written at once,
    // and producing more from there would put frames out of order.
    bool isWriting() const { return writing; }
    QTcpSocket *socket() const { return socket_; }

private:
    void onReadyRead();

    LineServer *server;
    QTcpSocket *socket_;
    QByteArray buffer;
    bool writing = false;
};

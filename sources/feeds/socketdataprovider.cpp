#include "socketdataprovider.h"

#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <limits>

SocketDataProvider::SocketDataProvider(const QString &host, int port)
    : host(host)
    , port(port)
{
    readBuffer.reserve(64 * 1024);
}

SocketDataProvider::~SocketDataProvider() = default;

void SocketDataProvider::run()
{
    onLogMessage(QStringLiteral("Socket created in thread: %1")
                     .arg(reinterpret_cast<quintptr>(QThread::currentThreadId())));
    socket = new QTcpSocket(this);
    connect(socket, &QTcpSocket::connected, this, &SocketDataProvider::connectedToHost);
    connect(socket, &QTcpSocket::disconnected, this, &SocketDataProvider::disconnectedFromHost);
    connect(socket, &QAbstractSocket::errorOccurred, this, &SocketDataProvider::onError);
    connect(socket, &QTcpSocket::readyRead, this, &SocketDataProvider::onDataArrived);
    // The socket takes in no more than this from the system at a time: while
    // reading is paused, or the thread is busy, the rest waits in the
    // system's buffers and TCP holds the peer back.
    socket->setReadBufferSize(ReadBufferSize);
    handshakeTimer = new QTimer(this);
    handshakeTimer->setSingleShot(true);
    connect(handshakeTimer, &QTimer::timeout, this, &SocketDataProvider::onHandshakeTimeout);
    // A stop that was asked for before this thread got here still wins: the
    // queued stopAsync runs right after run() returns.
    if (stopRequested.load())
        return;
    // The system's own connect time-out runs to minutes; a host that drops
    // the connection attempt must not hold start-up that long.
    handshakeTimer->start(handshakeTimeoutMs);
    socket->connectToHost(host, static_cast<quint16>(port), QIODevice::ReadWrite,
                          QAbstractSocket::AnyIPProtocol);
}

void SocketDataProvider::setHandshakeTimeout(int milliseconds)
{
    handshakeTimeoutMs = milliseconds;
}

void SocketDataProvider::awaitAuthentication()
{
    awaitingAnswer = true;
    if (handshakeTimer)
        handshakeTimer->start(handshakeTimeoutMs);
}

void SocketDataProvider::authenticationAnswered()
{
    awaitingAnswer = false;
    if (handshakeTimer)
        handshakeTimer->stop();
}

void SocketDataProvider::onHandshakeTimeout()
{
    if (stopRequested.load())
        return;
    const QString what = awaitingAnswer ? QStringLiteral("No answer to authentication within %1 ms.")
                                        : QStringLiteral("No connection within %1 ms.");
    const QString text = what.arg(handshakeTimeoutMs);
    onLogMessage(text);
    awaitingAnswer = false;
    handshakeExpired = true;
    // Ends the attempt for good: nothing that arrives late revives it.
    if (socket)
        socket->abort();
    processError(text);
}

void SocketDataProvider::stop()
{
    if (stopRequested.exchange(true))
        return;
    onLogMessage(QStringLiteral("Stopping.."));
    connected = false;
    QMetaObject::invokeMethod(this, "stopAsync", Qt::QueuedConnection);
}

bool SocketDataProvider::isConnected() const
{
    return connected.load();
}

bool SocketDataProvider::isStopRequested() const
{
    return stopRequested.load();
}

bool SocketDataProvider::isSocketConnected() const
{
    return socket && socket->state() == QAbstractSocket::ConnectedState;
}

void SocketDataProvider::stopAsync()
{
    if (handshakeTimer)
        handshakeTimer->stop();
    stopInternal();
    if (socket) {
        if (socket->state() == QAbstractSocket::ConnectedState) {
            // The thread ends right after this: the closing request must be
            // on its way before the socket goes.
            socket->flush();
            if (socket->bytesToWrite() > 0)
                socket->waitForBytesWritten(1000);
            socket->close();
        } else {
            socket->abort();
        }
    }
    emit finished();
}

QByteArray SocketDataProvider::encodeRequestLine(const QString &command,
                                                 const QHash<QString, QString> &parameters,
                                                 QString *refusedKey)
{
    auto breaksLine = [](const QString &text) {
        for (const QChar c : text) {
            const ushort u = c.unicode();
            if (u == '\r' || u == '\n' || u == 0)
                return true;
        }
        return false;
    };
    if (refusedKey)
        *refusedKey = QString();
    if (breaksLine(command))
        return {};
    QString line = command;
    if (!parameters.isEmpty()) {
        line += QLatin1Char('?');
        bool first = true;
        for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
            if (breaksLine(it.key()) || breaksLine(it.value())) {
                if (refusedKey)
                    *refusedKey = it.key().isNull() ? QStringLiteral("") : it.key();
                return {};
            }
            if (!first)
                line += QLatin1Char('&');
            first = false;
            line += it.key();
            line += QLatin1Char('=');
            line += it.value();
        }
    }
    line += QLatin1Char('\n');
    return line.toUtf8();
}

bool SocketDataProvider::sendRequest(const QString &command, const QHash<QString, QString> &parameters)
{
    QString refusedKey;
    const QByteArray line = encodeRequestLine(command, parameters, &refusedKey);
    if (line.isEmpty()) {
        if (refusedKey.isNull()) {
            onLogMessage(QStringLiteral("Request not sent: its command holds a line break or NUL character."));
        } else {
            // Only the key is named: the value may be the day's token.
            QString key = refusedKey;
            key.replace(QLatin1Char('\r'), QLatin1String("\\r"))
                .replace(QLatin1Char('\n'), QLatin1String("\\n"))
                .replace(QChar(0), QLatin1String("\\0"));
            onLogMessage(QStringLiteral("Request \"%1\" not sent: the parameter \"%2\" holds a line break or NUL character.")
                             .arg(command, key));
        }
        return false;
    }
    if (socket)
        socket->write(line);
    return true;
}

void SocketDataProvider::onLogMessage(const QString &message)
{
    emit logMessage(QStringLiteral("%1 : %2").arg(objectName(), message));
}

void SocketDataProvider::connectedToHost()
{
    onLogMessage(QStringLiteral("Connected to live data host."));
    if (handshakeTimer)
        handshakeTimer->stop();
    if (stopRequested.load())
        return;
    connected = true;
    startInternal();
}

void SocketDataProvider::disconnectedFromHost()
{
    onLogMessage(QStringLiteral("Disconnected from live data host."));
    connected = false;
}

void SocketDataProvider::onError(QAbstractSocket::SocketError socketError)
{
    const QString text = socket ? socket->errorString() : QString();
    onLogMessage(QStringLiteral("Live data error: %1: %2").arg(static_cast<int>(socketError)).arg(text));
    // The failure is reported now; the bound has nothing left to report.
    if (handshakeTimer)
        handshakeTimer->stop();
    awaitingAnswer = false;
    // Once stopping, the connection's end is ours, not a failure to report;
    // after an expired handshake the failure has been reported already.
    if (stopRequested.load() || handshakeExpired)
        return;
    processError(QStringLiteral("Error occured: %1: %2").arg(static_cast<int>(socketError)).arg(text));
}

void SocketDataProvider::pauseReading()
{
    if (readingPaused || !socket)
        return;
    readingPaused = true;
}

void SocketDataProvider::resumeReading()
{
    if (!readingPaused || !socket)
        return;
    readingPaused = false;
    onDataArrived();
}

void SocketDataProvider::onDataArrived()
{
    if (readingPaused)
        return;
    const qint64 available = socket->bytesAvailable();
    if (available <= 0)
        return;
    readBuffer.resize(int(qMin<qint64>(available, std::numeric_limits<int>::max())));
    const qint64 read = socket->read(readBuffer.data(), readBuffer.size());
    if (read <= 0)
        return;
    readBuffer.resize(int(read));
    processData(readBuffer);
}

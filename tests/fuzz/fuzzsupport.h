#pragma once

// What the fuzz targets share: a check that stops the run, the application
// object and a private home folder, a presenter that shows nothing, quiet
// logs, a network reply that serves the input as its body, and a reader
// that takes control bytes off the front of an input.

#include <messagepresenter.h>

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHash>
#include <QHostAddress>
#include <QSet>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

// A property every input must keep; a failure stops the run like a crash,
// so libFuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", __FILE__, __LINE__, #condition);                  \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)

namespace FuzzSupport {

enum class App { Core, Gui, Widgets };

// Answers every box at once and shows nothing: a modal box would stop the
// run, and a file set aside tells the user so.
class SilentPresenter : public MessagePresenter
{
public:
    QMessageBox::StandardButton show(Kind, QWidget *, const QString &, const QString &, QMessageBox::StandardButtons,
                                     QMessageBox::StandardButton) override
    {
        return QMessageBox::Ok;
    }
    void open(Kind, QWidget *, const QString &, const QString &, Qt::WindowModality, Qt::TextFormat) override {}
    void showUntil(Kind, QWidget *, const QString &, const QString &, QObject *, const char *) override {}
    int choose(QWidget *, const QString &, const QString &, const QVector<Choice> &, const QString &,
               bool *) override
    {
        return -1;
    }
};

inline void dropMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Bad input is logged on every path the targets take; only a fatal
    // message, which ends the process, is worth reading.
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        std::abort();
    }
}

// Once, from LLVMFuzzerInitialize: HOME and the configuration folders in a
// temporary folder of their own (the save folder lives there, so no real
// user's files are ever read or replaced), Qt offscreen and quiet, the
// silent presenter, and the application object the target needs.
inline void start(int *argc, char ***argv, App kind)
{
    static QTemporaryDir home(QDir::tempPath() + QStringLiteral("/quorvane-fuzz-XXXXXX"));
    const QByteArray path = QFile::encodeName(home.path());
    qputenv("HOME", path);
    qputenv("XDG_CONFIG_HOME", path + "/.config");
    qputenv("XDG_CACHE_HOME", path + "/.cache");
    qputenv("XDG_DATA_HOME", path + "/.local/share");
    qputenv("XDG_RUNTIME_DIR", path + "/run");
    QDir(home.path()).mkpath(QStringLiteral("run"));
    QFile::setPermissions(home.path() + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                     | QFileDevice::ExeOwner);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    qInstallMessageHandler(dropMessage);
    MessagePresenter::install(std::make_unique<SilentPresenter>());
    switch (kind) {
    case App::Core:
        new QCoreApplication(*argc, *argv);
        break;
    case App::Gui:
        new QGuiApplication(*argc, *argv);
        break;
    case App::Widgets:
        new QApplication(*argc, *argv);
        break;
    }
}

// Whether every character of the text (read as UTF-8, character references
// included) is one that XML can carry. A lenient reader takes control
// characters and the like from a file, but no writer can put them back, so
// a file that holds them is none the program wrote.
inline bool onlyXmlCharacters(const QByteArray &bytes)
{
    const auto allowed = [](uint c) {
        return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
            || (c >= 0x10000 && c <= 0x10FFFF);
    };
    // The size given: from a QByteArray alone, Qt 5 stops at the first NUL.
    const QString text = QString::fromUtf8(bytes.constData(), bytes.size());
    for (const uint c : text.toUcs4()) {
        if (!allowed(c))
            return false;
    }
    static const QRegularExpression reference(QStringLiteral("&#(x[0-9a-fA-F]+|[0-9]+);"));
    for (auto match = reference.globalMatch(text); match.hasNext();) {
        const QString number = match.next().captured(1);
        bool ok = false;
        const uint c = number.startsWith(QLatin1Char('x')) ? number.mid(1).toUInt(&ok, 16) : number.toUInt(&ok, 10);
        if (!ok || !allowed(c))
            return false;
    }
    return true;
}

// Takes bytes off the front of an input: the control bytes a target reads
// first, then the rest as the data.
class Input
{
public:
    Input(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}

    bool atEnd() const { return m_offset >= m_size; }
    // 0 once the input is used up.
    uint8_t byte()
    {
        return m_offset < m_size ? m_data[m_offset++] : 0;
    }
    // Up to count bytes.
    QByteArray bytes(size_t count)
    {
        const size_t take = std::min(count, m_size - m_offset);
        const QByteArray taken(reinterpret_cast<const char *>(m_data + m_offset), int(take));
        m_offset += take;
        return taken;
    }
    QByteArray rest() { return bytes(m_size - m_offset); }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_offset = 0;
};

// A gzip member with the plain 10-byte header, as the vendor compresses.
inline QByteArray gzip(const QByteArray &plain)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return QByteArray();
    QByteArray out(int(deflateBound(&stream, uLong(plain.size()))) + 32, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.constData()));
    stream.avail_in = uInt(plain.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        return QByteArray();
    out.resize(int(stream.total_out));
    return out;
}

// A finished reply that serves a body, as the network would: what the web
// requests read through their dispatcher's entry points.
class FuzzReply : public QNetworkReply
{
public:
    FuzzReply(const QUrl &url, const QByteArray &body, int httpStatus = 200)
        : m_body(body)
    {
        setUrl(url);
        setOperation(QNetworkAccessManager::GetOperation);
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, httpStatus);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        setFinished(true);
    }
    void abort() override {}
    qint64 bytesAvailable() const override { return m_body.size() - m_read + QNetworkReply::bytesAvailable(); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = qMin<qint64>(maxSize, m_body.size() - m_read);
        if (count <= 0)
            return 0;
        std::memcpy(data, m_body.constData() + m_read, size_t(count));
        m_read += count;
        return count;
    }

private:
    QByteArray m_body;
    qint64 m_read = 0;
};

// An HTTP server on loopback, run by this thread's event loop: answers each
// request by its path (without the query) with the body set for it, or 404.
// For the classes that own their network access and may only be reached
// over the network.
class LoopbackHttp
{
public:
    LoopbackHttp()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                    m_pending.remove(socket);
                    m_answered.remove(socket);
                    socket->deleteLater();
                });
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    void serve(const QByteArray &path, const QByteArray &body, int status = 200,
               const QByteArray &contentType = "application/json")
    {
        m_answers.insert(path, {body, status, contentType});
    }
    void clear() { m_answers.clear(); }

private:
    struct Answer
    {
        QByteArray body;
        int status;
        QByteArray contentType;
    };

    void answer(QTcpSocket *socket)
    {
        if (m_answered.contains(socket)) {
            socket->readAll();
            return;
        }
        QByteArray &request = m_pending[socket];
        request += socket->readAll();
        const int end = request.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // A body the client sends (a form) is not read: the answer is fixed.
        const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
        m_pending.remove(socket);
        m_answered.insert(socket);
        QByteArray path = line.value(1);
        const int query = path.indexOf('?');
        if (query >= 0)
            path.truncate(query);
        const auto found = m_answers.constFind(path);
        const Answer answer = found == m_answers.cend() ? Answer{"{}", 404, "application/json"} : *found;
        socket->write("HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\nContent-Type: " + answer.contentType
                      + "\r\nConnection: close\r\nContent-Length: " + QByteArray::number(answer.body.size())
                      + "\r\n\r\n" + answer.body);
        socket->disconnectFromHost();
    }

    QHash<QByteArray, Answer> m_answers;
    QHash<QTcpSocket *, QByteArray> m_pending;
    QSet<QTcpSocket *> m_answered;
    // Last, so it goes first: the sockets it still holds go with it, and a
    // socket's disconnected() reaches the lambda that takes it out of the
    // tables above, which must still be there.
    QTcpServer m_server;
};

// Runs the event loop until done() holds; false (a hang) after the timeout.
template <typename Done>
bool spinUntil(Done done, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// Hands a stream to a decoder as a connection would, `chunk` bytes at a
// time, keeping what it left undecoded for the next call. The decoder's
// decode(data, size) answers how many bytes it used.
template <typename Decoder>
void feedInChunks(Decoder &decoder, const QByteArray &stream, int chunk)
{
    QByteArray buffer;
    int offset = 0;
    while (offset < stream.size()) {
        const int take = std::min(stream.size() - offset, chunk);
        buffer.append(stream.constData() + offset, take);
        offset += take;
        const int consumed = decoder.decode(buffer.constData(), buffer.size());
        FUZZ_CHECK(consumed >= 0 && consumed <= buffer.size());
        buffer.remove(0, consumed);
    }
}

} // namespace FuzzSupport

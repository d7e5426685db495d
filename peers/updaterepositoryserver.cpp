/*
 * Serves a repository folder over HTTP on loopback and can spoil chosen answers on demand. A
 * request passes through answer(), which checks the path, logs it, picks up a fault set for it and
 * reads the file; the handler then sends the result whole or as an endless stream. The log, the
 * faults, the folder and the stop and release marks are shared between the caller's threads and
 * the server's, so they are touched under m_mutex. stop() sets its mark before joining the
 * listening thread, so that stalled and endless requests come to an end.
 */
#include "updaterepositoryserver.h"

#include "gzip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <httplib.h>

#include <chrono>

// The defaults make an empty Answer a 404, which is what the early "return {}" lines in answer()
// rely on.
struct UpdateRepositoryServer::Answer {
    int status = 404;
    QByteArray body;
    bool endless = false;
    bool gzipCoded = false;
};

namespace {
// A zlib stream of 64 MiB of zeros: some 64 KiB on the wire.
const QByteArray &bombStream()
{
    // qCompress puts a four-byte big-endian length before the zlib data; it is dropped here so
    // answer() can put a header of its choice in front.
    static const QByteArray stream = qCompress(QByteArray(64 * 1024 * 1024, '\0'), 9).mid(4);
    return stream;
}

QByteArray lengthHeader(quint32 length)
{
    QByteArray header(4, '\0');
    header[0] = char(length >> 24);
    header[1] = char(length >> 16);
    header[2] = char(length >> 8);
    header[3] = char(length);
    return header;
}
}

UpdateRepositoryServer::UpdateRepositoryServer(const QString &repositoryPath, const QString &basePath,
                                               const QString &branch)
    : m_server(std::make_unique<httplib::Server>())
    , m_basePath(basePath)
    , m_branch(branch)
    , m_repositoryPath(QDir::cleanPath(QDir(repositoryPath).absolutePath()))
{
    // A client that reads slowly (an Updater pausing between downloads) is
    // waited for, so a body is cut short only when a test asks for it.
    m_server->set_write_timeout(60, 0);
    m_server->Get(".*", [this](const httplib::Request &request, httplib::Response &response) {
        const Answer result = answer(request.path);
        response.status = result.status;
        if (result.status == 200 && result.endless && result.gzipCoded) {
            response.set_header("Content-Encoding", "gzip");
            response.set_content_provider("application/octet-stream",
                                          // Some 64 KiB at a time, as the plain endless body.
                                          [this, start = Gzip::endlessStart(), piece = Gzip::endlessPiece().repeated(64)](
                                              size_t offset, httplib::DataSink &sink) {
                                              {
                                                  // The lock covers only the flag: a write to a slow
                                                  // client may block, and holding m_mutex through it
                                                  // would hold up other requests and stop().
                                                  std::lock_guard<std::mutex> lock(m_mutex);
                                                  if (m_stopping)
                                                      return false;
                                              }
                                              const QByteArray &part = offset == 0 ? start : piece;
                                              return !part.isEmpty() && sink.write(part.constData(), size_t(part.size()));
                                          });
        } else if (result.status == 200 && result.endless) {
            // Bytes keep coming, without a length, until the client hangs up
            // or the server stops.
            response.set_content_provider("application/octet-stream",
                                                  [this](size_t, httplib::DataSink &sink) {
                                                      static const std::string chunk(64 * 1024, 'x');
                                                      {
                                                          std::lock_guard<std::mutex> lock(m_mutex);
                                                          if (m_stopping)
                                                              return false;
                                                      }
                                                      return sink.write(chunk.data(), chunk.size());
                                                  });
        } else if (result.status == 200) {
            response.set_content(result.body.constData(), size_t(result.body.size()), "application/octet-stream");
        }
    });
}

UpdateRepositoryServer::~UpdateRepositoryServer()
{
    stop();
}

bool UpdateRepositoryServer::listen(quint16 port)
{
    if (m_thread.joinable())
        return false;
    // Binding happens here rather than on the thread, so a taken port is reported to the caller
    // and m_port is known on return. Both calls are folded into one value: the bound port, or a
    // number below 1 on failure.
    const int bound = port == 0 ? m_server->bind_to_any_port("127.0.0.1")
                                : (m_server->bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0)
        return false;
    m_port = quint16(bound);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // An earlier stop() leaves the flag set, and stalls and endless bodies would then end at
        // once.
        m_stopping = false;
    }
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    return true;
}

void UpdateRepositoryServer::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    // Stalled handlers are woken before the join, which could otherwise wait out their five
    // minutes.
    m_stallReleased.notify_all();
    if (m_thread.joinable()) {
        m_server->stop();
        m_thread.join();
    }
}

quint16 UpdateRepositoryServer::port() const
{
    return m_port;
}

QString UpdateRepositoryServer::updateUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(m_basePath);
}

void UpdateRepositoryServer::setRepositoryPath(const QString &repositoryPath)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_repositoryPath = QDir::cleanPath(QDir(repositoryPath).absolutePath());
}

// The path is the part after "/mac", with its leading slash. With afterServed 2, the first two
// requests are answered normally and the third and later ones get the fault; setting a path again
// replaces its fault and count.
void UpdateRepositoryServer::setFault(const QString &path, Fault fault, int afterServed)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (fault == Fault::None)
        m_faults.remove(path);
    else
        m_faults.insert(path, {fault, afterServed});
}

void UpdateRepositoryServer::clearFaults()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.clear();
}

void UpdateRepositoryServer::releaseStalls()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A counter rather than a flag, so one call frees the requests stalled now and later ones
        // still wait.
        ++m_releaseGeneration;
    }
    m_stallReleased.notify_all();
}

QStringList UpdateRepositoryServer::requestedPaths() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

void UpdateRepositoryServer::clearRequestLog()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.clear();
}

UpdateRepositoryServer::Answer UpdateRepositoryServer::answer(const std::string &requestPath)
{
    const QString prefix = m_basePath + QLatin1Char('/') + m_branch + QStringLiteral("/mac");
    const QString path = QString::fromStdString(requestPath);
    if (!path.startsWith(prefix + QLatin1Char('/')))
        return {};
    // The leading slash stays: with base "/u" and branch "b", "/u/b/mac/x" becomes "/x", the form
    // used for the log, the fault keys and the file path.
    const QString relative = path.mid(prefix.size());
    // Never serve anything outside the repository folder.
    const QStringList parts = relative.split(QLatin1Char('/'));
    if (parts.contains(QStringLiteral("..")) || parts.contains(QStringLiteral(".")) || relative.contains(QChar(0)))
        return {};

    std::unique_lock<std::mutex> lock(m_mutex);
    m_requests.append(relative);
    Fault fault = Fault::None;
    auto faultSwitch = m_faults.find(relative);
    if (faultSwitch != m_faults.end()) {
        if (faultSwitch->goodAnswersLeft > 0)
            --faultSwitch->goodAnswersLeft;
        else
            fault = faultSwitch->fault;
    }
    const QString file = m_repositoryPath + relative;
    // Released so that reading the file or stalling does not block other requests; file and fault
    // are already copies.
    lock.unlock();

    if (fault == Fault::NotFound)
        return {};
    if (fault == Fault::Stall) {
        lock.lock();
        // Read under the lock, so only a release after this point ends the wait, and a spurious
        // wake-up does not.
        const quint64 generation = m_releaseGeneration;
        m_stallReleased.wait_for(lock, std::chrono::minutes(5),
                                 [&] { return m_stopping || m_releaseGeneration != generation; });
        return {503, QByteArray()};
    }

    const QFileInfo info(file);
    if (!info.isFile())
        return {};
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly))
        return {};
    Answer result{200, source.readAll()};
    if (fault == Fault::Corrupt) {
        if (result.body.isEmpty())
            result.body = "garbage";
        // Changes bytes 0, 7, 14 and so on; XOR with a nonzero value alters each one while the
        // size stays the same.
        for (int i = 0; i < result.body.size(); i += 7)
            result.body[i] = char(result.body.at(i) ^ 0x5a);
    } else if (fault == Fault::Truncated) {
        result.body.truncate(result.body.size() / 2);
    } else if (fault == Fault::Padded) {
        result.body.append(QByteArray(4 * 1024 * 1024, '\0'));
    } else if (fault == Fault::Endless) {
        result.endless = true;
    } else if (fault == Fault::GzipEndless) {
        result.endless = true;
        result.gzipCoded = true;
    } else if (fault == Fault::Bomb || fault == Fault::BombClaimingSize) {
        // Bomb keeps the file's own first four bytes as the length claim, while the other fault
        // claims 1u << 30 bytes, 1 GiB; in both cases the stream unpacks to 64 MiB.
        result.body = (fault == Fault::Bomb ? result.body.left(4) : lengthHeader(1u << 30)) + bombStream();
    }
    return result;
}

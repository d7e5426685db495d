/*
 * Carries a termination signal from an async handler into the event loop through a socket pair.
 * The handler writes the signal number as one byte to the descriptor in `s_writeEnd`; the notifier
 * on the other end wakes `onReadable`, which emits `received` per byte. `s_writeEnd` is
 * process-wide and also marks that an instance is active, so a second one stays inert.
 */
#include "terminationsignals.h"

#include <QDebug>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Read by the handler, which may run at any moment on any thread.
std::atomic<int> s_writeEnd{-1};
static_assert(std::atomic<int>::is_always_lock_free, "the handler needs a lock-free descriptor");

extern "C" void onTerminationSignal(int signalNumber)
{
    const int saved = errno;
    const int fd = s_writeEnd.load();
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signalNumber);
        // A full pipe already holds a request to close: dropping this one is fine.
        const ssize_t written = ::write(fd, &byte, 1);
        (void)written;
    }
    errno = saved;
}

bool prepare(int fd, bool nonBlocking)
{
    const int descriptorFlags = ::fcntl(fd, F_GETFD);
    if (descriptorFlags < 0 || ::fcntl(fd, F_SETFD, descriptorFlags | FD_CLOEXEC) < 0)
        return false;
    if (!nonBlocking)
        return true;
    const int statusFlags = ::fcntl(fd, F_GETFL);
    return statusFlags >= 0 && ::fcntl(fd, F_SETFL, statusFlags | O_NONBLOCK) >= 0;
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : TerminationSignals({SIGTERM, SIGINT}, parent)
{
}

TerminationSignals::TerminationSignals(const QVector<int> &signalNumbers, QObject *parent)
    : QObject(parent)
{
    if (s_writeEnd.load() >= 0) {
        qWarning() << "TerminationSignals: another instance already handles the termination signals.";
        return;
    }
    // Close-on-exec: a restarted program must not inherit the pipe.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, m_pipe) != 0 || !prepare(m_pipe[0], true)
        || !prepare(m_pipe[1], true)) {
        qWarning() << "TerminationSignals: no pipe for the termination signals; they end the program at once.";
        return;
    }
    m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::onReadable);
    // Published before the handlers go in, so the first signal already finds the pipe.
    s_writeEnd = m_pipe[1];

    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    m_installed = true;
    for (const int signalNumber : signalNumbers) {
        struct sigaction previous {};
        if (::sigaction(signalNumber, &action, &previous) != 0) {
            m_installed = false;
            break;
        }
        // Only handlers really replaced are kept, so the destructor restores no others.
        m_previous.emplace_back(signalNumber, previous);
    }
    if (!m_installed)
        qWarning() << "TerminationSignals: the handlers could not be installed.";
}

TerminationSignals::~TerminationSignals()
{
    // Newest first: if SIGTERM was listed twice, the second entry holds our own handler, and the
    // first, restored last, brings back the original.
    for (auto it = m_previous.crbegin(); it != m_previous.crend(); ++it)
        ::sigaction(it->first, &it->second, nullptr);
    // Handlers go back and the descriptor is withdrawn before the closing, so a later handler
    // cannot write to a reused number. An inert second instance has -1 here and leaves the active
    // one's descriptor alone.
    if (m_pipe[1] >= 0) {
        s_writeEnd = -1;
        delete m_notifier;
        ::close(m_pipe[0]);
        ::close(m_pipe[1]);
    }
}

bool TerminationSignals::isPending() const
{
    // Peeking leaves the byte for `onReadable`, so `received` still follows. `recv` needs a
    // socket, hence the socket pair.
    unsigned char byte = 0;
    return m_pipe[0] >= 0 && ::recv(m_pipe[0], &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 1;
}

void TerminationSignals::onReadable()
{
    unsigned char bytes[16];
    ssize_t count = 0;
    // Ends when the non-blocking read finds nothing left; a blocking end would stall the event
    // loop here.
    while ((count = ::read(m_pipe[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < count; ++i) {
            const int signalNumber = bytes[i];
            qWarning().noquote() << QStringLiteral("Termination signal %1 received; closing.").arg(signalNumber);
            emit received(signalNumber);
        }
    }
}

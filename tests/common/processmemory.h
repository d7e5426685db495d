#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

// What the kernel says of a process's memory (/proc/<pid>/status), for tests
// that hold a program to a memory bound.
namespace ProcessMemory {

// Whether what the kernel says is the program's own: under the address
// sanitizer freed blocks wait in its quarantine (up to 256 MiB) and every
// block has a shadow, so a bound on what the program holds cannot be told
// apart from the sanitizer's share. The programs a test starts are built as
// the test is.
constexpr bool isTheProgramsOwn()
{
#if defined(__SANITIZE_ADDRESS__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return false;
#else
    return true;
#endif
#else
    return true;
#endif
}

// A field of the status in KiB: "VmHWM" (the peak resident set so far),
// "VmRSS" (resident now); -1 when the process has gone.
inline qint64 statusKiB(qint64 pid, const char *field)
{
    QFile status(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray name = QByteArray(field) + ':';
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

inline qint64 peakResidentKiB(qint64 pid = 0)
{
    return statusKiB(pid, "VmHWM");
}

inline qint64 residentKiB(qint64 pid = 0)
{
    return statusKiB(pid, "VmRSS");
}

// Starts this process's peak anew from what is resident now; false where the
// kernel does not allow it.
inline bool resetOwnPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

} // namespace ProcessMemory

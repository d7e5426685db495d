#pragma once

// Counts the writes of one file, as the file system reports them (Linux
// inotify on the file's folder): an atomic save renames a temporary file
// over it (or links a first one in), so each save shows as the file's name
// appearing once. Counts from its construction on; the folder must exist.

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstddef>
#include <sys/inotify.h>
#include <unistd.h>

class FileWrites
{
public:
    explicit FileWrites(const QString &path)
        : m_name(QFile::encodeName(QFileInfo(path).fileName()))
        , m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0
            && inotify_add_watch(m_fd, QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                                 IN_MOVED_TO | IN_CREATE)
                < 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~FileWrites()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileWrites(const FileWrites &) = delete;
    FileWrites &operator=(const FileWrites &) = delete;

    bool isValid() const { return m_fd >= 0; }

    // The writes so far: the events already queued are read first.
    int count()
    {
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t length = m_fd >= 0 ? ::read(m_fd, buffer, sizeof buffer) : -1;
            if (length <= 0)
                break;
            for (ssize_t at = 0; at < length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if (event->len > 0 && m_name == QByteArray(event->name))
                    ++m_count;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return m_count;
    }

private:
    QByteArray m_name;
    int m_fd;
    int m_count = 0;
};

#pragma once

#include "peruserfile.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Writes per-user files (PerUserFile::write) on a thread of its own, so a
// large file saved after every small edit (the charts file while a drawing is
// dragged) costs the GUI thread only the handing over. Writes of one path are
// applied in the order posted; a write still waiting is replaced by a newer
// one of the same path, so the file always ends with the newest bytes.
// Its mutex is a leaf: nothing else is locked while it is held, and no
// callback runs under it. Standard-library locks and thread, so the thread
// sanitizer sees the hand-overs and the join.
class PerUserFileWriter
{
public:
    // Runs on the writer's thread after each write, with its outcome.
    using Done = std::function<void(bool ok, const QString &error)>;
    // Runs on the writer's thread and gives the bytes to write: a file whose
    // text costs more to build than to hand over is built there, from a copy
    // of its owner's state taken when the save was asked for. A build that
    // sets error could not make the file's text: nothing is written, and
    // Done gets false with that error.
    using Build = std::function<QByteArray(QString *error)>;

    // log: whether PerUserFile::write logs a failed write, or the owner
    // does from its Done.
    explicit PerUserFileWriter(PerUserFile::FailureLog log = PerUserFile::FailureLog::Logged);
    // Finishes every posted write first: nothing posted is lost.
    ~PerUserFileWriter();

    PerUserFileWriter(const PerUserFileWriter &) = delete;
    PerUserFileWriter &operator=(const PerUserFileWriter &) = delete;

    void post(const QString &path, const QByteArray &bytes, Done done = {});
    // The same with bytes built on the writer's thread. A build that is
    // replaced by a newer post before it starts never runs.
    void post(const QString &path, Build build, Done done = {});
    // Returns once every write posted before the call is on disk.
    void flush();

private:
    struct Job {
        QString path;
        QByteArray bytes;
        Build build; // when set, gives the bytes
        Done done;
    };
    void enqueue(std::unique_ptr<Job> job);
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::unique_ptr<Job> m_pending; // the newest write not yet started
    bool m_busy = false;
    bool m_stopping = false;
    const PerUserFile::FailureLog m_failureLog;
    std::thread m_thread; // last: started once the rest exists
};

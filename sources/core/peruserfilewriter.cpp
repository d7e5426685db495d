#include "peruserfilewriter.h"

#include <QDebug>

PerUserFileWriter::PerUserFileWriter(PerUserFile::FailureLog log)
    : m_failureLog(log)
    , m_thread([this] { run(); })
{
}

PerUserFileWriter::~PerUserFileWriter()
{
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void PerUserFileWriter::post(const QString &path, const QByteArray &bytes, Done done)
{
    enqueue(std::unique_ptr<Job>(new Job{path, bytes, {}, std::move(done)}));
}

void PerUserFileWriter::post(const QString &path, Build build, Done done)
{
    enqueue(std::unique_ptr<Job>(new Job{path, {}, std::move(build), std::move(done)}));
}

void PerUserFileWriter::enqueue(std::unique_ptr<Job> job)
{
    std::unique_ptr<Job> replaced; // freed outside the lock: it may hold a large copy
    {
        std::unique_lock<std::mutex> locker(m_mutex);
        // One file per writer in practice; a pending write of another path
        // is finished first so no write is ever dropped.
        m_idle.wait(locker, [&] { return !m_pending || m_pending->path == job->path; });
        replaced = std::move(m_pending);
        m_pending = std::move(job);
    }
    m_wake.notify_all();
}

void PerUserFileWriter::flush()
{
    std::unique_lock<std::mutex> locker(m_mutex);
    m_idle.wait(locker, [this] { return !m_pending && !m_busy; });
}

void PerUserFileWriter::run()
{
    for (;;) {
        std::unique_ptr<Job> job;
        {
            std::unique_lock<std::mutex> locker(m_mutex);
            m_wake.wait(locker, [this] { return m_pending || m_stopping; });
            if (!m_pending)
                return; // stopping with nothing left
            job = std::move(m_pending);
            m_busy = true;
        }
        // A waiting post() of another path may go on now.
        m_idle.notify_all();
        QString error;
        if (job->build)
            job->bytes = job->build(&error);
        bool ok = false;
        if (!error.isEmpty()) {
            if (m_failureLog == PerUserFile::FailureLog::Logged)
                qWarning().noquote() << QStringLiteral("Cannot write %1: %2. The previous file is kept.")
                                            .arg(job->path, error);
        } else {
            ok = PerUserFile::write(job->path, job->bytes, &error, m_failureLog);
        }
        if (job->done)
            job->done(ok, error);
        {
            std::lock_guard<std::mutex> locker(m_mutex);
            m_busy = false;
        }
        m_idle.notify_all();
    }
}

#include "peruserfilewriter.h"

#include "peruserfile.h"

#include <QThread>

PerUserFileWriter::PerUserFileWriter()
    : m_thread(QThread::create([this] { run(); }))
{
    m_thread->setObjectName(QStringLiteral("PerUserFileWriter"));
    m_thread->start(QThread::LowPriority);
}

PerUserFileWriter::~PerUserFileWriter()
{
    {
        QMutexLocker locker(&m_mutex);
        m_stopping = true;
        m_wake.wakeAll();
    }
    m_thread->wait();
}

void PerUserFileWriter::post(const QString &path, const QByteArray &bytes, Done done)
{
    QMutexLocker locker(&m_mutex);
    // One file per writer in practice; a pending write of another path is
    // finished first so no write is ever dropped.
    while (m_pending && m_pending->path != path)
        m_idle.wait(&m_mutex);
    m_pending.reset(new Job{path, bytes, std::move(done)});
    m_wake.wakeAll();
}

void PerUserFileWriter::flush()
{
    QMutexLocker locker(&m_mutex);
    while (m_pending || m_busy)
        m_idle.wait(&m_mutex);
}

void PerUserFileWriter::run()
{
    for (;;) {
        std::unique_ptr<Job> job;
        {
            QMutexLocker locker(&m_mutex);
            while (!m_pending && !m_stopping)
                m_wake.wait(&m_mutex);
            if (!m_pending)
                return; // stopping with nothing left
            job = std::move(m_pending);
            m_busy = true;
        }
        QString error;
        const bool ok = PerUserFile::write(job->path, job->bytes, &error);
        if (job->done)
            job->done(ok, error);
        QMutexLocker locker(&m_mutex);
        m_busy = false;
        m_idle.wakeAll();
    }
}

#include "streamdecoder.h"

#include <QMutexLocker>

StreamDecoder::~StreamDecoder()
{
    stop();
}

void StreamDecoder::stop()
{
    m_stopRequested = true;
    QMutexLocker locker(&m_bufferMutex);
    m_dataArrived.wakeAll();
}

void StreamDecoder::finish()
{
    stop();
    // Runs once the loop has returned to the thread's event loop; finished()
    // then quits the thread and deletes the decoder on it.
    QMetaObject::invokeMethod(this, "finished", Qt::QueuedConnection);
}

void StreamDecoder::addData(const QByteArray &data)
{
    QMutexLocker locker(&m_bufferMutex);
    m_incoming.append(data);
    m_dataArrived.wakeAll();
}

void StreamDecoder::run()
{
    while (!isStopRequested()) {
        {
            QMutexLocker locker(&m_bufferMutex);
            if (m_buffer.isEmpty()) {
                m_buffer.swap(m_incoming);
            } else {
                m_buffer.append(m_incoming);
                m_incoming.clear();
            }
        }
        const int consumed = decode(m_buffer.constData(), m_buffer.size());
        if (isStopRequested())
            break;
        // Once per pass, not once per frame: a read holds many frames.
        if (consumed >= m_buffer.size())
            m_buffer.clear();
        else if (consumed > 0)
            m_buffer.remove(0, consumed);

        QMutexLocker locker(&m_bufferMutex);
        if (m_incoming.isEmpty() && !isStopRequested())
            m_dataArrived.wait(&m_bufferMutex);
    }
}

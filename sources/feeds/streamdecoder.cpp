#include "streamdecoder.h"

#include <QMutexLocker>

StreamDecoder::StreamDecoder()
{
    m_buffer.reserve(BufferReserve);
    m_incoming.reserve(BufferReserve);
}

StreamDecoder::~StreamDecoder()
{
    stop();
}

void StreamDecoder::stop()
{
    m_stopRequested = true;
    {
        QMutexLocker locker(&m_bufferMutex);
        m_dataArrived.wakeAll();
    }
    onStopRequested();
}

void StreamDecoder::finish()
{
    stop();
    // Runs once the loop has returned to the thread's event loop; finished()
    // then quits the thread and deletes the decoder on it.
    QMetaObject::invokeMethod(this, "finished", Qt::QueuedConnection);
}

bool StreamDecoder::addData(const QByteArray &data)
{
    QMutexLocker locker(&m_bufferMutex);
    m_incoming.append(data);
    m_pending += data.size();
    if (m_pending >= PendingInputLimit)
        m_inputFull = true;
    m_dataArrived.wakeAll();
    return !m_inputFull;
}

qint64 StreamDecoder::pendingInput() const
{
    QMutexLocker locker(&m_bufferMutex);
    return m_pending;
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
                m_incoming.resize(0);
            }
        }
        const int consumed = decode(m_buffer.constData(), m_buffer.size());
        if (isStopRequested())
            break;
        // Once per pass, not once per frame: a read holds many frames.
        if (consumed >= m_buffer.size()) {
            m_buffer.resize(0);
            // A burst (the initial data, a backlog) grew the buffer; once
            // it is through, the usual size will do again.
            if (m_buffer.capacity() > 4 * BufferReserve) {
                m_buffer = QByteArray();
                m_buffer.reserve(BufferReserve);
            }
        }
        else if (consumed > 0)
            m_buffer.remove(0, consumed);

        QMutexLocker locker(&m_bufferMutex);
        // Checked under the lock that addData() takes: a reader told to stop
        // always hears when to go on.
        m_pending -= consumed;
        const bool drained = m_inputFull && m_pending < PendingInputLimit / 4;
        if (drained) {
            m_inputFull = false;
            locker.unlock();
            emit inputDrained();
            locker.relock();
        }
        if (m_incoming.isEmpty() && !isStopRequested())
            m_dataArrived.wait(&m_bufferMutex);
    }
}

#include "streamdecoder.h"

#include <QMutexLocker>

StreamDecoder::StreamDecoder()
{
    m_input.reserve(BufferReserve);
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

int StreamDecoder::completeLeftover()
{
    int held = m_leftover.size();
    int taken = 0;
    for (int step = CompletionStep;; step *= 2) {
        const int more = qMin(step, m_input.size() - taken);
        m_leftover.append(m_input.constData() + taken, more);
        taken += more;
        m_moreInputFollows = taken < m_input.size();
        const int consumed = decode(m_leftover.constData(), m_leftover.size());
        m_moreInputFollows = false;
        if (consumed > 0) {
            // Whole frames only: the cut one and any that follow within the
            // bytes joined. What lies after them is read in place again.
            const int unused = m_leftover.size() - consumed;
            if (unused <= m_leftover.size() - held) {
                m_leftover.resize(0);
                return taken - unused;
            }
            // Only a decoder told to stop leaves frames of the old bytes.
            m_leftover.remove(0, consumed);
            held -= qMin(held, consumed);
        }
        if (taken == m_input.size() || isStopRequested())
            return taken;
    }
}

void StreamDecoder::run()
{
    while (!isStopRequested()) {
        {
            QMutexLocker locker(&m_bufferMutex);
            m_input.swap(m_incoming);
        }
        const qint64 undecodedBefore = m_leftover.size();
        int offset = m_leftover.isEmpty() ? 0 : completeLeftover();
        if (isStopRequested())
            break;
        if (m_leftover.isEmpty()) {
            offset += decode(m_input.constData() + offset, m_input.size() - offset);
            if (isStopRequested())
                break;
            // The frame this read cut: a frame's bytes at most.
            m_leftover.append(m_input.constData() + offset, m_input.size() - offset);
        }
        const qint64 consumed = undecodedBefore + m_input.size() - m_leftover.size();
        m_input.resize(0);
        // A burst (the initial data, a backlog) grew the buffer; once it is
        // through, the usual size will do again.
        if (m_input.capacity() > 4 * BufferReserve) {
            m_input = QByteArray();
            m_input.reserve(BufferReserve);
        }
        if (m_leftover.capacity() > 4 * BufferReserve)
            m_leftover.squeeze();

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

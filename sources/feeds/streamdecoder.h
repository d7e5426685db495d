#pragma once

#include <runnable.h>

#include <QByteArray>
#include <QMutex>
#include <QWaitCondition>

#include <atomic>

// Cuts a byte stream into frames on a thread of its own (started with
// RunnableHelper). The socket thread only appends bytes (addData); the loop
// sleeps until bytes arrive, hands the subclass everything not yet decoded
// and keeps what the subclass leaves (a frame cut by the read) for the next
// pass.
class StreamDecoder : public Runnable
{
    Q_OBJECT
public:
    StreamDecoder();
    ~StreamDecoder() override;

    // Any thread. Ends the decoding loop: at once when it sleeps, otherwise
    // after the frame being decoded.
    void stop();
    // Any thread. Stops the loop and then ends the decoder's thread, deleting
    // the decoder there (its connection calls this when it goes).
    void finish();

    // Any thread. False once the bytes not yet decoded reach
    // PendingInputLimit: the caller should stop reading until inputDrained().
    bool addData(const QByteArray &data);
    // Bytes added and not yet decoded (a frame cut by a read counts).
    qint64 pendingInput() const;

    // A decoder behind its stream holds at most about this much input: the
    // socket stops reading and the peer's sending slows down (TCP), rather
    // than the backlog growing in memory. Reading resumes below a quarter.
    static constexpr qint64 PendingInputLimit = 4 * 1024 * 1024;

    // Decodes every whole frame at the start of data, on the calling thread,
    // and returns the number of bytes consumed. The loop runs on it;
    // benchmarks and fuzzers drive it directly.
    virtual int decode(const char *data, int size) = 0;

signals:
    // Once addData() said false, when the backlog is down to a quarter of the
    // limit again.
    void inputDrained();

public slots:
    void run() override;

protected:
    // For decode(): whether to give up after the current frame.
    bool isStopRequested() const { return m_stopRequested.load(std::memory_order_relaxed); }
    // Any thread, from stop(): a subclass whose decode() may wait for
    // something else ends that wait here.
    virtual void onStopRequested() {}

private:
    // Both buffers keep their storage from pass to pass (and trade it by
    // swapping): a stream read after read allocates nothing.
    static constexpr int BufferReserve = 256 * 1024;
    QByteArray m_buffer;   // decoder thread only
    QByteArray m_incoming; // guarded by m_bufferMutex
    // Guarded by m_bufferMutex: bytes added and not decoded, and whether
    // addData() has said false since the backlog was last low.
    qint64 m_pending = 0;
    bool m_inputFull = false;
    mutable QMutex m_bufferMutex;
    QWaitCondition m_dataArrived;
    std::atomic<bool> m_stopRequested{false};
};

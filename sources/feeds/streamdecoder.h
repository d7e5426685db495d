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
    ~StreamDecoder() override;

    // Any thread. Ends the decoding loop: at once when it sleeps, otherwise
    // after the frame being decoded.
    void stop();
    // Any thread. Stops the loop and then ends the decoder's thread, deleting
    // the decoder there (its connection calls this when it goes).
    void finish();

    // Any thread.
    void addData(const QByteArray &data);

    // Decodes every whole frame at the start of data, on the calling thread,
    // and returns the number of bytes consumed. The loop runs on it;
    // benchmarks and fuzzers drive it directly.
    virtual int decode(const char *data, int size) = 0;

public slots:
    void run() override;

protected:
    // For decode(): whether to give up after the current frame.
    bool isStopRequested() const { return m_stopRequested.load(std::memory_order_relaxed); }

private:
    QByteArray m_buffer;   // decoder thread only
    QByteArray m_incoming; // guarded by m_bufferMutex
    QMutex m_bufferMutex;
    QWaitCondition m_dataArrived;
    std::atomic<bool> m_stopRequested{false};
};

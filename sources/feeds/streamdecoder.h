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
//
// The bytes a pass takes are decoded where the socket thread put them: only
// the frame a read cut is copied, joined with the first bytes of the next
// pass until it is whole. A flood's input is not copied a second time.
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
    // For decode(): true while the loop hands over only the frame a read cut
    // (with the bytes that complete it) and the rest of the pass follows at
    // once; a decoder that gathers frames into batches keeps its batch open.
    bool moreInputFollows() const { return m_moreInputFollows; }
    // Any thread, from stop(): a subclass whose decode() may wait for
    // something else ends that wait here.
    virtual void onStopRequested() {}

private:
    // Joins the frame the last pass left with the first bytes of m_input
    // until it is whole, and decodes it with the whole frames that follow
    // within those bytes. Returns how many bytes of m_input it used; leaves
    // m_leftover empty once its frame is decoded, or holding all of m_input
    // after it when that is still too short.
    int completeLeftover();

    // The input buffers keep their storage from pass to pass (and trade it
    // by swapping): a stream read after read allocates nothing.
    static constexpr int BufferReserve = 256 * 1024;
    // The first bytes of the next pass joined to a cut frame at a time, then
    // twice as many each time until the frame is whole.
    static constexpr int CompletionStep = 256;
    QByteArray m_input;    // decoder thread only: this pass's bytes
    QByteArray m_leftover; // decoder thread only: a frame a read cut
    QByteArray m_incoming; // guarded by m_bufferMutex
    bool m_moreInputFollows = false; // decoder thread only
    // Guarded by m_bufferMutex: bytes added and not decoded, and whether
    // addData() has said false since the backlog was last low.
    qint64 m_pending = 0;
    bool m_inputFull = false;
    mutable QMutex m_bufferMutex;
    QWaitCondition m_dataArrived;
    std::atomic<bool> m_stopRequested{false};
};

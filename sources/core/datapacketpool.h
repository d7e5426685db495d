#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

#include "datapacketbatch.h"

// The batches of one producer (a Level I decoder), handed out empty and taken
// back, from any thread, when their last holder lets go. Once warm, decoding
// allocates nothing: every batch is refilled in the storage it had.
//
// The pool outlives its owner while batches are out: the owner closes it
// (close()), and the last batch to come back deletes it.
class DataPacketPool
{
public:
    // Keeps up to `keep` empty batches for reuse; more are freed on return.
    explicit DataPacketPool(int keep = 16);

    // The owner's end: frees the kept batches; batches still out are freed
    // when they come back, and the last of them deletes the pool. Without
    // batches out the pool is deleted at once. Call once, instead of delete.
    void close();

    // Producer thread: an empty batch, reused when one is kept.
    DataPacketBatchPtr acquire();
    // Producer thread: waits while `limit` batches or more are out, until
    // one comes back, so that a producer ahead of its consumers waits for
    // them instead of piling up batches. Returns at once once interrupted.
    void waitForRoom(int limit);
    // Any thread: ends a wait and every later one (the producer stops).
    void interrupt();

    // Batches handed out and not yet back.
    int outstanding() const;
    // Empty batches kept for reuse.
    int kept() const;
    // Batches made in all, for tests and benchmarks.
    int created() const;

    // A batch that holds more storage than this (one of an initial-data
    // burst) gives it back when it comes back, rather than keep it for the
    // live stream, whose batches need less.
    static constexpr size_t KeptStorageBytes = size_t(512) << 10;

private:
    friend class DataPacketBatchPtr;
    ~DataPacketPool();
    // Any thread: the last holder of a batch let go.
    void giveBack(DataPacketBatch *batch);

    mutable std::mutex m_mutex;
    std::condition_variable m_returned;
    std::vector<DataPacketBatch *> m_kept;
    int m_keep;
    int m_outstanding = 0;
    int m_created = 0;
    bool m_closed = false;
    bool m_interrupted = false;
};

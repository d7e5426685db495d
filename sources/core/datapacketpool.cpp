/*
 * Hands out batches and takes them back under one mutex, counting those that are out. acquire()
 * raises the count and giveBack() lowers it, while waitForRoom() sleeps on the condition variable
 * that giveBack() and interrupt() signal. The pool deletes itself, either in close() or in the
 * giveBack() that brings in the last batch after closing.
 */
#include "datapacketpool.h"

DataPacketPool::DataPacketPool(int keep)
    : m_keep(keep)
{
}

DataPacketPool::~DataPacketPool()
{
    for (DataPacketBatch *batch : m_kept)
        delete batch;
}

void DataPacketPool::close()
{
    std::vector<DataPacketBatch *> kept;
    bool last = false;
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_closed = true;
        kept.swap(m_kept);
        // Read under the same lock that sets m_closed, so close() and a concurrent giveBack()
        // cannot both take themselves for the one that deletes the pool.
        last = m_outstanding == 0;
    }
    for (DataPacketBatch *batch : kept)
        delete batch;
    if (last)
        delete this;
}

DataPacketBatchPtr DataPacketPool::acquire()
{
    DataPacketBatch *batch = nullptr;
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        ++m_outstanding;
        if (!m_kept.empty()) {
            batch = m_kept.back();
            m_kept.pop_back();
        } else {
            ++m_created;
        }
    }
    if (!batch) {
        batch = new DataPacketBatch;
        batch->m_pool = this;
    }
    return DataPacketBatchPtr(batch);
}

void DataPacketPool::waitForRoom(int limit)
{
    if (limit <= 0)
        return;
    std::unique_lock<std::mutex> locker(m_mutex);
    // With a limit of 4 the producer sleeps at 4 batches out and goes on at 3. A spurious wake-up
    // tests the condition again and sleeps on.
    m_returned.wait(locker, [this, limit] { return m_outstanding < limit || m_interrupted; });
}

void DataPacketPool::interrupt()
{
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_interrupted = true;
    }
    m_returned.notify_all();
}

void DataPacketPool::giveBack(DataPacketBatch *batch)
{
    // Nobody holds the batch any more: it is emptied on this thread, outside
    // the lock.
    if (batch->capacityBytes() <= KeptStorageBytes)
        batch->clear();
    else
        batch->release();
    bool kept = false;
    bool last = false;
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        --m_outstanding;
        if (!m_closed && int(m_kept.size()) < m_keep) {
            m_kept.push_back(batch);
            kept = true;
        }
        last = m_closed && m_outstanding == 0;
        // Under the lock: once it is released, a closed pool may be gone.
        if (!last)
            m_returned.notify_one();
    }
    if (!kept)
        delete batch;
    // Comes after the lock's scope, because the mutex is a member and must be unlocked before it
    // is destroyed.
    if (last)
        delete this;
}

int DataPacketPool::outstanding() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_outstanding;
}

int DataPacketPool::kept() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return int(m_kept.size());
}

int DataPacketPool::created() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_created;
}

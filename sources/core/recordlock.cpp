#include "recordlock.h"

#include <climits>
#include <ctime>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

static_assert(sizeof(std::atomic<quint32>) == sizeof(quint32), "the futex word is the state itself");

namespace {

// Record locks are held for a few field reads or one packet's writes: most
// waits end within this many rounds of spinning.
constexpr int SpinRounds = 100;
// The longest sleep before the state is looked at again. A writer gives its
// lock back with a plain store, so a sleeper that started to sleep just as
// the lock came free may not be woken; it then finds the lock free after
// this long.
constexpr long SleepNs = 1000000;

inline void spinPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

void RecordLock::waitToRead()
{
    for (;;) {
        for (int round = 0; round < SpinRounds; ++round) {
            if (tryLockForRead())
                return;
            spinPause();
        }
        const quint32 seen = m_state.load(std::memory_order_relaxed);
        if (seen & Writer)
            sleepWhile(seen);
    }
}

void RecordLock::waitToWrite()
{
    for (;;) {
        for (int round = 0; round < SpinRounds; ++round) {
            if (m_state.load(std::memory_order_relaxed) == 0 && tryLockForWrite())
                return;
            spinPause();
        }
        const quint32 seen = m_state.load(std::memory_order_relaxed);
        if (seen != 0)
            sleepWhile(seen);
    }
}

void RecordLock::sleepWhile(quint32 seen)
{
    m_sleepers.fetch_add(1, std::memory_order_seq_cst);
    // Looked at again after counting in: a holder that let go before now
    // either left the state changed or sees the sleeper and wakes it.
    if (m_state.load(std::memory_order_seq_cst) == seen) {
        const timespec timeout{0, SleepNs};
        syscall(SYS_futex, reinterpret_cast<quint32 *>(&m_state), FUTEX_WAIT_PRIVATE, seen, &timeout, nullptr, 0);
    }
    m_sleepers.fetch_sub(1, std::memory_order_relaxed);
}

void RecordLock::wakeSleepers()
{
    syscall(SYS_futex, reinterpret_cast<quint32 *>(&m_state), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

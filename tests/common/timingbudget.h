#pragma once

#include <QtGlobal>

// A sanitizer build runs several times slower, more so on a loaded machine:
// scripts/sanitize sets QUORVANE_TIMING_FACTOR, and a test's budgets for
// waiting on a peer, a timer or its own event loop grow by it. What a test
// asserts stays the same; only how long it is willing to wait changes.
namespace TimingBudget {

inline int factor()
{
    const int factor = qEnvironmentVariableIntValue("QUORVANE_TIMING_FACTOR");
    return factor > 1 ? factor : 1;
}

inline int scaled(int milliseconds)
{
    return milliseconds * factor();
}

} // namespace TimingBudget

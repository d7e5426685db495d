/*
 * Keeps a deadline on m_clock and a single-shot timer that calls check() when it is due; start()
 * and each matching answer set both anew, until finished() is emitted once.
 */
#include "symbolsearchwait.h"

#include <QElapsedTimer>

#include <memory>

SymbolSearchWait::SymbolSearchWait(const QString &symbol, Clock clock, QObject *parent)
    : QObject(parent)
    , m_symbol(symbol)
    , m_clock(std::move(clock))
{
    if (!m_clock) {
        auto elapsed = std::make_shared<QElapsedTimer>();
        elapsed->start();
        m_clock = [elapsed] { return elapsed->elapsed(); };
    }
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &SymbolSearchWait::check);
}

void SymbolSearchWait::start()
{
    waitFor(FIRST_WAIT_MS);
}

void SymbolSearchWait::onMissingSymbolReceived(const QString &symbol)
{
    if (m_finished || symbol != m_symbol)
        return;
    waitFor(ANSWER_WAIT_MS);
}

void SymbolSearchWait::check()
{
    if (m_finished)
        return;
    // The timer and an injected clock may disagree, so the deadline decides: with a deadline of
    // 7000 and a clock at 6990, the timer runs 10 ms more.
    const qint64 left = m_deadline - m_clock();
    if (left > 0) {
        m_timer.start(static_cast<int>(left));
        return;
    }
    m_finished = true;
    m_timer.stop();
    emit finished();
}

void SymbolSearchWait::waitFor(int milliseconds)
{
    m_deadline = m_clock() + milliseconds;
    m_timer.start(milliseconds);
}

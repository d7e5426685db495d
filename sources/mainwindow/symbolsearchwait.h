#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

// How long the symbol-search wait box stays open: 10 s after it opens when the
// server sends nothing for the searched symbol, else 5 s after its last
// answer for it. finished() says the box may close. GUI thread only.
class SymbolSearchWait : public QObject
{
    Q_OBJECT
public:
    // Milliseconds on a monotonic clock.
    using Clock = std::function<qint64()>;

    static constexpr int FIRST_WAIT_MS = 10000;
    static constexpr int ANSWER_WAIT_MS = 5000;

    // An empty clock is the machine's monotonic clock.
    explicit SymbolSearchWait(const QString &symbol, Clock clock = Clock(), QObject *parent = nullptr);

    // Starts the first wait.
    void start();
    bool isFinished() const { return m_finished; }

public slots:
    // An answer for another symbol changes nothing.
    void onMissingSymbolReceived(const QString &symbol);
    // Finishes when the wait is over; the timer calls it, and so may a caller
    // whose clock is not the machine's.
    void check();

signals:
    void finished();

private:
    void waitFor(int milliseconds);

    QString m_symbol;
    Clock m_clock;
    qint64 m_deadline = 0;
    bool m_finished = false;
    QTimer m_timer;
};

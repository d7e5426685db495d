#pragma once

#include <QObject>

#include <csignal>

class QSocketNotifier;

// Turns SIGTERM and SIGINT (a system shutdown, a service manager, Ctrl+C in a
// terminal) into a Qt signal on the thread that made this object, so the
// program can close as closing its window does instead of ending mid-way with
// its connections still open. The handler only writes a byte into a pipe; all
// the work happens in the event loop. One instance at a time; the previous
// handlers come back when it goes.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    // False when the pipe or the handlers could not be set up (logged); the
    // signals then end the process as before.
    bool isInstalled() const { return m_installed; }

signals:
    void received(int signalNumber);

private:
    void onReadable();

    int m_pipe[2] = {-1, -1};
    QSocketNotifier *m_notifier = nullptr;
    struct sigaction m_previousTerm {};
    struct sigaction m_previousInt {};
    bool m_installed = false;
};

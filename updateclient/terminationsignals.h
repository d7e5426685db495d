#pragma once

#include <QObject>
#include <QVector>

#include <csignal>
#include <utility>
#include <vector>

class QSocketNotifier;

// Turns termination signals (by default SIGTERM and SIGINT: a system
// shutdown, a service manager, Ctrl+C in a terminal) into a Qt signal on the
// thread that made this object, so a program can end in order instead of
// mid-way. The handler only writes a byte into a pipe; all the work happens
// in the event loop. One instance at a time; the previous handlers come back
// when it goes.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    TerminationSignals(const QVector<int> &signalNumbers, QObject *parent = nullptr);
    ~TerminationSignals() override;

    // False when the pipe or the handlers could not be set up (logged); the
    // signals then end the process as before.
    bool isInstalled() const { return m_installed; }

    // A signal has arrived that received() has not announced yet. For work
    // that blocks the event loop for a while and must stop on one.
    bool isPending() const;

signals:
    void received(int signalNumber);

private:
    void onReadable();

    int m_pipe[2] = {-1, -1};
    QSocketNotifier *m_notifier = nullptr;
    std::vector<std::pair<int, struct sigaction>> m_previous;
    bool m_installed = false;
};

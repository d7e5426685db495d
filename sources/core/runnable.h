#pragma once

#include <QObject>

// A piece of work that runs on a thread of its own, started by RunnableHelper.
// It must have no parent when handed over, so it can change threads.
class Runnable : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void finished();
    void logMessage(const QString &message);

public slots:
    virtual void run() = 0;
};

class RunnableHelper
{
public:
    RunnableHelper() = delete;
    // Starts the runnable on a new thread; the thread and the runnable are
    // deleted once the runnable emits finished().
    static void run(Runnable *runnable);
};

#include "runnable.h"

#include <QThread>

void RunnableHelper::run(Runnable *runnable)
{
    auto *thread = new QThread;
    runnable->moveToThread(thread);
    QObject::connect(thread, SIGNAL(started()), runnable, SLOT(run()));
    // Direct: quit() is thread-safe, and an owner that waits for the thread on
    // its own thread (a destructor) would otherwise never see the queued quit.
    QObject::connect(runnable, SIGNAL(finished()), thread, SLOT(quit()), Qt::DirectConnection);
    QObject::connect(runnable, SIGNAL(finished()), runnable, SLOT(deleteLater()));
    // Deleted on the creating thread, and only after the thread has ended.
    QObject::connect(thread, SIGNAL(finished()), thread, SLOT(deleteLater()));
    thread->start(QThread::InheritPriority);
}

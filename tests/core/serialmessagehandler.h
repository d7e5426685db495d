#pragma once

#include <QMutex>
#include <QtGlobal>

// Qt Test's message handler keeps its counters and output buffers without a
// lock, while every listing store starts a processor thread that logs a line
// at once. Tests that create stores route messages through this handler, which
// hands them to Qt Test's one at a time (QTest::ignoreMessage keeps working).
// Install it in initTestCase, after Qt Test has installed its own.
namespace SerialMessageHandler {

inline QtMessageHandler &previous()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

inline void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    static QMutex mutex;
    QMutexLocker locker(&mutex);
    if (QtMessageHandler handler = previous())
        handler(type, context, message);
}

inline void install()
{
    if (!previous())
        previous() = qInstallMessageHandler(handle);
}

} // namespace SerialMessageHandler

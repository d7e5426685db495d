#pragma once

#include <QMutex>
#include <QRegularExpression>
#include <QTest>
#include <QtGlobal>

// Qt Test's message handler keeps its counters, output buffers and list of
// ignored messages without a lock, while every listing store starts a
// processor thread that logs a line at once. Tests that create stores route
// messages through this handler, which hands them to Qt Test's one at a
// time, and add the messages they expect through ignoreMessage() below,
// under the same lock. Install it in initTestCase, after Qt Test has
// installed its own.
namespace SerialMessageHandler {

inline QtMessageHandler &previous()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

inline QMutex &mutex()
{
    static QMutex instance;
    return instance;
}

inline void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QMutexLocker locker(&mutex());
    if (QtMessageHandler handler = previous())
        handler(type, context, message);
}

// QTest::ignoreMessage, while other threads may be logging.
inline void ignoreMessage(QtMsgType type, const char *message)
{
    QMutexLocker locker(&mutex());
    QTest::ignoreMessage(type, message);
}

inline void ignoreMessage(QtMsgType type, const QRegularExpression &pattern)
{
    QMutexLocker locker(&mutex());
    QTest::ignoreMessage(type, pattern);
}

inline void install()
{
    if (!previous())
        previous() = qInstallMessageHandler(handle);
}

} // namespace SerialMessageHandler

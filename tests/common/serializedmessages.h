#pragma once

#include <QMutex>
#include <QtGlobal>

// Qt 5's test message handler is not thread-safe: a line logged by a store's
// processor thread as it starts can arrive while this thread's own line is
// being written or matched against QTest::ignoreMessage, and the two corrupt
// Qt Test's state. Installed once in initTestCase, this passes every message
// to the handler that was there before it, one at a time.
namespace SerializedMessages {

inline QtMessageHandler &previousHandler()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

inline void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    static QMutex mutex;
    QMutexLocker locker(&mutex);
    previousHandler()(type, context, text);
}

inline void install()
{
    if (!previousHandler())
        previousHandler() = qInstallMessageHandler(handle);
}

} // namespace SerializedMessages

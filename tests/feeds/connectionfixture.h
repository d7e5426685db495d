#pragma once

// What the Level I and Level II connection tests share: request-line
// parsing, a thread-safe record of every log message, and the driver of one
// connection with its decoder (each on a thread of its own).

#include <runnable.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <atomic>
#include <memory>

namespace ConnectionFixture {

constexpr int kLong = 20000; // generous: the machine may be busy

// One request line split into its command and pairs (pair order is free).
struct Request
{
    QString command;
    QHash<QString, QString> pairs;
};

inline Request parse(const QString &line)
{
    Request r;
    const int q = line.indexOf(QLatin1Char('?'));
    r.command = q < 0 ? line : line.left(q);
    if (q >= 0) {
        for (const QString &pair : line.mid(q + 1).split(QLatin1Char('&'))) {
            const int e = pair.indexOf(QLatin1Char('='));
            r.pairs.insert(pair.left(e), pair.mid(e + 1));
        }
    }
    return r;
}

inline QStringList commands(const QStringList &lines)
{
    QStringList result;
    for (const QString &line : lines)
        result << parse(line).command;
    return result;
}

// Every message from every thread that logs (the connections' and the
// decoders' too). Qt Test's own handler keeps its state without a lock, so
// messages reach it one at a time as well.
class MessageLog
{
public:
    // From initTestCase, after Qt Test has installed its handler.
    static void install() { previous() = qInstallMessageHandler(&MessageLog::handle); }
    static QStringList messages()
    {
        QMutexLocker locker(&mutex());
        return lines();
    }
    static void clear()
    {
        QMutexLocker locker(&mutex());
        lines().clear();
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        QMutexLocker locker(&mutex());
        lines() << message;
        if (previous())
            previous()(type, context, message);
    }
    static QMutex &mutex()
    {
        static QMutex instance;
        return instance;
    }
    static QStringList &lines()
    {
        static QStringList instance;
        return instance;
    }
    static QtMessageHandler &previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
};

// Drives one connection as the data layer does. The provider and its decoder
// delete themselves on their own threads once stopped, so after stop() the
// test never touches the provider again: stop() is the only way to stop it.
template<typename Provider, typename Parser>
class Connection : public QObject
{
public:
    ~Connection() override { stop(); }

    void start() { RunnableHelper::run(provider); }

    // Asks once; the provider may be gone at any moment after. Until then
    // the provider lives (it goes only once stopped), and so does the
    // decoder it deletes as it goes.
    void stop()
    {
        if (!m_stopAsked && provider) {
            m_stopAsked = true;
            watchUntilGone(provider);
            if (parser)
                watchUntilGone(parser);
            provider->stop();
        }
    }

    // Stops the connection and waits until it, its decoder and both threads
    // have gone. The guarded pointers are not asked: they are cleared on the
    // thread that deletes their object, and reading one here as it does
    // would touch the object as it is freed.
    bool stopAndWait()
    {
        stop();
        QElapsedTimer t;
        t.start();
        while (m_gone->load() < m_watched && t.elapsed() < kLong) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return m_gone->load() == m_watched;
    }

    QPointer<Provider> provider;
    QPointer<Parser> parser;

private:
    // Counted on the thread that deletes the object (connected with no
    // receiver, so called there), into a count that outlives this driver.
    void watchUntilGone(QObject *object)
    {
        ++m_watched;
        QObject::connect(object, &QObject::destroyed, [gone = m_gone] { ++*gone; });
    }

    bool m_stopAsked = false;
    int m_watched = 0;
    std::shared_ptr<std::atomic<int>> m_gone = std::make_shared<std::atomic<int>>(0);
};

} // namespace ConnectionFixture

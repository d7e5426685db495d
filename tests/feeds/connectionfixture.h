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

    // Asks once; the provider may be gone at any moment after.
    void stop()
    {
        if (!m_stopAsked && provider) {
            m_stopAsked = true;
            provider->stop();
        }
    }

    // Stops the connection and waits until it, its decoder and both threads
    // have gone.
    bool stopAndWait()
    {
        stop();
        QElapsedTimer t;
        t.start();
        while ((provider || parser) && t.elapsed() < kLong) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return !provider && !parser;
    }

    QPointer<Provider> provider;
    QPointer<Parser> parser;

private:
    bool m_stopAsked = false;
};

} // namespace ConnectionFixture

#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>

// Collects every message logged while it lives (one at a time), and still
// hands each to the handler before it, so Qt Test's own checks see them.
// Messages may come from any thread (a store's processor thread logs as it
// starts).
class MessageCapture
{
public:
    MessageCapture()
    {
        std::lock_guard<std::mutex> lock(mutex());
        lines().clear();
        previous() = qInstallMessageHandler(&MessageCapture::handler);
    }
    ~MessageCapture()
    {
        std::lock_guard<std::mutex> lock(mutex());
        qInstallMessageHandler(previous());
    }
    MessageCapture(const MessageCapture &) = delete;
    MessageCapture &operator=(const MessageCapture &) = delete;

    // Every message's text, in order.
    QStringList messages() const
    {
        std::lock_guard<std::mutex> lock(mutex());
        QStringList texts;
        for (const auto &line : lines())
            texts << line.second;
        return texts;
    }
    // The texts of one kind of message.
    QStringList messages(QtMsgType type) const
    {
        std::lock_guard<std::mutex> lock(mutex());
        QStringList texts;
        for (const auto &line : lines()) {
            if (line.first == type)
                texts << line.second;
        }
        return texts;
    }

private:
    static QList<QPair<QtMsgType, QString>> &lines()
    {
        static QList<QPair<QtMsgType, QString>> captured;
        return captured;
    }
    static QtMessageHandler &previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static std::mutex &mutex()
    {
        static std::mutex lock;
        return lock;
    }
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        QtMessageHandler next = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex());
            lines().append(qMakePair(type, message));
            next = previous();
        }
        if (next)
            next(type, context, message);
    }
};

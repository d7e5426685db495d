#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects every message logged while it lives (one at a time), and still
// hands each to the handler before it, so Qt Test's own checks see them.
class MessageCapture
{
public:
    MessageCapture()
    {
        lines().clear();
        previous() = qInstallMessageHandler(&MessageCapture::handler);
    }
    ~MessageCapture() { qInstallMessageHandler(previous()); }
    MessageCapture(const MessageCapture &) = delete;
    MessageCapture &operator=(const MessageCapture &) = delete;

    // Every message's text, in order.
    QStringList messages() const
    {
        QStringList texts;
        for (const auto &line : lines())
            texts << line.second;
        return texts;
    }
    // The texts of one kind of message.
    QStringList messages(QtMsgType type) const
    {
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
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        lines().append(qMakePair(type, message));
        if (previous())
            previous()(type, context, message);
    }
};

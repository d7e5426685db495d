#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QtGlobal>
#include <QtTest/QTest>

// Fails the running test function on every QML warning or error it did not
// expect: a binding that reads an object already gone, a missing context
// property, an image that cannot be opened. Such messages are otherwise only
// printed, and a few hundred of them per run bury the ones that matter.
//
// Qt Test installs its own message handler when the run starts, so the check
// is installed from inside the run: call QmlWarningCheck::install() first thing
// in initTestCase(). It hands every message on to the handler before it, so
// Qt Test still prints it and QTest::ignoreMessage() still applies to what is
// printed; a warning a test provokes on purpose is declared with expect().
class QmlWarningCheck
{
public:
    QmlWarningCheck() = delete;

    static void install()
    {
        if (state().installed)
            return;
        state().installed = true;
        state().previous = qInstallMessageHandler(&QmlWarningCheck::handler);
    }

    // The next `times` messages from QML that match `pattern` are expected.
    static void expect(const QString &pattern, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            state().expected.append(QRegularExpression(pattern));
    }

    // Whether a message came from a QML file or from QML's JavaScript
    // (console.warn and friends).
    static bool isQmlMessage(const QMessageLogContext &context, const QString &message)
    {
        static const QRegularExpression qmlLocation(QStringLiteral("\\.qml:\\d+"));
        const QString file = QString::fromUtf8(context.file ? context.file : "");
        const QString category = QString::fromUtf8(context.category ? context.category : "");
        return file.endsWith(QLatin1String(".qml")) || file.endsWith(QLatin1String(".js"))
            || category == QLatin1String("qml") || category == QLatin1String("js")
            || qmlLocation.match(message).hasMatch();
    }

private:
    struct State
    {
        bool installed = false;
        QtMessageHandler previous = nullptr;
        QList<QRegularExpression> expected;
    };
    static State &state()
    {
        static State s;
        return s;
    }

    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        const bool fromQml = type != QtDebugMsg && type != QtInfoMsg && isQmlMessage(context, message);
        bool expected = false;
        if (fromQml) {
            auto &list = state().expected;
            for (int i = 0; i < list.size(); ++i) {
                if (list.at(i).match(message).hasMatch()) {
                    list.removeAt(i);
                    expected = true;
                    break;
                }
            }
        }
        if (state().previous)
            state().previous(type, context, message);
        if (fromQml && !expected) {
            const QByteArray text = "Unexpected QML message: " + message.toUtf8();
            QTest::qFail(text.constData(), context.file ? context.file : __FILE__, context.file ? context.line : __LINE__);
        }
    }
};

#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

// Collects every qDebug/qWarning/qCritical line of a test, in order, so a test
// can check what was logged (and that a secret never was). Qt Test installs
// its own handler when the test starts: install this one in initTestCase.
class LogCapture
{
public:
    struct Line {
        QtMsgType type;
        QString text;
    };

    static void install() { s_previous = qInstallMessageHandler(&LogCapture::handler); }

    static void clear()
    {
        QMutexLocker locker(&s_mutex);
        s_lines.clear();
    }
    static QList<Line> lines()
    {
        QMutexLocker locker(&s_mutex);
        return s_lines;
    }
    static QStringList texts(QtMsgType type)
    {
        QStringList result;
        for (const Line &line : lines()) {
            if (line.type == type)
                result.append(line.text);
        }
        return result;
    }
    static QStringList allTexts()
    {
        QStringList result;
        for (const Line &line : lines())
            result.append(line.text);
        return result;
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        {
            QMutexLocker locker(&s_mutex);
            s_lines.append({type, text});
        }
        // Qt Test's own checks (ignoreMessage, failures) still see everything.
        if (s_previous)
            s_previous(type, context, text);
    }

    static inline QMutex s_mutex;
    static inline QList<Line> s_lines;
    static inline QtMessageHandler s_previous = nullptr;
};

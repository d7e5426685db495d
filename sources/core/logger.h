#pragma once

#include <QFile>
#include <QMutex>
#include <QString>
#include <QTextStream>

// Takes over Qt's message output for the whole process and writes it to the
// main log in the save folder; a second log takes the chart diagnostics.
class Logger
{
public:
    Logger() = delete;

    static bool start();
    static void stop();
    static void loggerMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);
    static void logChartMessage(const QString &text);

    static constexpr qint64 MAX_LOG_SIZE = 10485760;

private:
    static bool openLog(QFile &file, QTextStream &stream, const QString &baseName);

    static int s_logLevel;
    static bool s_debugCategoriesEnabled;
    static QFile s_mainLogFile;
    static QTextStream s_mainLogStream;
    static QMutex s_mainLogMutex;
    static QFile s_chartLogFile;
    static QTextStream s_chartLogStream;
    static QMutex s_chartLogMutex;
};

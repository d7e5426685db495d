#include "logger.h"

#include "settings.h"
#include "timezone.h"
#include "utilities.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLoggingCategory>

namespace {
const QString mainLogName = QStringLiteral("QRVLog");
const QString chartLogName = QStringLiteral("QRVCharts");
const QString logExtension = QStringLiteral("log");
const char *const levelNames[] = {"DEBUG", "INFO", "WARNING", "ERROR", "INFO"};

// A log's local-time stamp, made once per second of the clock and offset of
// the local zone (the market clock looks the zone up at most once a second):
// a burst of lines (every request a listing switch sends) would otherwise
// convert to local time, and have libc look at the zone file, for each line.
// Guarded by the mutex of the log it stamps.
class LineStamp
{
public:
    explicit LineStamp(const QString &format)
        : m_format(format)
    {
    }

    const QString &text()
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const qint64 second = now >= 0 ? now / 1000 : -((-now + 999) / 1000);
        const int offset = TimeZone::localOffsetAt(second * 1000);
        if (m_text.isNull() || second != m_second || offset != m_offset) {
            m_second = second;
            m_offset = offset;
            m_text = QDateTime::fromMSecsSinceEpoch((second + offset) * 1000, Qt::UTC).toString(m_format);
        }
        return m_text;
    }

private:
    const QString m_format;
    qint64 m_second = 0;
    int m_offset = 0;
    QString m_text;
};

LineStamp &mainLogStamp()
{
    static LineStamp stamp(QStringLiteral("[yyyy-MM-dd hh:mm:ss] *"));
    return stamp;
}

LineStamp &chartLogStamp()
{
    static LineStamp stamp(QStringLiteral("[yyyy-MM-dd hh:mm:ss] "));
    return stamp;
}
} // namespace

int Logger::s_logLevel = 1;
bool Logger::s_debugCategoriesEnabled = false;
QFile Logger::s_mainLogFile;
QTextStream Logger::s_mainLogStream;
QMutex Logger::s_mainLogMutex;
QFile Logger::s_chartLogFile;
QTextStream Logger::s_chartLogStream;
QMutex Logger::s_chartLogMutex;

bool Logger::openLog(QFile &file, QTextStream &stream, const QString &baseName)
{
    const QString fileName = baseName + QLatin1Char('.') + logExtension;
    Utilities::moveToNewLocation(fileName);
    Utilities::checkSaveLocation();
    const QString path = Utilities::getSaveLocation() + fileName;

    const QFileInfo info(path);
    if (info.exists() && info.size() > MAX_LOG_SIZE) {
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("dd_MM_yyyy hh_mm_ss"));
        QFile::rename(path, Utilities::getSaveLocation() + baseName + QLatin1Char('_') + stamp
                                + QLatin1Char('.') + logExtension);
    }

    Utilities::createPrivateFile(path);
    file.setFileName(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return false;
    stream.setDevice(&file);
    stream.setCodec("UTF-8");
    return true;
}

bool Logger::start()
{
    {
        const Settings settings(Utilities::getMainSettingsFilePath());
        s_logLevel = settings.value(QStringLiteral("logLevel"), 1).toInt();
    }
    QMutexLocker locker(&s_mainLogMutex);
    if (s_mainLogFile.isOpen())
        return true;
    if (!openLog(s_mainLogFile, s_mainLogStream, mainLogName))
        return false;
    qInstallMessageHandler(&Logger::loggerMessageHandler);
    // Level 0 asks for every debug line, also those of our categories that
    // are off by default because they are too frequent for everyday logs
    // (each computed indicator value). The environment's rules still win.
    if (s_logLevel <= 0) {
        QLoggingCategory::setFilterRules(QStringLiteral("quorvane.*.debug=true"));
        s_debugCategoriesEnabled = true;
    }
    return true;
}

void Logger::stop()
{
    qInstallMessageHandler(nullptr);
    if (s_debugCategoriesEnabled) {
        QLoggingCategory::setFilterRules(QString());
        s_debugCategoriesEnabled = false;
    }
    {
        QMutexLocker locker(&s_mainLogMutex);
        if (s_mainLogFile.isOpen()) {
            s_mainLogStream.flush();
            s_mainLogStream.setDevice(nullptr);
            s_mainLogFile.close();
        }
    }
    QMutexLocker locker(&s_chartLogMutex);
    if (s_chartLogFile.isOpen()) {
        s_chartLogStream.flush();
        s_chartLogStream.setDevice(nullptr);
        s_chartLogFile.close();
    }
}

void Logger::loggerMessageHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    const int level = static_cast<int>(type);
    if (level < s_logLevel)
        return;
    const char *name = (level >= 0 && level < 5) ? levelNames[level] : "INFO";

    QMutexLocker locker(&s_mainLogMutex);
    if (!s_mainLogFile.isOpen())
        return;
    // Stamped under the lock so the file's lines stay in time order.
    s_mainLogStream << mainLogStamp().text() << name << "* " << message << '\n';
    s_mainLogStream.flush();
}

void Logger::logChartMessage(const QString &text)
{
    QMutexLocker locker(&s_chartLogMutex);
    if (!s_chartLogFile.isOpen() && !openLog(s_chartLogFile, s_chartLogStream, chartLogName))
        return;
    s_chartLogStream << chartLogStamp().text() << text << '\n';
    s_chartLogStream.flush();
}

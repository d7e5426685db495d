#include "utilities.h"

#include "exitcodes.h"
#include "logger.h"
#include "messagepresenter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <updateconstants.h>

QString Utilities::getSaveLocation()
{
    QString path = QDir::toNativeSeparators(
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    if (!path.endsWith(QDir::separator()))
        path += QDir::separator();
    return path + QStringLiteral("Quorvane") + QLatin1Char('_') + UpdateConstants::getBranchName()
        + QDir::separator();
}

void Utilities::checkSaveLocation()
{
    const QString path = getSaveLocation();
    QDir dir(path);
    if (!dir.exists() && dir.mkpath(QStringLiteral(".")))
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString Utilities::getMainSettingsFilePath()
{
    checkSaveLocation();
    return getSaveLocation() + QStringLiteral("/Quorvane.ini");
}

QString Utilities::getPrevDayDataFilePath()
{
    checkSaveLocation();
    return getSaveLocation() + QStringLiteral("/prevDayData.data");
}

void Utilities::moveToNewLocation(const QString &)
{
}

void Utilities::logChart(const QString &text)
{
    Logger::logChartMessage(text);
}

void Utilities::resetApplication()
{
    const auto answer = MessagePresenter::question(
        nullptr, QCoreApplication::translate("Utilities", "Reset"),
        QCoreApplication::translate("Utilities",
                                    "This action will reset Quorvane and delete all your existing settings, "
                                    "including watchlists and alerts.\nAre you sure that you want to continue?"),
        QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
    if (answer == QMessageBox::Ok)
        QCoreApplication::exit(ExitCode::ClearDataAndReboot);
}

bool Utilities::backupData()
{
    QString source = QDir::toNativeSeparators(getSaveLocation());
    QString backup = source;
    if (!backup.endsWith(QDir::separator()))
        backup += QDir::separator();
    backup += QStringLiteral("backup") + QDir::separator()
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));

    if (!QDir().mkpath(backup))
        return false;

    const QFileInfoList files = QDir(source).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &file : files) {
        // QFile::copy never overwrites: a clash stops the backup.
        if (!QFile::copy(file.canonicalFilePath(), backup + QDir::separator() + file.fileName()))
            return false;
    }
    for (const QFileInfo &file : files)
        QFile::remove(file.canonicalFilePath());
    return true;
}

void Utilities::createPrivateFile(const QString &path)
{
    if (QFileInfo::exists(path))
        return;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

/*
 * Builds the path of the per-branch save folder and of the files in it, and backs that folder up.
 * The getters of file paths run checkSaveLocation() first, so that the folder is there before a
 * caller opens a file in it. Other helpers turn floats into short texts, rectangles into JSON and
 * back, and slider positions into fractions and back, or test price moves and window frames. No
 * state is kept between calls.
 */
#include "utilities.h"

#include "exitcodes.h"
#include "formatnumeric.h"
#include "logger.h"
#include "messagepresenter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QStandardPaths>

#include <updateconstants.h>

#include <cmath>

QString Utilities::getSaveLocation()
{
    QString path = QDir::toNativeSeparators(
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    if (!path.endsWith(QDir::separator()))
        path += QDir::separator();
    // The generic config folder is shared by all programs, so the program's own folder is appended
    // here. The branch name in it keeps the settings of different branches apart.
    return path + QStringLiteral("Quorvane") + QLatin1Char('_') + UpdateConstants::getBranchName()
        + QDir::separator();
}

void Utilities::checkSaveLocation()
{
    const QString path = getSaveLocation();
    QDir dir(path);
    // Owner-only rights are set just once, on a folder made here; one that exists keeps the rights
    // it has.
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
    // Nothing is deleted here: the event loop is told to end with this exit code, which carries
    // the request on. Cancel is the default button, so a stray Enter changes nothing.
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

    // Listed once and used by both loops, so a file that appears in between is neither copied nor
    // removed. Files only: the backup folder lies inside the source and must not be taken along.
    const QFileInfoList files = QDir(source).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &file : files) {
        // QFile::copy never overwrites: a clash stops the backup.
        if (!QFile::copy(file.canonicalFilePath(), backup + QDir::separator() + file.fileName()))
            return false;
    }
    // The originals go only after every copy has succeeded; a failed copy returns earlier and
    // leaves the source whole.
    for (const QFileInfo &file : files)
        QFile::remove(file.canonicalFilePath());
    return true;
}

void Utilities::createPrivateFile(const QString &path)
{
    if (QFileInfo::exists(path))
        return;
    QFile file(path);
    // Append keeps the content of a file that came into being after the check above; WriteOnly
    // alone would truncate it.
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

QString Utilities::formatValue(float value)
{
    // 1500 gives "1.5 K". The comparisons are strict, so exactly 1000 is not shortened, and
    // neither is a negative value of any size.
    if (value > 1e9f)
        return QString::number(double(value / 1e9f), 'f', 1) + QStringLiteral(" B");
    if (value > 1000000.0f)
        return QString::number(double(value / 1000000.0f), 'f', 1) + QStringLiteral(" M");
    if (value > 1000.0f)
        return QString::number(double(value / 1000.0f), 'f', 1) + QStringLiteral(" K");
    return FormatNumeric::movingDecimals(value, 2, 4, true, false);
}

QString Utilities::stringFromNumber(float value)
{
    // The default locale sets the decimal sign here, unlike in formatValue(), where
    // QString::number always writes a point.
    const QLocale locale;
    const auto shortened = [&locale, value](float unit, double remainderLimit, QChar letter) {
        const float quotient = value / unit;
        // A remainder below a tenth of the unit would round to ".0": show the
        // whole number then.
        const double remainder = std::fmod(std::trunc(double(value)), double(unit));
        // In thousands, 12050 leaves 50, below the limit of 100, and gives "12K"; 12340 leaves 340
        // and gives "12.3K" where the decimal sign is a point.
        const QString number = remainder < remainderLimit ? locale.toString(std::trunc(double(quotient)), 'f', 0)
                                                          : locale.toString(double(quotient), 'f', 1);
        return number + letter;
    };
    if (value >= 1000000.0f)
        return shortened(1000000.0f, 100000.0, QLatin1Char('M'));
    if (value >= 10000.0f)
        return shortened(1000.0f, 100.0, QLatin1Char('K'));
    return locale.toString(double(value), 'g', 10);
}

QJsonObject Utilities::toJson(const QRectF &rect)
{
    return QJsonObject{{QStringLiteral("x"), rect.x()},
                       {QStringLiteral("y"), rect.y()},
                       {QStringLiteral("w"), rect.width()},
                       {QStringLiteral("h"), rect.height()}};
}

QRectF Utilities::toRectF(const QJsonObject &object, const QRectF &fallbackRect)
{
    // Each member falls back by itself: a missing key or a value that is not a number takes only
    // its own part from fallbackRect.
    const auto number = [&object](const QString &key, qreal fallback) {
        const QJsonValue value = object.value(key);
        return value.isDouble() ? value.toDouble() : fallback;
    };
    return QRectF(number(QStringLiteral("x"), fallbackRect.x()), number(QStringLiteral("y"), fallbackRect.y()),
                  number(QStringLiteral("w"), fallbackRect.width()), number(QStringLiteral("h"), fallbackRect.height()));
}

bool Utilities::atOrCrossedSupport(float level, float previousPrice, float price)
{
    // The start must lie strictly above the level, the end may lie on it: for level 10, a move
    // from 10.2 to 10 counts, a further one from 10 to 9.8 does not, so one touch is not reported
    // twice.
    return previousPrice > level && previousPrice > price && level >= price;
}

bool Utilities::atOrCrossedRessistance(float level, float previousPrice, float price)
{
    return previousPrice < level && previousPrice < price && level <= price;
}

float Utilities::normalize(int value, int min, int max)
{
    // 5 in the range 0 to 20 gives 0.25. An empty range divides by zero and gives no finite
    // number, which denormalize() maps back to min.
    return float(value - min) / float(max - min);
}

int Utilities::denormalize(float fraction, int min, int max)
{
    const float position = float(min) + float(max - min) * fraction;
    // Converting a NaN or an out-of-range float to int is undefined; such a
    // fraction maps to the range's start.
    if (!(std::fabs(position) < 2147483520.0f))
        return min;
    // Truncated, not rounded: 0.57 of the range 0 to 10 is 5.
    return static_cast<int>(position);
}

bool Utilities::withinReach(const QRect &frame)
{
    const QSize hold(40, 20);
    // A frame smaller than the hold area is enlarged to it, as it could otherwise never pass the
    // test below.
    const QRect window(frame.topLeft(), frame.size().expandedTo(hold));
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (const QScreen *screen : screens) {
        const QRect shown = screen->availableGeometry().intersected(window);
        // Both sides must fit on one screen: a window showing a strip 20 pixels wide on each of
        // two screens does not pass.
        if (shown.width() >= hold.width() && shown.height() >= hold.height())
            return true;
    }
    return false;
}

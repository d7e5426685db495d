#include "peruserfile.h"

#include <boundedxmlreader.h>

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QMap>
#include <QRegularExpression>
#include <QSaveFile>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

constexpr QFile::Permissions kOwnerFile = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions kOwnerFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

bool renameFile(const QString &from, const QString &to)
{
    return QFile::rename(from, to);
}

bool replaceFile(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// A save writes a hidden file of its own beside the target, named "." + the
// target's name + ".saving-" + this process's tag + "-" + a count, and renames
// it over the target. A save cut short leaves nothing but such names (the
// temporary file QSaveFile may make beside it starts the same way), which no
// user makes: they, and only they, are the saves' leftovers.
const QString kSavingMark = QStringLiteral(".saving-");

QString processTag()
{
    static const QString tag = QString::number(QRandomGenerator::global()->generate(), 36);
    return tag;
}

QString savingPrefix(const QString &fileName)
{
    return QLatin1Char('.') + fileName + kSavingMark;
}

QString savingPath(const QString &path)
{
    static std::atomic<quint64> saves{0};
    const QFileInfo info(path);
    return info.absolutePath() + QLatin1Char('/') + savingPrefix(info.fileName()) + processTag() + QLatin1Char('-')
        + QString::number(++saves);
}

// A link to the file is followed, as QSaveFile follows it: the user's file
// stays where the link points.
QString linkedFile(const QString &path)
{
    QFileInfo info(path);
    for (int depth = 0; depth < 32 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.isSymLink() ? path : info.absoluteFilePath();
}

} // namespace

bool (*PerUserFile::s_rename)(const QString &, const QString &) = &renameFile;
bool (*PerUserFile::s_replace)(const QString &, const QString &) = &replaceFile;

bool PerUserFile::ensurePrivateFolder(const QString &folder)
{
    QDir dir(folder);
    if (dir.exists())
        return true;
    return createPrivateFolder(dir);
}

bool PerUserFile::makePrivateFolder(const QString &folder)
{
    QDir dir(folder);
    if (!dir.exists())
        return createPrivateFolder(dir);
    // A folder made by an older copy (or by hand) may be open to others, and
    // it holds the settings and the cookies.
    const QFile::Permissions mode = QFileInfo(folder).permissions();
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;
    if (!(mode & others))
        return true;
    if (!QFile::setPermissions(folder, kOwnerFolder)) {
        qWarning().noquote() << QStringLiteral("Cannot make the folder %1 readable by its owner alone").arg(folder);
        return false;
    }
    qInfo().noquote() << QStringLiteral("The folder %1 is now readable by its owner alone").arg(folder);
    return true;
}

int PerUserFile::removeLeftoverTemporaries(const QString &folder, const QStringList &fileNames)
{
    int removed = removeSavesLeftIn(folder, fileNames);
    // A save through a link writes beside the file the link points to, under
    // that file's name: what a save cut short left is there.
    QMap<QString, QStringList> targets; // folder -> the names linked to in it
    const QString here = QFileInfo(folder).absoluteFilePath();
    for (const QString &name : fileNames) {
        if (name.isEmpty())
            continue;
        const QString path = here + QLatin1Char('/') + name;
        if (!QFileInfo(path).isSymLink())
            continue;
        const QFileInfo target(linkedFile(path));
        if (target.absoluteFilePath() == path)
            continue; // a loop, or too many links: no save writes through it
        if (target.absolutePath() == here && fileNames.contains(target.fileName()))
            continue;
        targets[target.absolutePath()].append(target.fileName());
    }
    for (auto it = targets.cbegin(); it != targets.cend(); ++it)
        removed += removeSavesLeftIn(it.key(), it.value());
    return removed;
}

int PerUserFile::removeSavesLeftIn(const QString &folder, const QStringList &fileNames)
{
    // Only names a save gives its own files go: the hidden name, then this
    // process's tag, a count, and the temporary QSaveFile may make beside
    // it. A file that merely looks like a copy of ours
    // ("watchlists.xml.backup") is the user's. A save of this process may be
    // under way: its files are left to it. The folder may be one that others
    // can write (a link may point anywhere): only this user's files go.
    static const QRegularExpression rest(QStringLiteral("^([0-9a-z]+)-[0-9]+(\\.[A-Za-z0-9]{6})?$"));
    const uint user = uint(::geteuid());
    int removed = 0;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        for (const QString &ours : fileNames) {
            const QString prefix = savingPrefix(ours);
            if (ours.isEmpty() || !name.startsWith(prefix))
                continue;
            const QRegularExpressionMatch match = rest.match(name.midRef(prefix.size()));
            if (!match.hasMatch() || entry.isSymLink() || match.capturedRef(1) == processTag()
                || entry.ownerId() != user)
                break;
            if (QFile::remove(entry.absoluteFilePath())) {
                ++removed;
                qInfo().noquote() << QStringLiteral("Removed %1, left by a save that did not finish")
                                         .arg(entry.absoluteFilePath());
            }
            break;
        }
    }
    return removed;
}

bool PerUserFile::createPrivateFolder(const QDir &dir)
{
    // Create each missing level ourselves so every new level is owner-only
    // from the start, not after a window in which others could enter it.
    QStringList missing;
    for (QString level = QDir::cleanPath(dir.absolutePath()); !QFileInfo::exists(level);
         level = QFileInfo(level).absolutePath())
        missing.prepend(level);
    for (const QString &level : qAsConst(missing)) {
        if (!QDir().mkdir(level) && !QFileInfo(level).isDir()) {
            qWarning().noquote() << QStringLiteral("Cannot create the folder %1").arg(level);
            return false;
        }
        QFile::setPermissions(level, kOwnerFolder);
    }
    return true;
}

bool PerUserFile::write(const QString &path, const QByteArray &bytes, QString *error, FailureLog log)
{
    auto fail = [&](const QString &why) {
        if (log == FailureLog::Logged)
            qWarning().noquote() << QStringLiteral("Cannot write %1: %2. The previous file is kept.").arg(path, why);
        if (error)
            *error = why;
        return false;
    };

    if (!ensurePrivateFolder(QFileInfo(path).absolutePath()))
        return fail(QStringLiteral("its folder cannot be created"));

    const QString target = linkedFile(path);
    const QString saving = savingPath(target);
    QSaveFile file(saving);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    // The temporary file gets its mode before any byte is in it, and the
    // rename carries the mode over to the final name.
    file.setPermissions(kOwnerFile);
    // A short write (a full disk, a size limit) is not always reported as an
    // error by the layers below, so the written size is checked before the
    // new file may replace the old one.
    const qint64 written = file.write(bytes);
    if (written != bytes.size() || !file.flush() || file.size() != bytes.size()) {
        // A full disk or a size limit: say how far the write got, and what
        // the system said if it said anything useful.
        QString why = QStringLiteral("only %1 of %2 bytes could be written")
                          .arg(qMin(qMax<qint64>(written, 0), file.size()))
                          .arg(bytes.size());
        if (file.error() != QFileDevice::NoError && file.errorString() != QLatin1String("Unknown error"))
            why += QStringLiteral(" (%1)").arg(file.errorString());
        file.cancelWriting();
        return fail(why);
    }
    if (!file.commit())
        return fail(file.errorString());
    if (!s_replace(saving, target)) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(saving);
        return fail(why);
    }
    return true;
}

PerUserFile::ReadStatus PerUserFile::read(const QString &path, QByteArray *bytes)
{
    const QFileInfo info(path);
    removeLeftoverTemporaries(info.absolutePath(), {info.fileName()});
    QFile file(path);
    if (!file.exists())
        return ReadStatus::Missing;
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << QStringLiteral("Cannot open %1: %2").arg(path, file.errorString());
        return ReadStatus::Unreadable;
    }
    *bytes = file.readAll();
    return ReadStatus::Read;
}

PerUserFile::ReadStatus PerUserFile::readParsed(
    const QString &path, const std::function<bool(const QByteArray &, QString *)> &parse, QString *keptAsPath)
{
    QByteArray bytes;
    const ReadStatus status = read(path, &bytes);
    if (status != ReadStatus::Read)
        return status;
    QString why;
    if (parse(bytes, &why))
        return ReadStatus::Read;
    const QString keptAs = setAside(path, why.isEmpty() ? QStringLiteral("it could not be read") : why);
    if (keptAs.isEmpty())
        return ReadStatus::Unreadable; // still under its own name: no save may replace it
    if (keptAsPath)
        *keptAsPath = keptAs;
    return ReadStatus::SetAside;
}

PerUserFile::ReadStatus PerUserFile::readXml(const QString &path, QDomDocument *document, QString *keptAsPath)
{
    return readParsed(path, [document](const QByteArray &bytes, QString *why) {
        return BoundedXmlReader::parse(bytes, document, why);
    }, keptAsPath);
}

QString PerUserFile::setAside(const QString &path, const QString &reason)
{
    const QString stem = path + QStringLiteral(".unreadable-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = stem;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = stem + QLatin1Char('-') + QString::number(n);
    if (!s_rename(path, target)) {
        qCritical().noquote() << QStringLiteral("%1 cannot be used (%2) and cannot be set aside as %3")
                                     .arg(path, reason, target);
        return QString();
    }
    qWarning().noquote() << QStringLiteral("%1 cannot be used (%2); it was kept as %3 and a new file is started")
                                .arg(path, reason, target);
    return target;
}

bool PerUserFile::adoptLegacy(const QString &legacyPath, const QString &userPath)
{
    if (legacyPath == userPath || !QFileInfo::exists(legacyPath))
        return false;
    if (QFileInfo::exists(userPath)) {
        qInfo().noquote() << QStringLiteral("%1 is left alone: %2 already holds this user's data")
                                 .arg(legacyPath, userPath);
        return false;
    }
    if (!ensurePrivateFolder(QFileInfo(userPath).absolutePath()) || !QFile::rename(legacyPath, userPath)) {
        qWarning().noquote() << QStringLiteral("Cannot move %1 to %2").arg(legacyPath, userPath);
        return false;
    }
    QFile::setPermissions(userPath, kOwnerFile);
    qInfo().noquote() << QStringLiteral("%1 was moved to %2").arg(legacyPath, userPath);
    return true;
}

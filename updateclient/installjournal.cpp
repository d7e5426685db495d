#include "installjournal.h"

#include "installwriter.h"
#include "updatemanifest.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

const QString InstallJournal::FILE_NAME = QStringLiteral("install.journal");

namespace {
const QByteArray header = "quorvane-install-journal 1";

void setError(QString *error, const QString &text)
{
    if (error && error->isEmpty())
        *error = text;
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QByteArray encode(const QString &path)
{
    return QUrl::toPercentEncoding(path, "/");
}

QString decode(const QByteArray &text)
{
    return QUrl::fromPercentEncoding(text);
}

// The entries a restore walks: every place of the record once, the last
// touched first.
QStringList newestFirst(const QStringList &entries)
{
    QStringList result;
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        if (!result.contains(*it))
            result.append(*it);
    }
    return result;
}

bool existsOrIsLink(const QFileInfo &info)
{
    return info.exists() || info.isSymLink();
}

bool isRealFolder(const QFileInfo &info)
{
    return info.isDir() && !info.isSymLink();
}

QString temporaryBeside(const QString &target, const char *kind)
{
    const QFileInfo info(target);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.') + QLatin1String(kind)
        + QLatin1Char('-') + QString::number(QRandomGenerator::global()->generate(), 16);
}

bool renameOver(const QString &from, const QString &to, QString *error)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        setError(error, QStringLiteral("cannot put back ") + to + QStringLiteral(": ") + systemError());
        QFile::remove(from);
        return false;
    }
    return true;
}
}

InstallJournal::InstallJournal() = default;
InstallJournal::~InstallJournal() = default;

bool InstallJournal::isOpen() const
{
    return m_file.isOpen();
}

bool InstallJournal::needsRestore() const
{
    return !m_touched.isEmpty() && !m_installed && !m_restored;
}

bool InstallJournal::append(const QByteArray &line, QString *error)
{
    if (!m_file.isOpen()) {
        setError(error, QStringLiteral("the install journal is not open"));
        return false;
    }
    const QByteArray text = line + '\n';
    if (m_file.write(text) != text.size() || !m_file.flush() || ::fsync(m_file.handle()) != 0) {
        setError(error, QStringLiteral("cannot write the install journal ") + m_file.fileName() + QStringLiteral(": ")
                     + m_file.errorString());
        return false;
    }
    return true;
}

bool InstallJournal::create(const QString &journalPath, const QString &contentsPath,
                            const QString &backupContentsPath, QString *error)
{
    m_file.close();
    m_file.setFileName(journalPath);
    m_contentsPath = QDir::cleanPath(contentsPath);
    m_backupContentsPath = QDir::cleanPath(backupContentsPath);
    m_touched.clear();
    m_folders.clear();
    m_installed = m_restoring = m_restored = false;
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        setError(error, QStringLiteral("cannot create the install journal ") + journalPath + QStringLiteral(": ")
                     + m_file.errorString());
        return false;
    }
    if (!append(header, error) || !append("contents " + encode(m_contentsPath), error)
        || !append("backup " + encode(m_backupContentsPath), error)) {
        m_file.close();
        return false;
    }
    // The record's own name, and its folder's, must outlast a power loss as
    // its lines do.
    const QString folder = QFileInfo(journalPath).absolutePath();
    for (const QString &place : {folder, QFileInfo(folder).absolutePath()}) {
        if (!InstallWriter::syncToDisk(place)) {
            setError(error, QStringLiteral("cannot sync the folder ") + place);
            m_file.close();
            return false;
        }
    }
    return true;
}

bool InstallJournal::load(const QString &journalPath, QString *error)
{
    m_file.close();
    m_file.setFileName(journalPath);
    m_contentsPath.clear();
    m_backupContentsPath.clear();
    m_touched.clear();
    m_folders.clear();
    m_installed = m_restoring = m_restored = false;
    if (!m_file.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("cannot read the install journal ") + journalPath + QStringLiteral(": ")
                     + m_file.errorString());
        return false;
    }
    const QByteArray text = m_file.readAll();
    m_file.close();
    // A line reaches the disk before its place is touched, so a last line
    // without its end (a kill or a power cut while it was written) names a
    // place that was not touched: it is dropped, and cut from the file
    // below, or the next mark would be appended to it and both read back
    // as one wrong line.
    const qint64 whole = text.lastIndexOf('\n') + 1;
    const QList<QByteArray> lines = text.left(int(whole)).split('\n');
    if (lines.isEmpty() || lines.first() != header) {
        setError(error, journalPath + QStringLiteral(" is not an install journal"));
        return false;
    }
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        if (line.isEmpty())
            continue;
        const int space = line.indexOf(' ');
        const QByteArray word = space < 0 ? line : line.left(space);
        const QString value = space < 0 ? QString() : decode(line.mid(space + 1));
        if (word == "contents") {
            m_contentsPath = value;
        } else if (word == "backup") {
            m_backupContentsPath = value;
        } else if (word == "folder" || word == "touch") {
            // A record that names a place outside the bundle is not ours.
            if (!UpdateManifest::isContainedPath(value)) {
                setError(error, journalPath + QStringLiteral(" names a place outside the bundle: ") + value);
                return false;
            }
            (word == "folder" ? m_folders : m_touched).append(value);
        } else if (word == "installed") {
            m_installed = true;
        } else if (word == "restoring") {
            m_restoring = true;
        } else if (word == "restored") {
            m_restored = true;
        } else {
            setError(error, journalPath + QStringLiteral(" holds an unknown line"));
            return false;
        }
    }
    if (!QDir::isAbsolutePath(m_contentsPath) || !QDir::isAbsolutePath(m_backupContentsPath)) {
        setError(error, journalPath + QStringLiteral(" does not name its folders"));
        return false;
    }
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append)
        || (whole < text.size() && (!m_file.resize(whole) || ::fsync(m_file.handle()) != 0))) {
        setError(error, QStringLiteral("cannot extend the install journal ") + journalPath + QStringLiteral(": ")
                     + m_file.errorString());
        m_file.close();
        return false;
    }
    return true;
}

bool InstallJournal::recordTouch(const QString &entry)
{
    if (!UpdateManifest::isContainedPath(entry))
        return false;
    int index = entry.indexOf(QLatin1Char('/'), 1);
    while (index > 0) {
        const QString folder = entry.left(index);
        const QFileInfo info(m_contentsPath + folder);
        if (!existsOrIsLink(info) && !m_folders.contains(folder)) {
            if (!append("folder " + encode(folder)))
                return false;
            m_folders.append(folder);
        }
        index = entry.indexOf(QLatin1Char('/'), index + 1);
    }
    if (m_touched.contains(entry))
        return true;
    if (!append("touch " + encode(entry)))
        return false;
    m_touched.append(entry);
    return true;
}

bool InstallJournal::markInstalled()
{
    if (!append("installed"))
        return false;
    m_installed = true;
    return true;
}

bool InstallJournal::markRestoring()
{
    m_restoring = true;
    return append("restoring");
}

bool InstallJournal::markRestored()
{
    m_restored = true;
    return append("restored");
}

bool InstallJournal::restore(QString *error)
{
    if (!QFileInfo(m_backupContentsPath).isDir()) {
        setError(error, QStringLiteral("no backup at ") + m_backupContentsPath);
        return false;
    }
    // Best effort: on a full disk the mark may not fit, and the record then
    // still reads as an unfinished install, which asks for the same restore.
    markRestoring();

    bool ok = true;
    const QStringList entries = newestFirst(m_touched);
    // What the install added goes first, which frees room for the rest.
    for (const QString &entry : entries) {
        const QFileInfo original(m_backupContentsPath + entry);
        if (existsOrIsLink(original))
            continue;
        const QString target = m_contentsPath + entry;
        const QFileInfo info(target);
        if (!existsOrIsLink(info) || isRealFolder(info))
            continue;
        if (!UpdateManifest::staysInsideOnDisk(m_contentsPath, entry) || !QFile::remove(target)) {
            setError(error, QStringLiteral("cannot remove ") + target);
            ok = false;
        }
    }
    for (const QString &entry : entries) {
        const QFileInfo original(m_backupContentsPath + entry);
        if (!existsOrIsLink(original))
            continue;
        if (!UpdateManifest::staysInsideOnDisk(m_contentsPath, entry)) {
            setError(error, QStringLiteral("a linked folder lies on the way to ") + m_contentsPath + entry);
            ok = false;
            continue;
        }
        ok = restoreEntry(original.absoluteFilePath(), m_contentsPath + entry, error) && ok;
    }
    QStringList folders = m_folders;
    std::sort(folders.begin(), folders.end(),
              [](const QString &a, const QString &b) { return a.count(QLatin1Char('/')) > b.count(QLatin1Char('/')); });
    for (const QString &folder : qAsConst(folders)) {
        const QFileInfo info(m_contentsPath + folder);
        if (isRealFolder(info))
            QDir().rmdir(info.absoluteFilePath());
    }
    if (ok)
        markRestored();
    return ok;
}

bool InstallJournal::restoreEntry(const QString &source, const QString &target, QString *error)
{
    const QFileInfo original(source);
    if (original.isSymLink())
        return restoreLink(source, target, error);
    if (!original.isDir())
        return restoreFile(source, target, error);

    const QFileInfo info(target);
    if (existsOrIsLink(info) && !isRealFolder(info) && !QFile::remove(target)) {
        setError(error, QStringLiteral("cannot remove ") + target);
        return false;
    }
    if (!QFileInfo(target).isDir() && !QDir().mkpath(target)) {
        setError(error, QStringLiteral("cannot create the folder ") + target);
        return false;
    }
    QFile::setPermissions(target, original.permissions());
    bool ok = true;
    const QStringList names = QDir(source).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names)
        ok = restoreEntry(source + QLatin1Char('/') + name, target + QLatin1Char('/') + name, error) && ok;
    return ok;
}

bool InstallJournal::restoreFile(const QString &source, const QString &target, QString *error)
{
    const QFileInfo original(source);
    const QFileInfo info(target);
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("cannot read the backup ") + source + QStringLiteral(": ") + in.errorString());
        return false;
    }
    // A file the install never changed in the end is not rewritten.
    if (info.isFile() && !info.isSymLink() && info.size() == original.size()
        && info.permissions() == original.permissions()) {
        QFile current(target);
        bool same = current.open(QIODevice::ReadOnly);
        while (same && !in.atEnd()) {
            const QByteArray chunk = in.read(1 << 16);
            same = chunk == current.read(chunk.size());
        }
        if (same)
            return true;
        in.seek(0);
    }

    const QString folder = info.absolutePath();
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        setError(error, QStringLiteral("cannot create the folder ") + folder);
        return false;
    }
    const QString temporary = temporaryBeside(target, "restore");
    QFile out(temporary);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        setError(error, QStringLiteral("cannot write ") + temporary + QStringLiteral(": ") + out.errorString());
        return false;
    }
    const qint64 room = m_spaceCheck ? m_spaceCheck(target) : -1;
    qint64 written = 0;
    bool ok = true;
    QString reason;
    while (ok && !in.atEnd()) {
        QByteArray chunk = in.read(1 << 16);
        if (room >= 0 && written + chunk.size() > room) {
            chunk.truncate(int(room - written));
            ok = false;
            reason = QStringLiteral("No space left on device");
        }
        if (out.write(chunk) != chunk.size()) {
            ok = false;
            reason = out.errorString();
        }
        written += chunk.size();
    }
    if (ok && (!out.flush() || ::fsync(out.handle()) != 0)) {
        ok = false;
        reason = out.errorString();
    }
    out.close();
    if (!ok) {
        QFile::remove(temporary);
        setError(error, QStringLiteral("cannot write ") + target + QStringLiteral(": ") + reason);
        return false;
    }
    QFile::setPermissions(temporary, original.permissions());
    if (isRealFolder(info) && !QDir(target).removeRecursively()) {
        QFile::remove(temporary);
        setError(error, QStringLiteral("cannot remove the folder ") + target);
        return false;
    }
    return renameOver(temporary, target, error);
}

bool InstallJournal::restoreLink(const QString &source, const QString &target, QString *error)
{
    const QString text = InstallWriter::linkText(source);
    const QFileInfo info(target);
    if (info.isSymLink() && InstallWriter::linkText(target) == text)
        return true;
    const QString folder = info.absolutePath();
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        setError(error, QStringLiteral("cannot create the folder ") + folder);
        return false;
    }
    if (m_spaceCheck && m_spaceCheck(target) == 0) {
        setError(error, QStringLiteral("cannot link ") + target + QStringLiteral(": No space left on device"));
        return false;
    }
    const QString temporary = temporaryBeside(target, "restore");
    if (::symlink(QFile::encodeName(text).constData(), QFile::encodeName(temporary).constData()) != 0) {
        setError(error, QStringLiteral("cannot link ") + target + QStringLiteral(": ") + systemError());
        return false;
    }
    if (isRealFolder(info) && !QDir(target).removeRecursively()) {
        QFile::remove(temporary);
        setError(error, QStringLiteral("cannot remove the folder ") + target);
        return false;
    }
    return renameOver(temporary, target, error);
}

#include "installwriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}
}

bool InstallWriter::writeFile(const QString &path, const QByteArray &data, bool executable, QString *error)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        setError(error, QStringLiteral("cannot create the folder ") + folder);
        return false;
    }
    const bool replacesFile = info.exists() && !info.isSymLink();
    if (info.isDir() && !info.isSymLink()) {
        setError(error, path + QStringLiteral(" is a folder"));
        return false;
    }
    // QSaveFile would resolve a link and write into its target.
    if (info.isSymLink() && !QFile::remove(path)) {
        setError(error, QStringLiteral("cannot remove the link ") + path);
        return false;
    }

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        setError(error, QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString());
        return false;
    }
    if (file.write(data) != data.size()) {
        setError(error, QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString());
        file.cancelWriting();
        return false;
    }
    // An existing file's mode is carried over by QSaveFile itself.
    if (!replacesFile && executable) {
        const QFile::Permissions exec = QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther;
        if (!file.setPermissions(file.permissions() | exec)) {
            setError(error, QStringLiteral("cannot set the mode of ") + path);
            file.cancelWriting();
            return false;
        }
    }
    if (!file.commit()) {
        setError(error, QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString());
        return false;
    }
    return true;
}

bool InstallWriter::makeLink(const QString &path, const QString &target, QString *error)
{
    const QFileInfo info(path);
    if (info.isSymLink() && linkText(path) == target)
        return true;
    const QString folder = info.absolutePath();
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        setError(error, QStringLiteral("cannot create the folder ") + folder);
        return false;
    }
    const QString temporary = folder + QStringLiteral("/.") + info.fileName() + QStringLiteral(".link-")
        + QString::number(QRandomGenerator::global()->generate(), 16);
    if (!QFile::link(target, temporary)) {
        setError(error, QStringLiteral("cannot create a link at ") + temporary);
        return false;
    }
    // A folder in the way cannot be renamed over; it goes first.
    if (info.isDir() && !info.isSymLink() && !QDir(path).removeRecursively()) {
        QFile::remove(temporary);
        setError(error, QStringLiteral("cannot remove the folder ") + path);
        return false;
    }
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        const QString reason = systemError();
        QFile::remove(temporary);
        setError(error, QStringLiteral("cannot place the link ") + path + QStringLiteral(": ") + reason);
        return false;
    }
    return true;
}

QString InstallWriter::linkText(const QString &path)
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof(buffer));
    if (length <= 0 || size_t(length) >= sizeof(buffer))
        return QString();
    return QFile::decodeName(QByteArray(buffer, int(length)));
}

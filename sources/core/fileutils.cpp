/*
 * Copies a file or folder tree depth first. openFolders holds the canonical paths of the folders
 * from the root down to the current entry, and a failure ends the loop at each level above it.
 */
#include "fileutils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace {
bool copyTree(const QString &source, const QString &target, QStringList &openFolders)
{
    const QFileInfo info(source);
    if (info.isDir()) {
        const QString canonical = info.canonicalFilePath();
        if (openFolders.contains(canonical))
            return true;
        const QFileInfo targetInfo(target);
        // mkdir() also fails when the folder exists already, so a tree is not merged into an
        // existing one.
        if (!QDir(targetInfo.absolutePath()).mkdir(targetInfo.fileName()))
            return false;
        openFolders.append(canonical);
        const QStringList names = QDir(source).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
        bool ok = true;
        for (int i = 0; ok && i < names.size(); ++i)
            ok = copyTree(source + QLatin1Char('/') + names.at(i), target + QLatin1Char('/') + names.at(i), openFolders);
        // Closed again here, so a folder linked from two siblings is copied twice.
        openFolders.removeLast();
        return ok;
    }
    // A link that leads nowhere holds nothing to copy.
    if (info.isSymLink() && !info.exists())
        return true;
    return QFile::copy(source, target);
}
}

bool FileUtils::copyRecursively(const QString &source, const QString &target)
{
    QStringList openFolders;
    return copyTree(source, target, openFolders);
}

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
        if (!QDir(targetInfo.absolutePath()).mkdir(targetInfo.fileName()))
            return false;
        openFolders.append(canonical);
        const QStringList names = QDir(source).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
        for (const QString &name : names)
            copyTree(source + QLatin1Char('/') + name, target + QLatin1Char('/') + name, openFolders);
        openFolders.removeLast();
        return true;
    }
    QFile::copy(source, target);
    return true;
}
}

bool FileUtils::copyRecursively(const QString &source, const QString &target)
{
    QStringList openFolders;
    return copyTree(source, target, openFolders);
}

#pragma once

#include <QString>

// File-tree helpers for the update hand-over.
class FileUtils
{
public:
    FileUtils() = delete;

    // Copies the file or folder tree at source to target, following symbolic
    // links so the copy holds the linked files and folders themselves. The
    // target's parent must exist. Failures below the top level do not stop
    // the copy. A linked folder that leads back into one of the folders being
    // copied is skipped, so a link cycle cannot make the copy run away.
    static bool copyRecursively(const QString &source, const QString &target);
};

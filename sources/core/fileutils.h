#pragma once

#include <QString>

// File-tree helpers for the update hand-over.
class FileUtils
{
public:
    FileUtils() = delete;

    // Copies the file or folder tree at source to target, following symbolic
    // links so the copy holds the linked files and folders themselves. The
    // target's parent must exist. The copy stops and returns false at the
    // first file or folder that cannot be copied (a full disk, an unreadable
    // file), leaving an incomplete copy for the caller to remove. A link that
    // leads nowhere is left out, and a linked folder that leads back into one
    // of the folders being copied is skipped, so a link cycle cannot make the
    // copy run away.
    static bool copyRecursively(const QString &source, const QString &target);
};

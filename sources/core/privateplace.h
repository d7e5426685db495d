#pragma once

#include <QString>

#include <functional>

// Whether a file or folder is the user's own: what the program finds in a
// place other users can write (the shared temporary folder) is read, run,
// restored from or deleted only when it passes these checks. A path is
// judged as it lies on the disk: a link is never followed, and is never
// the user's own folder or file.
class PrivatePlace
{
public:
    PrivatePlace() = delete;

    // The user the program runs as (the effective user id).
    static uint userId();

    // path exists, is no link, belongs to the user, and neither the group nor
    // others may write it. why, when given, says what failed.
    static bool isUsersOwn(const QString &path, QString *why = nullptr);

    // A folder in which only the user can add, rename or remove the entries
    // the user made: the user's own folder, or a shared folder with the
    // sticky bit (the system's temporary folder) owned by the system or the
    // user, where an entry can be renamed or removed by its owner alone.
    static bool keepsEntriesSafe(const QString &folder, QString *why = nullptr);

    // folder and everything below it is the user's own: no file, folder or
    // link of it was made or can be changed by anyone else. Below a folder
    // no one else may enter, every entry needs only to belong to the user
    // (links included, by their own owner); below one that others may
    // enter, every entry must be the user's own as isUsersOwn says. Stops at
    // the first that is not, and why names it.
    static bool isUsersOwnTree(const QString &folder, QString *why = nullptr);

    // Makes folder, with every missing level above it, owner-only (0700) from
    // the start; an existing folder of the user's own that others may enter
    // is made owner-only. True when folder then is the user's own and no one
    // else may enter it; a link, or a folder of someone else, is left alone.
    static bool makePrivateFolder(const QString &folder, QString *why = nullptr);

    // Test hook: the owner a path is judged by, given the one the system
    // reports, so that a test that cannot make files of another user still
    // sees what the program does with them. Empty: the system's answer.
    using OwnerOverride = std::function<uint(const QString &path, uint systemOwner)>;
    static void setOwnerOverride(OwnerOverride owner);
};

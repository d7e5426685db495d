#pragma once

#include <QString>

#include <functional>

class QFile;

// Whether a file or folder is the user's own, and whether the place it lies
// in is: what the program or the Updater finds in a place other users can
// change is read, run, restored from or deleted only when it passes these
// checks. Both programs decide it here and nowhere else.
//
// A place is private when no one but the user (and root) can change what
// its path names: walking the path from the root, every folder from it up
// to the user's home (or, outside the home, up to the root) belongs to the
// user or to root and no one else may write it, unless it is sticky (the
// system's temporary folder), where an entry can be renamed or removed by
// its owner alone. A link on the way is followed only when it belongs to the
// user or to root and lies in such a folder itself. The walk opens each
// entry relative to the folder before it and judges what it opened, so what
// is judged is what is used.
class PrivatePlace
{
public:
    PrivatePlace() = delete;

    // The user the program runs as (the effective user id).
    static uint userId();

    // path exists, is no link, belongs to the user, and neither the group nor
    // others may write it. why, when given, says what failed.
    static bool isUsersOwn(const QString &path, QString *why = nullptr);

    // path exists and belongs to the user (a link by its own owner), whatever
    // its mode: a lock file, which the user's programs make with the mode
    // their umask gives, in a folder no one else may write.
    static bool isMadeByUser(const QString &path, QString *why = nullptr);

    // folder and everything below it is the user's own: no file, folder or
    // link of it was made or can be changed by anyone else. Below a folder
    // no one else may enter, every entry needs only to belong to the user
    // (links included, by their own owner); below one that others may
    // enter, every entry must be the user's own as isUsersOwn says. Stops at
    // the first that is not, and why names it.
    static bool isUsersOwnTree(const QString &folder, QString *why = nullptr);

    // path lies in a private place and is itself the user's or root's and
    // writable by no one else (a sticky folder aside). resolved, when given,
    // receives the path without links.
    static bool isPrivatePlace(const QString &path, QString *why = nullptr, QString *resolved = nullptr);

    enum class FolderResult {
        Private,         // made, or found, and private
        OthersCanChange, // the folder or a folder above it is another user's, or others may write it
        NotMade,         // it could not be made or examined (no room, no right)
    };
    // Makes folder, with every missing level above it, owner-only (0700) from
    // the start, in a private place; an existing folder of the user's own
    // that others may enter is made owner-only. Private when folder then is
    // the user's own, in a private place, and no one else may enter it; a
    // link on the way is followed as above. resolved, when given, receives
    // the folder's path without links.
    static FolderResult prepareFolder(const QString &folder, QString *why = nullptr, QString *resolved = nullptr);
    // prepareFolder(folder) == Private.
    static bool makePrivateFolder(const QString &folder, QString *why = nullptr);

    // Opens path for reading when it is a file of the user's own, that no
    // one else may write, in a private place: the file opened is the file
    // judged. False, with file left closed, otherwise.
    static bool openUsersOwnFile(const QString &path, QFile *file, QString *why = nullptr);

    // Test hook: the owner a path is judged by, given the one the system
    // reports, so that a test that cannot make files of another user still
    // sees what the program does with them. Empty: the system's answer.
    using OwnerOverride = std::function<uint(const QString &path, uint systemOwner)>;
    static void setOwnerOverride(OwnerOverride owner);
};

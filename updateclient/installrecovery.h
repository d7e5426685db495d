#pragma once

#include <QString>

// The place beside the installed bundle, next to its lock, where an install
// keeps what must outlive the Updater: the journal, the backup of the bundle
// and the downloads on their way in. It lies beside the bundle and not in the
// system's temporary folder, which a reboot empties: an install cut short by
// a shutdown, a crash or a power loss is put back from here at the next start.
class InstallRecovery
{
public:
    InstallRecovery() = delete;

    // bundlePath is the installed bundle's folder (the parent of "Contents").
    static QString workFolder(const QString &bundlePath);
    static QString journalPath(const QString &bundlePath);
    // The backup: the work folder + "/" + the bundle name.
    static QString backupBundle(const QString &bundlePath);
    // Where downloads are streamed to and inflated before they go in.
    static QString downloadFolder(const QString &bundlePath);

    enum class Outcome {
        Nothing,       // no work folder
        Cleared,       // nothing to put back; the work folder is gone
        Restored,      // an unfinished install was put back; the work folder is gone
        Kept,          // the record cannot be read or is not this bundle's: all kept
        RestoreFailed, // the restore did not complete: all kept for another try
        Foreign,       // another user's, or others can change it or the folder it lies in: left alone
    };

    // Acts on what an earlier install left beside the bundle: an install that
    // neither finished nor was put back is restored from its journal, then
    // the journal and the backup go. The caller holds the bundle's lock, or
    // knows that no Updater can hold it. Only a work folder of the user's own,
    // with everything in it, in a private place (PrivatePlace), is read,
    // restored from or removed.
    static Outcome recover(const QString &bundlePath, QString *error = nullptr);

    // Whether an install can be made safely where the bundle lies: the
    // bundle is in a private place (PrivatePlace), and what lies at the
    // places of its lock and its work folder is the user's own. why says
    // what is in the way.
    static bool isSafePlace(const QString &bundlePath, QString *why = nullptr);

    // Removes the work folder; a link in its place goes, never what it
    // points to.
    static bool removeWorkFolder(const QString &bundlePath);
};

#pragma once

#include <QString>

// The Updater's backup of the installed bundle, made and put back with
// "/bin/cp", which keeps symbolic links as links.
class BundleBackup
{
public:
    BundleBackup() = delete;

    // Copies the installed bundle to backupBundle (which must not exist yet;
    // a leftover of an earlier run is removed first). False, with the reason,
    // when the copy did not complete.
    static bool create(const QString &installedBundle, const QString &backupBundle, QString *error = nullptr);

    // Makes the installed bundle what the backup holds: entries the backup
    // lacks (files an interrupted update added) are removed, entries whose
    // kind changed (file, folder, link) are removed so that the copy puts
    // back the original kind instead of writing through a link, and then the
    // backup is copied over the installed bundle.
    static bool restore(const QString &backupBundle, const QString &installedBundle, QString *error = nullptr);
};

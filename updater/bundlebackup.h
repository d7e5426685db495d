#pragma once

#include <QString>

// The Updater's backup of the installed bundle, made with "/bin/cp", which
// keeps symbolic links as links. The install journal puts back from it what
// the install touched.
class BundleBackup
{
public:
    BundleBackup() = delete;

    // Copies the installed bundle to backupBundle (which must not exist yet;
    // a leftover of an earlier run is removed first). False, with the reason,
    // when the copy did not complete.
    static bool create(const QString &installedBundle, const QString &backupBundle, QString *error = nullptr);
};

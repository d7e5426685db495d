#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

// The Updater's backup of the installed bundle, made with "/bin/cp", which
// keeps symbolic links as links. The install journal puts back from it what
// the install touched.
//
// A backup counts as made only once every file and folder of it is on the
// disk: "cp" leaves its writes in the system's cache, and a power loss soon
// after would leave empty files that a restore would then put into the
// bundle.
//
// The copy is waited for within a bound: the Updater holds the bundle's lock
// meanwhile, and every start of the program that is offered the update steps
// aside while it does, so a copy that hangs (a stuck disk, a network folder)
// must end as a failed backup instead of stalling every start.
class BundleBackup
{
public:
    BundleBackup() = delete;

    // The bound: a floor for any copy, plus a share for every MiB and every
    // entry (file, folder or link) of the bundle, for a disk as slow as
    // 4 MiB/s or a network folder with many small files.
    static constexpr qint64 TIME_LIMIT_FLOOR_MS = 60000;
    static constexpr qint64 TIME_LIMIT_MS_PER_MIB = 250;
    static constexpr qint64 TIME_LIMIT_MS_PER_ENTRY = 10;
    static qint64 timeLimit(qint64 bytes, qint64 entries, qint64 floorMs = TIME_LIMIT_FLOOR_MS);
    // The bound for the bundle as it lies on disk.
    static qint64 timeLimitFor(const QString &bundle, qint64 floorMs = TIME_LIMIT_FLOOR_MS);

    struct Options {
        // What makes the copy; called as "<program> -pR <bundle> <backup>".
        QString copyProgram = defaultCopyProgram();
        qint64 timeLimitFloorMs = TIME_LIMIT_FLOOR_MS;
        // Asked while the copy runs; true stops it, as a failed backup.
        std::function<bool()> stopRequested;
        // Makes one file or folder of the copy durable: every file, then
        // every folder from the deepest up, the copy's own folder and the
        // folder it lies in last.
        std::function<bool(const QString &path)> sync = defaultSync;
    };

    // Copies the installed bundle to backupBundle (which must not exist yet;
    // a leftover of an earlier run is removed first) and syncs the copy.
    // False, with the reason, when the copy did not complete, did not end
    // within its bound, was stopped or could not be synced; what it had
    // copied is removed then.
    static bool create(const QString &installedBundle, const QString &backupBundle, QString *error,
                       const Options &options);
    static bool create(const QString &installedBundle, const QString &backupBundle, QString *error = nullptr);
    static QString defaultCopyProgram();
    static bool defaultSync(const QString &path);
};

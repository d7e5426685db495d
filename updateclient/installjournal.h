#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>

// The record of one install: which places below the installed bundle's
// "Contents" folder it changed, kept beside the backup, next to the installed
// bundle (InstallRecovery).
// Each place is written down before it is touched and the record reaches the
// disk at once, so after any failure, or a kill, the record names every place
// that may differ from the backup. A restore puts back exactly those places
// and leaves every other file of the bundle alone.
//
// The file holds one line per event: the header, "contents" and "backup" with
// the two folders, "folder" for a folder the install creates, "touch" for a
// file or link it replaces, deletes or adds, and the marks "installed",
// "restoring" and "restored". Paths are percent-encoded, so any name fits on
// its line.
class InstallJournal
{
public:
    static const QString FILE_NAME;

    InstallJournal();
    ~InstallJournal();

    InstallJournal(const InstallJournal &) = delete;
    InstallJournal &operator=(const InstallJournal &) = delete;

    // Starts a new record at journalPath (replacing an old one) for an
    // install into contentsPath whose backup is backupContentsPath.
    bool create(const QString &journalPath, const QString &contentsPath, const QString &backupContentsPath,
                QString *error = nullptr);
    // Reads a record that an earlier run left; it can be extended afterwards.
    bool load(const QString &journalPath, QString *error = nullptr);
    bool isOpen() const;

    // Writes down every folder on the way to entry that does not exist yet,
    // and entry itself; false when the record cannot be written (then entry
    // must not be touched). entry is a manifest path, "/" + path below Contents.
    bool recordTouch(const QString &entry);

    bool markInstalled();
    bool markRestoring();
    bool markRestored();

    QString contentsPath() const { return m_contentsPath; }
    QString backupContentsPath() const { return m_backupContentsPath; }
    QStringList touchedEntries() const { return m_touched; }
    QStringList createdFolders() const { return m_folders; }
    bool isInstalled() const { return m_installed; }
    bool isRestoring() const { return m_restoring; }
    bool isRestored() const { return m_restored; }
    // Something was touched and neither the install nor a restore finished.
    bool needsRestore() const;

    // Puts every touched place back as the backup holds it: what the backup
    // lacks is removed, a file is copied to a temporary name beside its place
    // and renamed over it, a link is re-created only when its text differs.
    // Folders the install created are removed when empty. A place that fails
    // is left as it was and the others still go on; false then, with the
    // first reason. Marks the record restoring first and restored on success.
    bool restore(QString *error = nullptr);

    // Test hook: before a place is written, asked how many bytes still fit on
    // the disk there (-1: no limit). A write that needs more fails after
    // writing what fits, as on a full disk.
    using SpaceCheck = std::function<qint64(const QString &place)>;
    void setSpaceCheck(SpaceCheck check) { m_spaceCheck = std::move(check); }

private:
    bool append(const QByteArray &line, QString *error = nullptr);
    bool restoreEntry(const QString &source, const QString &target, QString *error);
    bool restoreFile(const QString &source, const QString &target, QString *error);
    bool restoreLink(const QString &source, const QString &target, QString *error);

    QFile m_file;
    QString m_contentsPath;
    QString m_backupContentsPath;
    QStringList m_touched;
    QStringList m_folders;
    bool m_installed = false;
    bool m_restoring = false;
    bool m_restored = false;
    SpaceCheck m_spaceCheck;
};

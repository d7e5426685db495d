#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class QDir;
class QDomDocument;

// The files kept per user in the save folder (watchlists, alerts, charts, news
// scans, the application state, cookies, pictures). A user's work lives in
// them, so they are only ever replaced whole and atomically, readable by their
// owner alone, and a file that cannot be understood is set aside rather than
// overwritten by the next save.
class PerUserFile
{
public:
    PerUserFile() = delete;

    enum class ReadStatus {
        Missing,    // no such file: start empty
        Read,       // read (and understood, for the parsing readers)
        SetAside,   // did not parse; renamed aside, start empty
        Unreadable  // exists but could not be opened, or did not parse and
                    // could not be renamed aside; left where it is, and no
                    // save may replace it blindly (PerUserFileGuard)
    };

    // Who logs a failed write: this class, with one warning, or the caller,
    // which has the outcome and says it once in its own words (a file saved
    // after every change would otherwise log each failure twice, and again
    // at every retry).
    enum class FailureLog { Logged, ByCaller };

    // Replaces path with bytes in one step (QSaveFile to a hidden file of the
    // save's own beside it, renamed over path), mode 0600, creating an
    // owner-only folder if needed. On failure the previous file stays as it
    // was, one warning is logged (unless the caller logs) and error (if
    // given) says why.
    static bool write(const QString &path, const QByteArray &bytes, QString *error = nullptr,
                      FailureLog log = FailureLog::Logged);

    static ReadStatus read(const QString &path, QByteArray *bytes);

    // Reads the file and hands it to parse; when parse returns false the file
    // is set aside with the reason parse gave (keptAsPath, if given, gets
    // the new name). A file that cannot be renamed aside is Unreadable.
    static ReadStatus readParsed(const QString &path,
                                 const std::function<bool(const QByteArray &bytes, QString *why)> &parse,
                                 QString *keptAsPath = nullptr);

    // readParsed for an XML document, read by BoundedXmlReader: a file that
    // is not well-formed, or nests too deep, is set aside.
    static ReadStatus readXml(const QString &path, QDomDocument *document, QString *keptAsPath = nullptr);

    // Renames path to path + ".unreadable-" + date-time (a counter is added on
    // a clash), with one warning naming both files and the reason. Returns the
    // new path, or an empty string when the rename failed.
    static QString setAside(const QString &path, const QString &reason);

    // A file from before per-user names (the kind suffix alone) becomes the
    // user's file only when the user has none; otherwise it is left alone and
    // one line says so. Returns true when the legacy file was adopted.
    static bool adoptLegacy(const QString &legacyPath, const QString &userPath);

    // Creates folder (and its parents) if missing; a folder it creates is
    // owner-only.
    static bool ensurePrivateFolder(const QString &folder);

    // ensurePrivateFolder, and an existing folder that others may enter is
    // made owner-only too. Called once at start for the save folder.
    static bool makePrivateFolder(const QString &folder);

    // Removes the files that saves of fileNames cut short (killed, a crash, a
    // power loss) left in folder, and, for a name that is a link, beside the
    // file it points to, where its saves write: only the names write gives
    // its own files, made by this user and by another process, never another
    // file that looks like a copy of one of ours. Returns how many were
    // removed.
    static int removeLeftoverTemporaries(const QString &folder, const QStringList &fileNames);

private:
    static int removeSavesLeftIn(const QString &folder, const QStringList &fileNames);
    static bool createPrivateFolder(const QDir &dir);

    // Test hooks: renames go through here, so a test can make a set-aside
    // fail for root as well, or end a save the moment it would put its file
    // in place (PerUserFileTestAccess).
    friend class PerUserFileTestAccess;
    static bool (*s_rename)(const QString &from, const QString &to);
    static bool (*s_replace)(const QString &from, const QString &to);
};

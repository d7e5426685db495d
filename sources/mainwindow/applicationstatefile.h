#pragma once

#include <peruserfile.h>
#include <peruserfileguard.h>

#include <QString>

class QDomDocument;
class Settings;

// The main window's application-state document on disk: the left panel and
// every workspace tab, rewritten whole after each change. The user's layout
// lives in it, so it is written atomically and owner-only, and a file that
// does not parse is set aside instead of being replaced by the next save.
class ApplicationStateFile
{
public:
    // fileName is the user prefix followed by ".xml".
    ApplicationStateFile(const QString &folder, const QString &fileName);

    QString path() const { return m_path; }
    // The file of an older form: the kind suffix alone.
    QString legacyPath() const { return m_legacyPath; }

    // Whether a start has a state to restore: the user's file, or a legacy
    // file that would be adopted.
    bool exists() const;

    // Replaces the file with the document (no XML declaration, one-blank
    // indentation, UTF-8). On failure the previous file stays and one warning
    // is logged.
    bool write(const QDomDocument &document) const;
    // write() through the guard of the window's run: a file that could not
    // be read at start is not replaced blindly.
    bool write(const QDomDocument &document, PerUserFileGuard *guard) const;
    // The bytes write() puts in the file.
    static QByteArray bytesOf(const QDomDocument &document);

    // Adopts the legacy file when the user has none, then reads and parses
    // the user's file. A file that cannot be opened or does not parse is set
    // aside (Read is not returned and the document is empty); Unreadable
    // when that rename failed.
    // keptAs (if given) gets the name a set-aside file was kept as.
    PerUserFile::ReadStatus read(QDomDocument *document, QString *keptAs = nullptr) const;

    // The window geometry was once kept under "/geometry" for every user: the
    // value moves to the user's key.
    static void moveLegacyGeometry(Settings &settings, const QString &userPrefix);
    static QString geometryKey(const QString &userPrefix);

private:
    QString m_path;
    QString m_legacyPath;
};

#pragma once

#include <QByteArray>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <messagepresenter.h>

// Shared pieces of the self-update tests: signing keys, bundle trees, tree
// snapshots and a message presenter that records instead of blocking.
namespace UpdateTestSupport {

// The build's signing key, whose public half is the built-in default.
QString buildSigningKey();

struct KeyPair {
    QString privateKeyPath;
    QString publicKey; // base64 DER SubjectPublicKeyInfo
};
// A fresh Ed25519 key pair, the private key written below folder.
KeyPair generateKeyPair(const QString &folder);

// Writes content at root + path (creating folders) with the given mode.
void writeFile(const QString &root, const QString &path, const QByteArray &content,
               QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
QFile::Permissions executableMode();
// Creates root + path as a symbolic link to the absolute root + target.
void makeLink(const QString &root, const QString &path, const QString &target);
QByteArray readFile(const QString &path);

// A stub main program: records "tag" and its arguments, one per line, into
// the file named by the environment variable QV_STUB_RECORD.
QByteArray stubProgram(const QString &tag);

// path -> what lies there: "file <mode> <sha256>", "link <target>" or "dir".
QMap<QString, QString> snapshot(const QString &root);

// The opening root element of a manifest for this build's channel.
QByteArray rootElement(const QByteArray &version);

// Points the update client at a repository (the "updateURL" setting).
void setUpdateUrl(const QString &url);
void setPublicKeySetting(const QString &key);
void clearUpdateSettings();

// The trees of an update run below one folder:
//   install/Quorvane__BETA.app/Contents   the installed release 2.1.5588 with its manifest
//   stage/Quorvane__BETA.app/Contents/MacOS  the staged copy's executable folder with "updater.ini"
//   release/Contents                      the next release's files (2.1.5589 when published)
//   repository                            what the repository peer serves
// Installed: the stub main program "v1", files that change, stay, go away,
// and change kind (file to link, link to file), a linked framework folder.
struct UpdateFixture {
    QString root;
    QString contents;
    QString tempFolder;
    QString stageMacOS;
    QString release;
    QString repository;
    QString record;

    void create(const QString &rootFolder);
    void writeHandOver();
    // Copies the built Updater into the staged copy, as the program stages it.
    bool stageUpdater() const;
    // The staged Updater as a process, run the way the main program starts it;
    // run as root, it runs without the right to read what its owner may not,
    // as any other user would. environment is added to this process's own.
    void startStagedUpdater(QProcess &process, const QString &messageFile,
                            const QProcessEnvironment &environment = QProcessEnvironment()) const;
    // The stub's record: its tag followed by its arguments; empty if it has
    // not run within the wait.
    QStringList stubRecord(int waitMsecs = 30000) const;
    QByteArray installedManifest() const;
};

// Records every message box and answers it with its default button or Ok.
class RecordingPresenter : public MessagePresenter
{
public:
    struct Box {
        Kind kind;
        QString title;
        QString text;
    };
    static RecordingPresenter *install();
    QMessageBox::StandardButton show(Kind kind, QWidget *parent, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton defaultButton) override;
    QList<Box> boxes;
};

} // namespace UpdateTestSupport

#pragma once

#include <QByteArray>
#include <QString>

// Builds what the update repository publishes for one release of the bundle:
// the manifest "update.xml" (the release channel, SHA-256 and size of every
// file, the symbolic links, the executable mark), its Ed25519 detached
// signature "update.xml.sig", and every file in Qt's compressed form under its
// manifest path + ".z".
class UpdateRepositoryBuilder
{
public:
    UpdateRepositoryBuilder() = delete;

    // The branch and platform a release is made for; by default this build's.
    struct Channel {
        QString branch;
        QString platform;
        static Channel current();
    };

    // The manifest of the tree below contentsPath (a bundle's "Contents"
    // folder). Paths are sorted, so the same tree always gives the same bytes.
    // Links must point inside the tree. The manifest itself, its signature,
    // the hand-over file and the Updater's backup folder are left out.
    static QByteArray manifestFor(const QString &contentsPath, const QString &version, QString *error = nullptr,
                                  const Channel &channel = Channel::current());

    static QByteArray sign(const QByteArray &data, const QString &privateKeyPath, QString *error = nullptr);

    // Writes the repository's platform folder: the manifest, its signature
    // (unless privateKeyPath is empty) and the ".z" file of each listed file.
    static bool buildRepository(const QString &contentsPath, const QString &repositoryPath, const QString &version,
                                const QString &privateKeyPath, QString *error = nullptr,
                                const Channel &channel = Channel::current());
    // The same for a manifest already made, e.g. the one installed in a bundle.
    static bool buildRepository(const QString &contentsPath, const QByteArray &manifest,
                                const QString &repositoryPath, const QString &privateKeyPath,
                                QString *error = nullptr);

    // Writes the manifest of the tree to outputPath, leaving the file alone
    // when it already holds those bytes.
    static bool writeManifest(const QString &contentsPath, const QString &version, const QString &outputPath,
                              QString *error = nullptr, const Channel &channel = Channel::current());

    static bool writeFile(const QString &path, const QByteArray &data, QString *error = nullptr);
};

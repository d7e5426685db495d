// quorvane-makerepo: writes a bundle's manifest, or a whole signed update
// repository, from a bundle's "Contents" folder.
#include "updaterepositorybuilder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

// Returns 0 on success, 1 when the builder fails (its error text goes to stderr), and 2 when the
// options given do not fit together. The checks run before the builder is called, so a wrong
// command line writes no file.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvane-makerepo"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Builds the update manifest of a bundle, or a signed update repository (manifest, "
        "update.xml.sig and the compressed \".z\" files)."));
    parser.addHelpOption();
    const QCommandLineOption contents(QStringLiteral("contents"), QStringLiteral("The bundle's Contents folder."),
                                      QStringLiteral("folder"));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Release number, e.g. 2.1.5588."),
                                     QStringLiteral("version"));
    const QCommandLineOption manifest(QStringLiteral("manifest"),
                                      QStringLiteral("Write only the manifest, to this file."),
                                      QStringLiteral("file"));
    const QCommandLineOption repository(QStringLiteral("repository"),
                                        QStringLiteral("Write the repository's platform folder here."),
                                        QStringLiteral("folder"));
    const QCommandLineOption key(QStringLiteral("key"), QStringLiteral("Ed25519 private key (PEM) to sign with."),
                                 QStringLiteral("file"));
    const QCommandLineOption unsignedOption(QStringLiteral("unsigned"),
                                            QStringLiteral("Leave the signature out (for tests of the client)."));
    // Read before the two options below are made, because its values serve both in their help
    // texts and as their defaults.
    const UpdateRepositoryBuilder::Channel current = UpdateRepositoryBuilder::Channel::current();
    const QCommandLineOption branch(QStringLiteral("branch"),
                                    QStringLiteral("Branch the release is for (default: this build's, \"%1\").")
                                        .arg(current.branch),
                                    QStringLiteral("name"), current.branch);
    const QCommandLineOption platform(QStringLiteral("platform"),
                                      QStringLiteral("Platform the release is for (default: \"%1\").")
                                          .arg(current.platform),
                                      QStringLiteral("name"), current.platform);
    parser.addOptions({contents, version, manifest, repository, key, unsignedOption, branch, platform});
    // Ends the program itself on --help or an option it does not know, so the code below sees only
    // options declared above.
    parser.process(app);

    QTextStream err(stderr);
    // The comparison of the two isSet() results refuses both wrong cases at once: neither given
    // (false == false) and both given (true == true). Just one of --manifest and --repository
    // passes.
    if (!parser.isSet(contents) || !parser.isSet(version) || (parser.isSet(manifest) == parser.isSet(repository))) {
        err << "quorvane-makerepo: give --contents, --version and one of --manifest or --repository\n";
        return 2;
    }
    QString error;
    bool ok = false;
    // Each half falls back to its default separately: with --platform alone, the branch is still
    // this build's.
    const UpdateRepositoryBuilder::Channel channel{parser.value(branch), parser.value(platform)};
    // A manifest on its own is not signed, so --key and --unsigned are not looked at here.
    if (parser.isSet(manifest)) {
        ok = UpdateRepositoryBuilder::writeManifest(parser.value(contents), parser.value(version),
                                                    parser.value(manifest), &error, channel);
    } else {
        // The builder takes an empty key path to mean "no signature". Without this check a
        // forgotten --key would quietly give an unsigned repository instead of an error.
        if (!parser.isSet(key) && !parser.isSet(unsignedOption)) {
            err << "quorvane-makerepo: a repository needs --key (or --unsigned)\n";
            return 2;
        }
        // When both --unsigned and --key are given, --unsigned wins and the key file is not read.
        ok = UpdateRepositoryBuilder::buildRepository(parser.value(contents), parser.value(repository),
                                                      parser.value(version),
                                                      parser.isSet(unsignedOption) ? QString() : parser.value(key),
                                                      &error, channel);
    }
    if (!ok) {
        err << "quorvane-makerepo: " << error << '\n';
        return 1;
    }
    return 0;
}

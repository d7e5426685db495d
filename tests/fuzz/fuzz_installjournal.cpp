// The install journal an interrupted install left beside its backup, as the
// next run reads it before it decides to restore (InstallJournal::load).
//
// Whatever the file: no crash; a journal that loads names two absolute
// folders and only places inside the bundle; and it can be extended: a mark
// written after the load reads back as that mark, with every place and
// folder read before, unchanged.

#include "fuzzsupport.h"

#include <installjournal.h>
#include <updatemanifest.h>

namespace {

QString journalPath()
{
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/quorvane-fuzz-journal-XXXXXX"));
    return folder.path() + QLatin1Char('/') + InstallJournal::FILE_NAME;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::start(argc, argv, FuzzSupport::App::Core);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = journalPath();
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size));
    }
    InstallJournal journal;
    if (!journal.load(path)) {
        FUZZ_CHECK(!journal.isOpen());
        return 0;
    }
    FUZZ_CHECK(journal.isOpen());
    FUZZ_CHECK(QDir::isAbsolutePath(journal.contentsPath()));
    FUZZ_CHECK(QDir::isAbsolutePath(journal.backupContentsPath()));
    for (const QStringList &places : {journal.touchedEntries(), journal.createdFolders()}) {
        for (const QString &place : places)
            FUZZ_CHECK(UpdateManifest::isContainedPath(place));
    }

    FUZZ_CHECK(journal.markRestoring());
    InstallJournal again;
    FUZZ_CHECK(again.load(path));
    FUZZ_CHECK(again.contentsPath() == journal.contentsPath());
    FUZZ_CHECK(again.backupContentsPath() == journal.backupContentsPath());
    FUZZ_CHECK(again.touchedEntries() == journal.touchedEntries());
    FUZZ_CHECK(again.createdFolders() == journal.createdFolders());
    FUZZ_CHECK(again.isInstalled() == journal.isInstalled());
    FUZZ_CHECK(again.isRestored() == journal.isRestored());
    FUZZ_CHECK(again.isRestoring());
    return 0;
}

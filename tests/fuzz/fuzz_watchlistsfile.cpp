// The user's watchlists file as WatchlistController reads it at start (the
// input is the file), with a store and the four top lists.
//
// Whatever the file: no crash; a file that is no XML is set aside whole; and
// what the controller writes back from a file it read is XML that reads back
// to itself: reading its own file and saving again writes the same bytes
// (a save neither loses nor changes what it read). A file holding characters
// that XML cannot carry is none the program wrote: its first save drops
// them (a list named by them alone then reads back under a new name), and
// the file holds from the save after.

#include "controllerhost.h"
#include "peruserfiles.h"

#include <profile.h>
#include <simplelistingfieldenum.h>
#include <timezone.h>
#include <utilities.h>
#include <watchlistcontroller.h>

#include <memory>

namespace {

using FuzzWindow = ControllerHost::Window;
using ControllerHost::provider;

// Reads the file at its place and writes it back; the bytes written.
QByteArray readAndSave()
{
    FuzzWindow window;
    auto *controller = new WatchlistController(provider(), &window);
    controller->saveAll();
    const QByteArray saved = PerUserFiles::contents(WatchlistController::filePath());
    delete controller;
    return saved;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::start(argc, argv, FuzzSupport::App::Widgets);
    TimeZone::init();
    SimpleListingFieldEnum::fillFields();
    SimpleListingFieldEnum::fillMarkets();
    Profile::instance()->setEmail(QStringLiteral("pat.trader@example.com"));
    Utilities::checkSaveLocation();
    provider();
    // The controller names its file when it is made.
    FuzzWindow window;
    delete new WatchlistController(provider(), &window);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    const QString path = WatchlistController::filePath();
    PerUserFiles::place(path, input);
    FuzzWindow window;
    auto *controller = new WatchlistController(provider(), &window);
    PerUserFiles::checkSetAside(path, input);
    if (PerUserFiles::wellFormed(input)) {
        controller->saveAll();
        delete controller;
        const QByteArray first = PerUserFiles::contents(path);
        FUZZ_CHECK(PerUserFiles::wellFormed(first));
        const QByteArray second = readAndSave();
        if (FuzzSupport::onlyXmlCharacters(input))
            FUZZ_CHECK(second == first);
        else
            FUZZ_CHECK(readAndSave() == second);
    } else {
        delete controller;
    }
    PerUserFiles::remove(path);
    return 0;
}

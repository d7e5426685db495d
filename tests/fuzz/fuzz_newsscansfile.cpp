// The user's news-scans file as NewsController reads it at start: each scan
// with its listing filter (compiled by the screener's compiler, which
// start-up installs) and its worker.
//
// Whatever the file: no crash; a file that is no XML is set aside whole; and
// what the controller writes back from a file it read reads back to itself:
// reading its own file and saving again writes the same bytes.

#include "controllerhost.h"
#include "peruserfiles.h"

#include <filtercompiler.h>
#include <filtercondition.h>
#include <newscontroller.h>
#include <profile.h>
#include <simplelistingfieldenum.h>
#include <timezone.h>
#include <utilities.h>

namespace {

using FuzzWindow = ControllerHost::Window;
using ControllerHost::provider;

QByteArray readAndSave()
{
    FuzzWindow window;
    auto *controller = new NewsController(provider(), &window);
    controller->saveAll();
    delete controller;
    return PerUserFiles::contents(NewsController::filePath());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::start(argc, argv, FuzzSupport::App::Widgets);
    TimeZone::init();
    SimpleListingFieldEnum::fillFields();
    SimpleListingFieldEnum::fillMarkets();
    static FilterCompiler compiler;
    FilterCondition::setCompiler(&compiler);
    Profile::instance()->setEmail(QStringLiteral("pat.trader@example.com"));
    Utilities::checkSaveLocation();
    provider();
    FuzzWindow window;
    delete new NewsController(provider(), &window);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    const QString path = NewsController::filePath();
    PerUserFiles::place(path, input);
    {
        FuzzWindow window;
        auto *controller = new NewsController(provider(), &window);
        PerUserFiles::checkSetAside(path, input);
        if (PerUserFiles::wellFormed(input))
            controller->saveAll();
        delete controller;
    }
    if (PerUserFiles::wellFormed(input) && QFile::exists(path)) {
        const QByteArray first = PerUserFiles::contents(path);
        FUZZ_CHECK(PerUserFiles::wellFormed(first));
        FUZZ_CHECK(readAndSave() == first);
    }
    PerUserFiles::remove(path);
    return 0;
}

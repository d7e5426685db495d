// The user's charts file (each symbol's drawings and indicators) as
// ChartController reads it at start, every drawing class known, as the
// program registers them.
//
// Whatever the file: no crash; a file that is no XML to the controller's
// stream reader (which takes some names the document reader refuses, such
// as one holding a control character) is set aside whole; and
// what the controller writes back from a file it read reads back to itself:
// reading its own file and saving again writes the same bytes.

#include "peruserfiles.h"

#include <chartcontroller.h>
#include <objectfactory.h>
#include <profile.h>
#include <timezone.h>
#include <utilities.h>

namespace {

QString chartsPath()
{
    return Utilities::getSaveLocation() + QLatin1Char('/') + Profile::instance()->getProfileUsername()
        + QStringLiteral("_charts.xml");
}

QByteArray readAndSave()
{
    ChartController controller;
    controller.saveAll(false);
    return PerUserFiles::contents(chartsPath());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::start(argc, argv, FuzzSupport::App::Widgets);
    TimeZone::init();
    Profile::instance()->setEmail(QStringLiteral("pat.trader@example.com"));
    Utilities::checkSaveLocation();
    ObjectFactory::registerAllClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    const QString path = chartsPath();
    PerUserFiles::place(path, input);
    const bool read = PerUserFiles::wellFormed(input, PerUserFiles::Parser::Stream);
    {
        ChartController controller;
        PerUserFiles::checkSetAside(path, input, PerUserFiles::Parser::Stream);
        if (read)
            controller.saveAll(false);
    }
    if (read && QFile::exists(path)) {
        const QByteArray first = PerUserFiles::contents(path);
        FUZZ_CHECK(PerUserFiles::wellFormed(first));
        FUZZ_CHECK(readAndSave() == first);
    }
    PerUserFiles::remove(path);
    return 0;
}

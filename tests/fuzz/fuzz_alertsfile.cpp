// The user's alerts file (the alert boxes with their alerts, and the chart
// alerts by symbol) as AlertController reads it at start, with a small store.
//
// Whatever the file: no crash; a file that is no XML is set aside whole; and
// what the controller writes back from a file it read reads back to itself:
// reading its own file and saving again writes the same bytes (a re-arming
// alert's creation time moves on by whole periods as time passes, so it is
// left out of the comparison).

#include "peruserfiles.h"

#include <alertcontroller.h>
#include <listingdatastore.h>
#include <profile.h>
#include <simplelistingfieldenum.h>
#include <timezone.h>
#include <utilities.h>

namespace {

using F = SimpleListingFieldEnum;

ListingDatastore *store()
{
    static ListingDatastore *instance = [] {
        auto *made = new ListingDatastore;
        int id = 1;
        for (const char *symbol : {"AAA", "BBB", "CCC", "MSFT"})
            made->setValues({{F::eSymbol, QString::fromLatin1(symbol)}, {F::eLast, 10.0f * id}}, ListingId(id++),
                            ListingDatastore::Today);
        return made;
    }();
    return instance;
}

QByteArray withoutCreationTimes(QByteArray text)
{
    static const QRegularExpression creationTime(QStringLiteral("creation_time=\"[^\"]*\""));
    return QString::fromUtf8(text).remove(creationTime).toUtf8();
}

QByteArray readAndSave()
{
    AlertController controller(store(), nullptr);
    controller.saveAll();
    controller.waitForWrites();
    return PerUserFiles::contents(AlertController::filePath());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::start(argc, argv, FuzzSupport::App::Widgets);
    TimeZone::init();
    SimpleListingFieldEnum::fillFields();
    Profile::instance()->setEmail(QStringLiteral("pat.trader@example.com"));
    Utilities::checkSaveLocation();
    store();
    delete new AlertController(store(), nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    const QString path = AlertController::filePath();
    PerUserFiles::place(path, input);
    {
        AlertController controller(store(), nullptr);
        PerUserFiles::checkSetAside(path, input);
        if (PerUserFiles::wellFormed(input))
            controller.saveAll();
    }
    if (PerUserFiles::wellFormed(input) && QFile::exists(path)) {
        const QByteArray first = PerUserFiles::contents(path);
        FUZZ_CHECK(PerUserFiles::wellFormed(first));
        FUZZ_CHECK(withoutCreationTimes(readAndSave()) == withoutCreationTimes(first));
    }
    PerUserFiles::remove(path);
    return 0;
}

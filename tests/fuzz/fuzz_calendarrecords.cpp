// The calendar records file ("CalendarRecords.xml": each date's event counts
// as the web service gave them) as LeftPanelCalendarController reads it, and
// each date's counts shown from it.
//
// Whatever the file: no crash; a file that is no XML is set aside whole; and
// what the controller writes back from a file it read reads back to itself:
// reading its own file and saving again writes the same bytes.

#include "peruserfiles.h"

#include <leftpanelcalendarcontroller.h>
#include <utilities.h>

namespace {

QByteArray readAndSave()
{
    LeftPanelCalendarController controller(nullptr);
    controller.loadCalendarRecords();
    controller.saveToFile();
    return PerUserFiles::contents(LeftPanelCalendarController::recordsFilePath());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::start(argc, argv, FuzzSupport::App::Core);
    Utilities::checkSaveLocation();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    const QString path = LeftPanelCalendarController::recordsFilePath();
    PerUserFiles::place(path, input);
    {
        LeftPanelCalendarController controller(nullptr);
        controller.loadCalendarRecords();
        PerUserFiles::checkSetAside(path, input);
        // Each date kept is shown from the file.
        const QList<QDate> dates = controller.records().keys();
        for (const QDate &date : dates)
            controller.setSelectedDate(date);
        if (PerUserFiles::wellFormed(input))
            controller.saveToFile();
    }
    if (PerUserFiles::wellFormed(input) && QFile::exists(path)) {
        const QByteArray first = PerUserFiles::contents(path);
        FUZZ_CHECK(PerUserFiles::wellFormed(first));
        FUZZ_CHECK(readAndSave() == first);
    }
    PerUserFiles::remove(path);
    return 0;
}

// The application-state document (the user prefix + ".xml": the left panel
// and every tab) as the window reads it at start: ApplicationStateFile reads
// and parses the file, and each tab element of the right part is read into
// a TabLayout, from which the tab rebuilds itself.
//
// Whatever the file: no crash; a file that is no XML is set aside whole; and
// each tab's layout is whole: a result's secondary-filter bounds are all 25
// or none, and every coordinate read is one the writer's text gives back
// unchanged (what the tab shows is what it will save).

#include "peruserfiles.h"

#include <applicationstatefile.h>
#include <profile.h>
#include <tablayout.h>
#include <utilities.h>

namespace {

QString stateFileName()
{
    return Profile::instance()->getProfileUsername() + QStringLiteral(".xml");
}

void checkCoordinate(int value)
{
    FUZZ_CHECK(TabLayout::geometryValue(TabLayout::geometryText(value)) == value);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::start(argc, argv, FuzzSupport::App::Core);
    Profile::instance()->setEmail(QStringLiteral("pat.trader@example.com"));
    Utilities::checkSaveLocation();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    const ApplicationStateFile file(Utilities::getSaveLocation(), stateFileName());
    PerUserFiles::place(file.path(), input);
    QDomDocument document;
    const PerUserFile::ReadStatus status = file.read(&document);
    PerUserFiles::checkSetAside(file.path(), input);
    if (status == PerUserFile::ReadStatus::Read) {
        const QDomElement root = document.firstChildElement();
        const QDomElement rightPart = root.elementsByTagName(QStringLiteral("rightPart")).at(0).toElement();
        const QDomNodeList tabs = rightPart.elementsByTagName(QStringLiteral("centralWidget"));
        for (int i = 0; i < tabs.size(); ++i) {
            const TabLayout layout = TabLayout::read(tabs.at(i).toElement());
            for (const TabLayout::SubWindow &window : layout.subWindows) {
                FUZZ_CHECK(!window.hasBounds || window.bounds.size() == TabLayout::secondaryFilterAttributes().size());
                checkCoordinate(window.x);
                checkCoordinate(window.y);
                checkCoordinate(window.width);
                checkCoordinate(window.height);
            }
        }
    }
    PerUserFiles::remove(file.path());
    return 0;
}

// The saved screener filters ("filters.xml", shared by every tab and user)
// as ScreenerFiltersFile reads it, current and legacy forms, the legacy
// conditions compiled by the screener's compiler as start-up installs it.
//
// Whatever the file: no crash; a file that is no XML is set aside whole; and
// the filters read survive a save: the file written from them reads back to
// the same filters (by title, each filter as the builder reads it), and from
// the second save on the file no longer changes. A file holding characters
// that XML cannot carry is none the program wrote: its first save drops
// them, and a title or filter changes with them.

#include "peruserfiles.h"

#include <filtercompiler.h>
#include <filtercondition.h>
#include <filterlist.h>
#include <screenerfiltersfile.h>
#include <simplelistingfieldenum.h>
#include <timezone.h>
#include <utilities.h>

namespace {

const QSet<int> kMarkets{1, 2, 3, 4, 5, 6};
const QSet<int> kSectors{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const QSet<int> kStockTypes{0, 1, 2, 3};

// The filters as the builder sees them: by title, each filter read.
bool sameFilters(const QList<ScreenerFiltersFile::Entry> &a, const QList<ScreenerFiltersFile::Entry> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a.at(i).title != b.at(i).title || getFilterListFromXML(a.at(i).xml) != getFilterListFromXML(b.at(i).xml))
            return false;
    }
    return true;
}

QStringList entriesOf(const QList<ScreenerFiltersFile::Entry> &filters)
{
    QStringList entries;
    for (const ScreenerFiltersFile::Entry &filter : filters)
        entries << filter.title + QLatin1Char('|') + filter.xml;
    return entries;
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
    Utilities::checkSaveLocation();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    const QString path = ScreenerFiltersFile::path();
    PerUserFiles::place(path, input);
    const QList<ScreenerFiltersFile::Entry> read = ScreenerFiltersFile::load(path, kMarkets, kSectors, kStockTypes);
    PerUserFiles::checkSetAside(path, input);
    if (PerUserFiles::wellFormed(input)) {
        // Saved, the filters read the same; saved again from there, the
        // file stays as it is.
        FUZZ_CHECK(ScreenerFiltersFile::save(path, entriesOf(read)));
        const QList<ScreenerFiltersFile::Entry> again = ScreenerFiltersFile::load(path, kMarkets, kSectors, kStockTypes);
        if (FuzzSupport::onlyXmlCharacters(input))
            FUZZ_CHECK(sameFilters(again, read));
        FUZZ_CHECK(ScreenerFiltersFile::save(path, entriesOf(again)));
        const QByteArray second = PerUserFiles::contents(path);
        const QList<ScreenerFiltersFile::Entry> third = ScreenerFiltersFile::load(path, kMarkets, kSectors, kStockTypes);
        FUZZ_CHECK(ScreenerFiltersFile::build(entriesOf(third)) == second);
    }
    PerUserFiles::remove(path);
    return 0;
}

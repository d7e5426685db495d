// The screener's filter XML (saved filters, imported files, tabs' filters)
// as getFilterListFromXML reads it, and the condition the screener compiles
// from it (FilterCompiler, as start-up installs it), evaluated on a small
// market, both days.
//
// Whatever the text: no crash; and what is read survives being written:
// the filter written back as XML reads and writes again unchanged. The
// filter first read need not equal the one read back: the XML carries, per
// condition, only the fields of its compare type (the value for "value",
// the comparative analytic and its offset otherwise) and neither the
// by-value flag nor the earnings kind, while the reader keeps whatever it
// meets, a value under an analytic compare type or a compare type it does
// not know (read as analytic) among them.

#include "filterxmlroundtrip.h"
#include "fuzzsupport.h"
#include "marketfixture.h"

#include <filtercompiler.h>
#include <filtercondition.h>
#include <filterlist.h>
#include <listfiltercondition.h>
#include <livedataitem.h>
#include <timezone.h>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::start(argc, argv, FuzzSupport::App::Widgets);
    TimeZone::init();
    MarketFixture::store();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString xml = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    const FilterList list = getFilterListFromXML(xml);
    FuzzSupport::checkFilterXmlHolds(list);
    getUIStringFromFilterList(list);

    ListingDatastore *store = MarketFixture::store();
    const std::unique_ptr<ListFilterCondition> condition = FilterCompiler::compileXML(xml, store, nullptr);
    if (condition) {
        QSet<int> fields;
        condition->getUsedFields(fields);
        for (const ListingId &id : MarketFixture::listings()) {
            const QSharedPointer<LiveDataItem> item(new LiveDataItem(store, id));
            condition->filter(item, store, ListingDatastore::Today);
            condition->filter(item, store, ListingDatastore::PreviousDay);
        }
    }
    return 0;
}

// The legacy filter text (older filters files: a condition text such as
// "(Last >= 1) AND (Volume >= 100000)" with the markets, stock types,
// sectors and listings it applies to) as getFilterListFromString_v0 and
// the screener's compiler read it, the condition evaluated on a small
// market. The first input byte picks which selections come with the text.
//
// Whatever the text: no crash; and the conditions read survive the current
// form: written as filter XML they read and write back unchanged. They need
// not equal the conditions first read: the XML carries neither the earnings
// kind nor a character XML cannot hold, and per condition only the fields
// of its compare type, at six significant digits.

#include "filterxmlroundtrip.h"
#include "fuzzsupport.h"
#include "marketfixture.h"

#include <filtercompiler.h>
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
    FuzzSupport::Input input(data, size);
    const uint8_t control = input.byte();
    const QString text = QString::fromUtf8(input.rest());

    const FilterList list = getFilterListFromString_v0(text);
    FuzzSupport::checkFilterXmlHolds(list);

    // The selections a legacy filters file gives with its text.
    const QString markets = control & 1 ? QStringLiteral("1|2|3|4|5") : QString();
    const QString stockTypes = control & 2 ? QStringLiteral("0|1|2") : QString();
    const QString sectors = control & 4 ? QStringLiteral("1|2|3") : QString();
    QStringList ids;
    if (control & 8) {
        for (const ListingId &id : MarketFixture::listings().mid(0, 5))
            ids << QString::number(id.toInt());
    }
    ListingDatastore *store = MarketFixture::store();
    const std::unique_ptr<ListFilterCondition> condition =
        FilterCompiler::compileString_v0(text, store, markets, stockTypes, sectors, ids.join(QLatin1Char('|')));
    if (condition) {
        for (const ListingId &id : MarketFixture::listings()) {
            const QSharedPointer<LiveDataItem> item(new LiveDataItem(store, id));
            condition->filter(item, store, ListingDatastore::Today);
        }
    }
    return 0;
}

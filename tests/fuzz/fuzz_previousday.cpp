// The previous-day data file ("prevDayData.data") as PreviousDayParser reads
// it into a store at start-up.
//
// Whatever the file: no crash, no memory that grows past the file; and what a
// read keeps survives the next write: the file written from the store reads
// into a new store that holds the same values, and from there on writes the
// same bytes again.
//
// Only the derived fields may still change at that second read. The store
// computes them from their sources as each value is stored, in a fixed
// order, and keeps a source in bounds as it goes (a 52-week high is raised
// to the last price): a file whose values break those bounds, which the
// program never writes, has the derived fields of its first read computed
// partly from the values before the bounds, and the second read computes
// them from the values the first one kept.

#include "fuzzsupport.h"

#include "../core/storetestaccess.h"

#include <listingdatastore.h>
#include <previousdayparser.h>
#include <simplelistingfieldenum.h>
#include <timezone.h>
#include <utilities.h>

#include <QFile>

#include <algorithm>

namespace {

using F = SimpleListingFieldEnum;

void place(const QByteArray &bytes)
{
    QFile file(Utilities::getPrevDayDataFilePath());
    FUZZ_CHECK(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
}

// Reads the file into a new store; the file's bytes for what it kept, the
// listings in the order of their ids (the store keeps no order), and the
// same without the fields the store derives (sources). A sector's number
// holds within one run only (the reader numbers the sectors' names as it
// meets them), so it is left out: the name stays.
struct Kept
{
    bool read = false;
    QByteArray bytes;
    QByteArray sources;
};

Kept readAndEncode()
{
    ListingDatastore store;
    PreviousDayParser parser(&store);
    Kept kept;
    kept.read = parser.readData();
    PreviousDayParser::Records records = store.copyPrevDayData();
    std::sort(records.begin(), records.end(),
              [](const auto &a, const auto &b) { return a.first.toInt() < b.first.toInt(); });
    for (auto &record : records)
        record.second.setSimpleFieldVariant(F::eSector, Variant());
    kept.bytes = PreviousDayParser::encode(records);

    QSet<int> derived;
    for (const QVector<int> &fields : ListingDatastoreTestAccess::fieldDependencies(store))
        derived.unite(QSet<int>(fields.cbegin(), fields.cend()));
    // Those with rules of their own.
    derived.unite({F::eSpread, F::eTurnover, F::eVWAP, F::ePercOffOpen, F::eOffOpen, F::ePercOff52H, F::eOff52H,
                   F::ePercOff52L, F::eOff52L, F::eMarketCapitalization});
    for (int id = F::eX5SMA; id <= F::eX60ADR; ++id)
        derived.insert(id);
    for (auto &record : records) {
        for (int id : qAsConst(derived))
            record.second.setSimpleFieldVariant(id, Variant());
    }
    kept.sources = PreviousDayParser::encode(records);
    return kept;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::start(argc, argv, FuzzSupport::App::Core);
    TimeZone::init();
    SimpleListingFieldEnum::fillFields();
    Utilities::checkSaveLocation();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    place(QByteArray(reinterpret_cast<const char *>(data), int(size)));
    const Kept kept = readAndEncode();
    place(kept.bytes);
    const Kept again = readAndEncode();
    FUZZ_CHECK(again.read);
    FUZZ_CHECK(again.sources == kept.sources);
    place(again.bytes);
    FUZZ_CHECK(readAndEncode().bytes == again.bytes);
    return 0;
}

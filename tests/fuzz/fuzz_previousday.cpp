// The previous-day data file ("prevDayData.data") as PreviousDayParser reads
// it into a store at start-up.
//
// Whatever the file: no crash, no memory that grows past the file; and what a
// read keeps survives the next write: the file written from the store reads
// into a new store that writes the same bytes again.

#include "fuzzsupport.h"

#include <listingdatastore.h>
#include <previousdayparser.h>
#include <simplelistingfieldenum.h>
#include <timezone.h>
#include <utilities.h>

#include <QFile>

#include <algorithm>

namespace {

void place(const QByteArray &bytes)
{
    QFile file(Utilities::getPrevDayDataFilePath());
    FUZZ_CHECK(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
}

// Reads the file into a new store; the file's bytes for what it kept, the
// listings in the order of their ids (the store keeps no order). A sector's
// number holds within one run only (the reader numbers the sectors' names
// as it meets them), so it is left out: the name stays.
QByteArray readAndEncode(bool *read)
{
    ListingDatastore store;
    PreviousDayParser parser(&store);
    *read = parser.readData();
    PreviousDayParser::Records records = store.copyPrevDayData();
    std::sort(records.begin(), records.end(),
              [](const auto &a, const auto &b) { return a.first.toInt() < b.first.toInt(); });
    for (auto &record : records)
        record.second.setSimpleFieldVariant(SimpleListingFieldEnum::eSector, Variant());
    return PreviousDayParser::encode(records);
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
    bool read = false;
    const QByteArray kept = readAndEncode(&read);
    place(kept);
    bool readAgain = false;
    FUZZ_CHECK(readAndEncode(&readAgain) == kept);
    FUZZ_CHECK(readAgain);
    return 0;
}

#include "levelonewire.h"

#include "bigendian.h"

#include <simplelistingfieldenum.h>

#include <QtEndian>

using F = SimpleListingFieldEnum;

namespace {

using namespace BigEndian;

// A record is the 16-bit code, one length byte and the payload. A Float is therefore 2 + 1 + 4 = 7
// bytes, and the text "ABC" takes 2 + 1 + 3 = 6.
void appendValue(QByteArray &out, int code, int kind, const QVariant &value)
{
    put16(out, quint16(code));
    switch (kind) {
    case LevelOneWire::Text: {
        QByteArray text = value.toString().toLatin1();
        // The length has to fit its single byte, so the cut must come before the length is
        // written.
        if (text.size() > 255)
            text.truncate(255);
        out.append(char(quint8(text.size())));
        out.append(text);
        break;
    }
    case LevelOneWire::Float:
        out.append(char(4));
        putFloat(out, value.toFloat());
        break;
    case LevelOneWire::Int:
        out.append(char(4));
        put32(out, quint32(value.toInt()));
        break;
    case LevelOneWire::Long:
        out.append(char(8));
        put64(out, quint64(value.toLongLong()));
        break;
    case LevelOneWire::Byte:
        out.append(char(1));
        out.append(char(quint8(value.toInt())));
        break;
    default:
        // A kind of -1, which kindOf gives for a code outside the table, ends up here: the code
        // goes out with a length of zero and the value is dropped.
        out.append(char(0));
        break;
    }
}

QVector<LevelOneWire::Code> buildCodes()
{
    struct Range
    {
        int first, last, field, kind;
    };
    // Within a row, codes and field ids rise together, so code 4 in the row 3 to 5 is the field
    // right after eSymbol. This relies on the enum keeping those fields next to each other in this
    // order. Rows must stay ascending, because codes() promises that order. Codes 90 to 92 have no
    // row and are not sent.
    const Range ranges[] = {
        {1, 2, F::eTime, LevelOneWire::Long},
        {3, 5, F::eSymbol, LevelOneWire::Text},
        {6, 8, F::eMarketCapitalization, LevelOneWire::Long},
        {9, 10, F::ePERatio, LevelOneWire::Float},
        {11, 11, F::eSector, LevelOneWire::Text},
        {12, 14, F::eBid, LevelOneWire::Float},
        {15, 15, F::eVolume, LevelOneWire::Long},
        {16, 16, F::eTrades, LevelOneWire::Int},
        {17, 17, F::eTurnover, LevelOneWire::Float},
        {18, 18, F::eDayOpen, LevelOneWire::Float},
        {19, 19, F::ePrevDayClose, LevelOneWire::Float},
        {20, 20, F::eLow, LevelOneWire::Float},
        {21, 21, F::eHigh, LevelOneWire::Float},
        {22, 23, F::eNetChange, LevelOneWire::Float},
        {24, 24, F::eSpread, LevelOneWire::Float},
        {25, 26, F::eDailyVolatility, LevelOneWire::Float},
        {27, 32, F::e5DayHigh, LevelOneWire::Float},
        {33, 38, F::e5DayLow, LevelOneWire::Float},
        {39, 43, F::ePrevDayOpen, LevelOneWire::Float},
        {44, 47, F::eClose2DaysAgo, LevelOneWire::Float},
        {48, 53, F::e5SMA, LevelOneWire::Float},
        {54, 59, F::e5ADV, LevelOneWire::Float},
        {60, 65, F::e5ADR, LevelOneWire::Float},
        {66, 69, F::ePercChg5Mins, LevelOneWire::Float},
        {70, 75, F::ePercChg5Days, LevelOneWire::Float},
        {76, 77, F::eNewsCount, LevelOneWire::Int},
        {78, 78, F::e2DayLow, LevelOneWire::Float},
        {79, 79, F::e2DayHigh, LevelOneWire::Float},
        {80, 80, F::e2ADV, LevelOneWire::Float},
        {81, 81, F::e2ADR, LevelOneWire::Float},
        {82, 82, F::eNewsCount3Days, LevelOneWire::Int},
        {83, 83, F::eBidChange, LevelOneWire::Float},
        {84, 84, F::eBidSize, LevelOneWire::Int},
        {85, 85, F::eAskChange, LevelOneWire::Float},
        {86, 86, F::eAskSize, LevelOneWire::Int},
        {87, 87, F::eMMID, LevelOneWire::Text},
        {88, 88, F::eLastChangeTime, LevelOneWire::Long},
        {89, 89, F::eTradeSize, LevelOneWire::Long},
        {93, 93, F::eShortInterestRatio, LevelOneWire::Float},
        {94, 95, F::eIndustry, LevelOneWire::Text},
        {96, 97, F::eHalted, LevelOneWire::Byte},
        {98, 98, F::eStockType, LevelOneWire::Int},
        {99, 101, F::eFilingsCount, LevelOneWire::Int},
        {102, 104, F::eEarningsCount, LevelOneWire::Int},
        {105, 106, F::eHaltTime, LevelOneWire::Long},
    };
    QVector<LevelOneWire::Code> codes;
    for (const Range &r : ranges) {
        for (int c = r.first; c <= r.last; ++c)
            codes.append({c, r.field + c - r.first, r.kind});
    }
    return codes;
}

} // namespace

const QVector<LevelOneWire::Code> &LevelOneWire::codes()
{
    // Built on the first call and shared from then on, so the returned reference stays valid until
    // the program shuts down.
    static const QVector<Code> table = buildCodes();
    return table;
}

int LevelOneWire::kindOf(int code)
{
    for (const Code &c : codes()) {
        if (c.code == code)
            return c.kind;
    }
    return -1;
}

void LevelOneWire::appendHeader(QByteArray &out, quint16 recordCount)
{
    put16(out, recordCount);
}

void LevelOneWire::appendTrade(QByteArray &out, qint32 listingId, float price, qint32 size, qint32 time)
{
    out.append(char(1));
    put32(out, quint32(listingId));
    putFloat(out, price);
    put32(out, quint32(size));
    put32(out, quint32(time));
}

void LevelOneWire::appendQuote(QByteArray &out, qint32 listingId, float bid, float ask)
{
    out.append(char(2));
    put32(out, quint32(listingId));
    putFloat(out, bid);
    putFloat(out, ask);
}

void LevelOneWire::appendFieldRecords(QByteArray &out, qint32 listingId, const QVector<QVariant> &values, qint8 type)
{
    // The buffer may already hold other frames, so the length is patched relative to where this
    // one starts.
    const int start = out.size();
    out.append(char(type));
    put16(out, 0); // length, filled in below
    put32(out, quint32(listingId));
    for (const Code &c : codes()) {
        // A field beyond the end of the list or without a valid value is left out altogether,
        // which keeps "not known" distinct from a zero.
        if (c.field < values.size() && values.at(c.field).isValid())
            appendValue(out, c.code, c.kind, values.at(c.field));
    }
    // The three bytes of type and length are not counted, but the listing id is: a frame with one
    // Float record has a length of 4 + 7 = 11. The data pointer is fetched after the last append,
    // since growing the array may move it.
    const int length = out.size() - start - 3;
    qToBigEndian(quint16(length), out.data() + start + 1);
}

void LevelOneWire::appendRecords(QByteArray &out, qint32 listingId, const QVector<QPair<int, QVariant>> &records,
                                 qint8 type)
{
    const int start = out.size();
    out.append(char(type));
    put16(out, 0);
    put32(out, quint32(listingId));
    for (const auto &record : records)
        appendValue(out, record.first, kindOf(record.first), record.second);
    const int length = out.size() - start - 3;
    qToBigEndian(quint16(length), out.data() + start + 1);
}

void LevelOneWire::appendDayMarker(QByteArray &out)
{
    // Marker and keep-alive are field-record frames with no records, so their length of 4 covers
    // the id alone. The id tells them apart: all ones here, zero for the keep-alive.
    out.append(char(3));
    put16(out, 4);
    put32(out, 0xFFFFFFFFu);
}

void LevelOneWire::appendKeepAlive(QByteArray &out)
{
    out.append(char(3));
    put16(out, 4);
    put32(out, 0);
}

/*
 * Turns the server's byte stream into signals about stocks added, updated and removed. decode cuts
 * the stream into frames, each a two-byte big-endian length and a compressed payload; a payload
 * inflates to records split by a separator byte, and processPacket reads each record by fixed
 * offsets. Bytes of an unfinished frame are not stored here, so the caller must pass them again
 * together with what follows.
 */
#include "augurdataparser.h"

#include <bigendianreader.h>
#include <unzipper.h>

#include <QMetaType>

#include <stdexcept>

namespace {

constexpr char kRecordSeparator = 0x1F;
constexpr int kSymbolOffset = 1;
constexpr int kSymbolWidth = 12;
constexpr int kNumberWidth = 10;
constexpr int kCountWidth = 4;
constexpr int kEntryWidth = 20;
constexpr int kBuyTriggerOffset = 13;
constexpr int kSellTriggerOffset = 23;
constexpr int kUpTicksOffset = 33;
constexpr int kDownTicksOffset = 43;
constexpr int kPivotOffset = 53;
constexpr int kResistanceCountOffset = 64;
constexpr int kResistancesOffset = 68;

// The field has a fixed width and may be padded: text from the first NUL on is cut, then
// surrounding blanks are trimmed.
QString symbolAt(const QByteArray &record)
{
    QByteArray field = record.mid(kSymbolOffset, kSymbolWidth);
    const int nul = field.indexOf('\0');
    if (nul >= 0)
        field.truncate(nul);
    return QString::fromUtf8(field.trimmed());
}

// Hundredths of a currency unit, as the server sends prices.
double priceAt(const QByteArray &record, int offset)
{
    // "0000012345" gives 123.45. A field that is missing or not a number gives 0.
    return record.mid(offset, kNumberWidth).toDouble() / 100.0;
}

int integerAt(const QByteArray &record, int offset, int width = kNumberWidth)
{
    // A field past the record's end is empty and reads as 0, which processPacket relies on for its
    // level counts.
    return record.mid(offset, width).toInt(nullptr, 10);
}

constexpr int kMaxShortRecordLines = 20;

// The symbol as a log line may show it: the server's bytes could hold a line
// break or other control characters.
QString printable(QString text)
{
    for (QChar &c : text) {
        if (!c.isPrint())
            c = QLatin1Char('?');
    }
    return text;
}

} // namespace

QList<QPair<double, int>> AugurDataParser::levelsOf(const QByteArray &record, const QString &symbol,
                                                    const char *side, int offset, int count)
{
    QList<QPair<double, int>> levels;
    if (count <= 0)
        return levels;
    // An entry the record does not hold would read as a level at 0.00, one
    // the ladder would draw and the market events would take as real.
    const int held = record.size() > offset ? (record.size() - offset) / kEntryWidth : 0;
    if (count > held) {
        if (m_shortRecordsLogged < kMaxShortRecordLines) {
            ++m_shortRecordsLogged;
            emit logMessage(QStringLiteral("Augur record for %1 announces %2 %3 levels but holds %4; the missing "
                                           "levels are left out.")
                                .arg(printable(symbol))
                                .arg(count)
                                .arg(QLatin1String(side))
                                .arg(held));
            if (m_shortRecordsLogged == kMaxShortRecordLines)
                emit logMessage(QStringLiteral("Further short Augur records are not logged."));
        }
        count = held;
    }
    levels.reserve(count);
    for (int j = 0; j < count; ++j) {
        const int entry = offset + j * kEntryWidth;
        levels.append({priceAt(record, entry), integerAt(record, entry + kNumberWidth)});
    }
    return levels;
}

AugurDataParser::AugurDataParser()
{
    // Queued connections can carry the level lists of stockAdded only if this type is registered.
    qRegisterMetaType<QList<QPair<double, int>>>("QList<QPair<double, int>>");
}

quint64 AugurDataParser::getNumPacketsReceived() const
{
    return m_packetsReceived;
}

// Returns the number of bytes consumed. Given 10 bytes whose first frame has length 5, it handles
// 2 + 5 = 7; if the next length asks for more than the one byte left, it returns 7 and the last 3
// must come again.
int AugurDataParser::decode(const char *data, int size)
{
    const auto *bytes = reinterpret_cast<const uchar *>(data);
    int i = 0;
    // A read that ends inside a length or a payload leaves the frame for later.
    while (size - i >= 2) {
        const int length = BigEndianReader::be16(bytes + i);
        if (size - i - 2 < length)
            break;
        // A frame that does not inflate is skipped; the stream goes on.
        if (!processComressedPacket(QByteArray::fromRawData(data + i + 2, length)))
            emit logMessage(QStringLiteral("Augur data parser failed to read packet."));
        // Advancing before the stop check counts the frame just handled as consumed, so it is not
        // decoded twice.
        i += 2 + length;
        if (isStopRequested())
            break;
    }
    return i;
}

bool AugurDataParser::processComressedPacket(const QByteArray &payload)
{
    // Counts frames, including those that fail to inflate, and not the records inside them.
    ++m_packetsReceived;
    QByteArray records;
    try {
        records = Unzipper::gUncompress(payload, MaxFrameRecordsBytes);
    } catch (const std::exception &) {
        return false;
    }
    for (const QByteArray &record : records.split(kRecordSeparator))
        processPacket(record);
    return true;
}

void AugurDataParser::processPacket(const QByteArray &record)
{
    if (record.isEmpty())
        return;
    switch (record.at(0)) {
    case '1': {
        // The support block's position depends on the number of resistances. With 2 of them the
        // separator is at 68 + 2 * 20 = 108, the support count at 109 and the first support at
        // 113. The announced count is used, not the held one: if the record ends early, the
        // support count is read past its end as 0 and no supports are reported.
        const int resistanceCount = integerAt(record, kResistanceCountOffset, kCountWidth);
        const int separator = resistanceCount > 0 ? kResistancesOffset + kEntryWidth * resistanceCount
                                                  : kResistancesOffset;
        const int supportCount = integerAt(record, separator + 1, kCountWidth);
        const QString symbol = symbolAt(record);
        const QList<QPair<double, int>> resistances =
            levelsOf(record, symbol, "resistance", kResistancesOffset, resistanceCount);
        const QList<QPair<double, int>> supports =
            levelsOf(record, symbol, "support", separator + 1 + kCountWidth, supportCount);
        emit stockAdded(symbol, priceAt(record, kBuyTriggerOffset), priceAt(record, kSellTriggerOffset),
                        integerAt(record, kUpTicksOffset), integerAt(record, kDownTicksOffset),
                        priceAt(record, kPivotOffset), resistances, supports);
        break;
    }
    case '2':
        emit stockRemoved(symbolAt(record));
        break;
    case '3':
        emit stockUpdated(symbolAt(record), priceAt(record, kBuyTriggerOffset), priceAt(record, kSellTriggerOffset),
                          integerAt(record, kUpTicksOffset), integerAt(record, kDownTicksOffset));
        break;
    // Accepted without effect, so that it is not logged as an unknown type.
    case '4':
        break;
    default:
        emit logMessage(QStringLiteral("Unknown Augur packet type: %1").arg(QChar::fromLatin1(record.at(0))));
        break;
    }
}

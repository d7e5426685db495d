#include "augurdataparser.h"

#include <unzipper.h>

#include <QCoreApplication>
#include <QMetaType>
#include <QMutexLocker>
#include <QThread>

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
    return record.mid(offset, kNumberWidth).toDouble() / 100.0;
}

int integerAt(const QByteArray &record, int offset, int width = kNumberWidth)
{
    return record.mid(offset, width).toInt(nullptr, 10);
}

QList<QPair<double, int>> levelsAt(const QByteArray &record, int offset, int count)
{
    QList<QPair<double, int>> levels;
    if (count <= 0)
        return levels;
    levels.reserve(count);
    for (int j = 0; j < count; ++j) {
        const int entry = offset + j * kEntryWidth;
        levels.append({priceAt(record, entry), integerAt(record, entry + kNumberWidth)});
    }
    return levels;
}

} // namespace

AugurDataParser::AugurDataParser()
{
    qRegisterMetaType<QList<QPair<double, int>>>("QList<QPair<double, int>>");
}

void AugurDataParser::addData(const QByteArray &bytes)
{
    QMutexLocker locker(&m_mutex);
    m_pending.append(bytes);
}

void AugurDataParser::stop()
{
    m_stopRequested = true;
}

quint64 AugurDataParser::getNumPacketsReceived() const
{
    return m_packetsReceived;
}

void AugurDataParser::run()
{
    while (!m_stopRequested) {
        {
            QMutexLocker locker(&m_mutex);
            if (!m_pending.isEmpty()) {
                if (m_working.isEmpty())
                    m_working.swap(m_pending);
                else
                    m_working.append(m_pending);
                m_pending.clear();
            }
        }
        if (!processFrames())
            break;
        QThread::msleep(10);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    emit finished();
}

bool AugurDataParser::processFrames()
{
    const int size = m_working.size();
    const auto *bytes = reinterpret_cast<const uchar *>(m_working.constData());
    int i = 0;
    while (i < size) {
        const uint high = bytes[i];
        const uint low = i + 1 < size ? bytes[i + 1] : 0;
        m_frameLength = quint16((high << 8) | low);
        // A read that ends inside the length bytes leaves the frame for later too.
        if (i + 1 >= size || i + 2 + m_frameLength > size)
            break;
        const bool ok = processComressedPacket(i + 2, m_frameLength);
        i += 2 + m_frameLength;
        if (!ok) {
            emit logMessage(QStringLiteral("Augur data parser failed to read packet."));
            break;
        }
        if (m_stopRequested)
            return false;
    }
    if (m_stopRequested)
        return false;
    if (i >= size)
        m_working.clear();
    else if (i > 0)
        m_working.remove(0, i);
    return true;
}

bool AugurDataParser::processComressedPacket(int start, int length)
{
    ++m_packetsReceived;
    QByteArray payload;
    try {
        payload = Unzipper::gUncompress(m_working.mid(start, length));
    } catch (const std::exception &) {
        return false;
    }
    const QList<QByteArray> records = payload.split(kRecordSeparator);
    for (const QByteArray &record : records)
        processPacket(record);
    return true;
}

void AugurDataParser::processPacket(const QByteArray &record)
{
    if (record.isEmpty())
        return;
    switch (record.at(0)) {
    case '1': {
        const int resistanceCount = integerAt(record, kResistanceCountOffset, kCountWidth);
        const int separator = resistanceCount > 0 ? kResistancesOffset + kEntryWidth * resistanceCount
                                                  : kResistancesOffset;
        const int supportCount = integerAt(record, separator + 1, kCountWidth);
        emit stockAdded(symbolAt(record), priceAt(record, kBuyTriggerOffset), priceAt(record, kSellTriggerOffset),
                        integerAt(record, kUpTicksOffset), integerAt(record, kDownTicksOffset),
                        priceAt(record, kPivotOffset), levelsAt(record, kResistancesOffset, resistanceCount),
                        levelsAt(record, separator + 1 + kCountWidth, supportCount));
        break;
    }
    case '2':
        emit stockRemoved(symbolAt(record));
        break;
    case '3':
        emit stockUpdated(symbolAt(record), priceAt(record, kBuyTriggerOffset), priceAt(record, kSellTriggerOffset),
                          integerAt(record, kUpTicksOffset), integerAt(record, kDownTicksOffset));
        break;
    case '4':
        break;
    default:
        emit logMessage(QStringLiteral("Unknown Augur packet type: %1").arg(QChar::fromLatin1(record.at(0))));
        break;
    }
}

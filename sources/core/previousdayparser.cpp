#include "previousdayparser.h"

#include "listingdatastore.h"
#include "peruserfile.h"
#include "settings.h"
#include "simplelistingfieldenum.h"
#include "storevalues.h"
#include "technicalconstants.h"
#include "timezone.h"
#include "utilities.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>

#include <cmath>
#include <cstring>

using F = SimpleListingFieldEnum;

namespace {

const QString DateKey = QStringLiteral("previousDayDate");
const QString DateFormat = QStringLiteral("dd_MM_yyyy_HH_mm_ss");
const QString Header = QStringLiteral("BINARYDATA");
constexpr qint32 FileVersion = 1;

// Value tags: the QVariant type numbers, cut to 8 bits.
constexpr qint8 TagInvalid = 0;
constexpr qint8 TagInt = 2;
constexpr qint8 TagUInt = 4;
constexpr qint8 TagString = 10;
constexpr qint8 TagFloat = 38;

constexpr quint32 NullStringLength = 0xFFFFFFFFu;

// Writes exactly what QDataStream (version 17, big endian, double precision)
// writes for these types, without its per-value device calls.
class Encoder
{
public:
    explicit Encoder(QByteArray &out) : m_out(out) {}

    void int8(qint8 value) { m_out.append(char(value)); }
    void int32(qint32 value) { raw(qToBigEndian(quint32(value))); }
    void real(double value)
    {
        quint64 bits;
        std::memcpy(&bits, &value, sizeof bits);
        raw(qToBigEndian(bits));
    }
    void string(const QString &text)
    {
        if (text.isNull()) {
            raw(qToBigEndian(NullStringLength));
            return;
        }
        raw(qToBigEndian(quint32(text.size()) * 2));
        const int at = m_out.size();
        m_out.resize(at + text.size() * 2);
        qToBigEndian<quint16>(text.utf16(), text.size(), m_out.data() + at);
    }

private:
    template <typename T>
    void raw(T bigEndian)
    {
        m_out.append(reinterpret_cast<const char *>(&bigEndian), sizeof bigEndian);
    }

    QByteArray &m_out;
};

// Reads the same encoding, refusing to run past the end of the data.
class Decoder
{
public:
    explicit Decoder(const QByteArray &data)
        : m_at(reinterpret_cast<const uchar *>(data.constData()))
        , m_end(m_at + data.size())
    {
    }

    bool ok() const { return m_ok; }
    bool atEnd() const { return m_at >= m_end; }

    qint8 int8()
    {
        if (!take(1))
            return 0;
        return qint8(m_at[-1]);
    }
    qint32 int32() { return qint32(uint32()); }
    quint32 uint32()
    {
        if (!take(4))
            return 0;
        return qFromBigEndian<quint32>(m_at - 4);
    }
    double real()
    {
        if (!take(8))
            return 0.0;
        const quint64 bits = qFromBigEndian<quint64>(m_at - 8);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    QString string()
    {
        const quint32 bytes = uint32();
        if (!m_ok || bytes == NullStringLength)
            return QString();
        if ((bytes & 1u) || !take(bytes)) {
            m_ok = false;
            return QString();
        }
        QString text(int(bytes / 2), Qt::Uninitialized);
        qFromBigEndian<quint16>(m_at - bytes, int(bytes / 2), text.data());
        return text;
    }

private:
    bool take(quint64 count)
    {
        if (!m_ok || quint64(m_end - m_at) < count) {
            m_ok = false;
            return false;
        }
        m_at += count;
        return true;
    }

    const uchar *m_at;
    const uchar *m_end;
    bool m_ok = true;
};

double toDouble(const Variant &value)
{
    switch (value.kind()) {
    case Variant::Float:
        return double(value.rawFloat());
    case Variant::Long:
        return double(value.rawLong());
    case Variant::Double:
        return value.asDouble();
    default:
        return double(value.asInt());
    }
}

// The market rule of the initial-data processor turns codes into names; the
// file holds the names, so they go back in as the codes they came from.
QString marketCodeOf(const QString &name)
{
    if (name == F::getMarketName(F::NASDAQ))
        return QStringLiteral("NSD");
    if (name == F::getMarketName(F::NYSE))
        return QStringLiteral("NYE");
    if (name == F::getMarketName(F::AMEX))
        return QStringLiteral("AMX");
    if (name == F::getMarketName(F::OTCBB))
        return QStringLiteral("OBB");
    if (name == QLatin1String("OTCPK"))
        return QStringLiteral("OTO");
    if (name == F::getMarketName(F::PINKSHEETS))
        return QString(QLatin1String(""));
    return name;
}

} // namespace

PreviousDayParser::PreviousDayParser(ListingDatastore *datastore)
    : m_datastore(datastore)
{
}

PreviousDayParser::~PreviousDayParser()
{
    waitForWrite();
}

void PreviousDayParser::waitForWrite()
{
    m_writeTask.waitForFinished();
}

PreviousDayParser::MarketDay PreviousDayParser::marketDay()
{
    MarketDay day;
    day.now = TimeZone::currentMarketWallTime();
    // The market day turns at the pre-market start on the New York date.
    day.boundary = QDateTime(day.now.date(), PRE_MARKET_START_TIME, Qt::UTC);
    day.previousBoundary = day.boundary.addDays(-1);
    return day;
}

QDateTime PreviousDayParser::storedDate()
{
    Settings settings(Utilities::getMainSettingsFilePath());
    const QString text = settings.value(DateKey, QStringLiteral("01_01_2001")).toString();
    // Date and time parsed apart and kept as a plain wall-clock value: a New
    // York time need not exist in the local zone.
    if (text.size() != DateFormat.size())
        return QDateTime();
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("dd_MM_yyyy"));
    const QTime time = QTime::fromString(text.mid(11), QStringLiteral("HH_mm_ss"));
    if (!date.isValid() || !time.isValid() || text.at(10) != QLatin1Char('_'))
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

qint64 PreviousDayParser::fileSize()
{
    return QFileInfo(Utilities::getPrevDayDataFilePath()).size();
}

bool PreviousDayParser::checkPreviousDayData()
{
    const MarketDay day = marketDay();
    const QDateTime stored = storedDate();
    const bool goodDate = stored.isValid()
        && ((day.boundary < day.now && day.boundary < stored)
            || (day.now < day.boundary && day.previousBoundary < stored));
    if (goodDate && fileSize() != 0) {
        qDebug() << "Good date, read from file.";
        return true;
    }
    if (goodDate) {
        qDebug() << "File doesn't exist, pull from server.";
        return false;
    }
    qDebug() << "Bad date, pull from server.";
    return false;
}

bool PreviousDayParser::readData()
{
    QElapsedTimer timer;
    timer.start();
    const QString path = Utilities::getPrevDayDataFilePath();
    // What a save cut short left beside the file goes first: it is as large
    // as the file.
    PerUserFile::removeLeftoverTemporaries(QFileInfo(path).absolutePath(), {QFileInfo(path).fileName()});
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    file.close();

    Decoder in(bytes);
    const QString header = in.string();
    const qint32 version = in.int32();
    if (!in.ok() || header.compare(Header, Qt::CaseInsensitive) != 0 || version != FileVersion) {
        qWarning().noquote() << QStringLiteral("The previous day data file is not in the expected format; "
                                               "it will be written anew.");
        m_badFile = true;
        return false;
    }

    FieldValueMap values;
    values.reserve(256);
    while (!in.atEnd()) {
        values.clear();
        const ListingId listingId(in.int32());
        for (int id = 0; id < F::eCount; ++id) {
            const qint8 tag = in.int8();
            switch (tag) {
            case TagInt:
                values.insert(F::Type(id), QVariant(in.int32()));
                break;
            case TagUInt:
                values.insert(F::Type(id), QVariant(in.uint32()));
                break;
            case TagFloat: {
                const double number = in.real();
                if (id >= F::eTime && id <= F::eSSRTime) {
                    // Times, volumes and share counts keep every digit.
                    if (StoreValues::fitsLong(number))
                        values.insert(F::Type(id), QVariant(qlonglong(std::llround(number))));
                } else {
                    values.insert(F::Type(id), QVariant(float(number)));
                }
                break;
            }
            case TagInvalid:
                // A null value stays null: nothing is derived from it.
                in.string();
                break;
            default:
                values.insert(F::Type(id), QVariant(in.string()));
                break;
            }
        }
        if (!in.ok()) {
            // A record cut short or a text running past the end: what was
            // read before it is kept, the servers send the rest.
            qWarning().noquote() << QStringLiteral("The previous day data file is damaged after %1 bytes; "
                                                   "it will be written anew.")
                                        .arg(bytes.size());
            m_badFile = true;
            return false;
        }

        // Sector ids hold within one run only; the name the file holds gives
        // this run's id for the same sector.
        if (values.contains(F::eSector))
            values.insert(F::eSector, QVariant(values.value(F::eSectorName).toString()));
        const auto market = values.find(F::eMarket);
        if (market != values.end()) {
            const QString name = market->toString();
            if (name.isEmpty())
                values.erase(market);
            else
                *market = QVariant(marketCodeOf(name));
        }
        m_datastore->setValues(values, listingId, 1);
    }

    emit logMessage(QStringLiteral("Reading previous day data took: ") + QString::number(timer.elapsed())
                    + QStringLiteral(" ms"));
    return true;
}

void PreviousDayParser::writeData()
{
    const MarketDay day = marketDay();
    const QDateTime stored = storedDate();
    const bool due = !stored.isValid() || (day.boundary < day.now && stored < day.boundary);
    if (due) {
        startWrite(TimeZone::currentMarketWallTime().toString(DateFormat));
        return;
    }
    Utilities::checkSaveLocation();
    if (fileSize() == 0 || m_badFile)
        startWrite(QString());
}

void PreviousDayParser::startWrite(const QString &dateToStore)
{
    // One writer at a time on the file.
    waitForWrite();
    // Copied here, record by record under their locks: the task then needs
    // neither the store nor its locks, whatever outlives what.
    const Records records = m_datastore->copyPrevDayData();
    auto task = [this, records, dateToStore] { saveStreamAsync(records, dateToStore); };
    m_writeTask = QtConcurrent::run(QThreadPool::globalInstance(), std::move(task));
}

QByteArray PreviousDayParser::encode(const Records &records)
{
    QByteArray bytes;
    // Tag and 8-byte payload per numeric value, a short text per text field.
    bytes.reserve(32 + records.size() * (4 + 163 * 9 + 7 * 24));
    Encoder out(bytes);
    out.string(Header);
    out.int32(FileVersion);
    for (const auto &entry : records) {
        const ListingData &record = entry.second;
        out.int32(entry.first.toInt());
        for (int id = 0; id < F::eSymbol; ++id) {
            const Variant &value = record.getSimpleFieldVariant(id);
            if (value.isNull()) {
                out.int8(TagInvalid);
                out.string(QString());
            } else {
                out.int8(TagFloat);
                out.real(toDouble(value));
            }
        }
        for (int id = F::eSymbol; id < F::eCount; ++id) {
            out.int8(TagString);
            out.string(record.getSimpleFieldString(id));
        }
    }
    return bytes;
}

void PreviousDayParser::saveStreamAsync(const Records &records, const QString &dateToStore)
{
    QElapsedTimer timer;
    timer.start();
    const QString path = Utilities::getPrevDayDataFilePath();
    // Owner-only and replaced whole, as every file of the save folder.
    QString error;
    if (!PerUserFile::write(path, encode(records), &error, PerUserFile::FailureLog::ByCaller)) {
        qWarning().noquote() << QStringLiteral("Cannot write the previous day data file %1: %2").arg(path, error);
        return;
    }
    // Only a file that is really there makes the day's data current.
    if (!dateToStore.isEmpty()) {
        Settings settings(Utilities::getMainSettingsFilePath());
        settings.setValue(DateKey, dateToStore);
    }
    emit logMessage(QStringLiteral("Saving previous day data took: ") + QString::number(timer.elapsed())
                    + QStringLiteral(" ms"));
}

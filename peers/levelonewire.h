#pragma once

#include <QByteArray>
#include <QVariant>
#include <QVector>

// The server side of the Level I byte stream: the wire codes it sends and the
// frames it writes, all numbers big-endian.
class LevelOneWire
{
public:
    enum Kind { Text = 0, Float = 1, Int = 2, Long = 3, Byte = 4 };

    struct Code
    {
        int code;
        int field; // SimpleListingFieldEnum::Type
        int kind;
    };

    LevelOneWire() = delete;

    // Every wire code the server sends, ascending.
    static const QVector<Code> &codes();

    // The stream header counts the initial records in 16 bits.
    static constexpr int MaxRecordCount = 0xFFFF;
    static void appendHeader(QByteArray &out, quint16 recordCount);
    // Trade time in milliseconds since New York midnight.
    static void appendTrade(QByteArray &out, qint32 listingId, float price, qint32 size, qint32 time);
    static void appendQuote(QByteArray &out, qint32 listingId, float bid, float ask);
    // One field-record frame of every wire code whose field holds a valid
    // value in values (indexed by field id). Texts longer than a record can
    // hold are cut.
    static void appendFieldRecords(QByteArray &out, qint32 listingId, const QVector<QVariant> &values, qint8 type = 3);
    // A field-record frame of the given (wire code, value) pairs, in order.
    static void appendRecords(QByteArray &out, qint32 listingId, const QVector<QPair<int, QVariant>> &records,
                              qint8 type = 3);
    static void appendDayMarker(QByteArray &out);
    // A frame that carries nothing but keeps the client's watchdog fed.
    static void appendKeepAlive(QByteArray &out);

    static int kindOf(int code); // -1 when the server does not send the code
};

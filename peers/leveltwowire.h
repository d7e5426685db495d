#pragma once

#include <QByteArray>
#include <QVector>

// The server side of the Level II byte stream: the frames it writes, all
// numbers big-endian.
class LevelTwoWire
{
public:
    // Frames written back to back, with where each one ends, so a writer can
    // split the bytes at frame boundaries.
    struct Frames
    {
        QByteArray bytes;
        QVector<int> ends;

        int count() const { return ends.size(); }
        bool isEmpty() const { return ends.isEmpty(); }
        void clear()
        {
            bytes.clear();
            ends.clear();
        }
        void append(const Frames &other);
        void close() { ends.append(bytes.size()); }
    };

    LevelTwoWire() = delete;

    // One market maker's two sides (type 3), the bid first. The MMID is
    // written as given (Latin-1 bytes, at most 255), padding and all.
    static void appendBothSides(Frames &out, qint32 listingId, float bidPrice, qint32 bidSize, float askPrice,
                                qint32 askSize, const QByteArray &mmid);
    // One side (type 4); any non-zero side byte means the bid.
    static void appendOneSide(Frames &out, qint32 listingId, quint8 side, float price, qint32 size,
                              const QByteArray &mmid);
    // A frame of a type the client does not read: type, body length, the
    // listing id and then rest.
    static void appendOther(Frames &out, qint8 type, qint32 listingId, const QByteArray &rest);
    // A frame that carries nothing but keeps the client's watchdog fed.
    static void appendKeepAlive(Frames &out);
};

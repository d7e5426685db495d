#pragma once

#include <listingid.h>
#include <streamdecoder.h>

#include <QByteArray>
#include <QString>

#include <array>
#include <atomic>

class ListingDatastore;

// Decodes the byte stream of the Level II connection on a thread of its own
// and emits one level2DataArrived per side of a market maker's quote.
class Level2DataParser : public StreamDecoder
{
    Q_OBJECT
public:
    explicit Level2DataParser(ListingDatastore *datastore);
    ~Level2DataParser() override;

    qint64 getNumPacketsReceived() const;

    int decode(const char *data, int size) override;

signals:
    // bidAsk is the price of the side that bid names (true bid, false ask).
    void level2DataArrived(ListingId listingId, QString mmid, float bidAsk, bool bid, int size);

private:
    void decodeFrame(const uchar *body, int length, qint8 type);
    QString mmidText(const uchar *text, int length);

    ListingDatastore *datastore;
    std::atomic<qint64> packetsReceived{0};

    // The same few hundred MMIDs repeat all day; keeping their texts spares
    // an allocation per quote. Direct-mapped, so its size is fixed whatever
    // the stream holds. Decoder thread only.
    struct CachedMmid
    {
        quint64 key = 0; // the bytes and their count; 0 is never a key
        QString text;
    };
    std::array<CachedMmid, 512> mmidCache;
};

#pragma once

#include <listingid.h>
#include <runnable.h>

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include <array>
#include <atomic>

class ListingDatastore;

// Cuts the byte stream of the Level II connection into frames on a thread of
// its own and emits one level2DataArrived per side of a market maker's quote.
// The socket thread only appends bytes (addData).
class Level2DataParser : public Runnable
{
    Q_OBJECT
public:
    explicit Level2DataParser(ListingDatastore *datastore);
    ~Level2DataParser() override;

    // Any thread. Ends the decoding loop: at once when it sleeps, otherwise
    // after the frame being decoded.
    void stop();
    // Any thread. Stops the loop and then ends the decoder's thread, deleting
    // the decoder there (its connection calls this when it goes).
    void finish();

    void addData(const QByteArray &data);
    qint64 getNumPacketsReceived() const;

    // Decodes every whole frame at the start of data, on the calling thread,
    // and returns the number of bytes consumed. The decoding loop runs on it;
    // the benchmark drives it directly.
    int decode(const char *data, int size);

public slots:
    void run() override;

signals:
    // bidAsk is the price of the side that bid names (true bid, false ask).
    void level2DataArrived(ListingId listingId, QString mmid, float bidAsk, bool bid, int size);

private:
    void decodeFrame(const uchar *body, int length, qint8 type);
    QString mmidText(const uchar *text, int length);

    QByteArray incoming;
    QByteArray buffer;
    QMutex bufferMutex;
    QWaitCondition dataArrived;
    ListingDatastore *datastore;
    std::atomic<bool> running{false};
    std::atomic<bool> stopRequested{false};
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

#pragma once

#include <fieldinfo.h>
#include <datapacket.h>
#include <listingid.h>
#include <runnable.h>

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QWaitCondition>

#include <atomic>
#include <vector>

class ListingDatastore;

// Cuts the byte stream of one Level I connection into frames and decodes them
// on a thread of its own. The socket thread only appends bytes (addData); all
// results leave as queued signals. Packets leave by the batch: all those
// decoded from one read, at most MaxBatchSize at a time.
class LiveDataParser : public Runnable
{
    Q_OBJECT
public:
    // Bounds the latency and the memory of one hand-over while the stream
    // runs flat out.
    static constexpr int MaxBatchSize = 2048;

    LiveDataParser(ListingDatastore *datastore, int instance);
    ~LiveDataParser() override;

    // Any thread. Ends the decoding loop: at once when it sleeps, otherwise
    // after the frame being decoded.
    void stop();
    // Any thread. Stops the loop and then ends the decoder's thread, deleting
    // the decoder there (its connection calls this when it goes).
    void finish();

    void addData(const QByteArray &data);
    void setQMFieldTodayTranslationMap(QHash<int, FieldInfo> map);
    void setReceivePreviousDayData(bool previousDay);
    void subscribeForListing(const ListingId &id, bool subscribe);

    qint64 getInitialDataListingsReceived() const;
    int getInitialDataSize() const;
    qint64 getNumPacketsReceived() const;

    // Decodes every whole frame at the start of data, on the calling thread,
    // emits the packets and returns the number of bytes consumed. The
    // decoding loop runs on it; benchmarks and the fuzzer drive it directly.
    int decode(const char *data, int size);

public slots:
    void run() override;

signals:
    void initialDataSize(int instance, int size);
    // Emitted right before the batch that starts with the packet that
    // completed the initial data.
    void initialDataReceived(int instance);
    // For a subscribed listing; may come ahead of the batch holding the trade.
    void tradeOccurred(int instance, ListingId lid, float price, int size, qint64 time);
    // Decoded packets in stream order; never empty.
    void packetsDecoded(DataPacketBatch packets);

private:
    void decodeFrame(const uchar *body, int length, qint8 type);
    void emitBatch();

    QByteArray buffer;
    QByteArray incoming;
    QMutex bufferMutex;
    QWaitCondition dataArrived;
    int instance;
    std::atomic<qint64> initialDataListingsReceived{0};
    std::atomic<int> announcedSize{0};
    QHash<int, FieldInfo> translationMap;
    // The same map as a table indexed by wire code, for the per-record lookup.
    std::vector<FieldInfo> codeTable;
    ListingDatastore *datastore;
    bool initialDataComplete = false;
    std::atomic<bool> running{false};
    std::atomic<bool> stopRequested{false};
    bool initialSizeRead = false;
    std::atomic<quint8> day{0};
    QHash<int, ListingId> tradeSubscriptions;
    QMutex tradeSubscriptionsMutex;
    // Size of tradeSubscriptions, so a trade needs no lock while none is wanted.
    std::atomic<int> subscriptionCount{0};
    std::atomic<qint64> packetsReceived{0};
    // Decoded and not yet emitted; decoder thread only.
    DataPacketBatch batch;
};

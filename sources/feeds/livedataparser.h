#pragma once

#include <fieldinfo.h>
#include <datapacket.h>
#include <listingid.h>
#include <streamdecoder.h>

#include <QByteArray>
#include <QHash>
#include <QMutex>

#include <atomic>
#include <vector>

class ListingDatastore;

// Decodes the byte stream of one Level I connection on a thread of its own;
// all results leave as queued signals. Packets leave by the batch: all those
// decoded from one read, at most MaxBatchSize at a time.
class LiveDataParser : public StreamDecoder
{
    Q_OBJECT
public:
    // Bounds the latency and the memory of one hand-over while the stream
    // runs flat out.
    static constexpr int MaxBatchSize = 2048;

    LiveDataParser(ListingDatastore *datastore, int instance);
    ~LiveDataParser() override;

    void setQMFieldTodayTranslationMap(QHash<int, FieldInfo> map);
    void setReceivePreviousDayData(bool previousDay);
    void subscribeForListing(const ListingId &id, bool subscribe);

    qint64 getInitialDataListingsReceived() const;
    int getInitialDataSize() const;
    qint64 getNumPacketsReceived() const;

    // Also emits the packets of the frames decoded.
    int decode(const char *data, int size) override;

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

    int instance;
    std::atomic<qint64> initialDataListingsReceived{0};
    std::atomic<int> announcedSize{0};
    QHash<int, FieldInfo> translationMap;
    // The same map as a table indexed by wire code, for the per-record lookup.
    std::vector<FieldInfo> codeTable;
    ListingDatastore *datastore;
    bool initialDataComplete = false;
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

#pragma once

#include <datapacketbatch.h>
#include <fieldinfo.h>
#include <listingid.h>
#include <streamdecoder.h>

#include <QByteArray>
#include <QHash>
#include <QMutex>

#include <atomic>
#include <vector>

class ListingDatastore;

class DataPacketPool;

// Decodes the byte stream of one Level I connection on a thread of its own;
// all results leave as queued signals. Packets leave by the batch: all those
// decoded from one read, at most MaxBatchSize packets (or about
// MaxBatchValues values) at a time. The batches come from the decoder's own
// pool and go back to it once their packets have been applied, so a warm
// decoder allocates nothing per packet.
class LiveDataParser : public StreamDecoder
{
    Q_OBJECT
public:
    // Bound the latency and the memory of one hand-over while the stream
    // runs flat out; an initial-data record holds a hundred values or so.
    static constexpr int MaxBatchSize = 2048;
    static constexpr int MaxBatchValues = 8192;

    LiveDataParser(ListingDatastore *datastore, int instance);
    ~LiveDataParser() override;

    // At most this many batches out at once (decoded and not yet given back
    // by their last holder); a decoder ahead of its consumers waits for them
    // instead of piling up packets. 0, the default, sets no bound: then the
    // batches may be held as long as wanted (tests keep them). Before the
    // decoder starts. The default holds several milliseconds of a flood, so
    // that a thread of the road that loses its core for a moment (a busy or
    // shared machine) does not hold up the others at once.
    static constexpr int DefaultBatchesInFlight = 64;
    // Empty batches kept for reuse: as many as may be out, so that a
    // stream at its bound never frees a batch only to allocate (and fault
    // in, and grow) a new one a moment later.
    static constexpr int KeptBatches = DefaultBatchesInFlight;
    void setMaxBatchesInFlight(int batches);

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
    // Emitted right before the batch that holds the packet that completed
    // the initial data, and nothing else.
    void initialDataReceived(int instance);
    // Decoded packets in stream order; never empty. The trades of the
    // listings subscribed for trades are marked in the batch
    // (DataPacketBatch::subscribedTrade): they travel with it instead of as
    // a queued signal each.
    void packetsDecoded(DataPacketBatchPtr packets);

protected:
    void onStopRequested() override;

private:
    void acquireBatch();
    void decodeFrame(const uchar *body, int length, qint8 type);
    void decodeRecords(const uchar *body, int length);
    void emitBatch();
    void publishFrameCount(qint64 &frames);

    int instance;
    std::atomic<qint64> initialDataListingsReceived{0};
    std::atomic<int> announcedSize{0};
    QHash<int, FieldInfo> translationMap;
    // The same map as a table indexed by wire code, for the per-record
    // look-up: the field (-1 for a code the map lacks), the kind of value it
    // is stored as and, for a number, how many bytes it is read from.
    struct WireCode
    {
        qint16 field = -1;
        quint8 kind = 0;   // PacketValue::Kind
        quint8 width = 0;  // 0: a text, or a kind nobody knows
        int wireKind = 0;  // FieldInfo::Kind
    };
    std::vector<WireCode> codeTable;
    ListingDatastore *datastore;
    bool initialDataComplete = false;
    bool initialSizeRead = false;
    std::atomic<quint8> day{0};
    QHash<int, ListingId> tradeSubscriptions;
    QMutex tradeSubscriptionsMutex;
    // Moves on (under the mutex) with every change of tradeSubscriptions.
    // The decoder keeps a copy of the subscribed ids and takes the mutex only
    // when this has moved, so a trade costs no lock while the set stays.
    std::atomic<quint64> subscriptionRevision{0};
    // The subscribed listing numbers, as the decoder looks them up once per
    // trade: open addressing in a power-of-two table at most half full, so a
    // miss (nearly every trade) ends at the first or second slot, with no
    // division and no chain to follow. 0 marks a free slot; a trade of
    // listing 0 is never looked up.
    class ListingNumberSet
    {
    public:
        void assign(const QList<int> &numbers);
        bool contains(qint32 number) const
        {
            if (m_slots.empty())
                return false;
            for (quint32 slot = (quint32(number) * 0x9E3779B1u) >> m_shift;; slot = (slot + 1) & m_mask) {
                const qint32 held = m_slots[slot];
                if (held == number)
                    return true;
                if (held == 0)
                    return false;
            }
        }

    private:
        std::vector<qint32> m_slots;
        quint32 m_mask = 0;
        int m_shift = 32;
    };
    // Decoder thread only: the copy and the revision it was taken at.
    ListingNumberSet subscribedIds;
    quint64 subscribedIdsRevision = 0;
    void refreshSubscribedIds();
    std::atomic<qint64> packetsReceived{0};
    // Where the batches come from; closed (not deleted) with the decoder,
    // since batches may still be on their way.
    DataPacketPool *pool;
    int maxBatchesInFlight = 0;
    // Decoded and not yet emitted; decoder thread only.
    DataPacketBatchPtr batch;
};

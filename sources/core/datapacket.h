#pragma once

#include <QMetaType>
#include <QSharedPointer>
#include <QVector>

#include "fieldvaluemap.h"
#include "listingid.h"

// One decoded Level I record. Created by a decoder thread and handed to the
// GUI thread as DataPacketPtr; nobody writes to it once it has been emitted.
struct DataPacket
{
    enum PacketType : qint32 { Trade = 1, Quote = 2 };

    FieldValueMap values;
    // ListingDatastore::Day: 0 today, 1 the previous trading day.
    qint32 day = 0;
    // Trade, Quote, or any other value for a set of field records.
    qint32 type = 0;
    ListingId listingId;
};

using DataPacketPtr = QSharedPointer<DataPacket>;

// Packets in the order they were decoded. Live packets cross threads by the
// batch: one queued call per batch instead of one per packet, which at a
// million packets a second is most of the cost of the hand-over.
using DataPacketBatch = QVector<DataPacketPtr>;

Q_DECLARE_METATYPE(DataPacket)
Q_DECLARE_METATYPE(DataPacketPtr)
Q_DECLARE_METATYPE(DataPacketBatch)

#pragma once

// What the tests of the listing store and its real-time processor share:
// the standing clock, a trade as the Level I feed sends it, and a wait for
// the processor's queue.

#include "fixedclock.h"
#include "storetestaccess.h"

#include <listingdatastore.h>
#include <realtimedataprocessor.h>
#include <simplelistingfieldenum.h>

#include <QtTest>

namespace StoreTestHooks {

using namespace FixedClock;

inline FieldValueMap trade(float price, int size, qint64 time)
{
    return {{SimpleListingFieldEnum::eLast, price},
            {SimpleListingFieldEnum::eTradeSize, size},
            {SimpleListingFieldEnum::eTime, qlonglong(time)}};
}

// True once the processor, and each of its lanes, has applied every packet
// sent before.
inline bool drainProcessor(ListingDatastore &store)
{
    RealTimeDataProcessor *processor = StoreAccess::realTimeDataProcessor(store);
    return QMetaObject::invokeMethod(processor, [processor] { processor->waitForLanes(); },
                                     Qt::BlockingQueuedConnection);
}

// The same wait, failing the running test when the processor is gone.
inline void drain(ListingDatastore &store)
{
    QVERIFY(drainProcessor(store));
}

} // namespace StoreTestHooks

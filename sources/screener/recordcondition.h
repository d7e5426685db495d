#pragma once

#include <filtercondition.h>

class ListingData;
class ListingId;

// A condition decided by the listing's record of today alone. A pass over
// the market asks every node of a tree about the same listing; these nodes
// let the tree read that record once, under one read lock, rather than once
// per node with the store's lock and lookup each time.
//
// filterRecord reads the record only and never calls into the store: its
// caller holds the record's read lock. Where decidedByRecord is true it
// answers what filter answers for today while the record stays as it is.
// A condition that also reads the previous day's table (an operand named
// "Yesterday ...") is not decided by today's record: callers ask its filter,
// which reads each operand from its own day's table, and its filterRecord
// passes nothing rather than read today's values in their place.
class RecordCondition : public FilterCondition
{
public:
    virtual bool filterRecord(const ListingId &listingId, const ListingData &record) const = 0;
    // Whether filterRecord decides this condition; a list only when all of
    // its own conditions are decided so.
    virtual bool decidedByRecord() const { return true; }

protected:
    RecordCondition() = default;
};

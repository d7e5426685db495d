#pragma once

#include <QList>
#include <QMetaType>
#include <QSharedPointer>
#include <QVector>

#include <livedataitem.h>

// One decision of a news scan's listing filter worker about one listing.
struct FilterAction
{
    enum Type : int {
        Rejected = 1, // stopped passing; its row was removed
        Accepted = 2, // started passing; it got a row
        Kept = 3      // still passes
    };

    // 0 for an accepted listing, the listing's row before removal otherwise;
    // -1 for a listing let go that was taken in when offered and had no row.
    int row = 0;
    QSharedPointer<LiveDataItem> item;
    // For an accepted listing, the fields that changed in the batch.
    QList<int> changedFields;
    int type = 0;
    // The filter's generation the decision was made under: a decision made
    // before the condition changed or the rows were cleared is not applied.
    quint64 generation = 0;

    // A worker's batch, in decision order.
    using Actions = QVector<FilterAction>;
};

Q_DECLARE_METATYPE(FilterAction::Actions)

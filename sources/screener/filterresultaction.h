#pragma once

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QSharedPointer>
#include <QVariant>
#include <QVector>

#include <changedvalues.h>
#include <livedataitem.h>
#include <livedatamodel.h>

// One row action of a screener result table, as its worker sends it: insert
// a new row, remove a row, or refresh a row and perhaps move it. Positions
// refer to the row list as it stands after the earlier actions of the same
// vector.
//
// The worker never touches the cells of the table's rows: an action carries
// the listing's changed values, and the table writes them into the row's
// cells on the GUI thread. The row object of an insert is made by the worker
// and not touched by it once sent.
struct FilterResultAction
{
    enum Type : int { Update = 0, Remove = 1, Insert = 2 };

    // The row the action addresses: the insertion row, the row to remove,
    // or the row of the refreshed listing.
    int row = -1;
    // For an update, and for a removal while removals are held (the row
    // stays until the hold ends), the row the listing occupies afterwards
    // (row when it stays); -1 for inserts and other removals.
    int newRow = -1;
    QSharedPointer<LiveDataItem> item;
    // The fields that changed in the batch (inserts, updates and held
    // removals).
    QList<int> changedFields;
    int type = Update;

    // The changed fields' latest values, for the table to write into the
    // row's cells.
    ChangedFields changedValues;
    // The sort value the worker placed the row by; the table keeps it for
    // the worker's next batch.
    LiveDataModel::SortValue sortValue;

    using Actions = QVector<FilterResultAction>;
};

Q_DECLARE_METATYPE(FilterResultAction::Actions)

#pragma once

#include <QMetaType>
#include <QVector>

// One listing's individual trades as parallel columns, in ascending time;
// element i of every column is trade i.
struct HistoricalTimeAndSalesData
{
    QVector<float> price;
    QVector<float> volume; // whole share counts, held as floats
    QVector<qint64> time;  // ms since the epoch
};

Q_DECLARE_METATYPE(HistoricalTimeAndSalesData)

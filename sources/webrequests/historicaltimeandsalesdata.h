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

// Registers the type's name for queued signals, once: a registration looks
// the name up under a lock, which every request made on a listing switch
// paid again.
inline void registerHistoricalTimeAndSalesDataType()
{
    static const int id = qRegisterMetaType<HistoricalTimeAndSalesData>("HistoricalTimeAndSalesData");
    Q_UNUSED(id)
}

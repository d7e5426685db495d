#pragma once

#include <QMetaType>
#include <QVector>

// One listing's bars as parallel columns: element i of every column belongs
// to bar i, all columns have the same length, and bars are in ascending time
// (index 0 the oldest). Consumers rely on that order to read the first bar as
// the earliest and the last as the latest.
struct HistoricalPriceData
{
    QVector<float> open;
    QVector<float> close;
    QVector<float> high;
    QVector<float> low;
    QVector<float> volume; // whole share counts, held as floats
    QVector<qint64> time;  // bar start, ms since the epoch
};

Q_DECLARE_METATYPE(HistoricalPriceData)

// Registers the type's name for queued signals, once: a registration looks
// the name up under a lock, which every request made on a listing switch
// paid again.
inline void registerHistoricalPriceDataType()
{
    static const int id = qRegisterMetaType<HistoricalPriceData>("HistoricalPriceData");
    Q_UNUSED(id)
}

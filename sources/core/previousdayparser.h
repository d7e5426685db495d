#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QPair>
#include <QVector>

#include "listingdata.h"
#include "listingid.h"

class ListingDatastore;

// Keeps the previous trading day's values of every listing between runs in
// "prevDayData.data" in the save folder: read at start-up when the file
// belongs to the current market day, written back once the initial data is
// complete when it is due.
//
// The file is Qt's QDataStream serialisation (version 17, big endian, double
// precision): the text "BINARYDATA", the version 1, then per listing its id
// and 170 tagged values (tag 38 with an 8-byte double for every numeric field
// that holds a value, tag 0 with the null string for one that does not, tag
// 10 with the text for the text fields).
class PreviousDayParser : public QObject
{
    Q_OBJECT
public:
    using Records = QVector<QPair<ListingId, ListingData>>;

    explicit PreviousDayParser(ListingDatastore *datastore);
    // Waits for a write that is still running.
    ~PreviousDayParser() override;

    // True when the stored date belongs to the current market day and the
    // file is not empty.
    bool checkPreviousDayData();
    // Reads the file into the store's previous-day table; false when the file
    // cannot be opened or is damaged (then the servers are asked instead).
    bool readData();
    // Writes the store's previous-day table on the global thread pool when
    // the file is due, or when it is missing, empty or was found damaged.
    void writeData();
    // Blocks until a write started by writeData has ended.
    void waitForWrite();

    // Set when readData found a damaged file; the next writeData rewrites it.
    bool isBadFile() const { return m_badFile; }

    // The file's bytes for these records.
    static QByteArray encode(const Records &records);

signals:
    void logMessage(QString message);

private:
    struct MarketDay
    {
        QDateTime now;
        QDateTime boundary;
        QDateTime previousBoundary;
    };
    static MarketDay marketDay();
    static QDateTime storedDate();
    static qint64 fileSize();

    void startWrite(const QString &dateToStore);
    // Runs on a pool thread; touches only its arguments.
    void saveStreamAsync(const Records &records, const QString &dateToStore);

    ListingDatastore *m_datastore;
    bool m_badFile = false;
    QFuture<void> m_writeTask;
};

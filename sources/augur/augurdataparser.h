#pragma once

#include <streamdecoder.h>

#include <QByteArray>
#include <QList>
#include <QPair>

#include <atomic>

// Cuts the prediction-levels byte stream into length-prefixed gzip frames,
// inflates them and reports each record as a signal. Runs on a thread of its
// own; the socket thread hands it bytes through addData().
class AugurDataParser : public StreamDecoder
{
    Q_OBJECT
public:
    // A frame carries at most 65535 compressed bytes and the server packs
    // about 60 KB of records into one; a frame that would inflate past this
    // is a bomb and fails like one that does not inflate.
    static constexpr qsizetype MaxFrameRecordsBytes = 4 * 1024 * 1024;

    AugurDataParser();

    quint64 getNumPacketsReceived() const;

    int decode(const char *data, int size) override;
    // One frame's payload: inflates it and reports its records. False when
    // it does not inflate.
    bool processComressedPacket(const QByteArray &payload);
    void processPacket(const QByteArray &record);

signals:
    void stockAdded(const QString &symbol, double buyTrigger, double sellTrigger, int upTicks, int downTicks,
                    double pivot, const QList<QPair<double, int>> &resistances,
                    const QList<QPair<double, int>> &supports);
    void stockRemoved(const QString &symbol);
    void stockUpdated(const QString &symbol, double buyTrigger, double sellTrigger, int upTicks, int downTicks);

private:
    // Takes the levels an add record announces, as far as the record holds
    // them, and logs a record that announces more.
    QList<QPair<double, int>> levelsOf(const QByteArray &record, const QString &symbol, const char *side,
                                       int offset, int count);

    std::atomic<quint64> m_packetsReceived{0};
    // Short add records logged so far on this connection (parser thread).
    int m_shortRecordsLogged = 0;
};

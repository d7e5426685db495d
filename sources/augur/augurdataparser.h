#pragma once

#include <runnable.h>

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QPair>

#include <atomic>

// Cuts the prediction-levels byte stream into length-prefixed gzip frames,
// inflates them and reports each record as a signal. Runs on a thread of its
// own; the socket thread hands it bytes through addData().
class AugurDataParser : public Runnable
{
    Q_OBJECT
public:
    AugurDataParser();

    void addData(const QByteArray &bytes);
    void stop();
    quint64 getNumPacketsReceived() const;

    bool processComressedPacket(int start, int length);
    void processPacket(const QByteArray &record);

signals:
    void stockAdded(const QString &symbol, double buyTrigger, double sellTrigger, int upTicks, int downTicks,
                    double pivot, const QList<QPair<double, int>> &resistances,
                    const QList<QPair<double, int>> &supports);
    void stockRemoved(const QString &symbol);
    void stockUpdated(const QString &symbol, double buyTrigger, double sellTrigger, int upTicks, int downTicks);

public slots:
    void run() override;

private:
    // Takes every complete frame of the working buffer; returns false once the
    // parser has been stopped.
    bool processFrames();

    QMutex m_mutex;
    QByteArray m_pending;
    QByteArray m_working;
    quint16 m_frameLength = 0;
    // Set by stop() from any thread; never reset, so a stop that comes before
    // the loop has started still ends it.
    std::atomic_bool m_stopRequested{false};
    std::atomic<quint64> m_packetsReceived{0};
};

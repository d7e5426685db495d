#pragma once

#include <socketdataprovider.h>

#include <QTimer>

#include <atomic>

class AugurDataParser;

// One connection to the prediction-levels server: authenticates, asks for the
// stream, hands the frames to its parser and reports a connection that went
// quiet or failed. A provider serves one attempt and is never reused.
class AugurDataProvider : public SocketDataProvider
{
    Q_OBJECT
public:
    AugurDataProvider(const QString &host, int port);
    ~AugurDataProvider() override;

    // The provider's thread only (asserted): there the parser cannot be
    // finished under the question. Whether frames arrived since the last
    // question or connection check.
    bool isServerAvailable();
    // Before the provider stops; the parser may be gone once stop() has run.
    AugurDataParser *parser() const;

    // How long the stream may stay without a frame; 60 s unless a test wants
    // it shorter. Set it before the provider runs.
    void setConnectionCheckInterval(int msec);
    int connectionCheckInterval() const;

signals:
    void disconnected();
    // The server sent its accept byte; the stream is starting.
    void accepted();

public slots:
    void checkConnection();
    void startConnectionTimer();

protected:
    void startInternal() override;
    void stopInternal() override;
    void processData(const QByteArray &bytes) override;
    void processError(const QString &text) override;

private:
    std::atomic<int> m_phase{0};
    std::atomic_bool m_error{false};
    std::atomic<quint64> m_packetsAtLastCheck{0};
    QTimer *m_connectionTimer = nullptr;
    int m_checkInterval = 60000;
    // Stopped and dropped by stopInternal(); the parser then ends and deletes
    // itself on its own thread. Atomic because parser() is read from the
    // owner's thread.
    std::atomic<AugurDataParser *> m_parser{nullptr};
};

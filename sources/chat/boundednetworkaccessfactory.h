#pragma once

#include <newsparser.h>
#include <uncompressednetworkaccessmanager.h>

#include <QObject>
#include <QQmlNetworkAccessManagerFactory>

// What a QML engine fetches by itself (the social feed's pictures) comes
// from servers nobody here chose. The managers this factory makes bound every
// reply: it ends after IDLE_TIMEOUT_MS without data, after TOTAL_TIMEOUT_MS
// in all, or once it is past MAX_BYTES (announced or received). Such a reply
// ends as aborted, with one log line, and the picture is dropped. The engine
// may call create() from its loader threads: the factory keeps no state but
// its bounds. Set it on an engine it outlives: as a child of the widget
// that owns the engine, made after the engine, it goes after it.
class BoundedNetworkAccessFactory : public QObject, public QQmlNetworkAccessManagerFactory
{
    Q_OBJECT
public:
    // As the story pages' transfer time-out.
    static constexpr int IDLE_TIMEOUT_MS = NewsParser::DEFAULT_TRANSFER_TIMEOUT_MS;
    static constexpr int TOTAL_TIMEOUT_MS = 60000;
    static constexpr qint64 MAX_BYTES = 2 * 1024 * 1024;

    struct Bounds
    {
        int idleMs = IDLE_TIMEOUT_MS;
        int totalMs = TOTAL_TIMEOUT_MS;
        qint64 maxBytes = MAX_BYTES;
    };

    explicit BoundedNetworkAccessFactory(QObject *parent = nullptr);
    BoundedNetworkAccessFactory(QObject *parent, const Bounds &bounds);

    QNetworkAccessManager *create(QObject *parent) override;

    const Bounds &bounds() const { return m_bounds; }

private:
    const Bounds m_bounds;
};

// A manager whose replies keep the factory's bounds, counted on the bytes
// held (no content coding is asked for or taken).
class BoundedNetworkAccessManager : public UncompressedNetworkAccessManager
{
    Q_OBJECT
public:
    BoundedNetworkAccessManager(const BoundedNetworkAccessFactory::Bounds &bounds, QObject *parent = nullptr);

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request,
                                 QIODevice *outgoingData = nullptr) override;

private:
    void watch(QNetworkReply *reply);

    const BoundedNetworkAccessFactory::Bounds m_bounds;
};

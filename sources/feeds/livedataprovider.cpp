#include "livedataprovider.h"

#include "livedataparser.h"

#include <qm.h>

#include <QTimer>

LiveDataProvider::LiveDataProvider(const QString &host, int port, ListingDatastore *datastore, int instance,
                                   const QString &user)
    : SocketDataProvider(host, port)
    , instance(instance)
    , datastore(datastore)
    , user(user)
{
    setObjectName(QStringLiteral("LiveDataProvider"));
    connectionTimer = new QTimer(this);
    parser_ = new LiveDataParser(datastore, instance);
    connect(parser_, SIGNAL(initialDataReceived(int)), this, SLOT(onInitialDataReceived(int)));
    // Queued onto the connection's thread, where the socket is.
    connect(parser_, &StreamDecoder::inputDrained, this, &LiveDataProvider::resumeReading);
    connect(connectionTimer, SIGNAL(timeout()), this, SLOT(checkConnection()));
    RunnableHelper::run(parser_);
}

LiveDataProvider::~LiveDataProvider()
{
    // The decoder lives until its connection goes, so parser() never dangles
    // while the connection exists; then its loop and its thread end too. Its
    // links to this connection go first: the decoder is deleted on its own
    // thread, and this object's QObject destructor would otherwise reach
    // into it (to drop those links) while it is being torn down.
    parser_->disconnect(this);
    parser_->finish();
}

void LiveDataProvider::setPullPreviousDay(bool pull)
{
    pullPreviousDay = pull;
}

LiveDataParser *LiveDataProvider::parser() const
{
    return parser_;
}

bool LiveDataProvider::isLiveData() const
{
    return state.load() == Live;
}

int LiveDataProvider::connectionState() const
{
    return state.load();
}

void LiveDataProvider::setWatchdogInterval(int milliseconds)
{
    watchdogInterval = milliseconds;
}

void LiveDataProvider::startInternal()
{
    state = Authenticating;
    parser_->setReceivePreviousDayData(pullPreviousDay);
    const QHash<QString, QString> parameters{
        {QStringLiteral("key"), QM::generateSecretToken()},
        {QStringLiteral("user"), user},
    };
    // A refused line (a user name holding a line break) leaves nothing to
    // wait for: report the connection failed at once.
    if (!sendRequest(QStringLiteral("authenticate"), parameters)) {
        fail();
        return;
    }
    awaitAuthentication();
}

void LiveDataProvider::processData(const QByteArray &data)
{
    switch (state.load()) {
    case LoadingInitialData:
    case Live:
        // A decoder behind the stream: the peer waits rather than the
        // backlog growing here.
        if (!parser_->addData(data))
            pauseReading();
        break;
    case Authenticating:
        // A refusal is final: nothing that follows revives the connection.
        if (failed || data.isEmpty())
            break;
        authenticationAnswered();
        if (static_cast<quint8>(data.at(0)) == 0x01) {
            state = LoadingInitialData;
            connectionTimer->start(watchdogInterval);
            // The server sends nothing more before it has this request, so
            // the rest of the chunk is not part of the stream.
            sendRequest(QStringLiteral("initial_data"),
                        {{QStringLiteral("previous_day"), pullPreviousDay ? QStringLiteral("true") : QStringLiteral("false")},
                         {QStringLiteral("today"), QStringLiteral("true")}});
        } else {
            fail();
        }
        break;
    default:
        break;
    }
}

void LiveDataProvider::onInitialDataReceived(int)
{
    if (isStopRequested())
        return;
    state = Live;
    sendRequest(QStringLiteral("stream"), {{QStringLiteral("action"), QStringLiteral("start")}});
}

void LiveDataProvider::checkConnection()
{
    if (!failed) {
        const qint64 count = parser_->getNumPacketsReceived();
        if (count != lastPacketCount) {
            lastPacketCount = count;
            return;
        }
    }
    connectionTimer->stop();
    emit disconnected();
}

void LiveDataProvider::stopInternal()
{
    parser_->stop();
    connectionTimer->stop();
    if (isSocketConnected())
        sendRequest(QStringLiteral("stream"), {{QStringLiteral("action"), QStringLiteral("stop")}});
}

void LiveDataProvider::processError(const QString &)
{
    fail();
}

void LiveDataProvider::fail()
{
    failed = true;
    emit disconnected();
}

#include "augurdataprovider.h"

#include "augurdataparser.h"

#include <qm.h>

#include <QTcpSocket>
#include <QThread>

namespace {
// Beyond the three phases of a connection (0 created, 1 authenticating,
// 2 streaming): the server turned the connection down.
constexpr int kRejected = 3;
} // namespace

AugurDataProvider::AugurDataProvider(const QString &host, int port)
    : SocketDataProvider(host, port)
    , m_connectionTimer(new QTimer(this))
    , m_parser(new AugurDataParser)
{
    setObjectName(QStringLiteral("AugurDataProvider"));
    m_connectionTimer->setInterval(m_checkInterval);
    connect(m_connectionTimer, &QTimer::timeout, this, &AugurDataProvider::checkConnection);
    RunnableHelper::run(m_parser);
}

AugurDataProvider::~AugurDataProvider()
{
    // A provider that ends without its stop sequence must not leave the parser
    // thread running.
    if (AugurDataParser *parser = m_parser.exchange(nullptr))
        parser->finish();
}

AugurDataParser *AugurDataProvider::parser() const
{
    return m_parser;
}

void AugurDataProvider::setConnectionCheckInterval(int msec)
{
    m_checkInterval = msec;
}

int AugurDataProvider::connectionCheckInterval() const
{
    return m_checkInterval;
}

void AugurDataProvider::startInternal()
{
    m_phase = 1;
    m_error = false;
    if (!sendRequest(QStringLiteral("authenticate"), {{QStringLiteral("key"), QM::generateSecretToken()}})) {
        processError(QStringLiteral("authenticate not sent"));
        return;
    }
    awaitAuthentication();
}

void AugurDataProvider::stopInternal()
{
    if (AugurDataParser *parser = m_parser.exchange(nullptr))
        parser->finish();
    m_connectionTimer->stop();
    // Only an open socket can take the closing line. The socket is closed and
    // its thread ends right after this, before its event loop would send the
    // line, so it goes out now.
    if (isSocketConnected()) {
        sendRequest(QStringLiteral("watch"), {{QStringLiteral("action"), QStringLiteral("stop")}});
        if (auto *socket = findChild<QTcpSocket *>())
            socket->flush();
    }
}

void AugurDataProvider::processData(const QByteArray &bytes)
{
    switch (m_phase) {
    case 2:
        if (AugurDataParser *parser = m_parser)
            parser->addData(bytes);
        break;
    case 1:
        if (bytes.isEmpty())
            break;
        authenticationAnswered();
        if (bytes.at(0) != 0x01) {
            // A rejection is final: nothing later on this connection revives it.
            m_phase = kRejected;
            m_error = true;
            emit disconnected();
            break;
        }
        m_phase = 2;
        startConnectionTimer();
        sendRequest(QStringLiteral("watch"), {{QStringLiteral("action"), QStringLiteral("start")}});
        emit accepted();
        if (AugurDataParser *parser = m_parser; parser && bytes.size() > 1)
            parser->addData(bytes.mid(1));
        break;
    default:
        break;
    }
}

void AugurDataProvider::processError(const QString &)
{
    m_error = true;
    emit disconnected();
}

void AugurDataProvider::startConnectionTimer()
{
    m_connectionTimer->start(m_checkInterval);
}

void AugurDataProvider::checkConnection()
{
    AugurDataParser *parser = m_parser;
    if (parser && !m_error) {
        const quint64 count = parser->getNumPacketsReceived();
        if (count != m_packetsAtLastCheck) {
            m_packetsAtLastCheck = count;
            return;
        }
    }
    m_connectionTimer->stop();
    emit disconnected();
}

bool AugurDataProvider::isServerAvailable()
{
    Q_ASSERT(QThread::currentThread() == thread());
    AugurDataParser *parser = m_parser;
    if (!parser || m_error)
        return false;
    const quint64 count = parser->getNumPacketsReceived();
    return m_packetsAtLastCheck.exchange(count) != count;
}

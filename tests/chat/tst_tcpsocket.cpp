// The raw TCP socket the QML views use ("AbstractTCPSocket" in "Sockets"
// 1.0), created from QML as the views do and driven against a local server:
// its properties, the states it walks through, what it reads and writes.
#include "../common/qmlwarningcheck.h"

#include <tcpsocket.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

// Drives a TCPSocket against a QTcpServer in the same process, so both ends of each connection
// share one thread and one event loop. Most tests build the client from a QML snippet, let it
// connect, then act on the server's end and check what the client signals; the rest use a bare
// TCPSocket. The server listens afresh for each test, and the client must exist before a
// connection is requested. The snippet greets the server as soon as it connects, so those 14 bytes
// arrive in every connected test.
class TestTcpSocket : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void newSocketIsEmptyAndUnconnected();
    void propertiesSignalOnlyOnChange();
    void connectWalksTheStatesAndSignalsConnectedOnce();
    void echoFromQml();
    void readStopsAtTheFirstNul();
    void twoWritesArrivingTogetherAreOneRead();
    void refusedConnectionFallsBackToUnconnected();
    void writeWhileUnconnectedSendsNothing();
    void disconnectClosesGracefully();

private:
    // A socket made by QML, with host and port of the local server.
    QObject *createFromQml(quint16 port);
    // Null until createFromQml() has succeeded, so tests verify that call before using this.
    TCPSocket *socket() const { return qobject_cast<TCPSocket *>(m_object.get()); }
    // Connects and returns the server's end of the connection.
    QTcpSocket *connectToServer();

    QQmlEngine m_engine;
    QTcpServer m_server;
    // Declared after the engine, so it is destroyed before the engine it was created in.
    std::unique_ptr<QObject> m_object;
};

void TestTcpSocket::initTestCase()
{
    QmlWarningCheck::install();
    // Registration has to come before the first component that imports Sockets 1.0 is compiled; it
    // lasts for the whole process, so once is enough.
    qmlRegisterType<TCPSocket>("Sockets", 1, 0, "AbstractTCPSocket");
}

void TestTcpSocket::init()
{
    // Port 0 lets the system choose a free port, which tests read back through serverPort().
    QVERIFY(m_server.listen(QHostAddress::LocalHost, 0));
}

void TestTcpSocket::cleanup()
{
    m_object.reset();
    m_server.close();
}

QObject *TestTcpSocket::createFromQml(quint16 port)
{
    QQmlComponent component(&m_engine);
    // The handler assigns a new array instead of pushing, so each read() adds one entry and the
    // number of entries shows how the data was split.
    component.setData(QStringLiteral("import QtQml 2.15\nimport Sockets 1.0\n"
                                     "AbstractTCPSocket {\n"
                                     "    property var received: []\n"
                                     "    host: \"127.0.0.1\"\n"
                                     "    port: %1\n"
                                     "    onRead: received = received.concat([message])\n"
                                     "    onConnected: write(\"hello from qml\")\n"
                                     "}\n")
                          .arg(port)
                          .toUtf8(),
                      QUrl());
    // create() hands ownership to the caller, and the object outlives the local component. On a
    // QML error it is null, and the caller's QVERIFY stops the test.
    m_object.reset(component.create());
    if (!m_object)
        qWarning() << component.errorString();
    return m_object.get();
}

QTcpSocket *TestTcpSocket::connectToServer()
{
    // wait() counts only signals that arrive while it runs, so this relies on connected() coming
    // from the event loop and not from inside the invoked connect.
    QSignalSpy connected(socket(), &TCPSocket::connected);
    QMetaObject::invokeMethod(m_object.get(), "connect");
    if (!connected.wait(5000))
        return nullptr;
    // The server may have taken the connection while the spy waited.
    if (!m_server.hasPendingConnections() && !m_server.waitForNewConnection(5000))
        return nullptr;
    // The returned socket is a child of m_server, so callers must not keep it beyond the server or
    // need to delete it.
    return m_server.nextPendingConnection();
}

void TestTcpSocket::newSocketIsEmptyAndUnconnected()
{
    TCPSocket fresh;
    QCOMPARE(fresh.host(), QString());
    QCOMPARE(fresh.port(), 0u);
    QCOMPARE(fresh.state(), QAbstractSocket::UnconnectedState);
}

void TestTcpSocket::propertiesSignalOnlyOnChange()
{
    TCPSocket tcp;
    QSignalSpy host(&tcp, &TCPSocket::hostChanged);
    QSignalSpy port(&tcp, &TCPSocket::portChanged);
    QSignalSpy state(&tcp, &TCPSocket::stateChanged);
    // These three repeat the values a new socket already has, so no signal may follow.
    tcp.setHost(QString());
    tcp.setPort(0);
    tcp.setState(QAbstractSocket::UnconnectedState);
    QCOMPARE(host.count() + port.count() + state.count(), 0);
    tcp.setHost(QStringLiteral("example.test"));
    tcp.setHost(QStringLiteral("example.test"));
    tcp.setPort(7000);
    tcp.setPort(7000);
    // Goes through the meta-object, which returns true only for a declared, writable property. No
    // connection is attempted; just the stored value changes.
    QVERIFY(tcp.setProperty("state", QVariant::fromValue(QAbstractSocket::ConnectingState)));
    QCOMPARE(host.count(), 1);
    QCOMPARE(port.count(), 1);
    QCOMPARE(state.count(), 1);
    QCOMPARE(tcp.state(), QAbstractSocket::ConnectingState);
}

void TestTcpSocket::connectWalksTheStatesAndSignalsConnectedOnce()
{
    QVERIFY(createFromQml(m_server.serverPort()));
    QList<QAbstractSocket::SocketState> states;
    // The state is read inside the handler, so this also requires the new value to be in place
    // before stateChanged() is emitted.
    connect(socket(), &TCPSocket::stateChanged, this, [&] { states << socket()->state(); });
    QSignalSpy connected(socket(), &TCPSocket::connected);
    QTcpSocket *peer = connectToServer();
    QVERIFY(peer);
    QCOMPARE(connected.count(), 1);
    QCOMPARE(states.last(), QAbstractSocket::ConnectedState);
    QVERIFY(states.contains(QAbstractSocket::ConnectingState));
    // No state is reported twice in a row: only changes are signalled.
    for (int i = 1; i < states.size(); ++i)
        QVERIFY(states.at(i) != states.at(i - 1));
    QCOMPARE(m_object->property("state").value<QAbstractSocket::SocketState>(), QAbstractSocket::ConnectedState);
}

void TestTcpSocket::echoFromQml()
{
    QVERIFY(createFromQml(m_server.serverPort()));
    QTcpSocket *peer = connectToServer();
    QVERIFY(peer);
    // The QML side wrote on connected().
    QTRY_VERIFY(peer->bytesAvailable() >= 14);
    const QByteArray got = peer->readAll();
    QCOMPARE(got, QByteArray("hello from qml"));
    peer->write(got);
    QTRY_COMPARE(m_object->property("received").toStringList(), QStringList{QStringLiteral("hello from qml")});
}

void TestTcpSocket::readStopsAtTheFirstNul()
{
    QVERIFY(createFromQml(m_server.serverPort()));
    QTcpSocket *peer = connectToServer();
    QVERIFY(peer);
    QSignalSpy read(socket(), &TCPSocket::read);
    // The explicit length keeps the bytes after the NUL: five for the UTF-8 "café", one NUL and
    // four for "tail" make 10. The client must report only the first five, decoded to four
    // characters.
    peer->write(QByteArray("caf\xc3\xa9\0tail", 10));
    QVERIFY(read.wait(5000));
    QCOMPARE(read.first().first().toString(), QString::fromUtf8("caf\xc3\xa9"));
}

void TestTcpSocket::twoWritesArrivingTogetherAreOneRead()
{
    QVERIFY(createFromQml(m_server.serverPort()));
    QTcpSocket *peer = connectToServer();
    QVERIFY(peer);
    QSignalSpy read(socket(), &TCPSocket::read);
    peer->write("first;");
    peer->write("second;");
    // Pushes both writes out now, since qSleep() below blocks without running the event loop that
    // would otherwise send them or let the client read.
    peer->flush();
    // Let both reach the kernel before the client's socket looks.
    QTest::qSleep(100);
    QVERIFY(read.wait(5000));
    // Leaves time for a second read() to show up before the count is checked.
    QTest::qWait(100);
    QCOMPARE(read.count(), 1);
    QCOMPARE(read.first().first().toString(), QStringLiteral("first;second;"));
}

void TestTcpSocket::refusedConnectionFallsBackToUnconnected()
{
    // Saved first, because serverPort() returns 0 once the server is closed.
    const quint16 port = m_server.serverPort();
    m_server.close();
    QVERIFY(createFromQml(port));
    QSignalSpy connected(socket(), &TCPSocket::connected);
    QSignalSpy state(socket(), &TCPSocket::stateChanged);
    QMetaObject::invokeMethod(m_object.get(), "connect");
    // The socket starts out unconnected, so the state alone would pass before anything was tried;
    // two changes prove that it left that state and came back.
    QTRY_VERIFY(state.count() >= 2 && socket()->state() == QAbstractSocket::UnconnectedState);
    QCOMPARE(connected.count(), 0);
}

void TestTcpSocket::writeWhileUnconnectedSendsNothing()
{
    QVERIFY(createFromQml(m_server.serverPort()));
    QMetaObject::invokeMethod(m_object.get(), "write", Q_ARG(QString, QStringLiteral("lost")));
    QTcpSocket *peer = connectToServer();
    QVERIFY(peer);
    // Waits for the 14-byte greeting, then a little longer, so that a late "lost" would still be
    // caught by the exact comparison.
    QTRY_VERIFY(peer->bytesAvailable() >= 14);
    QTest::qWait(100);
    // Only what was written once connected arrives.
    QCOMPARE(peer->readAll(), QByteArray("hello from qml"));
}

void TestTcpSocket::disconnectClosesGracefully()
{
    QVERIFY(createFromQml(m_server.serverPort()));
    QTcpSocket *peer = connectToServer();
    QVERIFY(peer);
    QSignalSpy disconnected(socket(), &TCPSocket::disconnected);
    QSignalSpy peerClosed(peer, &QTcpSocket::disconnected);
    QMetaObject::invokeMethod(m_object.get(), "disconnect");
    // The signal may already have fired inside the invoked call, in which case wait() would time
    // out; hence the count is checked first.
    QVERIFY(disconnected.count() == 1 || disconnected.wait(5000));
    QCOMPARE(socket()->state(), QAbstractSocket::UnconnectedState);
    QVERIFY(peerClosed.count() == 1 || peerClosed.wait(5000));
}

QTEST_MAIN(TestTcpSocket)
#include "tst_tcpsocket.moc"

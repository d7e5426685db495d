#include <QtTest>

#include <QDateTime>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <memory>
#include <thread>

// The thread sanitizer's set-up (the shim every program of that build gets,
// and tests/tsan/qt.supp) must not hide a race in our code. Each case plants
// one where the set-up once went blind, next to the same sequence with the
// order it lacks: the ordered row runs in the ordinary entry and must stay
// quiet; the racy row runs alone (QUORVANE_TSAN_PLANTED=1, one CTest entry
// each) and passes only when the sanitizer's report names both accesses.

struct PlantedQuote
{
    int price = 0;
};
Q_DECLARE_METATYPE(PlantedQuote)

namespace {

// Out of line, so that a report names them; what they read goes somewhere,
// so that the read stays.
volatile int g_sink = 0;

// A plain store, so that the other thread's access is compared with the
// first one this thread makes there: the sanitizer keeps a few accesses per
// eight bytes, and a read of the value first (as `+=` makes) could push the
// other thread's read out before the write is compared with it.
Q_NEVER_INLINE void plantedWrite(int *value)
{
    *value = 1;
}

Q_NEVER_INLINE void plantedRead(const int *value)
{
    g_sink = *value;
}

Q_NEVER_INLINE void plantedReadBytes(const char *bytes)
{
    g_sink = bytes[0] + bytes[7];
}

// Reads of Qt's value types as our code makes them: inline for a string's
// and a byte array's size, out of line (inside Qt) for a variant's value.
Q_NEVER_INLINE void plantedReadString(const QString *string)
{
    g_sink = string->size();
}

Q_NEVER_INLINE void plantedReadByteArray(const QByteArray *bytes)
{
    g_sink = bytes->size();
}

Q_NEVER_INLINE void plantedReadVariant(const QVariant *variant)
{
    g_sink = variant->toInt();
}

// A string in a list's storage.
Q_NEVER_INLINE void plantedReadFirst(const QString *first)
{
    g_sink = first->size();
}

bool plantedRequested()
{
    return qEnvironmentVariableIntValue("QUORVANE_TSAN_PLANTED") == 1;
}

// A flag one thread raises and another waits for. Raised and read relaxed,
// it orders nothing the sanitizer can see; with release and acquire it
// orders what came before the raise.
// On a line of its own: the sanitizer keeps a few accesses per eight bytes,
// and a waiter's many loads next to a planted value would push the racy
// access out before it is compared.
class alignas(64) Flag
{
public:
    explicit Flag(bool ordered) : m_ordered(ordered) {}
    void raise() { m_raised.store(true, m_ordered ? std::memory_order_release : std::memory_order_relaxed); }
    void waitRaised() const
    {
        while (!m_raised.load(m_ordered ? std::memory_order_acquire : std::memory_order_relaxed))
            std::this_thread::yield();
    }

private:
    std::atomic<bool> m_raised{false};
    const bool m_ordered;
};

} // namespace

class Poster : public QObject
{
    Q_OBJECT
signals:
    void posted();
    void another();
};

// Works as our workers do: on a thread of its own, started by the thread's
// started(), telling the thread that made it how far it got.
class PlantedWorker : public QObject
{
    Q_OBJECT
public:
    PlantedWorker(int *value, bool ordered) : m_value(value), m_written(ordered) {}
    void waitWritten() const { m_written.waitRaised(); }

public slots:
    void run()
    {
        emit progress();
        plantedWrite(m_value);
        m_written.raise();
        emit finished();
    }

signals:
    void progress();
    void finished();

private:
    int *m_value;
    Flag m_written;
};

class TestTsanSetup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { qRegisterMetaType<PlantedQuote>(); }
    // The racy row only where asked for: it stops the program.
    void init()
    {
        if (qstrcmp(QTest::currentDataTag(), "racy") == 0 && !plantedRequested())
            QSKIP("planted race: its own CTest entry runs it");
    }

    // A slot fired by a Qt Network signal is our code like any other.
    void slotOfAQtNetworkSignal_data() { orderedOrRacy(); }
    void slotOfAQtNetworkSignal();
    // A post hands over what came before it, and nothing the sender did
    // after it, whatever the sender emits next.
    void writeAfterThePost_data() { orderedOrRacy(); }
    void writeAfterThePost();
    // Nor when it posts to the same receiver again before that one runs:
    // each post hands over on its own.
    void writeBetweenTwoPosts_data() { orderedOrRacy(); }
    void writeBetweenTwoPosts();
    // A receiver called directly makes its copies as checked code.
    void copyInADirectReceiver_data() { orderedOrRacy(); }
    void copyInADirectReceiver();
    // Qt's code writing our bytes (a copy inside Qt Core) is checked.
    void ourBytesWrittenInsideQt_data() { orderedOrRacy(); }
    void ourBytesWrittenInsideQt();
    // Our code on a thread pool's thread is checked as on any thread: the
    // pool's threads are Qt's, the task is ours.
    void taskOnAThreadPool_data() { orderedOrRacy(); }
    void taskOnAThreadPool();
    // A worker on a thread of ours stays checked after it emitted a signal
    // (with a receiver on another thread and one of Qt's own).
    void workerAfterItEmitted_data() { orderedOrRacy(); }
    void workerAfterItEmitted();
    // Our members written through Qt's value types, whose members write
    // them out of line, inside Qt: a string assigned, bytes appended, a
    // variant assigned, each while another thread reads it.
    void stringCopyAssignment_data() { orderedOrRacy(); }
    void stringCopyAssignment();
    void byteArrayAppend_data() { orderedOrRacy(); }
    void byteArrayAppend();
    void variantAssignment_data() { orderedOrRacy(); }
    void variantAssignment();
    // Qt lets go of a list's last share (here a variant's copy) and frees
    // it: another thread's reads of the list before it let go of a share of
    // its own happen before; reads through a share it never held do not.
    void listFreedInsideQt_data() { orderedOrRacy(); }
    void listFreedInsideQt();
    // Two threads that each read the clock as a local time between their
    // accesses: the C library's time-zone work orders nothing of ours.
    void localTimeOnBothSides_data() { orderedOrRacy(); }
    void localTimeOnBothSides();

private:
    static void orderedOrRacy();
    void postFromAnotherThread(Poster &poster, int *value, bool ordered);
};

// "ordered": the sequence as the set-up must order it; "racy": the race.
void TestTsanSetup::orderedOrRacy()
{
    QTest::addColumn<bool>("ordered");
    QTest::newRow("ordered") << true;
    QTest::newRow("racy") << false;
}

// A thread of its own emits `posted` then `another`, writing the value
// before the first (ordered) or between the two (racy); then this thread
// delivers whatever was queued to it. Nothing the sanitizer sees orders the
// sender's end with this thread: only the posts do.
void TestTsanSetup::postFromAnotherThread(Poster &poster, int *value, bool ordered)
{
    Flag done(false);
    std::thread sender([&] {
        if (ordered)
            plantedWrite(value);
        emit poster.posted();
        if (!ordered)
            plantedWrite(value);
        emit poster.another();
        done.raise();
    });
    done.waitRaised();
    // Every post is queued before the first runs.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    sender.join();
}

void TestTsanSetup::slotOfAQtNetworkSignal()
{
    QFETCH(bool, ordered);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.serverPort());
    int value = 0;
    int changes = 0;
    connect(&socket, &QAbstractSocket::stateChanged, this, [&] {
        plantedWrite(&value);
        ++changes;
    }, Qt::DirectConnection);
    Flag read(ordered);
    std::thread reader([&] {
        plantedRead(&value);
        read.raise();
    });
    read.waitRaised();
    // The socket reports the state it falls back to before abort returns.
    socket.abort();
    reader.join();
    QCOMPARE(changes, 1);
}

void TestTsanSetup::writeAfterThePost()
{
    QFETCH(bool, ordered);
    Poster poster;
    int value = 0;
    int delivered = 0;
    connect(&poster, &Poster::posted, this, [&] {
        plantedRead(&value);
        ++delivered;
    }, Qt::QueuedConnection);
    // `another` comes after the write and has no receiver.
    postFromAnotherThread(poster, &value, ordered);
    QCOMPARE(delivered, 1);
}

void TestTsanSetup::writeBetweenTwoPosts()
{
    QFETCH(bool, ordered);
    Poster poster;
    int value = 0;
    int delivered = 0;
    connect(&poster, &Poster::posted, this, [&] {
        plantedRead(&value);
        ++delivered;
    }, Qt::QueuedConnection);
    connect(&poster, &Poster::another, this, [&] { ++delivered; }, Qt::QueuedConnection);
    postFromAnotherThread(poster, &value, ordered);
    QCOMPARE(delivered, 2);
}

void TestTsanSetup::copyInADirectReceiver()
{
    QFETCH(bool, ordered);
    Poster poster;
    PlantedQuote quote;
    QVariant copy;
    connect(&poster, &Poster::another, this, [&] { copy = QVariant::fromValue(quote); }, Qt::DirectConnection);
    Flag written(ordered);
    std::thread writer([&] {
        plantedWrite(&quote.price);
        written.raise();
    });
    written.waitRaised();
    emit poster.another();
    writer.join();
    QCOMPARE(copy.value<PlantedQuote>().price, 1);
}

void TestTsanSetup::ourBytesWrittenInsideQt()
{
    QFETCH(bool, ordered);
    QByteArray buffer(64, 'a');
    const QByteArray replacement(8, 'b');
    // The other thread reads the bytes alone, not the byte array (whose
    // replace() the shim tells as a write of its own).
    const char *bytes = buffer.constData();
    Flag read(ordered);
    std::thread reader([&] {
        plantedReadBytes(bytes);
        read.raise();
    });
    read.waitRaised();
    // The same length in place: Qt moves the bytes into our buffer.
    buffer.replace(0, replacement.size(), replacement);
    reader.join();
    QCOMPARE(buffer.left(replacement.size()), replacement);
}

void TestTsanSetup::taskOnAThreadPool()
{
    QFETCH(bool, ordered);
    int value = 0;
    Flag written(ordered);
    // The task stays until the value was read: once done, it lets go of the
    // future's state, which orders it before this thread letting go of
    // its own share.
    Flag read(false);
    QFuture<void> task = QtConcurrent::run(QThreadPool::globalInstance(), [&] {
        plantedWrite(&value);
        written.raise();
        read.waitRaised();
    });
    written.waitRaised();
    plantedRead(&value);
    read.raise();
    task.waitForFinished();
    QCOMPARE(value, 1);
}

void TestTsanSetup::workerAfterItEmitted()
{
    QFETCH(bool, ordered);
    int value = 0;
    int progressed = 0;
    PlantedWorker worker(&value, ordered);
    QThread thread;
    worker.moveToThread(&thread);
    connect(&thread, &QThread::started, &worker, &PlantedWorker::run);
    connect(&worker, &PlantedWorker::progress, this, [&] { ++progressed; }, Qt::QueuedConnection);
    connect(&worker, &PlantedWorker::finished, &thread, &QThread::quit, Qt::DirectConnection);
    thread.start();
    worker.waitWritten();
    plantedRead(&value);
    QVERIFY(thread.wait(60000));
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    QCOMPARE(progressed, 1);
    QCOMPARE(value, 1);
}

// Another thread reads the member, then this one writes it through Qt. Only
// the flag can order the two.
template <typename Value, typename Read, typename Write>
void readThenWrite(bool ordered, Value &member, Read read, Write write)
{
    Flag done(ordered);
    std::thread reader([&] {
        read(&member);
        done.raise();
    });
    done.waitRaised();
    write(member);
    reader.join();
}

void TestTsanSetup::stringCopyAssignment()
{
    QFETCH(bool, ordered);
    QString symbol = QStringLiteral("AAPL");
    const QString next = QStringLiteral("MSFT");
    readThenWrite(ordered, symbol, plantedReadString, [&](QString &member) { member = next; });
    QCOMPARE(symbol, next);
}

void TestTsanSetup::byteArrayAppend()
{
    QFETCH(bool, ordered);
    QByteArray buffer("head");
    buffer.reserve(64);
    const QByteArray more("tail");
    readThenWrite(ordered, buffer, plantedReadByteArray, [&](QByteArray &member) { member.append(more); });
    QCOMPARE(buffer, QByteArray("headtail"));
}

void TestTsanSetup::variantAssignment()
{
    QFETCH(bool, ordered);
    QVariant price(1);
    const QVariant next(2);
    readThenWrite(ordered, price, plantedReadVariant, [&](QVariant &member) { member = next; });
    QCOMPARE(price.toInt(), 2);
}

void TestTsanSetup::listFreedInsideQt()
{
    QFETCH(bool, ordered);
    QStringList list{QStringLiteral("AAPL"), QStringLiteral("MSFT")};
    auto held = std::make_unique<QVariant>(list);
    const QString *first = &list.at(0);
    Flag done(false);
    std::thread reader;
    if (ordered) {
        reader = std::thread([&done, own = std::move(list)]() mutable {
            plantedReadFirst(&own.at(0));
            own = QStringList();
            done.raise();
        });
    } else {
        reader = std::thread([&done, first] {
            plantedReadFirst(first);
            done.raise();
        });
    }
    done.waitRaised();
    list = QStringList();
    held.reset();
    reader.join();
}

void TestTsanSetup::localTimeOnBothSides()
{
    QFETCH(bool, ordered);
    int value = 0;
    // Each thread keeps its own reading: the two share nothing but the
    // planted value and what the C library keeps of the time zone.
    QDateTime there;
    // The first conversion of the run, here: the shim looks the C
    // library's functions up once, under a guard the sanitizer sees, which
    // orders the first caller before every later one.
    QVERIFY(QDateTime::currentDateTime().isValid());
    Flag written(ordered);
    std::thread writer([&] {
        plantedWrite(&value);
        there = QDateTime::currentDateTime();
        written.raise();
    });
    written.waitRaised();
    const QDateTime here = QDateTime::currentDateTime();
    plantedRead(&value);
    writer.join();
    QCOMPARE(value, 1);
    QVERIFY(here.isValid() && there.isValid());
}

QTEST_GUILESS_MAIN(TestTsanSetup)
#include "tst_tsansetup.moc"

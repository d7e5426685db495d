/*
 * Checks how AugurDataParser turns bytes into stock signals, at two levels. The record tests hand
 * one plain record to processPacket() on the test's own thread and read the result from signal
 * spies at once. The frame tests pass length-prefixed gzip frames to addData(), run the parser on
 * a thread of its own and follow it with a Collector, whose lists fill while the test's event loop
 * turns. Those parsers are created on the heap because they delete themselves after finish(), and
 * the tests wait for that before the Collector goes out of scope.
 */
#include <augurdataparser.h>
#include <gzip.h>

#include <QPointer>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>

using Levels = QList<QPair<double, int>>;

namespace {

// A frame is a two-byte length, high byte first, followed by that many payload bytes; the length
// does not count itself. A payload of 300 bytes starts with 0x01 0x2C. Payloads must not exceed
// 65535 bytes, since higher bits of the size are dropped.
QByteArray frame(const QByteArray &payload)
{
    QByteArray bytes;
    bytes += char((payload.size() >> 8) & 0xFF);
    bytes += char(payload.size() & 0xFF);
    return bytes + payload;
}

QByteArray gzipFrame(const QByteArray &records)
{
    return frame(Gzip::compress(records));
}

// The width is a minimum: a longer number is not cut and would shift the fields after it. Zeros go
// before a minus sign, num(-1, 4) giving 00-1, so a negative field has to be written out by hand.
QByteArray num(qint64 value, int width = 10)
{
    return QByteArray::number(value).rightJustified(width, '0');
}

QByteArray sym(const QByteArray &symbol)
{
    return symbol.leftJustified(12, ' ');
}

QByteArray entries(const QList<QPair<qint64, int>> &levels)
{
    QByteArray bytes;
    for (const auto &level : levels)
        bytes += num(level.first) + num(level.second);
    return bytes;
}

// By byte offset: type at 0, symbol at 1, five numbers from 13 to 62, a separator at 63, the
// resistance count at 64 and the resistances from 68, each 20 bytes long. With n resistances the
// support count starts at 69 + 20 * n, after one more separator, so at 69 for none and at 109 for
// two.
QByteArray addRecord(const QByteArray &symbol, const QList<QPair<qint64, int>> &resistances,
                     const QList<QPair<qint64, int>> &supports)
{
    return "1" + sym(symbol) + num(1050) + num(990) + num(12) + num(7) + num(1000) + " "
        + num(resistances.size(), 4) + entries(resistances) + " " + num(supports.size(), 4) + entries(supports);
}

// Collects what a parser on its own thread reports, on the test's thread.
class Collector : public QObject
{
    Q_OBJECT
public:
    // Connected before the parser starts, so no signal is missed. Lambdas without a connection
    // type run queued on this object's thread once the parser has its own, which lets events and
    // logs do without a lock.
    explicit Collector(AugurDataParser *parser)
    {
        connect(parser, &AugurDataParser::stockAdded, this,
                [this](const QString &symbol, double, double, int, int, double, const Levels &, const Levels &) {
                    events << QStringLiteral("add ") + symbol;
                });
        connect(parser, &AugurDataParser::stockRemoved, this,
                [this](const QString &symbol) { events << QStringLiteral("remove ") + symbol; });
        connect(parser, &AugurDataParser::stockUpdated, this,
                [this](const QString &symbol, double, double, int, int) {
                    events << QStringLiteral("update ") + symbol;
                });
        connect(parser, &Runnable::logMessage, this, [this](const QString &line) { logs << line; });
        connect(
            parser, &QObject::destroyed, this,
            [this] {
                // On the parser's own thread, still running: its QThread
                // object goes later, on the thread that made it. The parser
                // may be gone at any moment after it runs, so this is the one
                // safe place to learn which thread it had.
                if (QThread::currentThread() != thread())
                    connect(
                        QThread::currentThread(), &QObject::destroyed, this, [this] { threadDeleted = true; },
                        Qt::DirectConnection);
                // Set after the connection above is made: a test that sees this flag may return at
                // once and destroy the collector, which that connection still refers to.
                deleted = true;
            },
            Qt::DirectConnection);
    }
    QStringList events;
    QStringList logs;
    // Atomic because the direct connections write these flags on the thread that destroys the
    // object, while the test polls them on its own.
    std::atomic_bool deleted{false};
    std::atomic_bool threadDeleted{false};
};

} // namespace

class TestAugurDataParser : public QObject
{
    Q_OBJECT

private slots:
    void addRecordWithoutResistances();
    void addRecordWithTwoResistances();
    void addRecordFieldReading();
    void symbolField_data();
    void symbolField();
    void shortAndOddRecords();
    void announcedLevelsBeyondTheRecord_data();
    void announcedLevelsBeyondTheRecord();
    void shortRecordLinesAreBounded();
    void updateRemoveAndKeepAlive();
    void unknownRecordType();

    void recordsOfOneFrame();
    void frameSplitAcrossReads();
    void severalFramesInOneRead();
    void corruptFrameIsSkippedAndCounted_data();
    void corruptFrameIsSkippedAndCounted();
    void emptyFrameFails();
    void stopEndsTheThread();
    void stopBeforeTheLoopStarts();
};

void TestAugurDataParser::addRecordWithoutResistances()
{
    AugurDataParser parser;
    QSignalSpy added(&parser, &AugurDataParser::stockAdded);
    const QByteArray record = addRecord("ABCD", {}, {{995, 3}, {980, 0}});
    QCOMPARE(record.mid(69, 4), QByteArray("0002"));
    QCOMPARE(record.mid(73, 10), QByteArray("0000000995"));
    parser.processPacket(record);

    QCOMPARE(added.count(), 1);
    const auto args = added.takeFirst();
    QVERIFY(args.at(6).value<Levels>().isEmpty());
    // Comparing lists uses exact equality of the doubles, so 995 cents must give the very value of
    // the literal 9.95. A count of 0 is still a level. The extra parentheses keep the commas
    // inside the braces from splitting the macro's arguments.
    QCOMPARE(args.at(7).value<Levels>(), (Levels{{9.95, 3}, {9.80, 0}}));
}

void TestAugurDataParser::addRecordWithTwoResistances()
{
    AugurDataParser parser;
    QSignalSpy added(&parser, &AugurDataParser::stockAdded);
    const QByteArray record = addRecord("XYZ", {{1010, 1}, {1025, 12}}, {{990, 4}});
    QCOMPARE(record.mid(109, 4), QByteArray("0001"));
    QCOMPARE(record.mid(113, 10), QByteArray("0000000990"));
    parser.processPacket(record);

    QCOMPARE(added.count(), 1);
    const auto args = added.takeFirst();
    QCOMPARE(args.at(6).value<Levels>(), (Levels{{10.10, 1}, {10.25, 12}}));
    QCOMPARE(args.at(7).value<Levels>(), (Levels{{9.90, 4}}));
}

void TestAugurDataParser::addRecordFieldReading()
{
    AugurDataParser parser;
    QSignalSpy added(&parser, &AugurDataParser::stockAdded);
    // The separators are the letter x here, which shows that they are stepped over without being
    // checked. Prices and the pivot are in cents, 12345 giving 123.45, while 250 and 0 are taken
    // as they are.
    QByteArray record = "1" + sym("  AB") + num(12345) + num(99) + num(250) + num(0) + num(1234567) + "x"
        + num(1, 4) + num(100001) + num(3) + "x" + num(0, 4);
    parser.processPacket(record);
    QCOMPARE(added.count(), 1);
    const auto args = added.takeFirst();
    QCOMPARE(args.at(0).toString(), QStringLiteral("AB"));
    QCOMPARE(args.at(1).toDouble(), 123.45);
    QCOMPARE(args.at(2).toDouble(), 0.99);
    QCOMPARE(args.at(3).toInt(), 250);
    QCOMPARE(args.at(4).toInt(), 0);
    QCOMPARE(args.at(5).toDouble(), 12345.67);
    QCOMPARE(args.at(6).value<Levels>(), (Levels{{1000.01, 3}}));
    QVERIFY(args.at(7).value<Levels>().isEmpty());
}

void TestAugurDataParser::symbolField_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("symbol");
    QTest::newRow("blanks around") << QByteArray("  ABCD      ") << QStringLiteral("ABCD");
    // The explicit length is needed for a field with a NUL, because the one-argument constructor
    // stops at the first one.
    QTest::newRow("cut at NUL") << QByteArray("ABCD\0\0\0\0\0\0\0\0", 12) << QStringLiteral("ABCD");
    QTest::newRow("NUL after blanks") << QByteArray("BRK.B \0xxxxx", 12) << QStringLiteral("BRK.B");
    QTest::newRow("full width") << QByteArray("ABCDEFGHIJKL") << QStringLiteral("ABCDEFGHIJKL");
    // The field is 12 bytes wide, not 12 characters: the first letter takes two bytes, so six
    // blanks fill it up.
    QTest::newRow("UTF-8") << QByteArray("\xc3\x84PFEL      ") << QStringLiteral("\u00c4PFEL");
}

void TestAugurDataParser::symbolField()
{
    QFETCH(QByteArray, field);
    QFETCH(QString, symbol);
    AugurDataParser parser;
    QSignalSpy removed(&parser, &AugurDataParser::stockRemoved);
    parser.processPacket("2" + field);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.at(0).at(0).toString(), symbol);
}

// Four odd records, each of which still gives one stockAdded. Just the second leaves a log line: a
// record that ends before its counts reads them as 0 and so announces nothing that it lacks.
void TestAugurDataParser::shortAndOddRecords()
{
    AugurDataParser parser;
    QSignalSpy added(&parser, &AugurDataParser::stockAdded);
    QSignalSpy logs(&parser, &Runnable::logMessage);

    // Only type and symbol: every number reads 0, both lists empty.
    parser.processPacket("1" + sym("SHORT"));
    // Two resistances announced, one present: only that one, and a log line.
    parser.processPacket("1" + sym("CUT") + num(1) + num(2) + num(3) + num(4) + num(5) + " " + num(2, 4)
                         + num(700) + num(9));
    // A negative count gives an empty list and puts the support count right after it.
    parser.processPacket("1" + sym("NEG") + num(1) + num(2) + num(3) + num(4) + num(5) + " -001 " + num(1, 4)
                         + num(500) + num(1));
    // Fields that are not numbers read 0.
    parser.processPacket("1" + sym("TEXT") + QByteArray("abcdefghij") + num(2) + QByteArray("  12  x   ")
                         + num(4) + num(5) + " " + num(0, 4) + " " + num(0, 4));

    QCOMPARE(added.count(), 4);
    QCOMPARE(logs.count(), 1);
    QCOMPARE(added.at(0).at(1).toDouble(), 0.0);
    QVERIFY(added.at(0).at(6).value<Levels>().isEmpty());
    QVERIFY(added.at(0).at(7).value<Levels>().isEmpty());
    QCOMPARE(added.at(1).at(6).value<Levels>(), (Levels{{7.0, 9}}));
    QVERIFY(added.at(1).at(7).value<Levels>().isEmpty());
    QVERIFY(added.at(2).at(6).value<Levels>().isEmpty());
    QCOMPARE(added.at(2).at(7).value<Levels>(), (Levels{{5.0, 1}}));
    QCOMPARE(added.at(3).at(1).toDouble(), 0.0);
    QCOMPARE(added.at(3).at(2).toDouble(), 0.02);
    // A stray character spoils the whole field: the x behind the 12 makes it read 0, not 12.
    QCOMPARE(added.at(3).at(3).toInt(), 0);
}

void TestAugurDataParser::announcedLevelsBeyondTheRecord_data()
{
    const QByteArray head = "1" + sym("LVL") + num(1050) + num(990) + num(1) + num(2) + num(1000) + " ";
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<Levels>("resistances");
    QTest::addColumn<Levels>("supports");
    QTest::addColumn<QString>("logged"); // empty: no line

    QTest::newRow("three resistances announced, one held")
        << head + num(3, 4) + num(1010) + num(2) << Levels{{10.10, 2}} << Levels{}
        << QStringLiteral("Augur record for LVL announces 3 resistance levels but holds 1; the missing levels are "
                          "left out.");
    QTest::newRow("two supports announced, one held")
        << head + num(1, 4) + num(1010) + num(2) + " " + num(2, 4) + num(980) + num(4) << Levels{{10.10, 2}}
        << Levels{{9.80, 4}}
        << QStringLiteral("Augur record for LVL announces 2 support levels but holds 1; the missing levels are "
                          "left out.");
    // A level needs its full 20 bytes: the price 970 without its count is dropped instead of being
    // reported with a count of 0.
    QTest::newRow("an entry cut after its price")
        << head + num(0, 4) + " " + num(2, 4) + num(980) + num(4) + num(970) << Levels{} << Levels{{9.80, 4}}
        << QStringLiteral("Augur record for LVL announces 2 support levels but holds 1; the missing levels are "
                          "left out.");
    // 9999 levels would take 199980 bytes; the result is bounded by what the record holds, not by
    // the announced count.
    QTest::newRow("count far beyond the record")
        << head + num(9999, 4) << Levels{} << Levels{}
        << QStringLiteral("Augur record for LVL announces 9999 resistance levels but holds 0; the missing levels "
                          "are left out.");
    // The line feed and the 0x01 byte each show as one question mark, which keeps the message on
    // one line.
    QTest::newRow("control characters of the symbol are not logged")
        << "1" + QByteArray("LV\nL\x01       ") + num(1050) + num(990) + num(1) + num(2) + num(1000) + " "
            + num(1, 4)
        << Levels{} << Levels{}
        << QStringLiteral("Augur record for LV?L? announces 1 resistance levels but holds 0; the missing levels are "
                          "left out.");
    QTest::newRow("bytes after the last entry are not levels")
        << head + num(1, 4) + num(1010) + num(2) + " " + num(1, 4) + num(980) + num(4) + QByteArray("trailing")
        << Levels{{10.10, 2}} << Levels{{9.80, 4}} << QString();
}

void TestAugurDataParser::announcedLevelsBeyondTheRecord()
{
    QFETCH(QByteArray, record);
    QFETCH(Levels, resistances);
    QFETCH(Levels, supports);
    QFETCH(QString, logged);
    AugurDataParser parser;
    QSignalSpy added(&parser, &AugurDataParser::stockAdded);
    QSignalSpy logs(&parser, &Runnable::logMessage);
    parser.processPacket(record);
    QCOMPARE(added.count(), 1);
    QCOMPARE(added.at(0).at(6).value<Levels>(), resistances);
    QCOMPARE(added.at(0).at(7).value<Levels>(), supports);
    QCOMPARE(logs.count(), logged.isEmpty() ? 0 : 1);
    if (!logged.isEmpty())
        QCOMPARE(logs.at(0).at(0).toString(), logged);
}

// Each of the 500 records announces two resistances and holds none. The log must stay between 2
// and 49 lines, while stockAdded still comes for each record; the exact limit is left open here.
void TestAugurDataParser::shortRecordLinesAreBounded()
{
    AugurDataParser parser;
    QSignalSpy added(&parser, &AugurDataParser::stockAdded);
    QSignalSpy logs(&parser, &Runnable::logMessage);
    const QByteArray record = "1" + sym("LVL") + num(1) + num(2) + num(3) + num(4) + num(5) + " " + num(2, 4);
    for (int i = 0; i < 500; ++i)
        parser.processPacket(record);
    QCOMPARE(added.count(), 500);
    QVERIFY(logs.count() > 1);
    QVERIFY(logs.count() < 50);
    QCOMPARE(logs.last().at(0).toString(), QStringLiteral("Further short Augur records are not logged."));
}

void TestAugurDataParser::updateRemoveAndKeepAlive()
{
    AugurDataParser parser;
    QSignalSpy added(&parser, &AugurDataParser::stockAdded);
    QSignalSpy removed(&parser, &AugurDataParser::stockRemoved);
    QSignalSpy updated(&parser, &AugurDataParser::stockUpdated);
    QSignalSpy logs(&parser, &Runnable::logMessage);

    parser.processPacket("3" + sym("QQQ") + num(40010) + num(39950) + num(77) + num(1234));
    parser.processPacket("2" + sym("QQQ"));
    // A keep-alive is accepted with or without a symbol field, and an empty packet is ignored;
    // none of the three may signal or log anything.
    parser.processPacket("4" + sym(""));
    parser.processPacket("4");
    parser.processPacket(QByteArray());

    QCOMPARE(updated.count(), 1);
    QCOMPARE(updated.at(0),
             (QList<QVariant>{QStringLiteral("QQQ"), 400.10, 399.50, 77, 1234}));
    QCOMPARE(removed.count(), 1);
    QCOMPARE(added.count(), 0);
    QCOMPARE(logs.count(), 0);
}

void TestAugurDataParser::unknownRecordType()
{
    AugurDataParser parser;
    QSignalSpy logs(&parser, &Runnable::logMessage);
    parser.processPacket("9" + sym("ABC"));
    // A lone 0xE9 is not valid UTF-8; the expected text shows that the type byte is read as
    // Latin-1.
    parser.processPacket(QByteArray("\xe9", 1));
    QCOMPARE(logs.count(), 2);
    QCOMPARE(logs.at(0).at(0).toString(), QStringLiteral("Unknown Augur packet type: 9"));
    QCOMPARE(logs.at(1).at(0).toString(), QStringLiteral("Unknown Augur packet type: \u00e9"));
}

void TestAugurDataParser::recordsOfOneFrame()
{
    auto *parser = new AugurDataParser;
    Collector collector(parser);
    RunnableHelper::run(parser);
    // 0x1F separates the records within a frame, and the one at the end must not produce a
    // further, empty record that gets reported.
    parser->addData(gzipFrame(addRecord("AAA", {{1010, 0}}, {}) + "\x1f" + "2" + sym("BBB") + "\x1f"));
    QTRY_COMPARE(collector.events, (QStringList{QStringLiteral("add AAA"), QStringLiteral("remove BBB")}));
    // Counts frames, not records: two records came in one frame.
    QCOMPARE(parser->getNumPacketsReceived(), quint64(1));
    // QTRY_COMPARE returns as soon as the two events are there; this wait gives an unwanted third
    // one time to show.
    QTest::qWait(50);
    QCOMPARE(collector.events.size(), 2);
    QVERIFY(collector.logs.isEmpty());
    parser->finish();
    QTRY_VERIFY(collector.deleted);
}

void TestAugurDataParser::frameSplitAcrossReads()
{
    auto *parser = new AugurDataParser;
    Collector collector(parser);
    RunnableHelper::run(parser);
    const QByteArray bytes = gzipFrame("2" + sym("SPLIT")) + gzipFrame("2" + sym("NEXT"));
    // Equals the length of the first frame. It relies on Gzip::compress() giving the same bytes
    // for the same input, as the second frame is found by compressing it again.
    const int first = bytes.indexOf(gzipFrame("2" + sym("NEXT")));

    // One length byte alone, then the rest of the length and part of the payload.
    parser->addData(bytes.left(1));
    // Gives the parser time to look at the partial data. Without the pauses the pieces could pile
    // up and be read as one.
    QTest::qWait(60);
    parser->addData(bytes.mid(1, 5));
    QTest::qWait(60);
    QVERIFY(collector.events.isEmpty());
    QCOMPARE(parser->getNumPacketsReceived(), quint64(0));
    // All but the last byte of the first frame, then its last byte with the
    // second frame's first length byte.
    parser->addData(bytes.mid(6, first - 7));
    QTest::qWait(60);
    QVERIFY(collector.events.isEmpty());
    parser->addData(bytes.mid(first - 1, 2));
    QTRY_COMPARE(collector.events, QStringList{QStringLiteral("remove SPLIT")});
    parser->addData(bytes.mid(first + 1));
    QTRY_COMPARE(collector.events.size(), 2);
    QCOMPARE(collector.events.at(1), QStringLiteral("remove NEXT"));
    QCOMPARE(parser->getNumPacketsReceived(), quint64(2));
    parser->finish();
    QTRY_VERIFY(collector.deleted);
}

void TestAugurDataParser::severalFramesInOneRead()
{
    auto *parser = new AugurDataParser;
    Collector collector(parser);
    QByteArray bytes;
    QStringList expected;
    for (int i = 0; i < 50; ++i) {
        const QByteArray symbol = "S" + QByteArray::number(i);
        bytes += gzipFrame("3" + sym(symbol) + num(i) + num(i) + num(i) + num(i));
        expected << QStringLiteral("update ") + QString::fromLatin1(symbol);
    }
    parser->addData(bytes);
    RunnableHelper::run(parser);
    QTRY_COMPARE(collector.events, expected);
    QCOMPARE(parser->getNumPacketsReceived(), quint64(50));
    parser->finish();
    QTRY_VERIFY(collector.deleted);
}

void TestAugurDataParser::corruptFrameIsSkippedAndCounted_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("not gzip") << QByteArray("this is not a gzip member at all");
    // A few KiB that would inflate past the frame's cap.
    const QByteArray bomb = Gzip::bomb(qint64(AugurDataParser::MaxFrameRecordsBytes) + 1);
    // The length field holds 16 bits, so a larger payload would be framed with a wrong length and
    // the row would test something else.
    QVERIFY(bomb.size() < 0xFFFF);
    QTest::newRow("compression bomb") << bomb;
}

void TestAugurDataParser::corruptFrameIsSkippedAndCounted()
{
    QFETCH(QByteArray, payload);
    auto *parser = new AugurDataParser;
    Collector collector(parser);
    // The bad payload has a correct length prefix, so the parser can step over it and find the
    // good frame behind it. The failed frame is still counted, which makes three.
    parser->addData(gzipFrame("2" + sym("BEFORE")) + frame(payload) + gzipFrame("2" + sym("AFTER")));
    RunnableHelper::run(parser);
    QTRY_COMPARE(collector.events, (QStringList{QStringLiteral("remove BEFORE"), QStringLiteral("remove AFTER")}));
    QCOMPARE(collector.logs, QStringList{QStringLiteral("Augur data parser failed to read packet.")});
    QCOMPARE(parser->getNumPacketsReceived(), quint64(3));
    parser->finish();
    QTRY_VERIFY(collector.deleted);
}

void TestAugurDataParser::emptyFrameFails()
{
    auto *parser = new AugurDataParser;
    Collector collector(parser);
    // Two zero bytes are a complete frame with no payload. It fails like corrupt data, with one
    // log line and one count, and the parser goes on with the frame behind it.
    parser->addData(QByteArray(2, '\0') + gzipFrame("2" + sym("LATER")));
    RunnableHelper::run(parser);
    QTRY_COMPARE(collector.events, QStringList{QStringLiteral("remove LATER")});
    QCOMPARE(collector.logs, QStringList{QStringLiteral("Augur data parser failed to read packet.")});
    QCOMPARE(parser->getNumPacketsReceived(), quint64(2));
    parser->finish();
    QTRY_VERIFY(collector.deleted);
}

void TestAugurDataParser::stopEndsTheThread()
{
    auto *parser = new AugurDataParser;
    Collector collector(parser);
    QSignalSpy finished(parser, &Runnable::finished);
    RunnableHelper::run(parser);
    // Running until asked to finish: its thread may be read until then.
    QPointer<QThread> thread = parser->thread();
    QVERIFY(thread != QThread::currentThread());
    QTRY_VERIFY(thread->isRunning());
    parser->finish();
    QTRY_VERIFY(collector.deleted);
    // The thread object is destroyed after the parser, so it gets a wait of its own; the QPointer
    // turns null at that moment, whereas a raw pointer would dangle.
    QTRY_VERIFY(thread.isNull());
    QVERIFY(collector.threadDeleted);
}

void TestAugurDataParser::stopBeforeTheLoopStarts()
{
    auto *parser = new AugurDataParser;
    Collector collector(parser);
    // The request to finish has to be remembered until the loop starts; otherwise the parser would
    // run on and both waits below would time out.
    parser->finish();
    // Finished before it runs: it may be gone as soon as it is started, so
    // nothing of it is read after this.
    RunnableHelper::run(parser);
    QTRY_VERIFY(collector.deleted);
    QTRY_VERIFY(collector.threadDeleted);
}

// Provides a main function with a QCoreApplication. The moc include that follows is needed because
// classes with Q_OBJECT are declared in this source file.
QTEST_GUILESS_MAIN(TestAugurDataParser)
#include "tst_augurdataparser.moc"

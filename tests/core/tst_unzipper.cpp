/*
 * Checks that Unzipper::gUncompress restores what zlib compressed and throws on bodies it cannot
 * or may not inflate. The helpers at the top make the input: gzip() compresses in one call, and
 * sampleText and randomBytes give data that is the same on each run. The tests go from intact
 * bodies through optional header fields and damaged bodies to the size cap and parallel calls.
 * They share no state, so their order does not matter.
 */
#include <QtTest>

#include <gzip.h>
#include <unzipper.h>

#include <QRandomGenerator>
#include <QtConcurrent>

#include <zlib.h>

namespace {

// The optional parts of a gzip header. An empty array means that the field is left out, since
// gzip() then hands zlib a null pointer.
struct HeaderFields
{
    QByteArray name;
    QByteArray comment;
    QByteArray extra;
    bool headerCrc = false;
};

// What a standard gzip writer produces, optionally with the optional header
// fields that HTTP servers normally leave out.
QByteArray gzip(const QByteArray &data, const HeaderFields *fields = nullptr)
{
    // Zeroing the struct leaves the allocator pointers null, which tells zlib to use its own.
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
    // zlib format.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, MAX_WBITS + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    gz_header header{};
    // zlib wants writable pointers and keeps them until it has written the header, so these
    // copies, like the header struct, must live past the deflate call.
    QByteArray name = fields ? fields->name : QByteArray();
    QByteArray comment = fields ? fields->comment : QByteArray();
    QByteArray extra = fields ? fields->extra : QByteArray();
    if (fields) {
        header.name = name.isEmpty() ? Z_NULL : reinterpret_cast<Bytef *>(name.data());
        header.comment = comment.isEmpty() ? Z_NULL : reinterpret_cast<Bytef *>(comment.data());
        header.extra = extra.isEmpty() ? Z_NULL : reinterpret_cast<Bytef *>(extra.data());
        // The extra field may hold zero bytes, so it needs a length. The name and the comment are
        // read up to their NUL, which QByteArray always places after its data.
        header.extra_len = static_cast<uInt>(extra.size());
        header.hcrc = fields->headerCrc ? 1 : 0;
        // Has to come after deflateInit2 and before the first deflate, which writes the header.
        deflateSetHeader(&stream, &header);
    }
    // Large enough for a single deflate call to finish; the extra 1024 bytes leave room for the
    // optional header fields.
    QByteArray out(static_cast<int>(deflateBound(&stream, static_cast<uLong>(data.size()))) + 1024, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(static_cast<int>(stream.total_out));
    deflateEnd(&stream);
    // Anything but Z_STREAM_END means the output is not complete. The caller then gets an empty
    // array, which no real gzip body is.
    return result == Z_STREAM_END ? out : QByteArray();
}

// The seed is fixed, so each call gives the same text and a shorter sample is the beginning of a
// longer one. The loop may run past the size by part of a line, which truncate cuts off.
QByteArray sampleText(int size)
{
    QByteArray text;
    QRandomGenerator random(20240110);
    while (text.size() < size)
        text += "AAPL," + QByteArray::number(random.bounded(100000) / 100.0) + ',' + QByteArray::number(random.bounded(1000000)) + '\n';
    text.truncate(size);
    return text;
}

QByteArray randomBytes(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    for (char &byte : bytes)
        byte = static_cast<char>(random.bounded(256));
    return bytes;
}

// True for a runtime_error with exactly this text. A normal return or another message gives false,
// and other exception types pass through to the caller.
bool throwsDecompressionError(const QByteArray &body)
{
    try {
        Unzipper::gUncompress(body);
    } catch (const std::runtime_error &error) {
        return QByteArray(error.what()) == "error decompressing gzipped content";
    }
    return false;
}

} // namespace

class TestUnzipper : public QObject
{
    Q_OBJECT
private slots:
    void inflatesStandardGzip_data()
    {
        QTest::addColumn<QByteArray>("plain");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("one byte") << QByteArray("x");
        QTest::newRow("small json") << QByteArray(R"({"results":{"symbol":"AAPL"}})");
        // 32 KiB is the reach of deflate's window; this row and the next stand at the edge and one
        // byte past it.
        QTest::newRow("exactly 32 KiB") << sampleText(32768);
        QTest::newRow("one over 32 KiB") << sampleText(32769);
        QTest::newRow("1 MiB text") << sampleText(1 << 20);
        // Random bytes do not shrink, so here the body is at least as large as what it holds.
        QTest::newRow("incompressible 100 KiB") << randomBytes(100 * 1024, 7);
        // The other extreme: the output is around a thousand times the body, so the body's size is
        // a poor guide to the space needed.
        QTest::newRow("highly repetitive 5 MiB") << QByteArray(5 << 20, 'z');
    }

    void inflatesStandardGzip()
    {
        QFETCH(QByteArray, plain);
        const QByteArray body = gzip(plain);
        QVERIFY(!body.isEmpty());
        const QByteArray inflated = Unzipper::gUncompress(body);
        // The sizes are compared first for a readable message. The contents go through QVERIFY so
        // that a failure does not print megabytes.
        QCOMPARE(inflated.size(), plain.size());
        QVERIFY(inflated == plain);
    }

    void inflatesHeaderWithOptionalFields_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("comment");
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<bool>("headerCrc");
        QTest::newRow("file name") << QByteArray("quotes.json") << QByteArray() << QByteArray() << false;
        QTest::newRow("comment") << QByteArray() << QByteArray("made by the proxy") << QByteArray() << false;
        // Two id bytes, a little-endian length of 4 and four data bytes make 8. The literal is
        // split because "\x00data" would read the d and the a as further hex digits.
        QTest::newRow("extra field") << QByteArray() << QByteArray() << QByteArray("AB\x04\x00" "data", 8) << false;
        QTest::newRow("header crc") << QByteArray() << QByteArray() << QByteArray() << true;
        QTest::newRow("all of them") << QByteArray("a.json") << QByteArray("note") << QByteArray("XY\x01\x00" "z", 5) << true;
    }

    void inflatesHeaderWithOptionalFields()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, comment);
        QFETCH(QByteArray, extra);
        QFETCH(bool, headerCrc);
        const QByteArray plain = sampleText(40000);
        const HeaderFields fields{name, comment, extra, headerCrc};
        const QByteArray body = gzip(plain, &fields);
        // The fixed header takes ten bytes, so after this check the flags byte at offset 3 can be
        // read.
        QVERIFY(body.size() > 10);
        QVERIFY(body.at(3) != 0); // the header really carries optional fields
        QVERIFY(Unzipper::gUncompress(body) == plain);
    }

    // The output counts as complete once the deflate data ends. A missing trailer is accepted, and
    // so is one whose last length byte has been changed by the XOR.
    void missingTrailerIsNotChecked()
    {
        const QByteArray plain = sampleText(50000);
        QByteArray body = gzip(plain);
        body.chop(8); // CRC-32 and length
        QVERIFY(Unzipper::gUncompress(body) == plain);
        body = gzip(plain);
        body[body.size() - 1] = static_cast<char>(body.at(body.size() - 1) ^ 0x55);
        QVERIFY(Unzipper::gUncompress(body) == plain);
    }

    void throwsOnBadBodies_data()
    {
        QTest::addColumn<QByteArray>("body");
        const QByteArray good = gzip(sampleText(60000));
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("header only") << good.left(10);
        QTest::newRow("short") << QByteArray("\x1f\x8b\x08", 3);
        QTest::newRow("garbage") << randomBytes(4096, 1);
        QTest::newRow("garbage after a gzip header") << good.left(10) + randomBytes(4096, 2);
        QTest::newRow("plain json") << QByteArray(R"({"results":{"symbol":"AAPL","price":12.5}})");
        QTest::newRow("cut short") << good.left(good.size() / 2);
        // Takes the 8 trailer bytes and 4 bytes of deflate data, so the stream never reaches its
        // end. That is the difference from a body that lacks just its trailer.
        QTest::newRow("cut before the last block") << good.left(good.size() - 12);
        QByteArray damaged = good;
        // The header written without options ends at byte 10, so bytes 40 to 59 lie in the deflate
        // data. The change is made on a copy, and "good" stays whole.
        for (int i = 40; i < 60; ++i)
            damaged[i] = static_cast<char>(~damaged.at(i));
        QTest::newRow("damaged") << damaged;
        // Flag 0x08 announces a file name, but no NUL ever ends it. The length 10 is given because
        // the literal contains zeros.
        QByteArray unterminatedName = QByteArray("\x1f\x8b\x08\x08\0\0\0\0\0\x03", 10) + "name-without-end";
        QTest::newRow("file name without end") << unterminatedName;
        // Flag 0x04 announces an extra field whose length bytes say 65535, while three bytes
        // follow.
        QByteArray longExtra = QByteArray("\x1f\x8b\x08\x04\0\0\0\0\0\x03", 10) + QByteArray("\xff\xff", 2) + "abc";
        QTest::newRow("extra field past the end") << longExtra;
    }

    void throwsOnBadBodies()
    {
        QFETCH(QByteArray, body);
        QVERIFY(throwsDecompressionError(body));
    }

    // A body that inflates past the cap is refused, however small it is;
    // one that reaches the cap exactly is not.
    void capsWhatABodyInflatesTo_data()
    {
        QTest::addColumn<int>("inflated");
        QTest::addColumn<int>("cap");
        QTest::addColumn<bool>("refused");
        QTest::newRow("below the cap") << 100000 << 100001 << false;
        QTest::newRow("exactly the cap") << 100000 << 100000 << false;
        QTest::newRow("one over the cap") << 100001 << 100000 << true;
        QTest::newRow("far over a small cap") << (8 << 20) << 4096 << true;
        QTest::newRow("cap below the first buffer") << 1000 << 999 << true;
    }

    void capsWhatABodyInflatesTo()
    {
        QFETCH(int, inflated);
        QFETCH(int, cap);
        QFETCH(bool, refused);
        const QByteArray body = gzip(QByteArray(inflated, 'q'));
        if (!refused) {
            QCOMPARE(Unzipper::gUncompress(body, cap), QByteArray(inflated, 'q'));
            return;
        }
        // Has to be set before the call that logs. It also makes the test fail if the warning
        // never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("inflates to more than %1 bytes").arg(cap)));
        try {
            Unzipper::gUncompress(body, cap);
            QFAIL("no error");
        } catch (const std::runtime_error &error) {
            // The text differs from the one for broken bodies, so an oversized body can be told
            // from a damaged one.
            QCOMPARE(QByteArray(error.what()), QByteArray("inflated content passes its size cap"));
        }
    }

    // The default cap: a bomb of about 65 KiB that would inflate to one byte
    // over 64 MiB.
    void defaultCapStopsACompressionBomb()
    {
        // Widened to 64 bits before the addition, and one byte over the default cap, the smallest
        // size that must be refused.
        const QByteArray bomb = Gzip::bomb(qint64(Unzipper::MaxOutputSize) + 1, 0);
        QVERIFY(!bomb.isEmpty());
        QVERIFY(bomb.size() < 100 * 1024);
        // The number is 64 × 1024 × 1024 written out, so a change of the default cap fails here.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("inflates to more than 67108864 bytes")));
        QVERIFY_EXCEPTION_THROWN(Unzipper::gUncompress(bomb), std::runtime_error);
        // The peers' bomb is a real gzip member: below the cap it inflates.
        QCOMPARE(Unzipper::gUncompress(Gzip::bomb(5000, 'b')), QByteArray(5000, 'b'));
    }

    void callsShareNothingAcrossThreads()
    {
        QVector<QByteArray> plains;
        for (int i = 0; i < 32; ++i)
            plains << sampleText(20000 + i * 7000);
        QList<QFuture<bool>> futures;
        // Each task compares its own text and returns a bool, because the QtTest macros belong on
        // the test's own thread. The lambda holds its own QByteArray, so nothing depends on the
        // loop variable.
        for (const QByteArray &plain : qAsConst(plains))
            futures << QtConcurrent::run([plain] { return Unzipper::gUncompress(gzip(plain)) == plain; });
        QList<bool> results;
        // result() waits for its task, so all of them have finished before the results are
        // counted.
        for (QFuture<bool> &future : futures)
            results << future.result();
        QCOMPARE(results.count(true), plains.size());
    }
};

// No window or widget is used, so a QCoreApplication is enough and the test runs without a
// display.
QTEST_GUILESS_MAIN(TestUnzipper)
#include "tst_unzipper.moc"

/*
 * Checks the line that SocketDataProvider::encodeRequestLine builds from a command and its
 * key/value pairs: the command, then "?" and key=value pairs joined by "&", then a line feed. The
 * encoder is called statically, so no provider object or connection is needed. Slots ending in
 * _data supply the rows for the slot of the same name without that suffix.
 */
#include <QtTest>

#include <socketdataprovider.h>

class TestRequestLine : public QObject
{
    Q_OBJECT

private slots:
    void streamStartIsTwentyBytes()
    {
        const QByteArray line = SocketDataProvider::encodeRequestLine(QStringLiteral("stream"), {{QStringLiteral("action"), QStringLiteral("start")}});
        QCOMPARE(line, QByteArray("stream?action=start\n"));
        // Six bytes for the command, one for "?", six for the key, one for "=", five for the value
        // and one for the line feed.
        QCOMPARE(line.size(), 20);
    }

    void bareCommand()
    {
        // Without pairs the "?" is dropped too.
        QCOMPARE(SocketDataProvider::encodeRequestLine(QStringLiteral("ping"), {}), QByteArray("ping\n"));
    }

    void twoPairs()
    {
        const QByteArray line = SocketDataProvider::encodeRequestLine(
            QStringLiteral("initial_data"), {{QStringLiteral("previous_day"), QStringLiteral("false")}, {QStringLiteral("today"), QStringLiteral("true")}});
        QCOMPARE(line.count('?'), 1);
        QCOMPARE(line.count('&'), 1);
        QVERIFY(line.endsWith("true\n") || line.endsWith("false\n"));
        QVERIFY(!line.contains("&\n"));
        // Either order of the pairs passes, so nothing here fixes which one is sent first.
        QVERIFY(line == "initial_data?previous_day=false&today=true\n" || line == "initial_data?today=true&previous_day=false\n");
    }

    void valuesSentUnchanged_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("encoded");
        QTest::newRow("ampersand and equals") << QStringLiteral("a&b=c") << QByteArray("a&b=c");
        QTest::newRow("percent and plus") << QStringLiteral("50%+1 x") << QByteArray("50%+1 x");
        // U+00EB becomes the two bytes C3 AB and U+20AC the three bytes E2 82 AC.
        QTest::newRow("non-ASCII in UTF-8") << QStringLiteral("Zo\u00eb\u20ac") << QByteArray("Zo\xc3\xab\xe2\x82\xac");
        QTest::newRow("tab") << QStringLiteral("a\tb") << QByteArray("a\tb");
        QTest::newRow("empty") << QString() << QByteArray();
    }

    void valuesSentUnchanged()
    {
        QFETCH(QString, value);
        QFETCH(QByteArray, encoded);
        QCOMPARE(SocketDataProvider::encodeRequestLine(QStringLiteral("authenticate"), {{QStringLiteral("user"), value}}),
                 QByteArray("authenticate?user=") + encoded + '\n');
    }

    void lineBreaksAndNulRefused_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("refused");
        // Sent as it stands, this value would end the line early and begin a second request,
        // stream?action=stop.
        QTest::newRow("LF in value") << QStringLiteral("user") << QStringLiteral("a@b.c\nstream?action=stop") << QStringLiteral("user");
        QTest::newRow("CR in value") << QStringLiteral("user") << QStringLiteral("a\rb") << QStringLiteral("user");
        QTest::newRow("NUL in value") << QStringLiteral("user") << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b")) << QStringLiteral("user");
        QTest::newRow("LF in key") << QStringLiteral("us\ner") << QStringLiteral("x") << QStringLiteral("us\ner");
    }

    void lineBreaksAndNulRefused()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, refused);
        QString refusedKey;
        const QByteArray line = SocketDataProvider::encodeRequestLine(
            QStringLiteral("authenticate"), {{QStringLiteral("key"), QStringLiteral("0123")}, {key, value}}, &refusedKey);
        // One bad pair refuses the whole line: the good pair key=0123 leaves no partial output,
        // and the out-parameter receives the offending key exactly as passed.
        QVERIFY(line.isEmpty());
        QCOMPARE(refusedKey, refused);
    }
};

QTEST_GUILESS_MAIN(TestRequestLine)
#include "tst_requestline.moc"

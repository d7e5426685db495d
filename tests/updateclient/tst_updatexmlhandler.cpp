/*
 * Checks how manifest XML is turned into files, links, sizes, executable marks, a version and a
 * channel. Each test hands bytes to parse() on a fresh UpdateXMLHandler, looks at the result and
 * then reads the getters, so no state passes between tests. The parser is deliberately lenient
 * about meaning: it accepts manifests without entries or channel and reports what it found.
 * Damaged XML, a wrong root and a missing version do fail the parse.
 */
#include <QtTest>

#include <updatexmlhandler.h>

#include "../common/hostilexml.h"

using StringMap = QMap<QString, QString>;
// The alias is needed because the comma in QMap<QString, QString> would split the macro's argument
// in two. The registration lets the maps serve as test data columns.
Q_DECLARE_METATYPE(StringMap)

class TestUpdateXMLHandler : public QObject
{
    Q_OBJECT

private slots:
    // The error texts are compared in full, so rewording a message in the parser means changing
    // these rows. For failing input the maps are filler, since parse() compares them only on
    // success.
    void parse_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("error");
        QTest::addColumn<StringMap>("files");
        QTest::addColumn<StringMap>("links");

        QTest::newRow("files and links")
            << QByteArray("<?xml version=\"1.0\"?><files version=\"2.1.5588\">"
                          "<file path=\"/MacOS/Quorvane\" checksum=\"aa\"/>"
                          "<file path=\"/MacOS/lib\" checksum=\"\" linktarget=\"/Frameworks/lib\"/>"
                          "</files>")
            << true << QString() << StringMap{{"/MacOS/Quorvane", "aa"}} << StringMap{{"/MacOS/lib", "/Frameworks/lib"}};
        // What makes an entry a link is a non-empty target, not the presence of the attribute.
        QTest::newRow("empty linktarget is a file")
            << QByteArray("<files version=\"1\"><file path=\"/a\" checksum=\"c\" linktarget=\"\"/></files>") << true
            << QString() << StringMap{{"/a", "c"}} << StringMap{};
        // Entries are found at any depth below the root, so wrapping them in an unknown element
        // doesn't hide them.
        QTest::newRow("nested file elements count, other elements ignored")
            << QByteArray("<files version=\"1\"><group><file path=\"/a\" checksum=\"1\"/></group>"
                          "<note>text</note></files>")
            << true << QString() << StringMap{{"/a", "1"}} << StringMap{};
        // A duplicate path is no error. The last checksum wins, here "2".
        QTest::newRow("later entry replaces earlier")
            << QByteArray("<files version=\"1\"><file path=\"/a\" checksum=\"1\"/><file path=\"/a\" checksum=\"2\"/>"
                          "</files>")
            << true << QString() << StringMap{{"/a", "2"}} << StringMap{};
        // Files and links are kept in separate maps, so one path can stand in both. The parser
        // does not settle which one applies.
        QTest::newRow("same path as file and link")
            << QByteArray("<files version=\"1\"><file path=\"/a\" checksum=\"1\"/>"
                          "<file path=\"/a\" checksum=\"\" linktarget=\"/b\"/></files>")
            << true << QString() << StringMap{{"/a", "1"}} << StringMap{{"/a", "/b"}};
        // An empty list is well-formed input to the parser. Whether such a manifest may be used is
        // decided later, in UpdateManifest::verify().
        QTest::newRow("no files") << QByteArray("<files version=\"1.2.3\"/>") << true << QString() << StringMap{}
                                  << StringMap{};
        // A file element in place of the root is refused like any other wrong root; it isn't read
        // as an entry.
        QTest::newRow("file before root")
            << QByteArray("<file path=\"/a\" checksum=\"1\"/>") << false
            << QStringLiteral("The file is not an Update file.") << StringMap{} << StringMap{};
        QTest::newRow("other root") << QByteArray("<release version=\"1\"/>") << false
                                    << QStringLiteral("The file is not an Update file.") << StringMap{} << StringMap{};
        // An empty version and a missing one, in the next row, give the same error, so a
        // successful parse means that some version text was there.
        QTest::newRow("empty version") << QByteArray("<files version=\"\"/>") << false
                                       << QStringLiteral("The file is does not contain version attribute.")
                                       << StringMap{} << StringMap{};
        QTest::newRow("no version") << QByteArray("<files/>") << false
                                    << QStringLiteral("The file is does not contain version attribute.")
                                    << StringMap{} << StringMap{};
        QTest::newRow("case-sensitive root") << QByteArray("<Files version=\"1\"/>") << false
                                             << QStringLiteral("The file is not an Update file.") << StringMap{}
                                             << StringMap{};
    }

    void parse()
    {
        QFETCH(QByteArray, xml);
        QFETCH(bool, ok);
        UpdateXMLHandler handler;
        QCOMPARE(handler.parse(xml), ok);
        QTEST(handler.errorString(), "error");
        if (ok) {
            QTEST(handler.getFilesInfo(), "files");
            QTEST(handler.getLinks(), "links");
        }
    }

    void malformedXmlFails_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::newRow("truncated") << QByteArray("<files version=\"1\"><file path=\"/a\" chec");
        // The entry is complete, but the root is never closed. Having read whole entries is not
        // enough: the parse succeeds only if the document ends properly.
        QTest::newRow("unclosed root") << QByteArray("<files version=\"1\"><file path=\"/a\" checksum=\"1\"/>");
        // Empty input has to be an error with a reason, not an empty manifest.
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not xml") << QByteArray("\x89PNG\r\n");
    }

    void malformedXmlFails()
    {
        QFETCH(QByteArray, xml);
        UpdateXMLHandler handler;
        QVERIFY(!handler.parse(xml));
        QVERIFY(!handler.errorString().isEmpty());
    }

    void prefixedDeepManifestsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("xml");
        for (const HostileXml::Prefix &prefix : HostileXml::prefixes()) {
            for (int depth : HostileXml::depths()) {
                // Inside the root, where a manifest's entries stand.
                HostileXml::Prefix inRoot = prefix;
                // The generic root "<r" becomes a files root with a version, so the parser gets
                // past its root checks and reaches the prefix. The edit is made on a copy, because
                // the next depth starts from the same unaltered prefix.
                inRoot.head.replace("<r", "<files version=\"9.9.9\"");
                inRoot.tail.replace("</r>", "</files>");
                // The prefix and the depth are both in the row name, so a failure points to the
                // exact document.
                QTest::addRow("%s, %d levels", prefix.name, depth) << HostileXml::document(inRoot, depth);
            }
        }
    }

    // A fault before a nesting deeper than any manifest's fails the parse
    // with the reader's reason; nothing past the fault is read.
    void prefixedDeepManifestsAreRefused()
    {
        QFETCH(QByteArray, xml);
        UpdateXMLHandler handler;
        QVERIFY(!handler.parse(xml));
        // Merely surviving the input is not enough: the refusal has to carry a reason too.
        QVERIFY(!handler.errorString().isEmpty());
    }

    void versionParts_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<int>("patch");
        QTest::newRow("three parts") << "2.1.5588" << 2 << 1 << 5588;
        QTest::newRow("two parts") << "2.0" << 2 << 0 << 0;
        // An empty part keeps its place and counts as 0. "3..7" is 3, 0, 7; if empty parts were
        // dropped, 7 would become the minor number.
        QTest::newRow("empty middle part") << "3..7" << 3 << 0 << 7;
        // A part that isn't a number reads as 0 and does not fail the parse.
        QTest::newRow("non-numeric patch") << "1.2.x" << 1 << 2 << 0;
        QTest::newRow("fourth part ignored") << "1.2.3.4" << 1 << 2 << 3;
        QTest::newRow("one part") << "7" << 7 << 0 << 0;
    }

    void versionParts()
    {
        QFETCH(QString, version);
        UpdateXMLHandler handler;
        QVERIFY(handler.parse("<files version=\"" + version.toUtf8() + "\"/>"));
        QTEST(handler.majorVersion(), "major");
        QTEST(handler.minorVersion(), "minor");
        QTEST(handler.patchVersion(), "patch");
    }

    // The version is taken from the root as soon as it is read, before the fault further on. A
    // version in the handler is therefore no sign of success; callers have to go by the result of
    // parse().
    void versionReadEvenWhenParseFails()
    {
        UpdateXMLHandler handler;
        QVERIFY(!handler.parse("<files version=\"4.5.6\"><broken"));
        QCOMPARE(handler.majorVersion(), 4);
        QCOMPARE(handler.patchVersion(), 6);
    }

    void comparison_data()
    {
        QTest::addColumn<QString>("repository");
        QTest::addColumn<QString>("installed");
        QTest::addColumn<bool>("newer");
        QTest::newRow("patch up") << "2.1.6" << "2.1.5" << true;
        QTest::newRow("minor up") << "2.2.0" << "2.1.5" << true;
        // The patch drops from 5 to 0 here, but the higher major number decides before the lower
        // parts are looked at.
        QTest::newRow("major up") << "3.0.0" << "2.1.5" << true;
        QTest::newRow("equal") << "2.1.5" << "2.1.5" << false;
        // The minor number decides: 0 is below 1, so the larger patch, 9 against 5, doesn't count.
        QTest::newRow("patch down") << "2.0.9" << "2.1.5" << false;
        QTest::newRow("major down") << "1.9.9" << "2.1.5" << false;
        // As numbers 10 is above 9. As text "1.10.0" would sort before "1.9.5" and the update
        // would be missed.
        QTest::newRow("numbers not text") << "1.10.0" << "1.9.5" << true;
        // "2.1" and "2.1.0" are equal, so neither is newer than the other.
        QTest::newRow("missing patch is zero") << "2.1" << "2.1.0" << false;
    }

    void comparison()
    {
        QFETCH(QString, repository);
        QFETCH(QString, installed);
        UpdateXMLHandler remote;
        UpdateXMLHandler local;
        QVERIFY(remote.parse("<files version=\"" + repository.toUtf8() + "\"/>"));
        QVERIFY(local.parse("<files version=\"" + installed.toUtf8() + "\"/>"));
        // Two routes are held to the same expectation: comparing parsed handlers and comparing
        // bare version texts. A change to one ordering has to be made in both.
        QTEST(remote.isNewerThan(local), "newer");
        QTEST(UpdateXMLHandler::isNewerVersionText(repository, installed), "newer");
    }

    void executableMark()
    {
        UpdateXMLHandler handler;
        QVERIFY(handler.parse("<files version=\"1\"><file path=\"/a\" checksum=\"1\" executable=\"1\"/>"
                              "<file path=\"/b\" checksum=\"2\"/><file path=\"/c\" checksum=\"3\" executable=\"0\"/>"
                              "</files>"));
        // Only "/a" is marked. A missing attribute and an explicit "0" both mean not executable,
        // so the attribute's presence alone is not enough.
        QCOMPARE(handler.getExecutables(), QSet<QString>{QStringLiteral("/a")});
    }

    void sizes()
    {
        UpdateXMLHandler handler;
        QVERIFY(handler.parse("<files version=\"1\"><file path=\"/a\" checksum=\"1\" size=\"1234567890123\"/>"
                              "<file path=\"/b\" checksum=\"2\"/><file path=\"/c\" checksum=\"3\" size=\"-5\"/>"
                              "<file path=\"/d\" checksum=\"4\" size=\"12 \"/><file path=\"/e\" checksum=\"5\" size=\"\"/>"
                              "<file path=\"/f\" checksum=\"6\" size=\"0\"/></files>"));
        // A missing size gives no entry at all, as for "/b", while an unusable one gives -1. "-5"
        // becomes -1, not -5, and "12 " fails on its trailing blank. The value for "/a" doesn't
        // fit in 32 bits, so sizes must stay 64-bit throughout.
        const QMap<QString, qint64> expected{{"/a", 1234567890123}, {"/c", -1}, {"/d", -1}, {"/e", -1}, {"/f", 0}};
        QCOMPARE(handler.getSizes(), expected);
    }

    void channel_data()
    {
        QTest::addColumn<QByteArray>("root");
        QTest::addColumn<bool>("hasBranch");
        QTest::addColumn<QString>("branch");
        QTest::addColumn<bool>("hasPlatform");
        QTest::addColumn<QString>("platform");
        QTest::newRow("both") << QByteArray("<files version=\"1\" branch=\"beta\" platform=\"mac\"/>") << true
                              << "beta" << true << "mac";
        // The text of branch() is "" both here and in the row below. Only hasBranch() tells an
        // empty branch from a missing one, and the channel check depends on that difference.
        QTest::newRow("empty branch") << QByteArray("<files version=\"1\" branch=\"\" platform=\"mac\"/>") << true
                                      << "" << true << "mac";
        QTest::newRow("neither") << QByteArray("<files version=\"1\"/>") << false << "" << false << "";
    }

    void channel()
    {
        QFETCH(QByteArray, root);
        UpdateXMLHandler handler;
        // Parsing succeeds even with no channel given; refusing such a manifest is left to
        // UpdateManifest.
        QVERIFY(handler.parse(root));
        QTEST(handler.hasBranch(), "hasBranch");
        QTEST(handler.branch(), "branch");
        QTEST(handler.hasPlatform(), "hasPlatform");
        QTEST(handler.platform(), "platform");
    }
};

QTEST_GUILESS_MAIN(TestUpdateXMLHandler)
#include "tst_updatexmlhandler.moc"

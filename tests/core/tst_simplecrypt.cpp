/*
 * Pins down how SimpleCrypt turns text into a ciphertext and back: the byte layout, stored texts
 * that must stay readable, and the empty result for a wrong key, damaged bytes or malformed input.
 * Most tests encrypt with the default key and decrypt with the same or an altered one. The last
 * two also capture log messages, through a handler that is installed around one call and then put
 * back, and the final test stores a key in the settings file to see which one is picked.
 */
#include <QtTest>

#include <settings.h>
#include <simplecrypt.h>
#include <utilities.h>

namespace {
// Shared with the tests because a Qt message handler is a plain function and cannot capture a
// local list. A test clears it before installing the handler, so it sees its own messages alone.
QStringList s_messages;
void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    s_messages << message;
}
} // namespace

class TestSimpleCrypt : public QObject
{
    Q_OBJECT
private slots:
    // Removes a key stored by an earlier test or run; keyComesFromSettings() needs this, as it
    // first expects the default key.
    void init() { QDir(Utilities::getSaveLocation()).removeRecursively(); }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("plaintext");
        QTest::newRow("password") << "correct horse battery staple";
        QTest::newRow("one character") << "x";
        QTest::newRow("non-latin") << QString::fromUtf8("pässwörd-パスワード-😀");
        QTest::newRow("symbols") << R"( !"#$%&'()*+,-./:;<=>?@[\]^_`{|}~)";
        QTest::newRow("long repetitive") << QString(500, QLatin1Char('a'));
        QTest::newRow("long varied") << QString::fromLatin1(QByteArray(3000, 'q').toBase64());
    }

    void roundTrip()
    {
        QFETCH(QString, plaintext);
        const SimpleCrypt crypt(SimpleCrypt::DEFAULT_KEY);
        const QString ciphertext = crypt.encryptToString(plaintext);
        QVERIFY(!ciphertext.contains(plaintext));
        // Decrypts with a new object, so the key and the text must be enough and no state of the
        // encrypting object can help.
        QCOMPARE(SimpleCrypt(SimpleCrypt::DEFAULT_KEY).decryptToString(ciphertext), plaintext);
    }

    void layout_data()
    {
        QTest::addColumn<QByteArray>("plaintext");
        QTest::addColumn<int>("flags");
        // The flags say how the body is built: 0x02 marks a checksum, and 0x03 adds the bit for
        // compression. A short text stays uncompressed, while 400 equal bytes are compressed.
        QTest::newRow("short: checksum only") << QByteArray("hunter2") << 0x02;
        QTest::newRow("repetitive: compressed") << QByteArray(400, 'z') << 0x03;
    }

    void layout()
    {
        QFETCH(QByteArray, plaintext);
        QFETCH(int, flags);
        const QByteArray cipher = SimpleCrypt(SimpleCrypt::DEFAULT_KEY).encryptToByteArray(plaintext);
        QCOMPARE(int(cipher.at(0)), 3);
        QCOMPARE(int(cipher.at(1)), flags);
        // Uncompressed, the size is exact: two header bytes, one random byte, two checksum bytes
        // and the text, so 12 for the seven bytes of "hunter2". The compressed size depends on the
        // compressor, so it need only be smaller than the text.
        if (flags == 0x02)
            QCOMPARE(cipher.size(), 2 + 1 + 2 + plaintext.size());
        else
            QVERIFY(cipher.size() < plaintext.size());
    }

    void emptyText()
    {
        const SimpleCrypt crypt(SimpleCrypt::DEFAULT_KEY);
        const QByteArray cipher = crypt.encryptToByteArray(QByteArray());
        // With no text, the header, the random byte and the checksum remain: 2 + 1 + 2 = 5 bytes,
        // which Base64 pads to 8 characters.
        QCOMPARE(cipher.size(), 5);
        QCOMPARE(int(cipher.at(1)), 0x02);
        const QString text = crypt.encryptToString(QString());
        QCOMPARE(text.size(), 8);
        // An empty text survives the round trip, but the result looks the same as that of a failed
        // decryption, so the text alone cannot tell a caller which it was.
        QCOMPARE(crypt.decryptToString(text), QString());
        QCOMPARE(crypt.decryptToString(QString()), QString());
    }

    // Texts made by earlier runs must stay readable: these were built by hand
    // from the documented layout with the default key.
    void readsStoredTexts_data()
    {
        // Keep these texts as they are: making them anew with encryptToString() would test the
        // code against itself. They also tie the tests to the default key's value, and they cover
        // a digest and a missing integrity field, which the layout rows above do not produce.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("plaintext");
        const QString password = QString::fromUtf8("s3cr3t Pässwörd");
        QTest::newRow("checksum") << "AwOqV7Ga8SrMB//6V/QBbeRK0Ybx+V==" << password;
        QTest::newRow("sha-1 digest") << "AwEHC+mV/pDZUIqj77x0psF9cmKVv0bPTvZXvkNNNC0UpRseLaQ1Ie==" << password;
        QTest::newRow("no integrity field") << "AwXh+XT+JSj+ay1XtftrC5EX8P2=" << password;
        QTest::newRow("compressed") << "AwODYriEyDCg2LLTNUMTb+zkVnyPonbW" << QString(QStringLiteral("ab")).repeated(200);
    }

    void readsStoredTexts()
    {
        QFETCH(QString, stored);
        QFETCH(QString, plaintext);
        QCOMPARE(SimpleCrypt(SimpleCrypt::DEFAULT_KEY).decryptToString(stored), plaintext);
    }

    void sameTextEnciphersDifferently()
    {
        const SimpleCrypt crypt(SimpleCrypt::DEFAULT_KEY);
        QSet<QString> texts;
        for (int i = 0; i < 20; ++i)
            texts.insert(crypt.encryptToString(QStringLiteral("same password")));
        // One random byte has 256 values, so a repeat among 20 texts is quite likely. The test
        // therefore asks for more than one distinct text, not for 20.
        QVERIFY(texts.size() > 1);
    }

    void wrongKeyGivesEmpty_data()
    {
        QTest::addColumn<quint64>("otherKey");
        QTest::addColumn<QString>("plaintext");
        // The cast gives the value exactly the column's type, which Qt Test checks for each cell.
        QTest::newRow("off by one") << quint64(SimpleCrypt::DEFAULT_KEY + 1) << "hunter2";
        // Flips the highest eight bits and leaves the rest, so a decryption that ignored the upper
        // end of the key would return the password and fail.
        QTest::newRow("top byte differs") << quint64(SimpleCrypt::DEFAULT_KEY ^ 0xff00000000000000ULL) << "a much longer password, 12345";
        QTest::newRow("unrelated") << quint64(0x0123456789abcdefULL) << "p";
        QTest::newRow("compressed text") << quint64(42) << QString(300, QLatin1Char('k'));
    }

    void wrongKeyGivesEmpty()
    {
        QFETCH(quint64, otherKey);
        QFETCH(QString, plaintext);
        const QString cipher = SimpleCrypt(SimpleCrypt::DEFAULT_KEY).encryptToString(plaintext);
        // A wrong key must give an empty text rather than garbled characters a caller might take
        // for the password.
        QCOMPARE(SimpleCrypt(otherKey).decryptToString(cipher), QString());
    }

    void flippedByteGivesEmpty_data()
    {
        QTest::addColumn<QByteArray>("plaintext");
        QTest::newRow("plain") << QByteArray("my password 123");
        QTest::newRow("compressed") << QByteArray(200, 'r');
    }

    void flippedByteGivesEmpty()
    {
        QFETCH(QByteArray, plaintext);
        const SimpleCrypt crypt(SimpleCrypt::DEFAULT_KEY);
        const QByteArray cipher = crypt.encryptToByteArray(plaintext);
        // Shows first that the undamaged bytes decrypt, so an empty result below can be put down
        // to the damage.
        QCOMPARE(crypt.decryptToByteArray(cipher), plaintext);
        // Every body byte, with single-bit and whole-byte changes; the random
        // byte at offset 2 is covered too, since it chains into the checksum.
        for (int i = 2; i < cipher.size(); ++i) {
            for (const int mask : {0x01, 0x80, 0xff}) {
                // Starts from the intact bytes each time, so one change is tested at a time. The
                // 15-byte text makes a 20-byte ciphertext, and offsets 2 to 19 with three masks
                // give 54 damaged copies.
                QByteArray damaged = cipher;
                damaged[i] = static_cast<char>(damaged.at(i) ^ mask);
                QVERIFY2(crypt.decryptToByteArray(damaged).isEmpty(), qPrintable(QString::number(i)));
            }
        }
    }

    void notACiphertext_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("abc") << "abc";
        QTest::newRow("two bytes") << QString::fromLatin1(QByteArray("\x03\x02").toBase64());
        // The flags promise a checksum, which needs three body bytes with the random one, but two
        // follow. The length has to be checked before the checksum is read.
        QTest::newRow("body too short for checksum") << QString::fromLatin1(QByteArray("\x03\x02\x10\x20").toBase64());
        // Ten body bytes cannot hold a 20-byte SHA-1 digest. The literal is split because a hex
        // escape would otherwise swallow the digits after it, and the length 12 is the two header
        // bytes plus those ten.
        QTest::newRow("body too short for digest") << QString::fromLatin1(QByteArray("\x03\x04" "0123456789", 12).toBase64());
    }

    void notACiphertext()
    {
        QFETCH(QString, text);
        QCOMPARE(SimpleCrypt(SimpleCrypt::DEFAULT_KEY).decryptToString(text), QString());
    }

    void wrongVersionLogged()
    {
        QByteArray cipher = SimpleCrypt(SimpleCrypt::DEFAULT_KEY).encryptToByteArray("secret");
        // Puts 2 where the encryptor writes 3, leaving the rest intact, so the version byte alone
        // causes the refusal.
        cipher[0] = 2;
        s_messages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
        const QByteArray result = SimpleCrypt(SimpleCrypt::DEFAULT_KEY).decryptToByteArray(cipher);
        // Put back before the checks, since a failing check returns at once and would leave the
        // capturing handler installed for later tests.
        qInstallMessageHandler(previous);
        QVERIFY(result.isEmpty());
        QCOMPARE(s_messages, QStringList{QStringLiteral("Decryption error. Invalid version or not a cyphertext.")});
    }

    void keyComesFromSettings()
    {
        QCOMPARE(SimpleCrypt::configuredKey(), SimpleCrypt::DEFAULT_KEY);
        {
            Settings settings(Utilities::getMainSettingsFilePath());
            // Stored as text, so configuredKey() has to parse it. The scope destroys this Settings
            // before the key is asked for.
            settings.setValue(QLatin1String(SimpleCrypt::KEY_SETTING), QStringLiteral("987654321"));
        }
        QCOMPARE(SimpleCrypt::configuredKey(), 987654321ULL);
        {
            Settings settings(Utilities::getMainSettingsFilePath());
            settings.setValue(QLatin1String(SimpleCrypt::KEY_SETTING), QStringLiteral("not a number"));
        }
        s_messages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
        // Text that does not parse as a number falls back to the default key, not to zero or to
        // the 987654321 read before.
        QCOMPARE(SimpleCrypt::configuredKey(), SimpleCrypt::DEFAULT_KEY);
        qInstallMessageHandler(previous);
        // The complaint names the setting's problem, never a key.
        for (const QString &message : qAsConst(s_messages)) {
            // The stored text must not be echoed either: a mistyped key may still be close to the
            // real one, and logs are often passed around.
            QVERIFY(!message.contains(QStringLiteral("not a number")));
            QVERIFY(!message.contains(QString::number(SimpleCrypt::DEFAULT_KEY)));
        }
    }
};

// Settings and encryption need no window, so a QCoreApplication is enough to run these tests.
QTEST_GUILESS_MAIN(TestSimpleCrypt)
#include "tst_simplecrypt.moc"

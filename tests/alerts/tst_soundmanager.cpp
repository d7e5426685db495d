// The alert sound switch, the audio output it needs, and the sound file the
// bundle ships. The machine's audio output is replaced by one the test
// decides on and watches.
#include <soundmanager.h>

#include <QDataStream>
#include <QFile>
#include <QSound>
#include <QtTest>

// Drives the shared SoundManager with an output made of three callbacks, so no real device is
// needed and each play request ends up as a file name in a list. Before each test, init() installs
// that output and switches sound on, and cleanup() takes the output away again. The data-driven
// tests set the device answer first, then play once through each play() overload and compare the
// list. The last test leaves the manager alone and parses the sound file's header and samples byte
// by byte.
class TestSoundManager : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void soundIsOnUntilStartUpSaysOtherwise();
    void disabledSoundNeverPlays_data();
    void disabledSoundNeverPlays();
    void enabledSoundPlaysOnlyWithAnOutput_data();
    void enabledSoundPlaysOnlyWithAnOutput();
    void shippedAlertSoundIsAShortAudiblePcmWave();

private:
    // Read by the callback at the moment it is called, so a test can change it after init() has
    // run. init() does not reset it, so a test that depends on it sets its own value.
    bool m_hasDevice = true;
    QStringList m_played;
    static QString alertFile()
    {
        return qEnvironmentVariable("QUORVANE_RESOURCES_DIR") + QStringLiteral("/sounds/alert.wav");
    }
};

void TestSoundManager::init()
{
    m_played.clear();
    SoundManager::Output output;
    output.hasDevice = [this] { return m_hasDevice; };
    output.play = [this](QSound &sound) { m_played << sound.fileName(); };
    output.playFile = [this](const QString &file) { m_played << file; };
    SoundManager::instance()->setOutput(output);
    SoundManager::instance()->enableSound(true);
}

void TestSoundManager::cleanup()
{
    // The manager is a singleton that outlives this object, so the callbacks that captured this
    // must not stay installed.
    SoundManager::instance()->setOutput({});
    SoundManager::instance()->enableSound(true);
}

void TestSoundManager::soundIsOnUntilStartUpSaysOtherwise()
{
    SoundManager *manager = SoundManager::instance();
    QCOMPARE(SoundManager::instance(), manager);
    QVERIFY(manager->isSoundEnabled());
    manager->enableSound(false);
    QVERIFY(!SoundManager::instance()->isSoundEnabled());
    manager->enableSound(true);
    QVERIFY(manager->isSoundEnabled());
}

void TestSoundManager::disabledSoundNeverPlays_data()
{
    QTest::addColumn<bool>("hasDevice");
    QTest::newRow("with an audio output") << true;
    QTest::newRow("without one") << false;
}

void TestSoundManager::disabledSoundNeverPlays()
{
    QFETCH(bool, hasDevice);
    m_hasDevice = hasDevice;
    QSound sound(alertFile());
    SoundManager::instance()->enableSound(false);
    SoundManager::instance()->play(sound);
    SoundManager::instance()->play(alertFile());
    QCOMPARE(m_played, QStringList());
}

void TestSoundManager::enabledSoundPlaysOnlyWithAnOutput_data()
{
    QTest::addColumn<bool>("hasDevice");
    QTest::newRow("with an audio output") << true;
    QTest::newRow("without one") << false;
}

void TestSoundManager::enabledSoundPlaysOnlyWithAnOutput()
{
    QFETCH(bool, hasDevice);
    m_hasDevice = hasDevice;
    QSound sound(alertFile());
    SoundManager::instance()->play(sound);
    SoundManager::instance()->play(alertFile());
    // The parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(m_played, hasDevice ? (QStringList{alertFile(), alertFile()}) : QStringList());
}

void TestSoundManager::shippedAlertSoundIsAShortAudiblePcmWave()
{
    QFile file(alertFile());
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(alertFile()));
    const QByteArray bytes = file.readAll();
    // 44 bytes is the header of the plain layout: 12 for RIFF, size and WAVE, 24 for the fmt
    // chunk, 8 for the data tag and size.
    QVERIFY(bytes.size() > 44);
    QCOMPARE(bytes.left(4), QByteArray("RIFF"));
    QCOMPARE(bytes.mid(8, 8), QByteArray("WAVEfmt "));

    QDataStream in(bytes);
    // QDataStream reads big-endian by default, while RIFF numbers are little-endian.
    in.setByteOrder(QDataStream::LittleEndian);
    in.skipRawData(4);
    quint32 riffSize, fmtSize, sampleRate, byteRate, dataSize;
    quint16 format, channels, blockAlign, bitsPerSample;
    in >> riffSize;
    in.skipRawData(8);
    in >> fmtSize >> format >> channels >> sampleRate >> byteRate >> blockAlign >> bitsPerSample;
    char dataTag[4];
    in.readRawData(dataTag, 4);
    in >> dataSize;
    QCOMPARE(QByteArray(dataTag, 4), QByteArray("data"));
    QCOMPARE(riffSize, quint32(bytes.size() - 8));
    QCOMPARE(fmtSize, 16u);
    QCOMPARE(format, quint16(1)); // PCM: every platform's player takes it
    QCOMPARE(bitsPerSample, quint16(16));
    QCOMPARE(byteRate, sampleRate * channels * 2);
    // Holds only if the samples run to the end of the file, with no chunk after them.
    QCOMPARE(dataSize, quint32(bytes.size() - 44));

    // An alert is a short sound, not silence.
    const double seconds = double(dataSize) / byteRate;
    QVERIFY2(seconds > 0.1 && seconds < 2.0, qPrintable(QString::number(seconds)));
    int peak = 0;
    for (quint32 i = 0; i < dataSize / 2; ++i) {
        qint16 sample;
        in >> sample;
        // Widened to int first, because -32768 has no positive counterpart in 16 bits; it counts
        // as 32768 and fails the upper limit too.
        peak = qMax(peak, qAbs(int(sample)));
    }
    QVERIFY(peak > 3000);
    QVERIFY(peak < 32767); // no clipping
}

QTEST_MAIN(TestSoundManager)
#include "tst_soundmanager.moc"

// The alert sound switch, and the sound file the bundle ships.
#include <soundmanager.h>

#include <QDataStream>
#include <QFile>
#include <QSound>
#include <QtTest>

class TestSoundManager : public QObject
{
    Q_OBJECT
private slots:
    void soundIsOnUntilStartUpSaysOtherwise();
    void disabledSoundNeverPlays();
    void shippedAlertSoundIsAShortAudiblePcmWave();

private:
    static QString alertFile()
    {
        return qEnvironmentVariable("QUORVANE_RESOURCES_DIR") + QStringLiteral("/sounds/alert.wav");
    }
};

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

void TestSoundManager::disabledSoundNeverPlays()
{
    QSound sound(alertFile());
    SoundManager::instance()->enableSound(false);
    SoundManager::instance()->play(sound);
    QVERIFY(sound.isFinished());
    SoundManager::instance()->enableSound(true);
}

void TestSoundManager::shippedAlertSoundIsAShortAudiblePcmWave()
{
    QFile file(alertFile());
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(alertFile()));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.size() > 44);
    QCOMPARE(bytes.left(4), QByteArray("RIFF"));
    QCOMPARE(bytes.mid(8, 8), QByteArray("WAVEfmt "));

    QDataStream in(bytes);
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
    QCOMPARE(dataSize, quint32(bytes.size() - 44));

    // An alert is a short sound, not silence.
    const double seconds = double(dataSize) / byteRate;
    QVERIFY2(seconds > 0.1 && seconds < 2.0, qPrintable(QString::number(seconds)));
    int peak = 0;
    for (quint32 i = 0; i < dataSize / 2; ++i) {
        qint16 sample;
        in >> sample;
        peak = qMax(peak, qAbs(int(sample)));
    }
    QVERIFY(peak > 3000);
    QVERIFY(peak < 32767); // no clipping
}

QTEST_MAIN(TestSoundManager)
#include "tst_soundmanager.moc"

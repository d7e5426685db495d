#include "soundmanager.h"

#include <QAudioDeviceInfo>
#include <QSound>

SoundManager *SoundManager::instance()
{
    static SoundManager manager;
    return &manager;
}

void SoundManager::enableSound(bool enabled)
{
    m_soundEnabled = enabled;
}

bool SoundManager::hasAudioOutput()
{
    return !QAudioDeviceInfo::availableDevices(QAudio::AudioOutput).isEmpty();
}

void SoundManager::play(QSound &sound)
{
    if (m_soundEnabled && sound.isFinished() && hasAudioOutput())
        sound.play();
}

void SoundManager::play(const QString &file)
{
    if (m_soundEnabled && hasAudioOutput())
        QSound::play(file);
}

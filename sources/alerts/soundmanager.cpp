/*
 * Gates each sound on the user's switch and on an output device being present, then plays it
 * through the installed hook or, where that is empty, through QSound.
 */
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

bool SoundManager::hasAudioOutput() const
{
    if (m_output.hasDevice)
        return m_output.hasDevice();
    return !QAudioDeviceInfo::availableDevices(QAudio::AudioOutput).isEmpty();
}

void SoundManager::play(QSound &sound)
{
    // The device is asked for last, so a disabled or still playing sound costs no query.
    if (!m_soundEnabled || !sound.isFinished() || !hasAudioOutput())
        return;
    if (m_output.play)
        m_output.play(sound);
    else
        sound.play();
}

void SoundManager::play(const QString &file)
{
    if (!m_soundEnabled || !hasAudioOutput())
        return;
    if (m_output.playFile)
        m_output.playFile(file);
    else
        QSound::play(file);
}

#pragma once

#include <QString>

class QSound;

// Plays the alert sounds, when sound is switched on and the machine has an
// audio output. A request that cannot play now is dropped, never queued.
class SoundManager
{
public:
    static SoundManager *instance();

    void enableSound(bool enabled);
    bool isSoundEnabled() const { return m_soundEnabled; }

    // Plays unless disabled, without an output device, or still playing.
    void play(QSound &sound);
    void play(const QString &file);

private:
    SoundManager() = default;
    static bool hasAudioOutput();

    bool m_soundEnabled = true;
};

#pragma once

#include <QString>

#include <functional>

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

    // --- Test hooks ------------------------------------------------------
    // What the manager asks of the machine: whether it has an audio output,
    // and the playing itself. Tests install their own so that they decide
    // the first and see the second; a member left empty (or a default
    // Output) is the machine's: QAudioDeviceInfo and QSound.
    struct Output
    {
        std::function<bool()> hasDevice;
        std::function<void(QSound &)> play;
        std::function<void(const QString &)> playFile;
    };
    void setOutput(Output output) { m_output = std::move(output); }

private:
    SoundManager() = default;
    bool hasAudioOutput() const;

    bool m_soundEnabled = true;
    Output m_output;
};

#pragma once

// CMetronome: the main bus's metronome: a groove player in its inline mode (the mix passes
// through it and it adds the clicks while clicking is on), with the settings the user gives in
// the metronome dialog: the volume, whether each of the first beat of a measure and the other
// beats plays a wave file or a tone, the two wave files, the two tones' pitches and velocities
// and the tones' duration. The settings are kept here, applied to the player whenever it is
// made and saved in the main bus's chunk.
// Ownership: owned by the main bus (see CGroovePlayerWrap).
// Threads: [ui]. The setters do nothing while there is no player: the stored value is the one
// that was passed, clamped, and is stored only when it reached the player.

#include "CGroovePlayerWrap.h"
#include "CString.h"

class CPersistArchive;

class CMetronome : public CGroovePlayerWrap
{
public:
    CMetronome() = default;
    ~CMetronome() override = default;

    // [ui] The player's start-up; then the inline mode, clicking off and the settings. S_OK, or
    // the start-up's failure (the player then keeps its own settings).
    HRESULT Init() override;
    // [ui] Hands every stored setting to the player, in the order of the setters below.
    void ApplySettings();
    // [ui] The settings in the main bus's chunk of version 2: volume (float), first-beat and
    // other-beat wave switches, first pitch, first velocity, other pitch, other velocity and
    // tone duration (32 bits each), then the two wave paths (archive texts). Other versions
    // hold none. After a load (of any version) the settings are applied. A failed item's error.
    HRESULT Persist(int version, CPersistArchive* pArchive);

    // The setters: volume 0..2 (not a number: 0), pitches and velocities 0..127, duration
    // 1..959 ticks; a use-wave switch is 1 for the beat's wave file, 0 for its tone. A wave
    // path is stored as given and reaches the player in the system code page, at most 259
    // bytes of it; a file that does not load leaves the player's earlier clip.
    void SetVolume(float volume);
    void SetFirstBeatUseWave(LONG useWave);
    void SetOtherBeatUseWave(LONG useWave);
    void SetFirstBeatPitch(LONG pitch);
    void SetFirstBeatVelocity(LONG velocity);
    void SetOtherBeatPitch(LONG pitch);
    void SetOtherBeatVelocity(LONG velocity);
    void SetToneDuration(LONG ticks);
    void SetFirstBeatWaveFile(const CString& path);
    void SetOtherBeatWaveFile(const CString& path);

    // [any] never blocks. The stored settings (for the metronome dialog).
    float GetVolume() const { return m_volume; }
    LONG GetFirstBeatUseWave() const { return m_firstUseWave; }
    LONG GetOtherBeatUseWave() const { return m_otherUseWave; }
    LONG GetFirstBeatPitch() const { return m_firstPitch; }
    LONG GetFirstBeatVelocity() const { return m_firstVelocity; }
    LONG GetOtherBeatPitch() const { return m_otherPitch; }
    LONG GetOtherBeatVelocity() const { return m_otherVelocity; }
    LONG GetToneDuration() const { return m_toneDuration; }
    const CString& GetFirstBeatWaveFile() const { return m_firstWave; }
    const CString& GetOtherBeatWaveFile() const { return m_otherWave; }

private:
    // A setter's work: nothing without a player, else the value clamped, stored and sent.
    template <typename TValue>
    void SendClamped(LONG& field, LONG value, LONG low, LONG high, HRESULT (IGroovePlayer::*send)(TValue));
    void SendWaveFile(CString& field, const CString& path, BOOL first);

    LONG m_firstUseWave = 1;
    LONG m_otherUseWave = 1;
    CString m_firstWave;
    CString m_otherWave;
    LONG m_firstPitch = 96;
    LONG m_firstVelocity = 100;
    LONG m_otherPitch = 92;
    LONG m_otherVelocity = 100;
    LONG m_toneDuration = 60;
};

/*
 * Holds the metronome's settings and mirrors them into the groove player that makes the sound.
 * Each setter limits its value where a range applies, stores it in a member and then sends it on,
 * but returns at once while m_pPlayer is null. Init and Persist therefore end by replaying the
 * members through ApplySettings, which brings a new player or freshly loaded values into step.
 */
#include "CMetronome.h"

#include "CPersistArchive.h"
#include "TextApi.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
// The player takes a wave path in the system code page, in a buffer of MAX_PATH bytes whose
// last byte is always the terminator.
constexpr int kPathBytes = 260;

// Wraps the array so that it can be returned by value; the zero initialiser supplies the
// terminator.
struct CPathBuffer
{
    char text[kPathBytes] = {};
};

// Converts in two passes, the first only measuring. The length is passed explicitly, so n counts
// no terminator; an empty or unconvertible path gives an empty text.
CPathBuffer ToPlayerPath(const CString& path)
{
    CPathBuffer buffer;
    int n = WideCharToMultiByte(CP_ACP, 0, path.GetString(), path.GetLength(), nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return buffer;
    std::string text(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, path.GetString(), path.GetLength(), text.data(), n, nullptr, nullptr);
    // std::string::copy writes no terminator. A 300-byte path is cut to 259 bytes, and the
    // untouched zero at text[259] ends it.
    text.copy(buffer.text, kPathBytes - 1);
    return buffer;
}

LONG ClampRange(LONG value, LONG low, LONG high)
{
    return std::clamp(value, low, high);
}

float ClampVolume(float volume)
{
    // Written as a negated test so that NaN, which fails every comparison, also becomes 0. Thus -1
    // gives 0, 0.5 stays and 3 gives 2.
    if (!(volume > 0.0f))
        return 0.0f;
    return volume >= 2.0f ? 2.0f : volume;
}
} // namespace

HRESULT CMetronome::Init()
{
    HRESULT hr = CGroovePlayerWrap::Init();
    if (FAILED(hr))
        return hr;
    m_pPlayer->SetMetronomeEnabled(1);
    m_pPlayer->SetMetronomeRunning(0);
    ApplySettings();
    return S_OK;
}

// Each member goes in as its own setter's argument, so SendWaveFile assigns a CString to itself
// here.
void CMetronome::ApplySettings()
{
    SetVolume(m_volume);
    SetFirstBeatUseWave(m_firstUseWave);
    SetOtherBeatUseWave(m_otherUseWave);
    SetFirstBeatPitch(m_firstPitch);
    SetFirstBeatVelocity(m_firstVelocity);
    SetOtherBeatPitch(m_otherPitch);
    SetOtherBeatVelocity(m_otherVelocity);
    SetToneDuration(m_toneDuration);
    SetFirstBeatWaveFile(m_firstWave);
    SetOtherBeatWaveFile(m_otherWave);
}

HRESULT CMetronome::Persist(int version, CPersistArchive* pArchive)
{
    if (pArchive == nullptr)
        return E_POINTER;
    if (version == 2)
    {
        // The array order is the stored order, after the volume and before the two paths; the load
        // below picks values by the same indexes, so both must change together.
        DWORD values[7] = {static_cast<DWORD>(m_firstUseWave), static_cast<DWORD>(m_otherUseWave), static_cast<DWORD>(m_firstPitch),
                           static_cast<DWORD>(m_firstVelocity), static_cast<DWORD>(m_otherPitch), static_cast<DWORD>(m_otherVelocity),
                           static_cast<DWORD>(m_toneDuration)};
        // Serialization works on local copies, so a load that fails halfway leaves the members as
        // they were.
        float volume = m_volume;
        HRESULT hr = pArchive->Serialize(volume);
        for (DWORD& value : values)
        {
            if (SUCCEEDED(hr))
                hr = pArchive->Serialize(value);
        }
        CString firstWave = m_firstWave;
        CString otherWave = m_otherWave;
        if (SUCCEEDED(hr))
            hr = pArchive->SerializeString(&firstWave);
        if (SUCCEEDED(hr))
            hr = pArchive->SerializeString(&otherWave);
        if (FAILED(hr))
            return hr;
        if (!pArchive->IsSaving())
        {
            // What a damaged chunk holds outside the ranges is brought into them, as the
            // setters would.
            m_volume = ClampVolume(volume);
            // The switches are not clamped, since any nonzero value selects the wave.
            m_firstUseWave = static_cast<LONG>(values[0]);
            m_otherUseWave = static_cast<LONG>(values[1]);
            m_firstPitch = ClampRange(static_cast<LONG>(values[2]), 0, 127);
            m_firstVelocity = ClampRange(static_cast<LONG>(values[3]), 0, 127);
            m_otherPitch = ClampRange(static_cast<LONG>(values[4]), 0, 127);
            m_otherVelocity = ClampRange(static_cast<LONG>(values[5]), 0, 127);
            // A stored 0xFFFFFFFF casts to -1 and becomes 1; 5000 becomes 959.
            m_toneDuration = ClampRange(static_cast<LONG>(values[6]), 1, 959);
            m_firstWave = firstWave;
            m_otherWave = otherWave;
        }
    }
    // Outside the version test, so loading another version sends the current settings again.
    if (!pArchive->IsSaving())
        ApplySettings();
    return S_OK;
}

void CMetronome::SetVolume(float volume)
{
    if (m_pPlayer == nullptr)
        return;
    m_volume = ClampVolume(volume);
    m_pPlayer->SetVolume(m_volume);
}

void CMetronome::SetFirstBeatUseWave(LONG useWave)
{
    if (m_pPlayer == nullptr)
        return;
    m_firstUseWave = useWave;
    // The player's switch means the opposite: 1 sounds the tone.
    m_pPlayer->SetFirstBeatTone(useWave != 0 ? 0 : 1);
}

void CMetronome::SetOtherBeatUseWave(LONG useWave)
{
    if (m_pPlayer == nullptr)
        return;
    m_otherUseWave = useWave;
    m_pPlayer->SetOtherBeatTone(useWave != 0 ? 0 : 1);
}

// TValue is deduced from the player method, so one body serves setters of differing parameter
// types. The cast follows the clamp: pitch 200 is stored as 127 and sent as 127.
template <typename TValue>
void CMetronome::SendClamped(LONG& field, LONG value, LONG low, LONG high, HRESULT (IGroovePlayer::*send)(TValue))
{
    if (m_pPlayer == nullptr)
        return;
    field = ClampRange(value, low, high);
    (m_pPlayer->*send)(static_cast<TValue>(field));
}

void CMetronome::SetFirstBeatPitch(LONG pitch)
{
    SendClamped(m_firstPitch, pitch, 0, 127, &IGroovePlayer::SetFirstPitch);
}

void CMetronome::SetFirstBeatVelocity(LONG velocity)
{
    SendClamped(m_firstVelocity, velocity, 0, 127, &IGroovePlayer::SetFirstVelocity);
}

void CMetronome::SetOtherBeatPitch(LONG pitch)
{
    SendClamped(m_otherPitch, pitch, 0, 127, &IGroovePlayer::SetOtherPitch);
}

void CMetronome::SetOtherBeatVelocity(LONG velocity)
{
    SendClamped(m_otherVelocity, velocity, 0, 127, &IGroovePlayer::SetOtherVelocity);
}

void CMetronome::SetToneDuration(LONG ticks)
{
    SendClamped(m_toneDuration, ticks, 1, 959, &IGroovePlayer::SetToneDuration);
}

// The field keeps the whole path, even when the player gets a shortened one or cannot load the
// clip.
void CMetronome::SendWaveFile(CString& field, const CString& path, BOOL first)
{
    if (m_pPlayer == nullptr)
        return;
    field = path;
    CPathBuffer buffer = ToPlayerPath(path);
    LONG reason = 0;
    if (first)
        m_pPlayer->LoadFirstClip("First", buffer.text, &reason);
    else
        m_pPlayer->LoadOtherClip("Other", buffer.text, &reason);
}

void CMetronome::SetFirstBeatWaveFile(const CString& path)
{
    SendWaveFile(m_firstWave, path, TRUE);
}

void CMetronome::SetOtherBeatWaveFile(const CString& path)
{
    SendWaveFile(m_otherWave, path, FALSE);
}

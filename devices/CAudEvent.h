#pragma once

#include "CString.h"
#include "Win32.h"

#include <memory>
#include <vector>

// CAudEvent: the sound of an audio pattern: a range of frames of one wave file. Least form
// until the audio events exist (issue 21): the event keeps the file's path, its name and its
// frames as interleaved float in memory (read once when it is made), so the render thread mixes
// from memory; there are no segments, loop data, overviews or chunk yet.
// Ownership: owned by its pattern (deleted through the audio-event operations).
// Threads: made and edited on [ui]; MixInto on [audio], never blocking or allocating.
class CAudEvent
{
public:
    // A new event over the whole of a wave file (8 to 32 bits, 1 or 2 channels).
    static HRESULT CreateFromFile(LPCWSTR pszPath, CAudEvent** ppEvent);
    HRESULT Clone(CAudEvent** ppCopy) const;

    LONGLONG GetLength() const { return m_nChannels ? static_cast<LONGLONG>(m_frames.size()) / m_nChannels : 0; }
    int GetChannelCount() const { return m_nChannels; }
    // Removes the frames [start, end); E_INVALIDARG outside the event.
    HRESULT DeleteRange(LONGLONG llStart, LONGLONG llEnd);
    const CString& GetName() const { return m_strName; }
    void SetName(LPCWSTR pszName) { m_strName = pszName ? pszName : u""; }
    const CString& GetFilePath() const { return m_strPath; }
    // [audio] Adds the frames [first, end), times the gain, into the interleaved destination of
    // nDestChannels channels (a mono event into each of them); E_INVALIDARG outside the event.
    HRESULT MixInto(LONGLONG llFirst, LONGLONG llEnd, float* pDest, int nDestChannels, float fGain) const;
    // A frame's sample of a channel (tests).
    float GetSample(LONGLONG llFrame, int nChannel) const { return m_frames[static_cast<size_t>(llFrame * m_nChannels + nChannel)]; }

    // Installs the operations of the model's audio-event hooks over this class.
    static void RegisterAudioEventHooks();

private:
    CString m_strName;
    CString m_strPath;
    int m_nChannels = 0;
    std::vector<float> m_frames;   // interleaved
};

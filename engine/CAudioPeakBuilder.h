#pragma once

// Installed by devices (CAudEvent::RegisterAudioEventHooks): InstallProgramServices.

#include "Win32.h"

#include <memory>

class CAudEvent;

// The audio events as the peak builder reads them; the audio-file layer above this library
// installs them (CAudioPeakBuilder::SetSource).
struct AudioPeakSource
{
    int (*pfnGetChannelCount)(CAudEvent* pEvent);
    // Two 32-bit words a column (mono: the 32-bit minimum and maximum; stereo: the 16-bit minima
    // of left and right, then their maxima), with room for one more column; 1, or 0 on
    // failure; *ppNotReady names a file whose overview is missing.
    int (*pfnGetPeakColumns)(CAudEvent* pEvent, LONG lStart, LONG lEnd, double dFramesPerColumn, int nColumns,
                             DWORD* pOutput, void** ppNotReady);
    // The frames [start, end) as 32-bit samples (mono) or 16-bit stereo frames; 1, or 0.
    int (*pfnReadFramesInt32)(CAudEvent* pEvent, LONG lStart, LONG lEnd, void* pBuffer);
    int (*pfnReadFrames16)(CAudEvent* pEvent, LONG lStart, LONG lEnd, SHORT* pBuffer);
};

// CAudioPeakBuilder: fills the drawing buffer of a waveform: peak columns (from the event's
// overview data) while a column spans at least one frame, else the raw frames.
// Ownership: owns its buffer. Threads: [ui].
class CAudioPeakBuilder
{
public:
    explicit CAudioPeakBuilder(LONG lCapacityPairs);
    CAudioPeakBuilder(const CAudioPeakBuilder&) = delete;
    CAudioPeakBuilder& operator=(const CAudioPeakBuilder&) = delete;

    // The buffer filled for [first, end) in the columns (8 bytes a column of peaks, 4 bytes a
    // frame), or null: more columns than twice the capacity, a read that
    // fails, no source installed, or an overview that is missing (*ppFileRef names its file).
    const SHORT* FillDrawData(CAudEvent* pEvent, LONGLONG llFirst, LONGLONG llEnd, double dFramesPerColumn, LONG lColumns,
                              void** ppFileRef);
    LONG GetCapacity() const { return m_lCapacity; }

    // [ui] Installs the source (null: none; every member must be set).
    static void SetSource(const AudioPeakSource* pSource);

private:
    std::unique_ptr<DWORD[]> m_pBuffer;   // 2 x capacity + 1 columns of 8 bytes
    LONG m_lCapacity;
};

#pragma once

// Test doubles for the meters and the filters that feed them: a reference clock that moves only
// when a test sets it, and the engine's float stereo media type.

#include "CMediaType.h"
#include "CSimpleUnknown.h"
#include "StrmIf.h"
#include "Uuids.h"

#include <atomic>

class CTestReferenceClock : public CSimpleUnknown<IReferenceClock>
{
public:
    CTestReferenceClock() : CSimpleUnknown<IReferenceClock>(1) {}
    void Set(REFERENCE_TIME t) { m_now = t; }
    void Advance(REFERENCE_TIME dt) { m_now += dt; }
    HRESULT GetTime(REFERENCE_TIME* pTime) override
    {
        if (pTime == nullptr)
            return E_POINTER;
        *pTime = m_now;
        return S_OK;
    }
    HRESULT AdviseTime(REFERENCE_TIME, REFERENCE_TIME, HEVENT, DWORD_PTR*) override { return E_NOTIMPL; }
    HRESULT AdvisePeriodic(REFERENCE_TIME, REFERENCE_TIME, HSEMAPHORE, DWORD_PTR*) override { return E_NOTIMPL; }
    HRESULT Unadvise(DWORD_PTR) override { return E_NOTIMPL; }

private:
    std::atomic<REFERENCE_TIME> m_now{0};
};

// An audio media type with a WAVEFORMATEX block: tag 3 (float, 32 bits) or tag 1 (16 bits).
inline CMediaType MakeAudioType(DWORD rate, WORD channels, WORD tag = 3, WORD bits = 32)
{
    CMediaType mt(&MEDIATYPE_Audio);
    mt.SetSubtype(&MEDIASUBTYPE_PCM);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    WAVEFORMATEX wfx{};
    wfx.wFormatTag = tag;
    wfx.nChannels = channels;
    wfx.nSamplesPerSec = rate;
    wfx.wBitsPerSample = bits;
    wfx.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    wfx.nAvgBytesPerSec = rate * wfx.nBlockAlign;
    mt.SetFormat(reinterpret_cast<const BYTE*>(&wfx), sizeof(wfx));
    return mt;
}

#pragma once

// CAudioMixerOPin: the output of a mixer ("MixerOutput"). Proposes the graph's float type with
// 2 channels (1 when the mixer refuses stereo), then 1 channel; its allocator is the graph's
// source allocator.
// Ownership: owned by its mixer; counts on it. Threads: Deliver [audio] never blocks; the rest
// [ui][engine]. Locks: the mixer's lock.

#include "CEasyOutputPin.h"

class CBaseAudioMixer;

class CAudioMixerOPin : public CEasyOutputPin
{
public:
    CAudioMixerOPin(CBaseAudioMixer* pMixer, HRESULT* phr);

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT SetMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
    HRESULT CheckConnect(IPin* pPin) override;
    HRESULT BreakConnect() override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override;
    HRESULT InitAllocator(IMemAllocator** ppAlloc) override;
    HRESULT Notify(IBaseFilter*, Quality) override { return S_OK; }

    int GetChannels() const { return m_nChannels; }

private:
    CBaseAudioMixer* m_pMixer; // owner
    int m_nChannels = 2;
};

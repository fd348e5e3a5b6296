#pragma once

// CAudioMixerIPin: one input of a mixer. Queues what it receives (64 samples at most; the next
// is refused) and asks the mixer to mix. Its allocator is the graph's source allocator. The mix
// only reads what an input queues, so the pin takes samples read-only too (IReceiveReadOnly):
// a gain/pan whose block would come out unchanged hands it the block itself.
// Ownership: owned by its mixer; counts on it. Threads: Receive [audio] never blocks; the rest
// [ui][engine]. Locks: the mixer's lock. Render-path rules: see engine/README.md.

#include "CEasyInputPin.h"
#include "CMediaSampleFifo.h"
#include "IReceiveReadOnly.h"

class CBaseAudioMixer;

class CAudioMixerIPin : public CEasyInputPin, public IReceiveReadOnly
{
public:
    CAudioMixerIPin(CBaseAudioMixer* pMixer, int nIndex, LPCWSTR pszPinName, HRESULT* phr);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    // [audio] never blocks. Receive (the queued sample is only ever read); a sample Receive
    // refuses is dropped as a copy of it would be, so S_FALSE (take a copy) never comes back.
    HRESULT ReceiveReadOnly(IMediaSample* pSample) override;

    // CBasePin / CBaseInputPin
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT SetMediaType(const CMediaType* pmt) override;
    HRESULT CheckConnect(IPin* pPin) override;
    HRESULT BreakConnect() override;
    HRESULT EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
    HRESULT GetAllocator(IMemAllocator** ppAllocator) override;
    HRESULT Active() override;
    // [audio] never blocks. S_FALSE when ended, stopped, full or the mixer is busy; else the
    // mix's answer.
    HRESULT Receive(IMediaSample* pSample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;

    int GetIndex() const { return m_nIndex; }
    CMediaSampleFifo& Fifo() { return m_fifo; }
    BOOL IsEnded() const { return m_bEndOfStream; }
    void SetEnded(BOOL bEnded) { m_bEndOfStream = bEnded; }
    // The connection's channel count (0 before a type is set).
    int GetChannels() const { return m_nChannels; }
    BOOL IsStereoFloat() const { return m_bStereoFloat; }
    // The allocator agreed for the connection (borrowed), or null.
    IMemAllocator* ConnectionAllocator() const { return m_pAllocator; }
    // [audio] Pops the head; an ended input that becomes empty tells the mixer.
    void PopHead();

private:
    CBaseAudioMixer* m_pMixer;   // owner
    int m_nIndex;
    CMediaSampleFifo m_fifo;     // guarded by the mixer's lock
    BOOL m_bEndOfStream = FALSE; // guarded by the mixer's lock
    int m_nChannels = 0;
    BOOL m_bStereoFloat = FALSE;
};

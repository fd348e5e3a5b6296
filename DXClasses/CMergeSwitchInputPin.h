#pragma once

// CMergeSwitchInputPin: one input of a merge switch ("MergeSwitchIPin"). Accepts 32-bit float
// with 1 or 2 channels at the graph's rate; its allocator is the graph's source allocator. In
// silence mode it only measures what it receives (for the partner's flush).
// Ownership: owned by its switch; counts on it. Threads: Receive [audio] never blocks; the rest
// [ui][engine]. Locks: the switch's lock. Render-path rules: see engine/README.md.

#include "CEasyInputPin.h"

class CMergeSwitch;

class CMergeSwitchInputPin : public CEasyInputPin
{
public:
    CMergeSwitchInputPin(CMergeSwitch* pSwitch, HRESULT* phr);

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT SetMediaType(const CMediaType* pmt) override;
    HRESULT CheckConnect(IPin* pPin) override;
    HRESULT BreakConnect() override;
    HRESULT GetAllocator(IMemAllocator** ppAllocator) override;
    HRESULT NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
    // [audio] never blocks.
    HRESULT Receive(IMediaSample* pSample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

    DWORD GetRate() const { return m_dwRate; }
    int GetChannels() const { return m_nChannels; }
    BOOL IsSilenceMode() const { return m_bSilenceMode; }
    void SetSilenceMode(BOOL bOn) { m_bSilenceMode = bOn; }
    LONGLONG GetSilenceCountdown() const { return m_llSilenceCountdown; }
    void SetSilenceCountdown(LONGLONG llFrames) { m_llSilenceCountdown = llFrames; }
    // The allocator agreed for the connection (borrowed), or null.
    IMemAllocator* ConnectionAllocator() const { return m_pAllocator; }

private:
    CMergeSwitch* m_pSwitch; // owner
    DWORD m_dwRate = 44100;
    int m_nChannels = 2;
    BOOL m_bSilenceMode = FALSE;
    LONGLONG m_llSilenceCountdown = 0;
};

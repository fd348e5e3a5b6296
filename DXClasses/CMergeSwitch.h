#pragma once

// CMergeSwitch: the engine's routing filter with N inputs and M outputs (fixed at creation).
// Every received sample goes to the selected output; the switch keeps a running frame position
// of its stream, re-times samples from it and places discontinuity marks after plug-ins that
// keep no times. Three shapes: a pad (1 in, 1 out), an insert (2 in, 1 out, no partner) and a
// main switch (1 in, 2 out) with a partner, the head of a bypassable path whose partner is the
// path's final insert. A pad or insert in pass-through mode keeps no position: it only adapts the
// channels and marks a pending discontinuity on the next sample. A bypassed path is fed silence
// through the flush output until its tail has died away (one second below a peak power of
// 0.00001). A tap (IAudioTapHost) sees every sample the switch receives (in pass-through mode
// as it leaves, in the output's channels).
// Pins: inputs 0..N-1, then outputs.
// Ownership: COM-counted; owns its pins; holds one reference on the allocator last notified on
//   an input; the partner, listeners, graph and tap are borrowed (set once by the owner).
// Threads: Receive and everything it delivers [audio] never blocks; setters [ui][engine];
//   CatchUp [engine] (the rebuild) or [audio] inside Receive at a discontinuity.
// Locks: with a partner, the filter lock (m_csSwitch) guards the positions, the routing and
//   the flags; Receive only tries it (a busy switch passes its buffer on without position
//   work). Without a partner the single-threaded render pass and the document's graph lock
//   serialise everything. Render-path rules: see engine/README.md.

#include "DShow.h"
#include "IAudioTapHost.h"

#include <atomic>
#include <vector>

class CDxFilterGraph;
class CMergeSwitchInputPin;
class CMergeSwitchOutputPin;

// {BF7C9A4B-C52C-4806-A74D-D8811C878CC6}
DEFINE_GUID(CLSID_MergeSwitch, 0xBF7C9A4B, 0xC52C, 0x4806, 0xA7, 0x4D, 0xD8, 0x81, 0x1C, 0x87, 0x8C, 0xC6);

class CMergeSwitch : public CBaseFilter, public IAudioTapHost
{
public:
    // E_OUTOFMEMORY in *phr when a pin or pin array cannot be allocated.
    CMergeSwitch(HRESULT* phr, CDxFilterGraph* pGraph, int nInputs, int nOutputs);
    ~CMergeSwitch() override;

    // [ui][engine] may block. A new switch (AddRef'd, caller releases). E_POINTER,
    // E_INVALIDARG for counts below 1, E_OUTOFMEMORY, or the construction error.
    static HRESULT Create(CDxFilterGraph* pGraph, int nInputs, int nOutputs, CMergeSwitch** ppSwitch);

    // CBaseFilter
    int GetPinCount() override;
    CBasePin* GetPin(int n) override;
    HRESULT Stop() override;
    // Both reset the position to -1; Run answers S_OK.
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME tStart) override;

    // The pins (borrowed), null out of range.
    CMergeSwitchInputPin* GetInputPin(int n) const;
    CMergeSwitchOutputPin* GetOutputPin(int n) const;
    int GetInputCount() const { return static_cast<int>(m_inputs.size()); }
    int GetOutputCount() const { return static_cast<int>(m_outputs.size()); }

    // [ui][engine] never blocks without partner. Effective from the next sample; E_INVALIDARG
    // unless 0 <= n < outputs.
    HRESULT SelectOutput(int nOutput);
    int GetSelectedOutput() const { return m_nActiveOutput.load(std::memory_order_acquire); }
    // -1 or an output; the partner's input of that index measures one second of silence.
    HRESULT SetFlushOutput(int nOutput);
    int GetFlushOutput() const { return m_nFlushOutput.load(std::memory_order_acquire); }
    HRESULT SetPartner(CMergeSwitch* pPartner);
    CMergeSwitch* GetPartner() const { return m_pPartner; }
    // E_INVALIDARG for null, E_UNEXPECTED when already a listener, E_FAIL when not stored.
    HRESULT AddListener(CMergeSwitch* pListener);
    HRESULT SetPassThrough(BOOL bOn);
    BOOL IsPassThrough() const { return m_bPassThrough; }
    HRESULT SetSyncMode(BOOL bOn);
    BOOL IsSyncMode() const { return m_bSyncMode; }
    HRESULT SetDiscontinuityPending();
    HRESULT RequestCatchUp();
    HRESULT ResetPosition();
    // [engine] may block. Restarts the filters behind the outputs and pads the partner with
    // silence up to this switch's position. E_UNEXPECTED in pass-through or without partner or
    // position; S_FALSE when stopped or when the positions are equal.
    HRESULT CatchUp();
    // [ui][engine] may block. Every pin with a format takes the graph's current sample rate.
    HRESULT ApplyGraphRate();

    // IAudioTapHost: keeps the tap (null detaches). S_OK.
    HRESULT SetTap(IAudioTap* pTap) override;

    // The running position and the next due discontinuity, in frames (-1 none).
    LONGLONG GetPosition() const { return m_llPosition; }
    LONGLONG GetEndPosition() const { return m_llEndPosition; }
    void SetPositionRaw(LONGLONG llPosition) { m_llPosition = llPosition; }
    void SetEndPositionRaw(LONGLONG llPosition) { m_llEndPosition = llPosition; }

    // For the pins.
    CDxFilterGraph* GetGraph() const { return m_pGraph; }
    CCritSec* GetSwitchLock() { return &m_csSwitch; }
    // [audio] never blocks. One received sample (see the class comment).
    HRESULT ReceiveOn(CMergeSwitchInputPin* pInput, IMediaSample* pSample);
    // The allocator last notified on an input (borrowed); null refused with E_FAIL.
    HRESULT KeepAllocator(IMemAllocator* pAllocator);
    void ReleaseKeptAllocator();
    IMemAllocator* GetKeptAllocator() const { return m_pKeptAllocator; }
    BOOL IsPinOfThisSwitch(IPin* pPin);

private:
    HRESULT ReceiveLocked(CMergeSwitchInputPin* pInput, IMediaSample* pSample);
    HRESULT CatchUpLocked();
    // bTap: the attached tap sees the sample first (pass-through mode).
    HRESULT Route(CMergeSwitchInputPin* pInput, IMediaSample* pSample, BOOL bTap = FALSE);
    HRESULT Stamp(CMergeSwitchInputPin* pInput, IMediaSample* pSample, LONG lFrames);
    HRESULT FeedFlushOutput(CMergeSwitchInputPin* pInput, IMediaSample* pSample);
    HRESULT PadPartnerWithSilence(LONGLONG llFrames);

    CCritSec m_csSwitch;
    CDxFilterGraph* m_pGraph;                     // borrowed
    std::vector<CMergeSwitchInputPin*> m_inputs;  // owned
    std::vector<CMergeSwitchOutputPin*> m_outputs; // owned
    std::atomic<int> m_nActiveOutput{0};
    std::atomic<int> m_nFlushOutput{-1};
    CMergeSwitch* m_pPartner = nullptr;           // borrowed; set once by the owner
    std::vector<CMergeSwitch*> m_listeners;       // borrowed; set once by the owner
    BOOL m_bPassThrough = FALSE;
    BOOL m_bSyncMode = FALSE;
    std::atomic<BOOL> m_bCatchUpRequested{FALSE};
    std::atomic<BOOL> m_bDiscontinuityPending{FALSE};
    LONGLONG m_llPosition = -1;                   // with a partner: guarded by m_csSwitch
    LONGLONG m_llEndPosition = -1;
    IMemAllocator* m_pKeptAllocator = nullptr;    // one reference
    IAudioTap* m_pTap = nullptr;                  // borrowed
};

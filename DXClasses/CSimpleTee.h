#pragma once

// CSimpleTee: one input, n outputs ("Chan%d AuxTee"). The input sample itself goes to output 0
// and a copy to every further connected output; nothing is mixed, converted or re-timed.
// Every pin checks every type it is offered (16-bit PCM or 32-bit float, 1 or 2 channels).
// Pins: the input (0), then outputs 1..n.
// Ownership: COM-counted; owns its pins; holds the allocator last notified on the input.
// Threads: Receive [audio] never blocks (no lock); the rest [ui][engine].
// Locks: m_csTee is the filter lock and the pins' lock for connections and state changes.
// Render-path rules: see engine/README.md.

#include "DShow.h"

#include <vector>

class CDxFilterGraph;
class CSimpleTeeInputPin;
class CSimpleTeeOutputPin;

// {A058A08D-7AF1-42E2-A4C1-F923389F58E1}
DEFINE_GUID(CLSID_SimpleTee, 0xA058A08D, 0x7AF1, 0x42E2, 0xA4, 0xC1, 0xF9, 0x23, 0x38, 0x9F, 0x58, 0xE1);

class CSimpleTee : public CBaseFilter
{
public:
    // E_OUTOFMEMORY in *phr when a pin cannot be allocated.
    CSimpleTee(CDxFilterGraph* pGraph, int nOutputs, HRESULT* phr);
    ~CSimpleTee() override;

    // [ui][engine] may block. E_POINTER for a null graph or out pointer, E_OUTOFMEMORY, or the
    // construction error. (AddRef'd, caller releases)
    static HRESULT Create(CDxFilterGraph* pGraph, int nOutputs, CSimpleTee** ppTee);

    int GetPinCount() override;
    CBasePin* GetPin(int n) override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME tStart) override;

    CSimpleTeeInputPin* GetInputPin() const { return m_pInput; }
    CSimpleTeeOutputPin* GetOutputPin(int n) const;
    int GetOutputCount() const { return static_cast<int>(m_outputs.size()); }
    CDxFilterGraph* GetGraph() const { return m_pGraph; }
    CCritSec* GetTeeLock() { return &m_csTee; }

    // For the pins.
    HRESULT KeepAllocator(IMemAllocator* pAllocator);
    void ReleaseKeptAllocator();
    CBaseOutputPin* const* OutputArray() const { return m_outputArray.data(); }

private:
    // An unconnected input ends the stream on every output.
    void EndUnconnectedInput();

    CCritSec m_csTee;
    CDxFilterGraph* m_pGraph;                      // borrowed
    CSimpleTeeInputPin* m_pInput = nullptr;        // owned
    std::vector<CSimpleTeeOutputPin*> m_outputs;   // owned
    std::vector<CBaseOutputPin*> m_outputArray;    // the same pins as kit outputs
    IMemAllocator* m_pKeptAllocator = nullptr;     // one reference
};

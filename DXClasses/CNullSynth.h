#pragma once

// CNullSynth: the instrument that makes no sound. It stands where a track has no synth (or its
// synth cannot be created), with the outputs that synth would have (1 to 64): the input sample
// itself goes to output 0 and a copy to every further connected output. Its pins are the kit's
// (connections need the filter stopped, as with any plug-in). Pins: the input (0), then outputs.
// Ownership: COM-counted; owns its pins; holds the allocator last notified on the input.
// Threads: Receive [audio] never blocks (no lock); the rest [ui][engine].
// Locks: m_csSynth is the filter lock and the pins' lock. Render-path rules: engine/README.md.

#include "DShow.h"

#include <vector>

class CDxFilterGraph;
class CNullSynthInputPin;
class CNullSynthOutputPin;

// {2A9ED14D-DDE9-4D69-9824-AA3A471E236A}
DEFINE_GUID(CLSID_NullSynthFilter, 0x2A9ED14D, 0xDDE9, 0x4D69, 0x98, 0x24, 0xAA, 0x3A, 0x47, 0x1E, 0x23, 0x6A);

class CNullSynth : public CBaseFilter
{
public:
    static const int kMaxOutputs = 64;

    // E_INVALIDARG in *phr for a null graph or an output count outside 1..64; E_OUTOFMEMORY when
    // a pin cannot be allocated.
    CNullSynth(CDxFilterGraph* pGraph, HRESULT* phr, int nOutputs);
    ~CNullSynth() override;

    // [ui][engine] may block. (AddRef'd, caller releases) E_POINTER, or the construction error.
    static HRESULT Create(CDxFilterGraph* pGraph, int nOutputs, CNullSynth** ppSynth);

    int GetPinCount() override;
    CBasePin* GetPin(int n) override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME tStart) override;

    CNullSynthInputPin* GetInputPin() const { return m_pInput; }
    CNullSynthOutputPin* GetOutputPin(int n) const;
    int GetOutputCount() const { return static_cast<int>(m_outputs.size()); }
    CDxFilterGraph* GetGraph() const { return m_pGraph; }
    CCritSec* GetSynthLock() { return &m_csSynth; }

    // For the pins: the type a pin may take (S_OK), and the kept allocator.
    HRESULT CheckPinType(CBasePin* pPin, const CMediaType* pmt);
    HRESULT KeepAllocator(IMemAllocator* pAllocator);
    void ReleaseKeptAllocator();
    CBaseOutputPin* const* OutputArray() const { return m_outputArray.data(); }

private:
    void EndUnconnectedInput();

    CCritSec m_csSynth;
    CDxFilterGraph* m_pGraph;                     // borrowed
    CNullSynthInputPin* m_pInput = nullptr;       // owned
    std::vector<CNullSynthOutputPin*> m_outputs;  // owned
    std::vector<CBaseOutputPin*> m_outputArray;   // the same pins as kit outputs
    IMemAllocator* m_pKeptAllocator = nullptr;    // one reference
};

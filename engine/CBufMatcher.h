#pragma once

// CBufMatcher: the buffer matcher filter, shipped in process under its class id. Input pin 0
// and output pin 0 carry the graph's mono or stereo float; every buffer received is delivered
// downstream unchanged inside the same call, so it meets the effect chains and the main bus
// whatever block size they announce. IBufMatcherControl records the values it is given.
// Ownership: COM-counted, created through its class object (RegisterBufMatcherClass).
// Threads: Receive [audio] never blocks; control calls and state changes [ui][engine].
// Render-path rules: see engine/README.md.

#include "DShow.h"
#include "IBufMatcherControl.h"

#include <atomic>

class CBufMatcherInputPin;
class CBufMatcherOutputPin;

// {6D7149A6-7B7E-482F-BDC2-AE1BEB1E9C90}
DEFINE_GUID(CLSID_BufMatcher, 0x6D7149A6, 0x7B7E, 0x482F, 0xBD, 0xC2, 0xAE, 0x1B, 0xEB, 0x1E, 0x9C, 0x90);

class CBufMatcher : public CBaseFilter, public IBufMatcherControl
{
public:
    CBufMatcher(LPUNKNOWN pUnk, HRESULT* phr);
    ~CBufMatcher() override;

    static CUnknown* CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    int GetPinCount() override { return 2; }
    // Pin 0 the input, pin 1 the output.
    CBasePin* GetPin(int n) override;
    CBufMatcherInputPin* InputPin() const { return m_pInput; }
    CBufMatcherOutputPin* OutputPin() const { return m_pOutput; }

    // IBufMatcherControl. [any] never blocks.
    HRESULT SetBlockBytes(DWORD cbBlock) override;
    HRESULT GetBlockBytes(DWORD* pcbBlock) override;
    HRESULT GetPendingBytes(DWORD* pcbPending) override;
    HRESULT Flush() override;
    HRESULT SetLatencyBlocks(DWORD cBlocks) override;
    HRESULT GetLatencyBlocks(DWORD* pcBlocks) override;
    HRESULT Reset() override;

private:
    CCritSec m_csFilter;
    CBufMatcherInputPin* m_pInput = nullptr;   // owned
    CBufMatcherOutputPin* m_pOutput = nullptr; // owned
    std::atomic<DWORD> m_cbBlock{0};
    std::atomic<DWORD> m_cLatencyBlocks{0};
};

// Enters the matcher's class object in the process's class table, so that creating
// CLSID_BufMatcher by class id finds it. [ui] at start-up; *pdwCookie revokes it.
HRESULT RegisterBufMatcherClass(DWORD* pdwCookie);

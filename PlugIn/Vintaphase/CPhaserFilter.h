#pragma once

// CPhaserFilter: the COM object Vintaphase exports: an audio effect filter on the soft-synth
// frame (one input, dynamic outputs "Output %d") whose processing object is CPhaser. The frame's
// options give the phaser's version: Connect needs only the tempo map, Stop calls no stop hook,
// every connected output delivers.
// Ownership: COM-counted; holds the module's OLE lock while it lives.
// Threads: one lock, the CPhaser critical section, serialises everything (see CSoftSynthFilter).

#include "CPhaser.h"
#include "CSoftSynthFilter.h"

class CPhaserFilter : public CPhaser, public CSoftSynthFilter
{
public:
    static CUnknown* CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
    CPhaserFilter(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr);
    ~CPhaserFilter() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    const AMOVIESETUP_FILTER* GetSetupData() override;
    // Stores the connected pin's format as the phaser's input or output format and gives the
    // media parameters the input rate; the engine takes the rate when the filter pauses.
    HRESULT SetMediaType(int pinIndex, const CMediaType* pmt) override;
};

// The filter's registration data.
const AMOVIESETUP_FILTER* GetVintaphaseSetupData();

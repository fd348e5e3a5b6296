#pragma once

// CGroovePlayerFilter: the groove player as a filter of the program's graph: the soft-synth
// frame (one input pin "Input", output pins "Output %d") around the player engine
// (CGroovePlayer), with the player's media parameters (CGPMediaParams) and its 12-byte
// parameter block as the persisted state. The main bus makes one for its metronome and one
// for its preview player; a track whose instrument is the groove player makes one directly.
// Ownership: COM-counted; owns its media parameters. Threads: one lock, the player's (see
// CSoftSynthFilter).

#include "CGroovePlayer.h"
#include "CGroovePlayerDispatch.h"
#include "CFactoryTemplate.h"
#include "CSoftSynthFilter.h"

class CGroovePlayerFilter : public CGroovePlayer, public CSoftSynthFilter
{
public:
    // The filter named "GroovePlayer" (null with E_OUTOFMEMORY in *phr).
    static CUnknown* CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
    CGroovePlayerFilter(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr);
    ~CGroovePlayerFilter() override;

    // [ui] Installs (or, with FALSE, removes) the engine's creator of this filter, through which
    // the main bus makes its metronome and its preview player, and the class object of its
    // property page in this process (never in the system's registry).
    static void InstallEngineCreator(BOOL bOn = TRUE);

    DECLARE_IUNKNOWN
    // IGroovePlayer and IDispatch are the player's; the player's media parameters answer the
    // four media-parameter interfaces.
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    const AMOVIESETUP_FILTER* GetSetupData() override;
    // The input's type also gives the media parameters its rate and converts the clips.
    HRESULT SetMediaType(int pinIndex, const CMediaType* pmt) override;

    // COrbi: the scratch buffer follows the output allocator's buffer (bytes / 4 floats).
    void OnBufferSize(LONG cbBuffer) override;

private:
    CGPMediaParams* m_pPlayerParams = nullptr; // counted
    CGroovePlayerDispatch m_dispatch;
};

// The filter's registration data (name "GroovePlayer", merit 0x200000, two pins).
const AMOVIESETUP_FILTER* GetGroovePlayerSetupData();
// The filter's own class table: the filter and its property page "GroovePlayer Properties".
const CFactoryTemplate* GetGroovePlayerClassTable(int* pcTemplates);

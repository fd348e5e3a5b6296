#pragma once

// CFxWrap: one audio effect of an effect chain (class 0x6008). Puts the effect between a
// "Switcher" (one input, two outputs) and a "Merger" (two inputs, one output) whose second path
// bypasses it. Bypassing routes the next buffer around the effect, catches the bypass path up
// with the effect path and feeds the effect silence until its tail has died away; an effect
// that cannot be connected is wired around, disabled and shown in parentheses.
// Ownership: owned by its chain's effect map, or by the undo step that took it out of the
//   chain (Destroy); holds one reference on each switch.
// Threads: [ui] and [engine] (the rebuild); SetBypass takes the Switcher's lock; the render path
//   reaches only the filters.

#include "CFilterWrap.h"
#include "CJovPersistObject.h"

class CMergeSwitch;

class CFxWrap : public CFilterWrap, public CJovPersistObject
{
public:
    using CFilterWrap::GetClassId;
    // [ui] E_POINTER without out pointer or graph. GUID_NULL makes an empty wrapper with no
    // plug-in (loaders fill it; a loader without engine passes no graph). A failing creation
    // destroys the wrapper and is returned.
    static HRESULT Create(REFCLSID clsid, LPCWSTR pszName, CDxFilterGraph* pGraph, IUnknown* pHostSite, CFxWrap** ppOut,
                          LONG lBufferFrames, BOOL bNoPads);
    // [ui] A new wrapper of the source's class and display name with its bypass, state and preset.
    static HRESULT Duplicate(CFxWrap* pSource, CFxWrap** ppOut, LONG lBufferFrames, BOOL bNoPads);
    static HRESULT Destroy(CFxWrap* pWrap) { return CFilterWrap::Destroy(pWrap); }

    // CFilterWrap
    IPin* GetInputPin() override;
    IPin* GetOutputPin(int nIndex) override;
    HRESULT ReleaseToGraph() override;
    HRESULT Restart() override;
    HRESULT Run() override;
    HRESULT Pause() override;
    HRESULT Start() override;
    HRESULT Shutdown() override { return S_OK; }
    HRESULT Teardown() override;
    HRESULT CreatePlugin(LONG lBufferFrames, BOOL bNoPads) override;
    HRESULT BuildGraph() override;
    HRESULT ReleasePlugin() override;
    HRESULT IsDirty() override { return CFilterWrap::IsDirty(); }
    // A copy without pads that keeps only the plug-in's state (Suspend).
    HRESULT CopyForClipboard(LONG lBufferFrames, IClipboardDevice** ppCopy) override;

    // Declared after the base's operations.
    virtual HRESULT AlignBypassPath();
    virtual HRESULT RegisterSwitch(BOOL bFirstBatch);
    // n > 0: the plug-in's IBufferFrames answer; 0 otherwise.
    virtual HRESULT SetBufferFrames(LONG lFrames);
    virtual HRESULT CreateNew(LONG lBufferFrames, BOOL bNoPads);

    // [ui] Routes around the effect (TRUE) or through it; under the Switcher's lock.
    HRESULT SetBypass(BOOL bBypass);
    BOOL IsBypassed() const { return m_bBypass; }
    // [ui] A clipboard copy keeps only the plug-in's state.
    HRESULT Suspend();
    CMergeSwitch* GetSwitcher() const { return m_pSwitcher; }
    CMergeSwitch* GetMerger() const { return m_pMerger; }

    // Persistence: version 0 the wrapper block and the bypass; version 1 the user value.
    HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override;

    CFxWrap(CDxFilterGraph* pGraph);

private:
    ~CFxWrap() override;
    void ReleaseSwitches();

    CMergeSwitch* m_pMerger = nullptr;   // one reference
    CMergeSwitch* m_pSwitcher = nullptr; // one reference
    BOOL m_bBypass = FALSE;
};

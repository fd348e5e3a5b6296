#pragma once

// CSynthWrap: a track's instrument (class 0x6009). Puts the synth plug-in between the input
// merge switch "InputPad" and one output merge switch "OutputPad" per synth output, connects
// only the outputs in use, and remembers a bank and a patch for each of the 16 MIDI channels.
// A synth that cannot be created never leaves a track without an instrument: the null synth
// stands in. As ISynthWrap it is the track's instrument; made by class id or by Create.
// Ownership: owned by its track (Destroy); holds one reference on each pad.
// Threads: [ui] for creation, wiring, persistence and destruction, the pads' connections also
//   [engine] (the rebuild); the render path reaches only the filters and the bank and patch
//   getters. Locks: none of its own; callers serialise.

#include "CFilterWrap.h"
#include "CJovPersistObject.h"
#include "ISynthWrap.h"

#include <atomic>
#include <vector>

class CMergeSwitch;

class CSynthWrap : public CFilterWrap, public CJovPersistObject, public ISynthWrap
{
public:
    // [ui] A new wrapper with its plug-in (AddRef'd host site kept). E_POINTER without out
    // pointer, graph or host site; a plug-in that cannot be created gives a null-synth wrapper
    // (no name, 64 buffer frames) and S_FALSE; E_OUTOFMEMORY.
    static HRESULT Create(REFCLSID clsid, LPCWSTR pszName, CDxFilterGraph* pGraph, IUnknown* pHostSite, CSynthWrap** ppOut,
                          CGrooveClipManager* pGrooveClipManager, LONG lBufferFrames, BOOL bNoPads);
    // [ui] A new wrapper of the source's class and display name with its state and preset.
    // E_FAIL for a ReWire device. A source missing here, or one whose plug-in cannot be made
    // again, gives a placeholder as loading a project without the plug-in does: missing, of the
    // source's class, name, outputs and state (saved unchanged), the null synth playing, the
    // class listed missing.
    static HRESULT Duplicate(CSynthWrap* pSource, CSynthWrap** ppOut, LONG lBufferFrames, BOOL bNoPads);
    static HRESULT Destroy(CSynthWrap* pWrap) { return CFilterWrap::Destroy(pWrap); }
    static HRESULT Shutdown(CSynthWrap* pWrap) { return pWrap != nullptr ? pWrap->Shutdown() : S_OK; }

    // [ui] Made empty by class id (CreatePersistObjectAs); InitClass gives it its plug-in.
    CSynthWrap();

    // CFilterWrap
    IPin* GetInputPin() override;
    IPin* GetOutputPin(int nIndex) override;
    int GetOutputCount() override;
    HRESULT ReleaseToGraph() override;
    HRESULT Restart() override;
    HRESULT Run() override;
    HRESULT Pause() override;
    HRESULT Start() override;
    HRESULT Shutdown() override;
    HRESULT Teardown() override;
    HRESULT LoadState(HGLOBAL* phState) override;
    HRESULT CreatePlugin(LONG lBufferFrames, BOOL bNoPads) override;
    HRESULT BuildGraph() override;
    HRESULT ReleasePlugin() override;
    IBaseFilter* GetFilter() override { return CFilterWrap::GetFilter(); }
    HRESULT Unload(BOOL bSaveState) override { return CFilterWrap::Unload(bSaveState); }
    HRESULT Recreate(LONG lBufferFrames) override { return CFilterWrap::Recreate(lBufferFrames); }
    HRESULT IsDirty() override { return CFilterWrap::IsDirty(); }
    BOOL IsHostAttached() override { return CFilterWrap::IsHostAttached(); }
    BOOL IsRewireDevice() override { return CFilterWrap::IsRewireDevice(); }
    BOOL IsRewirePanelOpen() override { return CFilterWrap::IsRewirePanelOpen(); }
    HRESULT AddReservedDeviceName(LPCWSTR pszName) override { return CFilterWrap::AddReservedDeviceName(pszName); }
    void ClearReservedDeviceNames() override { CFilterWrap::ClearReservedDeviceNames(); }

    // Declared after the base's operations.
    virtual BOOL AnyOutputInUse() override;
    virtual HRESULT CreateNew(LONG lBufferFrames, BOOL bNoPads);

    // Outputs: i to its pad at once, to the deferred disconnects, or cut at once.
    HRESULT ActivateOutput(int nIndex) override;
    HRESULT ReleaseOutput(int nIndex) override;
    HRESULT DeactivateOutput(int nIndex) override;
    HRESULT GetChannelBank(int nChannel, LONG* plBank) override;
    HRESULT SetChannelBank(int nChannel, LONG lBank) override;
    HRESULT GetChannelPatch(int nChannel, LONG* plPatch) override;
    HRESULT SetChannelPatch(int nChannel, LONG lPatch) override;
    HRESULT FormatChannelPatch(int nChannel, CString* pBankText, CString* pPatchText) override;
    IAudioTapHost* GetInputPadTap() override;
    CMergeSwitch* GetInputPad() const { return m_pInputPad; }
    CMergeSwitch* GetOutputPad(int nIndex) const;
    BOOL IsOutputInUse(int nIndex) const;

    // ISynthWrap
    HRESULT InitClass(REFCLSID clsid, LPCWSTR pszName) override;
    void Destroy() override { CFilterWrap::Destroy(this); }
    const CLSID& GetClassId() const override { return CFilterWrap::GetClassId(); }
    const GUID& GetInstanceId() const override { return CFilterWrap::GetInstanceId(); }
    void SetInstanceId(REFGUID instanceId) override { CFilterWrap::SetInstanceId(instanceId); }
    CString GetName() const override { return CFilterWrap::GetName(); }
    CString GetDisplayName() override { return CFilterWrap::GetDisplayName(); }
    HRESULT ShowPropertyPage(LPCWSTR pszTitle) override;
    BOOL IsMissing() const override { return CFilterWrap::IsMissing(); }
    BOOL IsNullSynth() const override;
    void DetachFromEngine() override;
    IPersistStreamInit* GetPersist() override { return AsPersistStreamInit(); }
    // Also hands the engine's groove-clip manager to a groove player.
    HRESULT AttachGraph(CDxFilterGraph* pGraph, IUnknown* pHostSite) override;
    INivoSoftSynth* GetSoftSynth() const override { return CFilterWrap::GetSoftSynth(); }
    BOOL IsConnectedMark() const override { return CFilterWrap::IsConnectedMark(); }
    void SetConnectedMark(BOOL bOn) override { CFilterWrap::SetConnectedMark(bOn); }
    HRESULT LaunchPendingRewirePanel() override { return CFilterWrap::LaunchPendingRewirePanel(); }
    HRESULT SetRewireHostPlayState(int nState) override { return CFilterWrap::SetRewireHostPlayState(nState); }
    HRESULT Duplicate(ISynthWrap** ppOut, LONG lBufferFrames, BOOL bNoPads) override;
    // IClipboardDevice: a duplicate without pads; a held copy is destroyed.
    HRESULT CopyForClipboard(LONG lBufferFrames, IClipboardDevice** ppCopy) override;
    HRESULT ReleaseCopy() override { return CFilterWrap::Destroy(this); }

    // Persistence: version 0 the wrapper block, the banks and the patches; version 1 the user
    // value.
    HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override;

private:
    ~CSynthWrap() override;
    // The placeholder copy of a source whose plug-in is missing or cannot be made (see Duplicate).
    static HRESULT DuplicateAsPlaceholder(CSynthWrap* pSource, CSynthWrap** ppOut, LONG lBufferFrames, BOOL bNoPads);
    // A pad (one in, one out) in sync mode.
    HRESULT MakePad(CMergeSwitch** ppPad);
    void ReleasePads();
    BOOL IsOutputIndexValid(int nIndex) const;
    // The synth stopped, its pin to the pad, the input pad reconnected.
    HRESULT ReconnectInputPad();

    struct OutputPad
    {
        CMergeSwitch* pPad;
        BOOL bInUse;
    };
    std::atomic<LONG> m_alBank[16];
    std::atomic<LONG> m_alPatch[16];
    CMergeSwitch* m_pInputPad = nullptr;   // one reference
    std::vector<OutputPad> m_outputPads;   // one reference each
};

#pragma once

#include "Com.h"
#include "CString.h"
#include "PersistClassFactory.h"
#include "PersistClassIds.h"

class CDxFilterGraph;
struct IAudioTapHost;
struct IBaseFilter;
struct INivoSoftSynth;
struct IPin;

// ISynthWrap: a track's instrument wrapper as the track sees it. The engine's wrapper (class
// 0x6009, CSynthWrap) implements it; the track gets one by class id (CreateSynthWrap), owns it
// and frees it with Destroy. The wrapper puts the instrument plug-in between an input pad and
// one output pad per instrument output in the engine's graph; a plug-in that cannot be created
// is kept as a placeholder that saves everything it was given. A wrapper made while the engine
// has no graph holds no plug-in until it is given one (AttachGraph, then Recreate).
// Threads: [ui] unless a line says otherwise; the render path calls only GetSoftSynth,
// IsHostAttached and the bank and patch getters, which never block.
struct ISynthWrap
{
    // [ui] Gives a new wrapper its class and name and creates its plug-in in the engine's graph
    // with the engine's host site and plug-in buffer frames: S_OK; S_FALSE when the plug-in
    // could not be created and the null synth (1 output, no name) stands in; the synthless-track
    // class creates nothing (S_OK); E_OUTOFMEMORY.
    virtual HRESULT InitClass(REFCLSID clsid, LPCWSTR pszName) = 0;
    // [ui] Tears the plug-in down and deletes the wrapper.
    virtual void Destroy() = 0;

    virtual const CLSID& GetClassId() const = 0;
    virtual const GUID& GetInstanceId() const = 0;
    // [ui] The instance id the wrapper was loaded with, kept by its track for the next save.
    virtual void SetInstanceId(REFGUID instanceId) = 0;
    // The plug-in's name, and the name shown ("(%s)" around a missing plug-in's name).
    virtual CString GetName() const = 0;
    virtual CString GetDisplayName() = 0;
    virtual int GetOutputCount() = 0;
    virtual BOOL IsMissing() const = 0;
    // [ui] Shows the instrument's property window under the caption (the track's and the
    // instrument's names), or brings it forward; E_NOTIMPL while no window manager is installed.
    virtual HRESULT ShowPropertyPage(LPCWSTR pszTitle) = 0;
    // The null synth, or a placeholder (which is the null synth under another class id).
    virtual BOOL IsNullSynth() const = 0;
    // [ui] The engine goes away: the plug-in is released (its state kept).
    virtual void DetachFromEngine() = 0;
    // [ui] The wrapper's chunk (borrowed).
    virtual IPersistStreamInit* GetPersist() = 0;

    // [ui] A wrapper made without a graph takes the engine's graph and host site. S_FALSE when
    // it has a graph already.
    virtual HRESULT AttachGraph(CDxFilterGraph* pGraph, IUnknown* pHostSite) = 0;
    // [ui] Creates the plug-in again with its kept state (E_UNEXPECTED while it exists or
    // without a graph); releases it keeping (or not) its state; tells it the host goes away.
    virtual HRESULT Recreate(LONG lBufferFrames) = 0;
    virtual HRESULT Unload(BOOL bSaveState) = 0;
    virtual HRESULT Shutdown() = 0;
    // [ui][engine] The plug-in's filters and connected pins to the graph's deferred lists.
    virtual HRESULT ReleaseToGraph() = 0;
    // [ui] S_OK when the plug-in's state is unsaved.
    virtual HRESULT IsDirty() = 0;
    // The plug-in's filter and soft-synth interface (borrowed; null without a plug-in).
    virtual IBaseFilter* GetFilter() = 0;
    virtual INivoSoftSynth* GetSoftSynth() const = 0;
    // [any] never blocks. The soft synth accepted the host site.
    virtual BOOL IsHostAttached() = 0;
    // The input pad's input pin and the output pad of output n (borrowed; null when absent).
    virtual IPin* GetInputPin() = 0;
    virtual IPin* GetOutputPin(int nIndex) = 0;
    // The input pad as the host of an audio tap (null without one).
    virtual IAudioTapHost* GetInputPadTap() = 0;
    // [ui][engine] Instrument output n to its pad at once (S_FALSE when connected); its pin to
    // the graph's deferred disconnects; disconnected at once. E_INVALIDARG out of range.
    virtual HRESULT ActivateOutput(int nIndex) = 0;
    virtual HRESULT ReleaseOutput(int nIndex) = 0;
    virtual HRESULT DeactivateOutput(int nIndex) = 0;
    virtual BOOL AnyOutputInUse() = 0;
    // [ui][engine] Rebuilds the plug-in's graph segment at the graph's rate; restarts it.
    virtual HRESULT Restart() = 0;
    virtual HRESULT Start() = 0;
    // The mark the track keeps while the instrument's outputs are connected.
    virtual BOOL IsConnectedMark() const = 0;
    virtual void SetConnectedMark(BOOL bOn) = 0;
    // ReWire devices (Tethra).
    virtual BOOL IsRewireDevice() = 0;
    virtual BOOL IsRewirePanelOpen() = 0;
    virtual HRESULT LaunchPendingRewirePanel() = 0;
    virtual HRESULT SetRewireHostPlayState(int nState) = 0;
    virtual HRESULT AddReservedDeviceName(LPCWSTR pszName) = 0;
    virtual void ClearReservedDeviceNames() = 0;
    // [any] never blocks (getters). The user's bank (-1..16383) and patch (-1..127) per MIDI
    // channel 0..15; E_INVALIDARG out of range, E_POINTER for a null out.
    virtual HRESULT GetChannelBank(int nChannel, LONG* plBank) = 0;
    virtual HRESULT SetChannelBank(int nChannel, LONG lBank) = 0;
    virtual HRESULT GetChannelPatch(int nChannel, LONG* plPatch) = 0;
    virtual HRESULT SetChannelPatch(int nChannel, LONG lPatch) = 0;
    // [ui] "%u-%s" bank text and "%d-%s" (or "%d ---") patch text of a channel; S_FALSE without
    // a patch or soft synth.
    virtual HRESULT FormatChannelPatch(int nChannel, CString* pBankText, CString* pPatchText) = 0;
    // [ui] A new wrapper of the same plug-in with this one's state and preset name.
    virtual HRESULT Duplicate(ISynthWrap** ppOut, LONG lBufferFrames, BOOL bNoPads) = 0;

protected:
    ~ISynthWrap() = default;
};
MORVANE_DEFINE_IID(ISynthWrap, 0x5A0C3E21, 0x7F4B, 0x4C1D, 0x9E, 0x2A, 0x61, 0x3B, 0x8C, 0x47, 0xD0, 0x19);

// [ui] A new wrapper of the class, by class id through the persistence framework: the wrapper's
// InitClass result (S_FALSE when the null synth stands in), or REGDB_E_CLASSNOTREG when the
// engine's classes are not registered. On failure *ppOut is null.
inline HRESULT CreateSynthWrap(REFCLSID clsid, LPCWSTR pszName, ISynthWrap** ppOut)
{
    return CreatePersistObjectAs(PersistClassId::SynthWrap, ppOut,
                                 [&](ISynthWrap* pWrap) { return pWrap->InitClass(clsid, pszName); });
}

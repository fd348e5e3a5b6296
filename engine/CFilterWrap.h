#pragma once

// CFilterWrap: the engine's handle on one plug-in instance of a device chain: a track's
// instrument, an audio effect of an effect chain or a MIDI effect. It keeps what identifies the
// instance (class id, instance id, name, preset name), the plug-in's filter and pins and its
// last saved state, and persists them in the wrapper block, so that a reopened project has the
// same plug-ins in the same state. A plug-in that cannot be created stays as a placeholder (the
// null synth under the wrapper's own class id) that saves everything it loaded and is listed
// once in the program-wide missing-plug-in list. The derived wrappers (CSynthWrap, CFxWrap,
// CNivoFilterWrap) add their graph filters, persistence and versions.
// A wrapper without a graph (a document opened without an engine) creates no plug-in: it keeps
// what it was given or read and creates the plug-in once it is given a graph (AttachGraph).
// Ownership: owned by its track or chain (Destroy); holds one reference on its filter, pins,
//   media object, soft-synth interface and host site, and owns its state block.
// Threads: [ui] (creation, loading under the transport's lock, saving, destruction); the render
//   path uses only the filters and pins. The missing-plug-in list and the developer switch are
//   [ui] only, without lock.

#include "IClipboardDevice.h"
#include "IPresetWrap.h"
#include "CString.h"
#include "CDxFilterGraph.h"
#include "DShow.h"
#include "INivoSoftSynth.h"

#include <set>
#include <string>
#include <vector>

class CGrooveClipManager;
class CPersistArchive;
struct IGroovePlayer;
struct IMediaObject;

// The kinds of plug-in a wrapper hosts (what the loader checks a class id against).
enum class PlugInKind
{
    Synth,
    Effect,
    MidiEffect,
};

class CFilterWrap : public IClipboardDevice, public IPresetWrap
{
public:
    static const int kNameChars = 120;
    static const int kMaxOutputs = 64;

    // The wrapper's own operations, in their order.
    virtual IBaseFilter* GetFilter() { return m_pFilter; }
    virtual IPin* GetInputPin() { return m_pInputPin; }
    virtual IPin* GetOutputPin(int nIndex);
    virtual int GetOutputCount() { return static_cast<int>(m_nOutputs); }
    // [ui][engine] The filters and pins go to the graph's deferred lists. E_NOTIMPL here.
    virtual HRESULT ReleaseToGraph() { return E_NOTIMPL; }
    // [ui] Keeps the plug-in's state (when asked) and releases the plug-in.
    virtual HRESULT Unload(BOOL bSaveState);
    // [ui] Creates the plug-in again (the null synth for a missing one) with its kept state.
    // E_UNEXPECTED while one exists or without a graph.
    virtual HRESULT Recreate(LONG lBufferFrames);
    // [ui] The plug-in's IPersistStream::IsDirty; S_FALSE without one.
    virtual HRESULT IsDirty();
    virtual HRESULT Restart() { return E_NOTIMPL; }
    virtual BOOL IsEnabled() { return m_bEnabled; }
    virtual HRESULT Run() { return E_NOTIMPL; }
    virtual HRESULT Pause() { return E_NOTIMPL; }
    virtual HRESULT Start() { return E_NOTIMPL; }
    virtual LONG GetUserValue() { return m_lUserValue; }
    virtual void SetUserValue(LONG lValue) { m_lUserValue = lValue; }
    // Copies the name of output pin n (not for a missing plug-in); leaves the text otherwise.
    virtual void GetOutputName(int nIndex, CString* pText);
    virtual BOOL IsRewireDevice();
    virtual BOOL IsRewirePanelOpen();
    // [ui] Names of ReWire devices other tracks hold (emptied by every creation).
    virtual HRESULT AddReservedDeviceName(LPCWSTR pszName);
    virtual void ClearReservedDeviceNames() { m_reservedDeviceNames.clear(); }
    virtual BOOL IsHostAttached() { return m_bHostAttached; }
    virtual ~CFilterWrap();
    // IClipboardDevice: a wrapper that cannot be copied answers E_NOTIMPL; a held copy is shut
    // down, then destroyed.
    HRESULT CopyForClipboard(LONG lBufferFrames, IClipboardDevice** ppCopy) override;
    HRESULT ReleaseCopy() override;
    // [ui] Tells the plug-in that the host goes away.
    virtual HRESULT Shutdown() = 0;
    // [ui] Releases the plug-in and the host site; the first failure.
    virtual HRESULT Teardown() = 0;
    // [ui] The state block into the plug-in (S_FALSE while the developer switch is on).
    virtual HRESULT LoadState(HGLOBAL* phState);
    // [ui] Creates the plug-in by class id (see the class-id table), collects its pins, connects
    // a soft synth to the host site.
    virtual HRESULT CreatePlugin(LONG lBufferFrames, BOOL bNoPads);
    virtual HRESULT BuildGraph() { return E_NOTIMPL; }
    virtual HRESULT ReleasePlugin();
    // [ui] The null synth stands in under the wrapper's class id; the class is listed once.
    virtual HRESULT CreatePlaceholder();
    virtual HRESULT ReleaseHostSite();

    // Identity and names.
    const CLSID& GetClassId() const override { return m_clsid; }
    const GUID& GetInstanceId() const { return m_instanceId; }
    void SetInstanceId(REFGUID instanceId) { m_instanceId = instanceId; }
    CString GetName() const { return CString(m_szName); }
    // The name, or "(name)" for a missing or disabled plug-in.
    CString GetDisplayName();
    CString GetPresetName() const override { return CString(m_szPresetName); }
    void SetPresetName(const CString& name) override;
    BOOL IsMissing() const { return m_bMissing; }
    INivoSoftSynth* GetSoftSynth() const { return m_pSoftSynth; }
    IUnknown* GetHostSite() const { return m_pHostSite; }
    CDxFilterGraph* GetGraph() const { return m_pGraph; }
    IMediaObject* GetMediaObject() const { return m_pMediaObject; }
    BOOL IsConnectFailed() const { return m_bConnectFailed; }
    // The mark the track sets while the instrument's outputs are connected (and clears on a
    // failed connection).
    BOOL IsConnectedMark() const { return m_bConnectedMark; }
    void SetConnectedMark(BOOL bOn) { m_bConnectedMark = bOn ? TRUE : FALSE; }
    HGLOBAL GetStateBlock() const { return m_hState; }

    // [ui] The plug-in's IPersistStream image into the block the handle points to. A failing
    // Save keeps the earlier block and is returned; S_FALSE (block freed, null) without
    // IPersistStream.
    HRESULT SaveState(HGLOBAL* phState);
    // [ui] The block into the plug-in. S_FALSE without a block; E_UNEXPECTED (block freed) when
    // the plug-in has no IPersistStream.
    HRESULT LoadStateFrom(HGLOBAL* phState);
    // [ui] The groove player's clip manager: kept, and handed to the plug-in when it answers
    // IGroovePlayer (now, and whenever the plug-in is created or loaded again).
    void SetGrooveClipManager(CGrooveClipManager* pManager);
    // ReWire devices: open by the wrapper's name, launch a pending panel, pass the play state.
    HRESULT OpenRewireDevice();
    HRESULT LaunchPendingRewirePanel();
    HRESULT SetRewireHostPlayState(int nState);
    static void CloseRewireDevice(IBaseFilter* pFilter) { CloseRewireDeviceFilter(pFilter); }
    // [ui] The wrapper block (version 0 of each derived chunk).
    HRESULT PersistData(DWORD dwVersion, CPersistArchive* pArchive);
    // [ui] Gives a wrapper made without a graph its graph and host site (borrowed graph; the
    // site AddRef'd). S_FALSE when it has a graph already.
    HRESULT AttachGraph(CDxFilterGraph* pGraph, IUnknown* pHostSite);

    // [ui] Teardown, then delete; Teardown's result.
    static HRESULT Destroy(CFilterWrap* pWrap);
    // [ui] A plug-in still in the graph goes to the graph's deferred lists (disconnected, stopped
    // and removed there), before the wrapper lets go of its filters. S_FALSE when it is not in one.
    HRESULT RetireFromGraph();

    // The program-wide missing-plug-in list. Each out pointer may be null.
    static void GetMissingPlugins(int* pnNonEmpty, std::vector<CString>* pNames, std::vector<CLSID>* pClassIds);
    static void ClearMissingPlugins();
    BOOL IsMissingPluginListed() const;
    static BOOL IsMissingPluginListed(REFCLSID clsid);
    // The developer switch "Mv-NoPluginPersistLoad" (read once; tests set it).
    static BOOL IsNoPluginPersistLoad();
    static void SetNoPluginPersistLoadForTest(BOOL bOn);
    // Maps a stored groove-player id to the one in memory (other ids unchanged), and back.
    static CLSID MapStoredClassId(REFCLSID clsid);
    static CLSID StoredFormOf(REFCLSID clsid);

protected:
    CFilterWrap(PlugInKind kind, CDxFilterGraph* pGraph);

    void SetName(LPCWSTR pszName);
    void SetClassId(REFCLSID clsid) { m_clsid = clsid; }
    void SetMissing(BOOL bMissing) { m_bMissing = bMissing; }
    void SetEnabled(BOOL bEnabled) { m_bEnabled = bEnabled; }
    void SetConnectFailed(BOOL bFailed) { m_bConnectFailed = bFailed; }
    void SetHostAttached(BOOL bOn) { m_bHostAttached = bOn; }
    void SetHostSite(IUnknown* pHostSite);
    void NewInstanceId();
    // The derived wrappers' shared steps: a new plug-in of the class (E_FAIL for a class listed
    // missing; a thrown exception is E_FAIL) with a new instance id on success; the plug-in and
    // the host site released (the first failure); the user value exchanged (version 1).
    HRESULT CreateNewPlugin(LONG lBufferFrames, BOOL bNoPads);
    HRESULT TeardownPlugin();
    HRESULT PersistUserValue(CPersistArchive* pArchive);
    // The end of a duplicate: after the state was copied into the new wrapper's block (hr), the
    // block is loaded into its plug-in and the preset name taken. On failure the new wrapper is
    // destroyed; the failure is returned.
    static HRESULT FinishDuplicate(CFilterWrap* pSource, CFilterWrap* pNew, HRESULT hr);
    int GetSavedOutputCount() const { return static_cast<int>(m_nSavedOutputs); }
    void SetSavedOutputCount(int n) { m_nSavedOutputs = static_cast<ULONG>(n); }
    // The plug-in's filter, pins and soft-synth interface as CreatePlugin leaves them.
    HRESULT CollectPins();
    HRESULT ConnectSoftSynth();
    void ReleaseSoftSynth();
    // Creates the filter of an ordinary class id (the stand-by class, the DMO wrapper).
    HRESULT CreateFilterByClassId(REFCLSID clsid);
    HRESULT AttachFirstPropertyPage();
    // The plug-in's filter has joined a graph.
    BOOL IsFilterInGraph();
    // Lists the class once in the missing-plug-in list (never a ReWire device).
    void AddToMissingList();
public:
    // The plug-in object whose IPersistStream holds its state (the filter; the MIDI effect's
    // own object).
    IUnknown* GetPlugInObject() override { return m_pFilter; }
    PlugInKind GetKind() const { return m_kind; }

protected:
    // [ui] The class may be created as a plug-in of this wrapper's kind (built in, in the
    // process's class table, or registered for the kind).
    BOOL IsCreatableClass(REFCLSID clsid) const;

    HGLOBAL m_hState = nullptr;             // owned
    CLSID m_clsid = GUID_NULL;
    GUID m_instanceId = GUID_NULL;
    IBaseFilter* m_pFilter = nullptr;       // one reference
    IMediaObject* m_pMediaObject = nullptr; // one reference
    WCHAR m_szName[kNameChars] = {};
    WCHAR m_szDisplay[kNameChars] = {};
    WCHAR m_szPresetName[kNameChars] = {};
    LONG m_lUserValue = 0;
    BOOL m_bMissing = FALSE;
    IPin* m_pInputPin = nullptr;            // one reference
    IPin* m_apOutputPins[kMaxOutputs] = {}; // one reference each
    ULONG m_nOutputs = 0;
    ULONG m_nSavedOutputs = 1;
    std::vector<CString> m_outputNames;
    IUnknown* m_pHostSite = nullptr;        // one reference
    INivoSoftSynth* m_pSoftSynth = nullptr; // one reference
    IGroovePlayer* m_pGroovePlayer = nullptr;           // one reference
    CGrooveClipManager* m_pGrooveClipManager = nullptr; // borrowed
    BOOL m_bEnabled = TRUE;
    CDxFilterGraph* m_pGraph = nullptr;     // borrowed
    std::set<std::u16string> m_reservedDeviceNames;
    BOOL m_bConnectFailed = FALSE;
    BOOL m_bHostAttached = FALSE;
    BOOL m_bConnectedMark = FALSE;

private:
    // Asks the plug-in for IGroovePlayer again and hands a groove player the clip manager.
    void QueryGroovePlayer();

    PlugInKind m_kind;
};

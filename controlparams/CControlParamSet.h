#pragma once

#include "CEnvelopeTarget.h"
#include "CNivoEvent.h"
#include "Com.h"
#include "CRCContainer.h"
#include "CString.h"
#include "IRCParamMap.h"
#include "MediaParams.h"

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

class CControlParamSet;
class CParamCallbackProxy;
class CPersistArchive;
class CUndoMultiStep;

// What a parameter set needs of the document it belongs to (the document implements it).
class IParamSetDocument
{
public:
    // The display number (master index + 1) of the track whose parameter set is pSet; S_FALSE
    // when no track's is.
    virtual HRESULT GetTrackNumberOfSet(CControlParamSet* pSet, int* pnNumber) = 0;
    // The document's quick assignment of one parameter (S_FALSE while a command is open).
    virtual HRESULT QuickAssignRemoteControl(REFGUID clsid, REFGUID instance, DWORD dwHandle, const CString& name,
                                             CRCContainer* pContainer) = 0;
    // [any] A mute of a track or a bus changed: the document's mute summary is worked out again.
    virtual void InvalidateSoloCache() = 0;

protected:
    ~IParamSetDocument() = default;
};


// CControlParamSet: the parameters of an owner (a track, a bus) that can be automated, recorded
// and bound to MIDI remote control. Parameters are grouped by source (the owner's own built-in
// parameters, one source per hosted plug-in), each source named by a 32-byte identity (a class
// GUID and an instance GUID; GUID_NULL as instance marks the owner's own parameters) and given a
// block of handles starting at a multiple of 65536 that stays reserved while the set lives. A
// record holds the parameter's description, kind, controller number, value normalised to 0..1,
// open edits by source bit and whether it is listed. The set also keeps the remote-control map of
// each source, the editor callbacks of plug-ins, per-class assignment lists and the envelope
// targets of automation playback.
// Ownership: a base of its owner; owns its records, maps (and their targets) and callbacks.
// Threads: [ui] changes the structure; the render path reads records and stores values; the MIDI
// thread reaches it through remote-control targets; a plug-in's editor through its callback.
// Locks: the owner may give a structure lock (a track gives its document's graph lock, which the
// render pass holds): sources and records are added and removed under it, so the render path
// never finds in a map that is changing. Values are plain stores; the change mask is atomic.
class CControlParamSet : public CRCContainer
{
public:
    // A source's 32-byte identity, compared bytewise.
    struct CSourceId
    {
        GUID source;     // the class GUID
        GUID identity;   // the instance GUID
        bool operator==(const CSourceId& o) const { return std::memcmp(this, &o, sizeof(CSourceId)) == 0; }
        bool operator<(const CSourceId& o) const { return std::memcmp(this, &o, sizeof(CSourceId)) < 0; }
    };
    using ParamSourceId = CSourceId;
    struct CSourceIdHash
    {
        size_t operator()(const CSourceId& id) const noexcept;
    };

    enum ParamKind : LONG
    {
        kMediaParam = 0,
        kControllerParam = 1,
        kRpnParam = 2,
        kNrpnParam = 3,
    };

    // Edit source bits of the edit mask.
    static constexpr DWORD kRemoteEditBit = 2;
    static constexpr DWORD kPlugInEditorBit = 4;
    // Posted to the main window when an edit that changed a value closes.
    static constexpr UINT kMsgParamEdited = 0x8006;

    struct CParamEntry
    {
        GUID source = GUID_NULL;
        GUID identity = GUID_NULL;
        MP_PARAMINFO info = {};
        LONG kind = kMediaParam;
        SHORT number = -1;          // controller, RPN or NRPN number; -1 for media parameters
        float value = 0.0f;         // normalised 0..1
        DWORD editMask = 0;         // one bit per edit source with an edit open
        float editStart = -1.0f;    // value when the first edit bit was set; -1 while none is open
        BOOL listed = FALSE;        // offered in parameter lists, recorded as automation
    };
    using ParamRecord = CParamEntry;

    CControlParamSet();
    ~CControlParamSet() override;
    CControlParamSet(const CControlParamSet&) = delete;
    CControlParamSet& operator=(const CControlParamSet&) = delete;

    // [ui] The base handle of the source's block. A known source gets its count set to dwCount;
    // a new one gets the lowest free block (0 only for an instance GUID_NULL, else from 65536 up).
    // A new source, and a known one whose parameters were removed, then binds every target
    // waiting in its remote-control map. E_POINTER for a null out, E_INVALIDARG for a count above
    // 65536, E_FAIL when no block is free.
    HRESULT GetParamHandle(REFGUID clsid, REFGUID instance, DWORD dwCount, DWORD* pdwBase);
    // [ui] S_OK and the base handle when the source is registered, else S_FALSE.
    HRESULT FindBlock(REFGUID source, REFGUID identity, DWORD* pdwFirst) const;

    // [ui] Every source whose base handle is a known parameter, in handle order: its identity
    // and its source name appended to the lists (either may be null). S_OK.
    HRESULT ListSources(std::vector<CSourceId>* pSources, std::vector<CString>* pNames);
    // [ui] The source's {base, count} into pRange when given; then, unless both lists are null,
    // label and handle of each listed parameter of the source whose label can be read. S_FALSE
    // when the source is absent or its base handle is no parameter.
    HRESULT ListSourceParams(REFGUID source, REFGUID identity, std::vector<CString>* pLabels,
                             std::vector<DWORD>* pHandles, DWORD* pRange);

    // [ui] Adds a record under a handle of a registered source. E_INVALIDARG when the handle lies
    // in no source or is known; E_FAIL when it cannot be stored.
    HRESULT AddParam(DWORD dwHandle, const MP_PARAMINFO& info, float fNormalised, BOOL bListed,
                     LONG lKind = kMediaParam, SHORT nNumber = -1);
    BOOL HasParam(DWORD dwHandle) const { return m_entries.count(dwHandle) != 0; }
    CParamEntry* GetEntry(DWORD dwHandle);
    const CParamEntry* GetEntry(DWORD dwHandle) const;
    int GetParamCount() const { return static_cast<int>(m_entries.size()); }
    const std::map<DWORD, CParamEntry>& GetEntries() const { return m_entries; }

    // Value type, listed flag, kind and number, neutral value and edit state of a record.
    // E_INVALIDARG for an unknown handle; E_POINTER for a null out (E_INVALIDARG when every
    // optional out is null).
    HRESULT GetParamType(DWORD dwHandle, MP_TYPE* pType) const;
    HRESULT GetParamFlag(DWORD dwHandle, BOOL* pbListed) const;
    HRESULT SetParamFlag(DWORD dwHandle, BOOL bListed);
    HRESULT GetParamRangeInfo(DWORD dwHandle, LONG* plKind, SHORT* pnNumber) const;
    HRESULT GetNeutralNormalized(DWORD dwHandle, float* pfValue) const;
    HRESULT GetParamEditState(DWORD dwHandle, BOOL* pbEditing, float* pfValue, float* pfStart) const;

    // [any] The normalised value. E_POINTER, E_INVALIDARG for an unknown handle.
    HRESULT GetParamValue(DWORD dwHandle, float* pfValue) const;
    // [any] Stores a normalised value (clamped to 0..1; NaN refused with E_INVALIDARG); a
    // changed value sets every bit of the change mask.
    HRESULT StoreParamValue(DWORD dwHandle, float fValue);
    // [any] Clears the given bits of the change mask: S_OK when any was set, else S_FALSE. Each
    // observer polls with its own bit.
    HRESULT ClearChangeFlags(DWORD dwBits);

    // The set's operations that owners refine.
    virtual HRESULT FormatValue(DWORD dwHandle, float fValue, CString* pText);
    // The label, at most 32 characters.
    virtual HRESULT GetParamLabel(DWORD dwHandle, CString* pText);
    virtual HRESULT FlushEnvelopes() { return S_OK; }

    // Class assignments: lists of values the quick assignment keeps per source, and per class
    // for every set. [ui]
    // E_UNEXPECTED when the out list is not empty; S_FALSE when neither the source nor its class
    // has a list.
    HRESULT GetClassAssignments(const CSourceId& id, std::vector<DWORD>* pList) const;
    // E_UNEXPECTED for an empty list; E_FAIL when memory runs out.
    HRESULT SetClassAssignments(const CSourceId& id, const std::vector<DWORD>& list);
    // The registry store of the class table ("ClassParamAssignments" under the application's
    // key), run by the settings at start-up and shut-down.
    static HRESULT LoadClassParamAssignments();
    static HRESULT SaveClassParamAssignments();
    // The class table (keys carry GUID_NULL as instance).
    static std::map<CSourceId, std::vector<DWORD>>& GetClassAssignmentTable();

    // Automation envelopes. Each render window the owner clears the points of its targets
    // (ClearEnvelopePoints), adds a point for each automation event of a known handle
    // (AddAutomationPoint) and sends every target's envelope (SendEnvelopes). Targets live as
    // long as the set, or until the owner discards them. They are made, with their room, on
    // [ui] when automation or the owner is attached (PrepareEnvelopeTargets): the render path
    // never makes one, and what finds no target or no room there is dropped, counted and asked
    // for (TakeEnvelopeRoomDue), to be made at the owner's next preparation.
    using CEnvelopeTargetMap = std::map<DWORD, std::unique_ptr<CEnvelopeTarget>>;
    // [render] A jump point at the event's time with its normalised value, for the event's
    // handle in the map (the set's own targets when null). On the render path a handle without
    // a target drops the point (S_FALSE, counted and asked for); off it a new handle gets one.
    // E_UNEXPECTED without an envelope clock; the clock's failure; E_OUTOFMEMORY.
    HRESULT AddAutomationPoint(const CNivoEvent& event, CEnvelopeTargetMap* pMap = nullptr);
    // [ui] may block. A target for each handle of the map that the set has a record of (the
    // value: the handle's points in the owner's automation, which sizes the target's window
    // room), for each handle the render path missed, and more room for every target that ran
    // short; the handles' plug-in parameters get room for the targets' sends
    // (IMediaParamsRoom). The map changes under the structure lock. S_OK or E_OUTOFMEMORY.
    HRESULT PrepareEnvelopeTargets(const std::map<DWORD, size_t>& points);
    // [any] never blocks. Whether some set's render path asked for targets or room since the
    // last call (which takes the request); the owners then prepare again on [ui].
    static BOOL TakeEnvelopeRoomDue();
    static void NoteEnvelopeRoomDue();
    // [any] never blocks. Points dropped because their handle had no target yet.
    LONG GetMissedPointCount() const { return m_lMissedPoints.load(std::memory_order_relaxed); }
    // [render] ClearPoints of every target of the set.
    void ClearEnvelopePoints();
    // [render] SendEnvelope of every target of the set for the window [t0, t1); the first
    // failure is returned, every target is sent.
    HRESULT SendEnvelopes(LONG t0, LONG t1);
    // [ui] Deletes every target with its retained chunks (while nothing renders).
    void DiscardEnvelopeTargets() { m_envelopeTargets.clear(); }
    // [render] Every target forgets its points and retained chunks (a transport start): what
    // was sent before is not sent again, and the targets' storage stays for the next windows.
    void ResetEnvelopeTargets();
    CEnvelopeTargetMap& GetEnvelopeTargets() { return m_envelopeTargets; }
    // [any] Removes every envelope of every parameter of a plug-in. E_INVALIDARG for null,
    // S_FALSE when it has no media parameters, the failure of its parameter info or of the
    // first flush that fails.
    static HRESULT FlushPlugInEnvelopes(IUnknown* pPlugIn);
    // [any] Sets parameter dwIndex of the plug-in to fPlain (in the plug-in's own range), through
    // its media parameters; a mute (bMute) set makes the document's mute summary stale. E_INVALIDARG
    // for null, the failure of the query or of the plug-in's SetParam.
    HRESULT SetPlugInParam(IUnknown* pPlugIn, DWORD dwIndex, float fPlain, BOOL bMute);
    // [render] The plug-in parameter behind a handle: its index, its source's identity (either
    // GUID out may be null) and its media parameters (AddRef'd, caller releases), the interface
    // FindParamTarget gives asked for IMediaParams. E_POINTER for a null index or interface out;
    // E_INVALIDARG for a handle without record; S_FALSE and null when it is no plug-in's.
    virtual HRESULT GetSourceMediaParams(DWORD dwHandle, DWORD* pdwIndex, GUID* pClass, GUID* pInstance,
                                         IMediaParams** ppParams);

    // [any] The handle of parameter dwIndex of the source: its base + dwIndex (the out may be
    // null). S_FALSE when the source is not registered.
    HRESULT FindSource(REFGUID clsid, REFGUID instance, DWORD dwIndex, DWORD* pdwHandle) const;
    // [any] The source holding a handle and the handle's index in it (each out may be null).
    // E_INVALIDARG when all outs are null or no source holds the handle.
    HRESULT GetParamIdentity(DWORD dwHandle, DWORD* pdwIndex, GUID* pClass, GUID* pInstance) const;
    // [any] The structure lock the owner gave (null: none). A thread that must not block tries
    // it before it looks up sources or records.
    CRITICAL_SECTION* GetStructureLock() const { return m_pStructureLock; }
    // [any] Stores a value (see StoreParamValue); owners extend it to apply the value.
    virtual HRESULT SetParamValue(DWORD dwHandle, float fValue);
    // [any] Sets the real parameter to a normalised value; owners extend it (the base stores it).
    virtual HRESULT ApplyNormalizedValue(DWORD dwHandle, double dValue);
    // [any] Opens edits of the given source bits; the first records the start value.
    virtual HRESULT BeginParamEdit(DWORD dwHandle, int nBits);
    // [any] Closes edits of the given source bits; while any edit was open and the value differs
    // from its start, posts kMsgParamEdited to the main window.
    virtual HRESULT EndParamEdit(DWORD dwHandle, int nBits);
    virtual CString GetName() { return m_strName; }
    virtual CString GetSourceName(REFGUID source, REFGUID identity);
    // The interface (AddRef'd, caller releases; may be null) and index a handle acts on.
    virtual HRESULT FindParamTarget(DWORD dwHandle, DWORD* pdwIndex, IUnknown** ppTarget);

    void SetName(LPCWSTR pszName) { m_strName = pszName ? pszName : u""; }

    // [ui] The lock (borrowed; null: none) that guards adding and removing sources and records.
    void SetStructureLock(CRITICAL_SECTION* pLock) { m_pStructureLock = pLock; }
    const CString& GetOwnName() const { return m_strName; }

    // [ui] The set's persisted block, version 0 (another: 0x8CA20007): the sources with their
    // handle blocks (those holding parameters, and those read from a file that nobody has
    // registered since), the remote-control maps, the assignment lists, the name. Loading
    // refuses counts the chunk cannot hold and blocks that overlap before it changes anything.
    HRESULT Persist(DWORD dwVersion, CPersistArchive* pArchive);

    // Plug-in parameters, under (class id, instance id). [ui]
    // Imports the media parameters and the controller, NRPN and RPN name lists; no block for a
    // plug-in with neither. E_INVALIDARG for null.
    HRESULT AddPlugInParams(REFCLSID clsid, REFGUID instance, IUnknown* pPlugIn);
    // Imports the media parameters only; S_FALSE without them.
    HRESULT ReadPlugInParams(REFCLSID clsid, REFGUID instance, IUnknown* pPlugIn);
    // Reads every media parameter's current value into the set. S_FALSE without media
    // parameters, E_UNEXPECTED for a source that is not registered.
    HRESULT RefreshPlugInParams(REFCLSID clsid, REFGUID instance, IUnknown* pPlugIn);
    // The callback the plug-in's own editor reports to (AddRef'd into the out). E_UNEXPECTED
    // when the source has one; E_OUTOFMEMORY.
    HRESULT AddParamSource(REFCLSID clsid, REFGUID instance, struct IMediaParamsUICallback** ppCallback);
    // Drops the source's callback. E_UNEXPECTED when it has none.
    HRESULT RemoveParamSource(REFCLSID clsid, REFGUID instance);
    // Unbinds the source's remote-control targets and erases its records; its block stays
    // reserved. S_FALSE when the source is not registered.
    HRESULT RemoveSourceParams(REFCLSID clsid, REFGUID instance);
    // Values the plug-in's editor changed: each normalised and applied. E_UNEXPECTED when n
    // exceeds the source's count; E_INVALIDARG for an index without record.
    HRESULT OnPlugInParamsChanged(const CSourceId& id, const DWORD* pIndices, DWORD n, const MP_DATA* pValues);

    // Remote control. [ui] The map operations answer E_NOTIMPL while no factory is installed.
    // Removes the handle's target as a step of the multi-step. E_FAIL when the source has no map.
    HRESULT RemoveRemoteControl(DWORD dwHandle, CUndoMultiStep* pMultiStep);
    // Removes the handle's target undoably. E_FAIL when the source has no map.
    HRESULT UnassignRemoteControl(DWORD dwHandle, BOOL bOwnCommand, CMvCommand* pCommand);
    // S_OK and the handle's target; S_FALSE (null) when it has none.
    HRESULT GetRemoteControl(DWORD dwHandle, CRCTarget** ppTarget);
    // Closes the open remote edit of every target.
    void EndRemoteEdits();
    // Appends the handle of every parameter whose target is bound with the router, in handle
    // order per source. E_POINTER; E_OUTOFMEMORY; S_FALSE without remote control.
    HRESULT ListBoundRemoteControls(std::vector<DWORD>* pHandles);
    // Binds (or unbinds) with the router the target of each handle that has one; the others
    // are skipped. E_NOTIMPL without remote control; the first failure.
    HRESULT BindRemoteControls(const std::vector<DWORD>& handles, BOOL bBind);
    // Gives the handle a copy of another set's target of one of its handles (its message
    // pattern and mapping), bound or not as the other is, in place of its own, as steps of the
    // command (the program's open one). S_FALSE, and nothing changes, when the other handle has
    // no target; when the copy fails the handle loses its own target and the failure is
    // returned. E_NOTIMPL without remote control.
    HRESULT CopyRemoteControlFrom(DWORD dwHandle, CControlParamSet* pSource, DWORD dwSourceHandle, CMvCommand* pCommand);
    // Opens the quick assignment for one parameter through the document (see
    // IParamSetDocument). E_UNEXPECTED for handle 0xFFFFFFFF or without document, E_INVALIDARG
    // when no source holds the handle.
    HRESULT QuickAssign(REFGUID clsid, REFGUID instance, DWORD dwHandle);
    // The map of a source (null: none).
    IRCParamMap* GetRCParamMap(const CSourceId& id) const;

    // CRCContainer
    HRESULT CreateRCParam(DWORD dwHandle, CRCTarget** ppTarget) override;
    HRESULT DeleteRCTarget(CRCTarget* pTarget) override;
    HRESULT ListRCBindings(std::vector<CRCBinding>* pList) override;
    HRESULT UnassignRCParam(DWORD dwHandle, CMvCommand* pCommand) override;
    HRESULT AddRCParam(DWORD dwHandle, CRCTarget* pTarget, CMvCommand* pCommand) override;
    HRESULT ModifyRCParam(DWORD dwHandle, CRCTarget* pTarget, CMvCommand* pCommand) override;

    // [ui] The document the set belongs to (borrowed; null: none).
    void SetParamSetDocument(IParamSetDocument* pDocument) { m_pParamDocument = pDocument; }
    IParamSetDocument* GetParamSetDocument() const { return m_pParamDocument; }

protected:
    struct CBlock
    {
        GUID source;
        GUID identity;
        DWORD first;
        DWORD count;
        BOOL kept;   // read from a file and not registered since: written back as it was read
    };
    const CBlock* BlockOf(DWORD dwHandle) const;
    const CBlock* FindSourceBlock(const CSourceId& id) const;

    std::map<DWORD, CParamEntry> m_entries;
    std::map<DWORD, CBlock> m_blocks;          // the source table, by base handle
    CString m_strName;
    CRITICAL_SECTION* m_pStructureLock = nullptr;   // borrowed; guards m_entries and m_blocks changes

private:
    // A source's block of handles starts at a multiple of kBlockStride, below kLastBase.
    static constexpr DWORD kBlockStride = 0x10000;
    static constexpr DWORD kLastBase = 0xFFFE0000u;

    HRESULT ImportMediaParams(REFCLSID clsid, REFGUID instance, IUnknown* pPlugIn, BOOL bNameLists);
    HRESULT GetOrCreateRCParamMap(const CSourceId& id, IRCParamMap** ppMap);
    HRESULT PersistSources(CPersistArchive* pArchive);
    HRESULT PersistMaps(CPersistArchive* pArchive);
    HRESULT PersistAssignments(CPersistArchive* pArchive);

    std::unordered_map<CSourceId, DWORD, CSourceIdHash> m_sourceIndex;        // identity -> base
    std::map<CSourceId, std::vector<DWORD>> m_assignments;
    std::atomic<DWORD> m_dwChangeMask{0xFFFFFFFFu};
    std::map<CSourceId, std::unique_ptr<IRCParamMap>> m_rcMaps;
    std::map<CSourceId, std::unique_ptr<CParamCallbackProxy>> m_callbacks;
    IParamSetDocument* m_pParamDocument = nullptr;
    CEnvelopeTargetMap m_envelopeTargets;     // [render] by handle; changed under the structure lock
    // Handles the render path found without a target, each + 1, for the next preparation (0:
    // free).
    static constexpr size_t kMissedHandles = 8;
    std::atomic<DWORD> m_missedHandles[kMissedHandles] = {};
    std::atomic<LONG> m_lMissedPoints{0};
    MP_ENVELOPE_SEGMENT m_scratchSegment = {0, 0, 0.0f, 0.0f, MP_CURVE_JUMP, 0};
    // Scratch of the owners' render windows: automation events (room for 64).
    std::vector<CNivoEvent> m_automationEvents;
};

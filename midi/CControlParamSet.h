#pragma once

#include "CEnvelopeTarget.h"
#include "Com.h"
#include "CString.h"
#include "MediaParams.h"

#include <map>
#include <memory>
#include <vector>

class CNivoEvent;
class CPersistArchive;

// CControlParamSet: a set of automatable, remotely controllable parameters. Each parameter is
// addressed by a numeric handle and belongs to a block registered under a 32-byte identity (a
// source GUID and a second 16-byte identity); every block starts at a multiple of 65536. An entry
// holds the parameter's description, its value normalised to 0..1 and its edit state.
// Provisional: the remote-control bindings, the recorder and the pending-event list are not here
// yet; the set keeps its entries and its name and persists the values.
// Ownership: a base of its owner (tracks, buses). Threads: [ui] and the remote-control thread
// change the set; the render path reads entries and stores values. Locks: the owner may give a
// structure lock (a track gives its document's graph lock, which the render pass holds): blocks
// and entries are added and removed under it, so the render path never finds in a map that is
// changing. Values are plain stores.
class CControlParamSet
{
public:
    struct CParamEntry
    {
        GUID source = GUID_NULL;
        GUID identity = GUID_NULL;
        MP_PARAMINFO info = {};
        float value = 0.0f;         // normalised 0..1
        float editStart = -1.0f;    // value when the running edit began; -1 when none runs
        BYTE kind = 0;              // 0 plug-in parameter, 1 controller, 2 RPN, 3 NRPN
        LONG controller = -1;
        BYTE flags = 0;             // bit 2: do not apply
        BOOL listed = FALSE;        // offered in parameter lists, recorded as automation
    };

    CControlParamSet() = default;
    virtual ~CControlParamSet() = default;
    CControlParamSet(const CControlParamSet&) = delete;
    CControlParamSet& operator=(const CControlParamSet&) = delete;

    // [ui] The first handle of the block of (source, identity), registering the block when it is
    // new. E_POINTER for a null out, E_INVALIDARG for a count of 0 or above 65536.
    HRESULT AllocateBlock(REFGUID source, REFGUID identity, DWORD dwCount, DWORD* pdwFirst);
    // [ui] S_OK and the first handle when the block exists, else S_FALSE.
    HRESULT FindBlock(REFGUID source, REFGUID identity, DWORD* pdwFirst) const;
    // [ui] Removes the block and its entries; S_FALSE when absent.
    HRESULT RemoveBlock(REFGUID source, REFGUID identity);

    // A block's 32-byte identity: its source GUID and second identity.
    struct CSourceId
    {
        GUID source;
        GUID identity;
    };
    // [ui] Every block whose first handle is a known parameter, by first handle: its identity
    // and its source name appended to the lists (either may be null). S_OK.
    HRESULT ListSources(std::vector<CSourceId>* pSources, std::vector<CString>* pNames);
    // [ui] The block of (source, identity): {first handle, count} into pRange when given; then,
    // unless both lists are null, label and handle of each listed parameter of the block whose
    // label can be read. S_FALSE when the block is absent or its first handle is no parameter.
    HRESULT ListSourceParams(REFGUID source, REFGUID identity, std::vector<CString>* pLabels,
                             std::vector<DWORD>* pHandles, DWORD* pRange);

    // [ui] Adds an entry under a handle of a registered block. E_INVALIDARG when the handle lies
    // in no block or is known; a value stored for the handle by loading is kept.
    HRESULT AddParam(DWORD dwHandle, const MP_PARAMINFO& info, float fNormalised, BOOL bListed);
    BOOL HasParam(DWORD dwHandle) const { return m_entries.count(dwHandle) != 0; }
    CParamEntry* GetEntry(DWORD dwHandle);
    const CParamEntry* GetEntry(DWORD dwHandle) const;
    int GetParamCount() const { return static_cast<int>(m_entries.size()); }
    const std::map<DWORD, CParamEntry>& GetEntries() const { return m_entries; }

    // [any] The normalised value. E_POINTER, E_INVALIDARG for an unknown handle.
    HRESULT GetParamValue(DWORD dwHandle, float* pfValue) const;
    // [ui] Stores a normalised value (clamped to 0..1; NaN refused with E_INVALIDARG).
    HRESULT StoreParamValue(DWORD dwHandle, float fValue);

    // The set's operations that owners refine.
    virtual HRESULT FormatValue(DWORD dwHandle, float fValue, CString* pText);
    virtual HRESULT GetParamLabel(DWORD dwHandle, CString* pText);
    virtual HRESULT FlushEnvelopes() { return S_OK; }

    // Automation envelopes. Each render window the owner clears the points of its targets
    // (ClearEnvelopePoints), adds a point for each automation event of a known handle
    // (AddAutomationPoint) and sends every target's envelope (SendEnvelopes). Targets live as
    // long as the set, or until the owner discards them (at a transport start).
    using CEnvelopeTargetMap = std::map<DWORD, std::unique_ptr<CEnvelopeTarget>>;
    // [render] A jump point at the event's time with its normalised value, for the event's
    // handle in the map (the set's own targets when null); a new handle gets a target.
    // E_UNEXPECTED without an envelope clock; the clock's failure; E_OUTOFMEMORY.
    HRESULT AddAutomationPoint(const CNivoEvent& event, CEnvelopeTargetMap* pMap = nullptr);
    // [render] ClearPoints of every target of the set.
    void ClearEnvelopePoints();
    // [render] SendEnvelope of every target of the set for the window [t0, t1); the first
    // failure is returned, every target is sent.
    HRESULT SendEnvelopes(LONG t0, LONG t1);
    // [ui] Deletes every target with its retained chunks (while nothing renders).
    void DiscardEnvelopeTargets() { m_envelopeTargets.clear(); }
    CEnvelopeTargetMap& GetEnvelopeTargets() { return m_envelopeTargets; }
    // [any] Removes every envelope of every parameter of a plug-in. E_INVALIDARG for null,
    // S_FALSE when it has no media parameters, the failure of its parameter info or of the
    // first flush that fails.
    static HRESULT FlushPlugInEnvelopes(IUnknown* pPlugIn);
    // [render] The plug-in parameter behind a handle: its index, its source's identity (either
    // GUID out may be null) and its media parameters (AddRef'd, caller releases), the interface
    // FindParamTarget gives asked for IMediaParams. E_POINTER for a null index or interface out;
    // E_INVALIDARG for a handle without record; S_FALSE and null when it is no plug-in's.
    virtual HRESULT GetSourceMediaParams(DWORD dwHandle, DWORD* pdwIndex, GUID* pClass, GUID* pInstance,
                                         IMediaParams** ppParams);

    // What remote-control targets need of the set. A source is a registered block: its class
    // GUID and instance GUID are the block's two identities.
    // [any] The handle of parameter dwIndex of the source: its first handle + dwIndex (the out
    // may be null). S_FALSE when the source is not registered.
    HRESULT FindSource(REFGUID clsid, REFGUID instance, DWORD dwIndex, DWORD* pdwHandle) const;
    // [any] The source holding a handle and the handle's index in it (each out may be null).
    // E_INVALIDARG when all outs are null or no source holds the handle.
    HRESULT GetParamIdentity(DWORD dwHandle, DWORD* pdwIndex, GUID* pClass, GUID* pInstance) const;
    // [midi] Sets the real parameter to a normalised value (the owner's SetAutomatedValue).
    HRESULT ApplyNormalizedValue(DWORD dwHandle, double dValue) { return SetAutomatedValue(dwHandle, dValue); }
    // [any] The structure lock the owner gave (null: none). A thread that must not block tries
    // it before it looks up blocks or entries.
    CRITICAL_SECTION* GetStructureLock() const { return m_pStructureLock; }
    virtual HRESULT SetParamValue(DWORD dwHandle, float fValue);
    virtual HRESULT SetAutomatedValue(DWORD dwHandle, double dValue);
    virtual HRESULT BeginParamEdit(DWORD dwHandle, int nSource);
    virtual HRESULT EndParamEdit(DWORD dwHandle, int nSource);
    virtual CString GetName() { return m_strName; }
    virtual CString GetSourceName(REFGUID source, REFGUID identity);
    // The interface (AddRef'd, caller releases; may be null) and index a handle acts on.
    virtual HRESULT FindParamTarget(DWORD dwHandle, DWORD* pdwIndex, IUnknown** ppTarget);

    void SetName(LPCWSTR pszName) { m_strName = pszName ? pszName : u""; }

    // [ui] The lock (borrowed; null: none) that guards adding and removing blocks and entries.
    void SetStructureLock(CRITICAL_SECTION* pLock) { m_pStructureLock = pLock; }
    const CString& GetOwnName() const { return m_strName; }

    // [ui] The set's persisted part: the name and every value by handle.
    HRESULT PersistParams(CPersistArchive* pArchive);

    // [ui] A plug-in's parameters as a source of the set, under (class id, instance id): its
    // media parameters read into a block, a source registered for its UI callback (the callback
    // comes back AddRef'd, or null), the source and its parameters and bindings dropped.
    // Stand-in: plug-in parameters are not kept in the set yet; nothing is read or registered
    // (S_FALSE, no callback; waits for the parameter sets, issue 22).
    HRESULT ReadPlugInParams(REFCLSID clsid, REFGUID instance, IUnknown* pPlugIn);
    HRESULT AddParamSource(REFCLSID clsid, REFGUID instance, struct IMediaParamsUICallback** ppCallback);
    HRESULT RemoveParamSource(REFCLSID clsid, REFGUID instance);
    HRESULT RemoveSourceParams(REFCLSID clsid, REFGUID instance);

protected:
    struct CBlock
    {
        GUID source;
        GUID identity;
        DWORD first;
        DWORD count;
    };
    const CBlock* BlockOf(DWORD dwHandle) const;

    std::map<DWORD, CParamEntry> m_entries;
    std::map<DWORD, CBlock> m_blocks;          // by first handle
    std::map<DWORD, float> m_loadedValues;     // values read for handles not yet registered
    CString m_strName;
    CRITICAL_SECTION* m_pStructureLock = nullptr;   // borrowed; guards m_entries and m_blocks changes

private:
    CEnvelopeTargetMap m_envelopeTargets;     // [render] by handle
    MP_ENVELOPE_SEGMENT m_scratchSegment = {0, 0, 0.0f, 0.0f, MP_CURVE_JUMP, 0};
};

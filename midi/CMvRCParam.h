#pragma once

#include "CCritSecPtr.h"
#include "CJovPersistObject.h"
#include "CRCTarget.h"
#include "CTimerClient.h"
#include "PersistClassIds.h"

class CControlParamSet;

// CMvRCParam: a remote-control target driving one parameter of a parameter set. The parameter
// is named by its source's identity (class GUID, instance GUID) and its index in the source, so
// a target outlives its plug-in: while the source is not registered nothing is applied, and a
// plug-in added again under the same identity is driven again. Values arrive as edits of source
// bit 2: the first value opens the edit, and the engine's timer closes it at its first call a
// second or more after the last value. Persisted as class 0x6012, version 0.
// Ownership: its map (CRCParamMap), or an undo step, or the dialog's copy; the set is borrowed.
// Threads: ApplyValue [midi]; OnTimer [timer]; the rest [ui]. The target's lock makes opening,
// applying and closing one edit exclusive. On [midi] the set's structure lock is only tried, so
// the callback never waits for [ui] or the engine: a value that finds it busy waits (the latest
// one) and the timer applies it at its next tick. The owner's close runs outside the target's
// lock; a value that comes meanwhile waits too, and the close, once over, opens the next edit
// with it.
class CMvRCParam : public CRCTarget, public CTimerClient, public CJovPersistObject
{
public:
    static constexpr WORD kClassId = PersistClassId::MvRCParam;
    static constexpr int kRemoteEditBit = 2;
    static constexpr DWORD kEditIdleMs = 1000;
    // How soon a value that found the set busy is tried again (the timer's own period).
    static constexpr DWORD kRetryMs = 10;

    // [ui] E_POINTER for a null out or set; E_OUTOFMEMORY. The target uses the engine's timer
    // (the transport's), or the one given.
    static HRESULT Create(CControlParamSet* pSet, REFGUID clsid, REFGUID instance, CMvRCParam** ppOut);
    static HRESULT Create(CControlParamSet* pSet, REFGUID clsid, REFGUID instance, CTimer* pTimer, CMvRCParam** ppOut);

    ~CMvRCParam() override;
    CMvRCParam(const CMvRCParam&) = delete;
    // [ui] Takes the other's set, its parameter (index and identity, resolved through the set),
    // its pattern and its mapping.
    CMvRCParam& operator=(const CMvRCParam& other);

    HRESULT OnNormalizedValue(CMidiMsg* pPattern, float fValue) override { return ApplyValue(pPattern, fValue); }
    int GetTargetKind() override { return kParamTarget; }
    DWORD GetTargetId() override { return GetParamHandle(); }

    // [ui] E_UNEXPECTED without a set.
    HRESULT SetParamIndex(LONG lIndex);
    LONG GetParamIndex() const { return m_lIndex; }
    // [any] The handle the target drives now; 0xFFFFFFFF when its source is not registered.
    DWORD GetParamHandle();
    // [midi] Applies a normalised value as a remote edit. E_UNEXPECTED without a set; S_FALSE
    // when the source is not registered (nothing to apply); S_OK when the value waits (the set
    // is busy, or an edit is being closed); else the failure of opening the edit or the result
    // of applying the value.
    HRESULT ApplyValue(CMidiMsg* pPattern, double dValue);
    // [timer] [ui] Closes an open remote edit (S_FALSE when none is open).
    HRESULT EndRemoteEdit();
    BOOL IsRemoteEditOpen() const { return m_bRemoteEdit; }
    // [timer]
    void OnTimer() override;

    CControlParamSet* GetParamSet() const { return m_pSet; }
    REFGUID GetSourceClass() const { return m_clsid; }
    REFGUID GetSourceInstance() const { return m_instance; }

    // Version 0: the listener block, the pattern, the index, the class and instance GUIDs.
    HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override;

private:
    CMvRCParam(CControlParamSet* pSet, REFGUID clsid, REFGUID instance, CTimer* pTimer);
    // Under m_lock, with the set's structure lock held and no close running: opens the edit
    // when none is open, (re)schedules its close and applies the value.
    HRESULT ApplyLocked(DWORD dwHandle, double dValue);
    // Under m_lock: the value waits (the latest one) for the next tick or the close under way.
    void KeepLatest(double dValue);
    // [timer] [ui] Under m_lock, no close running: applies the value that waited; a set still
    // busy keeps it waiting for the next tick.
    void ApplyPendingLocked();
    // Under m_lock: the timer calls the target in dwMs (not once the target is leaving).
    void Schedule(DWORD dwMs);

    CControlParamSet* m_pSet;   // borrowed
    LONG m_lIndex = -1;
    LONG m_bRemoteEdit = 0;     // guarded by m_lock
    LONG m_bClosing = 0;        // guarded by m_lock; an edit's close runs (outside the lock)
    LONG m_bPending = 0;        // guarded by m_lock; a value waits (set busy, or a close ran)
    double m_dPending = 0.0;    // guarded by m_lock; the latest such value
    LONG m_bLeaving = 0;        // guarded by m_lock; the destructor runs: no timer call again
    GUID m_clsid;
    GUID m_instance;
    CCritSecPtr m_lock;
};

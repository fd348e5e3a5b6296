#include "CMvRCParam.h"

#include "CControlParamSet.h"
#include "CCritSecLock.h"
#include "CTimer.h"
#include "IAudioTransport.h"

#include <new>

namespace
{
    constexpr DWORD kNoHandle = 0xFFFFFFFF;

    // Tries the set's structure lock on a thread that must not wait; holds it while it lives.
    class CTryStructureLock
    {
    public:
        explicit CTryStructureLock(CRITICAL_SECTION* pLock)
            : m_pLock(pLock), m_bHeld(!pLock || TryEnterCriticalSection(pLock))
        {
        }
        ~CTryStructureLock()
        {
            if (m_pLock && m_bHeld)
                LeaveCriticalSection(m_pLock);
        }
        bool IsHeld() const { return m_bHeld; }

    private:
        CRITICAL_SECTION* m_pLock;
        bool m_bHeld;
    };
}

CMvRCParam::CMvRCParam(CControlParamSet* pSet, REFGUID clsid, REFGUID instance, CTimer* pTimer)
    : CTimerClient(pTimer), CJovPersistObject(0, kClassId), m_pSet(pSet),
      m_clsid(clsid), m_instance(instance)
{
    SetOneShot(TRUE);
}

HRESULT CMvRCParam::Create(CControlParamSet* pSet, REFGUID clsid, REFGUID instance, CMvRCParam** ppOut)
{
    return Create(pSet, clsid, instance, GetAudioTransport()->GetTimer(), ppOut);
}

HRESULT CMvRCParam::Create(CControlParamSet* pSet, REFGUID clsid, REFGUID instance, CTimer* pTimer, CMvRCParam** ppOut)
{
    if (!ppOut)
        return E_POINTER;
    *ppOut = nullptr;
    if (!pSet)
        return E_POINTER;
    CMvRCParam* pTarget = new (std::nothrow) CMvRCParam(pSet, clsid, instance, pTimer);
    if (!pTarget || !pTarget->m_lock.Create())
    {
        delete pTarget;
        return E_OUTOFMEMORY;
    }
    *ppOut = pTarget;
    return S_OK;
}

CMvRCParam::~CMvRCParam()
{
    // Out of the dispatch first, then no timer call either (one under way registers nothing
    // again once the target is leaving), then the edit closes without a value that waited.
    Unbind();
    if (m_lock.GetSection())
    {
        CCritSecLock lock(m_lock.GetSection());
        m_bLeaving = 1;
    }
    if (CTimer* pTimer = GetOwner())
        pTimer->SetClient(this, 0);
    if (m_lock.GetSection())
    {
        {
            CCritSecLock lock(m_lock.GetSection());
            m_bPending = 0;
        }
        EndRemoteEdit();
    }
    m_lock.Destroy();
}

CMvRCParam& CMvRCParam::operator=(const CMvRCParam& other)
{
    if (this == &other)
        return *this;
    m_pSet = other.m_pSet;
    const DWORD dwHandle = const_cast<CMvRCParam&>(other).GetParamHandle();
    DWORD dwIndex = 0;
    if (m_pSet && dwHandle != kNoHandle &&
        SUCCEEDED(m_pSet->GetParamIdentity(dwHandle, &dwIndex, &m_clsid, &m_instance)))
        m_lIndex = static_cast<LONG>(dwIndex);
    else
    {
        m_clsid = other.m_clsid;
        m_instance = other.m_instance;
        m_lIndex = other.m_lIndex;
    }
    CRCTarget::operator=(other);
    return *this;
}

HRESULT CMvRCParam::SetParamIndex(LONG lIndex)
{
    if (!m_pSet)
        return E_UNEXPECTED;
    m_lIndex = lIndex;
    return S_OK;
}

DWORD CMvRCParam::GetParamHandle()
{
    DWORD dwHandle = kNoHandle;
    if (!m_pSet || m_lIndex < 0 ||
        m_pSet->FindSource(m_clsid, m_instance, static_cast<DWORD>(m_lIndex), &dwHandle) != S_OK)
        return kNoHandle;
    return dwHandle;
}

HRESULT CMvRCParam::ApplyValue(CMidiMsg*, double dValue)
{
    if (!m_pSet)
        return E_UNEXPECTED;
    CTryStructureLock structure(m_pSet->GetStructureLock());
    if (!structure.IsHeld())
    {
        // The set is being changed, or the engine renders from it: the latest value waits for
        // the timer's next tick rather than being lost (a knob's last value must land).
        CCritSecLock lock(m_lock.GetSection());
        KeepLatest(dValue);
        return S_OK;
    }
    DWORD dwHandle = kNoHandle;
    HRESULT hr = m_lIndex < 0 ? S_FALSE : m_pSet->FindSource(m_clsid, m_instance, static_cast<DWORD>(m_lIndex), &dwHandle);
    if (hr != S_OK)
        return hr;
    CCritSecLock lock(m_lock.GetSection());
    if (m_bClosing)
    {
        // The last edit is being closed on another thread: an edit opened now would be closed
        // with it. The latest value waits; the close opens the next edit with it.
        KeepLatest(dValue);
        return S_OK;
    }
    m_bPending = 0;   // this value is newer than one that waited
    return ApplyLocked(dwHandle, dValue);
}

HRESULT CMvRCParam::ApplyLocked(DWORD dwHandle, double dValue)
{
    if (!m_bRemoteEdit)
    {
        const HRESULT hr = m_pSet->BeginParamEdit(dwHandle, kRemoteEditBit);
        if (FAILED(hr))
            return hr;
        m_bRemoteEdit = 1;
    }
    Schedule(kEditIdleMs);
    return m_pSet->ApplyNormalizedValue(dwHandle, dValue);
}

void CMvRCParam::KeepLatest(double dValue)
{
    m_dPending = dValue;
    m_bPending = 1;
    Schedule(kRetryMs);
}

void CMvRCParam::Schedule(DWORD dwMs)
{
    if (CTimer* pTimer = GetOwner(); pTimer && !m_bLeaving)
        pTimer->SetClient(this, dwMs);
}

HRESULT CMvRCParam::EndRemoteEdit()
{
    {
        CCritSecLock lock(m_lock.GetSection());
        if (!m_bRemoteEdit)
            return S_FALSE;
        m_bRemoteEdit = 0;
        m_bClosing = 1;
    }
    // Closed outside the target's lock: the owner's close may take the owner's own locks,
    // which [ui] holds while it deletes targets. Meanwhile no value opens another edit: the
    // latest waits for the close to end.
    const DWORD dwHandle = GetParamHandle();
    const HRESULT hr = dwHandle == kNoHandle ? S_OK : m_pSet->EndParamEdit(dwHandle, kRemoteEditBit);
    CCritSecLock lock(m_lock.GetSection());
    m_bClosing = 0;
    if (m_bPending)
        ApplyPendingLocked();
    return hr;
}

void CMvRCParam::ApplyPendingLocked()
{
    // As on [midi]: the set's structure lock is only tried; busy, the value waits for the
    // next tick again.
    CTryStructureLock structure(m_pSet->GetStructureLock());
    if (!structure.IsHeld())
    {
        Schedule(kRetryMs);
        return;
    }
    m_bPending = 0;
    DWORD dwHandle = kNoHandle;
    if (m_lIndex < 0 || m_pSet->FindSource(m_clsid, m_instance, static_cast<DWORD>(m_lIndex), &dwHandle) != S_OK)
    {
        // The source is gone: nothing to drive; an open edit still closes in time.
        if (m_bRemoteEdit)
            Schedule(kEditIdleMs);
        return;
    }
    ApplyLocked(dwHandle, m_dPending);
}

void CMvRCParam::OnTimer()
{
    {
        CCritSecLock lock(m_lock.GetSection());
        if (m_bPending)
        {
            // A value waits: for a busy set (tried again now), or for a close under way on
            // another thread (which applies it when it ends).
            if (!m_bClosing)
                ApplyPendingLocked();
            return;
        }
    }
    if (m_bRemoteEdit)
        EndRemoteEdit();
}

HRESULT CMvRCParam::PersistData(DWORD dwTag, CPersistArchive* pArchive)
{
    HRESULT hr = PersistTarget(dwTag, pArchive);
    if (FAILED(hr))
        return hr;
    LONG lIndex = m_lIndex;
    GUID clsid = m_clsid;
    GUID instance = m_instance;
    PERSIST_IO(lIndex);
    PERSIST_IO(clsid);
    PERSIST_IO(instance);
    if (!pArchive->IsSaving())
    {
        m_lIndex = lIndex;
        m_clsid = clsid;
        m_instance = instance;
    }
    return S_OK;
}

#include "CSynthWrap.h"

#include "InstrumentClassIds.h"

#include <algorithm>
#include <new>

namespace
{
    const WORD kSynthWrapClassId = 0x6009;
    const int kMaxOutputs = 64;
    const DWORD kMaxStateBytes = 64u * 1024u * 1024u;

    struct BuiltInSynth
    {
        CLSID clsid;
        CString name;
        int outputs;
    };

    std::vector<BuiltInSynth>& BuiltIns()
    {
        static std::vector<BuiltInSynth> list = {
            {CLSID_NullSynth, CString(u"Null Synth"), 1},
            {CLSID_SynthlessTrack, CString(u""), 1},
        };
        return list;
    }

    const BuiltInSynth* FindBuiltIn(REFCLSID clsid)
    {
        for (const BuiltInSynth& entry : BuiltIns())
        {
            if (IsEqualGUID(entry.clsid, clsid))
                return &entry;
        }
        return nullptr;
    }

    GUID NewInstanceId()
    {
        static LONG s_counter = 0;
        GUID id = {0x6D76494E, 0x5354, 0x4E43, {0, 0, 0, 0, 0, 0, 0, 0}};
        LONG n = InterlockedIncrement(&s_counter);
        DWORD tick = GetTickCount();
        for (int i = 0; i < 4; ++i)
        {
            id.Data4[i] = static_cast<BYTE>(n >> (8 * i));
            id.Data4[4 + i] = static_cast<BYTE>(tick >> (8 * i));
        }
        return id;
    }
}

CSynthWrap::CSynthWrap() : CJovPersistObject(0, kSynthWrapClassId)
{
}

HRESULT CSynthWrap::RegisterBuiltInClass(REFCLSID clsid, LPCWSTR pszName, int nOutputs)
{
    if (nOutputs < 1 || nOutputs > kMaxOutputs)
        return E_INVALIDARG;
    if (IsEqualGUID(clsid, CLSID_SlaveTrack) || IsEqualGUID(clsid, GUID_NULL))
        return E_INVALIDARG;
    if (FindBuiltIn(clsid))
        return S_FALSE;
    try
    {
        BuiltIns().push_back({clsid, CString(pszName ? pszName : u""), nOutputs});
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

BOOL CSynthWrap::IsAllowedClass(REFCLSID clsid)
{
    return FindBuiltIn(clsid) ? TRUE : FALSE;
}

void CSynthWrap::ApplyClass(REFCLSID clsid, LPCWSTR pszName)
{
    m_clsid = clsid;
    const BuiltInSynth* pBuiltIn = FindBuiltIn(clsid);
    m_bMissing = pBuiltIn ? FALSE : TRUE;
    if (pszName && *pszName)
        m_strName = pszName;
    else if (pBuiltIn)
        m_strName = pBuiltIn->name;
    if (pBuiltIn)
        m_nOutputs = pBuiltIn->outputs;
}

HRESULT CSynthWrap::Duplicate(ISynthWrap** ppOut, LONG lBufferFrames)
{
    UNREFERENCED_PARAMETER(lBufferFrames);
    if (!ppOut)
        return E_POINTER;
    *ppOut = nullptr;
    CSynthWrap* pCopy = new (std::nothrow) CSynthWrap();
    if (!pCopy)
        return E_OUTOFMEMORY;
    pCopy->m_instanceId = NewInstanceId();
    pCopy->m_clsid = m_clsid;
    pCopy->m_strName = m_strName;
    pCopy->m_nOutputs = m_nOutputs;
    pCopy->m_bMissing = m_bMissing;
    try
    {
        pCopy->m_state = m_state;
    }
    catch (...)
    {
        pCopy->Destroy();
        return E_OUTOFMEMORY;
    }
    *ppOut = pCopy;
    return S_OK;
}

HRESULT CSynthWrap::InitClass(REFCLSID clsid, LPCWSTR pszName)
{
    m_instanceId = NewInstanceId();
    ApplyClass(clsid, pszName);
    return m_bMissing ? S_FALSE : S_OK;
}

CString CSynthWrap::GetDisplayName() const
{
    if (!m_bMissing)
        return m_strName;
    CString text;
    text.Format(u"(%s)", static_cast<LPCWSTR>(m_strName));
    return text;
}

BOOL CSynthWrap::IsNullSynth() const
{
    return IsEqualGUID(m_clsid, CLSID_NullSynth) || m_bMissing;
}

HRESULT CSynthWrap::PersistData(DWORD dwTag, CPersistArchive* pArchive)
{
    if (PersistTagVersion(dwTag) != 0)
        return JOV_E_UNKNOWNVERSION;
    HRESULT hr = pArchive->Serialize(m_clsid);
    if (SUCCEEDED(hr))
        hr = pArchive->Serialize(m_instanceId);
    if (SUCCEEDED(hr))
        hr = pArchive->SerializeString(&m_strName);
    DWORD dwOutputs = static_cast<DWORD>(m_nOutputs);
    if (SUCCEEDED(hr))
        hr = pArchive->Serialize(dwOutputs);
    if (SUCCEEDED(hr))
        hr = pArchive->SerializeBlock(m_state, kMaxStateBytes);
    if (FAILED(hr))
        return hr;
    // A stored output count outside 1..64 is clamped.
    if (!pArchive->IsSaving())
        m_nOutputs = static_cast<int>(std::clamp<DWORD>(dwOutputs, 1, kMaxOutputs));
    return S_OK;
}

HRESULT CSynthWrap::EndPersist(CPersistArchive* pArchive)
{
    if (pArchive && !pArchive->IsSaving())
    {
        // What a file may bring in: only allowed classes become instruments; the slave-track
        // placeholder of a layer stays as it is for its track to see.
        if (IsEqualGUID(m_clsid, CLSID_SlaveTrack))
        {
            m_bMissing = FALSE;
            return S_OK;
        }
        int nStoredOutputs = m_nOutputs;
        ApplyClass(m_clsid, m_strName);
        if (m_bMissing)
            m_nOutputs = nStoredOutputs;
    }
    return S_OK;
}

HRESULT CSynthWrap::AddUsedReWireDevice(LPCWSTR pszName)
{
    if (!pszName)
        return E_POINTER;
    m_usedReWireDevices.push_back(CString(pszName));
    return S_OK;
}

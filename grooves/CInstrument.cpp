/*
 * Answers a host's questions about a synth's banks, patches and names. The name lists are made on
 * first request and cached, and GiveList hands them out while the calling method holds the lock.
 * The cache keeps one reference on each list and every successful request adds another, which the
 * caller must release.
 */
#include "CInstrument.h"

#include "CStringMap.h"
#include "ComApi.h"

#include <cstring>
#include <new>

namespace
{
bool IsBank(LONG bank)
{
    return bank >= -1 && bank <= 16383;
}

bool IsPatch(LONG patch)
{
    return patch >= -1 && patch <= 127;
}
} // namespace

CInstrument::CInstrument(const WCHAR* name)
{
    InitializeCriticalSection(&m_cs);
    // A null name gives an empty one. Characters below 256 keep their value as one byte, and the
    // others become '?'.
    for (const WCHAR* p = name; p != nullptr && *p != 0; ++p)
        m_name.push_back(*p < 256 ? static_cast<char>(*p) : '?');
}

CInstrument::~CInstrument()
{
    for (CStringMap* p : {m_pControllers, m_pRpns, m_pNrpns})
    {
        if (p != nullptr)
            p->Release();
    }
    for (auto& entry : m_patches)
        entry.second->Release();
    for (auto& entry : m_notes)
        entry.second->Release();
    DeleteCriticalSection(&m_cs);
}

HRESULT CInstrument::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_INivoInstrument))
    {
        *ppv = static_cast<INivoInstrument*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG CInstrument::AddRef()
{
    return static_cast<ULONG>(++m_cRef);
}

ULONG CInstrument::Release()
{
    // The new count is kept in a local because no member may be read after the delete.
    LONG cRef = --m_cRef;
    if (cRef == 0)
        delete this;
    return static_cast<ULONG>(cRef);
}

HRESULT CInstrument::GetName(char* buffer, LONG size)
{
    EnterCriticalSection(&m_cs);
    HRESULT hr = S_OK;
    // The size must include the terminating zero: a name of 5 characters needs 6. A buffer that is
    // too small also gets E_POINTER and is left untouched.
    if (buffer == nullptr || size < static_cast<LONG>(m_name.size()) + 1)
        hr = E_POINTER;
    else
        std::memcpy(buffer, m_name.c_str(), m_name.size() + 1);
    LeaveCriticalSection(&m_cs);
    return hr;
}

HRESULT CInstrument::GetBanks(LONG** ppBanks, LONG* pCount)
{
    if (ppBanks == nullptr || pCount == nullptr)
        return E_POINTER;
    // The array comes from the COM task allocator, so the caller frees it with CoTaskMemFree.
    LONG* p = static_cast<LONG*>(CoTaskMemAlloc(sizeof(LONG)));
    if (p == nullptr)
        return E_OUTOFMEMORY;
    p[0] = 0;
    *ppBanks = p;
    *pCount = 1;
    return S_OK;
}

HRESULT CInstrument::HasPatch(LONG bank, LONG patch)
{
    // S_FALSE also passes SUCCEEDED, so a caller must compare with S_OK to learn whether a patch
    // exists.
    return IsBank(bank) && IsPatch(patch) ? S_FALSE : E_INVALIDARG;
}

HRESULT CInstrument::IsPatchValid(LONG bank, LONG patch)
{
    return IsBank(bank) && IsPatch(patch) ? S_OK : E_INVALIDARG;
}

HRESULT CInstrument::GiveList(CStringMap** pList, const char* suffix, LONG size, INivoNameList** ppList)
{
    // The first AddRef below is the cache's own reference, the second the caller's. On failure the
    // cache entry stays null and *ppList is not written.
    if (*pList == nullptr)
    {
        *pList = new (std::nothrow) CStringMap((m_name + suffix).c_str(), size);
        if (*pList == nullptr)
            return E_FAIL;
        (*pList)->AddRef();
    }
    *ppList = *pList;
    (*pList)->AddRef();
    return S_OK;
}

HRESULT CInstrument::GetPatchNames(LONG bank, INivoNameList** ppList)
{
    if (!IsBank(bank))
        return E_INVALIDARG;
    if (ppList == nullptr)
        return E_POINTER;
    EnterCriticalSection(&m_cs);
    CStringMap*& list = m_patches[bank];
    HRESULT hr = GiveList(&list, " Patches", 128, ppList);
    // The lookup above has already added a null entry for a new bank. It must go when no list
    // could be made, as the destructor calls Release on every entry.
    if (list == nullptr)
        m_patches.erase(bank);
    LeaveCriticalSection(&m_cs);
    return hr;
}

HRESULT CInstrument::GetNoteNames(LONG bank, LONG patch, INivoNameList** ppList)
{
    if (!IsBank(bank))
        return E_INVALIDARG;
    if (ppList == nullptr)
        return E_POINTER;
    EnterCriticalSection(&m_cs);
    // The bank fills the high word and the patch the low one: bank 2 with patch 5 gives
    // 0x00020005. The mask keeps a patch of -1 from overwriting the bank's bits.
    const LONG key = static_cast<LONG>((static_cast<DWORD>(bank) << 16) | (static_cast<DWORD>(patch) & 0xFFFF));
    CStringMap*& list = m_notes[key];
    HRESULT hr = GiveList(&list, " Notes", 128, ppList);
    if (list == nullptr)
        m_notes.erase(key);
    LeaveCriticalSection(&m_cs);
    // S_FALSE still comes with a list, and with a reference that the caller has to release.
    return SUCCEEDED(hr) ? S_FALSE : hr;
}

HRESULT CInstrument::GetControllerNames(INivoNameList** ppList)
{
    if (ppList == nullptr)
        return E_POINTER;
    EnterCriticalSection(&m_cs);
    HRESULT hr = GiveList(&m_pControllers, " Controllers", 128, ppList);
    LeaveCriticalSection(&m_cs);
    return hr;
}

HRESULT CInstrument::GetRpnNames(INivoNameList** ppList)
{
    if (ppList == nullptr)
        return E_POINTER;
    EnterCriticalSection(&m_cs);
    HRESULT hr = GiveList(&m_pRpns, " RPNs", 16383, ppList);
    LeaveCriticalSection(&m_cs);
    return hr;
}

HRESULT CInstrument::GetNrpnNames(INivoNameList** ppList)
{
    if (ppList == nullptr)
        return E_POINTER;
    EnterCriticalSection(&m_cs);
    HRESULT hr = GiveList(&m_pNrpns, " NRPNs", 16383, ppList);
    LeaveCriticalSection(&m_cs);
    return hr;
}

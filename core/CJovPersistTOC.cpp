/*
 * Maps (class id, key) pairs to stream positions and keeps one next-key counter per class.
 * Register numbers the chunks of a class upward from 0, and NextKey replays that numbering so that
 * Lookup can find them in the same order. Both advance the same counters, so a table just filled
 * by Register needs ResetKey before its keys can be replayed. PersistData stores the entries
 * alone; the mode and the counters are not written.
 */
#include "CJovPersistTOC.h"

HRESULT CJovPersistTOC::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IPersistTOC)
        *ppv = static_cast<IPersistTOC*>(this);
    else if (riid == IID_IUnknown || riid == IID_IPersistStreamInit)
        *ppv = static_cast<IPersistStreamInit*>(this);
    else if (riid == IID_IPersistStream)
        *ppv = static_cast<IPersistStream*>(this);
    else
        return E_NOTIMPL;
    AddRef();
    return S_OK;
}

HRESULT CJovPersistTOC::SetMode(DWORD dwMode)
{
    // Any value is accepted, but CJovPersistObject reads through the table only when the mode is
    // 1.
    m_dwMode = dwMode;
    return S_OK;
}

HRESULT CJovPersistTOC::GetMode(DWORD* pdwMode)
{
    if (!pdwMode)
        return E_INVALIDARG;
    *pdwMode = m_dwMode;
    return S_OK;
}

HRESULT CJovPersistTOC::Lookup(WORD wClassId, DWORD dwKey, ULONGLONG* pullPosition)
{
    if (!pullPosition)
        return E_INVALIDARG;
    auto it = m_entries.find({wClassId, dwKey});
    if (it == m_entries.end())
        return E_FAIL;
    *pullPosition = it->second;
    return S_OK;
}

HRESULT CJovPersistTOC::Register(WORD wClassId, ULONGLONG ullPosition, DWORD* pdwKey)
{
    // Map insertions can throw when memory runs out; the exception is turned into an HRESULT so
    // that it does not cross the COM interface.
    try
    {
        // A class seen for the first time gets a counter of 0 from operator[].
        DWORD& dwNext = m_nextKeys[wClassId];
        const DWORD dwKey = dwNext;
        // An existing entry is not overwritten. After ResetKey, for instance, key 0 may still be
        // taken; the call then fails and the counter stays as it was.
        if (!m_entries.emplace(std::make_pair(wClassId, dwKey), ullPosition).second)
            return E_FAIL;
        ++dwNext;
        if (pdwKey)
            *pdwKey = dwKey;
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CJovPersistTOC::Remove(WORD wClassId, DWORD dwKey)
{
    // The counter is left alone, so the key of a removed entry is not handed out again until the
    // counter is reset.
    return m_entries.erase({wClassId, dwKey}) ? S_OK : S_FALSE;
}

HRESULT CJovPersistTOC::Clear()
{
    m_entries.clear();
    m_nextKeys.clear();
    return S_OK;
}

HRESULT CJovPersistTOC::NextKey(WORD wClassId, DWORD* pdwKey)
{
    if (!pdwKey)
        return E_INVALIDARG;
    try
    {
        DWORD& dwNext = m_nextKeys[wClassId];
        *pdwKey = dwNext++;
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CJovPersistTOC::ResetKey(WORD wClassId)
{
    auto it = m_nextKeys.find(wClassId);
    if (it == m_nextKeys.end())
        return S_FALSE;
    // The entries stay, so the next NextKey yields 0 again and the class can be read from its
    // first chunk once more.
    it->second = 0;
    return S_OK;
}

HRESULT CJovPersistTOC::PersistData(DWORD dwTag, CPersistArchive* pArchive)
{
    if (!pArchive)
        return E_POINTER;
    // Only version 0 has data; for other versions nothing is read or written.
    if (PersistTagVersion(dwTag) != 0)
        return S_OK;

    if (pArchive->IsSaving())
    {
        DWORD dwCount = static_cast<DWORD>(m_entries.size());
        HRESULT hr = pArchive->Serialize(dwCount);
        for (auto it = m_entries.begin(); SUCCEEDED(hr) && it != m_entries.end(); ++it)
        {
            WORD wClassId = it->first.first;
            DWORD dwKey = it->first.second;
            ULONGLONG ullPosition = it->second;
            hr = pArchive->Serialize(wClassId);
            if (SUCCEEDED(hr))
                hr = pArchive->Serialize(dwKey);
            if (SUCCEEDED(hr))
                hr = pArchive->Serialize(ullPosition);
        }
        return hr;
    }

    // Clearing also drops the counters, so after loading NextKey starts at 0 for each class.
    Clear();
    DWORD dwCount = 0;
    HRESULT hr = pArchive->Serialize(dwCount);
    if (FAILED(hr))
        return hr;
    // The product is formed in 64 bits so that a large count cannot wrap, and the test comes
    // before the loop so that a damaged count adds no entries.
    if (static_cast<ULONGLONG>(dwCount) * kEntrySize > pArchive->GetBytesLeft())
        return STG_E_DOCFILECORRUPT;
    for (DWORD i = 0; i < dwCount; ++i)
    {
        WORD wClassId = 0;
        DWORD dwKey = 0;
        ULONGLONG ullPosition = 0;
        hr = pArchive->Serialize(wClassId);
        if (SUCCEEDED(hr))
            hr = pArchive->Serialize(dwKey);
        if (SUCCEEDED(hr))
            hr = pArchive->Serialize(ullPosition);
        if (FAILED(hr))
            return hr;
        try
        {
            // A pair that occurs twice in the stored table ends the load, because one key can
            // stand for only one position.
            if (!m_entries.emplace(std::make_pair(wClassId, dwKey), ullPosition).second)
                return E_FAIL;
        }
        catch (...)
        {
            return E_OUTOFMEMORY;
        }
    }
    return S_OK;
}

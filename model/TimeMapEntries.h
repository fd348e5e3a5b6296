#pragma once

#include "CPersistArchive.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

// Helpers shared by the time maps (tempo map, meter/key map): the list of changes in a map is a
// vector of entries keyed by a position (a tick or a measure). Free templates, no state; [any],
// the caller holds whatever lock guards the map.

// After loading: sorts the entries by position, drops those before the last one at or before
// nFirstPos (it is the one in force from the start, earlier ones never sound), and keeps one
// entry per position, the last one read, as an insert at the same position replaces.
template <typename TEntry, typename TPos>
void NormaliseTimeMapEntries(std::vector<TEntry>& entries, TPos TEntry::*pPos, std::type_identity_t<TPos> nFirstPos)
{
    std::stable_sort(entries.begin(), entries.end(),
                     [pPos](const TEntry& a, const TEntry& b) { return a.*pPos < b.*pPos; });
    size_t nFirst = 0;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (entries[i].*pPos <= nFirstPos)
            nFirst = i;
    }
    entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(nFirst));
    std::vector<TEntry> kept;
    kept.reserve(entries.size());
    for (const TEntry& e : entries)
    {
        if (!kept.empty() && kept.back().*pPos == e.*pPos)
            kept.back() = e;
        else
            kept.push_back(e);
    }
    entries = std::move(kept);
}

// Saves the entries: u32 count, then each entry's data under dwEntryTag.
template <typename TEntry>
HRESULT SaveTimeMapEntries(std::vector<TEntry>& entries, DWORD dwEntryTag, CPersistArchive* pArchive)
{
    DWORD dwCount = static_cast<DWORD>(entries.size());
    HRESULT hr = pArchive->Serialize(dwCount);
    if (FAILED(hr))
        return hr;
    for (TEntry& e : entries)
    {
        hr = e.PersistData(dwEntryTag, pArchive);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Loads dwCount entries of cbEntry bytes each under dwEntryTag and appends them, each passed
// through fnFix first. A count beyond what the chunk holds is damage (STG_E_DOCFILECORRUPT);
// the entries read before a failure stay.
template <typename TEntry, typename TFix>
HRESULT LoadTimeMapEntries(std::vector<TEntry>& entries, DWORD dwCount, ULONGLONG cbEntry, DWORD dwEntryTag,
                           CPersistArchive* pArchive, TFix fnFix)
{
    if (static_cast<ULONGLONG>(dwCount) * cbEntry > pArchive->GetBytesLeft())
        return STG_E_DOCFILECORRUPT;
    HRESULT hr = S_OK;
    try
    {
        entries.reserve(dwCount);
        for (DWORD i = 0; i < dwCount; ++i)
        {
            TEntry e;
            hr = e.PersistData(dwEntryTag, pArchive);
            if (FAILED(hr))
                break;
            fnFix(e);
            entries.push_back(e);
        }
    }
    catch (...)
    {
        hr = E_OUTOFMEMORY;
    }
    return hr;
}

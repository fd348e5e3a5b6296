#pragma once

#include "CPersistArchive.h"
#include "CSpinRWLock.h"
#include "IPatternSource.h"

#include <vector>

// The stream form shared by the timeline and the groove pane: a LONG count, then each
// instance as an object. Free templates, no state; [ui].

// Writes the count and every instance.
template <typename TInstance>
HRESULT SaveInstanceList(std::vector<TInstance>& instances, CPersistArchive* pArchive)
{
    LONG lCount = static_cast<LONG>(instances.size());
    HRESULT hr = pArchive->Serialize(lCount);
    if (FAILED(hr))
        return hr;
    for (TInstance& instance : instances)
    {
        hr = pArchive->SerializeObject(instance.AsPersistStreamInit());
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Reads the count and the instances, each asking pSource (when there is one) for a pattern
// the document lacks, and appends each under the list's write lock. A negative count is damage;
// the instances read before a failure stay.
template <typename TInstance>
HRESULT LoadInstanceList(std::vector<TInstance>& instances, CSpinRWLock& lock, IPatternSource* pSource,
                         CPersistArchive* pArchive)
{
    LONG lCount = 0;
    HRESULT hr = pArchive->Serialize(lCount);
    if (FAILED(hr))
        return hr;
    if (lCount < 0)
        return STG_E_DOCFILECORRUPT;
    for (LONG i = 0; i < lCount; ++i)
    {
        TInstance instance;
        if (pSource)
            instance.SetPatternSource(pSource);
        hr = pArchive->SerializeObject(instance.AsPersistStreamInit());
        if (FAILED(hr))
            return hr;
        lock.LockWrite();
        try
        {
            instances.push_back(instance);
        }
        catch (...)
        {
            hr = E_OUTOFMEMORY;
        }
        lock.UnlockWrite();
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

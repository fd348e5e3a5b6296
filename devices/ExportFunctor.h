#pragma once

#include "CMidiDoc.h"
#include "WinTypes.h"

#include <map>
#include <vector>

// The instruments a bypass functor switched off: track id to the indices of its instruments.
using BypassedInstruments = std::map<short, std::vector<int>>;

// ExportFunctor: one step applied to the document around an offline render (a freeze or a
// combine switches the other tracks' instruments off before the exporter's Begin and back on
// after it, also when it failed).
class ExportFunctor
{
public:
    virtual ~ExportFunctor() = default;
    // [ui] The first failure ends the step with its code.
    virtual HRESULT Apply() = 0;
};

// Calls fn(track) for each track of the document at the indices first..last (both included);
// the range ends at the last track. The first failure of fn ends it with its code.
template <typename TFn>
HRESULT ForEachTrackOfRange(CMidiDoc* pDocument, int nFirst, int nLast, TFn fn)
{
    for (int i = nFirst < 0 ? 0 : nFirst; i <= nLast; ++i)
    {
        CTrack* pTrack = nullptr;
        if (FAILED(pDocument->GetTrackByIndex(i, &pTrack)) || !pTrack)
            break;
        const HRESULT hr = fn(pTrack);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

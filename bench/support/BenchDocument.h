#pragma once

// A fresh document for a benchmark on the engine's transport, its ids counted from the start.
// Null, with the benchmark skipped and its reason given, when there is no transport or no
// document; the caller releases the document (CMidiDoc::ReleaseMidiDoc).

#include "CMidiDoc.h"
#include "CTransport.h"

#include <benchmark/benchmark.h>

namespace benchcount
{
inline CMidiDoc* MakeBenchDocument(benchmark::State& state)
{
    CMidiDoc::ResetIdCounters();
    if (GetTransport() == nullptr)
    {
        state.SkipWithError("no transport");
        return nullptr;
    }
    CMidiDoc* pDoc = nullptr;
    if (CMidiDoc::CreateMidiDoc(&pDoc) != S_OK)
    {
        state.SkipWithError("no document");
        return nullptr;
    }
    return pDoc;
}
} // namespace benchcount

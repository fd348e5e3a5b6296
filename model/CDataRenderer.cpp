/*
 * Fans each transport event (locate, start, stop, loop, render window) out to the document's
 * tracks, then the aux buses, then the first main bus. The passes run through ForEach, which adds
 * failures to a shared counter and returns the first one; TakeFailureCount hands that counter over
 * and resets it. Starting and rendering first gather one context, so the tracks of a pass work
 * from the same transport and document state. Without a document a pass does nothing and answers
 * S_OK.
 */
#include "CDataRenderer.h"

#include "CMidiDoc.h"
#include "CTrack.h"
#include "CTrackRenderer.h"
#include "IBus.h"
#include "IAudioTransport.h"

// If two tracks fail, the first with E_FAIL and the second with E_POINTER, the counter rises by 2
// and the result is E_FAIL. With bBuses false the bus operations still have to compile, but are
// not called.
template <typename TTrackOp, typename TAuxOp, typename TMainOp>
HRESULT CDataRenderer::ForEach(TTrackOp trackOp, TAuxOp auxOp, TMainOp mainOp, bool bBuses)
{
    // Read once, so the null test and the loops use the same pointer.
    CMidiDoc* pDocument = m_pDocument;
    if (!pDocument)
        return S_OK;
    HRESULT hrFirst = S_OK;
    // One container's failure never silences the others: each is called in turn.
    auto note = [&](HRESULT hr) {
        if (FAILED(hr))
        {
            // Interlocked to match the exchange in TakeFailureCount: a failure noted meanwhile
            // lands in this total or the next.
            InterlockedIncrement(&m_lFailures);
            if (SUCCEEDED(hrFirst))
                hrFirst = hr;
        }
    };
    // A throw must not end the loop. HRESULT is a long, so a thrown one keeps its code; anything
    // else becomes E_UNEXPECTED.
    auto guarded = [&](auto call) {
        HRESULT hr;
        try
        {
            hr = call();
        }
        catch (long hrThrown)
        {
            hr = hrThrown;
        }
        catch (...)
        {
            hr = E_UNEXPECTED;
        }
        note(hr);
    };
    for (auto& [id, pTrack] : pDocument->GetTrackMap())
    {
        if (pTrack)
            guarded([&, pTrack = pTrack] { return trackOp(pTrack); });
        else
            note(E_UNEXPECTED);
    }
    if (bBuses)
    {
        for (auto& [id, pAux] : pDocument->GetAuxBusMap())
        {
            // A null bus is passed over silently, whereas a null track counts as a failure.
            if (pAux)
                guarded([&, pAux = pAux] { return auxOp(pAux); });
        }
        CUndoVector<IBus*>& mainBuses = pDocument->GetMainBuses();
        if (!mainBuses.empty() && mainBuses[0])
            guarded([&] { return mainOp(mainBuses[0]); });
    }
    return hrFirst;
}

namespace
{
    // [audio] never blocks. How a parameter of the root track's set is sent as MIDI.
    HRESULT ParamMidiMapping(CTrack* pRoot, DWORD dwHandle, LONG* plKind, LONG* plNumber)
    {
        // On either error both outs keep their old values.
        if (!pRoot || !plKind || !plNumber)
            return E_POINTER;
        const CControlParamSet::CParamEntry* pEntry = pRoot->GetEntry(dwHandle);
        if (!pEntry)
            return E_INVALIDARG;
        *plKind = pEntry->kind;
        *plNumber = pEntry->number;
        return S_OK;
    }

    // [any] never blocks, allocates nothing. What one window needs of the transport and the
    // document, gathered once per pass.
    TrackRenderContext MakeContext(CMidiDoc* pDocument)
    {
        TrackRenderContext context;
        CTrackRenderer::BuildContext(pDocument, &context);
        context.pfnGetParamMidiMapping = ParamMidiMapping;
        return context;
    }
}

// With the null resource upstream, a request that no longer fits throws std::bad_alloc instead of
// reaching the heap. The buffer must be declared before the arena, which takes its address.
CDataRenderer::CDataRenderer()
    : m_pChaseBuffer(new std::byte[kChaseArenaBytes]),
      m_chaseArena(m_pChaseBuffer.get(), kChaseArenaBytes, std::pmr::null_memory_resource())
{
}

LONG CDataRenderer::TakeFailureCount()
{
    return InterlockedExchange(&m_lFailures, 0);
}

HRESULT CDataRenderer::Locate(LONG lTick)
{
    CRenderScope render;
    return ForEach([&](CTrack* p) { return p->SeekRenderCursors(lTick); },
                   [&](IBus* p) { return p->ApplyAutomation(lTick); },
                   [&](IBus* p) { return p->ApplyAutomation(lTick); }, true);
}

HRESULT CDataRenderer::OnStart(LONG lTick)
{
    CRenderScope render;
    // Tested here as well as in ForEach, because the context is built from the document first.
    if (!m_pDocument)
        return S_OK;
    TrackRenderContext context = MakeContext(m_pDocument);
    // Nothing a track allocates here may outlive its OnStart: the release before the next track
    // reuses the same bytes.
    context.pChaseMemory = &m_chaseArena;
    return ForEach(
        [&](CTrack* p) {
            // Every track's chase starts with the whole arena; a full arena fails that track.
            m_chaseArena.release();
            return p->OnStart(lTick, context);
        },
        [&](IBus* p) { return p->OnStart(lTick); },
                   [&](IBus* p) { return p->OnStart(lTick); }, true);
}

HRESULT CDataRenderer::OnStop(LONG lTick)
{
    CRenderScope render;
    return ForEach([&](CTrack* p) { return p->OnStop(lTick); }, [&](IBus* p) { return p->OnStop(lTick); },
                   [&](IBus* p) { return p->OnStop(lTick); }, true);
}

HRESULT CDataRenderer::OnLoop(LONG lRestart, LONG lEnd)
{
    CRenderScope render;
    return ForEach([&](CTrack* p) { return p->OnLoop(lRestart, lEnd); },
                   [&](IBus* p) { return p->OnLoop(lRestart, lEnd); },
                   [&](IBus* p) { return p->OnLoop(lRestart, lEnd); }, true);
}

HRESULT CDataRenderer::NotifyPlayState(LONG lState)
{
    // During song play the synths get 0 whatever the state: an lState of 2 arrives as 0 then, and
    // as 2 otherwise.
    LONG lPass = GetAudioTransport()->IsSongPlay() ? 0 : lState;
    return ForEach([&](CTrack* p) { return p->SetSynthPlayState(lPass); }, [](IBus*) { return S_OK; },
                   [](IBus*) { return S_OK; }, false);
}

HRESULT CDataRenderer::ProcessInput(LONG lTime)
{
    CRenderScope render;
    return ForEach([&](CTrack* p) { return p->ProcessInput(lTime); }, [](IBus*) { return S_OK; },
                   [](IBus*) { return S_OK; }, false);
}

HRESULT CDataRenderer::RenderEvents(LONG lStart, LONG lEnd)
{
    CRenderScope render;
    if (!m_pDocument)
        return S_OK;
    const TrackRenderContext context = MakeContext(m_pDocument);
    return ForEach([&](CTrack* p) { return p->RenderWindow(lStart, lEnd, context); },
                   [&](IBus* p) { return p->RenderAutomation(lStart, lEnd); },
                   [&](IBus* p) { return p->RenderAutomation(lStart, lEnd); }, true);
}

HRESULT CDataRenderer::NotifyChains(LONG lValue)
{
    return ForEach([&](CTrack* p) { return p->NotifyChains(lValue); },
                   [&](IBus* p) { return p->NotifyChain(lValue); },
                   [&](IBus* p) { return p->NotifyChain(lValue); }, true);
}

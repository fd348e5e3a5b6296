#include "CDataRenderer.h"

#include "CAuxBus.h"
#include "CMainBus.h"
#include "CMidiDoc.h"
#include "CTrack.h"
#include "CTrackRenderer.h"
#include "CTransport.h"

template <typename TTrackOp, typename TAuxOp, typename TMainOp>
HRESULT CDataRenderer::ForEach(TTrackOp trackOp, TAuxOp auxOp, TMainOp mainOp, bool bBuses)
{
    CMidiDoc* pDocument = m_pDocument;
    if (!pDocument)
        return S_OK;
    HRESULT hrFirst = S_OK;
    // One container's failure never silences the others: each is called in turn.
    auto note = [&](HRESULT hr) {
        if (FAILED(hr))
        {
            InterlockedIncrement(&m_lFailures);
            if (SUCCEEDED(hrFirst))
                hrFirst = hr;
        }
    };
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
            if (pAux)
                guarded([&, pAux = pAux] { return auxOp(pAux); });
        }
        CUndoVector<CMainBus*>& mainBuses = pDocument->GetMainBuses();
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
        if (!pRoot || !plKind || !plNumber)
            return E_POINTER;
        const CControlParamSet::CParamEntry* pEntry = pRoot->GetEntry(dwHandle);
        if (!pEntry)
            return E_INVALIDARG;
        *plKind = pEntry->kind;
        *plNumber = pEntry->controller;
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

LONG CDataRenderer::TakeFailureCount()
{
    return InterlockedExchange(&m_lFailures, 0);
}

HRESULT CDataRenderer::Locate(LONG lTick)
{
    return ForEach([&](CTrack* p) { return p->SeekRenderCursors(lTick); },
                   [&](CAuxBus* p) { return p->ApplyAutomation(lTick); },
                   [&](CMainBus* p) { return p->ApplyAutomation(lTick); }, true);
}

HRESULT CDataRenderer::OnStart(LONG lTick)
{
    if (!m_pDocument)
        return S_OK;
    const TrackRenderContext context = MakeContext(m_pDocument);
    return ForEach([&](CTrack* p) { return p->OnStart(lTick, context); }, [&](CAuxBus* p) { return p->OnStart(lTick); },
                   [&](CMainBus* p) { return p->OnStart(lTick); }, true);
}

HRESULT CDataRenderer::OnStop(LONG lTick)
{
    return ForEach([&](CTrack* p) { return p->OnStop(lTick); }, [&](CAuxBus* p) { return p->OnStop(lTick); },
                   [&](CMainBus* p) { return p->OnStop(lTick); }, true);
}

HRESULT CDataRenderer::OnLoop(LONG lRestart, LONG lEnd)
{
    return ForEach([&](CTrack* p) { return p->OnLoop(lRestart, lEnd); },
                   [&](CAuxBus* p) { return p->OnLoop(lRestart, lEnd); },
                   [&](CMainBus* p) { return p->OnLoop(lRestart, lEnd); }, true);
}

HRESULT CDataRenderer::NotifyPlayState(LONG lState)
{
    CTransport* pTransport = GetTransport();
    LONG lPass = (pTransport && pTransport->IsRecording()) ? 0 : lState;
    return ForEach([&](CTrack* p) { return p->NotifyPlayState(lPass); }, [](CAuxBus*) { return S_OK; },
                   [](CMainBus*) { return S_OK; }, false);
}

HRESULT CDataRenderer::ProcessInput(LONG lTime)
{
    return ForEach([&](CTrack* p) { return p->ProcessInput(lTime); }, [](CAuxBus*) { return S_OK; },
                   [](CMainBus*) { return S_OK; }, false);
}

HRESULT CDataRenderer::RenderEvents(LONG lStart, LONG lEnd)
{
    if (!m_pDocument)
        return S_OK;
    const TrackRenderContext context = MakeContext(m_pDocument);
    return ForEach([&](CTrack* p) { return p->RenderWindow(lStart, lEnd, context); },
                   [&](CAuxBus* p) { return p->RenderAutomation(lStart, lEnd); },
                   [&](CMainBus* p) { return p->RenderAutomation(lStart, lEnd); }, true);
}

HRESULT CDataRenderer::NotifyChains(LONG lValue)
{
    return ForEach([&](CTrack* p) { return p->NotifyChains(lValue); },
                   [&](CAuxBus* p) { return p->NotifyChain(lValue); },
                   [&](CMainBus* p) { return p->ResetEffects(lValue); }, true);
}

#pragma once

// Driving one filter of the engine's graph from a test: sources that push samples into it on
// the graph's stereo float format, and reading what the buffer renderer at its output holds.
// Header only: the tests that include it link the DXClasses library.

#include "CDxBufRenderer.h"
#include "CDxFilterGraph.h"
#include "CDxSource.h"

#include <utility>
#include <vector>

namespace FilterHarness
{
    // A source of type TSource, made as TSource(phr, format, graph, args...), on the graph's
    // stereo float format and source allocator. The caller owns the one reference.
    template <typename TSource, typename... TArgs>
    TSource* CreateSource(CDxFilterGraph* pGraph, TArgs&&... args)
    {
        CMediaType mt;
        pGraph->BuildFloatMediaType(&mt, 2);
        HRESULT hr = S_OK;
        auto* pSource = new TSource(&hr, reinterpret_cast<const WAVEFORMATEX*>(mt.Format()), pGraph, std::forward<TArgs>(args)...);
        pSource->AddRef();
        IMemAllocator* pAllocator = nullptr;
        pGraph->GetSourceAllocator(&pAllocator);
        pSource->SetAllocator(pAllocator);
        pAllocator->Release();
        return pSource;
    }

    // A source that writes one value into every channel of every frame it produces.
    class CConstantSource : public CDxSource
    {
    public:
        CConstantSource(HRESULT* phr, const WAVEFORMATEX* pwfx, CDxFilterGraph* pGraph, float value)
            : CDxSource(nullptr, phr, pwfx, pGraph), m_value(value)
        {
        }
        int GetCopyMode() override { return 3; }
        HRESULT FillSample(IMediaSample* pSample) override
        {
            BYTE* pData = nullptr;
            HRESULT hr = pSample->GetPointer(&pData);
            if (FAILED(hr))
                return hr;
            auto* pFloats = reinterpret_cast<float*>(pData);
            const LONG count = pSample->GetActualDataLength() / 4;
            for (LONG i = 0; i < count; i++)
                pFloats[i] = m_value;
            return S_OK;
        }

        float m_value;
    };

    // A reference clock that stands still at 0: a graph run on it streams only as its sources
    // are driven, and the buffers carry their own times. Not counted: one lives as long as the
    // graph that uses it.
    class CStillClock final : public IReferenceClock
    {
    public:
        HRESULT QueryInterface(REFIID, void** ppv) override
        {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        ULONG AddRef() override { return 2; }
        ULONG Release() override { return 1; }
        HRESULT GetTime(REFERENCE_TIME* pTime) override
        {
            *pTime = 0;
            return S_OK;
        }
        HRESULT AdviseTime(REFERENCE_TIME, REFERENCE_TIME, HEVENT, DWORD_PTR*) override { return E_NOTIMPL; }
        HRESULT AdvisePeriodic(REFERENCE_TIME, REFERENCE_TIME, HSEMAPHORE, DWORD_PTR*) override { return E_NOTIMPL; }
        HRESULT Unadvise(DWORD_PTR) override { return E_NOTIMPL; }
    };

    // Takes the sample the renderer holds: its interleaved stereo floats. False (and nothing
    // taken) when it holds none.
    inline bool TakeHeld(CDxBufRenderer* pRenderer, std::vector<float>* pFloats)
    {
        pFloats->clear();
        if (!pRenderer->HasSample())
            return false;
        BYTE* pData = nullptr;
        LONG frames = 0;
        pRenderer->GetHeldSample(&pData, &frames);
        const auto* pFirst = reinterpret_cast<const float*>(pData);
        pFloats->assign(pFirst, pFirst + frames * 2);
        pRenderer->TakeSample();
        return true;
    }
}

#pragma once

// Driving one filter of the engine's graph from a test: sources that push samples into it on
// the graph's stereo float format, reading what the buffer renderer at its output holds, and
// following the graph's links by the filters' names.
// Header only: the tests that include it link the DXClasses library.

#include "CDxBufRenderer.h"
#include "CDxFilterGraph.h"
#include "CDxSource.h"

#include <algorithm>
#include <string>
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

    // The name in the graph of the filter at the other end of a pin, or "" when unconnected; a
    // suffix the graph added to keep names unique while a retired namesake was still in it is
    // left out.
    inline std::u16string PeerName(IPin* pPin)
    {
        IPin* pPeer = nullptr;
        if (pPin == nullptr || FAILED(pPin->ConnectedTo(&pPeer)) || pPeer == nullptr)
            return u"";
        PIN_INFO pin{};
        pPeer->QueryPinInfo(&pin);
        pPeer->Release();
        std::u16string name;
        if (pin.pFilter)
        {
            FILTER_INFO info{};
            pin.pFilter->QueryFilterInfo(&info);
            name = info.achName;
            const size_t dot = name.rfind(u'.');
            if (dot != std::u16string::npos && dot + 1 < name.size() &&
                std::all_of(name.begin() + static_cast<std::ptrdiff_t>(dot + 1), name.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }))
                name.resize(dot);
            if (info.pGraph)
                info.pGraph->Release();
            pin.pFilter->Release();
        }
        return name;
    }

    // The filter at the other end of a pin (borrowed: the graph keeps it), or null.
    inline IBaseFilter* Peer(IPin* pOut)
    {
        IPin* pPeer = nullptr;
        if (pOut == nullptr || FAILED(pOut->ConnectedTo(&pPeer)) || pPeer == nullptr)
            return nullptr;
        PIN_INFO pin{};
        pPeer->QueryPinInfo(&pin);
        pPeer->Release();
        if (pin.pFilter)
            pin.pFilter->Release();
        return pin.pFilter;
    }

    // The filter of the graph under that name (borrowed: the graph keeps it), or null.
    inline IBaseFilter* Named(CDxFilterGraph* pGraph, const std::u16string& name)
    {
        IBaseFilter* pFilter = nullptr;
        if (FAILED(pGraph->GetGraphBuilder()->FindFilterByName(name.c_str(), &pFilter)) || pFilter == nullptr)
            return nullptr;
        pFilter->Release();
        return pFilter;
    }
}

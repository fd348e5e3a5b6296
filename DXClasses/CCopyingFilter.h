#pragma once

// CCopyingFilter<TFilter, TInputBase, TOutputBase>: what the copying filters (the tee, the null
// synth) share: one input and n outputs (pins: the input (0), then the outputs), the filter
// lock that is also the pins' lock, the allocator last notified on the input, and the end of
// stream every output sends while the input is unconnected. The input sample itself goes to
// output 0 and a copy to every further connected output (CCopyingInputPin). TFilter gives the
// pins' names, the copies' times, the allocator choice and CheckPinType.
// Ownership: COM-counted; owns its pins; holds one reference on the kept allocator.
// Threads: Receive [audio] never blocks (no lock); the rest [ui][engine].
// Render-path rules: see engine/README.md.

#include "CCopyingInputPin.h"
#include "CCopyingOutputPin.h"
#include "DShow.h"

#include <new>
#include <vector>

class CDxFilterGraph;

template <class TFilter, class TInputBase, class TOutputBase>
class CCopyingFilter : public CBaseFilter
{
public:
    using InputPin = CCopyingInputPin<TInputBase, TFilter>;
    using OutputPin = CCopyingOutputPin<TOutputBase, TFilter>;

    ~CCopyingFilter() override
    {
        for (OutputPin* pPin : m_outputs)
            delete pPin;
        delete m_pInput;
        ReleaseKeptAllocator();
    }

    int GetPinCount() override { return (m_pInput != nullptr ? 1 : 0) + static_cast<int>(m_outputs.size()); }
    CBasePin* GetPin(int n) override { return n == 0 ? static_cast<CBasePin*>(m_pInput) : GetOutputPin(n - 1); }

    HRESULT Run(REFERENCE_TIME tStart) override
    {
        CAutoLock lock(&m_csFilter);
        CBaseFilter::Run(tStart);
        EndUnconnectedInput();
        return S_OK;
    }

    InputPin* GetInputPin() const { return m_pInput; }
    OutputPin* GetOutputPin(int n) const
    {
        return (n >= 0 && n < static_cast<int>(m_outputs.size())) ? m_outputs[n] : nullptr;
    }
    int GetOutputCount() const { return static_cast<int>(m_outputs.size()); }
    CDxFilterGraph* GetGraph() const { return m_pGraph; }

    // For the pins.
    CCritSec* GetFilterLock() { return &m_csFilter; }
    CBaseOutputPin* const* OutputArray() const { return m_outputArray.data(); }
    // Keeps the allocator (one reference); null refused with E_FAIL.
    HRESULT KeepAllocator(IMemAllocator* pAllocator)
    {
        if (pAllocator == nullptr)
            return E_FAIL;
        pAllocator->AddRef();
        ReleaseKeptAllocator();
        m_pKeptAllocator = pAllocator;
        return S_OK;
    }
    void ReleaseKeptAllocator()
    {
        if (m_pKeptAllocator != nullptr)
            m_pKeptAllocator->Release();
        m_pKeptAllocator = nullptr;
    }

protected:
    CCopyingFilter(LPCTSTR pName, REFCLSID clsid, CDxFilterGraph* pGraph)
        : CBaseFilter(pName, nullptr, &m_csFilter, clsid), m_pGraph(pGraph)
    {
    }

    // The input and n outputs; E_OUTOFMEMORY when a pin cannot be allocated, or a pin's error.
    HRESULT CreatePins(int nOutputs)
    {
        TFilter* pThis = static_cast<TFilter*>(this);
        HRESULT hr = S_OK;
        m_pInput = new (std::nothrow) InputPin(pThis, &hr);
        if (m_pInput == nullptr)
            return E_OUTOFMEMORY;
        try
        {
            for (int i = 0; SUCCEEDED(hr) && i < nOutputs; ++i)
            {
                auto* pPin = new (std::nothrow) OutputPin(pThis, &hr);
                if (pPin == nullptr)
                    return E_OUTOFMEMORY;
                m_outputs.push_back(pPin);
                m_outputArray.push_back(pPin);
            }
        }
        catch (...)
        {
            return E_OUTOFMEMORY;
        }
        return hr;
    }

    // A new filter's construction result: the filter handed out (AddRef'd), or deleted.
    static HRESULT Hand(TFilter* pFilter, HRESULT hr, TFilter** ppFilter)
    {
        if (pFilter == nullptr)
            return E_OUTOFMEMORY;
        if (FAILED(hr))
        {
            delete pFilter;
            return hr;
        }
        pFilter->AddRef();
        *ppFilter = pFilter;
        return S_OK;
    }

    // An unconnected input ends the stream on every output.
    void EndUnconnectedInput()
    {
        if (m_pInput != nullptr && !m_pInput->IsConnected())
            DeliverEndOfStreamToOutputs(m_outputArray.data(), static_cast<int>(m_outputArray.size()));
    }

    CCritSec m_csFilter;
    CDxFilterGraph* m_pGraph;                    // borrowed
    InputPin* m_pInput = nullptr;                // owned
    std::vector<OutputPin*> m_outputs;           // owned
    std::vector<CBaseOutputPin*> m_outputArray;  // the same pins as kit outputs
    IMemAllocator* m_pKeptAllocator = nullptr;   // one reference
};

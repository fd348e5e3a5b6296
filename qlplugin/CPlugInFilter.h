#pragma once

// CPlugInFilter<TKitFilter>: a wrapper filter's two halves joined: CPlugInFilterBase first,
// then the kit's filter (CTransInPlaceFilter or CTransformFilter). It answers the interfaces in
// the wrappers' order and sends the operations both halves name to the common part.
// Ownership: COM-counted; owns its pins. Threads: as CPlugInFilterBase.

#include "CPlugInFilterBase.h"

#include <utility>

template <class TKitFilter>
class CPlugInFilter : public CPlugInFilterBase, public TKitFilter
{
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return this->GetOwner()->QueryInterface(riid, ppv); }
    ULONG AddRef() override { return this->GetOwner()->AddRef(); }
    ULONG Release() override { return this->GetOwner()->Release(); }

    // ISpecifyPropertyPages, IPersistStream, IPlugInTiming, the kit filter's interfaces, then
    // whatever the plug-in object answers.
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        HRESULT hr = QueryBaseInterface(riid, ppv);
        if (hr != E_NOINTERFACE)
            return hr;
        hr = TKitFilter::NonDelegatingQueryInterface(riid, ppv);
        return hr == E_NOINTERFACE ? QueryPlugInInterface(riid, ppv) : hr;
    }

    HRESULT GetClassID(CLSID* pClsID) override { return CPlugInFilterBase::GetClassID(pClsID); }
    const AMOVIESETUP_FILTER* GetSetupData() override { return CPlugInFilterBase::GetSetupData(); }
    HRESULT StartStreaming() override { return CPlugInFilterBase::StartStreaming(); }
    HRESULT StopStreaming() override { return CPlugInFilterBase::StopStreaming(); }
    HRESULT CheckInputType(const CMediaType* pmt) override { return CPlugInFilterBase::CheckInputType(pmt); }
    // A flush stops and restarts the plug-in.
    HRESULT BeginFlush() override
    {
        StopStreaming();
        return TKitFilter::BeginFlush();
    }
    HRESULT EndFlush() override
    {
        StartStreaming();
        return TKitFilter::EndFlush();
    }

protected:
    // The common part first (it makes the plug-in object), then the kit filter from its own
    // arguments.
    template <class... TKitArgs>
    CPlugInFilter(IProcessingFactory* pFactory, bool bInPlace, HRESULT* phr, TKitArgs&&... kitArgs)
        : CPlugInFilterBase(pFactory, bInPlace, phr), TKitFilter(std::forward<TKitArgs>(kitArgs)...)
    {
    }

    CTransformFilter* KitFilter() override { return this; }
    CCritSec* FilterLock() override { return &this->m_csFilter; }
    CCritSec* ReceiveLock() override { return &this->m_csReceive; }
};

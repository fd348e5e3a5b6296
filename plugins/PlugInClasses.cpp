#include "PlugInClasses.h"

#include "CArpeggiator.h"
#include "CNivoChain.h"
#include "PersistClassFactory.h"
#include "PersistClassIds.h"

#include <new>

namespace
{
    // A new arpeggiator answering riid (any interface it answers), owned by the caller.
    HRESULT CreateArpeggiator(REFIID riid, void** ppv)
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        CArpeggiator* pArp = nullptr;
        HRESULT hr = CArpeggiator::CreateInstance(&pArp);
        if (FAILED(hr))
            return hr;
        hr = pArp->QueryInterface(riid, ppv);
        pArp->Release();
        return hr;
    }

    // A new empty MIDI-effect chain answering riid (INivoChain), owned by the caller; its track
    // is given after creation.
    HRESULT CreateNivoChainObject(REFIID riid, void** ppv)
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (!IsEqualGUID(riid, IID_INivoChain))
            return E_NOINTERFACE;
        auto* pChain = new (std::nothrow) CNivoChain();
        if (!pChain)
            return E_OUTOFMEMORY;
        *ppv = static_cast<INivoChain*>(pChain);
        return S_OK;
    }
}

HRESULT RegisterPlugInClasses()
{
    static_assert(CArpeggiator::kClassId == PersistClassId::Arpeggiator);
    static_assert(CNivoChain::kClassId == PersistClassId::NivoChain);
    HRESULT hr = RegisterPersistClass(PersistClassId::Arpeggiator, CreateArpeggiator);
    if (SUCCEEDED(hr))
        hr = RegisterPersistClass(PersistClassId::NivoChain, CreateNivoChainObject);
    return hr;
}

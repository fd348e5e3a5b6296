#include "PlugInClasses.h"

#include "CArpeggiator.h"
#include "PersistClassFactory.h"
#include "PersistClassIds.h"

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
}

HRESULT RegisterPlugInClasses()
{
    static_assert(CArpeggiator::kClassId == PersistClassId::Arpeggiator);
    return RegisterPersistClass(PersistClassId::Arpeggiator, CreateArpeggiator);
}

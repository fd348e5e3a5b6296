/*
 * Turns a slot number into a new wrapper object. Each creator pairs one kind's table with its
 * factory and wrapper types, and the shared template does the lookup, the construction and the
 * error reporting. On success *phr is left as the caller set it, so only failures write to it.
 */
#include "PlugInCreators.h"

#include "CPlugInAsyncFilter.h"
#include "CPlugInBufToBufFilter.h"
#include "CPlugInInPlaceFilter.h"
#include "CPlugInPropertyPage.h"
#include "FactoryTables.h"

#include <new>

namespace
{
// The wrapper of the factory in a slot, as the kit's creation function hands it out.
template <class TWrapper, class TFactory>
CUnknown* CreateWrapper(const CFactoryKindTable& table, int nSlot, LPUNKNOWN pUnk, HRESULT* phr)
{
    // The cast is not checked at run time: the table and TFactory a creator passes must belong to
    // the same kind.
    auto* pFactory = static_cast<TFactory*>(QlTables::FactoryInSlot(table, nSlot));
    if (pFactory == nullptr)
    {
        *phr = E_UNEXPECTED;
        return nullptr;
    }
    HRESULT hr = S_OK;
    auto* pWrapper = new (std::nothrow) TWrapper(pFactory, pUnk, &hr);
    if (pWrapper == nullptr)
    {
        *phr = E_OUTOFMEMORY;
        return nullptr;
    }
    // The constructor can report failure only through hr, so a complete object exists even then
    // and has to be deleted here.
    if (FAILED(hr))
    {
        delete pWrapper;
        *phr = hr;
        return nullptr;
    }
    return pWrapper;
}
} // namespace

CUnknown* CreateInPlaceFilter(int nSlot, LPUNKNOWN pUnk, HRESULT* phr)
{
    return CreateWrapper<CPlugInInPlaceFilter, IInPlaceFactory>(QlTables::g_InPlace, nSlot, pUnk, phr);
}

CUnknown* CreateBufToBufFilter(int nSlot, LPUNKNOWN pUnk, HRESULT* phr)
{
    return CreateWrapper<CPlugInBufToBufFilter, IBufToBufFactory>(QlTables::g_BufToBuf, nSlot, pUnk, phr);
}

CUnknown* CreateAsyncFilter(int nSlot, LPUNKNOWN pUnk, HRESULT* phr)
{
    return CreateWrapper<CPlugInAsyncFilter, IAsyncFactory>(QlTables::g_Async, nSlot, pUnk, phr);
}

CUnknown* CreatePlugInPropertyPage(int nSlot, LPUNKNOWN pUnk, HRESULT* phr)
{
    return CreateWrapper<CPlugInPropertyPage, IPropPageFactory>(QlTables::g_PropPage, nSlot, pUnk, phr);
}

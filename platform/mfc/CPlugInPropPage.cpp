/*
 * Forwards the non-delegating IUnknown calls to the page's internal ones under its module state;
 * the flag is cleared before the release, so the creation reference drops only once.
 */
#include "CPlugInPropPage.h"

HRESULT CPlugInPropPage::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    AFX_MANAGE_STATE(GetPageModuleState());
    HRESULT hr = InternalQueryInterface(riid, ppv);
    if (SUCCEEDED(hr) && m_bCreationRef)
    {
        m_bCreationRef = 0;
        InternalRelease();
    }
    return hr;
}

ULONG CPlugInPropPage::NonDelegatingAddRef()
{
    AFX_MANAGE_STATE(GetPageModuleState());
    return InternalAddRef();
}

ULONG CPlugInPropPage::NonDelegatingRelease()
{
    AFX_MANAGE_STATE(GetPageModuleState());
    return InternalRelease();
}

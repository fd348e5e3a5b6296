#include "CMediaControl.h"

CMediaControl::CMediaControl(LPCTSTR pName, LPUNKNOWN pUnk) : CUnknown(pName, pUnk)
{
}

HRESULT CMediaControl::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    if (riid == IID_IMediaControl || riid == IID_IDispatchSlots)
        return GetInterface(static_cast<IMediaControl*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CMediaControl::GetTypeInfoCount(UINT* pctinfo)
{
    if (pctinfo == nullptr)
        return E_POINTER;
    *pctinfo = 0;
    return S_OK;
}

HRESULT CMediaControl::GetTypeInfo(UINT /*itinfo*/, LCID /*lcid*/, void** pptinfo)
{
    if (pptinfo == nullptr)
        return E_POINTER;
    *pptinfo = nullptr;
    return E_NOTIMPL;
}

HRESULT CMediaControl::GetIDsOfNames(REFIID /*riid*/, LPOLESTR* /*rgszNames*/, UINT /*cNames*/, LCID /*lcid*/, LONG* /*rgdispid*/)
{
    return E_NOTIMPL;
}

HRESULT CMediaControl::Invoke(LONG /*dispidMember*/, REFIID /*riid*/, LCID /*lcid*/, WORD /*wFlags*/, void* /*pdispparams*/,
                              void* /*pvarResult*/, void* /*pexcepinfo*/, UINT* /*puArgErr*/)
{
    return E_NOTIMPL;
}

CMediaPosition::CMediaPosition(LPCTSTR pName, LPUNKNOWN pUnk) : CUnknown(pName, pUnk)
{
}

HRESULT CMediaPosition::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    if (riid == IID_IMediaPosition || riid == IID_IDispatchSlots)
        return GetInterface(static_cast<IMediaPosition*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CMediaPosition::GetTypeInfoCount(UINT* pctinfo)
{
    if (pctinfo == nullptr)
        return E_POINTER;
    *pctinfo = 0;
    return S_OK;
}

HRESULT CMediaPosition::GetTypeInfo(UINT /*itinfo*/, LCID /*lcid*/, void** pptinfo)
{
    if (pptinfo == nullptr)
        return E_POINTER;
    *pptinfo = nullptr;
    return E_NOTIMPL;
}

HRESULT CMediaPosition::GetIDsOfNames(REFIID /*riid*/, LPOLESTR* /*rgszNames*/, UINT /*cNames*/, LCID /*lcid*/, LONG* /*rgdispid*/)
{
    return E_NOTIMPL;
}

HRESULT CMediaPosition::Invoke(LONG /*dispidMember*/, REFIID /*riid*/, LCID /*lcid*/, WORD /*wFlags*/, void* /*pdispparams*/,
                               void* /*pvarResult*/, void* /*pexcepinfo*/, UINT* /*puArgErr*/)
{
    return E_NOTIMPL;
}

#pragma once

// CMediaControl and CMediaPosition: the kit's IMediaControl and IMediaPosition bases with their
// IDispatch part, both from CAutomationStub. The program never uses the automation side: the
// type-information calls answer 0 entries or E_NOTIMPL.
// COM-counted through CUnknown (or the owner that overrides the IUnknown part).

#include "Control.h"
#include "CUnknown.h"

// CAutomationStub<TInterface>: a CUnknown serving TInterface (and its IDispatch slots) whose
// automation calls do nothing.
template <class TInterface>
class CAutomationStub : public TInterface, public CUnknown
{
public:
    CAutomationStub(LPCTSTR pName, LPUNKNOWN pUnk) : CUnknown(pName, pUnk) {}

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        if (riid == __uuidof(TInterface) || riid == IID_IDispatchSlots)
            return GetInterface(static_cast<TInterface*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }

    HRESULT GetTypeInfoCount(UINT* pctinfo) override
    {
        if (pctinfo == nullptr)
            return E_POINTER;
        *pctinfo = 0;
        return S_OK;
    }

    HRESULT GetTypeInfo(UINT /*itinfo*/, LCID /*lcid*/, void** pptinfo) override
    {
        if (pptinfo == nullptr)
            return E_POINTER;
        *pptinfo = nullptr;
        return E_NOTIMPL;
    }

    HRESULT GetIDsOfNames(REFIID /*riid*/, LPOLESTR* /*rgszNames*/, UINT /*cNames*/, LCID /*lcid*/, LONG* /*rgdispid*/) override
    {
        return E_NOTIMPL;
    }

    HRESULT Invoke(LONG /*dispidMember*/, REFIID /*riid*/, LCID /*lcid*/, WORD /*wFlags*/, void* /*pdispparams*/,
                   void* /*pvarResult*/, void* /*pexcepinfo*/, UINT* /*puArgErr*/) override
    {
        return E_NOTIMPL;
    }
};

class CMediaControl : public CAutomationStub<IMediaControl>
{
public:
    CMediaControl(LPCTSTR pName, LPUNKNOWN pUnk);
};

class CMediaPosition : public CAutomationStub<IMediaPosition>
{
public:
    CMediaPosition(LPCTSTR pName, LPUNKNOWN pUnk);
};

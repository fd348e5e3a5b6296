#pragma once

// CMediaControl: the kit's IMediaControl base with its IDispatch part. The program never uses
// the automation side: the type-information calls answer 0 entries or E_NOTIMPL.
// COM-counted through CUnknown (or the owner that overrides the IUnknown part).

#include "Control.h"
#include "CUnknown.h"

class CMediaControl : public IMediaControl, public CUnknown
{
public:
    CMediaControl(LPCTSTR pName, LPUNKNOWN pUnk);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT GetTypeInfoCount(UINT* pctinfo) override;
    HRESULT GetTypeInfo(UINT itinfo, LCID lcid, void** pptinfo) override;
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, LONG* rgdispid) override;
    HRESULT Invoke(LONG dispidMember, REFIID riid, LCID lcid, WORD wFlags, void* pdispparams,
                   void* pvarResult, void* pexcepinfo, UINT* puArgErr) override;
};

// CMediaPosition: the same for IMediaPosition.
class CMediaPosition : public IMediaPosition, public CUnknown
{
public:
    CMediaPosition(LPCTSTR pName, LPUNKNOWN pUnk);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT GetTypeInfoCount(UINT* pctinfo) override;
    HRESULT GetTypeInfo(UINT itinfo, LCID lcid, void** pptinfo) override;
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, LONG* rgdispid) override;
    HRESULT Invoke(LONG dispidMember, REFIID riid, LCID lcid, WORD wFlags, void* pdispparams,
                   void* pvarResult, void* pexcepinfo, UINT* puArgErr) override;
};

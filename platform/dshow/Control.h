#pragma once

// The automation interfaces of a graph: IMediaControl and IMediaPosition, in the slot order of
// their IDispatch-based Windows declarations.

#include "StrmIf.h"

typedef LONG OAFilterState;
typedef LONG_PTR OAEVENT;

// The four IDispatch slots that the automation interfaces of a graph start with. Nothing in
// the program automates a graph, so the automation records stay opaque here.
struct IDispatchSlots : public IUnknown
{
    virtual HRESULT GetTypeInfoCount(UINT* pctinfo) = 0;
    virtual HRESULT GetTypeInfo(UINT itinfo, LCID lcid, void** pptinfo) = 0;
    virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, LONG* rgdispid) = 0;
    virtual HRESULT Invoke(LONG dispidMember, REFIID riid, LCID lcid, WORD wFlags, void* pdispparams, void* pvarResult,
                           void* pexcepinfo, UINT* puArgErr) = 0;

protected:
    ~IDispatchSlots() = default;
};
// The id of IDispatch itself.
MORVANE_DEFINE_IID(IDispatchSlots, 0x00020400, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

struct IMediaControl : public IDispatchSlots
{
    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT GetState(LONG msTimeout, OAFilterState* pfs) = 0;
    virtual HRESULT RenderFile(BSTR strFilename) = 0;
    virtual HRESULT AddSourceFilter(BSTR strFilename, IUnknown** ppUnk) = 0;
    virtual HRESULT get_FilterCollection(IUnknown** ppUnk) = 0;
    virtual HRESULT get_RegFilterCollection(IUnknown** ppUnk) = 0;
    virtual HRESULT StopWhenReady() = 0;

protected:
    ~IMediaControl() = default;
};
MORVANE_DEFINE_IID(IMediaControl, 0x56a868b1, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70);

struct IMediaPosition : public IDispatchSlots
{
    virtual HRESULT get_Duration(REFTIME* plength) = 0;
    virtual HRESULT put_CurrentPosition(REFTIME llTime) = 0;
    virtual HRESULT get_CurrentPosition(REFTIME* pllTime) = 0;
    virtual HRESULT get_StopTime(REFTIME* pllTime) = 0;
    virtual HRESULT put_StopTime(REFTIME llTime) = 0;
    virtual HRESULT get_PrerollTime(REFTIME* pllTime) = 0;
    virtual HRESULT put_PrerollTime(REFTIME llTime) = 0;
    virtual HRESULT put_Rate(double dRate) = 0;
    virtual HRESULT get_Rate(double* pdRate) = 0;
    virtual HRESULT CanSeekForward(LONG* pCanSeekForward) = 0;
    virtual HRESULT CanSeekBackward(LONG* pCanSeekBackward) = 0;

protected:
    ~IMediaPosition() = default;
};
MORVANE_DEFINE_IID(IMediaPosition, 0x56a868b2, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70);

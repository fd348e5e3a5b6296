#pragma once

// The free-threaded marshaler: an object aggregates it so that a query for IMarshal is
// answered and its interface pointers stay direct pointers in every apartment. There is one
// apartment per process here, so marshaling itself never happens: the marshaler only has to
// exist and answer.

#include "Unknwn.h"

struct IMarshal : public IUnknown
{
    virtual HRESULT GetUnmarshalClass(REFIID riid, void* pv, DWORD dwDestContext, void* pvDestContext,
                                      DWORD mshlflags, CLSID* pCid) = 0;
    virtual HRESULT GetMarshalSizeMax(REFIID riid, void* pv, DWORD dwDestContext, void* pvDestContext,
                                      DWORD mshlflags, DWORD* pSize) = 0;
    virtual HRESULT MarshalInterface(IUnknown* pStm, REFIID riid, void* pv, DWORD dwDestContext,
                                     void* pvDestContext, DWORD mshlflags) = 0;
    virtual HRESULT UnmarshalInterface(IUnknown* pStm, REFIID riid, void** ppv) = 0;
    virtual HRESULT ReleaseMarshalData(IUnknown* pStm) = 0;
    virtual HRESULT DisconnectObject(DWORD dwReserved) = 0;

protected:
    ~IMarshal() = default;
};
MORVANE_DEFINE_IID(IMarshal, 0x00000003, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

// [any] never blocks (allocates). Creates a marshaler aggregated by punkOuter and hands back
// its inner unknown (AddRef'd, caller releases). E_INVALIDARG without an outer object.
HRESULT CoCreateFreeThreadedMarshaler(LPUNKNOWN punkOuter, LPUNKNOWN* ppunkMarshal);

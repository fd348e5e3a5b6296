/*
 * Creates the gain/pan filter through COM as an in-process server, so the calling thread needs COM
 * initialised first.
 */
#include "GainPanFilter.h"

#include "ComApi.h"
#include "DShow.h"

HRESULT CreateGainPanFilter(IBaseFilter** ppFilter)
{
    if (ppFilter == nullptr)
        return E_POINTER;
    *ppFilter = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_GainPanFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(ppFilter));
    if (FAILED(hr))
        *ppFilter = nullptr;
    return hr;
}

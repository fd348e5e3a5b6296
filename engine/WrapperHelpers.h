#pragma once

// What the plug-in wrappers share when they put plug-ins into the graph.
// Threads: [ui][engine]; never on the render path.

#include "CDxFilterGraph.h"
#include "IBufferFrames.h"
#include "MedParam.h"

// The plug-in's UI callback cleared (when it answers IMediaParamsSetUICallback).
inline void ClearPlugInUiCallback(IUnknown* pPlugIn)
{
    IMediaParamsSetUICallback* pCallback = nullptr;
    if (pPlugIn != nullptr &&
        SUCCEEDED(pPlugIn->QueryInterface(IID_IMediaParamsSetUICallback, reinterpret_cast<void**>(&pCallback))) && pCallback != nullptr)
    {
        pCallback->SetUICallback(nullptr);
        pCallback->Release();
    }
}

// The buffer frames to a plug-in answering IBufferFrames (n > 0); its answer, or S_FALSE.
inline HRESULT PassBufferFrames(IUnknown* pPlugIn, LONG lFrames)
{
    IBufferFrames* pFrames = nullptr;
    if (lFrames <= 0 || pPlugIn == nullptr ||
        FAILED(pPlugIn->QueryInterface(IID_IBufferFrames, reinterpret_cast<void**>(&pFrames))) || pFrames == nullptr)
        return S_FALSE;
    HRESULT hr = pFrames->SetBufferFrames(lFrames);
    pFrames->Release();
    return hr;
}

// TRUE when the filter has joined a graph.
inline BOOL IsFilterInGraph(IBaseFilter* pFilter)
{
    FILTER_INFO info{};
    if (pFilter == nullptr || FAILED(pFilter->QueryFilterInfo(&info)))
        return FALSE;
    const BOOL bIn = info.pGraph != nullptr;
    if (info.pGraph != nullptr)
        info.pGraph->Release();
    return bIn;
}

// Adds a filter to the graph under the name unless it is in a graph already.
inline HRESULT AddFilterOnce(CDxFilterGraph* pGraph, IBaseFilter* pFilter, LPCWSTR pName)
{
    if (pGraph == nullptr)
        return E_UNEXPECTED;
    return IsFilterInGraph(pFilter) ? S_OK : pGraph->AddFilter(pFilter, pName);
}

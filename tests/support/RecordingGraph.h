#pragma once

// CRecordingGraph: a stand-in filter graph for filter tests. It answers IFilterGraph2 and
// IMediaEventSink: events its filters raise are recorded, reconnections asked of it are
// recorded (and carried out by disconnecting and connecting the pin pair again with the type
// asked for, else the current one). It holds no filters. Stack or member object; AddRef and
// Release count nothing.

#include "DShow.h"

#include <vector>

namespace testsupport
{
class CRecordingGraph final : public IFilterGraph2, public IMediaEventSink
{
public:
    struct Event
    {
        LONG code;
        LONG_PTR param1;
        LONG_PTR param2;
    };

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IFilterGraph || riid == IID_IGraphBuilder || riid == IID_IFilterGraph2)
            *ppv = static_cast<IFilterGraph2*>(this);
        else if (riid == IID_IMediaEventSink)
            *ppv = static_cast<IMediaEventSink*>(this);
        return *ppv != nullptr ? S_OK : E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

    HRESULT Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) override
    {
        events.push_back({EventCode, EventParam1, EventParam2});
        return S_OK;
    }

    HRESULT ReconnectEx(IPin* ppin, const AM_MEDIA_TYPE* pmt) override
    {
        reconnected.push_back(ppin);
        if (!carryOutReconnects)
            return S_OK;
        IPin* pPeer = nullptr;
        if (FAILED(ppin->ConnectedTo(&pPeer)) || pPeer == nullptr)
            return S_FALSE;
        CMediaType type;
        ppin->ConnectionMediaType(&type);
        if (pmt != nullptr)
            type = *pmt;
        PIN_DIRECTION dir = PINDIR_INPUT;
        ppin->QueryDirection(&dir);
        pPeer->Disconnect();
        ppin->Disconnect();
        HRESULT hr = dir == PINDIR_OUTPUT ? ppin->Connect(pPeer, &type) : pPeer->Connect(ppin, &type);
        pPeer->Release();
        return hr;
    }
    HRESULT Reconnect(IPin* ppin) override { return ReconnectEx(ppin, nullptr); }

    // The parts no filter test needs.
    HRESULT AddFilter(IBaseFilter*, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT RemoveFilter(IBaseFilter*) override { return E_NOTIMPL; }
    HRESULT EnumFilters(IEnumFilters**) override { return E_NOTIMPL; }
    HRESULT FindFilterByName(LPCWSTR, IBaseFilter**) override { return E_NOTIMPL; }
    HRESULT ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    HRESULT Disconnect(IPin*) override { return E_NOTIMPL; }
    HRESULT SetDefaultSyncSource() override { return E_NOTIMPL; }
    HRESULT Connect(IPin*, IPin*) override { return E_NOTIMPL; }
    HRESULT Render(IPin*) override { return E_NOTIMPL; }
    HRESULT RenderFile(LPCWSTR, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT AddSourceFilter(LPCWSTR, LPCWSTR, IBaseFilter**) override { return E_NOTIMPL; }
    HRESULT SetLogFile(DWORD_PTR) override { return E_NOTIMPL; }
    HRESULT Abort() override { return E_NOTIMPL; }
    HRESULT ShouldOperationContinue() override { return E_NOTIMPL; }
    HRESULT AddSourceFilterForMoniker(IMoniker*, IBindCtx*, LPCWSTR, IBaseFilter**) override { return E_NOTIMPL; }
    HRESULT RenderEx(IPin*, DWORD, DWORD*) override { return E_NOTIMPL; }

    std::vector<Event> events;
    std::vector<IPin*> reconnected;
    bool carryOutReconnects = false;
};
} // namespace testsupport

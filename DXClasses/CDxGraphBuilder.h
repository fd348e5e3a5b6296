#pragma once

// CDxGraphBuilder: the program's own graph object (IFilterGraph2, IGraphBuilder, IFilterGraph,
// IMediaControl and, through a nested object, IMediaFilter). Keeps the filters under unique
// names, connects pins directly with a given media type, disconnects both ends at once, and
// stops, pauses and runs the filters from the sink (the filter with inputs and no outputs)
// upstream. What a system graph manager adds (intelligent connect, rendering) is E_NOTIMPL.
// Ownership: COM-counted (one per engine, held by CDxFilterGraph); one reference per filter.
// Threads: [ui][engine] only, never the render thread. Locks: the builder is its own
// re-entrant lock, taken by every operation for its whole length (before any filter's lock).

#include "DShow.h"
#include "Control.h"
#include "CMediaControl.h"

#include <atomic>
#include <map>
#include <unordered_map>
#include <string>
#include <vector>

class CDxGraphBuilder : public IFilterGraph2, public CMediaControl, public CCritSec
{
public:
    CDxGraphBuilder(HRESULT* phr);
    ~CDxGraphBuilder() override;

    // IUnknown of every part: the builder's own count.
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // IFilterGraph. [ui][engine] may block.
    HRESULT AddFilter(IBaseFilter* pFilter, LPCWSTR pName) override;
    HRESULT RemoveFilter(IBaseFilter* pFilter) override;
    HRESULT EnumFilters(IEnumFilters** ppEnum) override;
    HRESULT FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter) override;
    // All three arguments are required. A failure undoes only what this call connected.
    HRESULT ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) override;
    HRESULT Reconnect(IPin* ppin) override;
    // Undoes both ends of the pin's connection, the input end first.
    HRESULT Disconnect(IPin* ppin) override;
    HRESULT SetDefaultSyncSource() override;

    // IGraphBuilder and IFilterGraph2: E_NOTIMPL apart from ReconnectEx.
    HRESULT Connect(IPin* ppinOut, IPin* ppinIn) override;
    HRESULT Render(IPin* ppinOut) override;
    HRESULT RenderFile(LPCWSTR lpcwstrFile, LPCWSTR lpcwstrPlayList) override;
    HRESULT AddSourceFilter(LPCWSTR lpcwstrFileName, LPCWSTR lpcwstrFilterName, IBaseFilter** ppFilter) override;
    HRESULT SetLogFile(DWORD_PTR hFile) override;
    HRESULT Abort() override;
    HRESULT ShouldOperationContinue() override;
    HRESULT AddSourceFilterForMoniker(IMoniker* pMoniker, IBindCtx* pCtx, LPCWSTR lpcwstrFilterName, IBaseFilter** ppFilter) override;
    HRESULT ReconnectEx(IPin* ppin, const AM_MEDIA_TYPE* pmt) override;
    HRESULT RenderEx(IPin* pPinOut, DWORD dwFlags, DWORD* pvContext) override;

    // IMediaControl. [ui][engine] may block.
    HRESULT Run() override;
    HRESULT Pause() override;
    HRESULT Stop() override;
    HRESULT GetState(LONG msTimeout, OAFilterState* pfs) override;
    HRESULT RenderFile(BSTR strFilename) override;
    HRESULT AddSourceFilter(BSTR strFilename, IUnknown** ppUnk) override;
    HRESULT get_FilterCollection(IUnknown** ppUnk) override;
    HRESULT get_RegFilterCollection(IUnknown** ppUnk) override;
    HRESULT StopWhenReady() override;

    // The filters reachable from the sink through input connections, sink first, each once and
    // before every filter that feeds it. S_FALSE without sink.
    HRESULT BuildFilterOrder(std::vector<IBaseFilter*>& order);
    // The current sink (borrowed), or null.
    IBaseFilter* GetSink() const { return m_pSink; }

    // The nested IMediaFilter: forwards its IUnknown to the builder.
    class CMediaFilter : public IMediaFilter
    {
    public:
        explicit CMediaFilter(CDxGraphBuilder* pBuilder) : m_pBuilder(pBuilder) {}
        virtual ~CMediaFilter() = default;

        HRESULT QueryInterface(REFIID riid, void** ppv) override;
        ULONG AddRef() override;
        ULONG Release() override;
        HRESULT GetClassID(CLSID* pClassID) override;
        // Every filter of the order gets the call; the last failure, else S_OK.
        HRESULT Stop() override;
        HRESULT Pause() override;
        HRESULT Run(REFERENCE_TIME tStart) override;
        HRESULT GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State) override;
        // Keeps the clock and hands it to every filter of the table.
        HRESULT SetSyncSource(IReferenceClock* pClock) override;
        HRESULT GetSyncSource(IReferenceClock** pClock) override;

    private:
        CDxGraphBuilder* m_pBuilder;
    };

private:
    enum class Transition
    {
        Stop,
        Pause,
        Run
    };

    HRESULT MakeUniqueName(LPCWSTR pRequested, std::u16string& name);
    HRESULT JoinFilter(IBaseFilter* pFilter, const std::u16string& name);
    HRESULT DisconnectFilterPins(IBaseFilter* pFilter);
    HRESULT TransitionFilters(Transition transition, REFERENCE_TIME tStart);

    std::atomic<LONG> m_cRef{0};
    std::map<std::u16string, IBaseFilter*> m_filters; // guarded by the builder lock
    std::unordered_multimap<IBaseFilter*, std::u16string> m_names; // m_filters by filter; guarded by the builder lock
    LONG m_state = State_Stopped;                      // guarded by the builder lock
    IReferenceClock* m_pClock = nullptr;               // one reference; guarded by the builder lock
    IBaseFilter* m_pSink = nullptr;                    // one reference; guarded by the builder lock
    CMediaFilter* m_pMediaFilter = nullptr;            // owned
};

// A new builder with one reference. E_POINTER, E_OUTOFMEMORY.
HRESULT CreateGraphBuilder(IGraphBuilder** ppBuilder);

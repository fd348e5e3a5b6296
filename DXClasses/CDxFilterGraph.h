#pragma once

// CDxFilterGraph: the engine's one filter graph and the only way into it. Owns the graph
// builder (IGraphBuilder, IMediaControl), the buffer format of the whole graph (frames per
// buffer, sample rate), the source and renderer allocators, and the deferred-edit lists
// through which changes made while audio runs wait for the next topology rebuild.
// Ownership: a plain object owned by the transport (created at engine bring-up).
// Threads: [ui][engine]; the render thread never calls it (it pulls through the filters and
// allocators directly). Locks, in order: the graph lock (m_csGraph: media-control calls, pin
// counting, retired-filter work), then each deferred-edit list's lock, then the builder's
// lock, then the filters' own locks.

#include "CDxAllocator.h"
#include "DShow.h"

#include <atomic>
#include <set>
#include <utility>
#include <vector>

class CDxBufRenderer;
class CMergeSwitch;
class CPersistArchive;
struct INivoSoftSynth;

// The plug-in exception guard as the graph calls it: runs pfnCall(pContext) for the plug-in
// object pPlugIn of class clsid and answers its result, or a failure when the call faulted.
// The engine installs its guard at start-up; until then a C++ exception out of the call ends
// as E_FAIL.
typedef HRESULT (*PFN_PLUGIN_GUARD)(REFCLSID clsid, const void* pPlugIn, const char* pszOperation,
                                    HRESULT (*pfnCall)(void*), void* pContext);

// The n-th pin of that direction (borrowed: valid while the filter keeps it), or null.
// [ui][engine] No lock.
IPin* GetOutputPin(IBaseFilter* pFilter, int n);
IPin* GetInputPin(IBaseFilter* pFilter, int n);
// TRUE when the pin has a peer; FALSE for a null pin.
BOOL IsPinConnected(IPin* pPin);
// TRUE when the two pins are connected to each other; FALSE for a null pin.
BOOL ArePinsConnected(IPin* pPin, IPin* pPeer);

// [ui][engine] may block. A ReWire device filter (one answering ITethraDevice) gives up its
// device: with its last user its panel application is asked to quit first. Nothing for others.
void CloseRewireDeviceFilter(IBaseFilter* pFilter);

class CDxFilterGraph
{
public:
    // Fills *phr: the builder's creation failure, or E_OUTOFMEMORY.
    explicit CDxFilterGraph(HRESULT* phr);
    // Stops the graph and releases builder and allocators. The deferred-edit lists must have
    // been worked off.
    virtual ~CDxFilterGraph();
    CDxFilterGraph(const CDxFilterGraph&) = delete;
    CDxFilterGraph& operator=(const CDxFilterGraph&) = delete;

    // Filters and connections. [ui][engine] may block (builder lock).
    HRESULT AddFilter(IBaseFilter* pFilter, LPCWSTR pName);
    HRESULT RemoveFilter(IBaseFilter* pFilter);
    // Every input pin, then every output pin, both ends of each connection.
    HRESULT DisconnectFilter(IBaseFilter* pFilter);
    HRESULT ConnectFilters(IBaseFilter* pOut, int nOut, IBaseFilter* pIn, int nIn, const AM_MEDIA_TYPE* pmt = nullptr);
    HRESULT ConnectFilterToPin(IBaseFilter* pOut, int nOut, IPin* pIn, const AM_MEDIA_TYPE* pmt = nullptr);
    HRESULT ConnectPinToFilter(IPin* pOut, IBaseFilter* pIn, int nIn, const AM_MEDIA_TYPE* pmt = nullptr);
    // With a type: one ConnectDirect. Without: float stereo, then float mono, then 16-bit mono.
    HRESULT ConnectPins(IPin* pOut, IPin* pIn, const AM_MEDIA_TYPE* pmt = nullptr);
    HRESULT Disconnect(IPin* pPin);
    // The two pins connected to each other (as ConnectPins); S_OK at once when they are, and
    // whatever else either is connected to is disconnected first.
    HRESULT Relink(IPin* pOut, IPin* pIn);
    HRESULT CountInputPins(IBaseFilter* pFilter, int* pnCount);
    HRESULT CountOutputPins(IBaseFilter* pFilter, int* pnCount);
    // The end-of-graph renderer offering the renderer allocator (AddRef'd, caller releases).
    HRESULT CreateBufRenderer(CDxBufRenderer** ppRenderer);
    // A plug-in filter's IPersistStream state through the archive, inside the plug-in guard.
    // S_FALSE without IPersistStream; a failing or faulting plug-in returns a failure.
    HRESULT PersistFilterState(IBaseFilter* pFilter, CPersistArchive* pArchive);

    // Format, clock and state.
    HRESULT SetBufferFrames(LONG lFrames);
    LONG GetBufferFrames() const { return m_lBufferFrames.load(std::memory_order_relaxed); }
    HRESULT SetSampleRate(DWORD dwRate);
    DWORD GetSampleRate() const { return m_dwSampleRate; }
    // Bytes of one graph buffer: frames x 8 + 32.
    LONG GetGraphBufferSize() const { return GetBufferFrames() * 8 + 32; }
    HRESULT SetSyncSource(IReferenceClock* pClock);
    HRESULT Run();
    HRESULT Stop();
    HRESULT SetLoop(BOOL bOn, LONGLONG llStart, LONGLONG llEnd);
    HRESULT SetPlaying(BOOL bPlaying);
    // The graph's float (tag 3, 32 bits) or 16-bit PCM type with the graph's rate.
    HRESULT BuildFloatMediaType(CMediaType* pmt, int nChannels);
    HRESULT BuildPcm16MediaType(CMediaType* pmt, int nChannels);
    // [any] allocates the format block. Replaces *pmt with the audio type of a wave format (PCM subtype,
    // the format block copied, samples of nBlockAlign bytes). E_POINTER, E_OUTOFMEMORY.
    static HRESULT MediaTypeFromFormat(CMediaType* pmt, const WAVEFORMATEX& wfx);
    IGraphBuilder* GetGraphBuilder() const { return m_pBuilder; }

    // Allocators. [engine][ui] may block.
    HRESULT GetSourceAllocator(IMemAllocator** ppAllocator);
    HRESULT GetRendererAllocator(IMemAllocator** ppAllocator);
    HRESULT SetSourceAllocatorCount(LONG lCount);
    HRESULT CommitSourceAllocator();
    HRESULT DecommitSourceAllocator();
    HRESULT CommitRendererAllocator();
    HRESULT DecommitRendererAllocator();
    // ceil(rate / frames x 0.5), at least 8.
    LONG GetRendererBufferCount() const;

    // Deferred edits. [ui][engine] may block (the list's lock).
    HRESULT RetireFilter(IBaseFilter* pFilter);
    // Stops, disconnects and removes every retired filter, under the graph lock.
    HRESULT RemoveRetiredFilters();
    // Releases every retired filter through ProtectedReleaseFilter, under the graph lock.
    HRESULT ReleaseRetiredFilters();
    HRESULT ProtectedReleaseFilter(IBaseFilter* pFilter);
    // A pin to disconnect at the next rebuild, with the plug-in filter to stop and restart
    // around it (both referenced until then).
    HRESULT DeferDisconnect(IPin* pPin, IBaseFilter* pPlugIn = nullptr);
    // Stops each listed plug-in (a ReWire device goes to idle drive), disconnects its pin, and
    // pauses and runs the plug-in again.
    HRESULT FlushDeferredDisconnects();
    // A merge switch to catch up at the next rebuild (first or second batch; referenced).
    HRESULT DeferCatchUp(CMergeSwitch* pSwitch, BOOL bFirstBatch);
    HRESULT CatchUpMergeSwitches();
    // A soft synth to start at the rebuild's position and release (referenced; S_FALSE twice).
    HRESULT DeferRelease(INivoSoftSynth* pSynth);
    // lPosition -1: the synths are only released.
    HRESULT ReleaseDeferred(LONG lPosition);
    size_t CountDeferredCatchUps();
    size_t CountDeferredReleases();
    size_t CountRetiredFilters();
    size_t CountDeferredDisconnects();

    // Process-wide installation of the plug-in guard. [ui] at start-up.
    static void SetPlugInGuard(PFN_PLUGIN_GUARD pfnGuard);

private:
    HRESULT CountPins(IBaseFilter* pFilter, PIN_DIRECTION dir, int* pnCount);
    HRESULT GetAllocator(CDxAllocator*& pSlot, IMemAllocator** ppAllocator);
    HRESULT BuildMediaType(CMediaType* pmt, int nChannels, WORD wFormatTag, WORD wBits);

    CCritSec m_csGraph;                   // the graph lock
    IGraphBuilder* m_pBuilder = nullptr;  // one reference
    IMediaControl* m_pMediaControl = nullptr; // one reference
    std::atomic<LONG> m_lBufferFrames{441};   // read by the disk reader while a device opens
    DWORD m_dwSampleRate = 44100;
    BOOL m_bLoopOn = FALSE;
    BOOL m_bPlaying = FALSE;
    LONGLONG m_llLoopStart = 0;
    LONGLONG m_llLoopEnd = 44100;

    CCritSec m_csRetired;
    std::set<IBaseFilter*> m_retired;                             // guarded by m_csRetired
    CCritSec m_csDisconnects;
    std::set<std::pair<IPin*, IBaseFilter*>> m_disconnects;       // guarded by m_csDisconnects
    CCritSec m_csCatchUp;
    std::vector<CMergeSwitch*> m_catchUpFirst;                    // guarded by m_csCatchUp
    std::vector<CMergeSwitch*> m_catchUpSecond;                   // guarded by m_csCatchUp
    CCritSec m_csSynths;
    std::set<INivoSoftSynth*> m_synths;                           // guarded by m_csSynths

    CDxAllocator* m_pSourceAllocator = nullptr;   // one reference
    CDxAllocator* m_pRendererAllocator = nullptr; // one reference
};

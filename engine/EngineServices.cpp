/*
 * Lets the engine use services of libraries above it without linking to them. Each library stores
 * a creator function in an atomic pointer, and the matching Create function loads it and calls it,
 * or reports that there is none. The audio-file layer instead fills a table of functions, which
 * starts with defaults that do nothing, so its callers need no null tests. Creators are stored
 * with release and loaded with acquire order, so a thread that sees one also sees what its
 * installer wrote before.
 */
#include "EngineServices.h"
#include "IEngineMidi.h"

#include "HookTable.h"

#include <atomic>

namespace
{
    std::atomic<PFN_CREATE_DISK_READER> g_pfnDiskReader{nullptr};
    std::atomic<PFN_CREATE_MIDI_RECORDER> g_pfnMidiRecorder{nullptr};
    std::atomic<PFN_CREATE_GROOVE_CLIPS> g_pfnGrooveClips{nullptr};
    std::atomic<PFN_CREATE_GROOVE_PLAYER> g_pfnGroovePlayer{nullptr};
    std::atomic<PFN_CREATE_HOST_SITE> g_pfnHostSite{nullptr};
    std::atomic<PFN_SET_HOST_SITE_DOCUMENT> g_pfnHostSiteDocument{nullptr};

    BOOL SizeNothing(int)
    {
        return TRUE;
    }

    BOOL MakeNothing()
    {
        return TRUE;
    }

    void FreeNothing()
    {
    }

    HRESULT NoWaveFile(IFile** ppFile)
    {
        if (ppFile)
            *ppFile = nullptr;
        return E_NOTIMPL;
    }

    LONG NoFrames(IFile*, const void*, LONG)
    {
        return 0;
    }

    void NoCacheLock(IFile*, BOOL)
    {
    }

    BOOL NoPendingWrites(IFile*)
    {
        return FALSE;
    }

    // Without the audio-file layer the recorder still needs a lock to hold, so one is made on the
    // first call and shared by later ones. It is never deleted and so stays valid during program
    // exit.
    CRITICAL_SECTION* OwnDiskCacheLock()
    {
        static CRITICAL_SECTION* s_pLock = [] {
            auto* p = new CRITICAL_SECTION;
            InitializeCriticalSection(p);
            return p;
        }();
        return s_pLock;
    }

    BOOL NoFreeSpace(LPCWSTR, ULONGLONG*, ULONGLONG*)
    {
        return FALSE;
    }

    BOOL NoRename(LPCWSTR, LPCWSTR)
    {
        return FALSE;
    }

    BOOL NoRemove(LPCWSTR)
    {
        return FALSE;
    }

    // Filled by position, so the order must match the members of AudioFileServices. FreeNothing
    // stands twice, for the I/O buffers and for the ASIO driver list.
    constexpr AudioFileServices kServiceDefaults = {SizeNothing,     MakeNothing, FreeNothing,      FreeNothing,
                                                    NoWaveFile,      NoFrames,    NoCacheLock,      NoPendingWrites,
                                                    OwnDiskCacheLock, NoFreeSpace, NoRename,         NoRemove};
    AudioFileServices g_services = kServiceDefaults;  // set on [ui] before the engine runs
}

void SetAudioFileServices(const AudioFileServices* pServices)
{
    // Lists all twelve members of AudioFileServices. A new member needs an entry here and a
    // default in kServiceDefaults.
    InstallHookTable(g_services, kServiceDefaults, pServices,
                     &AudioFileServices::pfnResizeDiskCache,
                     &AudioFileServices::pfnCreateIoBuffers,
                     &AudioFileServices::pfnFreeIoBuffers,
                     &AudioFileServices::pfnFreeAsioDriverList,
                     &AudioFileServices::pfnCreateWaveFile,
                     &AudioFileServices::pfnWriteFrames,
                     &AudioFileServices::pfnSetCacheLock,
                     &AudioFileServices::pfnHasPendingWrites,
                     &AudioFileServices::pfnGetDiskCacheLock,
                     &AudioFileServices::pfnGetFreeSpace,
                     &AudioFileServices::pfnRename,
                     &AudioFileServices::pfnRemove);
}

// Returns the live table, not a copy, so a reference kept by a caller shows later installations.
const AudioFileServices& GetAudioFileServices()
{
    return g_services;
}

void SetDiskReaderDriverCreator(PFN_CREATE_DISK_READER pfnCreate)
{
    g_pfnDiskReader.store(pfnCreate, std::memory_order_release);
}

namespace
{
    std::atomic<PFN_CREATE_ENGINE_MIDI> g_pfnEngineMidi{nullptr};
}

void SetEngineMidiCreator(PFN_CREATE_ENGINE_MIDI pfnCreate)
{
    g_pfnEngineMidi.store(pfnCreate, std::memory_order_release);
}

IEngineMidi* CreateEngineMidi()
{
    // Loaded once into a local, so that the test and the call use the same pointer even if the
    // creator is replaced in between. The other Create functions do the same.
    PFN_CREATE_ENGINE_MIDI pfn = g_pfnEngineMidi.load(std::memory_order_acquire);
    return pfn ? pfn() : nullptr;
}

void SetMidiRecorderCreator(PFN_CREATE_MIDI_RECORDER pfnCreate)
{
    g_pfnMidiRecorder.store(pfnCreate, std::memory_order_release);
}

void SetGrooveClipsCreator(PFN_CREATE_GROOVE_CLIPS pfnCreate)
{
    g_pfnGrooveClips.store(pfnCreate, std::memory_order_release);
}

void SetGroovePlayerCreator(PFN_CREATE_GROOVE_PLAYER pfnCreate)
{
    g_pfnGroovePlayer.store(pfnCreate, std::memory_order_release);
}

// The output is cleared before the creator is looked up, so a caller finds null when none is
// installed.
HRESULT CreateGroovePlayer(IBaseFilter** ppFilter)
{
    if (ppFilter == nullptr)
        return E_POINTER;
    *ppFilter = nullptr;
    PFN_CREATE_GROOVE_PLAYER pfn = g_pfnGroovePlayer.load(std::memory_order_acquire);
    return pfn ? pfn(ppFilter) : REGDB_E_CLASSNOTREG;
}

void SetNivoHostSiteCreator(PFN_CREATE_HOST_SITE pfnCreate, PFN_SET_HOST_SITE_DOCUMENT pfnSetDocument)
{
    // The document function is stored before the creator, so a thread that finds the new creator
    // also finds the function that gives its site a document.
    g_pfnHostSiteDocument.store(pfnSetDocument, std::memory_order_release);
    g_pfnHostSite.store(pfnCreate, std::memory_order_release);
}

IUnknown* CreateNivoHostSite()
{
    PFN_CREATE_HOST_SITE pfn = g_pfnHostSite.load(std::memory_order_acquire);
    return pfn ? pfn() : nullptr;
}

// Does nothing for a null site or while no function is installed; a null document is passed on.
void SetNivoHostSiteDocument(IUnknown* pSite, CMidiDoc* pDocument)
{
    PFN_SET_HOST_SITE_DOCUMENT pfn = g_pfnHostSiteDocument.load(std::memory_order_acquire);
    if (pSite && pfn)
        pfn(pSite, pDocument);
}

// Tells only whether a creator is installed; CreateGrooveClips can still return null when that
// creator fails.
BOOL HasGrooveClipsCreator()
{
    return g_pfnGrooveClips.load(std::memory_order_acquire) != nullptr;
}

BOOL HasGroovePlayerCreator()
{
    return g_pfnGroovePlayer.load(std::memory_order_acquire) != nullptr;
}

IDiskReaderDriver* CreateDiskReaderDriver(CTimer* pTimer)
{
    PFN_CREATE_DISK_READER pfn = g_pfnDiskReader.load(std::memory_order_acquire);
    return pfn ? pfn(pTimer) : nullptr;
}

IMidiRecorder* CreateMidiRecorder()
{
    PFN_CREATE_MIDI_RECORDER pfn = g_pfnMidiRecorder.load(std::memory_order_acquire);
    return pfn ? pfn() : nullptr;
}

IGrooveClipServices* CreateGrooveClips(INT32 maxBeats, double maxSeconds)
{
    PFN_CREATE_GROOVE_CLIPS pfn = g_pfnGrooveClips.load(std::memory_order_acquire);
    return pfn ? pfn(maxBeats, maxSeconds) : nullptr;
}

#include "EngineServices.h"

#include "HookTable.h"

#include <atomic>

namespace
{
    std::atomic<PFN_CREATE_DISK_READER> g_pfnDiskReader{nullptr};
    std::atomic<PFN_CREATE_MIDI_RECORDER> g_pfnMidiRecorder{nullptr};
    std::atomic<PFN_CREATE_GROOVE_CLIPS> g_pfnGrooveClips{nullptr};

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

    constexpr AudioFileServices kDefaults = {SizeNothing,     MakeNothing, FreeNothing,      FreeNothing,
                                             NoWaveFile,      NoFrames,    NoCacheLock,      NoPendingWrites,
                                             OwnDiskCacheLock, NoFreeSpace, NoRename,         NoRemove};
    AudioFileServices g_services = kDefaults;  // set on [ui] before the engine runs
}

void SetAudioFileServices(const AudioFileServices* pServices)
{
    InstallHookTable(g_services, kDefaults, pServices,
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

const AudioFileServices& GetAudioFileServices()
{
    return g_services;
}

void SetDiskReaderDriverCreator(PFN_CREATE_DISK_READER pfnCreate)
{
    g_pfnDiskReader.store(pfnCreate, std::memory_order_release);
}

void SetMidiRecorderCreator(PFN_CREATE_MIDI_RECORDER pfnCreate)
{
    g_pfnMidiRecorder.store(pfnCreate, std::memory_order_release);
}

void SetGrooveClipsCreator(PFN_CREATE_GROOVE_CLIPS pfnCreate)
{
    g_pfnGrooveClips.store(pfnCreate, std::memory_order_release);
}

BOOL HasGrooveClipsCreator()
{
    return g_pfnGrooveClips.load(std::memory_order_acquire) != nullptr;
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

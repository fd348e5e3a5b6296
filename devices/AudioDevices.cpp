/*
 * Connects this layer to the engine, so that devices, the disk reader and wave files are made and
 * used through callbacks. RegisterAudioDevices only hands the functions over; the devices and
 * buffers are made when the callbacks are called. The file callbacks take plain IFile pointers,
 * and WriteFrames and SetCacheLock cast them without a check, so these two must be given
 * CRiffWaveFile objects, such as CreateWaveFile makes.
 */
#include "AudioDevices.h"

#include "CAsioDevice.h"
#include "CAudEvent.h"
#include "CombineAudioRender.h"
#include "CDirectSound.h"
#include "CDiskReaderDriver.h"
#include "CDosFileSys.h"
#include "CMvRewireDevice.h"
#include "CRiffWaveFile.h"
#include "CVirtualPages.h"
#include "CWDMAudio.h"
#include "DiskCache.h"
#include "EngineServices.h"
#include "WaveFileGlobals.h"

#include <new>

namespace
{
    IAudioDevice* CreateDevice(int nDriverModel, IAudioTransport* pTransport, CAppConfig* pConfig)
    {
        switch (nDriverModel)
        {
        case kDriverWdm: return new (std::nothrow) CWDMAudio(pTransport, pConfig);
        case kDriverDirectSound: return new (std::nothrow) CDirectSound(pTransport, pConfig);
        case kDriverAsio: return new (std::nothrow) CAsioDevice(pTransport, pConfig);
        case kDriverRewirePanel: return new (std::nothrow) CMvRewireDevice(pTransport, pConfig);
        default: return nullptr;
        }
    }

    IDiskReaderDriver* CreateDiskReader(CTimer* pTimer)
    {
        return CDiskReaderDriver::CreateForTransport(pTimer);
    }

    // The program-wide page-aligned I/O buffer of 4 pages that the engine's start-up makes.
    CVirtualPages& IoBuffer()
    {
        // Built on first use and shared by CreateIoBuffers and FreeIoBuffers.
        static CVirtualPages s_buffer;
        return s_buffer;
    }

    BOOL CreateIoBuffers()
    {
        // With pages of 4096 bytes this asks for 16384. The answer is TRUE only when both buffers
        // could be made.
        if (!IoBuffer().SetBufSize(4 * static_cast<SIZE_T>(IoBuffer().GetPageSize())))
            return FALSE;
        return CreateWaveHeaderBuffer();
    }

    void FreeIoBuffers()
    {
        IoBuffer().Free();
        FreeWaveHeaderBuffer();
    }

    void FreeAsioDriverList()
    {
        CAsioDevice::FreeDriverList();
    }

    HRESULT CreateWaveFile(IFile** ppFile)
    {
        if (!ppFile)
            return E_POINTER;
        auto* pFile = new (std::nothrow) CRiffWaveFile();
        if (!pFile)
            return E_OUTOFMEMORY;
        // This one reference passes to the caller; on an error ppFile's target is left untouched.
        pFile->AddRef();
        *ppFile = pFile;
        return S_OK;
    }

    LONG WriteFrames(IFile* pFile, const void* pData, LONG lFrames)
    {
        return pFile ? static_cast<CRiffWaveFile*>(pFile)->WriteFrames(pData, lFrames) : 0;
    }

    void SetCacheLock(IFile* pFile, BOOL bOn)
    {
        if (pFile)
            static_cast<CRiffWaveFile*>(pFile)->SetCacheLock(bOn);
    }

    BOOL HasPendingWrites(IFile*)
    {
        // The count is not tied to the file passed in, so another file's pending writes also give
        // TRUE.
        return CRiffWaveFile::GetPendingHalfCount() > 0;
    }

    CRITICAL_SECTION* DiskCacheLock()
    {
        return GetFlushLock();
    }
}

void RegisterAudioDevices()
{
    SetAudioDeviceCreator(CreateDevice);
    SetDiskReaderDriverCreator(CreateDiskReader);
    // The initialiser goes by position, so the functions must stand in the order of the
    // AudioFileServices members.
    const AudioFileServices services = {ResizeDiskCache,  CreateIoBuffers,  FreeIoBuffers,        FreeAsioDriverList,
                                        CreateWaveFile,   WriteFrames,      SetCacheLock,         HasPendingWrites,
                                        DiskCacheLock,    FileSysGetFreeSpace, FileSysRename,     FileSysRemove};
    SetAudioFileServices(&services);
    CAudEvent::RegisterAudioEventHooks();
    InstallCombineAudioExport();
}

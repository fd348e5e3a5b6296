#include "CReWireSystem.h"

#include "AfxDisp.h"
#include "AfxMessageBox.h"
#include "AfxModuleState.h"
#include "CTethraDevice.h"
#include "DialogApi.h"

#include <cstring>
#include <new>

namespace Tethra
{
namespace
{
// The system is opened for this rate and block; streaming sets the real ones (SetAudioInfo).
constexpr LONG kOpenSampleRate = 44100;
constexpr LONG kOpenMaxBlockFrames = 65536;
// The idle thread's period, and the wait before asking the library again whether it may close.
constexpr DWORD kIdlePeriodMs = 50;
constexpr DWORD kCloseRetryMs = 2000;

// The module's system, made when the module loads and destroyed when it unloads.
CReWireSystem g_system;

// Terminates the texts of a record read from the library within their fields.
void TerminateTexts(RWM2DeviceInfo* pInfo)
{
    // A name that fills its whole field loses its last character here. SelectDevice compares these
    // names with strcmp and MakeOutputPins prints them with %s, so both need the terminator inside
    // the field.
    pInfo->szName[RWM2_NAME_LENGTH - 1] = 0;
    for (auto& name : pInfo->aszChannelNames)
        name[RWM2_NAME_LENGTH - 1] = 0;
}
} // namespace

CReWireSystem& CReWireSystem::Instance()
{
    return g_system;
}

CReWireSystem::~CReWireSystem()
{
    // Every instance is gone by now (each holds the module); what is left is a system the
    // library refused to close: close it now, the process or the module is ending.
    StopIdleThread();
    JoinDetachedIdleThread();
    std::lock_guard<std::mutex> open(m_openLock);
    if (IsOpen())
        CloseLocked();
}

void CReWireSystem::AddInstance(CTethraDevice* pInstance)
{
    CAutoLock lock(&m_globalLock);
    // The set holds plain pointers without references, so the passes that use an instance outside
    // the lock must first win TryAddRefInstance. Adding the same instance twice changes nothing.
    m_instances.insert(pInstance);
}

BOOL CReWireSystem::RemoveInstance(CTethraDevice* pInstance)
{
    CAutoLock lock(&m_globalLock);
    if (m_instances.erase(pInstance) == 0)
        return FALSE;
    const int count = GetDeviceCount();
    DeviceOpenState* pStates = m_pStates.load(std::memory_order_acquire);
    for (int i = 0; pStates != nullptr && i < count; ++i)
    {
        // A failed exchange writes the entry's current owner into pExpected, so it is set anew for
        // each device. Entries owned by another instance stay as they are.
        CTethraDevice* pExpected = pInstance;
        pStates[i].owner.compare_exchange_strong(pExpected, nullptr);
    }
    return m_instances.empty() ? TRUE : FALSE;
}

const RWM2DeviceInfo* CReWireSystem::GetDeviceInfo(int index) const
{
    const RWM2DeviceInfo* pRecords = m_pRecords.load(std::memory_order_acquire);
    if (pRecords == nullptr || index < 0 || index >= GetDeviceCount())
        return nullptr;
    return &pRecords[index];
}

DeviceOpenState* CReWireSystem::GetOpenState(int index) const
{
    DeviceOpenState* pStates = m_pStates.load(std::memory_order_acquire);
    if (pStates == nullptr || index < 0 || index >= GetDeviceCount())
        return nullptr;
    return &pStates[index];
}

// Needs the global lock from the caller, so that the handle cannot be closed between this check
// and the library call that follows. Closed devices store 0, so 0 would match one of them;
// CallForOpenDevice turns 0 away first.
BOOL CReWireSystem::IsHandleOpenLocked(RWM2DeviceHandle hDevice) const
{
    const int count = GetDeviceCount();
    DeviceOpenState* pStates = m_pStates.load(std::memory_order_acquire);
    for (int i = 0; pStates != nullptr && i < count; ++i)
    {
        if (pStates[i].handle.load() == hDevice)
            return TRUE;
    }
    return FALSE;
}

// Builds the records and the states in locals and publishes them only when every step has worked,
// so readers never see a half-filled table. Once the library is open, a failing step sets hr,
// which skips the rest down to one shared cleanup.
HRESULT CReWireSystem::Open()
{
    std::lock_guard<std::mutex> open(m_openLock);
    if (IsOpen())
        return S_OK;
    if (m_library.Load() != RWM2_OK)
        return E_FAIL;
    RWM2OpenRecord record{};
    record.dwSize = sizeof(record);
    record.audio.dwSize = sizeof(record.audio);
    record.audio.lSampleRate = kOpenSampleRate;
    record.audio.lMaxBlockFrames = kOpenMaxBlockFrames;
    if (m_library.RWM2OpenImp(RWM2_CODE_VERSION, &record) != RWM2_OK)
    {
        m_library.Unload();
        return E_FAIL;
    }
    HRESULT hr = S_OK;
    int count = 0;
    RWM2DeviceInfo* pRecords = nullptr;
    DeviceOpenState* pStates = nullptr;
    // A negative count must stop here: cast to size_t for the allocation, -1 would become the
    // largest size there is. A count of 0 is a success that leaves both arrays null.
    if (m_library.RWM2GetDeviceCountImp(&count) != RWM2_OK || count < 0)
        hr = E_FAIL;
    if (SUCCEEDED(hr) && count > 0)
    {
        pRecords = new (std::nothrow) RWM2DeviceInfo[static_cast<size_t>(count)];
        if (pRecords == nullptr)
            hr = E_OUTOFMEMORY;
    }
    for (int i = 0; SUCCEEDED(hr) && i < count; ++i)
    {
        std::memset(&pRecords[i], 0, sizeof(RWM2DeviceInfo));
        pRecords[i].dwSize = sizeof(RWM2DeviceInfo);
        if (m_library.RWM2GetDeviceInfoImp(i, &pRecords[i]) != RWM2_OK)
            hr = E_FAIL;
        else
            TerminateTexts(&pRecords[i]);
    }
    if (SUCCEEDED(hr) && count > 0)
    {
        pStates = new (std::nothrow) DeviceOpenState[static_cast<size_t>(count)];
        if (pStates == nullptr)
            hr = E_OUTOFMEMORY;
    }
    if (FAILED(hr))
    {
        // pStates needs no delete, since its allocation is the last step that can fail. pRecords
        // may still be null, which delete[] accepts.
        delete[] pRecords;
        m_library.RWM2CloseImp();
        m_library.Unload();
        return hr;
    }
    CAutoLock lock(&m_globalLock);
    // The arrays are stored before the count and the count before the flag. The release stores
    // pair with the acquire loads in the getters, so a thread that sees the new count also sees
    // the filled records behind it.
    m_pRecords.store(pRecords, std::memory_order_release);
    m_pStates.store(pStates, std::memory_order_release);
    m_cDevices.store(count, std::memory_order_release);
    m_bOpen.store(TRUE, std::memory_order_release);
    return S_OK;
}

int CReWireSystem::AskToRetryClose()
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return AfxMessageBox(u"Cannot close ReWire system yet.  Try again?", MB_YESNO);
}

void CReWireSystem::CloseWhenUnused()
{
    // Held across the waits and the question, so an Open from another thread waits for the
    // outcome. The global lock is free meanwhile, which lets the idle thread go on servicing the
    // library while it refuses.
    std::lock_guard<std::mutex> open(m_openLock);
    {
        CAutoLock lock(&m_globalLock);
        if (!m_instances.empty() || !IsOpen())
            return;
    }
    // The library decides when it may close; while it refuses, the user does.
    BYTE bCloseOK = 0;
    if (m_library.RWM2IsCloseOKImp(&bCloseOK) != RWM2_OK)
        return;
    if (!bCloseOK)
    {
        Sleep(kCloseRetryMs);
        if (m_library.RWM2IsCloseOKImp(&bCloseOK) != RWM2_OK)
            return;
        while (!bCloseOK)
        {
            // Any answer but Yes leaves the loop with bCloseOK still 0, and the close below goes
            // ahead unless an instance has appeared.
            if (AskToRetryClose() != IDYES)
                break;
            Sleep(kCloseRetryMs);
            if (m_library.RWM2IsCloseOKImp(&bCloseOK) != RWM2_OK)
                return;
        }
    }
    // Called without the global lock: a pass takes that lock, and waiting for the thread while
    // holding it could block both for good.
    StopIdleThread();
    {
        // An instance made while the library was asked keeps the system.
        CAutoLock lock(&m_globalLock);
        if (!m_instances.empty())
            return;
    }
    CloseLocked();
}

void CReWireSystem::CloseLocked()
{
    RWM2DeviceInfo* pRecords = nullptr;
    DeviceOpenState* pStates = nullptr;
    {
        // Under the lock the flag and the count drop before the arrays are taken out, the reverse
        // of Open. A call through CallForOpenDevice has either finished by now or will find the
        // system closed.
        CAutoLock lock(&m_globalLock);
        m_bOpen.store(FALSE, std::memory_order_release);
        m_cDevices.store(0, std::memory_order_release);
        pRecords = m_pRecords.exchange(nullptr);
        pStates = m_pStates.exchange(nullptr);
        if (m_library.IsLoaded())
            m_library.RWM2CloseImp();
    }
    // The getters hand out pointers into these arrays without a lock, so freeing them relies on no
    // instance being left.
    delete[] pRecords;
    delete[] pStates;
    m_library.Unload();
}

void CReWireSystem::JoinDetachedIdleThread()
{
    HANDLE hThread = nullptr;
    {
        CAutoLock lock(&m_globalLock);
        // Taking the handle out under the lock gives it to a single caller, who waits and closes
        // it. The detached thread must not call this, as it would wait for its own end.
        hThread = m_hDetachedIdleThread;
        m_hDetachedIdleThread = nullptr;
    }
    if (hThread == nullptr)
        return;
    WaitForSingleObject(hThread, INFINITE);
    CloseHandle(hThread);
}

HRESULT CReWireSystem::StartIdleThread()
{
    // An idle thread that ended the last system on its own has finished by now; its handle goes.
    JoinDetachedIdleThread();
    CAutoLock lock(&m_globalLock);
    if (m_pIdle != nullptr)
        return S_OK;
    auto* pIdle = new (std::nothrow) IdleThread;
    if (pIdle == nullptr)
        return E_FAIL;
    // Manual reset, not signalled: once set it stays set, so a stop requested during a pass is
    // seen at the next wait.
    pIdle->hStop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    if (pIdle->hStop == nullptr)
    {
        delete pIdle;
        return E_FAIL;
    }
    // The thread keeps the module loaded while it runs.
    AfxOleLockApp();
    // Created while the global lock is held, so StopIdleThread can reach the record only after
    // hThread and dwThreadId are filled in.
    pIdle->hThread = CreateThread(nullptr, 0, ReWireIdleThreadProc, pIdle, 0, &pIdle->dwThreadId);
    if (pIdle->hThread == nullptr)
    {
        AfxOleUnlockApp();
        CloseHandle(pIdle->hStop);
        delete pIdle;
        return E_FAIL;
    }
    SetThreadPriority(pIdle->hThread, THREAD_PRIORITY_NORMAL);
    m_pIdle = pIdle;
    return S_OK;
}

BOOL CReWireSystem::IsIdleThreadRunning()
{
    CAutoLock lock(&m_globalLock);
    return m_pIdle != nullptr ? TRUE : FALSE;
}

void CReWireSystem::StopIdleThread()
{
    IdleThread* pIdle = nullptr;
    {
        CAutoLock lock(&m_globalLock);
        pIdle = m_pIdle;
        m_pIdle = nullptr;
    }
    if (pIdle == nullptr)
        return;
    SetEvent(pIdle->hStop);
    if (pIdle->dwThreadId == GetCurrentThreadId())
    {
        // The idle thread itself released the last instance: it ends after this pass and frees
        // its own record; whoever comes next (a new idle thread, the module's end) waits for it.
        pIdle->bDetached = TRUE;
        HANDLE hOlder = nullptr;
        {
            CAutoLock lock(&m_globalLock);
            hOlder = m_hDetachedIdleThread;
            m_hDetachedIdleThread = pIdle->hThread;
        }
        if (hOlder != nullptr)
        {
            WaitForSingleObject(hOlder, INFINITE);
            CloseHandle(hOlder);
        }
        return;
    }
    WaitForSingleObject(pIdle->hThread, INFINITE);
    CloseHandle(pIdle->hThread);
    CloseHandle(pIdle->hStop);
    delete pIdle;
}

DWORD WINAPI CReWireSystem::ReWireIdleThreadProc(LPVOID pParameter)
{
    auto* pIdle = static_cast<IdleThread*>(pParameter);
    for (;;)
    {
        // One wait serves as both the period and the stop signal; a failed wait ends the loop too.
        if (WaitForSingleObject(pIdle->hStop, kIdlePeriodMs) != WAIT_TIMEOUT)
            break;
        if (g_system.IsOpen())
            g_system.ReWireIdleAll();
    }
    if (pIdle->bDetached)
    {
        CloseHandle(pIdle->hStop);
        delete pIdle;
    }
    AfxOleUnlockApp();
    return 0;
}

// Works in two phases: under the global lock it picks at most one target per open device and adds
// a reference, then it calls the targets with the lock released. Releasing a target can drop its
// last reference and so run CloseWhenUnused with its waits, which must not happen under the lock.
void CReWireSystem::ReWireIdleAll()
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    std::vector<CTethraDevice*> targets;
    {
        CAutoLock lock(&m_globalLock);
        if (!IsOpen())
            return;
        m_library.RWM2IdleImp();
        const int count = GetDeviceCount();
        DeviceOpenState* pStates = m_pStates.load(std::memory_order_acquire);
        for (int i = 0; pStates != nullptr && i < count; ++i)
        {
            if (pStates[i].handle.load() == 0)
                continue;
            CTethraDevice* pTarget = pStates[i].owner.load();
            if (pTarget == nullptr)
            {
                // With no owner, the first bound instance stands in: if three instances share
                // device 2, one of them is called per pass.
                for (CTethraDevice* pInstance : m_instances)
                {
                    if (pInstance->BoundIndexLocked() == i)
                    {
                        pTarget = pInstance;
                        break;
                    }
                }
            }
            // An instance whose last reference is going is left alone.
            if (pTarget != nullptr && pTarget->TryAddRefInstance())
            {
                try
                {
                    targets.push_back(pTarget);
                }
                catch (...)
                {
                    pTarget->ReleaseInstance();
                }
            }
        }
    }
    ++m_cIdlePasses;
    for (CTethraDevice* pTarget : targets)
    {
        pTarget->IdleDevice();
        pTarget->ReleaseInstance();
    }
}

void CReWireSystem::CollectBoundInstances(int deviceIndex, std::vector<CTethraDevice*>* pInstances)
{
    CAutoLock lock(&m_globalLock);
    for (CTethraDevice* pInstance : m_instances)
    {
        if (pInstance->BoundIndexLocked() != deviceIndex || !pInstance->TryAddRefInstance())
            continue;
        try
        {
            pInstances->push_back(pInstance);
        }
        catch (...)
        {
            pInstance->ReleaseInstance();
        }
    }
}

CTethraDevice* CReWireSystem::FindInstanceByNameLocked(const char* pszName) const
{
    // No reference is added, so the result holds only while the caller keeps the global lock.
    for (CTethraDevice* pInstance : m_instances)
    {
        if (std::strcmp(pInstance->BoundNameLocked(), pszName) == 0)
            return pInstance;
    }
    return nullptr;
}
} // namespace Tethra

#pragma once

// CReWireSystem: what all wrapper instances of the process share: one connection to the ReWire
// system through the mixer library, the table of devices read when the system opens, each
// device's open state (library handle, count of openers, the instance streaming it now), the set
// of live instances and the idle thread, which services the library and every open device every
// 50 ms while the system is open.
// Ownership: one static object of the module, made when the module loads. It owns the library
// binding, the device table, the open states and the idle thread.
// Threads: [ui] opens and closes the system and starts the idle thread; the idle thread
// [idle] runs ReWireIdleAll; any thread reads the table and the open states (atomics).
// Locks, in this order: an instance's filter lock, the open lock (m_openLock: opening and
// closing the system, held for the whole of either, so that the two never overlap), the global
// lock (m_globalLock: the instance set, the open flag, the idle thread, every change of an open
// state, and every library call made for an instance that does not stream). The idle thread
// takes the global lock only while it holds no filter lock, and never the open lock; the render
// path takes neither.

#include "CCritSec.h"
#include "CReWireLibrary.h"

#include <atomic>
#include <mutex>
#include <set>
#include <vector>

namespace Tethra
{
class CTethraDevice;

// One device's open state. Changed under the global lock, read anywhere.
struct DeviceOpenState
{
    std::atomic<RWM2DeviceHandle> handle{0};   // 0: closed
    std::atomic<LONG> openCount{0};
    std::atomic<CTethraDevice*> owner{nullptr}; // the instance streaming the device, or null
};

class CReWireSystem
{
public:
    // The module's one system.
    static CReWireSystem& Instance();

    CReWireSystem() = default;
    ~CReWireSystem();
    CReWireSystem(const CReWireSystem&) = delete;
    CReWireSystem& operator=(const CReWireSystem&) = delete;

    // [any] may block. Adds an instance to the set.
    void AddInstance(CTethraDevice* pInstance);
    // [any] may block. Takes an instance out of the set and out of every owner entry (nothing
    // when it is not there). TRUE when it was there and the set is now empty.
    BOOL RemoveInstance(CTethraDevice* pInstance);

    // [ui] may block. Opens the system (library, device table, open states) unless it is open:
    // S_OK, E_FAIL (no library, or the library refuses), E_OUTOFMEMORY.
    HRESULT Open();
    // [any] may block (waits for the library and may ask the user). Closes the system when no
    // instance is left: asks the library whether it may close ("Cannot close ReWire system yet.
    // Try again?" while it refuses), stops the idle thread and joins it (unless this is the idle
    // thread), closes the system and unloads the library. A failing question leaves it open.
    void CloseWhenUnused();

    // [any] never blocks.
    BOOL IsOpen() const { return m_bOpen.load(std::memory_order_acquire); }
    // [any] never blocks. The number of devices found when the system opened (0 while closed).
    int GetDeviceCount() const { return m_cDevices.load(std::memory_order_acquire); }
    // [any] never blocks. A device's record (fixed while any instance lives), null out of range.
    const RWM2DeviceInfo* GetDeviceInfo(int index) const;
    // [any] never blocks. A device's open state, null out of range.
    DeviceOpenState* GetOpenState(int index) const;
    // The bound library: its entry points are set while the system is open.
    const CReWireLibrary& Library() const { return m_library; }
    // The global lock (see the class comment).
    CCritSec* GlobalLock() { return &m_globalLock; }

    // [ui] may block. Starts the idle thread (normal priority) unless one runs; E_FAIL when it
    // cannot start.
    HRESULT StartIdleThread();
    // [any] never blocks. Whether an idle thread runs.
    BOOL IsIdleThreadRunning();
    // [any] may block. Waits for an idle thread that released the last instance itself (and so
    // closed the system from its own pass) to end. Whoever starts the next idle thread, and the
    // module's end, call it; so does a host (or a test) that must know the thread has ended.
    void JoinDetachedIdleThread();

    // [idle] may block. One idle pass: RWM2IdleImp, then IdleDevice of one instance per open
    // device (its owner, else the first instance bound to it), each called holding a reference
    // and outside the global lock.
    void ReWireIdleAll();

    // [any] may block. Every instance bound to the device, each with a reference added (the
    // caller releases each with ReleaseInstance).
    void CollectBoundInstances(int deviceIndex, std::vector<CTethraDevice*>* pInstances);
    // [any] may block. With the global lock held: the first instance (in address order) whose
    // bound name equals pszName, or null.
    CTethraDevice* FindInstanceByNameLocked(const char* pszName) const;

    // [any] may block. Runs a library call for an open device under the global lock: RWM2_OK
    // and the call's answer in *pResult when the system is open and some device has the
    // handle, else 0 without calling.
    template <typename TCall>
    int CallForOpenDevice(RWM2DeviceHandle hDevice, TCall call)
    {
        CAutoLock lock(&m_globalLock);
        if (!IsOpen() || hDevice == 0 || !IsHandleOpenLocked(hDevice))
            return 0;
        return call(m_library);
    }

    // Counters for diagnostics and tests. [any] never blocks.
    LONG GetIdlePasses() const { return m_cIdlePasses.load(); }

private:
    struct IdleThread
    {
        HANDLE hThread = nullptr;
        HANDLE hStop = nullptr;
        DWORD dwThreadId = 0;
        BOOL bDetached = FALSE; // written and read by the thread itself only
    };

    static DWORD WINAPI ReWireIdleThreadProc(LPVOID pParameter);
    BOOL IsHandleOpenLocked(RWM2DeviceHandle hDevice) const;
    // [any] may block. Tells the idle thread to stop and joins it (not from itself: then it is
    // joined later, by JoinDetachedIdleThread).
    void StopIdleThread();
    // With the open lock held: closes and unloads, freeing the table.
    void CloseLocked();
    // [any] may block. The user's answer to the close question.
    static int AskToRetryClose();

    CCritSec m_globalLock;
    std::mutex m_openLock;
    std::set<CTethraDevice*> m_instances;          // guarded by m_globalLock
    std::atomic<BOOL> m_bOpen{FALSE};              // written under both locks
    std::atomic<int> m_cDevices{0};                // written under both locks
    std::atomic<RWM2DeviceInfo*> m_pRecords{nullptr};  // written under both locks
    std::atomic<DeviceOpenState*> m_pStates{nullptr};  // written under both locks
    CReWireLibrary m_library;                      // loaded under m_openLock
    IdleThread* m_pIdle = nullptr;                 // guarded by m_globalLock
    HANDLE m_hDetachedIdleThread = nullptr;        // guarded by m_globalLock
    std::atomic<LONG> m_cIdlePasses{0};
};
} // namespace Tethra

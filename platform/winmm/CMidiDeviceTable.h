#pragma once

#include "IMidiBackend.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// CMidiDeviceTable: the MIDI device ids of the process. Each direction is a list of the
// backends' ports: on the first reading in backend order (ALSA, JACK, loopback), each backend's
// ports in name order; later readings append new ports. An id names one port for the whole
// run: a port that went stays listed as absent and gets its id back when it returns. Display
// names are cut to 31 characters and made unique with the prefixes "2- ", "3- ", ...
// Ownership: one for the process; owns the backends.
// Threads: [any] may block (a backend reads its ports).
// Locks: m_lock guards the lists, the backend choice and the backends' creation.
class CMidiDeviceTable
{
public:
    struct Device
    {
        DWORD dwBackend = 0;
        std::string key;
        std::u16string name;   // as shown: cut and unique
        bool bHardware = false;
        bool bPresent = false;
    };

    static CMidiDeviceTable& Instance();

    // [any] may block. Reads the ports again; the number of ids in the direction.
    UINT Refresh(bool bInput);
    // [any] may block. A device by id (the lists are read first when they never were); false
    // for an id beyond the list.
    bool Get(bool bInput, UINT uId, Device* pDevice);
    // [any] The backend of a device (null when it is not chosen any more).
    IMidiBackend* GetBackend(DWORD dwBackend);

    MMRESULT SetBackends(DWORD dwBackends);
    DWORD GetBackends();

private:
    CMidiDeviceTable() = default;
    void RefreshLocked();
    IMidiBackend* BackendLocked(DWORD dwBackend);
    static void Merge(std::vector<Device>& devices, DWORD dwBackend, std::vector<MidiPortDesc>& ports, std::vector<bool>& seen);

    std::mutex m_lock;
    DWORD m_dwBackends = 0x3;              // m_lock: MIDI_BACKEND_SYSTEM
    bool m_bRead = false;                  // m_lock
    std::vector<Device> m_inputs;          // m_lock
    std::vector<Device> m_outputs;         // m_lock
    std::unique_ptr<IMidiBackend> m_pAlsa;      // m_lock; made on first use, kept
    std::unique_ptr<IMidiBackend> m_pJack;      // m_lock; made on first use, kept
    std::unique_ptr<IMidiBackend> m_pLoopback;  // m_lock; made on first use, kept
};

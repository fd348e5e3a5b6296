// The midiIn* and midiOut* calls over the device table, the handle table and the backends.
#include "MidiApi.h"

#include "CMidiDeviceTable.h"
#include "CMidiHandleTable.h"
#include "CMidiInHandle.h"
#include "CMidiOutHandle.h"

#include <cstring>

namespace
{
    // Only function callbacks (and none); the status flag asks for nothing more here.
    MMRESULT CheckOpenFlags(DWORD fdwOpen, DWORD_PTR dwCallback)
    {
        const DWORD kind = fdwOpen & CALLBACK_TYPEMASK;
        if (fdwOpen & ~(CALLBACK_TYPEMASK | MIDI_IO_STATUS))
            return MMSYSERR_INVALFLAG;
        if (kind != CALLBACK_FUNCTION && kind != CALLBACK_NULL)
            return MMSYSERR_INVALFLAG;
        if (kind == CALLBACK_FUNCTION && !dwCallback)
            return MMSYSERR_INVALPARAM;
        return MMSYSERR_NOERROR;
    }

    void CopyName(WCHAR* pDest, const std::u16string& name)
    {
        size_t n = name.size() < MAXPNAMELEN - 1 ? name.size() : MAXPNAMELEN - 1;
        std::memcpy(pDest, name.data(), n * sizeof(WCHAR));
        pDest[n] = 0;
    }

    bool HeaderArgsValid(LPMIDIHDR pmh, UINT cbmh)
    {
        return pmh && cbmh >= sizeof(MIDIHDR);
    }
}

UINT midiInGetNumDevs()
{
    return CMidiDeviceTable::Instance().Refresh(true);
}

UINT midiOutGetNumDevs()
{
    return CMidiDeviceTable::Instance().Refresh(false);
}

MMRESULT midiInGetDevCapsW(UINT_PTR uDeviceID, LPMIDIINCAPSW pmic, UINT cbmic)
{
    if (!pmic || cbmic == 0)
        return MMSYSERR_INVALPARAM;
    CMidiDeviceTable::Device device;
    if (uDeviceID > 0xFFFFFFFFu || !CMidiDeviceTable::Instance().Get(true, static_cast<UINT>(uDeviceID), &device))
        return MMSYSERR_BADDEVICEID;
    MIDIINCAPSW caps{};
    caps.wMid = 0xFFFF;  // no maker id
    caps.wPid = 0xFFFF;
    caps.vDriverVersion = 0x0100;
    CopyName(caps.szPname, device.name);
    std::memcpy(pmic, &caps, cbmic < sizeof(caps) ? cbmic : sizeof(caps));
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutGetDevCapsW(UINT_PTR uDeviceID, LPMIDIOUTCAPSW pmoc, UINT cbmoc)
{
    if (!pmoc || cbmoc == 0)
        return MMSYSERR_INVALPARAM;
    CMidiDeviceTable::Device device;
    if (uDeviceID > 0xFFFFFFFFu || !CMidiDeviceTable::Instance().Get(false, static_cast<UINT>(uDeviceID), &device))
        return MMSYSERR_BADDEVICEID;
    MIDIOUTCAPSW caps{};
    caps.wMid = 0xFFFF;
    caps.wPid = 0xFFFF;
    caps.vDriverVersion = 0x0100;
    CopyName(caps.szPname, device.name);
    caps.wTechnology = device.bHardware ? MOD_MIDIPORT : MOD_SWSYNTH;
    caps.wChannelMask = 0xFFFF;
    std::memcpy(pmoc, &caps, cbmoc < sizeof(caps) ? cbmoc : sizeof(caps));
    return MMSYSERR_NOERROR;
}

MMRESULT midiInOpen(LPHMIDIIN phmi, UINT uDeviceID, DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen)
{
    if (!phmi)
        return MMSYSERR_INVALPARAM;
    *phmi = nullptr;
    MMRESULT mr = CheckOpenFlags(fdwOpen, dwCallback);
    if (mr != MMSYSERR_NOERROR)
        return mr;
    CMidiDeviceTable& devices = CMidiDeviceTable::Instance();
    CMidiDeviceTable::Device device;
    if (!devices.Get(true, uDeviceID, &device))
        return MMSYSERR_BADDEVICEID;
    IMidiBackend* pBackend = devices.GetBackend(device.dwBackend);
    if (!device.bPresent || !pBackend)
        return MMSYSERR_NODRIVER;
    CMidiHandleTable& table = CMidiHandleTable::Instance();
    const int nSlot = table.ReserveIn();
    if (nSlot < 0)
        return MMSYSERR_NOMEM;
    CMidiHandleTable::InSlot& slot = table.GetInSlot(static_cast<UINT>(nSlot));
    std::unique_lock<std::recursive_mutex> lock(slot.lock);
    const UINT uGeneration = CMidiHandleTable::NextGeneration(slot.uGeneration.load());
    IMidiInPort* pPort = nullptr;
    mr = pBackend->OpenInput(device.key, static_cast<UINT>(nSlot), uGeneration, &pPort);
    if (mr != MMSYSERR_NOERROR)
    {
        lock.unlock();
        table.ReleaseReservedIn(nSlot);
        return mr;
    }
    const LPMIDIINPROC pProc = (fdwOpen & CALLBACK_TYPEMASK) == CALLBACK_FUNCTION ? reinterpret_cast<LPMIDIINPROC>(dwCallback) : nullptr;
    slot.pHandle.reset(new CMidiInHandle(uDeviceID, static_cast<UINT>(nSlot), uGeneration, pProc, dwInstance));
    slot.pHandle->SetPort(std::unique_ptr<IMidiInPort>(pPort));
    slot.uGeneration.store(uGeneration);
    *phmi = slot.pHandle->GetHandle();
    slot.pHandle->Notify(MIM_OPEN, 0, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutOpen(LPHMIDIOUT phmo, UINT uDeviceID, DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen)
{
    if (!phmo)
        return MMSYSERR_INVALPARAM;
    *phmo = nullptr;
    MMRESULT mr = CheckOpenFlags(fdwOpen, dwCallback);
    if (mr != MMSYSERR_NOERROR)
        return mr;
    CMidiDeviceTable& devices = CMidiDeviceTable::Instance();
    CMidiDeviceTable::Device device;
    if (uDeviceID == MIDI_MAPPER || !devices.Get(false, uDeviceID, &device))
        return MMSYSERR_BADDEVICEID;
    IMidiBackend* pBackend = devices.GetBackend(device.dwBackend);
    if (!device.bPresent || !pBackend)
        return MMSYSERR_NODRIVER;
    CMidiHandleTable& table = CMidiHandleTable::Instance();
    const int nSlot = table.ReserveOut();
    if (nSlot < 0)
        return MMSYSERR_NOMEM;
    CMidiHandleTable::OutSlot& slot = table.GetOutSlot(static_cast<UINT>(nSlot));
    std::unique_lock<std::recursive_mutex> lock(slot.lock);
    const UINT uGeneration = CMidiHandleTable::NextGeneration(slot.uGeneration.load());
    IMidiOutPort* pPort = nullptr;
    mr = pBackend->OpenOutput(device.key, static_cast<UINT>(nSlot), uGeneration, &pPort);
    if (mr != MMSYSERR_NOERROR)
    {
        lock.unlock();
        table.ReleaseReservedOut(nSlot);
        return mr;
    }
    const LPMIDIOUTPROC pProc =
        (fdwOpen & CALLBACK_TYPEMASK) == CALLBACK_FUNCTION ? reinterpret_cast<LPMIDIOUTPROC>(dwCallback) : nullptr;
    slot.pHandle.reset(new CMidiOutHandle(uDeviceID, static_cast<UINT>(nSlot), uGeneration, pProc, dwInstance));
    slot.pHandle->SetPort(std::unique_ptr<IMidiOutPort>(pPort));
    slot.uGeneration.store(uGeneration);
    *phmo = slot.pHandle->GetHandle();
    slot.pHandle->Notify(MOM_OPEN, 0, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT midiInClose(HMIDIIN hmi)
{
    CMidiHandleTable& table = CMidiHandleTable::Instance();
    std::unique_lock<std::recursive_mutex> lock;
    CMidiHandleTable::InSlot* pSlot = table.LockIn(hmi, lock);
    if (!pSlot)
        return MMSYSERR_INVALHANDLE;
    if (pSlot->callbackThread.load() == std::this_thread::get_id())
        return MMSYSERR_HANDLEBUSY;
    MMRESULT mr = pSlot->pHandle->PrepareClose();
    if (mr != MMSYSERR_NOERROR)
        return mr;
    pSlot->pHandle->Notify(MIM_CLOSE, 0, 0);
    const UINT uSlot = static_cast<UINT>(pSlot - &table.GetInSlot(0));
    pSlot->pHandle.reset();
    lock.unlock();
    table.ReleaseReservedIn(static_cast<int>(uSlot));
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutClose(HMIDIOUT hmo)
{
    CMidiHandleTable& table = CMidiHandleTable::Instance();
    std::unique_lock<std::recursive_mutex> lock;
    CMidiHandleTable::OutSlot* pSlot = table.LockOut(hmo, lock);
    if (!pSlot)
        return MMSYSERR_INVALHANDLE;
    if (pSlot->callbackThread.load() == std::this_thread::get_id())
        return MMSYSERR_HANDLEBUSY;
    MMRESULT mr = pSlot->pHandle->PrepareClose();
    if (mr != MMSYSERR_NOERROR)
        return mr;
    pSlot->pHandle->Notify(MOM_CLOSE, 0, 0);
    const UINT uSlot = static_cast<UINT>(pSlot - &table.GetOutSlot(0));
    pSlot->pHandle.reset();
    lock.unlock();
    table.ReleaseReservedOut(static_cast<int>(uSlot));
    return MMSYSERR_NOERROR;
}

#define MORVANE_WITH_IN(hmi, body)                                                                \
    do                                                                                            \
    {                                                                                             \
        std::unique_lock<std::recursive_mutex> lock;                                              \
        CMidiHandleTable::InSlot* pSlot = CMidiHandleTable::Instance().LockIn(hmi, lock);         \
        if (!pSlot)                                                                               \
            return MMSYSERR_INVALHANDLE;                                                          \
        CMidiInHandle& handle = *pSlot->pHandle;                                                  \
        body;                                                                                     \
    } while (0)

#define MORVANE_WITH_OUT(hmo, body)                                                               \
    do                                                                                            \
    {                                                                                             \
        std::unique_lock<std::recursive_mutex> lock;                                              \
        CMidiHandleTable::OutSlot* pSlot = CMidiHandleTable::Instance().LockOut(hmo, lock);       \
        if (!pSlot)                                                                               \
            return MMSYSERR_INVALHANDLE;                                                          \
        CMidiOutHandle& handle = *pSlot->pHandle;                                                 \
        body;                                                                                     \
    } while (0)

MMRESULT midiInStart(HMIDIIN hmi)
{
    MORVANE_WITH_IN(hmi, return handle.Start());
}

MMRESULT midiInStop(HMIDIIN hmi)
{
    MORVANE_WITH_IN(hmi, return handle.Stop());
}

MMRESULT midiInReset(HMIDIIN hmi)
{
    MORVANE_WITH_IN(hmi, return handle.Reset());
}

MMRESULT midiInPrepareHeader(HMIDIIN hmi, LPMIDIHDR pmh, UINT cbmh)
{
    if (!HeaderArgsValid(pmh, cbmh))
        return MMSYSERR_INVALPARAM;
    MORVANE_WITH_IN(hmi, (void)handle; pmh->dwFlags |= MHDR_PREPARED; return MMSYSERR_NOERROR);
}

MMRESULT midiInUnprepareHeader(HMIDIIN hmi, LPMIDIHDR pmh, UINT cbmh)
{
    if (!HeaderArgsValid(pmh, cbmh))
        return MMSYSERR_INVALPARAM;
    MORVANE_WITH_IN(hmi, return handle.Unprepare(pmh));
}

MMRESULT midiInAddBuffer(HMIDIIN hmi, LPMIDIHDR pmh, UINT cbmh)
{
    if (!HeaderArgsValid(pmh, cbmh))
        return MMSYSERR_INVALPARAM;
    MORVANE_WITH_IN(hmi, return handle.AddBuffer(pmh));
}

MMRESULT midiInGetID(HMIDIIN hmi, LPUINT puDeviceID)
{
    if (!puDeviceID)
        return MMSYSERR_INVALPARAM;
    MORVANE_WITH_IN(hmi, *puDeviceID = handle.GetDeviceId(); return MMSYSERR_NOERROR);
}

MMRESULT midiOutShortMsg(HMIDIOUT hmo, DWORD dwMsg)
{
    MORVANE_WITH_OUT(hmo, return handle.ShortMsg(dwMsg));
}

MMRESULT midiOutLongMsg(HMIDIOUT hmo, LPMIDIHDR pmh, UINT cbmh)
{
    if (!HeaderArgsValid(pmh, cbmh))
        return MMSYSERR_INVALPARAM;
    MORVANE_WITH_OUT(hmo, return handle.LongMsg(pmh));
}

MMRESULT midiOutPrepareHeader(HMIDIOUT hmo, LPMIDIHDR pmh, UINT cbmh)
{
    if (!HeaderArgsValid(pmh, cbmh))
        return MMSYSERR_INVALPARAM;
    MORVANE_WITH_OUT(hmo, (void)handle; pmh->dwFlags |= MHDR_PREPARED; return MMSYSERR_NOERROR);
}

MMRESULT midiOutUnprepareHeader(HMIDIOUT hmo, LPMIDIHDR pmh, UINT cbmh)
{
    if (!HeaderArgsValid(pmh, cbmh))
        return MMSYSERR_INVALPARAM;
    MORVANE_WITH_OUT(hmo, return handle.Unprepare(pmh));
}

MMRESULT midiOutReset(HMIDIOUT hmo)
{
    MORVANE_WITH_OUT(hmo, return handle.Reset());
}

MMRESULT midiOutGetID(HMIDIOUT hmo, LPUINT puDeviceID)
{
    if (!puDeviceID)
        return MMSYSERR_INVALPARAM;
    MORVANE_WITH_OUT(hmo, *puDeviceID = handle.GetDeviceId(); return MMSYSERR_NOERROR);
}

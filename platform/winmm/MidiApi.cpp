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
        // Exactly one callback type can match, since the type bits are compared as a whole.
        // Window, thread and event callbacks end in MMSYSERR_INVALFLAG, as does a bit outside the
        // two masks, while a function callback without an address is MMSYSERR_INVALPARAM.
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
        // Leaves room for the terminator: with MAXPNAMELEN 32, a name of 40 units is cut to 31 and
        // pDest[31] becomes 0. Lengths count UTF-16 units, not characters.
        size_t n = name.size() < MAXPNAMELEN - 1 ? name.size() : MAXPNAMELEN - 1;
        std::memcpy(pDest, name.data(), n * sizeof(WCHAR));
        pDest[n] = 0;
    }

    // A larger cbmh passes, a smaller one fails, because the handles read and write the whole
    // MIDIHDR. The callers check this before they look up the handle, so bad arguments win over a
    // bad handle.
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

namespace
{
    // What differs between the input and the output calls; the rest is written once below.
    template <bool bInput>
    struct Direction;

    // OpenHandle and CloseHandle reach the table, the handle class and the backend through these
    // names only, so both specialisations must offer the same members with matching signatures.
    template <>
    struct Direction<true>
    {
        typedef CMidiHandleTable::InSlot Slot;
        typedef CMidiInHandle Handle;
        typedef IMidiInPort Port;
        typedef LPMIDIINPROC Proc;
        typedef HMIDIIN Value;
        static constexpr UINT kOpen = MIM_OPEN;
        static constexpr UINT kClose = MIM_CLOSE;
        static int Reserve(CMidiHandleTable& table) { return table.ReserveIn(); }
        static Slot& GetSlot(CMidiHandleTable& table, UINT uSlot) { return table.GetInSlot(uSlot); }
        static void Release(CMidiHandleTable& table, int nSlot) { table.ReleaseReservedIn(nSlot); }
        static Slot* Lock(CMidiHandleTable& table, Value h, std::unique_lock<std::recursive_mutex>& lock) { return table.LockIn(h, lock); }
        static MMRESULT OpenPort(IMidiBackend* pBackend, const std::string& key, UINT uSlot, UINT uGeneration, Port** ppPort)
        {
            return pBackend->OpenInput(key, uSlot, uGeneration, ppPort);
        }
    };

    template <>
    struct Direction<false>
    {
        typedef CMidiHandleTable::OutSlot Slot;
        typedef CMidiOutHandle Handle;
        typedef IMidiOutPort Port;
        typedef LPMIDIOUTPROC Proc;
        typedef HMIDIOUT Value;
        static constexpr UINT kOpen = MOM_OPEN;
        static constexpr UINT kClose = MOM_CLOSE;
        static int Reserve(CMidiHandleTable& table) { return table.ReserveOut(); }
        static Slot& GetSlot(CMidiHandleTable& table, UINT uSlot) { return table.GetOutSlot(uSlot); }
        static void Release(CMidiHandleTable& table, int nSlot) { table.ReleaseReservedOut(nSlot); }
        static Slot* Lock(CMidiHandleTable& table, Value h, std::unique_lock<std::recursive_mutex>& lock) { return table.LockOut(h, lock); }
        static MMRESULT OpenPort(IMidiBackend* pBackend, const std::string& key, UINT uSlot, UINT uGeneration, Port** ppPort)
        {
            return pBackend->OpenOutput(key, uSlot, uGeneration, ppPort);
        }
    };

    // The fields both kinds of capabilities share; false for no such device.
    template <typename TCaps>
    bool FillCaps(bool bInput, UINT_PTR uDeviceID, TCaps& caps, CMidiDeviceTable::Device& device)
    {
        // The range check comes before the cast: on a 64-bit build 0x100000000 would otherwise be
        // cut to 0 and describe the first device.
        if (uDeviceID > 0xFFFFFFFFu || !CMidiDeviceTable::Instance().Get(bInput, static_cast<UINT>(uDeviceID), &device))
            return false;
        caps.wMid = 0xFFFF;  // no maker id
        caps.wPid = 0xFFFF;
        caps.vDriverVersion = 0x0100;
        CopyName(caps.szPname, device.name);
        return true;
    }

    // Checks arguments, then the device, then reserves a slot, so the early failures have nothing
    // to undo. From the reservation on, each failure must release the slot. *ph is null after a
    // failure, provided ph itself was given.
    template <bool bInput>
    MMRESULT OpenHandle(typename Direction<bInput>::Value* ph, UINT uDeviceID, DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen)
    {
        typedef Direction<bInput> D;
        if (!ph)
            return MMSYSERR_INVALPARAM;
        *ph = nullptr;
        MMRESULT mr = CheckOpenFlags(fdwOpen, dwCallback);
        if (mr != MMSYSERR_NOERROR)
            return mr;
        CMidiDeviceTable& devices = CMidiDeviceTable::Instance();
        CMidiDeviceTable::Device device;
        if (uDeviceID == MIDI_MAPPER || !devices.Get(bInput, uDeviceID, &device))
            return MMSYSERR_BADDEVICEID;
        IMidiBackend* pBackend = devices.GetBackend(device.dwBackend);
        // The id is known but its port can't be opened now, which is reported apart from an id
        // that doesn't exist.
        if (!device.bPresent || !pBackend)
            return MMSYSERR_NODRIVER;
        CMidiHandleTable& table = CMidiHandleTable::Instance();
        const int nSlot = D::Reserve(table);
        if (nSlot < 0)
            return MMSYSERR_NOMEM;
        typename D::Slot& slot = D::GetSlot(table, static_cast<UINT>(nSlot));
        // Held until the open callback has returned, so another thread that locks this slot waits
        // until the handle is complete. The mutex is recursive, so calls made from that callback
        // on this thread can lock it again.
        std::unique_lock<std::recursive_mutex> lock(slot.lock);
        // The port is opened under the coming generation, because its deliveries name slot and
        // generation. The slot itself takes that number only once the handle is in place, so a
        // failed open leaves the old one there.
        const UINT uGeneration = CMidiHandleTable::NextGeneration(slot.uGeneration.load());
        typename D::Port* pPort = nullptr;
        mr = D::OpenPort(pBackend, device.key, static_cast<UINT>(nSlot), uGeneration, &pPort);
        if (mr != MMSYSERR_NOERROR)
        {
            // The slot's lock is dropped before the table takes the slot back, in the same order
            // as in CloseHandle.
            lock.unlock();
            D::Release(table, nSlot);
            return mr;
        }
        // With CALLBACK_NULL a non-zero dwCallback is ignored, not called.
        const typename D::Proc pProc =
            (fdwOpen & CALLBACK_TYPEMASK) == CALLBACK_FUNCTION ? reinterpret_cast<typename D::Proc>(dwCallback) : nullptr;
        slot.pHandle.reset(new typename D::Handle(uDeviceID, static_cast<UINT>(nSlot), uGeneration, pProc, dwInstance));
        // The handle owns the port from here on. Until this line it is a bare pointer.
        slot.pHandle->SetPort(std::unique_ptr<typename D::Port>(pPort));
        slot.uGeneration.store(uGeneration);
        *ph = slot.pHandle->GetHandle();
        // Comes last, after *ph is written, so the callback can already find the handle in the
        // caller's variable.
        slot.pHandle->Notify(D::kOpen, 0, 0);
        return MMSYSERR_NOERROR;
    }

    // Closing goes in a fixed order: close the port, tell the application, destroy the handle,
    // free the slot. When PrepareClose refuses because buffers are queued, nothing has changed and
    // the handle stays open.
    template <bool bInput>
    MMRESULT CloseHandle(typename Direction<bInput>::Value h)
    {
        typedef Direction<bInput> D;
        CMidiHandleTable& table = CMidiHandleTable::Instance();
        std::unique_lock<std::recursive_mutex> lock;
        typename D::Slot* pSlot = D::Lock(table, h, lock);
        if (!pSlot)
            return MMSYSERR_INVALHANDLE;
        // The recursive lock doesn't stop a thread that is already inside this slot's callback, so
        // it is turned away here. Otherwise the handle would be destroyed while its own Notify is
        // still running.
        if (pSlot->callbackThread.load() == std::this_thread::get_id())
            return MMSYSERR_HANDLEBUSY;
        MMRESULT mr = pSlot->pHandle->PrepareClose();
        if (mr != MMSYSERR_NOERROR)
            return mr;
        // Must precede the reset below, since the callback address and instance data live in the
        // handle.
        pSlot->pHandle->Notify(D::kClose, 0, 0);
        // The slot's index is its distance from slot 0, which relies on the table keeping its
        // slots in one contiguous array.
        const UINT uSlot = static_cast<UINT>(pSlot - &D::GetSlot(table, 0));
        pSlot->pHandle.reset();
        lock.unlock();
        D::Release(table, static_cast<int>(uSlot));
        return MMSYSERR_NOERROR;
    }
}

MMRESULT midiInGetDevCapsW(UINT_PTR uDeviceID, LPMIDIINCAPSW pmic, UINT cbmic)
{
    if (!pmic || cbmic == 0)
        return MMSYSERR_INVALPARAM;
    CMidiDeviceTable::Device device;
    // Zeroed first, so fields that FillCaps doesn't set reach the caller as 0.
    MIDIINCAPSW caps{};
    if (!FillCaps(true, uDeviceID, caps, device))
        return MMSYSERR_BADDEVICEID;
    // Copies no more than the caller has room for: a smaller cbmic gets the leading part of the
    // structure, and with a larger one the bytes past it stay untouched.
    std::memcpy(pmic, &caps, cbmic < sizeof(caps) ? cbmic : sizeof(caps));
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutGetDevCapsW(UINT_PTR uDeviceID, LPMIDIOUTCAPSW pmoc, UINT cbmoc)
{
    if (!pmoc || cbmoc == 0)
        return MMSYSERR_INVALPARAM;
    CMidiDeviceTable::Device device;
    MIDIOUTCAPSW caps{};
    if (!FillCaps(false, uDeviceID, caps, device))
        return MMSYSERR_BADDEVICEID;
    // A port that the backend doesn't mark as hardware is reported as a software synthesizer.
    caps.wTechnology = device.bHardware ? MOD_MIDIPORT : MOD_SWSYNTH;
    // One bit for each of the 16 channels.
    caps.wChannelMask = 0xFFFF;
    std::memcpy(pmoc, &caps, cbmoc < sizeof(caps) ? cbmoc : sizeof(caps));
    return MMSYSERR_NOERROR;
}

MMRESULT midiInOpen(LPHMIDIIN phmi, UINT uDeviceID, DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen)
{
    return OpenHandle<true>(phmi, uDeviceID, dwCallback, dwInstance, fdwOpen);
}

MMRESULT midiOutOpen(LPHMIDIOUT phmo, UINT uDeviceID, DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen)
{
    return OpenHandle<false>(phmo, uDeviceID, dwCallback, dwInstance, fdwOpen);
}

MMRESULT midiInClose(HMIDIIN hmi)
{
    return CloseHandle<true>(hmi);
}

MMRESULT midiOutClose(HMIDIOUT hmo)
{
    return CloseHandle<false>(hmo);
}

// Runs body with the slot locked and handle bound to its input. The lock ends with the block, so
// body must do all its work on the handle before it returns. Body also has to return a value
// itself, as the functions below have no return after the macro. It may hold several statements,
// but a comma outside parentheses would split it into two macro arguments.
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

// The same for outputs, with the same demands on body.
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
    // Preparing only sets the flag that the handle checks later, so doing it twice changes
    // nothing. The cast keeps the unused handle from raising a warning.
    MORVANE_WITH_IN(hmi, (void)handle; pmh->dwFlags |= MHDR_PREPARED; return MMSYSERR_NOERROR);
}

MMRESULT midiInUnprepareHeader(HMIDIIN hmi, LPMIDIHDR pmh, UINT cbmh)
{
    if (!HeaderArgsValid(pmh, cbmh))
        return MMSYSERR_INVALPARAM;
    // The flag is cleared by the handle, not here, because a buffer that is still queued has to be
    // refused.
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
    // This is the id given to midiInOpen, stored in the handle. It isn't looked up again in the
    // device table.
    MORVANE_WITH_IN(hmi, *puDeviceID = handle.GetDeviceId(); return MMSYSERR_NOERROR);
}

MMRESULT midiOutShortMsg(HMIDIOUT hmo, DWORD dwMsg)
{
    // The slot's lock also keeps the running status consistent when several threads send on one
    // handle.
    MORVANE_WITH_OUT(hmo, return handle.ShortMsg(dwMsg));
}

MMRESULT midiOutLongMsg(HMIDIOUT hmo, LPMIDIHDR pmh, UINT cbmh)
{
    if (!HeaderArgsValid(pmh, cbmh))
        return MMSYSERR_INVALPARAM;
    // Success means queued, not sent: the header and its data must stay valid until MOM_DONE or
    // midiOutReset returns them.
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
    // Fails with MIDIERR_STILLPLAYING while the header is queued. Unpreparing a header that was
    // never prepared succeeds.
    MORVANE_WITH_OUT(hmo, return handle.Unprepare(pmh));
}

MMRESULT midiOutReset(HMIDIOUT hmo)
{
    // MOM_DONE callbacks for pending headers run inside this call, on the calling thread, with the
    // slot locked.
    MORVANE_WITH_OUT(hmo, return handle.Reset());
}

MMRESULT midiOutGetID(HMIDIOUT hmo, LPUINT puDeviceID)
{
    if (!puDeviceID)
        return MMSYSERR_INVALPARAM;
    MORVANE_WITH_OUT(hmo, *puDeviceID = handle.GetDeviceId(); return MMSYSERR_NOERROR);
}

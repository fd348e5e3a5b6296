/*
 * Builds, copies, edits, orders and serialises one MIDI or automation event whose data area is
 * shared by all kinds, so lKind decides which view of it is valid. For the kinds HasBuffer
 * accepts, that area holds a block handle from the NivoEventBufferOps table, and copy, move,
 * assignment and destruction exist to keep one owner per block. Since the handle is recognised by
 * the kind alone, a block has to be released before lKind or the data is overwritten. Sorting goes
 * through the free comparison functions, which settle time and kind first and then use TargetLess
 * and the values.
 */
#include "CNivoEvent.h"

#include "NivoEventBuffers.h"

#include <cstring>
#include <string>

namespace
{
    // Meaningful only while HasBuffer is true; for other kinds the same storage holds note,
    // controller or similar values. Zero means no block.
    DWORD BlockOf(const NivoEvent& e)
    {
        return e.payload.dwHandle;
    }

    void SetBlock(NivoEvent& e, DWORD dwHandle)
    {
        e.payload.dwHandle = dwHandle;
    }

    template <typename T>
    T Clamp(T v, T lo, T hi)
    {
        return v < lo ? lo : (v > hi ? hi : v);
    }

    // The kinds PersistData can store: the run from notes to NRPN, plus automation. Payload kinds
    // lie outside it, so saving one fails.
    bool IsPersistedKind(LONG lKind)
    {
        return (lKind >= NIVO_NOTE && lKind <= NIVO_NRPN) || lKind == NIVO_AUTOMATION;
    }
}

CNivoEvent::CNivoEvent() : CNivoEvent(NIVO_NOTE)
{
}

CNivoEvent::CNivoEvent(LONG lNewKind) : CJovPersistObject(1, kClassId, nullptr, 0)
{
    // Clears only the NivoEvent base, since wiping the whole object would destroy the virtual
    // table pointers of the other bases. It has to come before SetDefaults, which for payload
    // kinds calls FreeBuffer and would otherwise act on a garbage handle.
    std::memset(static_cast<NivoEvent*>(this), 0, sizeof(NivoEvent));
    lKind = lNewKind;
    SetDefaults();
}

CNivoEvent::CNivoEvent(const CNivoEvent& other)
    : NivoEvent(other), CJovPersistObject(other), CSelectableObject(other)
{
    // The base copy has duplicated the source's handle as plain bits. It is zeroed first because
    // CopyBufferFrom ends in SetBufferData, which frees the current block, and that would be the
    // source's. If the copying fails, the new event keeps its kind but has no block.
    if (other.HasBuffer())
    {
        SetBlock(*this, 0);
        CopyBufferFrom(other);
    }
}

CNivoEvent& CNivoEvent::operator=(const CNivoEvent& other)
{
    // Without this test, self-assignment would free the block that is about to be copied.
    if (this == &other)
        return *this;
    // Frees under the old kind and handle, which the base assignment below replaces.
    FreeBuffer();
    NivoEvent::operator=(other);
    CJovPersistObject::operator=(other);
    CSelectableObject::operator=(other);
    if (other.HasBuffer())
    {
        SetBlock(*this, 0);
        CopyBufferFrom(other);
    }
    return *this;
}

CNivoEvent::CNivoEvent(CNivoEvent&& other) noexcept
    : NivoEvent(other), CJovPersistObject(other), CSelectableObject(other)
{
    // The bases were copied bit by bit, so both events now name the same block; clearing the
    // source's handle leaves one owner and makes its destructor free nothing. The source keeps its
    // kind. For other kinds the data is left alone, because there the handle's storage holds real
    // values.
    if (other.HasBuffer())
        SetBlock(other, 0);
}

CNivoEvent& CNivoEvent::operator=(CNivoEvent&& other) noexcept
{
    if (this == &other)
        return *this;
    // The block held so far is released while this event's own kind still identifies it;
    // afterwards the handle is taken over as in the move constructor.
    FreeBuffer();
    NivoEvent::operator=(other);
    CJovPersistObject::operator=(other);
    CSelectableObject::operator=(other);
    if (other.HasBuffer())
        SetBlock(other, 0);
    return *this;
}

CNivoEvent::~CNivoEvent()
{
    FreeBuffer();
}

// Duplicates the other event's bytes into a fresh block. The caller must already have given this
// event the payload kind and a zero handle. A source without a block counts as success and leaves
// this one without a block too.
HRESULT CNivoEvent::CopyBufferFrom(const CNivoEvent& other)
{
    DWORD dwSource = BlockOf(other);
    if (!dwSource)
        return S_OK;
    const NivoEventBufferOps& ops = GetNivoEventBufferOps();
    BYTE* pData = nullptr;
    ULONG cb = 0;
    HRESULT hr = ops.pfnGetPointer(dwSource, &pData, &cb);
    if (FAILED(hr))
        return hr;
    return SetBufferData(pData, cb);
}

// Does nothing for kinds without a payload, whose data would otherwise be mistaken for a handle.
// Zeroing the handle afterwards makes repeated calls harmless.
void CNivoEvent::FreeBuffer()
{
    if (!HasBuffer())
        return;
    DWORD dwBlock = BlockOf(*this);
    if (dwBlock)
        GetNivoEventBufferOps().pfnFree(dwBlock);
    SetBlock(*this, 0);
}

// Replaces the payload with a copy of cb bytes; the event must be of a payload kind. The old block
// goes first, so pData must not point into it, and any failure leaves the event with no payload. A
// null pData is accepted when cb is 0, in which case a block of size 0 is requested.
HRESULT CNivoEvent::SetBufferData(const BYTE* pData, ULONG cb)
{
    FreeBuffer();
    if (cb && !pData)
        return E_POINTER;
    const NivoEventBufferOps& ops = GetNivoEventBufferOps();
    DWORD dwBlock = 0;
    HRESULT hr = ops.pfnAlloc(cb, &dwBlock);
    if (FAILED(hr))
        return hr;
    BYTE* pDest = nullptr;
    ULONG cbDest = 0;
    hr = ops.pfnGetPointer(dwBlock, &pDest, &cbDest);
    if (FAILED(hr))
    {
        // The new block is not yet stored in the event, so nothing else would free it.
        ops.pfnFree(dwBlock);
        return hr;
    }
    // The copy is limited to the size the block reports, so it cannot run past its end.
    if (cb)
        std::memcpy(pDest, pData, cb < cbDest ? cb : cbDest);
    SetBlock(*this, dwBlock);
    return S_OK;
}

// Both outputs are cleared before the payload is looked up, so they are null and 0 when there is
// none. The pointer leads into the event's own block and is valid only until the payload is
// replaced or freed.
HRESULT CNivoEvent::GetBufferData(BYTE** ppData, ULONG* pcb) const
{
    if (!ppData || !pcb)
        return E_POINTER;
    *ppData = nullptr;
    *pcb = 0;
    if (!HasBuffer() || !BlockOf(*this))
        return E_FAIL;
    return GetNivoEventBufferOps().pfnGetPointer(BlockOf(*this), ppData, pcb);
}

HRESULT CNivoEvent::SetText(LPCWSTR pszText)
{
    if (lKind != NIVO_TEXT1 && lKind != NIVO_TEXT2)
        return E_FAIL;
    if (!pszText)
        return E_POINTER;
    size_t cch = std::char_traits<WCHAR>::length(pszText);
    // The terminating null is stored too, so readers of the block can treat it as a string: "abc"
    // takes 4 characters, 8 bytes.
    return SetBufferData(reinterpret_cast<const BYTE*>(pszText), static_cast<ULONG>((cch + 1) * sizeof(WCHAR)));
}

// Depends on lKind being set already, and fills only the view that belongs to it. For payload
// kinds the handle must be zero or valid, since it is freed here.
void CNivoEvent::SetDefaults()
{
    lTime = 0;
    bPort = 0;
    bChannel = 0;
    switch (lKind)
    {
    case NIVO_NOTE:
        note.bKey = 60;
        note.bVelocity = 64;
        note.bReleaseVelocity = 0;
        note.dwDuration = 120;
        note.bFlam = 0;
        note.bGate = 240;
        note.abExtra[0] = 0;
        note.abExtra[1] = 0;
        break;
    case NIVO_KEYAFTERTOUCH:
        keyAft.bKey = 60;
        keyAft.bAmount = 0;
        break;
    case NIVO_CONTROLLER:
        controller.bNumber = 1;
        controller.bValue = 0;
        break;
    case NIVO_PATCH:
        patch.bPatch = 0;
        patch.bSecond = 0;
        patch.nBank = -1;
        break;
    case NIVO_CHANAFTERTOUCH:
        chanAft.bAmount = 0;
        break;
    case NIVO_WHEEL:
        wheel.nValue = 0;
        break;
    case NIVO_RPN:
    case NIVO_NRPN:
        rpn.wNumber = 0;
        rpn.wValue = 0;
        break;
    case NIVO_RAW:
    case NIVO_TEXT1:
    case NIVO_TEXT2:
        FreeBuffer();
        break;
    case NIVO_AUTOMATION:
        automation.lParam = -1;
        automation.fValue = 0.0f;
        break;
    default:
        // Kinds 11 to 16 share one plain value; any other unknown kind keeps its data as it is.
        if (lKind >= 11 && lKind <= 16)
            other.dwWord = 0;
        break;
    }
}

int CNivoEvent::GetNumber() const
{
    if (lKind == NIVO_CONTROLLER)
        return controller.bNumber;
    if (lKind == NIVO_RPN || lKind == NIVO_NRPN)
        return rpn.wNumber;
    return 0;
}

// The number is narrowed without a range check: 300 given to a controller is stored as 44.
void CNivoEvent::SetNumber(int nNumber)
{
    if (lKind == NIVO_CONTROLLER)
        controller.bNumber = static_cast<BYTE>(nNumber);
    else if (lKind == NIVO_RPN || lKind == NIVO_NRPN)
        rpn.wNumber = static_cast<WORD>(nNumber);
}

int CNivoEvent::GetValue() const
{
    if (lKind == NIVO_CONTROLLER)
        return controller.bValue;
    if (lKind == NIVO_RPN || lKind == NIVO_NRPN)
        return rpn.wValue;
    return 0;
}

// Narrows like SetNumber, to a byte for controllers and to 16 bits for RPN and NRPN.
void CNivoEvent::SetValue(int nValue)
{
    if (lKind == NIVO_CONTROLLER)
        controller.bValue = static_cast<BYTE>(nValue);
    else if (lKind == NIVO_RPN || lKind == NIVO_NRPN)
        rpn.wValue = static_cast<WORD>(nValue);
}

// Splits the message into status, two data bytes and channel. For example 0x00403C92 has status
// 0x92, so it becomes a note on channel 2 with key 60 and velocity 64. The time is not touched.
HRESULT CNivoEvent::SetShortMsg(DWORD dwMessage, BYTE bNewPort)
{
    const BYTE bStatus = static_cast<BYTE>(dwMessage & 0xFF);
    const BYTE bData1 = static_cast<BYTE>((dwMessage >> 8) & 0xFF);
    const BYTE bData2 = static_cast<BYTE>((dwMessage >> 16) & 0xFF);
    const BYTE bType = bStatus & 0xF0;
    // Rejects system messages and values without a status bit before anything is changed.
    if (bType == 0xF0 || bType < 0x80)
        return E_INVALIDARG;
    // Has to precede the new lKind, or a payload block of the old kind would be lost.
    FreeBuffer();
    bChannel = bStatus & 0x0F;
    bPort = bNewPort;
    switch (bType)
    {
    case 0x80:
        lKind = NIVO_NOTE;
        note.bKey = bData1;
        break;
    case 0x90:
        lKind = NIVO_NOTE;
        note.bKey = bData1;
        note.bVelocity = bData2;
        note.bReleaseVelocity = 0;
        break;
    case 0xA0:
        lKind = NIVO_KEYAFTERTOUCH;
        keyAft.bKey = bData1;
        keyAft.bAmount = bData2;
        break;
    case 0xB0:
        lKind = NIVO_CONTROLLER;
        controller.bNumber = bData1;
        controller.bValue = bData2;
        break;
    case 0xC0:
        lKind = NIVO_PATCH;
        patch.bPatch = bData1;
        break;
    case 0xD0:
        lKind = NIVO_CHANAFTERTOUCH;
        chanAft.bAmount = bData1;
        break;
    // Joins two 7-bit halves, high half in the second data byte, and shifts the centre to 0: bytes
    // 0x00 and 0x40 give 8192 - 8192 = 0, and the full range is -8192 to 8191.
    default:   // 0xE0
        lKind = NIVO_WHEEL;
        wheel.nValue = static_cast<SHORT>(((bData2 << 7) | bData1) - 8192);
        break;
    }
    return S_OK;
}

// Rescales the source's value to this event's range and leaves number, time and channel alone. The
// ranges are 0 to 127 for controllers, centred 14 bits for the wheel, 14 bits from 0 for RPN and
// NRPN, and 0 to 1 for automation.
BOOL CNivoEvent::ConvertValueFrom(const CNivoEvent& src)
{
    auto takesPart = [](LONG k) {
        return k == NIVO_CONTROLLER || k == NIVO_WHEEL || k == NIVO_RPN || k == NIVO_NRPN || k == NIVO_AUTOMATION;
    };
    if (!takesPart(lKind) || !takesPart(src.lKind))
        return FALSE;
    const bool bFromRpn = src.lKind == NIVO_RPN || src.lKind == NIVO_NRPN;
    // Reads the source through all four views; only the one matching its kind is used below.
    const int v = src.controller.bValue;
    const int w = src.wheel.nValue;
    const int r = src.rpn.wValue;
    const float f = src.automation.fValue;
    switch (lKind)
    {
    case NIVO_CONTROLLER:
        // Results are truncated: a centred wheel gives 8191 / 128 = 63, RPN 8192 gives 64, and
        // automation 0.5 gives 63.
        if (src.lKind == NIVO_CONTROLLER)
            controller.bValue = static_cast<BYTE>(v);
        else if (src.lKind == NIVO_WHEEL)
            controller.bValue = static_cast<BYTE>((w + 8191) / 128);
        else if (bFromRpn)
            controller.bValue = static_cast<BYTE>(r >> 7);
        else
            controller.bValue = static_cast<BYTE>(static_cast<int>(f * 127));
        break;
    case NIVO_WHEEL:
        // Controller 64 is the centre: it gives 0, while 0 gives -8192 and 127 gives 8064.
        if (src.lKind == NIVO_CONTROLLER)
            wheel.nValue = static_cast<SHORT>((v - 64) * 128);
        else if (src.lKind == NIVO_WHEEL)
            wheel.nValue = static_cast<SHORT>(w);
        else if (bFromRpn)
            wheel.nValue = static_cast<SHORT>(r - 8192);
        else
            wheel.nValue = static_cast<SHORT>(static_cast<int>(f * 16384 - 8192));
        break;
    case NIVO_RPN:
    case NIVO_NRPN:
        // A controller supplies the upper 7 bits, so 64 becomes 8192; automation 0.5 also becomes
        // 8192.
        if (src.lKind == NIVO_CONTROLLER)
            rpn.wValue = static_cast<WORD>(v << 7);
        else if (src.lKind == NIVO_WHEEL)
            rpn.wValue = static_cast<WORD>(w + 8191);
        else if (bFromRpn)
            rpn.wValue = static_cast<WORD>(r);
        else
            rpn.wValue = static_cast<WORD>(static_cast<int>(f * 16384));
        break;
    default:   // automation
        // Controller 127 maps to 1.0, while the 14-bit sources are divided by 16384 and so stay
        // just below it.
        if (src.lKind == NIVO_CONTROLLER)
            automation.fValue = v * (1.0f / 127);
        else if (src.lKind == NIVO_WHEEL)
            automation.fValue = (w + 8191) * (1.0f / 16384);
        else if (bFromRpn)
            automation.fValue = r * (1.0f / 16384);
        else
            automation.fValue = f;
        break;
    }
    return TRUE;
}

// The amount is a fraction of the kind's full range, and the result is clamped to that range. RPN,
// NRPN, patches and aftertouch are left unchanged.
BOOL CNivoEvent::OffsetValue(float fAmount)
{
    switch (lKind)
    {
    case NIVO_NOTE:
        // Computed in float, then truncated: velocity 64 with amount 0.25 gives 95.75, stored as
        // 95.
        note.bVelocity = static_cast<BYTE>(Clamp(note.bVelocity + fAmount * 127, 0.0f, 127.0f));
        note.bReleaseVelocity = 0;
        return TRUE;
    case NIVO_CONTROLLER:
        controller.bValue = static_cast<BYTE>(Clamp(controller.bValue + fAmount * 127, 0.0f, 127.0f));
        return TRUE;
    case NIVO_WHEEL:
    {
        // A positive amount pushes the wheel away from the centre on either side, and a negative
        // one pulls it back without crossing 0. With 0.5, d is 4095, so 1000 becomes 5095 and
        // -1000 becomes -5095; with -0.5 both end at 0.
        const int d = static_cast<int>(fAmount * 8191);
        const int v = wheel.nValue;
        if (v >= 0)
            wheel.nValue = static_cast<SHORT>(Clamp(v + d, 0, 8191));
        else
            wheel.nValue = static_cast<SHORT>(Clamp(v - d, -8191, 0));
        return TRUE;
    }
    case NIVO_AUTOMATION:
        automation.fValue = Clamp(automation.fValue + fAmount, 0.0f, 1.0f);
        return TRUE;
    default:
        return FALSE;
    }
}

// Tells whether two events fill the same place at the same time, whatever their values: notes with
// different velocities still match. The port is not compared. Kinds without a case, such as
// patches and RPN, never match, not even with themselves.
BOOL CNivoEvent::IsSameEvent(const CNivoEvent& o) const
{
    if (lKind != o.lKind || lTime != o.lTime)
        return FALSE;
    switch (lKind)
    {
    case NIVO_NOTE:
        return note.bKey == o.note.bKey && bChannel == o.bChannel && note.dwDuration == o.note.dwDuration;
    case NIVO_KEYAFTERTOUCH:
    case NIVO_CHANAFTERTOUCH:
    case NIVO_WHEEL:
        return bChannel == o.bChannel;
    case NIVO_CONTROLLER:
        return controller.bNumber == o.controller.bNumber && bChannel == o.bChannel;
    case NIVO_AUTOMATION:
        return automation.lParam == o.automation.lParam;
    default:
        return FALSE;
    }
}

// Ignores time, port, channel and value, and compares just what the event addresses within its
// kind. Channel aftertouch and the wheel have nothing further to address, so equal kinds suffice.
BOOL CNivoEvent::HasSameTarget(const CNivoEvent& o) const
{
    if (lKind != o.lKind)
        return FALSE;
    switch (lKind)
    {
    case NIVO_NOTE:
    case NIVO_KEYAFTERTOUCH:
    case NIVO_CONTROLLER:
    case NIVO_PATCH:
        return abData[0] == o.abData[0];
    case NIVO_CHANAFTERTOUCH:
    case NIVO_WHEEL:
        return TRUE;
    case NIVO_RPN:
    case NIVO_NRPN:
        return rpn.wNumber == o.rpn.wNumber;
    case NIVO_GROOVEPARAM:
    case NIVO_AUTOMATION:
        return other.dwWord == o.other.dwWord;
    default:
        return FALSE;
    }
}

// Orders by kind, port, channel and then the number within the kind. Unlike HasSameTarget it does
// separate ports and channels, so two events with the same target there can still be ordered here.
BOOL CNivoEvent::TargetLess(const CNivoEvent& o) const
{
    if (lKind != o.lKind)
        return lKind < o.lKind;
    if (bPort != o.bPort)
        return bPort < o.bPort;
    if (bChannel != o.bChannel)
        return bChannel < o.bChannel;
    switch (lKind)
    {
    case NIVO_NOTE:
    case NIVO_KEYAFTERTOUCH:
    case NIVO_CONTROLLER:
    case NIVO_PATCH:
        return abData[0] < o.abData[0];
    case NIVO_RPN:
    case NIVO_NRPN:
        return rpn.wNumber < o.rpn.wNumber;
    case NIVO_AUTOMATION:
        // Compared unsigned, so the default parameter -1 becomes the largest value and sorts last.
        return static_cast<DWORD>(automation.lParam) < static_cast<DWORD>(o.automation.lParam);
    default:
        return FALSE;
    }
}

namespace
{
    // Both events have the same time and kind.
    bool CompareSameKind(const CNivoEvent& a, const CNivoEvent& b)
    {
        if (a.lKind == NIVO_NOTE)
        {
            // Longer notes come first among those starting together; the remaining fields then
            // break ties in ascending order.
            if (a.note.dwDuration != b.note.dwDuration)
                return a.note.dwDuration > b.note.dwDuration;
            if (a.note.bKey != b.note.bKey)
                return a.note.bKey < b.note.bKey;
            if (a.note.bVelocity != b.note.bVelocity)
                return a.note.bVelocity < b.note.bVelocity;
            if (a.bChannel != b.bChannel)
                return a.bChannel < b.bChannel;
            if (a.bPort != b.bPort)
                return a.bPort < b.bPort;
            if (a.note.bFlam != b.note.bFlam)
                return a.note.bFlam < b.note.bFlam;
            return a.note.bGate < b.note.bGate;
        }
        // Target before value: the values below are compared only when neither target is less, so
        // events for one controller and channel stay together.
        if (a.TargetLess(b))
            return true;
        if (b.TargetLess(a))
            return false;
        switch (a.lKind)
        {
        case NIVO_KEYAFTERTOUCH:
            return a.keyAft.bAmount < b.keyAft.bAmount;
        case NIVO_CHANAFTERTOUCH:
            return a.chanAft.bAmount < b.chanAft.bAmount;
        case NIVO_CONTROLLER:
            return a.controller.bValue < b.controller.bValue;
        case NIVO_PATCH:
            if (a.patch.nBank != b.patch.nBank)
                return a.patch.nBank < b.patch.nBank;
            // This last tie-break is descending, unlike the ones above it.
            return a.patch.bSecond > b.patch.bSecond;
        case NIVO_WHEEL:
            return a.wheel.nValue < b.wheel.nValue;
        case NIVO_RPN:
        case NIVO_NRPN:
            return a.rpn.wValue < b.rpn.wValue;
        case NIVO_AUTOMATION:
            return a.automation.fValue < b.automation.fValue;
        default:
            return false;
        }
    }
}

bool CompareNivoEvents(const CNivoEvent& a, const CNivoEvent& b)
{
    if (a.lTime != b.lTime)
        return a.lTime < b.lTime;
    // Two different non-note kinds yield false in both directions. A wheel event is thus
    // equivalent to controller 1 and to controller 2, though those two are ordered between
    // themselves, which is why sorting algorithms need the strict version.
    if (a.lKind != b.lKind)
        return a.lKind == NIVO_NOTE;
    return CompareSameKind(a, b);
}

bool CompareNivoEventsStrict(const CNivoEvent& a, const CNivoEvent& b)
{
    if (a.lTime != b.lTime)
        return a.lTime < b.lTime;
    if (a.lKind != b.lKind)
    {
        // Notes are settled before the kind numbers are compared, so the result agrees with
        // CompareNivoEvents wherever that one decides.
        if (a.lKind == NIVO_NOTE || b.lKind == NIVO_NOTE)
            return a.lKind == NIVO_NOTE;
        return a.lKind < b.lKind;
    }
    return CompareSameKind(a, b);
}

// Kinds without a case here, among them key aftertouch, RPN and payloads, show only their time.
CString CNivoEvent::Dump() const
{
    CString text;
    switch (lKind)
    {
    case NIVO_NOTE:
        text.Format(u"Note: t=%d, d=%d, k=%d, v=%d", static_cast<int>(lTime), static_cast<int>(note.dwDuration), static_cast<int>(note.bKey), static_cast<int>(note.bVelocity));
        break;
    case NIVO_CONTROLLER:
        text.Format(u"CC: t=%d, n=%d, v=%d", static_cast<int>(lTime), static_cast<int>(controller.bNumber), static_cast<int>(controller.bValue));
        break;
    case NIVO_PATCH:
        text.Format(u"Patch: t=%d, Patch=%d Bank=%d", static_cast<int>(lTime), static_cast<int>(patch.bPatch), static_cast<int>(patch.nBank));
        break;
    case NIVO_CHANAFTERTOUCH:
        text.Format(u"ChanAft: t=%d, Chaft=%d", static_cast<int>(lTime), static_cast<int>(chanAft.bAmount));
        break;
    case NIVO_WHEEL:
        text.Format(u"Wheel: t=%d, v=%d", static_cast<int>(lTime), static_cast<int>(wheel.nValue));
        break;
    case NIVO_AUTOMATION:
        text.Format(u"Automation: t=%d, Param=%d, v=%.2f", static_cast<int>(lTime), static_cast<int>(automation.lParam), static_cast<double>(automation.fValue));
        break;
    default:
        text.Format(u"???: t=%d,", static_cast<int>(lTime));
        break;
    }
    return text;
}

// Runs once per version tag, with the same statements for saving and loading. Tag version 0
// carries the kind, port, channel, kind data and time; version 1 adds the note-only fields. The
// order of the fields is the stored format and must not change.
HRESULT CNivoEvent::PersistData(DWORD dwTag, CPersistArchive* pArchive)
{
    if (!pArchive)
        return E_POINTER;
    HRESULT hr = S_OK;
    switch (PersistTagVersion(dwTag))
    {
    case 0:
    {
        LONG lStoredKind = lKind;
        if (pArchive->IsSaving())
        {
            if (!IsPersistedKind(lKind))
                return E_FAIL;
        }
        PERSIST_IO(lStoredKind);
        if (!pArchive->IsSaving())
        {
            // Checked before the event is touched, so an unsupported stored kind leaves it as it
            // was.
            if (!IsPersistedKind(lStoredKind))
                return E_FAIL;
            // Releases the payload while the old kind is still set; from here on lKind selects
            // which fields are read.
            FreeBuffer();
            lKind = lStoredKind;
        }
        PERSIST_IO(bPort);
        PERSIST_IO(bChannel);
        switch (lKind)
        {
        case NIVO_NOTE:
            PERSIST_IO(note.bKey);
            PERSIST_IO(note.bVelocity);
            PERSIST_IO(note.bReleaseVelocity);
            {
                // The value travels through a local and is stored back afterwards; when saving,
                // this writes the same value again.
                DWORD dwDuration = note.dwDuration;
                PERSIST_IO(dwDuration);
                note.dwDuration = dwDuration;
            }
            break;
        case NIVO_KEYAFTERTOUCH:
            PERSIST_IO(keyAft.bKey);
            PERSIST_IO(keyAft.bAmount);
            break;
        case NIVO_CONTROLLER:
            PERSIST_IO(controller.bNumber);
            PERSIST_IO(controller.bValue);
            break;
        case NIVO_PATCH:
            PERSIST_IO(patch.bPatch);
            PERSIST_IO(patch.bSecond);
            {
                SHORT nBank = patch.nBank;
                PERSIST_IO(nBank);
                patch.nBank = nBank;
            }
            break;
        case NIVO_CHANAFTERTOUCH:
            PERSIST_IO(chanAft.bAmount);
            break;
        case NIVO_WHEEL:
        {
            SHORT nValue = wheel.nValue;
            PERSIST_IO(nValue);
            wheel.nValue = nValue;
            break;
        }
        case NIVO_RPN:
        case NIVO_NRPN:
        {
            WORD wNumber = rpn.wNumber;
            WORD wValue = rpn.wValue;
            PERSIST_IO(wNumber);
            PERSIST_IO(wValue);
            rpn.wNumber = wNumber;
            rpn.wValue = wValue;
            break;
        }
        // IsPersistedKind has already turned away everything else, so only automation arrives
        // here.
        default:   // automation
        {
            LONG lParam = automation.lParam;
            FLOAT fValue = automation.fValue;
            PERSIST_IO(lParam);
            PERSIST_IO(fValue);
            automation.lParam = lParam;
            automation.fValue = fValue;
            break;
        }
        }
        LONG lStoredTime = lTime;
        PERSIST_IO(lStoredTime);
        lTime = lStoredTime;
        // Written as 0; when loading it is read and dropped, which keeps the stream position
        // right.
        DWORD dwReserved = 0;
        PERSIST_IO(dwReserved);
        return S_OK;
    }
    // Relies on lKind, so when loading, the version 0 part must have been read before. Other kinds
    // store nothing here.
    case 1:
        if (lKind == NIVO_NOTE)
        {
            PERSIST_IO(note.bFlam);
            PERSIST_IO(note.bGate);
            PERSIST_IO(note.abExtra[0]);
            PERSIST_IO(note.abExtra[1]);
        }
        return S_OK;
    default:
        return E_FAIL;
    }
}

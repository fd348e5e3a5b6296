/*
 * Drives one streaming pin: it connects with a wave format, gives each packet a buffer and an
 * event, queues packets as overlapped requests and learns of their completion through the events.
 * The calls go SetFormat, Create, AllocateBuffers, SetState, then Write or Read with the wait and
 * poll methods, and at last Close. The connection record carries the format from SetFormat to
 * Create and AllocateBuffers. While a request is pending, the device uses the packet's buffer,
 * header and OVERLAPPED, so m_packets must not be resized or freed until the pin is closed.
 */
#include "CKsPin.h"

#include "CKsFilter.h"
#include "KsLayer.h"

#include <algorithm>
#include <cstring>

namespace
{
    // Applies to each packet in turn, not to the whole close: four packets that come back 1500 ms
    // apart keep Close waiting for about 6 seconds.
    constexpr DWORD kCloseWaitMs = 2000;
    constexpr ULONG kPage = 4096;

    // Uses division, so the step need not be a power of two: 4000 with step 1764 gives 5292. Exact
    // multiples stay as they are, and a step of 0 leaves the value alone.
    ULONG RoundUp(ULONG value, ULONG step)
    {
        return step ? (value + step - 1) / step * step : value;
    }
}

CKsPin::CKsPin(CKsFilter* filter, ULONG pinId) : m_pFilter(filter), m_pinId(pinId)
{
}

// Close returns at once for a pin that was never opened, so FreePackets is called again for
// packets made by a Create that failed later.
CKsPin::~CKsPin()
{
    Close();
    FreePackets();
    CKsFilter::FreeMultiple(m_pDataRanges);
}

BOOL CKsPin::BuildConnect()
{
    return TRUE;
}

// Takes ownership of dataRanges and frees the previous block first, so the block already held must
// not be passed in again.
void CKsPin::SetPinInfo(ULONG communication, ULONG dataFlow, PKSMULTIPLE_ITEM dataRanges)
{
    m_communication = communication;
    m_dataFlow = dataFlow;
    CKsFilter::FreeMultiple(m_pDataRanges);
    m_pDataRanges = dataRanges;
}

// Null until a derived class has allocated the connection record, which makes SetFormat, Create
// and AllocateBuffers fail on a plain CKsPin.
const KSDATAFORMAT_WAVEFORMATEX* CKsPin::GetFormat() const
{
    return m_pConnect ? reinterpret_cast<const KSDATAFORMAT_WAVEFORMATEX*>(m_pConnect + 1) : nullptr;
}

BOOL CKsPin::SetFormat(const WAVEFORMATEX* format)
{
    if (!m_pConnect || !format)
        return FALSE;
    auto* record = reinterpret_cast<KSDATAFORMAT_WAVEFORMATEX*>(m_pConnect + 1);
    // The extra bytes are clipped to the room behind the record, and cbSize is rewritten to match.
    // An extensible format's 22 bytes fit exactly. The caller must pass a full WAVEFORMATEX, as
    // cbSize is read for every format tag.
    const size_t extra = std::min<size_t>(format->cbSize, kFormatExtraRoom);
    std::memcpy(&record->WaveFormatEx, format, sizeof(WAVEFORMATEX) + extra);
    record->WaveFormatEx.cbSize = static_cast<WORD>(extra);
    KSDATAFORMAT header = record->DataFormat;
    // Bytes per frame, for example 16 bits * 2 channels / 8 = 4. The other header fields keep what
    // the record already held.
    header.SampleSize = static_cast<ULONG>(format->wBitsPerSample) * format->nChannels / 8;
    std::memcpy(&record->DataFormat, &header, sizeof(header));
    return TRUE;
}

// Also copes with half-made packets, whose event or memory is still null. The device must no
// longer be using the buffers.
void CKsPin::FreePackets()
{
    for (SKsPacket& packet : m_packets)
    {
        if (packet.overlapped.hEvent)
            CloseHandle(packet.overlapped.hEvent);
        if (packet.pAllocation)
            VirtualFree(packet.pAllocation, 0, MEM_RELEASE);
    }
    m_packets.clear();
}

BOOL CKsPin::Create(ULONG packets, BOOL looped)
{
    if (!m_pConnect || packets == 0)
        return FALSE;
    if (packets != m_packets.size())
    {
        FreePackets();
        m_packets.resize(packets);
    }
    // With an unchanged count the slots are reused, so their old event and memory are released
    // here. Each packet ends up without a buffer, which is why AllocateBuffers must follow every
    // Create.
    for (SKsPacket& packet : m_packets)
    {
        if (packet.overlapped.hEvent)
            CloseHandle(packet.overlapped.hEvent);
        if (packet.pAllocation)
            VirtualFree(packet.pAllocation, 0, MEM_RELEASE);
        packet = SKsPacket{};
        // Made signalled so that a packet never queued counts as complete; otherwise WaitAll and
        // Close would wait for a request that does not exist.
        packet.overlapped.hEvent = CreateEvent(nullptr, TRUE, TRUE, nullptr);
        if (!packet.overlapped.hEvent)
            return FALSE;
    }
    if (!BuildConnect())
        return FALSE;
    m_bLooped = looped;
    PFN_KSCREATEPIN createPin = KsGetCreatePin();
    if (!createPin)
        return FALSE;
    HANDLE pin = nullptr;
    // KsCreatePin returns 0 on success. The handle goes into a local first, so m_handle changes
    // only when the pin really exists.
    if (!m_pFilter || createPin(m_pFilter->GetHandle(), m_pConnect, GENERIC_READ | GENERIC_WRITE, &pin) != 0)
        return FALSE;
    m_handle = pin;
    m_state = KSSTATE_STOP;
    return TRUE;
}

ULONG CKsPin::BufferLengthFor(ULONG minFrames, ULONG blockAlign, ULONG framing)
{
    return RoundUp(minFrames * blockAlign, framing);
}

BOOL CKsPin::AllocateBuffers(ULONG minFrames, ULONG maxFrames, ULONG alignOffset)
{
    const KSDATAFORMAT_WAVEFORMATEX* format = GetFormat();
    if (!format || m_packets.empty())
        return FALSE;
    const ULONG blockAlign = format->WaveFormatEx.nBlockAlign;
    // Asks the pin's own handle, so the pin has to be created by now.
    ULONG framing = GetFramingSize();
    if (framing == 0)
        framing = format->WaveFormatEx.nSamplesPerSec / 100 * blockAlign;  // ten milliseconds
    m_bufferLength = BufferLengthFor(minFrames, blockAlign, framing);
    // At 44100 Hz with 4-byte frames the fallback framing is 441 * 4 = 1764. Then 1000 minimum
    // frames (4000 bytes) give a buffer length of 5292, 2000 maximum frames (8000 bytes) give
    // 8820, and an offset of 64 makes 8884, which is 12288 in whole pages. Only the 5292 bytes are
    // sent per request; the rest is room.
    const ULONG bytes = RoundUp(std::max(m_bufferLength, RoundUp(maxFrames * blockAlign, framing)) + alignOffset, kPage);
    for (SKsPacket& packet : m_packets)
    {
        if (packet.pAllocation)
            VirtualFree(packet.pAllocation, 0, MEM_RELEASE);
        packet.pAllocation = static_cast<BYTE*>(VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        if (!packet.pAllocation)
            return FALSE;
        std::memset(packet.pAllocation, 0, bytes);
        packet.pData = packet.pAllocation + alignOffset;
    }
    m_alignOffset = alignOffset;
    return TRUE;
}

namespace
{
    // A sub-format derived from a WAVEFORMATEX tag: {xxxxxxxx-0000-0010-8000-00AA00389B71} in
    // all but its first two bytes.
    bool IsWaveFormatExDerived(const GUID& subFormat)
    {
        // The wave format tag sits in the first two bytes, so comparing the other 14 accepts a
        // sub-format built from any tag.
        GUID pcm = KSDATAFORMAT_SUBTYPE_PCM;
        return std::memcmp(reinterpret_cast<const BYTE*>(&subFormat) + 2, reinterpret_cast<const BYTE*>(&pcm) + 2, 14) == 0;
    }
}

std::vector<KSDATARANGE_AUDIO> CKsPin::GetAudioDataRanges() const
{
    std::vector<KSDATARANGE_AUDIO> audioRanges;
    const KSMULTIPLE_ITEM* ranges = m_pDataRanges;
    if (!ranges)
        return audioRanges;
    const BYTE* item = reinterpret_cast<const BYTE*>(ranges + 1);
    const BYTE* end = reinterpret_cast<const BYTE*>(ranges) + ranges->Size;
    // Count alone is not relied on: each header must also lie within Size, so a short block ends
    // the walk early.
    for (ULONG i = 0; i < ranges->Count && item + sizeof(KSDATARANGE) <= end; ++i)
    {
        KSDATARANGE range;
        std::memcpy(&range, item, sizeof(range));
        // A size below the header or past the end makes the position of the next item unknown, so
        // the walk stops but keeps the ranges found so far.
        if (range.FormatSize < sizeof(KSDATARANGE) || item + range.FormatSize > end)
            break;
        const GUID& sub = range.SubFormat;
        const bool subFits = IsWaveFormatExDerived(sub) || sub == KSDATAFORMAT_SUBTYPE_PCM || sub == KSDATAFORMAT_SUBTYPE_WILDCARD;
        // The exact size match is what allows the copy below to read a whole KSDATARANGE_AUDIO.
        if (subFits && range.MajorFormat == KSDATAFORMAT_TYPE_AUDIO && range.FormatSize == sizeof(KSDATARANGE_AUDIO))
        {
            KSDATARANGE_AUDIO audio;
            std::memcpy(&audio, item, sizeof(audio));
            audioRanges.push_back(audio);
        }
        // Items follow each other on 8-byte boundaries.
        item += (range.FormatSize + 7) & ~7u;
    }
    return audioRanges;
}

ULONG CKsPin::GetFramingSize()
{
    ULONG returned = 0;
    KSPROPERTY request{KSPROPSETID_Connection, KSPROPERTY_CONNECTION_ALLOCATORFRAMING, KSPROPERTY_TYPE_GET};
    KSALLOCATOR_FRAMING framing{};
    // The plain framing property is tried first; a failed request or a frame size of 0 leads on to
    // the extended one.
    if (KsSyncIoctl(m_handle, IOCTL_KS_PROPERTY, &request, sizeof(request), &framing, sizeof(framing), &returned) &&
        framing.FrameSize != 0)
        return framing.FrameSize;
    // The extended framing: the smallest frame of the first item's range. A size of 0 counts
    // as none told.
    request.Id = KSPROPERTY_CONNECTION_ALLOCATORFRAMING_EX;
    KSALLOCATOR_FRAMING_EX extended{};
    if (KsSyncIoctl(m_handle, IOCTL_KS_PROPERTY, &request, sizeof(request), &extended, sizeof(extended), &returned) &&
        extended.CountItems > 0)
        return extended.FramingItem[0].FramingRange.Range.MinFrameSize;
    return 0;
}

BOOL CKsPin::SetState(KSSTATE state)
{
    if ((m_side != 0 && m_side != 1) || state < KSSTATE_STOP || state > KSSTATE_RUN || !IsValidHandle(m_handle))
        return FALSE;
    // Stored before the request goes out, so m_state is the state last asked for, whatever the
    // device answers. Submit reads it to mark preroll; GetState asks the device itself.
    m_state = state;
    KSPROPERTY request{KSPROPSETID_Connection, KSPROPERTY_CONNECTION_STATE, KSPROPERTY_TYPE_SET};
    ULONG value = state;
    ULONG returned = 0;
    return KsSyncIoctl(m_handle, IOCTL_KS_PROPERTY, &request, sizeof(request), &value, sizeof(value), &returned);
}

BOOL CKsPin::GetState(KSSTATE* state)
{
    if (!state || !IsValidHandle(m_handle))
        return FALSE;
    KSPROPERTY request{KSPROPSETID_Connection, KSPROPERTY_CONNECTION_STATE, KSPROPERTY_TYPE_GET};
    ULONG value = 0;
    ULONG returned = 0;
    if (!KsSyncIoctl(m_handle, IOCTL_KS_PROPERTY, &request, sizeof(request), &value, sizeof(value), &returned))
        return FALSE;
    *state = static_cast<KSSTATE>(value);
    return TRUE;
}

// KSRESET_END is sent only after KSRESET_BEGIN succeeded.
BOOL CKsPin::Reset()
{
    ULONG returned = 0;
    ULONG reset = KSRESET_BEGIN;
    if (!KsSyncIoctl(m_handle, IOCTL_KS_RESET_STATE, &reset, sizeof(reset), nullptr, 0, &returned))
        return FALSE;
    reset = KSRESET_END;
    return KsSyncIoctl(m_handle, IOCTL_KS_RESET_STATE, &reset, sizeof(reset), nullptr, 0, &returned);
}

BOOL CKsPin::Submit(ULONG i, bool read)
{
    if (i >= m_packets.size() || !IsValidHandle(m_handle))
        return FALSE;
    SKsPacket& packet = m_packets[i];
    // The header lives in the packet and not on the stack, because the request may still be using
    // it after this method returns.
    packet.header = KSSTREAM_HEADER{};
    // The header's own size (48 bytes in a 32-bit build, where pointers take 4).
    packet.header.Size = sizeof(KSSTREAM_HEADER);
    packet.header.PresentationTime.Numerator = 1;
    packet.header.PresentationTime.Denominator = 1;
    packet.header.FrameExtent = m_bufferLength;
    // A write declares the whole buffer as valid data, so the caller has to fill all
    // m_bufferLength bytes. A read starts at 0, as nothing has been recorded yet.
    packet.header.DataUsed = read ? 0 : m_bufferLength;
    packet.header.Data = packet.pData;
    if (!read)
    {
        packet.header.OptionsFlags = (m_bLooped ? KSSTREAM_HEADER_OPTIONSF_LOOPEDDATA : 0) |
                                     (m_state == KSSTATE_PAUSE ? KSSTREAM_HEADER_OPTIONSF_PREROLL : 0);
    }
    // Must come before the request: resetting afterwards could wipe out the signal of a request
    // that completed in between, and a waiter would then miss it.
    ResetEvent(packet.overlapped.hEvent);
    const BOOL ok = DeviceIoControl(m_handle, read ? IOCTL_KS_READ_STREAM : IOCTL_KS_WRITE_STREAM, nullptr, 0, &packet.header,
                                    sizeof(packet.header), nullptr, &packet.overlapped);
    // ERROR_IO_PENDING is the normal answer of an overlapped request and counts as taken.
    return ok || GetLastError() == ERROR_IO_PENDING;
}

BOOL CKsPin::Write(ULONG i)
{
    return Submit(i, false);
}

BOOL CKsPin::SubmitAll(bool read)
{
    BOOL ok = TRUE;
    // Submit stands left of the && so that the remaining packets are still queued after one fails.
    // Ascending order makes packet 0 the first to play or fill.
    for (ULONG i = 0; i < m_packets.size(); ++i)
        ok = Submit(i, read) && ok;
    return ok;
}

BOOL CKsPin::WriteAll()
{
    return SubmitAll(false);
}

BOOL CKsPin::Read(ULONG i)
{
    return Submit(i, true);
}

BOOL CKsPin::ReadAll()
{
    return SubmitAll(true);
}

DWORD CKsPin::WaitPacket(ULONG i, DWORD ms)
{
    if (i >= m_packets.size())
        return WAIT_FAILED;
    return WaitForSingleObject(m_packets[i].overlapped.hEvent, ms);
}

DWORD CKsPin::WaitAll(DWORD ms)
{
    // WaitForMultipleObjects takes at most MAXIMUM_WAIT_OBJECTS (64) handles, so a pin with more
    // packets can only be waited on packet by packet.
    if (m_packets.empty() || m_packets.size() > MAXIMUM_WAIT_OBJECTS)
        return WAIT_FAILED;
    HANDLE events[MAXIMUM_WAIT_OBJECTS];
    for (size_t i = 0; i < m_packets.size(); ++i)
        events[i] = m_packets[i].overlapped.hEvent;
    return WaitForMultipleObjects(static_cast<DWORD>(m_packets.size()), events, TRUE, ms);
}

BOOL CKsPin::PollPacket(ULONG i)
{
    // A zero timeout only tests the event. An index out of range gives WAIT_FAILED and so reads as
    // not complete.
    return WaitPacket(i, 0) == WAIT_OBJECT_0;
}

BOOL CKsPin::PollAll()
{
    return WaitAll(0) == WAIT_OBJECT_0;
}

void CKsPin::Close()
{
    if (!IsValidHandle(m_handle))
        return;
    // Skipped for a pin given up by its filter, which goes straight to closing the handle.
    if (m_pFilter)
    {
        SetState(KSSTATE_STOP);
        for (SKsPacket& packet : m_packets)
        {
            // Packets that were never queued have signalled events and pass without delay.
            if (packet.overlapped.hEvent && WaitForSingleObject(packet.overlapped.hEvent, kCloseWaitMs) != WAIT_OBJECT_0)
                break;
        }
    }
    // Closing the pin returns once the device has let go of every packet, so the buffers are
    // freed only after that, whether or not the waits above saw them all come back.
    CloseHandle(m_handle);
    // Marks the pin closed, so a second Close, such as the destructor's, returns at once.
    m_handle = INVALID_HANDLE_VALUE;
    FreePackets();
    m_alignOffset = 0;
}

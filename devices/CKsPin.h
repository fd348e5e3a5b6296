#pragma once

// CKsPin: a pin factory of a filter and, once created, the pin itself: its connection record
// (a KSPIN_CONNECT followed by a KSDATAFORMAT_WAVEFORMATEX), its state, and its packets, each a
// page-aligned buffer with its stream header and its request record (whose manual-reset event
// is set when the request completes).
// Ownership: owned by its filter; it owns its packets' buffers and events.
// Threads: made and closed on the engine's threads; once streaming runs, its packets are
// written and read by one thread at a time (the WDM device's streaming thread).

#include "CKsIrpTarget.h"
#include "Ks.h"

#include <atomic>
#include <vector>

class CKsFilter;

// One buffer of a pin.
struct SKsPacket
{
    BYTE* pAllocation = nullptr;  // from VirtualAlloc
    BYTE* pData = nullptr;        // the allocation start + the alignment offset
    KSSTREAM_HEADER header{};
    OVERLAPPED overlapped{};      // its event: manual reset, made signalled
};

class CKsPin : public CKsIrpTarget
{
public:
    // The connection record: a KSPIN_CONNECT, a KSDATAFORMAT_WAVEFORMATEX and room for the
    // extra bytes of an extensible wave format.
    static constexpr size_t kFormatExtraRoom = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    static constexpr size_t kConnectBytes = sizeof(KSPIN_CONNECT) + sizeof(KSDATAFORMAT_WAVEFORMATEX) + kFormatExtraRoom;

    CKsPin(CKsFilter* filter, ULONG pinId);
    ~CKsPin() override;

    // Slot 1: fills the connection record; the base has none to fill and succeeds.
    virtual BOOL BuildConnect();

    // What enumeration found: the communication, the data flow and the data ranges (taken;
    // freed with CKsFilter::FreeMultiple).
    void SetPinInfo(ULONG communication, ULONG dataFlow, PKSMULTIPLE_ITEM dataRanges);
    void SetSide(int side)
    {
        m_side = side;
    }

    // [engine] never blocks. Copies the wave format into the connection record.
    BOOL SetFormat(const WAVEFORMATEX* format);
    // [engine] may block. Makes the packets (anew when their count changes, each with a new
    // event made signalled) and creates the pin on the filter (KsCreatePin).
    BOOL Create(ULONG packets, BOOL looped);
    // [engine] may block. The buffer length (minFrames rounded up to the framing size) and each
    // packet's memory (room for maxFrames too, plus the offset, in whole pages, zeroed).
    BOOL AllocateBuffers(ULONG minFrames, ULONG maxFrames, ULONG alignOffset);

    // [engine] may block. Render and capture pins, states 0..3, an open pin.
    BOOL SetState(KSSTATE state);
    BOOL GetState(KSSTATE* state);
    // [engine] may block. KSRESET_BEGIN, then KSRESET_END.
    BOOL Reset();

    // [audio] never blocks. Queues packet i for playing (its whole buffer; preroll while the
    // pin pauses) or for recording: nonzero when the pin took it.
    BOOL Write(ULONG i);
    BOOL WriteAll();
    BOOL Read(ULONG i);
    BOOL ReadAll();
    // [audio] may block up to ms. WAIT_OBJECT_0 when the packet (all packets) completed.
    DWORD WaitPacket(ULONG i, DWORD ms);
    DWORD WaitAll(DWORD ms);
    // [audio] never blocks. Whether the packet (every packet) completed.
    BOOL PollPacket(ULONG i);
    BOOL PollAll();

    // [engine] never blocks. The audio data ranges among the pin's data ranges (audio major
    // format, the audio range's size, a sub-format of a wave format tag, PCM or wildcard), in
    // their order; the walk stops at a range that does not fit the list.
    std::vector<KSDATARANGE_AUDIO> GetAudioDataRanges() const;

    // [engine] may block. The framing size of the open pin in bytes, 0 when it tells none.
    ULONG GetFramingSize();
    // [engine] may block. Stops the pin, waits up to 2000 ms for each packet (giving up at the
    // first that does not come), closes the pin (which returns once the device has let go of
    // every packet), then frees the packets. A pin given up by its filter only closes and frees:
    // its filter and the layer may be gone by then.
    void Close();
    // [engine] never blocks. The pin no longer belongs to its filter (CKsFilter::GiveUpPin).
    void LeaveFilter()
    {
        m_pFilter = nullptr;
    }

    // The buffer length for minFrames frames of blockAlign bytes, rounded up to the framing.
    static ULONG BufferLengthFor(ULONG minFrames, ULONG blockAlign, ULONG framing);

    CKsFilter* GetFilter() const
    {
        return m_pFilter;
    }
    ULONG GetPinId() const
    {
        return m_pinId;
    }
    ULONG GetCommunication() const
    {
        return m_communication;
    }
    ULONG GetDataFlow() const
    {
        return m_dataFlow;
    }
    int GetSide() const
    {
        return m_side;
    }
    KSSTATE GetCurrentState() const
    {
        return m_state;
    }
    const KSMULTIPLE_ITEM* GetDataRanges() const
    {
        return m_pDataRanges;
    }
    ULONG GetBufferLength() const
    {
        return m_bufferLength;
    }
    ULONG GetPacketCount() const
    {
        return static_cast<ULONG>(m_packets.size());
    }
    BYTE* GetPacketData(ULONG i)
    {
        return m_packets[i].pData;
    }
    HANDLE GetPacketEvent(ULONG i)
    {
        return m_packets[i].overlapped.hEvent;
    }
    KSSTREAM_HEADER* GetPacketHeader(ULONG i)
    {
        return &m_packets[i].header;
    }
    OVERLAPPED* GetPacketOverlapped(ULONG i)
    {
        return &m_packets[i].overlapped;
    }
    const KSDATAFORMAT_WAVEFORMATEX* GetFormat() const;

protected:
    // The connection record; allocated by the derived pin.
    KSPIN_CONNECT* m_pConnect = nullptr;
    BOOL m_bLooped = FALSE;

private:
    void FreePackets();
    BOOL Submit(ULONG i, bool read);
    BOOL SubmitAll(bool read);

    CKsFilter* m_pFilter;  // null once given up by its filter
    const ULONG m_pinId;
    ULONG m_communication = 0;
    ULONG m_dataFlow = 0;
    int m_side = -1;
    std::atomic<KSSTATE> m_state{KSSTATE_STOP};  // set by the device's caller, read by its thread
    PKSMULTIPLE_ITEM m_pDataRanges = nullptr;
    ULONG m_bufferLength = 0;
    ULONG m_alignOffset = 0;
    std::vector<SKsPacket> m_packets;
};

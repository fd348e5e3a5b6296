/*
 * Connects the program to a ReWire panel through a mailslot for outgoing messages, a shared memory
 * block and a pair of request and acknowledge events. Initialize opens these, Start launches a
 * thread that waits for requests, and each request is read from the block, applied to the engine
 * and rendered back into the block in chunks before the acknowledge event is set. What the thread
 * needs lives in an SServer counted separately from the device, so a thread that does not end in
 * time can outlive it. Stop has to succeed before the server's handles and staging are freed from
 * the device's side.
 */
#include "CRewireDevice.h"

#include "CAppConfig.h"
#include "CNivoBufferFactory.h"
#include "FileApi.h"
#include "FileMapping.h"
#include "IAudioTransport.h"
#include "ResStrings.h"
#include "RewireHostCommand.h"
#include "Synch.h"
#include "Threads.h"

#include <algorithm>
#include <cstring>

namespace
{
    constexpr char16_t kMailslotName[] = u"\\\\.\\mailslot\\mv 2";
    constexpr char16_t kMappingName[] = u"Mv2Mapping";
    constexpr char16_t kRequestName[] = u"Mv2DataReq";
    constexpr char16_t kAckName[] = u"Mv2DataAck";
    constexpr DWORD kWaitSliceMs = 100;
    constexpr DWORD kRewireStopWaitMs = 10000;
    constexpr int kProfileLength = 2048;

    // The code fills the first two bytes of a message. kMsgStreaming is the one sent even during a
    // host command, with state 1 from Start and 2 from Stop.
    enum EMessage : WORD
    {
        kMsgPosition = 11,
        kMsgLoop = 14,
        kMsgPlay = 15,
        kMsgStop = 16,
        kMsgStreaming = 255,
    };

    LONG ReadLong(const BYTE* pBlock, DWORD dwOffset)
    {
        // Copied bytewise, so the offset needs no particular alignment.
        LONG value;
        std::memcpy(&value, pBlock + dwOffset, sizeof(value));
        return value;
    }

    void WriteLong(BYTE* pBlock, DWORD dwOffset, LONG value)
    {
        std::memcpy(pBlock + dwOffset, &value, sizeof(value));
    }
}

CRewireDevice::CRewireDevice(IAudioTransport* pTransport, CAppConfig* pConfig)
    : m_pTransport(pTransport), m_pConfig(pConfig), m_hMailslot(INVALID_HANDLE_VALUE), m_pServer(new SServer)
{
    // The server block is a separate heap object because the thread may still use it after the
    // device is gone; the device gives up its own share in the destructor.
    m_pServer->pDevice = this;
    m_pServer->pTransport = pTransport;
    m_pServer->pConfig = pConfig;
    // Within the constructor this runs this class's Open, not an override. It only fills in the
    // default format.
    Open(44100, 32, 0);
}

CRewireDevice::~CRewireDevice()
{
    // The panel device shuts down first (the thread calls its operations); this is the rest.
    Shutdown(0);
    // Still set when Shutdown returned early on a failed Stop. The mailslot is closed then, but
    // the server's handles are left to the thread.
    if (m_bInitialised)
        CloseConnection();
    ReleaseServer(m_pServer);
}

// Each rate owns four capability bits in table order: 48000 is entry 3 and gives 0xF000. An
// unknown rate falls back to 44100 and its bits, so the rate handed out is one of the table's.
DWORD CRewireDevice::CapsOfRate(LONG lRate, LONG* plRate)
{
    static constexpr LONG kRates[6] = {11025, 22050, 44100, 48000, 88200, 96000};
    for (int i = 0; i < 6; ++i)
    {
        if (kRates[i] == lRate)
        {
            *plRate = lRate;
            return 0xFu << (4 * i);
        }
    }
    *plRate = 44100;
    return 0xF00;
}

HRESULT CRewireDevice::EnumDevices(IEnumAudioDeviceCallback* pList, int isInput)
{
    if (!pList)
        return E_POINTER;
    // Only output is offered: a request for inputs succeeds and adds nothing.
    if (isInput)
        return S_OK;
    const CString strName = LoadResString(GetDeviceNameId());
    const DeviceProfile profile{};
    pList->AddDevice(&GUID_NULL, strName, m_pServer->dwCaps.load(), strName, &profile);
    return S_OK;
}

HRESULT CRewireDevice::Initialize()
{
    if (m_bInitialised)
        return S_OK;
    // A device whose thread a Stop gave up on opens nothing again.
    if (m_bThreadHung)
        return E_FAIL;
    SServer& server = *m_pServer;
    // Both events are auto-reset, so one signal ends one wait. CreateEvent opens an existing event
    // of that name, while the mailslot and the mapping below must already exist.
    server.hRequest = CreateEvent(nullptr, FALSE, FALSE, kRequestName);
    server.hAck = CreateEvent(nullptr, FALSE, FALSE, kAckName);
    m_hMailslot = CreateFile(kMailslotName, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    server.hMapping = OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, kMappingName);
    if (server.hMapping)
        server.pView = static_cast<BYTE*>(MapViewOfFile(server.hMapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    // A mapping smaller than the block is refused: the host is outside input.
    MEMORY_BASIC_INFORMATION info{};
    const bool bWhole = server.pView && VirtualQuery(server.pView, &info, sizeof(info)) == sizeof(info) && info.RegionSize >= kLayoutBytes;
    // CloseConnection clears the flag again, so a failed attempt leaves nothing open and
    // Initialize can be called once more.
    m_bInitialised = TRUE;
    if (!server.hRequest || !server.hAck || m_hMailslot == INVALID_HANDLE_VALUE || !bWhole)
    {
        CloseConnection();
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CRewireDevice::Shutdown(int)
{
    if (!m_bInitialised)
        return S_OK;
    // When Stop gives up on the thread, the connection stays as it is. A second Shutdown finds no
    // thread handle, passes Stop and closes the mailslot.
    const HRESULT hr = Stop();
    if (FAILED(hr))
        return hr;
    CloseConnection();
    return S_OK;
}

void CRewireDevice::CloseConnection()
{
    // A hung thread may still touch the view and the events; its ReleaseServer closes them.
    if (!m_bThreadHung)
        CloseServerHandles(m_pServer);
    if (m_hMailslot != INVALID_HANDLE_VALUE)
        CloseHandle(m_hMailslot);
    m_hMailslot = INVALID_HANDLE_VALUE;
    m_bInitialised = FALSE;
}

// Handles are set to null once closed, because ReleaseServer calls this again after
// CloseConnection has.
void CRewireDevice::CloseServerHandles(SServer* pServer)
{
    if (pServer->pView)
        UnmapViewOfFile(pServer->pView);
    pServer->pView = nullptr;
    for (HANDLE* ph : {&pServer->hMapping, &pServer->hRequest, &pServer->hAck})
    {
        if (*ph)
            CloseHandle(*ph);
        *ph = nullptr;
    }
}

void CRewireDevice::ReleaseServer(SServer* pServer)
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last owner. With
    // device and thread both holding on, the first to leave sees 2 and frees nothing.
    if (pServer->lOwners.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    CloseServerHandles(pServer);
    FreeStaging(pServer);
    delete pServer;
}

// Ends with all blocks or none: a failed allocation frees those already made. A block that is
// already there is kept. Pair 0 has no staging, as the main mix is rendered straight into the
// shared block.
HRESULT CRewireDevice::ReserveStaging(SServer* pServer)
{
    CNivoBufferFactory& factory = CNivoBufferFactory::Instance();
    for (int nPair = 1; nPair < kPairCount; ++nPair)
    {
        DWORD& dwBlock = pServer->staging.blocks[nPair];
        // Eight bytes a frame: two channels of 32-bit float.
        if (dwBlock == 0 && FAILED(factory.AllocHandle(static_cast<ULONG>(kMaxChunkFrames) * 8, &dwBlock)))
        {
            dwBlock = 0;
            FreeStaging(pServer);
            return E_OUTOFMEMORY;
        }
    }
    return S_OK;
}

void CRewireDevice::FreeStaging(SServer* pServer)
{
    for (DWORD& dwBlock : pServer->staging.blocks)
    {
        if (dwBlock != 0)
            CNivoBufferFactory::Instance().FreeHandle(dwBlock);
        dwBlock = 0;
    }
}

// Opens no hardware, only records the format. Bits are rounded up to whole bytes: 32 bits give a
// block of 8 and, at 44100, 352800 bytes a second; 24 bits give a block of 6.
HRESULT CRewireDevice::Open(int rate, int bits, int)
{
    m_format.wFormatTag = WAVE_FORMAT_PCM;
    m_format.nChannels = 2;
    m_format.nSamplesPerSec = static_cast<DWORD>(rate);
    m_format.wBitsPerSample = static_cast<WORD>(bits);
    m_format.nBlockAlign = static_cast<WORD>((bits + 7) / 8 * 2);
    m_format.nAvgBytesPerSec = m_format.nBlockAlign * m_format.nSamplesPerSec;
    m_format.cbSize = 0;
    m_lOpenRate.store(rate, std::memory_order_release);
    return S_OK;
}

HRESULT CRewireDevice::GetBufferSize(int* pSize)
{
    if (!pSize)
        return E_POINTER;
    *pSize = 16384;
    return S_OK;
}

HRESULT CRewireDevice::GetDeviceInfo(GUID* pId, CString* pName, int, unsigned* pCaps, DeviceProfile* pProfile)
{
    if (pId)
        *pId = GUID_NULL;
    if (pName)
        *pName = LoadResString(GetDeviceNameId());
    if (pCaps)
        *pCaps = m_pServer->dwCaps.load();
    if (pProfile)
    {
        // Minimum, maximum and grain are equal, which leaves one buffer length to choose at every
        // rate.
        for (int i = 0; i < 24; ++i)
            pProfile->Min[i] = pProfile->Max[i] = pProfile->Grain[i] = kProfileLength;
        pProfile->MaxChannels = 2;
        pProfile->InterleaveChoice = 0;
    }
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Messages

HRESULT CRewireDevice::SendMessage(WORD wCode, BYTE bState, LONG lFirst, LONG lSecond, BYTE bOn, bool bCounted)
{
    // Without a mailslot the message is dropped and counts as sent, so the engine can notify a
    // device that is not connected.
    if (m_hMailslot == INVALID_HANDLE_VALUE)
        return S_OK;
    // The host's own commands are not echoed back to it.
    if (bCounted && GetRewireHostCommandDepth() > 0)
        return S_OK;
    // Layout: code at 0, state at 2 and 3 for streaming messages only, the two values at 4 and 8,
    // the on flag at 12. The rest stays zero.
    BYTE message[24] = {};
    std::memcpy(message, &wCode, sizeof(wCode));
    if (wCode == kMsgStreaming)
    {
        message[2] = 0xD5;
        message[3] = bState;
    }
    std::memcpy(message + 4, &lFirst, sizeof(lFirst));
    std::memcpy(message + 8, &lSecond, sizeof(lSecond));
    message[12] = bOn;
    DWORD dwWritten = 0;
    if (!WriteFile(m_hMailslot, message, sizeof(message), &dwWritten, nullptr) || dwWritten != sizeof(message))
        return E_FAIL;
    return S_OK;
}

HRESULT CRewireDevice::NotifyPlay()
{
    return SendMessage(kMsgPlay, 0, 0, 0, 0, true);
}

HRESULT CRewireDevice::NotifyStop()
{
    return SendMessage(kMsgStop, 0, 0, 0, 0, true);
}

HRESULT CRewireDevice::NotifyPosition(LONG lTick)
{
    // While the transport plays, position changes are not sent, and S_FALSE tells that nothing
    // was.
    if (m_pTransport && m_pTransport->IsPlaying())
        return S_FALSE;
    // The host counts 16 units to a tick: tick 960 goes out as 15360. ApplyHostState divides by 16
    // on the way in.
    return SendMessage(kMsgPosition, 0, lTick * 16, 0, 0, true);
}

HRESULT CRewireDevice::SendPanelMessage(LONG lStartTick, LONG lEndTick, BOOL bOn)
{
    return SendMessage(kMsgLoop, 0, lStartTick * 16, lEndTick * 16, bOn ? 1 : 0, true);
}

// ---------------------------------------------------------------------------------------------
// Streaming

HRESULT CRewireDevice::Start()
{
    if (m_hThread)
        return S_OK;
    if (m_bThreadHung)
        return E_FAIL;
    // The pairs' staging: the streaming thread allocates nothing.
    const HRESULT hr = ReserveStaging(m_pServer);
    if (FAILED(hr))
        return hr;
    SendMessage(kMsgStreaming, 1, 0, 0, 0, false);
    m_pServer->lStop.store(0);
    // The thread's share is counted before the thread exists, as the thread gives it up itself
    // when it ends. If creation fails, it is taken back below; the device's own share keeps the
    // block alive.
    m_pServer->lOwners.fetch_add(1, std::memory_order_acq_rel);
    m_hThread = CreateThread(nullptr, 0, ThreadProc, m_pServer, CREATE_SUSPENDED, nullptr);
    if (!m_hThread)
    {
        m_pServer->lOwners.fetch_sub(1, std::memory_order_acq_rel);
        FreeStaging(m_pServer);
        return E_FAIL;
    }
    // The thread is created suspended so that it runs at this priority from its first instruction.
    SetThreadPriority(m_hThread, THREAD_PRIORITY_TIME_CRITICAL);
    ResumeThread(m_hThread);
    return S_OK;
}

HRESULT CRewireDevice::Stop()
{
    if (m_hThread)
    {
        // Raised before the event is pulsed, so a thread woken by the pulse already sees the stop
        // and does not take it for a request.
        ++m_pServer->lStop;
        if (m_pServer->hRequest)
            PulseEvent(m_pServer->hRequest);
        // The thread checks the counter at least every 100 ms.
        const DWORD dwWait = WaitForSingleObject(m_hThread, kRewireStopWaitMs);
        // Closing the handle does not end the thread; it only means that a later Stop finds
        // nothing to wait for.
        CloseHandle(m_hThread);
        m_hThread = nullptr;
        if (dwWait != WAIT_OBJECT_0)
        {
            // A request that never ended: the thread keeps its block (the events and the view
            // stay open under it) and frees it when it ends; it calls this device no more.
            m_bThreadHung = TRUE;
            return E_FAIL;
        }
        // Reached only once the thread has ended, so no render can still be using the staging
        // blocks.
        FreeStaging(m_pServer);
        SendMessage(kMsgStreaming, 2, 0, 0, 0, false);
    }
    return S_OK;
}

DWORD WINAPI CRewireDevice::ThreadProc(LPVOID pParameter)
{
    // The thread gets the server block and not the device, and releasing its share must be its
    // last use of the block.
    auto* pServer = static_cast<SServer*>(pParameter);
    RunThread(pServer);
    ReleaseServer(pServer);
    return 0;
}

void CRewireDevice::RunThread(SServer* pServer)
{
    while (pServer->lStop.load(std::memory_order_acquire) == 0)
    {
        const DWORD dwWait = WaitForSingleObject(pServer->hRequest, kWaitSliceMs);
        // Checked again after the wait, because Stop wakes the thread through the same event as a
        // request. A timeout just starts the next round.
        if (pServer->lStop.load(std::memory_order_acquire) != 0)
            break;
        if (dwWait == WAIT_OBJECT_0)
            ServeRequest(pServer);
    }
}

void CRewireDevice::ReadBlock(SServer* pServer)
{
    // The header once: the host may write the block while the request is served.
    const BYTE* pView = pServer->pView;
    SHostBlock& b = pServer->block;
    std::memcpy(b.enableMask, pView + kEnableMask, sizeof(b.enableMask));
    b.songPosition = ReadLong(pView, kSongPosition);
    b.frames = ReadLong(pView, kFramesRequested);
    b.hostState = ReadLong(pView, kHostState);
    b.tempo = ReadLong(pView, kTempo);
    b.numerator = ReadLong(pView, kMeterNumerator);
    b.denominator = ReadLong(pView, kMeterDenominator);
    b.loopStart = ReadLong(pView, kLoopStart);
    b.loopEnd = ReadLong(pView, kLoopEnd);
    b.loopOn = ReadLong(pView, kLoopOn);
    b.sampleRate = ReadLong(pView, kSampleRate);
    // More frames than a pair holds render nothing.
    if (b.frames < 0 || b.frames > kMaxFrames)
        b.frames = 0;
    // The count comes from shared memory and is limited to the size of the local event array.
    b.eventCount = std::clamp<LONG>(ReadLong(pView, kEventCount), 0, kMaxEvents);
    for (LONG i = 0; i < b.eventCount; ++i)
    {
        // An event takes 8 bytes, offset first and message 4 bytes later. Offsets are held inside
        // the block: with 512 frames, 600 becomes 511; with no frames it becomes 0.
        b.events[i].offset = std::clamp<LONG>(ReadLong(pView, kEvents + 8 * static_cast<DWORD>(i)), 0, std::max<LONG>(0, b.frames - 1));
        b.events[i].message = static_cast<DWORD>(ReadLong(pView, kEvents + 8 * static_cast<DWORD>(i) + 4));
    }
}

HRESULT CRewireDevice::ServeRequest(SServer* pServer)
{
    IAudioTransport* pTransport = pServer->pTransport;
    if (!pTransport || !pServer->pConfig)
        return E_UNEXPECTED;
    if (!pServer->pView)
        return S_OK;
    ReadBlock(pServer);
    const SHostBlock& block = pServer->block;
    // The device is called only while nobody asked the thread to stop: once a Stop gave up on
    // it, the device may be gone. A request left unfinished so is not acknowledged.
    auto stopped = [pServer] { return pServer->lStop.load(std::memory_order_acquire) != 0; };
    // The host's block in chunks of the decimation time (the most a chunk holds when it is out of range).
    const LONG lFrames = block.frames;
    // 10 ms at 44100 gives 441 frames; 100 ms would give 4410 and falls back to the maximum. The
    // size is worked out before the host's rate is looked at, so a new rate changes it from the
    // next request on.
    LONG lChunk = static_cast<LONG>(static_cast<LONGLONG>(pServer->pConfig->GetRewireDecimationMS()) * pServer->lRate.load() / 1000);
    if (lChunk <= 0 || lChunk > 2047)
        lChunk = kMaxChunkFrames;
    if (stopped())
        return S_FALSE;
    CMidiDoc* pDocument = pServer->pDevice->GetDocument();
    // The host's state once, then the block chunk by chunk.
    HRESULT hr = S_OK;
    bool bApplied = false;
    LONG lOffset = 0;
    LONG lNextEvent = 0;
    // The second condition lets a request for no frames through once, so that the host's state is
    // still applied.
    while (lOffset < lFrames || !bApplied)
    {
        const LONG lCount = std::min(lChunk, lFrames - lOffset);
        if (!bApplied)
        {
            // Offline: nothing. A changed host rate resets the engine; the host's state is applied.
            if (pTransport->IsOffline())
                return S_FALSE;
            LONG lRate = 0;
            const DWORD dwCaps = CapsOfRate(block.sampleRate, &lRate);
            if (lRate != pServer->lRate.load())
            {
                pServer->lRate.store(lRate);
                pServer->dwCaps.store(dwCaps);
                pTransport->RequestReset();
            }
            if (stopped())
                return S_FALSE;
            hr = pServer->pDevice->ApplyHostState(pDocument, block);
            if (FAILED(hr))
                return hr;
            bApplied = true;
        }
        // The host's MIDI events of the chunk go to the transport.
        if (block.eventCount > 0 && lCount > 0)
        {
            const LONGLONG llRendered = std::max<LONGLONG>(0, pTransport->GetRenderedSamples());
            const LONG lRate = pServer->lRate.load();
            // Events are taken in stored order, so a later offset holds back those behind it. With
            // 441-frame chunks and offsets 500 then 100, both wait for the second chunk: the first
            // lands at 59, the other is late and moves to 0.
            while (lNextEvent < block.eventCount && block.events[lNextEvent].offset < lOffset + lCount)
            {
                const LONG lRelative = std::max<LONG>(0, block.events[lNextEvent].offset - lOffset);
                // Milliseconds since rendering began: 44100 samples rendered plus 441 at 44100
                // give 1010. The rate was checked against CapsOfRate's table above, so it is not
                // zero.
                const LONG lTime = static_cast<LONG>((llRendered + lRelative) * 1000 / lRate);
                pTransport->DispatchReWireMidi(block.events[lNextEvent].message, lTime);
                ++lNextEvent;
            }
            // Clears the count in the shared block once the last event is dispatched; the local
            // copy still drives this loop.
            if (lNextEvent >= block.eventCount)
                WriteLong(pServer->pView, kEventCount, 0);
        }
        // The chunk is rendered.
        if (stopped())
            return S_FALSE;
        // A failed chunk does not end the loop: the next ones are still rendered, the request is
        // acknowledged and the last chunk's result is returned.
        hr = pServer->pDevice->RenderChunk(pDocument, pServer->pView, block, lCount, lOffset);
        lOffset += lCount;
        // Ends the single pass of a request without frames, which would otherwise be over at the
        // loop condition anyway.
        if (lCount <= 0)
            break;
    }
    // The host is told the block is done.
    SetEvent(pServer->hAck);
    return hr;
}

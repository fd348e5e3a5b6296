#include "CRewireDevice.h"

#include "CAppConfig.h"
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
    constexpr DWORD kStopWaitMs = 10000;
    constexpr LONG kDefaultChunk = 2048;
    constexpr int kProfileLength = 2048;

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
    : m_pTransport(pTransport), m_pConfig(pConfig), m_hMailslot(INVALID_HANDLE_VALUE)
{
    Open(44100, 32, 0);
}

CRewireDevice::~CRewireDevice()
{
    // The panel device shuts down first (the thread calls its operations); this is the rest.
    Shutdown(0);
}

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
    if (isInput)
        return S_OK;
    const CString strName = LoadResString(GetDeviceNameId());
    const DeviceProfile profile{};
    pList->AddDevice(&GUID_NULL, strName, m_dwCaps, strName, &profile);
    return S_OK;
}

HRESULT CRewireDevice::Initialize()
{
    if (m_bInitialised)
        return S_OK;
    m_hRequest = CreateEvent(nullptr, FALSE, FALSE, kRequestName);
    m_hAck = CreateEvent(nullptr, FALSE, FALSE, kAckName);
    m_hMailslot = CreateFile(kMailslotName, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    m_hMapping = OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, kMappingName);
    if (m_hMapping)
        m_pBlock = static_cast<BYTE*>(MapViewOfFile(m_hMapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    // A mapping smaller than the block is refused: the host is outside input.
    MEMORY_BASIC_INFORMATION info{};
    const bool bWhole = m_pBlock && VirtualQuery(m_pBlock, &info, sizeof(info)) == sizeof(info) && info.RegionSize >= kLayoutBytes;
    if (!m_hRequest || !m_hAck || m_hMailslot == INVALID_HANDLE_VALUE || !bWhole)
    {
        m_bInitialised = TRUE;  // so that Shutdown releases what was made
        Shutdown(0);
        return E_FAIL;
    }
    m_bInitialised = TRUE;
    return S_OK;
}

HRESULT CRewireDevice::Shutdown(int)
{
    if (!m_bInitialised)
        return S_OK;
    const HRESULT hr = Stop();
    if (FAILED(hr) || m_bThreadHung)
        return FAILED(hr) ? hr : E_FAIL;
    if (m_pBlock)
        UnmapViewOfFile(m_pBlock);
    m_pBlock = nullptr;
    for (HANDLE* ph : {&m_hMapping, &m_hRequest, &m_hAck})
    {
        if (*ph)
            CloseHandle(*ph);
        *ph = nullptr;
    }
    if (m_hMailslot != INVALID_HANDLE_VALUE)
        CloseHandle(m_hMailslot);
    m_hMailslot = INVALID_HANDLE_VALUE;
    m_bInitialised = FALSE;
    return S_OK;
}

HRESULT CRewireDevice::Open(int rate, int bits, int)
{
    m_format.wFormatTag = WAVE_FORMAT_PCM;
    m_format.nChannels = 2;
    m_format.nSamplesPerSec = static_cast<DWORD>(rate);
    m_format.wBitsPerSample = static_cast<WORD>(bits);
    m_format.nBlockAlign = static_cast<WORD>((bits + 7) / 8 * 2);
    m_format.nAvgBytesPerSec = m_format.nBlockAlign * m_format.nSamplesPerSec;
    m_format.cbSize = 0;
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
        *pCaps = m_dwCaps;
    if (pProfile)
    {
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
    if (m_hMailslot == INVALID_HANDLE_VALUE)
        return S_OK;
    // The host's own commands are not echoed back to it.
    if (bCounted && GetRewireHostCommandDepth() > 0)
        return S_OK;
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
    if (m_pTransport && m_pTransport->IsPlaying())
        return S_FALSE;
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
    SendMessage(kMsgStreaming, 1, 0, 0, 0, false);
    m_lStop.store(0);
    m_hThread = CreateThread(nullptr, 0, ThreadProc, this, CREATE_SUSPENDED, nullptr);
    if (!m_hThread)
        return E_FAIL;
    SetThreadPriority(m_hThread, THREAD_PRIORITY_TIME_CRITICAL);
    ResumeThread(m_hThread);
    return S_OK;
}

HRESULT CRewireDevice::Stop()
{
    if (m_hThread)
    {
        ++m_lStop;
        if (m_hRequest)
            PulseEvent(m_hRequest);
        // The thread checks the counter at least every 100 ms.
        const DWORD dwWait = WaitForSingleObject(m_hThread, kStopWaitMs);
        CloseHandle(m_hThread);
        m_hThread = nullptr;
        if (dwWait != WAIT_OBJECT_0)
        {
            // A request that never ended: the block and the events stay mapped and open under it.
            m_bThreadHung = TRUE;
            return E_FAIL;
        }
        SendMessage(kMsgStreaming, 2, 0, 0, 0, false);
    }
    return S_OK;
}

DWORD WINAPI CRewireDevice::ThreadProc(LPVOID pParameter)
{
    static_cast<CRewireDevice*>(pParameter)->RunThread();
    return 0;
}

void CRewireDevice::RunThread()
{
    while (m_lStop.load(std::memory_order_acquire) == 0)
    {
        const DWORD dwWait = WaitForSingleObject(m_hRequest, kWaitSliceMs);
        if (m_lStop.load(std::memory_order_acquire) != 0)
            break;
        if (dwWait == WAIT_OBJECT_0)
            ServeRequest();
    }
}

void CRewireDevice::ReadBlock()
{
    // The header once: the host may write the block while the request is served.
    SHostBlock& b = m_block;
    std::memcpy(b.enableMask, m_pBlock + kEnableMask, sizeof(b.enableMask));
    b.songPosition = ReadLong(m_pBlock, kSongPosition);
    b.frames = ReadLong(m_pBlock, kFramesRequested);
    b.hostState = ReadLong(m_pBlock, kHostState);
    b.tempo = ReadLong(m_pBlock, kTempo);
    b.numerator = ReadLong(m_pBlock, kMeterNumerator);
    b.denominator = ReadLong(m_pBlock, kMeterDenominator);
    b.loopStart = ReadLong(m_pBlock, kLoopStart);
    b.loopEnd = ReadLong(m_pBlock, kLoopEnd);
    b.loopOn = ReadLong(m_pBlock, kLoopOn);
    b.sampleRate = ReadLong(m_pBlock, kSampleRate);
    // More frames than a pair holds render nothing.
    if (b.frames < 0 || b.frames > kMaxFrames)
        b.frames = 0;
    b.eventCount = std::clamp<LONG>(ReadLong(m_pBlock, kEventCount), 0, kMaxEvents);
    for (LONG i = 0; i < b.eventCount; ++i)
    {
        b.events[i].offset = std::clamp<LONG>(ReadLong(m_pBlock, kEvents + 8 * static_cast<DWORD>(i)), 0, std::max<LONG>(0, b.frames - 1));
        b.events[i].message = static_cast<DWORD>(ReadLong(m_pBlock, kEvents + 8 * static_cast<DWORD>(i) + 4));
    }
}

HRESULT CRewireDevice::ServeRequest()
{
    if (!m_pTransport || !m_pConfig)
        return E_UNEXPECTED;
    if (!m_pBlock)
        return S_OK;
    ReadBlock();
    // 1.
    const LONG lFrames = m_block.frames;
    LONG lChunk = static_cast<LONG>(static_cast<LONGLONG>(m_pConfig->GetRewireDecimationMS()) * m_lRate / 1000);
    if (lChunk <= 0 || lChunk > 2047)
        lChunk = kDefaultChunk;
    CMidiDoc* pDocument = GetDocument();
    // 2. to 5.
    HRESULT hr = S_OK;
    bool bApplied = false;
    LONG lOffset = 0;
    LONG lNextEvent = 0;
    while (lOffset < lFrames || !bApplied)
    {
        const LONG lCount = std::min(lChunk, lFrames - lOffset);
        if (!bApplied)
        {
            // 3.
            if (m_pTransport->IsOffline())
                return S_FALSE;
            LONG lRate = 0;
            const DWORD dwCaps = CapsOfRate(m_block.sampleRate, &lRate);
            if (lRate != m_lRate)
            {
                m_lRate = lRate;
                m_dwCaps = dwCaps;
                m_pTransport->RequestReset();
            }
            hr = ApplyHostState(pDocument, m_block);
            if (FAILED(hr))
                return hr;
            bApplied = true;
        }
        // 4.
        if (m_block.eventCount > 0 && lCount > 0)
        {
            const LONGLONG llRendered = std::max<LONGLONG>(0, m_pTransport->GetRenderedSamples());
            while (lNextEvent < m_block.eventCount && m_block.events[lNextEvent].offset < lOffset + lCount)
            {
                const LONG lRelative = std::max<LONG>(0, m_block.events[lNextEvent].offset - lOffset);
                const LONG lTime = static_cast<LONG>((llRendered + lRelative) * 1000 / m_lRate);
                m_pTransport->DispatchReWireMidi(m_block.events[lNextEvent].message, lTime);
                ++lNextEvent;
            }
            if (lNextEvent >= m_block.eventCount)
                WriteLong(m_pBlock, kEventCount, 0);
        }
        // 5.
        hr = RenderChunk(pDocument, m_pBlock, m_block, lCount, lOffset);
        lOffset += lCount;
        if (lCount <= 0)
            break;
    }
    // 6.
    SetEvent(m_hAck);
    return hr;
}

// CTethraDevice: carrying out the device's requests (reposition, play, stop, loop, changed
// event information) on the host's transport. Only the idle thread does this, outside the
// filter lock: a transport write may wait for the host to take it (up to about 2 s).

#include "CTethraDevice.h"

#include "CReWireSystem.h"
#include "TethraOrbiSynthContext.h"

#include <vector>

namespace Tethra
{
namespace
{
constexpr int kReadBacks = 20;
constexpr DWORD kReadBackMs = 100;

// A host time of format ticks x 65536 (a host answering in ticks is scaled).
BOOL ReadTime(IVirelTransport* pTransport, LONG kind, LONGLONG* pValue)
{
    NivoTime time{};
    time.format = NIVO_TIME_TICKS_FIXED;
    if (FAILED(pTransport->GetTransportTime(kind, &time)))
        return FALSE;
    *pValue = time.format == NIVO_TIME_TICKS_FIXED ? time.ticksFixed : static_cast<LONGLONG>(time.ticks) << 16;
    return TRUE;
}
} // namespace

HRESULT CTethraDevice::WriteTransportState(IVirelTransport* pTransport, LONG kind, LONG value, BOOL bWait)
{
    const HRESULT hr = pTransport->SetTransportState(kind, value);
    if (FAILED(hr) || !bWait)
        return hr;
    for (int i = 0; i < kReadBacks; ++i)
    {
        LONG current = 0;
        if (SUCCEEDED(pTransport->GetTransportState(kind, &current)) && current == value)
            break;
        if (i + 1 < kReadBacks)
            Sleep(kReadBackMs);
    }
    return hr;
}

HRESULT CTethraDevice::WriteTransportTime(IVirelTransport* pTransport, LONG kind, LONGLONG value, BOOL bWait)
{
    LONGLONG current = 0;
    if (ReadTime(pTransport, kind, &current) && current == value)
        return S_OK;
    NivoTime time{};
    time.format = NIVO_TIME_TICKS_FIXED;
    time.ticksFixed = value;
    const HRESULT hr = pTransport->SetTransportTime(kind, &time);
    if (FAILED(hr) || !bWait)
        return hr;
    for (int i = 0; i < kReadBacks; ++i)
    {
        if (ReadTime(pTransport, kind, &current) && current == value)
            break;
        if (i + 1 < kReadBacks)
            Sleep(kReadBackMs);
    }
    return hr;
}

void CTethraDevice::HandleLoopRequest(IVirelTransport* pTransport, const RWM2Event& request)
{
    const LONG start = request.request.lValue1;
    const LONG end = request.request.lValue2;
    const LONG on = request.request.bFlag != 0 ? 1 : 0;
    {
        CAutoLock lock(this);
        m_driveIn.lLoopStart = start;
        m_driveIn.lLoopEnd = end;
        m_driveIn.lLoopOn = on;
    }
    m_bLoopUpdate.store(TRUE);
    LONG recording = 0;
    if (SUCCEEDED(pTransport->GetTransportState(3, &recording)) && recording != 0)
    {
        // The host records: its loop stays as it is, and is read again at the next start.
        m_bLoopUpdate.store(FALSE);
        return;
    }
    LONG playing = 0, exists = 0;
    pTransport->GetTransportState(1, &playing);
    pTransport->GetTransportState(0, &exists);
    // The host takes new times only while it stands still.
    if (playing != 0)
        WriteTransportState(pTransport, 1, 0, TRUE);
    else if (exists != 0)
        WriteTransportState(pTransport, 0, 0, TRUE);
    // Never an end before the start on the host: the end first, unless the new end lies
    // before the current start.
    const LONGLONG newStart = static_cast<LONGLONG>(start) << kHostToDeviceShift;
    const LONGLONG newEnd = static_cast<LONGLONG>(end) << kHostToDeviceShift;
    LONGLONG currentStart = 0;
    if (ReadTime(pTransport, 1, &currentStart) && newEnd < currentStart)
    {
        WriteTransportTime(pTransport, 1, newStart, FALSE);
        WriteTransportTime(pTransport, 2, newEnd, FALSE);
    }
    else
    {
        WriteTransportTime(pTransport, 2, newEnd, FALSE);
        WriteTransportTime(pTransport, 1, newStart, FALSE);
    }
    pTransport->SetTransportState(5, on);
    if (playing != 0)
        pTransport->SetTransportState(1, 1);
    else if (exists != 0)
        pTransport->SetTransportState(0, 1);
    m_bLoopUpdate.store(FALSE);
    m_bSkipLoopRead.store(TRUE);
}

void CTethraDevice::HandleDeviceRequests()
{
    const RWM2Event* pRequests = nullptr;
    LONG count = 0;
    IVirelTransport* pTransport = nullptr;
    {
        // The queue is swapped out under the lock and handled outside it; Render fills the
        // other one meanwhile.
        CAutoLock lock(this);
        pRequests = m_aRequests[m_iFillingRequests];
        count = m_cRequests;
        m_iFillingRequests ^= 1;
        m_cRequests = 0;
        pTransport = m_pContext->GetHostTransport();
        if (pTransport != nullptr)
            pTransport->AddRef();
    }
    BOOL bEventInfoChanged = FALSE;
    for (LONG i = 0; i < count; ++i)
    {
        const RWM2Event& request = pRequests[i];
        if (request.wKind == RWM2_REQUEST_EVENT_INFO)
        {
            bEventInfoChanged = TRUE;
            continue;
        }
        if (pTransport == nullptr)
            continue;
        switch (request.wKind)
        {
        case RWM2_REQUEST_REPOSITION:
            WriteTransportTime(pTransport, 0, static_cast<LONGLONG>(request.request.lValue1) << kHostToDeviceShift, FALSE);
            break;
        case RWM2_REQUEST_PLAY:
            WriteTransportState(pTransport, 1, 1, FALSE);
            break;
        case RWM2_REQUEST_STOP:
            WriteTransportState(pTransport, 1, 0, FALSE);
            break;
        case RWM2_REQUEST_LOOP:
            HandleLoopRequest(pTransport, request);
            break;
        default:
            break;
        }
    }
    if (bEventInfoChanged)
        RereadEventInfoOfDevice();
    if (pTransport != nullptr)
        pTransport->Release();
}

void CTethraDevice::RereadEventInfoOfDevice()
{
    int index = -1;
    {
        CAutoLock lock(this);
        index = m_iDevice;
    }
    std::vector<CTethraDevice*> instances;
    m_system.CollectBoundInstances(index, &instances);
    for (CTethraDevice* pInstance : instances)
    {
        pInstance->ReadEventInfo();
        pInstance->ReleaseInstance();
    }
}
} // namespace Tethra

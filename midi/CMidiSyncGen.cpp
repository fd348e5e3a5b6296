#include "CMidiSyncGen.h"

#include "CAppConfig.h"
#include "CDebugLog.h"
#include "CMidiDoc.h"
#include "CTimer.h"
#include "IAudioTransport.h"
#include "IJovPersist.h"

#include <algorithm>

namespace
{
    constexpr DWORD kClock = 0xF8;
    constexpr DWORD kStart = 0xFA;
    constexpr DWORD kContinue = 0xFB;
    constexpr DWORD kStop = 0xFC;
    constexpr LONG kClocksPerSixteenth = 6;
    // A forward move larger than this within one timer period is a jump, not a tempo.
    constexpr LONG kJumpClocks = 24;
    // A backward move of this many clocks or fewer only pauses the clock.
    constexpr LONG kBackwardSlack = 5;

    LONG RoundUpToSixteenth(LONG lClocks)
    {
        return (lClocks + kClocksPerSixteenth - 1) / kClocksPerSixteenth * kClocksPerSixteenth;
    }
}

int CMidiSyncGen::s_nSuspendDepth = 0;

CMidiSyncGen::SuspendScope::SuspendScope(CMidiSyncGen* pGen) : m_pGen(pGen), m_bWasRunning(pGen->m_bRunning)
{
    if (++s_nSuspendDepth == 1)
        m_pGen->Halt();
}

CMidiSyncGen::SuspendScope::~SuspendScope()
{
    if (m_bWasRunning && s_nSuspendDepth == 1)
        m_pGen->Start();
    --s_nSuspendDepth;
}

CMidiSyncGen::CMidiSyncGen() : CJovPersistObject(0, kClassId)
{
    LogAddChannel(CDebugLog::GetLog(), "MidiSync", &m_nLogChannel);
}

CMidiSyncGen::CMidiSyncGen(CTimer* pTimer) : CTimerClient(pTimer), CJovPersistObject(0, kClassId)
{
    LogAddChannel(CDebugLog::GetLog(), "MidiSync", &m_nLogChannel);
}

CMidiSyncGen::~CMidiSyncGen()
{
    Unschedule();
    m_bRunning = 0;
    ClosePort();
    m_pDocument = nullptr;
}

LONG CMidiSyncGen::TicksToClocks(LONG lTicks) const
{
    return static_cast<LONG>(lTicks * m_dClocksPerTick + 0.5);
}

LONG CMidiSyncGen::GetOutputPort()
{
    CAppConfig* pConfig = GetAppConfig();
    return pConfig ? pConfig->GetMidiSyncOutputPort() : kNoPort;
}

void CMidiSyncGen::Unschedule()
{
    if (CTimer* pTimer = GetOwner())
        pTimer->SetClient(this, 0);
}

HRESULT CMidiSyncGen::Schedule()
{
    CTimer* pTimer = GetOwner();
    return pTimer ? pTimer->SetClient(this, pTimer->GetPeriod()) : S_FALSE;
}

HRESULT CMidiSyncGen::SetDocument(CMidiDoc* pDocument)
{
    HRESULT hr = Halt();
    if (FAILED(hr))
        return hr;
    m_bSettingsChanged = 1;
    m_pDocument = pDocument;
    if (m_pDocument && m_pDocument->IsMidiSyncOutEnabled() && GetOutputPort() != kNoPort)
    {
        hr = Start();
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CMidiSyncGen::SetSetting(int* pnSetting, BOOL bOn)
{
    SuspendScope scope(this);
    *pnSetting = bOn ? 1 : 0;
    m_bSettingsChanged = 1;
    ForgetSentStatus();
    return S_OK;
}

HRESULT CMidiSyncGen::SetSendSongPosition(BOOL bOn)
{
    return SetSetting(&m_bSendSongPosition, bOn);
}

HRESULT CMidiSyncGen::SetStartNeverContinue(BOOL bOn)
{
    return SetSetting(&m_bStartNeverContinue, bOn);
}

HRESULT CMidiSyncGen::SetOutputPort(LONG lDeviceId)
{
    SuspendScope scope(this);
    HRESULT hr = ClosePort();
    if (FAILED(hr))
        return hr;
    CAppConfig* pConfig = GetAppConfig();
    if (!pConfig)
        return E_UNEXPECTED;
    pConfig->SetMidiSyncOutputPort(kNoPort);
    const UINT uCount = midiOutGetNumDevs();
    // No port chosen, none there, or a stored port of a device gone since: no port.
    if (lDeviceId == kNoPort || uCount == 0 || lDeviceId < 0 || static_cast<UINT>(lDeviceId) >= uCount)
        return S_FALSE;
    MIDIOUTCAPSW caps = {};
    if (midiOutGetDevCapsW(static_cast<UINT>(lDeviceId), &caps, sizeof(caps)) != MMSYSERR_NOERROR)
        return E_UNEXPECTED;
    pConfig->SetMidiSyncOutputPort(lDeviceId);
    m_bSettingsChanged = 1;
    ForgetSentStatus();
    return S_OK;
}

HRESULT CMidiSyncGen::Start()
{
    if (!m_pDocument)
        return E_ACCESSDENIED;
    const int nTicks = m_pDocument->GetTicksPerQuarter();
    m_nTicksPerQuarter = nTicks > 0 ? nTicks : 960;
    m_dClocksPerTick = 24.0 / m_nTicksPerQuarter;
    IAudioTransport* pTransport = GetAudioTransport();
    m_lClocksSent = TicksToClocks(std::max<LONG>(0, pTransport->GetPlayPosition(TRUE)));
    HRESULT hr = OpenPort();
    if (FAILED(hr))
        return hr;
    m_bRunning = 1;
    if (pTransport->IsPlaying() && (m_bSettingsChanged || s_nSuspendDepth == 0))
    {
        hr = SendStop();
        if (SUCCEEDED(hr) && m_bSendSongPosition)
            hr = SendSongPosition();
        if (SUCCEEDED(hr))
            hr = SendStartOrContinue();
        if (FAILED(hr))
            return hr;
    }
    hr = Schedule();
    if (FAILED(hr))
        return hr;
    m_bSettingsChanged = 0;
    return S_OK;
}

HRESULT CMidiSyncGen::Halt()
{
    Unschedule();
    m_bRunning = 0;
    if (s_nSuspendDepth > 0)
        return S_OK;
    HRESULT hr = ClosePort();
    if (FAILED(hr))
        return hr;
    ForgetSentStatus();
    return S_OK;
}

HRESULT CMidiSyncGen::Reset()
{
    const int bWasRunning = m_bRunning;
    HRESULT hr = ClosePort();
    if (SUCCEEDED(hr))
        hr = OpenPort();
    if (SUCCEEDED(hr) && bWasRunning)
        hr = Start();
    return hr;
}

HRESULT CMidiSyncGen::Locate()
{
    if (!m_bRunning)
        return S_FALSE;
    HRESULT hr = S_OK;
    {
        SuspendScope scope(this);
        // Called right after the transport moved: the position it moved to. An interpolated one
        // would add the time since the last buffer before the move.
        m_lClocksSent = TicksToClocks(std::max<LONG>(0, GetAudioTransport()->GetPlayPosition(FALSE)));
        if (m_bSendSongPosition)
        {
            m_lClocksSent = RoundUpToSixteenth(m_lClocksSent);
            hr = SendSongPosition();
        }
    }
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CMidiSyncGen::Relocate()
{
    if (!m_bRunning)
        return S_FALSE;
    // The song position is the position the renderers were moved to, read afresh: the count
    // the timer kept may lag, and no buffer has played from there yet to interpolate from.
    Unschedule();
    m_lClocksSent = TicksToClocks(std::max<LONG>(0, GetAudioTransport()->GetPlayPosition(FALSE)));
    HRESULT hr = S_OK;
    if (m_bSendSongPosition)
    {
        // The device stands at a whole sixteenth; the clock resumes when the position gets there.
        m_lClocksSent = RoundUpToSixteenth(m_lClocksSent);
        hr = SendSongPosition();
    }
    if (SUCCEEDED(hr))
        hr = SendStartOrContinue();
    const HRESULT hrSchedule = Schedule();
    if (FAILED(hr))
        return hr;
    return FAILED(hrSchedule) ? hrSchedule : S_OK;
}

HRESULT CMidiSyncGen::Stop()
{
    if (!m_bRunning)
        return S_FALSE;
    // A tick in flight ends first (its clocks go before the Stop), and none runs while the Stop
    // goes out.
    Unschedule();
    const HRESULT hr = SendStop();
    // Nothing is owed once stopped: a tick running behind would send its clocks after the Stop,
    // where a device counts none of them.
    m_lClocksSent = TicksToClocks(std::max<LONG>(0, GetAudioTransport()->GetPlayPosition(TRUE)));
    const HRESULT hrSchedule = Schedule();
    if (FAILED(hr))
        return hr;
    return FAILED(hrSchedule) ? hrSchedule : S_OK;
}

void CMidiSyncGen::OnTimer()
{
    IAudioTransport* pTransport = GetAudioTransport();
    const LONG lDue = TicksToClocks(std::max<LONG>(0, pTransport->GetPlayPosition(TRUE)));
    const BOOL bPlaying = pTransport->IsPlaying();
    if (bPlaying && lDue + kBackwardSlack < m_lClocksSent)
    {
        if (pTransport->IsLoopOn(FALSE) && !pTransport->IsCountInPending())
        {
            // A loop wrap: the clocks still owed up to the loop end go out after it.
            const LONG lStart = TicksToClocks(pTransport->GetLoopStart(FALSE));
            const LONG lEnd = TicksToClocks(pTransport->GetLoopEnd(FALSE));
            m_lClocksSent = lEnd > m_lClocksSent ? lStart - (lEnd - m_lClocksSent) : lStart;
        }
        else
            m_lClocksSent = lDue;
    }
    if (bPlaying && lDue - m_lClocksSent > kJumpClocks)
    {
        // A jump forward: the device is told where to go on rather than hurried there.
        m_lClocksSent = lDue;
        if (m_bSendSongPosition)
        {
            SendStop();
            m_lClocksSent = RoundUpToSixteenth(lDue);
            SendSongPosition();
            SendStartOrContinue();
        }
        return;
    }
    while (m_lClocksSent < lDue)
    {
        SendClock();
        ++m_lClocksSent;
    }
}

HRESULT CMidiSyncGen::SendClock()
{
    if (!m_hOut)
        return S_FALSE;
    if (midiOutShortMsg(m_hOut, kClock) != MMSYSERR_NOERROR)
        return E_FAIL;
    m_dwLastSongPosition = 0;   // the device moved on from the position it was given
    return S_OK;
}

// The Song Position and the transport status are remembered apart: a Relocate that finds the
// same position and state sends neither again, while a Song Position in between does not make
// the next Start or Continue look new.
HRESULT CMidiSyncGen::SendStatus(DWORD dwMessage, DWORD* pdwLast)
{
    if (!m_hOut)
        return S_FALSE;
    if (dwMessage == *pdwLast)
        return S_FALSE;
    if (midiOutShortMsg(m_hOut, dwMessage) != MMSYSERR_NOERROR)
        return E_FAIL;
    *pdwLast = dwMessage;
    return S_OK;
}

void CMidiSyncGen::ForgetSentStatus()
{
    m_dwLastStatus = 0;
    m_dwLastSongPosition = 0;
}

HRESULT CMidiSyncGen::SendSongPosition()
{
    const DWORD p = static_cast<DWORD>(m_lClocksSent / kClocksPerSixteenth);
    return SendStatus(0xF2 | (p & 0x7F) << 8 | ((p >> 7) & 0x7F) << 16, &m_dwLastSongPosition);
}

HRESULT CMidiSyncGen::SendStartOrContinue()
{
    const BOOL bStart = m_bStartNeverContinue || GetAudioTransport()->GetPlayPosition(FALSE) == 0;
    return SendStatus(bStart ? kStart : kContinue, &m_dwLastStatus);
}

HRESULT CMidiSyncGen::SendStop()
{
    const HRESULT hr = SendStatus(kStop, &m_dwLastStatus);
    if (hr == S_OK)
        m_dwLastSongPosition = 0;
    return hr;
}

HRESULT CMidiSyncGen::OpenPort()
{
    const LONG lPort = GetOutputPort();
    if (m_hOut || lPort == kNoPort)
        return S_OK;
    HMIDIOUT hOut = nullptr;
    if (midiOutOpen(&hOut, static_cast<UINT>(lPort), 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
        return E_FAIL;
    m_hOut = hOut;
    return S_OK;
}

HRESULT CMidiSyncGen::ClosePort()
{
    if (!m_hOut)
        return S_OK;
    if (midiOutClose(m_hOut) != MMSYSERR_NOERROR)
        return E_FAIL;
    m_hOut = nullptr;
    return S_OK;
}

HRESULT CMidiSyncGen::GetMidiOutDeviceCount(UINT* puCount)
{
    if (!puCount)
        return E_POINTER;
    *puCount = midiOutGetNumDevs();
    return S_OK;
}

HRESULT CMidiSyncGen::GetMidiOutDeviceName(UINT uDeviceId, CString* pName, BOOL* pbIsPort)
{
    if (!pName || !pbIsPort)
        return E_POINTER;
    if (uDeviceId >= midiOutGetNumDevs())
        return E_INVALIDARG;
    MIDIOUTCAPSW caps = {};
    if (midiOutGetDevCapsW(uDeviceId, &caps, sizeof(caps)) != MMSYSERR_NOERROR)
        return E_UNEXPECTED;
    caps.szPname[MAXPNAMELEN - 1] = 0;
    *pName = caps.szPname;
    *pbIsPort = caps.wTechnology == MOD_MIDIPORT ? TRUE : FALSE;
    return S_OK;
}

HRESULT CMidiSyncGen::PersistData(DWORD dwTag, CPersistArchive* pArchive)
{
    if (!pArchive)
        return E_POINTER;
    if (PersistTagVersion(dwTag) != 0)
        return JOV_E_UNKNOWNVERSION;
    HRESULT hr = S_OK;
    LONG lSendSongPosition = m_bSendSongPosition;
    LONG lPort = GetOutputPort();
    LONG lStartNeverContinue = m_bStartNeverContinue;
    PERSIST_IO(lSendSongPosition);
    PERSIST_IO(lPort);
    PERSIST_IO(lStartNeverContinue);
    if (!pArchive->IsSaving())
    {
        SetSendSongPosition(lSendSongPosition != 0);
        SetStartNeverContinue(lStartNeverContinue != 0);
        // A port the machine lacks now is no port; loading goes on.
        hr = SetOutputPort(lPort);
        if (FAILED(hr) && hr != E_UNEXPECTED)
            return hr;
    }
    return S_OK;
}

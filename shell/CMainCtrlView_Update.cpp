// CMainCtrlView: the refresh of the transport bar: the displays of the main window's tick,
// each at its own rate, and every control's own state.

#include "CMainCtrlView.h"

#include "CAppConfig.h"
#include "CGroovePane.h"
#include "CLiveTempoMap.h"
#include "CMainFrame.h"
#include "CMeterKeySigMap.h"
#include "CMidiDoc.h"
#include "CMorvaApp.h"
#include "CMorvaDoc.h"
#include "CNWMeterCtrl.h"
#include "CNWMultiBtn.h"
#include "CNWSpinner.h"
#include "CRecorder.h"
#include "CTempoMap.h"
#include "CTrack.h"
#include "CTransport.h"
#include "EngineServices.h"
#include "IBus.h"

#include <algorithm>
#include <cmath>

namespace
{
// The displays' own periods, in milliseconds.
constexpr DWORD kTempoPeriod = 300;
constexpr DWORD kLoopPeriod = 200;
constexpr DWORD kPositionPeriod = 120;

// Sets a control's value text and repaints it only when the text changed.
void SetText(CNWControl* pControl, const CString& str)
{
    if (pControl == nullptr || pControl->GetValueTextBuffer() == str)
        return;
    pControl->GetValueTextBuffer() = str;
    if (CNWControlSite* pSite = pControl->GetSite())
        pSite->InvalidateControl(pControl, nullptr);
}

void Light(CNWControl* pControl, BOOL bOn)
{
    if (pControl != nullptr && pControl->GetCheck() != (bOn ? TRUE : FALSE))
    {
        pControl->SetCheck(bOn, FALSE);
        if (CNWControlSite* pSite = pControl->GetSite())
            pSite->InvalidateControl(pControl, nullptr);
    }
}

void Enable(CNWControl* pControl, BOOL bEnabled)
{
    if (pControl != nullptr && pControl->IsEnabled() != (bEnabled ? TRUE : FALSE))
        pControl->SetEnabled(bEnabled);
}
}  // namespace

CMainCtrlView::CTempoMapInForce CMainCtrlView::GetTempoMap()
{
    CMidiDoc* pModel = GetMidiDoc();
    if (pModel == nullptr)
        return CTempoMapInForce();
    if (GetTransport()->IsPlaying())
        return CTempoMapInForce(pModel->GetLiveTempoMap().Read());
    return CTempoMapInForce(&pModel->GetSongTempoMap());
}

int CMainCtrlView::GetTempoAtTick(int nTick)
{
    const CTempoMapInForce map = GetTempoMap();
    return map.Get() ? map->TempoAtTick(nTick) : 12000;
}

BOOL CMainCtrlView::IsRecording()
{
    IMidiRecorder* pRecorder = GetTransport()->GetMidiRecorder();
    return pRecorder != nullptr && pRecorder->IsRecording();
}

BOOL CMainCtrlView::IsAnythingArmed()
{
    CMidiDoc* pModel = GetMidiDoc();
    if (pModel == nullptr)
        return FALSE;
    for (auto& [nId, pTrack] : pModel->GetTrackMap())
        if (pTrack != nullptr && pTrack->IsMidiInputActive())
            return TRUE;
    for (auto& [nId, pBus] : pModel->GetAuxBusMap())
        if (pBus != nullptr && pBus->IsArmed())
            return TRUE;
    return FALSE;
}

void CMainCtrlView::ShowTempo(int nTempo)
{
    m_nShownTempo = nTempo;
    CString str;
    str.Format(LoadText(33043), nTempo / 100.0);
    SetText(m_pTempo.get(), str);
}

void CMainCtrlView::SetTimeFormat(int nFormat)
{
    m_nTimeFormat = nFormat == kFormatMbt ? kFormatMbt : kFormatHms;
    ShowPosition(static_cast<int>(GetTransport()->GetPlayPosition(TRUE)));
}

void CMainCtrlView::SplitPosition(int nTick, int parts[4])
{
    parts[0] = parts[3] = 0;
    parts[1] = parts[2] = 0;
    CMidiDoc* pModel = GetMidiDoc();
    if (m_nTimeFormat == kFormatMbt)
    {
        parts[0] = parts[1] = 1;
        if (pModel == nullptr)
            return;
        int nMeasure = 1;
        short nBeat = 1, nTickInBeat = 0;
        if (SUCCEEDED(pModel->GetMeterKeySigMap().TicksToMbt(nTick, &nMeasure, &nBeat, &nTickInBeat)))
        {
            parts[0] = nMeasure;
            parts[1] = nBeat;
            parts[2] = nTickInBeat;
        }
        return;
    }
    if (pModel == nullptr)
        return;
    LONGLONG llFrames = 0;
    pModel->TicksToFrames(&llFrames, nTick);
    int nHours = 0, nMinutes = 0, nSeconds = 0, nFrames = 0;
    if (SUCCEEDED(pModel->FramesToSmpte(llFrames, &nHours, &nMinutes, &nSeconds, &nFrames)))
    {
        parts[0] = nHours;
        parts[1] = nMinutes;
        parts[2] = nSeconds;
        parts[3] = nFrames;
    }
}

int CMainCtrlView::JoinPosition(const int parts[4])
{
    CMidiDoc* pModel = GetMidiDoc();
    if (pModel == nullptr)
        return 0;
    if (m_nTimeFormat == kFormatMbt)
        return pModel->GetMeterKeySigMap().MbtToTicks(std::max(parts[0], 1), std::max(parts[1], 1), std::max(parts[2], 0));
    const LONGLONG llFrames =
        pModel->SmpteToFrames(std::max(parts[0], 0), std::max(parts[1], 0), std::max(parts[2], 0), std::max(parts[3], 0));
    return pModel->FramesToTicks(llFrames);
}

void CMainCtrlView::ShowPosition(int nTick)
{
    int parts[4];
    SplitPosition(nTick, parts);
    static const WCHAR* const kMbt[3] = {u"%d", u"%2d", u"%03d"};
    static const WCHAR* const kHms[3] = {u"%d", u"%2d", u"%2d"};
    for (int i = 0; i < 3; ++i)
    {
        // The number this bar set last, in the same format and still shown: its text is not
        // made again (a stopped transport shows the same position tick after tick).
        CShownField& shown = m_shownPosition[i];
        if (shown.nFormat == m_nTimeFormat && shown.nValue == parts[i] && !shown.str.IsEmpty() && m_pTimeFields[i] &&
            m_pTimeFields[i]->GetValueTextBuffer() == shown.str)
            continue;
        CString str;
        str.Format(m_nTimeFormat == kFormatMbt ? kMbt[i] : kHms[i], parts[i]);
        SetText(m_pTimeFields[i].get(), str);
        shown = CShownField{m_nTimeFormat, parts[i], str};
    }
}

void CMainCtrlView::ShowSwing()
{
    CMidiDoc* pModel = GetMidiDoc();
    const float fSwing = pModel != nullptr ? pModel->GetSwing() : 0.0f;
    CString str;
    str.Format(u"%d", static_cast<int>(std::lround(fSwing * 100.0f)));
    SetText(m_pSwing.get(), str);
}

void CMainCtrlView::ShowLoopName()
{
    if (!m_pLoop)
        return;
    CString str;
    str.Format(LoadText(32870), static_cast<LPCWSTR>(LoadText(m_pLoop->GetCheck() ? 16424 : 16425)));
    m_pLoop->SetName(str);
}

void CMainCtrlView::OnUpdate(CView*, LPARAM lHint, CObject*)
{
    if (!m_pPlay)
        return;
    if (lHint & kHintTick)
        UpdateTick();
    if (lHint & kHintControls)
        RefreshControls();
    if (lHint & kHintColumnEdges)
        if (CMainFrame* pMain = GetMainFrame())
            pMain->InvalidateColumnEdges();
}

void CMainCtrlView::UpdateTick()
{
    CTransport* pTransport = GetTransport();
    CMidiDoc* pModel = GetMidiDoc();
    const DWORD dwNow = ::GetTickCount();
    const BOOL bRecording = IsRecording();

    // The meter, and the record button's blinking.
    m_pMasterMeter->Poll();
    if (m_recordBlink.IsDue() && (IsAnythingArmed() || GetGroovePane()->IsRecordArmed() || m_pRecord->GetCheck()))
    {
        m_pRecord->NextState(FALSE);
        InvalidateControl(m_pRecord.get(), nullptr);
        if (m_hWnd != nullptr)
            UpdateWindow();
    }
    // The tempo at the play position, when it changed.
    if (dwNow - m_dwLastTempoCheck >= kTempoPeriod)
    {
        m_dwLastTempoCheck = dwNow;
        const int nTempo = GetTempoAtTick(static_cast<int>(pTransport->GetPlayPosition(TRUE)));
        if (nTempo != m_nShownTempo)
            ShowTempo(nTempo);
    }
    // The loop button.
    if (dwNow - m_dwLastLoopCheck >= kLoopPeriod)
    {
        m_dwLastLoopCheck = dwNow;
        const BOOL bLoop = pTransport->IsLoopOn(FALSE);
        if (bLoop != m_pLoop->GetCheck())
        {
            Light(m_pLoop.get(), bLoop);
            ShowLoopName();
        }
    }
    // The position, unless a play mode is set while the engine does not run yet.
    if (dwNow - m_dwLastPositionCheck >= kPositionPeriod && !(pTransport->GetPlayMode() != 0 && !pTransport->IsPlaying()))
    {
        m_dwLastPositionCheck = dwNow;
        ShowPosition(static_cast<int>(pTransport->GetPlayPosition(TRUE)));
    }
    // Play lit while playing; record lit while the arrangement records (not a pattern's
    // real-time or step recording).
    Light(m_pPlay.get(), pTransport->IsPlaying());
    const CRecorder* pMidiRecorder = dynamic_cast<const CRecorder*>(pTransport->GetMidiRecorder());
    if (bRecording && pMidiRecorder && pMidiRecorder->GetMode() == CRecorder::kArrangement)
        Light(m_pRecord.get(), TRUE);
    // What recording locks.
    for (CNWControl* p : {static_cast<CNWControl*>(m_pTimeFields[0].get()), static_cast<CNWControl*>(m_pTimeFields[1].get()),
                          static_cast<CNWControl*>(m_pTimeFields[2].get()), static_cast<CNWControl*>(m_pRewind.get()),
                          static_cast<CNWControl*>(m_pJogBackward.get()), static_cast<CNWControl*>(m_pJogForward.get()),
                          static_cast<CNWControl*>(m_pLoop.get())})
        Enable(p, !bRecording);
    const BOOL bTempo = CanEditTempo();
    Enable(m_pTempo.get(), bTempo);
    Enable(m_pTap.get(), bTempo);
    // The global indicators.
    const BOOL bSoloed = pModel != nullptr && !pModel->IsNoTrackSoloed();
    const BOOL bMuted = pModel != nullptr && !pModel->IsNothingMuted();
    const BOOL bArmed = IsAnythingArmed();
    Enable(m_pGlobalSolo.get(), bSoloed);
    Light(m_pGlobalSolo.get(), bSoloed);
    Enable(m_pGlobalMute.get(), bMuted);
    Light(m_pGlobalMute.get(), bMuted);
    Enable(m_pGlobalArm.get(), bArmed);
    Light(m_pGlobalArm.get(), bArmed);
    // The snap button.
    if (CMainFrame* pMain = GetMainFrame())
        Light(m_pSnap.get(), pMain->GetLayout().GetSnapper().IsSnapOn());
    // The status displays.
    UpdateStatusDisplays();
}

void CMainCtrlView::UpdateStatusDisplays()
{
    m_pMasterMeter->Poll();
    // The CPU button is repainted when its figure changed, and only it (the master fader shows
    // the main bus's value, which its own refresh sets): a stopped program shows the same figure
    // tick after tick and paints nothing. While the transport stands, a changed figure waits
    // until the last change is a second old, and a load less than a point away from the figure
    // shown keeps it: an idle pass's load hovers about a rounding boundary, and each flip of the
    // figure repaints the bar and presents a frame.
    if (m_cpuText.IsDue())
    {
        CTransport* pTransport = GetTransport();
        const float fLoad = pTransport->GetCpuLoad();
        const int nPercent = std::clamp(static_cast<int>(std::lround(fLoad * 100.0f)), 0, 100);
        const DWORD dwNow = ::GetTickCount();
        const BOOL bStopped = !pTransport->IsPlaying();
        const BOOL bHeld = bStopped && dwNow - m_dwCpuShownAt < kStoppedCpuPeriod;
        const CString& strShown = m_pCpu->GetValueTextBuffer();
        const BOOL bNearShown = bStopped && nPercent != m_nCpuPercent && !strShown.IsEmpty() &&
                                std::fabs(fLoad * 100.0f - static_cast<float>(m_nCpuPercent)) < 1.0f;
        // The same figure as the text this bar set last, still shown: the text is not made again
        // (loading its format is most of an idle check's cost).
        const BOOL bSameShown = nPercent == m_nCpuPercent && !m_strCpuSet.IsEmpty() && strShown == m_strCpuSet;
        if (!bHeld && !bNearShown && !bSameShown)
        {
            CString str;
            str.Format(LoadText(17016), nPercent);
            if (nPercent != m_nCpuPercent || strShown != str)
            {
                m_nCpuPercent = nPercent;
                m_dwCpuShownAt = dwNow;
                m_strCpuSet = str;
                SetText(m_pCpu.get(), str);
            }
        }
    }
    if (m_bShowMemory && m_memoryCheck.IsDue())
    {
        MEMORYSTATUS status{};
        status.dwLength = sizeof(status);
        ::GlobalMemoryStatus(&status);
        const int nLevel = status.dwMemoryLoad >= 95 ? 2 : status.dwMemoryLoad >= 85 ? 1 : 0;
        if (nLevel != m_nMemoryLevel)
        {
            m_nMemoryLevel = nLevel;
            InvalidateControl(m_pCpu.get(), nullptr);
        }
    }
}

void CMainCtrlView::RefreshControls()
{
    // The site's RecalcControls only lays each control out again: the bar asks each one for
    // its own refresh (OnControlLayout) as well.
    RecalcControls();
    for (CNWControl* p : GetControls())
        p->RequestLayout();
    InvalidateHost();
}

void CMainCtrlView::OnControlLayout(CNWControl* pControl)
{
    if (pControl == nullptr)
        return;
    CTransport* pTransport = GetTransport();
    CMainFrame* pMain = GetMainFrame();
    const int nUserId = pControl == m_pMasterFader.get() ? kMasterFader : pControl->GetUserId();
    switch (nUserId)
    {
    case kTempo: ShowTempo(GetTempoAtTick(static_cast<int>(pTransport->GetPlayPosition(TRUE)))); return;
    case kSelectionTool: Light(pControl, pMain != nullptr && pMain->GetAutomationMode() == 0); return;
    case kAutomationTool: Light(pControl, pMain != nullptr && pMain->GetAutomationMode() == 1); return;
    case kLoop:
        Light(pControl, pTransport->IsLoopOn(FALSE));
        ShowLoopName();
        return;
    case kMetronome: Light(pControl, pTransport->GetMetronomeMode() != 0); return;
    case kSnap:
        if (pMain != nullptr)
            Light(pControl, pMain->GetLayout().GetSnapper().IsSnapOn());
        break;
    case kSnapSize:
        if (pMain != nullptr)
            SetText(pControl, pMain->GetLayout().GetSnapper().GetShortLabel());
        break;
    case kSwing: ShowSwing(); break;
    case kGlobalArm: Light(pControl, IsAnythingArmed()); break;
    default: break;
    }
    // The snap, snap-size, swing and global-arm controls and every other control: the record
    // button follows what is armed (a track, an aux bus, the groove matrix), the master fader the
    // main bus's value.
    Enable(m_pRecord.get(), IsAnythingArmed() || GetGroovePane()->IsRecordArmed());
    CMidiDoc* pModel = GetMidiDoc();
    IBus* pBus = nullptr;
    float fValue = 0.0f;
    if (pModel != nullptr && SUCCEEDED(pModel->GetMainBus(&pBus)) && pBus != nullptr &&
        SUCCEEDED(pBus->GetParamValue(static_cast<DWORD>(m_pMasterFader->GetUserId()), &fValue)))
        m_pMasterFader->SetValue(fValue, FALSE);
}

// The document's transport commands: play, stop, pattern preview, rewind and jog, recording,
// the loop and the transport's switches.

#include "CAudioRecorder.h"
#include "CCmdUI.h"
#include "CGroovePane.h"
#include "CGroovePaneRecorder.h"
#include "CMainCtrlView.h"
#include "CMainFrame.h"
#include "CMidiDoc.h"
#include "CMorvaDoc.h"
#include "CMvCommand.h"
#include "CMvRCCommand.h"
#include "CRecorder.h"
#include "CTrack.h"
#include "CTransport.h"
#include "EngineServices.h"

#include <algorithm>

namespace
{
    // The transport's mode of a preview started from the pattern browsers.
    constexpr LONG kModeBrowserPreview = 4;

    // The transport's mode bit of the active pattern's preview.
    constexpr LONG kModePatternPreview = 1;
    // The shortest loop the loop-to-selection command sets.
    constexpr LONG kShortestLoopTicks = 960;

    BOOL IsMidiRecording()
    {
        // Asks through the interface, so it holds for whatever recorder the transport has.
        // GetRecorder below is for calls that need CRecorder itself.
        IMidiRecorder* pRecorder = GetTransport()->GetMidiRecorder();
        return pRecorder && pRecorder->IsRecording();
    }

    CRecorder* GetRecorder()
    {
        return dynamic_cast<CRecorder*>(GetTransport()->GetMidiRecorder());
    }

    // Some container is selected: a track (the buses carry no selection yet).
    bool AnyContainerSelected(CMidiDoc* pModel)
    {
        // A null model ends the loop before its first pass, so callers may pass the document's
        // model unchecked. A track that cannot be fetched counts as not selected.
        for (int i = 0; pModel && i < pModel->GetTrackCount(); ++i)
        {
            CTrack* pTrack = nullptr;
            if (SUCCEEDED(pModel->GetTrackByIndex(i, &pTrack)) && pTrack && pTrack->IsSelected())
                return true;
        }
        return false;
    }
}

BOOL CMorvaDoc::EnsureAudioDeviceOpen()
{
    // With the device closed, this asks for a reset and answers FALSE at once, without waiting for
    // the device. The command that found it closed is dropped, so the user has to give it again.
    CTransport* pTransport = GetTransport();
    if (pTransport->IsDeviceOpen())
        return TRUE;
    pTransport->RequestReset();
    return FALSE;
}

BOOL CMorvaDoc::IsTransportCommandBlocked()
{
    CTransport* pTransport = GetTransport();
    // Commands that move the now time are blocked during a MIDI recording and during a browser
    // preview, unless the song itself is playing. The mode is compared as a whole value here,
    // unlike the bit test for the pattern preview.
    return IsMidiRecording() ||
           (pTransport->GetPlayMode() == kModeBrowserPreview && !pTransport->IsSongPlay());
}

BOOL CMorvaDoc::TogglePlayStop()
{
    // Returns 1 only when play or stop was toggled with no MIDI recording running. A closed device
    // and a toggle during a recording both give 0.
    if (!EnsureAudioDeviceOpen())
        return 0;
    // Read before toggling, because stopping can end the recording and the views must still be
    // told about it.
    const BOOL bRecording = IsMidiRecording();
    if (GetTransport()->IsPlaying())
        OnTransportStop();
    else
        OnTransportPlay();
    if (bRecording)
    {
        UpdateAllViews(nullptr, 0x1);
        return 0;
    }
    return 1;
}

void CMorvaDoc::OnTransportPlay()
{
    if (EnsureAudioDeviceOpen())
        GetTransport()->Play();
}

void CMorvaDoc::OnUpdateTransportPlay(CCmdUI* pCmdUI)
{
    const BOOL bPlaying = GetTransport()->IsPlaying();
    pCmdUI->Enable(!bPlaying);
    pCmdUI->SetCheck(bPlaying);
}

void CMorvaDoc::OnTransportStop()
{
    GetTransport()->Stop();
}

void CMorvaDoc::OnUpdateTransportStop(CCmdUI* pCmdUI)
{
    const BOOL bPlaying = GetTransport()->IsPlaying();
    pCmdUI->Enable(bPlaying);
    pCmdUI->SetCheck(!bPlaying);
}

void CMorvaDoc::OnTransportPlayStop()
{
    TogglePlayStop();
}

void CMorvaDoc::OnTransportRewind()
{
    if (IsTransportCommandBlocked())
        return;
    GetTransport()->Locate(0);
    // The arrangement follows the now time back to its start.
    CMainFrame* pFrame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    // The now time goes to 0 in any case; only the scrolling depends on Scroll Lock and on having
    // a main frame.
    if (!IsScrollingWithNowTime() || !pFrame)
        return;
    CHScrollZoomMgr<LONG>& scroll = pFrame->GetHScrollMgr();
    if (scroll.GetPosition() != 0)
        ScrollArrangementTo(scroll, 0);
}

void CMorvaDoc::OnUpdateTransportNotBlocked(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(!IsTransportCommandBlocked());
}

void CMorvaDoc::OnTransportLoop()
{
    if (IsMidiRecording())
        return;
    CTransport* pTransport = GetTransport();
    pTransport->SetLoopOn(!pTransport->IsLoopOn(TRUE), TRUE);
    SetModifiedFlag(TRUE);
}

void CMorvaDoc::OnUpdateTransportLoop(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(!CMvCommand::IsOpen());
    pCmdUI->SetCheck(GetTransport()->IsLoopOn(TRUE));
}

void CMorvaDoc::OnTransportMetronome()
{
    CTransport* pTransport = GetTransport();
    pTransport->SetMetronomeMode(pTransport->GetMetronomeMode() == 0 ? 1 : 0);
    CMainFrame* pFrame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    if (CMainCtrlView* pBar = pFrame ? pFrame->GetMainCtrlView() : nullptr)
    {
        pBar->RefreshControls();
        SetModifiedFlag(TRUE);
    }
}

void CMorvaDoc::OnUpdateTransportMetronome(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(GetTransport()->GetMetronomeMode() != 0);
}

void CMorvaDoc::OnTransportCountIn()
{
    CTransport* pTransport = GetTransport();
    pTransport->SetCountInEnabled(!pTransport->IsCountInEnabled());
}

void CMorvaDoc::OnUpdateTransportCountIn(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(GetTransport()->IsCountInEnabled());
    pCmdUI->Enable(!GetTransport()->IsPlaying());
}

void CMorvaDoc::OnTransportPatternPreview()
{
    if (EnsureAudioDeviceOpen())
        GetTransport()->TogglePlay();
}

void CMorvaDoc::OnUpdateTransportPatternPreview(CCmdUI* pCmdUI)
{
    CTransport* pTransport = GetTransport();
    const BOOL bPlaying = pTransport->IsPlaying();
    // The item can be chosen only while stopped and with a preview set up in the model. Once
    // playing, it shows a check mark instead if the mode has the preview bit.
    pCmdUI->Enable(!bPlaying && m_pMidiDoc && m_pMidiDoc->IsPreviewing());
    pCmdUI->SetCheck(bPlaying && (pTransport->GetPlayMode() & kModePatternPreview) != 0);
}

void CMorvaDoc::OnTransportPreviewKey()
{
    if (!EnsureAudioDeviceOpen())
        return;
    CRecorder* pRecorder = GetRecorder();
    // During a step recording the key ends the take rather than starting playback. In other cases,
    // including a running arrangement recording, it toggles play.
    if (pRecorder && pRecorder->IsRecording() && pRecorder->GetMode() == CRecorder::kStep)
        pRecorder->StopRecording(TRUE);
    else
        GetTransport()->TogglePlay();
}

void CMorvaDoc::OnTransportJogBackward()
{
    Jog(FALSE);
}

void CMorvaDoc::OnTransportJogForward()
{
    Jog(TRUE);
}

// Works out where one jog step leads without moving anything. With snap on, steps follow the grid;
// with snap off, or with no usable grid length, they follow measures. Negative times count as 0,
// and the result of a grid step never falls below 0.
LONG CMorvaDoc::JogTarget(LONG lTime, BOOL bForward, const CSnapper& snapper, ITimePropertyHost* pHost)
{
    lTime = std::max<LONG>(0, lTime);
    const LONG lGrid = snapper.IsSnapOn() ? snapper.GridLengthAt(lTime, pHost) : 0;
    if (lGrid > 0)
    {
        // Off the grid, a step only reaches the neighbouring line. With a grid of 480, time 1000
        // is 40 past a line, so forward gives 1440 and backward 960. On a line it moves a whole
        // step: 960 goes to 1440 or 480.
        const LONG lOff = lTime % lGrid;
        if (bForward)
            return lOff ? lTime + lGrid - lOff : lTime + lGrid;
        return lOff ? lTime - lOff : std::max<LONG>(0, lTime - lGrid);
    }
    // By measures.
    int nMeasure = 1;
    int nBeat = 1;
    int nTick = 0;
    // If the time cannot be converted to measures, the jog stays where it is.
    if (FAILED(pHost->TicksToMbt(static_cast<int>(lTime), &nMeasure, &nBeat, &nTick)))
        return lTime;
    // Forward goes to the start of the next measure. Backward first returns to the start of the
    // current one, and only from there to the previous: measure 5 beat 3 goes to measure 5, and
    // measure 5 beat 1 tick 0 goes to measure 4. Measure 1 is the lowest.
    if (bForward)
        ++nMeasure;
    else if (nBeat <= 1 && nTick <= 0)
        nMeasure = std::max(1, nMeasure - 1);
    int nTicks = 0;
    pHost->MbtToTicks(&nTicks, nMeasure, 1, 0);
    return nTicks;
}

void CMorvaDoc::Jog(BOOL bForward)
{
    CMainFrame* pFrame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    if (IsTransportCommandBlocked() || !pFrame || !m_pMidiDoc)
        return;
    CTransport* pTransport = GetTransport();
    const LONG lTime = pTransport->GetPlayPosition(TRUE);
    const CSnapper& snapper = pFrame->GetLayout().GetSnapper();
    const LONG lTarget = JogTarget(lTime, bForward, snapper, m_pMidiDoc);
    pTransport->Locate(lTarget);
    // Only a forward jog scrolls from here.
    if (!bForward || !IsScrollingWithNowTime())
        return;
    // The arrangement keeps the new time and one grid step after it in view.
    const LONG lGrid = snapper.IsSnapOn() ? snapper.GridLengthAt(lTime, m_pMidiDoc) : 0;
    CHScrollZoomMgr<LONG>& scroll = pFrame->GetHScrollMgr();
    // From time 1000 with a grid of 480 the target is 1440, and time 1920 is asked to be in view.
    // With snap off, only the target itself is. A negative answer means no scroll is made.
    const LONG lPosition = scroll.PositionToShow(lTarget + std::max<LONG>(lGrid, 0));
    if (lPosition >= 0)
        ScrollArrangementTo(scroll, lPosition);
}

void CMorvaDoc::ScrollArrangementTo(CHScrollZoomMgr<LONG>& scroll, LONG lPosition)
{
    // One thumb-position scroll: the linked panes move once.
    int nCode = SB_THUMBPOSITION;
    // OnScroll takes the code by address, so it has to be a variable rather than the constant.
    scroll.OnScroll(&nCode, lPosition, scroll.GetVisibleExtent(), scroll.GetRange());
}

BOOL CMorvaDoc::CanRecord()
{
    return AnyContainerSelected(m_pMidiDoc) || GetGroovePane()->IsRecordArmed();
}

// One command both starts and stops recording. A running take is dealt with first and returns
// early; otherwise the MIDI recorder, the transport, the audio recorder and the groove pane's
// recorder are started in that order.
void CMorvaDoc::OnTransportRecord()
{
    if (!EnsureAudioDeviceOpen())
        return;
    CTransport* pTransport = GetTransport();
    CRecorder* pRecorder = GetRecorder();
    CAudioRecorder* pAudio = pTransport->GetAudioRecorder();
    // This comes before the CanRecord test, so a take can be ended even if no track is selected or
    // armed any more.
    if (pRecorder && pRecorder->IsRecording())
    {
        // The take becomes one undoable step; playback goes on.
        pRecorder->StopRecording(TRUE);
        if (pAudio)
            pAudio->Disarm();
        GetGroovePane()->GetRecorder()->StopAtCurrentTime();
        UpdateAllViews(nullptr, 0x1);
        return;
    }
    // Starting needs a selected track or an armed groove pane, and no open command.
    if (!CanRecord() || CMvCommand::IsOpen())
        return;
    // The recorder starts before the transport, so it is already recording when playback begins.
    if (pRecorder)
    {
        pRecorder->SetRecordOption(1);
        pRecorder->StartRecording(CRecorder::kArrangement);
    }
    // Playback already running is not restarted. If it is only a preview, it is switched over to
    // playing the song, so the take is made against the arrangement.
    if (pTransport->IsPlaying())
    {
        if (!pTransport->IsSongPlay())
            pTransport->SetSongPlay(TRUE);
    }
    else
    {
        pTransport->Play();
    }
    if (pAudio)
        pAudio->Arm();
    // The groove pane records only if it was armed, even though a selected track alone is enough
    // to start the take.
    if (GetGroovePane()->IsRecordArmed())
        GetGroovePane()->GetRecorder()->BeginRecording();
    UpdateAllViews(nullptr, 0x1);
}

void CMorvaDoc::OnUpdateTransportRecord(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(CanRecord());
}

void CMorvaDoc::OnTransportLoopToSelection()
{
    if (!m_pMidiDoc)
        return;
    CTransport* pTransport = GetTransport();
    LONG lStart = 0;
    LONG lEnd = 0;
    // Compared with S_OK rather than tested for success, so a success code such as S_FALSE also
    // leaves the loop as it was.
    if (m_pMidiDoc->GetSelectedInstancesRange(&lStart, &lEnd) != S_OK)
        return;
    // A short selection keeps its start and has its end moved: 1920 to 2400 is only 480 ticks
    // long, so the loop becomes 1920 to 2880.
    if (lEnd - lStart < kShortestLoopTicks)
        lEnd = lStart + kShortestLoopTicks;
    // The range is set only if one of its ends differs. The loop is switched on separately below,
    // so an unchanged range still turns on a loop that was off.
    if (lStart != pTransport->GetLoopStart(TRUE) || lEnd != pTransport->GetLoopEnd(TRUE))
        pTransport->SetLoop(lStart, lEnd, TRUE, TRUE);
    if (!pTransport->IsLoopOn(TRUE))
        pTransport->SetLoopOn(TRUE, TRUE);
    SetModifiedFlag(TRUE);
}

HRESULT CMorvaDoc::LearnRemoteCommand(POINT ptPosition, UINT nCommandId)
{
    // The id 0xFFFF is refused as not being a command, and without a model there is nothing to
    // gather parameters from.
    if (nCommandId == 0xFFFF || !m_pMidiDoc)
        return E_UNEXPECTED;
    // The assignment dialog places itself; the position is where the user asked.
    (void)ptPosition;
    return m_pMidiDoc->GatherRemoteControlParams(m_pMidiDoc, nCommandId,
                                                 GetRemoteCommandName(static_cast<LONG>(nCommandId)));
}

// The document's transport commands: play, stop, rewind and the transport's switches.

#include "CCmdUI.h"
#include "CMorvaDoc.h"
#include "CTransport.h"
#include "EngineServices.h"

namespace
{
    // The transport's mode of a preview started from the pattern browsers.
    constexpr LONG kModeBrowserPreview = 4;

    BOOL IsMidiRecording()
    {
        IMidiRecorder* pRecorder = GetTransport()->GetMidiRecorder();
        return pRecorder && pRecorder->IsRecording();
    }
}

BOOL CMorvaDoc::EnsureAudioDeviceOpen()
{
    CTransport* pTransport = GetTransport();
    if (pTransport->IsDeviceOpen())
        return TRUE;
    pTransport->RequestReset();
    return FALSE;
}

BOOL CMorvaDoc::IsTransportCommandBlocked()
{
    // The transport's own record flag waits for the audio recorder; MIDI recording blocks.
    return IsMidiRecording() || GetTransport()->GetPlayMode() == kModeBrowserPreview;
}

BOOL CMorvaDoc::TogglePlayStop()
{
    if (!EnsureAudioDeviceOpen())
        return 0;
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
    // Scrolling the arrangement back to its start waits for the arrangement's scroll manager.
    if (!IsTransportCommandBlocked())
        GetTransport()->Locate(0);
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
    pCmdUI->SetCheck(GetTransport()->IsLoopOn(TRUE));
}

void CMorvaDoc::OnTransportMetronome()
{
    // The control bar's refresh (and the modified mark with it) waits for the transport bar.
    CTransport* pTransport = GetTransport();
    pTransport->SetMetronomeMode(pTransport->GetMetronomeMode() == 0 ? 1 : 0);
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

#include "CArrangeTimeScaleView.h"

#include "CAudioRecorder.h"
#include "CTransport.h"
#include "EngineServices.h"
#include "IAudioTransport.h"
#include "SkinColors.h"

IMPLEMENT_DYNCREATE(CArrangeTimeScaleView, CEmptyView)

void CArrangeTimeScaleView::OnDraw(CDC* pDC)
{
    if (pDC == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    pDC->FillSolidRect(&client, GetSkinColor(87));
}

void CArrangeTimeScaleView::LocateIfAllowed(LONG lTick)
{
    IAudioTransport* pTransport = GetAudioTransport();
    if (!pTransport)
        return;
    CTransport* pEngineTransport = GetTransport();
    IMidiRecorder* pRecorder = pEngineTransport ? pEngineTransport->GetMidiRecorder() : nullptr;
    const BOOL bMidiRecording = pRecorder && pRecorder->IsRecording();
    CAudioRecorder* pAudioRecorder = pEngineTransport ? pEngineTransport->GetAudioRecorder() : nullptr;
    const BOOL bRecording = bMidiRecording || (pAudioRecorder && pAudioRecorder->IsRecordingAudio());
    if ((pTransport->GetPlayMode() & 5) && !bRecording)
        return;
    if (bMidiRecording)
        return;
    pTransport->Locate(lTick < 0 ? 0 : lTick);
}

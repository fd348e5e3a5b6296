// The document's File > Export command (the song or its loop region into a wave or MP3 file)
// and Options > Freeze Tail Duration.

#include "AfxMessageBox.h"
#include "CAudioExporter.h"
#include "CExportAudioDlg.h"
#include "CFreezeTailDlg.h"
#include "CMidiDoc.h"
#include "CMorvaDoc.h"
#include "CTransport.h"
#include "EngineServices.h"

namespace
{
    // "Exporting from Vuvado Viroru" and its text: some tracks play from the groove matrix.
    constexpr UINT kGrooveExportCaptionId = 373;
    constexpr UINT kGrooveExportTextId = 374;
    // The export failed.
    constexpr UINT kExportFailedId = 16726;

    CString ResourceText(UINT nId, LPCWSTR pszFallback)
    {
        CString str;
        if (!str.LoadString(nId) || str.IsEmpty())
            str = pszFallback;
        return str;
    }
}

HRESULT CMorvaDoc::ExportAudio()
{
    if (!m_pMidiDoc)
        return E_UNEXPECTED;
    CTransport* pTransport = GetTransport();
    // The exporter starts from the project's format; the dialog changes what the user chooses.
    CAudioExporter exporter;
    exporter.SetSampleRate(m_pMidiDoc->GetAudioSampleRate());
    exporter.SetBitDepth(m_pMidiDoc->GetAudioBitDepth() >= 24 ? 24 : 16);
    exporter.SetChannelCount(2);
    const BOOL bLoopRegion = pTransport->IsLoopOn(FALSE);
    CExportAudioDlg dlg(&exporter, bLoopRegion);
    if (dlg.DoModal() != IDOK)
        return S_FALSE;

    // The range in ticks: the loop region, or the whole song.
    if (bLoopRegion && dlg.GetLoopedRegionOnly())
    {
        exporter.SetRange(pTransport->GetLoopStart(FALSE), pTransport->GetLoopEnd(FALSE));
    }
    else
    {
        m_pMidiDoc->RecalcSongLength();
        exporter.SetRange(0, m_pMidiDoc->GetSongLength());
    }

    // Cells launched on tracks playing from the groove matrix play in the export as they
    // would from the play position: the user decides whether to go on. (A track playing from
    // the matrix with nothing launched is as silent in the export as in playback.)
    if (m_pMidiDoc->AnyGrooveCellLaunched())
    {
        const CString strCaption = ResourceText(kGrooveExportCaptionId, u"Exporting from Vuvado Viroru");
        const CString strText = ResourceText(kGrooveExportTextId, u"");
        if (AfxShowMessageBox(strText, strCaption, MB_OKCANCEL | MB_ICONWARNING, 0) != IDOK)
            return S_FALSE;
    }

    BeginWaitCursor();
    const HRESULT hr = exporter.Begin();
    EndWaitCursor();
    // A cancelled export (or one refused for its size, which said why) is silent.
    if (FAILED(hr) && hr != E_ABORT)
        AfxMessageBox(kExportFailedId, MB_OK | MB_ICONEXCLAMATION);
    return hr;
}

void CMorvaDoc::OnFileExport()
{
    ExportAudio();
}

void CMorvaDoc::OnOptionsFreezeTail()
{
    CFreezeTailDlg dlg(AfxGetMainWnd());
    dlg.DoModal();
}

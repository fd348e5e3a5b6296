/*
 * Edits the metronome's settings in a modal dialog, working on copies held in the dialog's
 * members. Run fetches the metronome, has LoadFrom copy its values in, shows the dialog, and on OK
 * has StoreTo copy them back, so Cancel leaves the metronome as it was. While the dialog is open,
 * each radio click or closed file list goes through ApplyFirstMode or ApplyOtherMode, which enable
 * the controls that fit the chosen mode. Both end up in UpdateToneDuration, which reads the
 * controls back into the members, so a mode set in code must reach the radio buttons before either
 * is called.
 */
#include "CMetronomeDlg.h"

#include "CAppConfig.h"
#include "CDataExchange.h"
#include "CMainBus.h"
#include "CMetronome.h"
#include "CMidiDoc.h"
#include "CTransport.h"
#include "EngineServices.h"
#include "FileApi.h"
#include "resource.h"

BEGIN_MESSAGE_MAP(CMetronomeDlg, CMvGenDialog)
    ON_BN_CLICKED(IDC_FIRST_WAVE_RADIO, OnFirstWave)
    ON_BN_CLICKED(IDC_FIRST_TONE_RADIO, OnFirstTone)
    ON_BN_CLICKED(IDC_OTHER_WAVE_RADIO, OnOtherWave)
    ON_BN_CLICKED(IDC_OTHER_TONE_RADIO, OnOtherTone)
    ON_CBN_CLOSEUP(IDC_FIRST_WAVE_LIST, OnFirstListCloseUp)
    ON_CBN_CLOSEUP(IDC_OTHER_WAVE_LIST, OnOtherListCloseUp)
END_MESSAGE_MAP()

namespace
{
    // The file's name without its folder and extension.
    CString BareName(const CString& strPath)
    {
        // Both kinds of slash count as separators, and the last dot ends the name:
        // "C:\clicks\hi.hat.wav" gives nStart 10 and "hi.hat.wav", whose last dot is at 6, so
        // "hi.hat" is returned.
        int nStart = 0;
        for (int i = 0; i < strPath.GetLength(); ++i)
            if (strPath[i] == u'\\' || strPath[i] == u'/')
                nStart = i + 1;
        CString strName = strPath.Mid(nStart);
        const int nDot = strName.ReverseFind(u'.');
        // A dot at position 0 does not count as the start of an extension, so a name such as
        // ".wav" is returned whole and not as an empty string.
        return nDot > 0 ? strName.Left(nDot) : strName;
    }

    // The callers join this text directly to the "*" or the bare name, so the string resource has
    // to include the dot.
    CString WaveExtension()
    {
        CString strExtension;
        strExtension.LoadString(IDS_METRONOME_WAVE_EXTENSION);
        return strExtension;
    }
}

CMetronomeDlg::CMetronomeDlg(CWnd* pParent) : CMvGenDialog(IDD, pParent)
{
    // DoDataExchange has no lines of its own for these seven controls; it exchanges only the two
    // radio groups. A new property control needs a binding here as well as a line in LoadFrom and
    // StoreTo.
    BindProperty(IDC_FIRST_VELOCITY, &m_firstVelocity);
    BindProperty(IDC_FIRST_PITCH, &m_firstPitch);
    BindProperty(IDC_OTHER_VELOCITY, &m_otherVelocity);
    BindProperty(IDC_OTHER_PITCH, &m_otherPitch);
    BindProperty(IDC_TONE_DURATION, &m_toneDuration);
    BindProperty(IDC_COUNT_IN, &m_countIn);
    BindProperty(IDC_VOLUME, &m_volume);
}

INT_PTR CMetronomeDlg::Run(CMidiDoc* pModel, CWnd* pParent)
{
    IBus* pBus = nullptr;
    if (!pModel || FAILED(pModel->GetMainBus(&pBus)) || !pBus)
        return IDCANCEL;
    // The model hands out the bus as an interface. Another kind of bus makes the cast null, which
    // ends in the same IDCANCEL as a missing bus.
    auto* pMainBus = dynamic_cast<CMainBus*>(pBus);
    CMetronome* pMetronome = pMainBus ? pMainBus->GetMetronome() : nullptr;
    if (!pMetronome)
        return IDCANCEL;
    CTransport* pTransport = GetTransport();
    CMetronomeDlg dlg(pParent);
    // Must come before DoModal: OnInitDialog selects the list entries and enables the controls
    // from the values loaded here.
    dlg.LoadFrom(*pMetronome, pTransport->GetCountInBeats());
    const INT_PTR nResult = dlg.DoModal();
    if (nResult != IDOK)
        return nResult;
    dlg.StoreTo(*pMetronome);
    // The transport switches the count-in on with a length and off with none (its switch
    // cannot stay on without beats: it would count four).
    pTransport->SetCountInBeats(dlg.m_countIn.m_nValue);
    return nResult;
}

void CMetronomeDlg::LoadFrom(const CMetronome& metronome, LONG lCountInBeats)
{
    // The switch and the mode have opposite senses: a use-wave switch of 1 becomes mode 0
    // (kWaveFile), and 0 becomes mode 1 (kPureTone). StoreTo turns them round again.
    m_nFirstMode = metronome.GetFirstBeatUseWave() ? kWaveFile : kPureTone;
    m_nOtherMode = metronome.GetOtherBeatUseWave() ? kWaveFile : kPureTone;
    m_firstPitch.m_nNote = static_cast<int>(metronome.GetFirstBeatPitch());
    m_firstVelocity.m_nValue = static_cast<int>(metronome.GetFirstBeatVelocity());
    m_otherPitch.m_nNote = static_cast<int>(metronome.GetOtherBeatPitch());
    m_otherVelocity.m_nValue = static_cast<int>(metronome.GetOtherBeatVelocity());
    m_toneDuration.m_nValue = static_cast<int>(metronome.GetToneDuration());
    m_strFirstWave = metronome.GetFirstBeatWaveFile();
    m_strOtherWave = metronome.GetOtherBeatWaveFile();
    m_countIn.m_nValue = static_cast<int>(lCountInBeats);
    m_volume.SetGain(metronome.GetVolume());
    // Taken after SetGain, so that it is the text of the loaded gain; StoreTo compares against it.
    m_volume.Format(&m_strVolumeAtOpen);
}

void CMetronomeDlg::StoreTo(CMetronome& metronome) const
{
    metronome.SetFirstBeatPitch(m_firstPitch.GetNote());
    metronome.SetFirstBeatVelocity(m_firstVelocity.m_nValue);
    metronome.SetOtherBeatPitch(m_otherPitch.GetNote());
    metronome.SetOtherBeatVelocity(m_otherVelocity.m_nValue);
    metronome.SetToneDuration(m_toneDuration.m_nValue);
    metronome.SetFirstBeatWaveFile(m_strFirstWave);
    metronome.SetOtherBeatWaveFile(m_strOtherWave);
    metronome.SetFirstBeatUseWave(m_nFirstMode == kWaveFile ? 1 : 0);
    metronome.SetOtherBeatUseWave(m_nOtherMode == kWaveFile ? 1 : 0);
    // The volume travels as a rounded text: shown as it was, the exact gain is kept.
    CString strVolume;
    // Made by the same Format as m_strVolumeAtOpen, so equal texts mean no visible change. A
    // volume edited and then set back to the same text also counts as unchanged.
    m_volume.Format(&strVolume);
    if (strVolume != m_strVolumeAtOpen)
        metronome.SetVolume(static_cast<float>(m_volume.GetGain()));
}

void CMetronomeDlg::DoDataExchange(CDataExchange* pDX)
{
    CMvGenDialog::DoDataExchange(pDX);
    // DDX_Radio takes the first button of a group and exchanges the zero-based position of the
    // checked one, so the order of the buttons has to match Mode: wave file 0, tone 1.
    DDX_Radio(pDX, IDC_FIRST_WAVE_RADIO, m_nFirstMode);
    DDX_Radio(pDX, IDC_OTHER_WAVE_RADIO, m_nOtherMode);
}

BOOL CMetronomeDlg::OnInitDialog()
{
    // The base call comes first because it puts the modes into the radio buttons. ApplyFirstMode
    // and ApplyOtherMode below read them back through UpdateToneDuration.
    CMvGenDialog::OnInitDialog();
    FillWaveLists();
    const struct
    {
        int nListId;
        const CString* pPath;
    } selections[] = {{IDC_FIRST_WAVE_LIST, &m_strFirstWave}, {IDC_OTHER_WAVE_LIST, &m_strOtherWave}};
    for (const auto& selection : selections)
    {
        if (selection.pPath->IsEmpty())
            continue;
        const CString strName = BareName(*selection.pPath);
        // The start index -1 searches the whole list. A file that is no longer in the folder
        // leaves the list without a selection, but its path stays in the member and OK stores it
        // again unchanged.
        const LRESULT lIndex = SendDlgItemMessage(selection.nListId, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                  reinterpret_cast<LPARAM>(static_cast<LPCWSTR>(strName)));
        if (lIndex != CB_ERR)
            SendDlgItemMessage(selection.nListId, CB_SETCURSEL, static_cast<WPARAM>(lIndex), 0);
    }
    ApplyFirstMode(m_nFirstMode, FALSE);
    ApplyOtherMode(m_nOtherMode, FALSE);
    return TRUE;
}

CString CMetronomeDlg::WaveFolder()
{
    return CString(GetAppConfig()->GetMetronomeWaveFilesFolder());
}

void CMetronomeDlg::FillWaveLists()
{
    SendDlgItemMessage(IDC_FIRST_WAVE_LIST, CB_RESETCONTENT, 0, 0);
    SendDlgItemMessage(IDC_OTHER_WAVE_LIST, CB_RESETCONTENT, 0, 0);
    const CString strPattern = WaveFolder() + u"\\*" + WaveExtension();
    WIN32_FIND_DATA data = {};
    HANDLE hFind = ::FindFirstFile(strPattern, &data);
    // Nothing matched or the folder cannot be read: both lists stay empty.
    if (hFind == INVALID_HANDLE_VALUE)
        return;
    do
    {
        // In a do-while loop, continue goes on to the FindNextFile test, so a folder with a
        // matching name is passed over without ending the search.
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        const CString strName = BareName(CString(data.cFileName));
        for (int nId : {IDC_FIRST_WAVE_LIST, IDC_OTHER_WAVE_LIST})
            SendDlgItemMessage(nId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCWSTR>(strName)));
    } while (::FindNextFile(hFind, &data));
    ::FindClose(hFind);
}

void CMetronomeDlg::EnableItem(int nId, BOOL bEnable)
{
    if (CWnd* pItem = GetDlgItem(nId))
        pItem->EnableWindow(bEnable);
}

void CMetronomeDlg::FocusAfter(int nId)
{
    // The search for the next tab stop passes over disabled controls, so the callers enable and
    // disable first and move the focus last.
    if (CWnd* pNext = GetNextDlgTabItem(GetDlgItem(nId)))
        GotoDlgCtrl(pNext);
}

void CMetronomeDlg::UpdateToneDuration()
{
    // Refreshes both modes from the radio buttons, since after a click the members still hold the
    // old choice.
    UpdateData(TRUE);
    // The two beats share one duration, so a single tone is enough: modes 0 and 1 enable it, 0 and
    // 0 disable it.
    const BOOL bTone = m_nFirstMode == kPureTone || m_nOtherMode == kPureTone;
    EnableItem(IDC_TONE_DURATION, bTone);
    EnableItem(IDC_TONE_DURATION_LABEL, bTone);
}

void CMetronomeDlg::ApplyFirstMode(int nMode, BOOL bFocus)
{
    const BOOL bWave = nMode == kWaveFile;
    EnableItem(IDC_FIRST_WAVE_LIST, bWave);
    EnableItem(IDC_FIRST_PITCH, !bWave);
    EnableItem(IDC_FIRST_PITCH_LABEL, !bWave);
    UpdateToneDuration();
    if (bFocus)
        FocusAfter(bWave ? IDC_FIRST_WAVE_RADIO : IDC_FIRST_TONE_RADIO);
}

void CMetronomeDlg::ApplyOtherMode(int nMode, BOOL bFocus)
{
    const BOOL bWave = nMode == kWaveFile;
    EnableItem(IDC_OTHER_WAVE_LIST, bWave);
    EnableItem(IDC_OTHER_PITCH, !bWave);
    EnableItem(IDC_OTHER_PITCH_LABEL, !bWave);
    UpdateToneDuration();
    // The volume and the count-in apply in both modes, so they are enabled without looking at
    // nMode.
    EnableItem(IDC_VOLUME, TRUE);
    EnableItem(IDC_COUNT_IN, TRUE);
    if (bFocus)
        FocusAfter(bWave ? IDC_OTHER_WAVE_RADIO : IDC_OTHER_TONE_RADIO);
}

void CMetronomeDlg::OnFirstWave()
{
    ApplyFirstMode(kWaveFile, TRUE);
}

void CMetronomeDlg::OnFirstTone()
{
    ApplyFirstMode(kPureTone, TRUE);
}

void CMetronomeDlg::OnOtherWave()
{
    ApplyOtherMode(kWaveFile, TRUE);
}

void CMetronomeDlg::OnOtherTone()
{
    ApplyOtherMode(kPureTone, TRUE);
}

void CMetronomeDlg::TakeListFile(int nListId, CString& strPath, int& nMode)
{
    // Has to run before nMode is set: nMode refers to one of the mode members, and this call
    // overwrites it from the radio buttons. It also collects the other controls' edits, which the
    // UpdateData(FALSE) at the end would otherwise replace with old values.
    UpdateData(TRUE);
    CString strText;
    const LRESULT lIndex = SendDlgItemMessage(nListId, CB_GETCURSEL, 0, 0);
    if (lIndex != CB_ERR)
    {
        WCHAR text[MAX_PATH] = {};
        // The length excludes the terminating null, so a text of up to MAX_PATH - 1 characters
        // fits the buffer.
        if (SendDlgItemMessage(nListId, CB_GETLBTEXTLEN, static_cast<WPARAM>(lIndex), 0) < MAX_PATH)
            SendDlgItemMessage(nListId, CB_GETLBTEXT, static_cast<WPARAM>(lIndex), reinterpret_cast<LPARAM>(text));
        strText = text;
    }
    else
    {
        GetDlgItemText(nListId, strText);
    }
    strPath = WaveFolder() + u"\\" + strText + WaveExtension();
    nMode = kWaveFile;
    // Shows the wave file mode in the radio buttons; without this the caller's Apply method would
    // read the earlier mode back.
    UpdateData(FALSE);
}

void CMetronomeDlg::OnFirstListCloseUp()
{
    // Without bFocus the focus stays where it is after a choice, unlike after a click on a radio
    // button.
    TakeListFile(IDC_FIRST_WAVE_LIST, m_strFirstWave, m_nFirstMode);
    ApplyFirstMode(m_nFirstMode, FALSE);
}

void CMetronomeDlg::OnOtherListCloseUp()
{
    TakeListFile(IDC_OTHER_WAVE_LIST, m_strOtherWave, m_nOtherMode);
    ApplyOtherMode(m_nOtherMode, FALSE);
}

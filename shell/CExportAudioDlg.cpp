/*
 * Extends the common save dialog with the audio export options and hands the confirmed choices to
 * the exporter. OnInitDialog fills the added controls; SetType then keeps file type, type list,
 * bit rates and enabled controls consistent whenever the type or the rate changes. OnFileNameOK
 * does the final check and stores everything, partly in the exporter and partly in the export
 * settings that CAudioExporter shares. DoModal remembers the chosen folder afterwards.
 */
#include "CExportAudioDlg.h"

#include "CAppConfig.h"
#include "CAudioExporter.h"
#include "CID3Dlg.h"
#include "CommCtrl.h"

#include <cmath>

IMPLEMENT_DYNAMIC(CExportAudioDlg, COurFileDialog)

BEGIN_MESSAGE_MAP(CExportAudioDlg, COurFileDialog)
    ON_WM_SIZE()
    ON_CBN_SELCHANGE(IDC_RATE, OnRateChange)
    ON_CBN_SELCHANGE(IDC_STEREO_MODE, OnStereoModeChange)
    ON_BN_CLICKED(IDC_TAILS, OnTailsClicked)
    ON_BN_CLICKED(IDC_ID3, OnId3)
    ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

namespace
{
// 96000 is in none of the MPEG groups below, so choosing it rules out MP3.
constexpr int kRates[] = {11025, 22050, 44100, 48000, 96000};
constexpr int kBits[] = {16, 24};

// The MPEG groups of Layer III: the rates of each and their bit rates in kbps.
constexpr int kGroupRates[3][3] = {{22050, 24000, 16000}, {44100, 48000, 32000}, {11025, 12000, 8000}};
// Used for the groups at index 0 and 2; the group at index 1 takes the other list. Both contain
// the default of 128.
constexpr int kMpeg2BitRates[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
constexpr int kMpeg1BitRates[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr int kDefaultBitRate = 128;

// The stereo modes as listed: the text and the mode (4: mid/side, stored as joint stereo with
// the mid/side flag).
struct StereoMode
{
    LPCWSTR pszText;
    int nMode;
};
constexpr StereoMode kStereoModes[] = {{u"Mono", 3}, {u"Stereo", 0}, {u"Joint Stereo", 1}, {u"Mid/Side Stereo", 4}};
// An index into kStereoModes, not a mode number.
constexpr int kDefaultStereoMode = 2;   // "Joint Stereo"

constexpr LPCWSTR kExtensions[] = {u".wav", u".mp3"};

CString LoadFilter()
{
    CString strFilter;
    strFilter.LoadString(CExportAudioDlg::IDS_FILTER);
    return strFilter;
}

// The number travels as the item's data, so SelectedData can return it without parsing the text.
// The index comes from the combo's reply, which stays right even if the list sorts its items.
void AddItem(HWND hCombo, LPCWSTR pszText, int nData, bool bSelect)
{
    const LRESULT n = ::SendMessage(hCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(pszText));
    if (n < 0)
        return;
    ::SendMessage(hCombo, CB_SETITEMDATA, static_cast<WPARAM>(n), static_cast<LPARAM>(nData));
    if (bSelect)
        ::SendMessage(hCombo, CB_SETCURSEL, static_cast<WPARAM>(n), 0);
}

CString TextOf(HWND h)
{
    CString text;
    if (!h)
        return text;
    // The length leaves out the terminating null, hence the one extra character in the buffer.
    const int n = ::GetWindowTextLength(h);
    ::GetWindowText(h, text.GetBuffer(n + 1), n + 1);
    text.ReleaseBuffer();
    return text;
}

// Seconds as typed: digits with at most one decimal point, spaces around; FALSE otherwise.
BOOL ParseSeconds(const CString& text, double* pdSeconds)
{
    int i = 0;
    const int n = text.GetLength();
    while (i < n && text[i] == u' ')
        ++i;
    double dValue = 0.0;
    double dScale = 0.0;   // 0 before the point, then the weight of the next digit
    int nDigits = 0;
    for (; i < n; ++i)
    {
        const WCHAR ch = text[i];
        if (ch >= u'0' && ch <= u'9')
        {
            ++nDigits;
            // For "12.5" the digits before the point build 1, then 12; the point sets the weight
            // to 0.1, and the 5 adds 0.5. A second point ends the loop, because the weight is no
            // longer 0.
            if (dScale == 0.0)
                dValue = dValue * 10.0 + (ch - u'0');
            else
            {
                dValue += (ch - u'0') * dScale;
                dScale /= 10.0;
            }
        }
        else if (ch == u'.' && dScale == 0.0)
            dScale = 0.1;
        else
            break;
    }
    while (i < n && text[i] == u' ')
        ++i;
    // At least one digit is needed and nothing may be left over: "." and "1.2.3" are refused, and
    // so is "-1", while "1." passes as 1.
    if (nDigits == 0 || i != n)
        return FALSE;
    *pdSeconds = dValue;
    return TRUE;
}

// The extension of a name (from its last dot after the last backslash), in lower case.
CString LowerExtension(const CString& path)
{
    const int nDot = path.ReverseFind(u'.');
    // A dot before the last backslash belongs to a folder: "C:\my.songs\take" has no extension.
    if (nDot < 0 || nDot < path.ReverseFind(u'\\'))
        return CString();
    CString ext = path.Mid(nDot);
    ext.MakeLower();
    return ext;
}
}  // namespace

CExportAudioDlg::CExportAudioDlg(CAudioExporter* pExporter, BOOL bLoopRegion)
    : COurFileDialog(FALSE, u"wav", OFN_EXPLORER | OFN_ENABLESIZING | OFN_OVERWRITEPROMPT, LoadFilter(), AfxGetMainWnd()),
      m_pExporter(pExporter),
      m_bLoopRegion(bLoopRegion)
{
    // The template adds the export controls to the system's dialog as a child window. That is why
    // the code uses m_hWnd for its own controls and GetDialogControl for those of the file dialog.
    m_ofn.Flags |= OFN_ENABLETEMPLATE | OFN_ENABLEHOOK | OFN_SHOWHELP;
    m_ofn.hInstance = AfxGetResourceHandle();
    m_ofn.lpTemplateName = MAKEINTRESOURCE(IDD);
    SetFilterString(LoadFilter());
    // A save dialog without a title of its own would read "Save As".
    if (m_strTitle.LoadString(IDS_TITLE))
        m_ofn.lpstrTitle = m_strTitle;
    if (CAppConfig* pConfig = GetAppConfig())
        if (LPCWSTR pszFolder = pConfig->GetExportFolder())
            m_strInitialDir = pszFolder;
    // m_ofn keeps only pointers, so the folder and the title are held in members that live as long
    // as the dialog.
    m_ofn.lpstrInitialDir = m_strInitialDir.IsEmpty() ? nullptr : static_cast<LPCTSTR>(m_strInitialDir);
    m_nType = m_pExporter && m_pExporter->GetFileType() == 1 ? 1 : 0;
    // Filter indexes count from 1, the types from 0: WAV is 0 and filter 1, MP3 is 1 and filter 2.
    m_ofn.nFilterIndex = static_cast<DWORD>(m_nType + 1);
    m_nIDHelp = 0x20000 + IDD;
}

INT_PTR CExportAudioDlg::DoModal()
{
    const INT_PTR nResult = COurFileDialog::DoModal();
    if (nResult == IDOK)
    {
        const int nSlash = m_strChosen.ReverseFind(u'\\');
        // The folder is kept without its trailing backslash: "C:\music\a.wav" stores "C:\music".
        if (nSlash > 0)
            GetAppConfig()->SetExportFolder(m_strChosen.Left(nSlash));
    }
    return nResult;
}

BOOL CExportAudioDlg::OnInitDialog()
{
    // If the exporter's rate is not in kRates, nothing is selected; SelectedData then returns 0
    // and MP3 is not available until a rate is chosen.
    const int nRate = m_pExporter ? m_pExporter->GetSampleRate() : 44100;
    HWND hRate = ::GetDlgItem(m_hWnd, IDC_RATE);
    for (int rate : kRates)
    {
        CString text;
        text.Format(u"%d Hz", rate);
        AddItem(hRate, text, rate, rate == nRate);
    }
    HWND hBits = ::GetDlgItem(m_hWnd, IDC_BITS);
    for (int bits : kBits)
    {
        CString text;
        text.Format(u"%d", bits);
        AddItem(hBits, text, bits, false);
    }
    ::SendMessage(hBits, CB_SETCURSEL, 0, 0);
    HWND hModes = ::GetDlgItem(m_hWnd, IDC_STEREO_MODE);
    for (int i = 0; i < static_cast<int>(std::size(kStereoModes)); ++i)
        AddItem(hModes, kStereoModes[i].pszText, kStereoModes[i].nMode, i == kDefaultStereoMode);
    ExportSettings& settings = CAudioExporter::GetExportSettings();
    ::SendDlgItemMessage(m_hWnd, IDC_QUALITY, TBM_SETRANGE, TRUE, MAKELPARAM(0, 9));
    ::SendDlgItemMessage(m_hWnd, IDC_QUALITY, TBM_SETPOS, TRUE, settings.nQuality);
    CheckDlgButton(IDC_LOW_PASS, settings.bLowPass ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_HIGH_PASS, settings.bHighPass ? BST_CHECKED : BST_UNCHECKED);
    // This choice starts cleared each time and can be ticked only when the caller reported a loop
    // region.
    CheckDlgButton(IDC_LOOPED_ONLY, BST_UNCHECKED);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_LOOPED_ONLY), m_bLoopRegion);
    const LONG lTailMs = m_pExporter ? m_pExporter->GetTailMs() : 0;
    CheckDlgButton(IDC_TAILS, lTailMs > 0 ? BST_CHECKED : BST_UNCHECKED);
    CString seconds;
    // The general format drops trailing zeros, so 2500 ms appear as "2.5" and 2000 ms as "2".
    seconds.Format(u"%g", lTailMs / 1000.0);
    SetDlgItemText(IDC_TAIL_SECONDS, seconds);
    OnTailsClicked();
    EnableMp3Controls(FALSE);
    PlaceColumn();
    // Comes last because for MP3 it reads the selected rate to fill the bit rates, and it also
    // sets which controls are enabled. The name is left alone at opening.
    SetType(m_nType, FALSE);
    return TRUE;
}

void CExportAudioDlg::EnableMp3Controls(BOOL bEnable)
{
    for (int nId : {IDC_BITRATE, IDC_STEREO_MODE, IDC_QUALITY, IDC_LOW_PASS, IDC_HIGH_PASS, IDC_ID3})
        ::EnableWindow(::GetDlgItem(m_hWnd, nId), bEnable);
}

// Returns 0 when nothing is selected or the control is missing. In the stereo list 0 is also the
// data of "Stereo".
int CExportAudioDlg::SelectedData(int nId) const
{
    HWND h = ::GetDlgItem(m_hWnd, nId);
    const LRESULT n = h ? ::SendMessage(h, CB_GETCURSEL, 0, 0) : CB_ERR;
    return n == CB_ERR ? 0 : static_cast<int>(::SendMessage(h, CB_GETITEMDATA, static_cast<WPARAM>(n), 0));
}

// Looks up the group of the selected rate and lists the bit rates that go with it. FALSE means no
// group has the rate, and the old list then stays. Each refill selects 128 kbps again.
BOOL CExportAudioDlg::FillBitRates()
{
    const int nRate = SelectedData(IDC_RATE);
    int nGroup = -1;
    for (int g = 0; g < 3 && nGroup < 0; ++g)
        for (int r : kGroupRates[g])
            if (r == nRate)
                nGroup = g;
    if (nGroup < 0)
        return FALSE;
    HWND hBitRates = ::GetDlgItem(m_hWnd, IDC_BITRATE);
    ::SendMessage(hBitRates, CB_RESETCONTENT, 0, 0);
    auto fill = [&](const auto& rates) {
        for (int kbps : rates)
        {
            CString text;
            text.Format(u"%d", kbps);
            AddItem(hBitRates, text, kbps, kbps == kDefaultBitRate);
        }
    };
    if (nGroup == 1)
        fill(kMpeg1BitRates);
    else
        fill(kMpeg2BitRates);
    return TRUE;
}

// The one place where the type changes. An MP3 request at 96000 Hz ends as WAV, so callers must
// look at m_nType afterwards and not assume that they got what they asked for.
void CExportAudioDlg::SetType(int nType, BOOL bRename)
{
    // Setting the type list below sends a change message that leads back here through
    // OnTypeChange; the flag stops that second call.
    if (m_bUpdating)
        return;
    m_bUpdating = TRUE;
    // MP3 only at a rate of an MPEG group.
    if (nType == 1 && !FillBitRates())
        nType = 0;
    m_nType = nType;
    if (m_pExporter)
        m_pExporter->SetFileType(nType);
    EnableMp3Controls(nType == 1);
    ::SendDlgItemMessage(m_hWnd, IDC_BITS, CB_SETCURSEL, 0, 0);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_BITS), nType == 0);
    // The type list follows (its change comes back here and is ignored).
    HWND hTypes = GetDialogControl(cmb1);
    // Selecting an item by message raises no notification, so the change is sent to the file
    // dialog by hand to make it switch its filter.
    if (hTypes && ::SendMessage(hTypes, CB_GETCURSEL, 0, 0) != nType)
    {
        ::SendMessage(hTypes, CB_SETCURSEL, static_cast<WPARAM>(nType), 0);
        ::SendMessage(::GetParent(m_hWnd), WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE), reinterpret_cast<LPARAM>(hTypes));
    }
    m_ofn.nFilterIndex = static_cast<DWORD>(nType + 1);
    if (bRename)
    {
        if (HWND hName = GetDialogControl(cmb13))
        {
            CString name = TextOf(hName);
            if (name.IsEmpty())
                name = u"*";
            // Only the last extension is replaced: "take1.wav" becomes "take1.mp3". An empty name
            // turns into "*" first, giving "*.mp3".
            const int nDot = name.ReverseFind(u'.');
            if (nDot >= 0 && nDot > name.ReverseFind(u'\\'))
                name = name.Left(nDot);
            name += kExtensions[nType];
            ::SetWindowText(hName, name);
        }
    }
    m_bUpdating = FALSE;
}

void CExportAudioDlg::OnTypeChange()
{
    HWND hTypes = GetDialogControl(cmb1);
    const LRESULT n = hTypes ? ::SendMessage(hTypes, CB_GETCURSEL, 0, 0) : 0;
    SetType(n == 1 ? 1 : 0, TRUE);
}

void CExportAudioDlg::OnRateChange()
{
    if (m_pExporter)
        m_pExporter->SetSampleRate(SelectedData(IDC_RATE));
    // Each new rate refills the bit rates while MP3 is active. If the rate does not allow MP3, the
    // type falls back to WAV and the name follows.
    if (m_nType == 1 && !FillBitRates())
        SetType(0, TRUE);
}

void CExportAudioDlg::OnStereoModeChange()
{
    ExportSettings& settings = CAudioExporter::GetExportSettings();
    const int nMode = SelectedData(IDC_STEREO_MODE);
    // Entry 4 exists only in this list: it is stored as mode 1 with the flag set. Any other entry
    // clears the flag, so none is left over from an earlier choice.
    settings.bMidSide = nMode == 4;
    settings.nMp3Mode = nMode == 4 ? 1 : nMode;
}

void CExportAudioDlg::OnTailsClicked()
{
    const BOOL bTails = IsDlgButtonChecked(IDC_TAILS) == BST_CHECKED;
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_TAIL_SECONDS), bTails);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_TAIL_LABEL), bTails);
}

// Settles the type and the path, checks the tail, and only then writes to exporter and settings.
// Returning TRUE keeps the dialog open, FALSE lets it close.
BOOL CExportAudioDlg::OnFileNameOK()
{
    // A typed ".wav" or ".mp3" chooses the type.
    CString path = m_ofn.lpstrFile ? CString(m_ofn.lpstrFile) : CString();
    const CString ext = LowerExtension(path);
    if (ext == kExtensions[0] && m_nType != 0)
        SetType(0, FALSE);
    else if (ext == kExtensions[1] && m_nType != 1)
        SetType(1, FALSE);
    // A missing extension is added, and a known one that disagrees with the final type is
    // replaced: "song.mp3" at 96000 Hz becomes "song.wav". Any other extension, as in "song.xyz",
    // is kept.
    if (ext.IsEmpty())
        path += kExtensions[m_nType];
    else if ((ext == kExtensions[0] || ext == kExtensions[1]) && ext != kExtensions[m_nType])
        path = path.Left(path.GetLength() - ext.GetLength()) + kExtensions[m_nType];
    // The tail: 0 to 99 seconds, fractions allowed; anything else keeps the dialog open.
    LONG lTailMs = 0;
    if (IsDlgButtonChecked(IDC_TAILS) == BST_CHECKED)
    {
        double dSeconds = 0.0;
        // Negative input needs no test of its own, because ParseSeconds refuses a minus sign.
        if (!ParseSeconds(TextOf(::GetDlgItem(m_hWnd, IDC_TAIL_SECONDS)), &dSeconds) || dSeconds > 99.0)
        {
            ::MessageBeep(MB_ICONEXCLAMATION);
            ::SetFocus(::GetDlgItem(m_hWnd, IDC_TAIL_SECONDS));
            return TRUE;
        }
        // Rounded to the nearest millisecond, so 1.5 gives 1500. With the box cleared the tail
        // stays 0.
        lTailMs = std::lround(dSeconds * 1000.0);
    }
    ExportSettings& settings = CAudioExporter::GetExportSettings();
    if (m_pExporter)
    {
        m_pExporter->SetFileType(m_nType);
        m_pExporter->SetSampleRate(SelectedData(IDC_RATE));
        // The bit depth list is disabled for MP3, which is handed over as 16 bits.
        m_pExporter->SetBitDepth(m_nType == 1 ? 16 : SelectedData(IDC_BITS));
        m_pExporter->SetTailMs(lTailMs);
        m_pExporter->SetFilePath(path);
    }
    if (m_nType == 1)
        settings.nMp3BitRate = SelectedData(IDC_BITRATE);
    // Called directly because the default selection made in OnInitDialog sends no change message;
    // without this, an untouched list would leave the earlier mode in the settings.
    OnStereoModeChange();
    settings.bLowPass = IsDlgButtonChecked(IDC_LOW_PASS) == BST_CHECKED;
    settings.bHighPass = IsDlgButtonChecked(IDC_HIGH_PASS) == BST_CHECKED;
    settings.nQuality = static_cast<int>(::SendDlgItemMessage(m_hWnd, IDC_QUALITY, TBM_GETPOS, 0, 0));
    m_bLoopedOnly = IsDlgButtonChecked(IDC_LOOPED_ONLY) == BST_CHECKED;
    m_strChosen = path;
    return FALSE;
}

// Stacks the two filter boxes and the ID3 button below the stereo label, 4 pixels apart, each by
// its own height. Positions are computed from the label, so repeated calls give the same layout.
void CExportAudioDlg::PlaceColumn()
{
    HWND hLabel = ::GetDlgItem(m_hWnd, IDC_STEREO_LABEL);
    if (!hLabel)
        return;
    RECT rcLabel;
    ::GetWindowRect(hLabel, &rcLabel);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rcLabel), 2);
    int y = rcLabel.bottom + 4;
    for (int nId : {IDC_HIGH_PASS, IDC_LOW_PASS, IDC_ID3})
    {
        HWND h = ::GetDlgItem(m_hWnd, nId);
        // A control that is not there takes no space in the column.
        if (!h)
            continue;
        RECT rc;
        ::GetWindowRect(h, &rc);
        ::SetWindowPos(h, nullptr, rcLabel.left, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        y += (rc.bottom - rc.top) + 4;
    }
}

void CExportAudioDlg::OnSize(UINT nType, int cx, int cy)
{
    COurFileDialog::OnSize(nType, cx, cy);
    // The base class may move the controls on a resize, so the column is placed again after it. If
    // the label does not exist yet, PlaceColumn does nothing.
    PlaceColumn();
}

void CExportAudioDlg::OnId3()
{
    // The ID3 dialog works on the shared export settings directly, not on a copy held by this
    // dialog.
    CID3Dlg dlg(&CAudioExporter::GetExportSettings(), this);
    dlg.DoModal();
}

void CExportAudioDlg::OnHelp()
{
    ShowHelp();
}

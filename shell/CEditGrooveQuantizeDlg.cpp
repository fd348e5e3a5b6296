/*
 * Runs the property page through which the groove quantize settings are shown, edited and stored.
 * OnInitDialog fills the file and groove lists, DoDataExchange moves the other values to and from
 * the settings, and the change handlers keep lists, edits and sliders in step while the page is
 * open. A change of file refills the groove list, and AdoptGrooveSettings then copies the settings
 * saved in a groove into the page. Code that fills controls sets m_bFilling so that the list
 * handlers skip the notifications it causes. The strengths pass through their edits, whose change
 * notification stores the value and moves the sliders.
 */
#include "CEditGrooveQuantizeDlg.h"

#include "AfxMessageBox.h"
#include "CAppConfig.h"
#include "CGrooveBrowseDlg.h"
#include "CGrooveDefineDlg.h"
#include "CGrooveQuantizeSettings.h"
#include "CGrooveTemplate.h"
#include "CPropertySheet.h"
#include "CUserFolder.h"
#include "CommCtrl.h"
#include "GrooveFiles.h"
#include "resource.h"

#include <memory>

namespace
{
    // The position in this array is the value stored as OutsideWindow, 0 to 3, so the order must
    // not change without the stored values.
    const LPCWSTR kOutsideTexts[] = {u"Do Not Change", u"Quantize to Resolution", u"Move to Nearest",
                                     u"Scale to Time"};

    // The strength edit and its property for a slider, or for the edit itself.
    int EditOfSlider(int nSlider)
    {
        switch (nSlider)
        {
        case IDC_GQ_TIME_SLIDER:
            return IDC_GQ_TIME;
        case IDC_GQ_DURATION_SLIDER:
            return IDC_GQ_DURATION;
        case IDC_GQ_VELOCITY_SLIDER:
            return IDC_GQ_VELOCITY;
        // Zero makes OnVScroll ignore a scroll bar that is not one of the three strength sliders.
        default:
            return 0;
        }
    }
}

// Dynamic creation uses the default constructor, which passes the settings object of
// GetGrooveQuantizeSettings on to the other constructor.
IMPLEMENT_DYNCREATE(CEditGrooveQuantizeDlg, CMvGenPropertyPage)

BEGIN_MESSAGE_MAP(CEditGrooveQuantizeDlg, CMvGenPropertyPage)
    ON_BN_CLICKED(IDC_GQ_BROWSE, OnBrowse)
    ON_BN_CLICKED(IDC_GQ_DEFINE, OnDefine)
    ON_WM_VSCROLL()
    ON_CONTROL_RANGE(EN_CHANGE, IDC_GQ_TIME, IDC_GQ_VELOCITY, OnStrengthChange)
    ON_CBN_SELCHANGE(IDC_GQ_FILE, OnFileSelChange)
    ON_CBN_EDITCHANGE(IDC_GQ_FILE, OnFileEditChange)
    ON_CBN_SELCHANGE(IDC_GQ_GROOVE, OnGrooveChange)
    ON_CBN_EDITCHANGE(IDC_GQ_GROOVE, OnGrooveChange)
END_MESSAGE_MAP()

CEditGrooveQuantizeDlg::CEditGrooveQuantizeDlg() : CEditGrooveQuantizeDlg(&GetGrooveQuantizeSettings())
{
}

CEditGrooveQuantizeDlg::CEditGrooveQuantizeDlg(CGrooveQuantizeSettings* pSettings)
    : CMvGenPropertyPage(IDD_GROOVE_QUANTIZE, 0), m_pSettings(pSettings)
{
    BindSettings();
}

CEditGrooveQuantizeDlg::~CEditGrooveQuantizeDlg() = default;

// Pairs the four numeric edits with their properties. Without settings nothing is bound, and the
// other methods check the pointer for the same reason.
void CEditGrooveQuantizeDlg::BindSettings()
{
    if (!m_pSettings)
        return;
    BindProperty(IDC_GQ_SENSITIVITY, &m_pSettings->Sensitivity);
    BindProperty(IDC_GQ_TIME, &m_pSettings->TimeStrength);
    BindProperty(IDC_GQ_DURATION, &m_pSettings->DurationStrength);
    BindProperty(IDC_GQ_VELOCITY, &m_pSettings->VelocityStrength);
}

CString CEditGrooveQuantizeDlg::ComboText(CComboBox& combo, BOOL bSelectionOnly)
{
    CString text;
    const int nSel = combo.GetCurSel();
    if (bSelectionOnly)
    {
        // On a change of selection the box's text is not the new item's yet.
        if (nSel >= 0)
            combo.GetLBText(nSel, text);
        return text;
    }
    // The box's own text covers a typed entry as well as a chosen one; a typed entry need not have
    // a list index.
    combo.GetWindowText(text);
    return text;
}

void CEditGrooveQuantizeDlg::SelectText(CComboBox& combo, const CString& text)
{
    // The fallback is the first item, or -1 for an empty list, which leaves the combo without a
    // selection. With items "A" and "B", the text "b" selects index 1, while "c" or an empty text
    // selects index 0.
    int nSelect = combo.GetCount() > 0 ? 0 : -1;
    for (int i = 0; i < combo.GetCount() && !text.IsEmpty(); ++i)
    {
        CString item;
        combo.GetLBText(i, item);
        if (item.CompareNoCase(text) == 0)
        {
            nSelect = i;
            break;
        }
    }
    combo.SetCurSel(nSelect);
}

// Adds the names in the order of g_grooveResolutions, because ShowResolution uses an index into
// that table as the list index too. The reset keeps a second load from doubling the entries.
void CEditGrooveQuantizeDlg::FillResolutions()
{
    m_comboResolution.ResetContent();
    for (const GrooveResolutionName& r : g_grooveResolutions)
        m_comboResolution.AddString(r.pszName);
}

void CEditGrooveQuantizeDlg::ShowResolution(LONG lTicks)
{
    const int nIndex = FindGrooveResolution(lTicks);
    if (nIndex >= 0)
    {
        m_comboResolution.SetCurSel(nIndex);
        m_comboResolution.SetWindowText(g_grooveResolutions[nIndex].pszName);
    }
    else
    {
        // A tick count without a table entry is shown as a plain number: 7 ticks, if not listed,
        // read "7" with no item selected.
        CString text;
        text.Format(u"%d", static_cast<int>(lTicks));
        m_comboResolution.SetCurSel(-1);
        m_comboResolution.SetWindowText(text);
    }
}

// Its result is at least 1, whatever was typed. Both the save in DoDataExchange and OnDefine go
// through here, so either can bring up the message and then carry on with 1.
LONG CEditGrooveQuantizeDlg::TakeResolution()
{
    LONG lTicks = ParseGrooveResolution(ComboText(m_comboResolution));
    if (lTicks <= 0)
    {
        m_comboResolution.SetCurSel(-1);
        m_comboResolution.SetWindowText(u"1");
        ::AfxMessageBox(u"Illegal value. Changed to 1", MB_OK | MB_ICONEXCLAMATION);
        lTicks = 1;
    }
    return lTicks;
}

// Loading puts the settings into the controls, saving takes them back. The combos are attached
// first in both directions, as the code below uses them; without settings the exchange ends after
// that.
void CEditGrooveQuantizeDlg::DoDataExchange(CDataExchange* pDX)
{
    CMvGenPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_GQ_FILE, m_comboFile);
    DDX_Control(pDX, IDC_GQ_GROOVE, m_comboGroove);
    DDX_Control(pDX, IDC_GQ_RESOLUTION, m_comboResolution);
    DDX_Control(pDX, IDC_GQ_OUTSIDE, m_comboOutside);
    if (!m_pSettings)
        return;
    if (!pDX->m_bSaveAndValidate)
    {
        // The resolution list with the entry of the resolution, else its number.
        if (m_pSettings->Resolution.m_nValue == 0)
            m_pSettings->Resolution.m_nValue = 240;
        FillResolutions();
        ShowResolution(m_pSettings->Resolution.m_nValue);
        // The box says the opposite of the property: IncludeOtherEvents 1 leaves "only notes"
        // unchecked. The save below turns it round again.
        CheckDlgButton(IDC_GQ_ONLY_NOTES, m_pSettings->IncludeOtherEvents.m_nValue ? BST_UNCHECKED : BST_CHECKED);
        for (int nSlider : {IDC_GQ_TIME_SLIDER, IDC_GQ_DURATION_SLIDER, IDC_GQ_VELOCITY_SLIDER})
        {
            // The sliders work in whole percent, 0 to 100, which the conversion 100 - strength
            // relies on.
            SendDlgItemMessage(nSlider, TBM_SETRANGEMIN, FALSE, 0);
            SendDlgItemMessage(nSlider, TBM_SETRANGEMAX, FALSE, 100);
            SendDlgItemMessage(nSlider, TBM_SETTICFREQ, 10, 0);
        }
        SetSlidersFromSettings();
        return;
    }
    // These two strings outlive the page's controls: OnInitDialog selects the same file and groove
    // from them the next time. They are cut to the lengths the settings class allows.
    GrooveFileName() = ComboText(m_comboFile).Left(CGrooveQuantizeSettings::kMaxFileChars);
    GroovePatternName() = ComboText(m_comboGroove).Left(CGrooveQuantizeSettings::kMaxNameChars);
    m_pSettings->Resolution.m_nValue = TakeResolution();
    // GetCurSel gives -1 without a selection; that is stored as 0, the first choice.
    m_pSettings->OutsideWindow.m_nValue = std::max(0, m_comboOutside.GetCurSel());
    // The two indexes are stored as they come, so -1 stands for a text that is not a selected
    // item. The texts are therefore kept beside them.
    m_pSettings->FileIndex.m_nValue = m_comboFile.GetCurSel();
    m_pSettings->PatternIndex.m_nValue = m_comboGroove.GetCurSel();
    CString text;
    m_comboFile.GetWindowText(text);
    m_pSettings->FileText.m_strText = text.Left(CGrooveQuantizeSettings::kMaxFileChars);
    m_comboGroove.GetWindowText(text);
    m_pSettings->PatternText.m_strText = text.Left(CGrooveQuantizeSettings::kMaxNameChars);
    m_pSettings->IncludeOtherEvents.m_nValue = IsDlgButtonChecked(IDC_GQ_ONLY_NOTES) == BST_CHECKED ? 0 : 1;
    SetSlidersFromSettings();
}

BOOL CEditGrooveQuantizeDlg::OnInitDialog()
{
    // Set before the base call, since the first data exchange already fills lists. The combos are
    // attached during that call, so the code below must not move ahead of it.
    m_bFilling = TRUE;
    const BOOL bResult = CMvGenPropertyPage::OnInitDialog();
    m_comboOutside.ResetContent();
    for (LPCWSTR pszText : kOutsideTexts)
        m_comboOutside.AddString(pszText);
    // A stored value outside 0 to 3 is brought to the nearest choice, as an index beyond the list
    // would select nothing.
    m_comboOutside.SetCurSel(m_pSettings ? std::clamp(m_pSettings->OutsideWindow.m_nValue, 0, 3) : 0);
    m_comboFile.LimitText(CGrooveQuantizeSettings::kMaxNameChars);
    m_comboGroove.LimitText(CGrooveQuantizeSettings::kMaxNameChars);
    GrvFillFileList(&m_comboFile);
    // The file has to be selected first, because the groove list is read from whichever file the
    // combo then shows.
    SelectText(m_comboFile, GrooveFileName());
    if (m_comboFile.GetCount() > 0)
        FillGrooves(ComboText(m_comboFile), GroovePatternName());
    m_bFilling = FALSE;
    UpdateButtons();
    return bResult;
}

// The OK button belongs to the sheet and not to the page, so its state is applied again each time
// the page becomes active.
BOOL CEditGrooveQuantizeDlg::OnSetActive()
{
    const BOOL bResult = CMvGenPropertyPage::OnSetActive();
    UpdateButtons();
    return bResult;
}

void CEditGrooveQuantizeDlg::FillGrooves(const CString& file, const CString& select)
{
    // The former value is put back at the end instead of FALSE, so a caller that is itself
    // filling, such as OnInitDialog or OnBrowse, stays shielded after this returns.
    const BOOL bFilling = m_bFilling;
    m_bFilling = TRUE;
    WCHAR path[MAX_PATH] = {};
    m_comboGroove.SetWindowText(u"");
    GrvFillGrooveList(&m_comboGroove, GrvMakePath(path, file));
    // With an empty text, as the file handlers pass, this picks the first groove.
    SelectText(m_comboGroove, select);
    m_bFilling = bFilling;
}

// Leaves the page untouched unless the file exists, the groove is found in it and the groove was
// saved with settings. The checks run in that order, so the groove is loaded only when there is
// something to load.
void CEditGrooveQuantizeDlg::AdoptGrooveSettings()
{
    if (!m_pSettings)
        return;
    const CString file = ComboText(m_comboFile);
    const CString name = ComboText(m_comboGroove);
    if (file.IsEmpty() || name.IsEmpty())
        return;
    WCHAR path[MAX_PATH] = {};
    GrvMakePath(path, file);
    // A file being typed that does not exist yet is not read (and not reported).
    BOOL bExists = FALSE, bFound = FALSE;
    GrvFindGroove(path, name, &bExists, nullptr, &bFound);
    if (!bExists || !bFound)
        return;
    std::unique_ptr<CGrooveTemplate, GrooveDeleter> pGroove(GrvLoadGroove(path, name, 960));
    // Without the kSettings flag the groove's setting fields are not taken over, and the user's
    // present values stay.
    if (!pGroove || !(pGroove->Flags & CGrooveTemplate::kSettings))
        return;
    const BOOL bFilling = m_bFilling;
    m_bFilling = TRUE;
    m_pSettings->Resolution.m_nValue = pGroove->Resolution;
    ShowResolution(pGroove->Resolution);
    // Values from a file are limited before use. Sensitivity starts at 1, the strengths below at
    // 0.
    m_pSettings->Sensitivity.m_nValue = std::clamp<int>(pGroove->Sensitivity, 1, 100);
    SetDlgItemInt(IDC_GQ_SENSITIVITY, static_cast<UINT>(m_pSettings->Sensitivity.m_nValue), FALSE);
    m_pSettings->OutsideWindow.m_nValue = std::clamp<int>(pGroove->OutsideWindow, 0, 3);
    m_comboOutside.SetCurSel(m_pSettings->OutsideWindow.m_nValue);
    m_bFilling = bFilling;
    // The strengths are set through their edits, and OnStrengthChange does not look at m_bFilling.
    // It stores each value and moves the slider, so no direct write to the settings is needed
    // here.
    SetStrength(IDC_GQ_TIME, std::clamp<int>(pGroove->TimeStrength, 0, 100));
    SetStrength(IDC_GQ_DURATION, std::clamp<int>(pGroove->DurationStrength, 0, 100));
    SetStrength(IDC_GQ_VELOCITY, std::clamp<int>(pGroove->VelocityStrength, 0, 100));
}

// A vertical trackbar has its minimum at the top, while full strength is to be at the top, so the
// position is 100 - strength: strength 100 gives position 0, strength 30 gives position 70.
void CEditGrooveQuantizeDlg::SetSlidersFromSettings()
{
    if (!m_pSettings)
        return;
    SendDlgItemMessage(IDC_GQ_TIME_SLIDER, TBM_SETPOS, TRUE, 100 - m_pSettings->TimeStrength.m_nValue);
    SendDlgItemMessage(IDC_GQ_DURATION_SLIDER, TBM_SETPOS, TRUE, 100 - m_pSettings->DurationStrength.m_nValue);
    SendDlgItemMessage(IDC_GQ_VELOCITY_SLIDER, TBM_SETPOS, TRUE, 100 - m_pSettings->VelocityStrength.m_nValue);
}

// Expects a value already limited to 0 to 100. There is no endless round, because OnStrengthChange
// writes the property and the sliders but not the edit.
void CEditGrooveQuantizeDlg::SetStrength(int nEditId, int nValue)
{
    // The edit's change notification takes the value and moves the slider.
    SetDlgItemInt(nEditId, static_cast<UINT>(nValue), FALSE);
}

void CEditGrooveQuantizeDlg::OnStrengthChange(UINT nID)
{
    if (!m_pSettings || !m_hWnd)
        return;
    CPropInt* pStrength = nID == IDC_GQ_TIME       ? &m_pSettings->TimeStrength
                          : nID == IDC_GQ_DURATION ? &m_pSettings->DurationStrength
                                                   : &m_pSettings->VelocityStrength;
    // The slider follows its edit while the text is a strength; a text being typed that is not
    // one yet waits for OK, which refuses it.
    WCHAR text[16] = {};
    ::GetDlgItemText(m_hWnd, static_cast<int>(nID), text, 16);
    // The text is parsed into a copy, so one that fails to parse leaves the stored strength and
    // the slider as they were.
    CPropInt typed(*pStrength);
    if (typed.Parse(text))
    {
        pStrength->m_nValue = typed.m_nValue;
        SetSlidersFromSettings();
    }
}

// Works out the new strength from the scroll code and hands it to SetStrength, so a slider move
// takes the same path as typing in the edit.
void CEditGrooveQuantizeDlg::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    UNREFERENCED_PARAMETER(nPos);
    // A null scroll bar means the message comes from the window's own scroll bar and not from a
    // control.
    if (!pScrollBar || !m_pSettings)
        return;
    const int nSlider = pScrollBar->GetDlgCtrlID();
    const int nEdit = EditOfSlider(nSlider);
    if (nEdit == 0)
        return;
    CPropInt* pStrength = nEdit == IDC_GQ_TIME       ? &m_pSettings->TimeStrength
                          : nEdit == IDC_GQ_DURATION ? &m_pSettings->DurationStrength
                                                     : &m_pSettings->VelocityStrength;
    int nValue = pStrength->m_nValue;
    switch (nSBCode)
    {
    // Up raises the strength although it lowers the trackbar position, as the top stands for 100.
    case TB_LINEUP:
        nValue += 1;
        break;
    case TB_LINEDOWN:
        nValue -= 1;
        break;
    case TB_PAGEUP:
        nValue += 10;
        break;
    case TB_PAGEDOWN:
        nValue -= 10;
        break;
    case TB_TOP:
        nValue = 100;
        break;
    case TB_BOTTOM:
        nValue = 0;
        break;
    case TB_THUMBTRACK:
    case TB_THUMBPOSITION:
        // Dragging reads the position back through the same reversal: position 25 is strength 75.
        nValue = 100 - static_cast<int>(SendDlgItemMessage(nSlider, TBM_GETPOS, 0, 0));
        break;
    default:
        return;   // the end of a scroll
    }
    // Steps may overshoot the range: 95 plus a page of 10 gives 105, which becomes 100.
    SetStrength(nEdit, std::clamp(nValue, 0, 100));
}

void CEditGrooveQuantizeDlg::OnFileSelChange()
{
    if (m_bFilling)
        return;
    // The selection's text is asked for explicitly, because the box still shows the previous file
    // at this moment.
    FillGrooves(ComboText(m_comboFile, TRUE), CString());
    AdoptGrooveSettings();
}

void CEditGrooveQuantizeDlg::OnFileEditChange()
{
    if (m_bFilling)
        return;
    // Unlike after a selection change, the window text is already the new one when an edit change
    // is reported. This runs with each change of the typed text.
    CString typed;
    m_comboFile.GetWindowText(typed);
    FillGrooves(typed, CString());
    AdoptGrooveSettings();
}

void CEditGrooveQuantizeDlg::OnGrooveChange()
{
    if (m_bFilling)
        return;
    AdoptGrooveSettings();
}

void CEditGrooveQuantizeDlg::UpdateButtons()
{
    // The window handle is tested first, as the combo may not be attached yet when this is called.
    const BOOL bFiles = m_comboFile.m_hWnd && m_comboFile.GetCount() > 0;
    if (CPropertySheet* pSheet = GetSheet())
        if (CWnd* pOk = pSheet->GetDlgItem(IDOK))
            pOk->EnableWindow(bFiles);
    if (CWnd* pDefine = GetDlgItem(IDC_GQ_DEFINE))
        pDefine->EnableWindow(bFiles);
}

// Points the page at another groove file or back at the default folder, then rebuilds both lists.
// The folder and the file name must be settled before the lists are filled, because the filling
// and the selection depend on them.
void CEditGrooveQuantizeDlg::OnBrowse()
{
    CGrooveBrowseDlg browse(GetParent());
    if (browse.DoModal() == IDOK)
    {
        CUserFolder* pFolder = GetAppConfig() ? GetAppConfig()->GetGrvFilesFolder() : nullptr;
        if (browse.GetGoToDefault())
        {
            // Back to the stored groove folder.
            GrooveFileName().Empty();
            if (pFolder)
                pFolder->Load();
        }
        else
        {
            // The chosen file's folder lists the groove files for the rest of this run; the
            // stored folder stays.
            const CString path = browse.GetPathName();
            // Either kind of slash may separate the name. For "D:\grooves\a.grv" the last one is
            // at 10, which gives the folder "D:\grooves" and the name "a.grv".
            const int nSlash = std::max(path.ReverseFind(u'\\'), path.ReverseFind(u'/'));
            if (pFolder && nSlash > 0)
                pFolder->SetPath(path.Left(nSlash), FALSE);
            GrooveFileName() = nSlash >= 0 ? path.Mid(nSlash + 1) : path;
        }
        m_bFilling = TRUE;
        m_comboFile.SetWindowText(u"");
        GrvFillFileList(&m_comboFile);
        SelectText(m_comboFile, GrooveFileName());
        FillGrooves(ComboText(m_comboFile), GroovePatternName());
        m_bFilling = FALSE;
        // Called once after the lists are complete, since the handlers that would otherwise call
        // it were held off by m_bFilling.
        AdoptGrooveSettings();
        UpdateButtons();
    }
    m_comboFile.SetFocus();
}

// Loads the chosen groove, writes the page's present values into it and lets CGrooveDefineDlg save
// or delete. If the groove cannot be loaded, only the focus is restored.
void CEditGrooveQuantizeDlg::OnDefine()
{
    if (!m_pSettings)
        return;
    HWND hFocus = ::GetFocus();
    GrooveFileName() = ComboText(m_comboFile).Left(CGrooveQuantizeSettings::kMaxFileChars);
    GroovePatternName() = ComboText(m_comboGroove).Left(CGrooveQuantizeSettings::kMaxNameChars);
    WCHAR path[MAX_PATH] = {};
    std::unique_ptr<CGrooveTemplate, GrooveDeleter> pGroove(
        GrvLoadGroove(GrvMakePath(path, GrooveFileName()), GroovePatternName(), 960));
    if (pGroove)
    {
        // The groove carries the page's settings from now on.
        pGroove->Flags |= CGrooveTemplate::kSettings;
        pGroove->Resolution = TakeResolution();
        m_pSettings->Resolution.m_nValue = pGroove->Resolution;
        BOOL bTranslated = FALSE;
        // An edit text that is no number clears bTranslated, and the sensitivity last stored is
        // used instead.
        const UINT nSensitivity = GetDlgItemInt(IDC_GQ_SENSITIVITY, &bTranslated, FALSE);
        pGroove->Sensitivity = bTranslated ? std::clamp<LONG>(static_cast<LONG>(nSensitivity), 1, 100)
                                           : m_pSettings->Sensitivity.m_nValue;
        pGroove->OutsideWindow = std::max(0, m_comboOutside.GetCurSel());
        // The sliders are read and not the edits, because they stay at the last valid strength
        // while an edit holds a text that does not parse. Position 70 is saved as strength 30.
        pGroove->TimeStrength = 100 - static_cast<LONG>(SendDlgItemMessage(IDC_GQ_TIME_SLIDER, TBM_GETPOS, 0, 0));
        pGroove->DurationStrength =
            100 - static_cast<LONG>(SendDlgItemMessage(IDC_GQ_DURATION_SLIDER, TBM_GETPOS, 0, 0));
        pGroove->VelocityStrength =
            100 - static_cast<LONG>(SendDlgItemMessage(IDC_GQ_VELOCITY_SLIDER, TBM_GETPOS, 0, 0));

        CGrooveDefineDlg define(pGroove.get(), this);
        BOOL bChanged = FALSE;
        // The groove is written only after OK and after the name has been accepted. File and
        // groove name are read again here, after the dialog has closed, and not taken from before
        // it.
        if (define.DoModal() == IDOK && GrvSetName(pGroove.get(), GroovePatternName()))
            bChanged = GrvSaveGroove(GrvMakePath(path, GrooveFileName()), pGroove.get(), define.GetExtendedFormat());
        // A deletion counts even when the dialog was not ended with OK, so the lists are refreshed
        // in that case as well.
        if (bChanged || define.GetDeleted())
        {
            // The file has already changed on disk, and leaving the sheet with Cancel does not
            // bring it back.
            if (CPropertySheet* pSheet = GetSheet())
                if (CWnd* pCancel = pSheet->GetDlgItem(IDCANCEL))
                    pCancel->SetWindowText(u"Close");
            m_bFilling = TRUE;
            m_comboFile.SetWindowText(u"");
            GrvFillFileList(&m_comboFile);
            SelectText(m_comboFile, GrooveFileName());
            FillGrooves(ComboText(m_comboFile), GroovePatternName());
            m_bFilling = FALSE;
            AdoptGrooveSettings();
            UpdateButtons();
        }
    }
    // The window that had the focus may have gone in the meantime, so its handle is checked before
    // use.
    if (hFocus && ::IsWindow(hFocus))
        ::SetFocus(hFocus);
}

/*
 * Property page that edits a quantizer's settings. DoDataExchange runs in both directions: it
 * fills the controls from the quantizer on opening and writes them back on confirmation. The
 * resolution is either one of the named grid values or a typed number of ticks. UpdateOkButton
 * keeps the enclosing sheet's OK button in step with the two flags.
 */
#include "CQuantizeDlg.h"

#include "CPropertySheet.h"
#include "CQuantizer.h"
#include "CTimeGrid.h"

#include <cwchar>

namespace
{
    // Characters of the combo's text that are read.
    const int kMaxResolutionChars = 63;

    // Reads leading blanks, one optional sign and then digits up to the first other character, so
    // " 120x" gives 120. Text without digits gives 0, which the caller treats as illegal.
    LONG ParseDecimal(const CString& text)
    {
        long long v = 0;
        int i = 0;
        const int n = text.GetLength();
        while (i < n && (text[i] == u' ' || text[i] == u'\t'))
            ++i;
        bool bNegative = false;
        if (i < n && (text[i] == u'-' || text[i] == u'+'))
            bNegative = text[i++] == u'-';
        for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i)
        {
            v = v * 10 + (text[i] - u'0');
            // Pins the value just above the LONG range, so further digits cannot overflow the
            // 64-bit sum and the final limit still sees it as too large.
            if (v > 0x7FFFFFFF)
                v = 0x80000000LL;
        }
        v = bNegative ? -v : v;
        return v > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<LONG>(v < -0x7FFFFFFFLL ? -0x7FFFFFFF : v);
    }
}

IMPLEMENT_DYNCREATE(CQuantizeDlg, CPropertyPage)

BEGIN_MESSAGE_MAP(CQuantizeDlg, CPropertyPage)
    ON_BN_CLICKED(IDC_QUANTIZE_START_TIMES, OnFlagClicked)
    ON_BN_CLICKED(IDC_QUANTIZE_DURATIONS, OnFlagClicked)
END_MESSAGE_MAP()

CQuantizeDlg::CQuantizeDlg() : CPropertyPage(IDD_QUANTIZE)
{
}

CQuantizeDlg::CQuantizeDlg(CQuantizer* pQuantizer) : CPropertyPage(IDD_QUANTIZE), m_pQuantizer(pQuantizer)
{
}

void CQuantizeDlg::FillResolutions()
{
    m_comboResolution.ResetContent();
    // Labels are added in order of kind because DoDataExchange passes the kind to SetCurSel as the
    // list index.
    for (LONG lKind = 0; lKind <= 11; ++lKind)
        m_comboResolution.AddString(CTimeGrid::GridLabel(lKind));
}

void CQuantizeDlg::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_QUANTIZE_RESOLUTION, m_comboResolution);
    // A page made by the default constructor has no quantizer, so just the combo is attached.
    if (!m_pQuantizer)
        return;
    if (!pDX->m_bSaveAndValidate)
    {
        // An unset resolution gets the sixteenth note before the lookup below, so there is a value
        // to show. This changes the quantizer already on opening, before OK.
        if (m_pQuantizer->GetResolution() == 0)
            m_pQuantizer->SetResolution(CTimeGrid::GridTicks(CTimeGrid::kSixteenthNote));
        FillResolutions();
        int nSelect = -1;
        for (LONG lKind = 0; lKind <= 11; ++lKind)
        {
            if (CTimeGrid::GridTicks(lKind) == m_pQuantizer->GetResolution())
                nSelect = static_cast<int>(lKind);
        }
        // A resolution matching no named grid is shown as a plain number of ticks.
        if (nSelect >= 0)
        {
            m_comboResolution.SetCurSel(nSelect);
            m_comboResolution.SetWindowText(CTimeGrid::GridLabel(nSelect));
        }
        else
        {
            CString text;
            text.Format(u"%d", static_cast<int>(m_pQuantizer->GetResolution()));
            m_comboResolution.SetCurSel(-1);
            m_comboResolution.SetWindowText(text);
        }
    }
    else
    {
        CString text;
        m_comboResolution.GetWindowText(text);
        text = text.Left(kMaxResolutionChars);
        // 0 from the label lookup leads to reading the text as a number, so names and tick counts
        // share one field.
        LONG lTicks = CTimeGrid::GridFromLabel(text);
        if (lTicks == 0)
            lTicks = ParseDecimal(text);
        if (lTicks <= 0)
        {
            m_comboResolution.SetWindowText(u"1");
            AfxMessageBox(u"Illegal value. Changed to 1");
            lTicks = 1;
        }
        m_pQuantizer->SetResolution(lTicks);
    }
    // DDX works on int variables, so the settings pass through locals: shown on opening,
    // overwritten by the controls on saving.
    int nStrength = m_pQuantizer->GetStrength();
    int nRandomize = m_pQuantizer->GetRandomize();
    int nStart = m_pQuantizer->GetStartTimes() ? 1 : 0;
    int nDurations = m_pQuantizer->GetNoteDurations() ? 1 : 0;
    int nAutomation = m_pQuantizer->GetIncludeNonNotes() ? 1 : 0;
    DDX_Text(pDX, IDC_QUANTIZE_STRENGTH, nStrength);
    DDV_MinMaxInt(pDX, nStrength, 1, 100);
    DDX_Check(pDX, IDC_QUANTIZE_START_TIMES, nStart);
    DDX_Check(pDX, IDC_QUANTIZE_DURATIONS, nDurations);
    DDX_Text(pDX, IDC_QUANTIZE_RANDOMIZE, nRandomize);
    DDV_MinMaxInt(pDX, nRandomize, 0, 100);
    DDX_Check(pDX, IDC_QUANTIZE_AUTOMATION, nAutomation);
    // A DDV range failure throws out of this method, so these setters run only after strength and
    // randomize have both passed.
    if (pDX->m_bSaveAndValidate)
    {
        m_pQuantizer->SetStrength(nStrength);
        m_pQuantizer->SetRandomize(nRandomize);
        m_pQuantizer->SetStartTimes(nStart);
        m_pQuantizer->SetNoteDurations(nDurations);
        m_pQuantizer->SetIncludeNonNotes(nAutomation);
    }
}

BOOL CQuantizeDlg::OnSetActive()
{
    // The OK button belongs to the sheet, not the page, so its state is set once the page becomes
    // active in it.
    BOOL bResult = CPropertyPage::OnSetActive();
    UpdateOkButton();
    return bResult;
}

void CQuantizeDlg::OnFlagClicked()
{
    UpdateOkButton();
}

void CQuantizeDlg::UpdateOkButton()
{
    CPropertySheet* pSheet = GetSheet();
    CWnd* pOk = pSheet ? pSheet->GetDlgItem(IDOK) : nullptr;
    if (!pOk)
        return;
    const BOOL bStart = IsDlgButtonChecked(IDC_QUANTIZE_START_TIMES) == BST_CHECKED;
    const BOOL bDurations = IsDlgButtonChecked(IDC_QUANTIZE_DURATIONS) == BST_CHECKED;
    // OK needs start times or durations ticked; the automation box alone does not enable it.
    pOk->EnableWindow(bStart || bDurations);
}

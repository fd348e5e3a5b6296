// CRCQuickModDlg: the binding list, the source controls and their enabling, learning, Delete,
// OK and Cancel; and the runner the document's quick assignment calls.

#include "CRCQuickModDlg.h"

#include "CDataExchange.h"
#include "ControllerNames.h"
#include "CMidiSource.h"
#include "CRCTarget.h"
#include "CTransport.h"
#include "UiResources.h"

#include <algorithm>

namespace
{
    // Resource string ids; ResText pairs each with an English fallback.
    const UINT kIdsAllPorts = 16420;        // "All Ports"
    const UINT kIdsOmni = 16421;            // "Omni"
    const UINT kIdsStopLearning = 16545;    // "Stop &Learning"
    const UINT kIdsLearn = 16546;           // "&Learn"

    CString ResText(UINT nId, LPCWSTR pszFallback)
    {
        // A string that is missing and one that is present but empty both give the fallback, so no
        // caption or list item ends up blank.
        CString text;
        if (!text.LoadString(nId) || text.IsEmpty())
            text = pszFallback;
        return text;
    }

    class CRunner : public IRCQuickModDialog
    {
    public:
        // Runs the dialog modally on the caller's list. pDeleted receives the removed entries only
        // on IDOK; on any other result it keeps its contents, and OnCancel has already returned
        // those entries to pEntries.
        INT_PTR Run(std::vector<CRCBinding>* pEntries, int nSelected, std::vector<CRCBinding>* pDeleted) override
        {
            CRCQuickModDlg dlg(pEntries, nSelected, AfxGetMainWnd());
            INT_PTR nResult = dlg.DoModal();
            if (nResult == IDOK)
                pDeleted->swap(dlg.GetDeleted());
            return nResult;
        }
    };
    CRunner s_runner;
}

// The ids do not rise with the index: index 5 is 1060 and index 6 is 1057. A radio index therefore
// has to come from a search of this table, not from subtracting 1052.
const UINT CRCQuickModDlg::kRadioIds[CRCQuickModControls::kRadioCount] = {1052, 1053, 1054, 1055, 1056, 1060,
                                                                            1057, 1058, 1059, 1062, 1061};

IMPLEMENT_DYNAMIC(CRCQuickModDlg, CMvGenDialog)

BEGIN_MESSAGE_MAP(CRCQuickModDlg, CMvGenDialog)
    ON_LBN_SELCHANGE(IDC_BINDINGS, OnSelectBinding)
    ON_CONTROL_RANGE(BN_CLICKED, 1052, 1062, OnRadio)
    ON_BN_CLICKED(IDC_DELETE, OnDelete)
    ON_COMMAND(ID_DELETE_BINDING, OnDelete)
    ON_BN_CLICKED(IDC_LEARN, OnLearn)
    ON_WM_TIMER()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

IRCQuickModDialog* CRCQuickModDlg::GetRunner()
{
    return &s_runner;
}

CRCQuickModDlg::CRCQuickModDlg(std::vector<CRCBinding>* pEntries, int nSelected, CWnd* pParent)
    : CMvGenDialog(IDD, pParent), m_pEntries(pEntries), m_nSelected(nSelected)
{
    BindProperty(IDC_NOTE_ON_KEY, &m_noteOn);
    BindProperty(IDC_NOTE_ON_OFF_KEY, &m_noteOnOff);
    BindProperty(IDC_RPN, &m_rpn);
    BindProperty(IDC_NRPN, &m_nrpn);
}

CRCQuickModDlg::~CRCQuickModDlg()
{
    // Also covers a dialog destroyed while still joined to the MIDI input, which would otherwise
    // keep a pointer to a dead sink.
    StopLearning();
    if (m_hAccel)
        ::DestroyAcceleratorTable(m_hAccel);
}

void CRCQuickModDlg::DoDataExchange(CDataExchange* pDX)
{
    CMvGenDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_BINDINGS, m_lstBindings);
    DDX_Control(pDX, IDC_PORT, m_cbPort);
    DDX_Control(pDX, IDC_CHANNEL, m_cbChannel);
    DDX_Control(pDX, IDC_CONTROLLER, m_cbController);
}

BOOL CRCQuickModDlg::PreTranslateMessage(MSG* pMsg)
{
    // Accelerators are tried before the base class, which would otherwise get the keys first. The
    // handle stays null until OnInitDialog has loaded the table.
    if (m_hAccel && pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST &&
        ::TranslateAccelerator(m_hWnd, m_hAccel, pMsg))
        return TRUE;
    return CMvGenDialog::PreTranslateMessage(pMsg);
}

BOOL CRCQuickModDlg::OnInitDialog()
{
    CMvGenDialog::OnInitDialog();
    // A selection past the end becomes -1, meaning no entry.
    if (m_nSelected >= static_cast<int>(m_pEntries->size()))
        m_nSelected = -1;
    RefillList();
    SetTimer(kTimerId, kTimerMs, nullptr);
    for (int i = 0; i < 128; ++i)
    {
        CString name;
        GetControllerName(i, &name, nullptr);
        // WriteEntry reads the controller number from the item data, but ShowControls and OnRadio
        // select by position, so the items must stay in number order, with position equal to
        // controller.
        m_cbController.SetItemData(m_cbController.AddString(name), static_cast<DWORD_PTR>(i));
    }
    // Omni takes position 0, so a channel value is its position minus 1: Omni is -1, and the item
    // "10" is value 9.
    m_cbChannel.AddString(ResText(kIdsOmni, u"Omni"));
    for (int i = 1; i <= 16; ++i)
    {
        CString text;
        text.Format(u"%d", i);
        m_cbChannel.AddString(text);
    }
    m_cbPort.AddString(ResText(kIdsAllPorts, u"All Ports"));
    m_pSource = GetTransport() ? GetTransport()->GetMidiSource() : nullptr;
    // Ports follow "All Ports" with the same offset of 1. Without a MIDI source the list holds
    // "All Ports" alone.
    for (int i = 0; m_pSource && i < m_pSource->GetPortCount(); ++i)
    {
        WCHAR name[65] = {};
        m_pSource->GetPortName(i, name, 65);
        m_cbPort.AddString(name);
    }
    ShowEntry();
    m_hAccel = ::LoadAccelerators(AfxGetResourceHandle(), MAKEINTRESOURCE(IDR_ACCEL));
    return TRUE;
}

// Returns a pointer into the caller's vector, so it must not be kept across an erase or push_back
// there.
CRCBinding* CRCQuickModDlg::Selected()
{
    return m_nSelected >= 0 && m_nSelected < static_cast<int>(m_pEntries->size()) ? &(*m_pEntries)[m_nSelected]
                                                                                   : nullptr;
}

void CRCQuickModDlg::RefillList()
{
    m_lstBindings.ResetContent();
    for (const CRCBinding& entry : *m_pEntries)
        m_lstBindings.AddString(entry.name);
    m_lstBindings.SetCurSel(m_nSelected);
}

void CRCQuickModDlg::ShowEntry()
{
    CRCBinding* pEntry = Selected();
    m_pTarget = pEntry ? pEntry->pTarget : nullptr;
    m_pCopy = pEntry ? pEntry->pCopy : nullptr;
    // Points the learner at the copy now shown, the same one OnTimer reads back after
    // ApplyLearned.
    if (m_pCopy)
        SetTarget(m_pCopy);
    // The copy holds the target's settings and every edit made since, so it is what is shown.
    CRCTarget* pShown = m_pCopy ? m_pCopy : m_pTarget;
    CRCQuickModControls controls;
    // With no entry, or when its settings cannot be read, the controls keep their old values and
    // only the enabling is refreshed.
    if (pShown && SUCCEEDED(ShowRCTarget(pShown, &controls)))
        ShowControls(controls);
    else
        UpdateEnabling();
}

void CRCQuickModDlg::ShowControls(const CRCQuickModControls& controls)
{
    m_nRadio = controls.nRadio;
    for (int i = 0; i < CRCQuickModControls::kRadioCount; ++i)
        CheckDlgButton(kRadioIds[i], i == m_nRadio ? BST_CHECKED : BST_UNCHECKED);
    // The count less "All Ports" is the number of ports listed. With two ports and nPort 4, the
    // loop adds "3", "4" and "5", and position 5 then selects "5".
    if (controls.nPort >= m_cbPort.GetCount() - 1)
    {
        // A port beyond the open ones keeps its place by its number.
        for (int i = m_cbPort.GetCount() - 1; i <= controls.nPort; ++i)
        {
            CString text;
            text.Format(u"%d", i + 1);
            m_cbPort.AddString(text);
        }
    }
    m_cbPort.SetCurSel(controls.nPort + 1);
    m_cbChannel.SetCurSel(controls.nChannel + 1);
    m_cbController.SetCurSel(static_cast<int>(controls.dwController));
    m_noteOn.m_nNote = static_cast<int>(controls.dwNoteOnKey);
    m_noteOnOff.m_nNote = static_cast<int>(controls.dwNoteOnOffKey);
    m_rpn.m_nValue = static_cast<int>(controls.dwRpn);
    m_nrpn.m_nValue = static_cast<int>(controls.dwNrpn);
    UpdateData(FALSE);
    UpdateEnabling();
}

// Without a copy there is nothing to write, which counts as success. When a field does not parse,
// the copy is left untouched.
BOOL CRCQuickModDlg::WriteEntry()
{
    if (!m_pCopy)
        return TRUE;
    if (!UpdateData(TRUE))
        return FALSE;
    CRCQuickModControls controls;
    controls.nRadio = m_nRadio;
    controls.nPort = m_cbPort.GetCurSel() - 1;
    controls.nChannel = m_cbChannel.GetCurSel() - 1;
    int nController = m_cbController.GetCurSel();
    controls.dwController = nController >= 0 ? static_cast<DWORD>(m_cbController.GetItemData(nController)) : 0;
    controls.dwNoteOnKey = static_cast<DWORD>(m_noteOn.GetNote());
    controls.dwNoteOnOffKey = static_cast<DWORD>(m_noteOnOff.GetNote());
    controls.dwRpn = static_cast<DWORD>(m_rpn.m_nValue);
    controls.dwNrpn = static_cast<DWORD>(m_nrpn.m_nValue);
    WriteRCTarget(controls, m_pCopy);
    return TRUE;
}

void CRCQuickModDlg::UpdateEnabling()
{
    const BOOL bAny = Selected() != nullptr;
    for (UINT nId : kRadioIds)
        GetDlgItem(nId)->EnableWindow(bAny);
    GetDlgItem(IDC_PORT)->EnableWindow(bAny);
    GetDlgItem(IDC_CHANNEL)->EnableWindow(bAny);
    GetDlgItem(IDC_DELETE)->EnableWindow(bAny);
    GetDlgItem(IDC_LEARN)->EnableWindow(bAny);
    GetDlgItem(IDC_NOTE_ON_KEY)->EnableWindow(bAny && m_nRadio == CRCQuickModControls::kNoteOn);
    GetDlgItem(IDC_NOTE_ON_OFF_KEY)->EnableWindow(bAny && m_nRadio == CRCQuickModControls::kNoteOnOff);
    GetDlgItem(IDC_CONTROLLER)->EnableWindow(bAny && m_nRadio == CRCQuickModControls::kOtherController);
    GetDlgItem(IDC_NRPN)->EnableWindow(bAny && m_nRadio == CRCQuickModControls::kNrpn);
    GetDlgItem(IDC_RPN)->EnableWindow(bAny && m_nRadio == CRCQuickModControls::kRpn);
}

void CRCQuickModDlg::OnSelectBinding()
{
    // The edits must be stored first: m_pCopy still belongs to the entry being left until
    // ShowEntry replaces it.
    WriteEntry();
    m_nSelected = m_lstBindings.GetCurSel();
    ShowEntry();
}

void CRCQuickModDlg::OnRadio(UINT nId)
{
    const UINT* pEnd = kRadioIds + CRCQuickModControls::kRadioCount;
    const UINT* pFound = std::find(kRadioIds, pEnd, nId);
    if (pFound == pEnd)
        return;
    m_nRadio = static_cast<int>(pFound - kRadioIds);
    for (int i = 0; i < CRCQuickModControls::kRadioCount; ++i)
        CheckDlgButton(kRadioIds[i], i == m_nRadio ? BST_CHECKED : BST_UNCHECKED);
    // Indexed by radio: index 3 selects controller 4. The -1 only fills the pitch wheel's place,
    // which the range test keeps out.
    static const int kFixedControllers[] = {-1, 1, 2, 4};
    if (m_nRadio >= CRCQuickModControls::kModWheel && m_nRadio <= CRCQuickModControls::kFootController)
        m_cbController.SetCurSel(kFixedControllers[m_nRadio]);
    UpdateEnabling();
}

void CRCQuickModDlg::OnDelete()
{
    CRCBinding* pEntry = Selected();
    if (!pEntry)
        return;
    // The entry is copied before the erase, which invalidates pEntry.
    m_deleted.push_back(*pEntry);
    m_pEntries->erase(m_pEntries->begin() + m_nSelected);
    // Selects the following entry, or the new last one: deleting index 2 of three gives min(2, 1)
    // = 1, and deleting the only entry gives -1.
    m_nSelected = std::min(m_nSelected, static_cast<int>(m_pEntries->size()) - 1);
    RefillList();
    ShowEntry();
}

void CRCQuickModDlg::OnLearn()
{
    if (m_bLearning)
    {
        StopLearning();
        return;
    }
    // If the sink cannot be added, the state and the caption stay as they were.
    if (!m_pSource || FAILED(m_pSource->AddSink(this)))
        return;
    m_bLearning = TRUE;
    SetDlgItemText(IDC_LEARN, ResText(kIdsStopLearning, u"Stop &Learning"));
}

void CRCQuickModDlg::StopLearning()
{
    // OK, Cancel, window destruction and the destructor all come here, so RemoveSink must run only
    // once per successful AddSink.
    if (!m_bLearning)
        return;
    m_bLearning = FALSE;
    if (m_pSource)
        m_pSource->RemoveSink(this);
    // The destructor can call this when no window exists.
    if (m_hWnd)
        SetDlgItemText(IDC_LEARN, ResText(kIdsLearn, u"&Learn"));
}

void CRCQuickModDlg::OnLearned()
{
    // The release pairs with the acquire in OnTimer, so what this thread wrote before the store is
    // visible there.
    m_bLearned.store(true, std::memory_order_release);
}

void CRCQuickModDlg::OnTimer(UINT_PTR nIDEvent)
{
    // Another timer's id leaves the flag alone. The exchange clears it, so several messages within
    // one tick are applied together.
    if (nIDEvent != kTimerId || !m_bLearned.exchange(false, std::memory_order_acq_rel))
        return;
    if (ApplyLearned() != S_OK || !m_pCopy)
        return;
    CRCQuickModControls controls;
    if (SUCCEEDED(ShowRCTarget(m_pCopy, &controls)))
        ShowControls(controls);
}

void CRCQuickModDlg::OnOK()
{
    // Checked before learning stops, so an invalid field leaves the dialog open and still
    // learning. WriteEntry alone would not check the fields when there is no copy.
    if (!UpdateData(TRUE))
        return;
    StopLearning();
    if (!WriteEntry())
        return;
    CMvGenDialog::OnOK();
}

void CRCQuickModDlg::OnCancel()
{
    StopLearning();
    // Entries return at the end of the list, not at their old places: A, B, C with B deleted
    // becomes A, C, B.
    for (CRCBinding& entry : m_deleted)
        m_pEntries->push_back(entry);
    m_deleted.clear();
    CMvGenDialog::OnCancel();
}

void CRCQuickModDlg::OnDestroy()
{
    // Done while the window still exists, before the base class handles its destruction.
    StopLearning();
    KillTimer(kTimerId);
    CMvGenDialog::OnDestroy();
}

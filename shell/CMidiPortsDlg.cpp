// CMidiPortsDlg: the MIDI input ports' lists, their buttons and keys, and OK.

#include "CMidiPortsDlg.h"

#include "AfxMessageBox.h"
#include "CDataExchange.h"
#include "CMidiSource.h"
#include "CTransport.h"
#include "CWaitCursor.h"
#include "UiResources.h"
#include "resource.h"

IMPLEMENT_DYNAMIC(CMidiPortsDlg, CMvGenDialog)

BEGIN_MESSAGE_MAP(CMidiPortsDlg, CMvGenDialog)
    ON_BN_CLICKED(IDC_ADD, OnAdd)
    ON_BN_CLICKED(IDC_REMOVE, OnRemove)
    ON_BN_CLICKED(IDC_MOVE_UP, OnMoveUp)
    ON_BN_CLICKED(IDC_MOVE_DOWN, OnMoveDown)
    ON_LBN_DBLCLK(IDC_AVAILABLE, OnAdd)
    ON_LBN_DBLCLK(IDC_ACTIVE, OnRemove)
    ON_LBN_SETFOCUS(IDC_ACTIVE, OnActiveFocus)
    ON_LBN_SETFOCUS(IDC_AVAILABLE, OnAvailableFocus)
    ON_COMMAND(ID_PORT_ADD, OnAdd)
    ON_COMMAND(ID_PORT_REMOVE, OnRemove)
    ON_COMMAND(ID_PORT_UP, OnMoveUp)
    ON_COMMAND(ID_PORT_DOWN, OnMoveDown)
END_MESSAGE_MAP()

CMidiPortsDlg::CMidiPortsDlg(UINT nIDTemplate, CWnd* pParent) : CMvGenDialog(nIDTemplate, pParent) {}

CMidiPortsDlg::~CMidiPortsDlg()
{
    // The handle is null if the dialog was never initialised or the key table failed to load.
    if (m_hAccel)
        ::DestroyAcceleratorTable(m_hAccel);
}

void CMidiPortsDlg::DoDataExchange(CDataExchange* pDX)
{
    CMvGenDialog::DoDataExchange(pDX);
    // The first exchange, during the base OnInitDialog, attaches the list boxes to their windows;
    // they cannot be filled before that.
    DDX_Control(pDX, IDC_ACTIVE, m_lstActive);
    DDX_Control(pDX, IDC_AVAILABLE, m_lstAvailable);
}

BOOL CMidiPortsDlg::PreTranslateMessage(MSG* pMsg)
{
    // Runs before the base class so that the dialog's own key handling does not take these keys
    // first. TranslateAccelerator turns a match into a WM_COMMAND for this window, which reaches
    // the ON_COMMAND entries of the message map.
    if (m_hAccel && pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST &&
        ::TranslateAccelerator(m_hWnd, m_hAccel, pMsg))
        return TRUE;
    return CMvGenDialog::PreTranslateMessage(pMsg);
}

BOOL CMidiPortsDlg::OnInitDialog()
{
    CMvGenDialog::OnInitDialog();
    m_pSource = GetTransport()->GetMidiSource();
    struct
    {
        CBitmapToggleCtrl& button;
        UINT nId;
        UINT nBitmap;
    } buttons[] = {{m_btnDown, IDC_MOVE_DOWN, IDB_MIDI_PORT_DOWN},
                   {m_btnUp, IDC_MOVE_UP, IDB_MIDI_PORT_UP},
                   {m_btnRemove, IDC_REMOVE, IDB_MIDI_PORT_REMOVE},
                   {m_btnAdd, IDC_ADD, IDB_MIDI_PORT_ADD}};
    for (auto& b : buttons)
    {
        if (b.button.SubclassDlgItem(b.nId, this))
            b.button.LoadBitmaps(b.nBitmap, b.nBitmap, 0, 0, FALSE, FALSE);
    }
    m_hAccel = ::LoadAccelerators(AfxGetResourceHandle(), MAKEINTRESOURCE(IDR_MIDI_PORTS_ACCEL));
    // Without a MIDI source both lists stay empty, and ApplyPorts succeeds at once, so OK just
    // closes the dialog.
    if (!m_pSource)
        return TRUE;

    UINT uCount = 0;
    CMidiSource::GetDeviceCount(&uCount);
    // Only the highest id is tested for the virtual port: with 4 devices that is id 3. Otherwise
    // m_nVirtualId stays -1.
    if (uCount > 0 && CMidiSource::IsVirtualDeviceId(uCount - 1))
        m_nVirtualId = static_cast<int>(uCount - 1);
    for (UINT uId = 0; uId < uCount; ++uId)
    {
        if (m_pSource->IsPortOpen(uId))
            continue;
        CString strName;
        if (FAILED(CMidiSource::GetDeviceName(uId, &strName)) || strName.IsEmpty())
            continue;
        const int nItem = m_lstAvailable.AddString(strName);
        // Open and unnamed devices are skipped, so a row number is not a device id; OnAdd reads
        // the id from here.
        if (nItem >= 0)
            m_lstAvailable.SetItemData(nItem, uId);
    }
    for (int i = 0; i < m_pSource->GetPortCount(); ++i)
    {
        const int nId = static_cast<int>(m_pSource->GetPortDeviceId(i));
        // m_open keeps the order in which the ports are really open, while InsertActive keeps the
        // virtual port last. With virtual id 3 and ports 3, 0 open, m_open is {3, 0} and m_active
        // {0, 3}, so OK reopens them even if the user changes nothing.
        m_open.push_back(nId);
        InsertActive(m_active, -1, nId, m_nVirtualId);
    }
    RefillActive(-1);
    return TRUE;
}

CString CMidiPortsDlg::DeviceName(int nId) const
{
    CString strName;
    if (nId < 0 || FAILED(CMidiSource::GetDeviceName(static_cast<UINT>(nId), &strName)))
        strName.Empty();
    return strName;
}

void CMidiPortsDlg::RefillActive(int nSelect)
{
    // The whole list is rebuilt because each text contains its position, which shifts with every
    // change. Row i must stay entry i of m_active, since removing and moving use the selected row
    // as an index. The reset drops the selection, so callers pass the row to select, or -1 for
    // none.
    m_lstActive.ResetContent();
    for (size_t i = 0; i < m_active.size(); ++i)
    {
        const int nItem = m_lstActive.AddString(FormatActiveEntry(static_cast<int>(i) + 1, DeviceName(m_active[i])));
        if (nItem >= 0)
            m_lstActive.SetItemData(nItem, static_cast<DWORD_PTR>(m_active[i]));
    }
    if (nSelect >= 0)
        m_lstActive.SetCurSel(nSelect);
}

void CMidiPortsDlg::OnAdd()
{
    const int nSel = m_lstAvailable.GetCurSel();
    if (nSel < 0)
        return;
    // Read before the row is deleted, as the id is stored only there. The device itself is not
    // opened until OK.
    const int nId = static_cast<int>(m_lstAvailable.GetItemData(nSel));
    m_lstAvailable.DeleteString(static_cast<UINT>(nSel));
    // The new entry can land before the end: adding 1 to {0, 3} with virtual id 3 gives {0, 1, 3}
    // and selects row 1.
    const int nPos = InsertActive(m_active, -1, nId, m_nVirtualId);
    RefillActive(nPos);
    m_lstActive.SetFocus();
}

void CMidiPortsDlg::OnRemove()
{
    const int nSel = m_lstActive.GetCurSel();
    // Also covers an empty selection, where nSel is -1.
    if (!CanRemove(m_active, nSel, m_nVirtualId))
        return;
    const int nId = m_active[static_cast<size_t>(nSel)];
    m_active.erase(m_active.begin() + nSel);
    RefillActive(-1);
    const CString strName = DeviceName(nId);
    // A device without a readable name leaves the active list but is not offered again, the same
    // rule as when the available list is first filled.
    if (!strName.IsEmpty())
    {
        const int nItem = m_lstAvailable.AddString(strName);
        if (nItem >= 0)
        {
            m_lstAvailable.SetItemData(nItem, static_cast<DWORD_PTR>(nId));
            m_lstAvailable.SetCurSel(nItem);
        }
    }
    // Taking the focus triggers OnAvailableFocus, which clears the selection in the active list.
    m_lstAvailable.SetFocus();
}

void CMidiPortsDlg::OnMoveUp()
{
    const int nSel = MoveUp(m_active, m_lstActive.GetCurSel(), m_nVirtualId);
    if (nSel >= 0)
        RefillActive(nSel);
}

void CMidiPortsDlg::OnMoveDown()
{
    const int nSel = MoveDown(m_active, m_lstActive.GetCurSel(), m_nVirtualId);
    if (nSel >= 0)
        RefillActive(nSel);
}

void CMidiPortsDlg::OnActiveFocus()
{
    // Only the list with the focus keeps a selection, so it is clear which entry the buttons and
    // keys act on.
    m_lstAvailable.SetCurSel(-1);
}

void CMidiPortsDlg::OnAvailableFocus()
{
    m_lstActive.SetCurSel(-1);
}

BOOL CMidiPortsDlg::RestorePorts(const std::vector<int>& ids)
{
    // Called only from ApplyPorts, which has already checked that m_pSource is not null.
    m_pSource->CloseAllPorts();
    for (int nId : ids)
    {
        if (FAILED(m_pSource->OpenPort(static_cast<UINT>(nId))))
            return FALSE;
    }
    return TRUE;
}

BOOL CMidiPortsDlg::ApplyPorts()
{
    if (!m_pSource)
        return TRUE;
    // An unchanged list leaves the open ports alone, so OK does not interrupt MIDI input.
    if (SameAsOpen(m_active, m_open))
        return TRUE;
    CWaitCursor wait;
    // Everything is closed first because the ports have to be opened in the order of the list, and
    // a moved entry changes that order.
    m_pSource->CloseAllPorts();
    for (size_t i = 0; i < m_active.size(); ++i)
    {
        if (SUCCEEDED(m_pSource->OpenPort(static_cast<UINT>(m_active[i]))))
            continue;
        // The ports open before are open again: a failed OK changes nothing.
        RestorePorts(m_open);
        CString strFormat, strText;
        strFormat.LoadString(IDS_MIDI_PORT_OPEN_FAILED);
        // i counts from 0 and the list from 1, so a failure at i = 1 is reported as port 2, as the
        // user sees it.
        strText.Format(strFormat.GetString(),
                       FormatActiveEntry(static_cast<int>(i) + 1, DeviceName(m_active[i])).GetString());
        AfxMessageBox(strText, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    // Reached only when every port has opened: the new list becomes the state to compare with and
    // fall back to, and only then are the settings saved.
    m_open = m_active;
    m_pSource->SavePortSettings();
    return TRUE;
}

void CMidiPortsDlg::OnOK()
{
    if (ApplyPorts())
        EndDialog(IDOK);
}

/*
 * Creates dialogs from a resource or a template in memory and runs them modeless or modal. Both
 * ways go through CreateDlgIndirect, during which AfxDlgProc attaches the object and calls
 * OnInitDialog to load the controls. DoModal creates the same kind of window, but disables the
 * owner first and then runs a message loop until EndDialog stops it. OnOK saves and checks the
 * controls before ending, OnCancel does not. The result travels in m_nModalResult, which is -1
 * until the dialog is ended.
 */
#include "CDialog.h"

#include "CDataExchange.h"
#include "CWinThread.h"
#include "ResourceApi.h"

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, OnOK)
    ON_COMMAND(IDCANCEL, OnCancel)
    ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
END_MESSAGE_MAP()

INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM, LPARAM)
{
    // The first message of a dialog being made attaches its object (by subclassing).
    CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
    if (pWnd == nullptr)
        pWnd = AfxAttachPendingWindow(hWnd);
    if (message == WM_INITDIALOG)
    {
        CDialog* pDlg = pWnd != nullptr && pWnd->IsKindOf(RUNTIME_CLASS(CDialog)) ? static_cast<CDialog*>(pWnd) : nullptr;
        // The result tells the system whether to set the default focus; FALSE means OnInitDialog
        // has dealt with it.
        return pDlg != nullptr ? pDlg->OnInitDialog() : TRUE;
    }
    return FALSE;
}

CDialog::CDialog(LPCTSTR lpszTemplateName, CWnd* pParentWnd)
    : m_lpszTemplateName(lpszTemplateName), m_pParentWnd(pParentWnd)
{
    if (IS_INTRESOURCE(lpszTemplateName))
        m_nIDHelp = static_cast<UINT>(reinterpret_cast<uintptr_t>(lpszTemplateName));
}

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDHelp(nIDTemplate), m_lpszTemplateName(MAKEINTRESOURCE(nIDTemplate)), m_pParentWnd(pParentWnd)
{
}

CDialog::~CDialog()
{
    // Skipped when the handle is no longer mapped to this object, whose window it then is not.
    if (m_hWnd != nullptr && FromHandlePermanent(m_hWnd) == this)
        DestroyWindow();
}

namespace
{
// The template of a resource of the resource module; nullptr when there is none.
LPCDLGTEMPLATE FindTemplate(LPCTSTR lpszTemplateName, HINSTANCE hInst)
{
    HRSRC hResource = ::FindResource(hInst, lpszTemplateName, RT_DIALOG);
    if (hResource == nullptr)
        return nullptr;
    HGLOBAL hTemplate = ::LoadResource(hInst, hResource);
    if (hTemplate == nullptr)
        return nullptr;
    // The data belongs to the loaded module, so it is not freed and stays valid while the module
    // is loaded.
    return static_cast<LPCDLGTEMPLATE>(::LockResource(hTemplate));
}
} // namespace

BOOL CDialog::Create(LPCTSTR lpszTemplateName, CWnd* pParentWnd)
{
    m_lpszTemplateName = lpszTemplateName;
    if (IS_INTRESOURCE(lpszTemplateName) && m_nIDHelp == 0)
        m_nIDHelp = static_cast<UINT>(reinterpret_cast<uintptr_t>(lpszTemplateName));
    HINSTANCE hInst = AfxGetResourceHandle();
    LPCDLGTEMPLATE lpDialogTemplate = FindTemplate(lpszTemplateName, hInst);
    if (lpDialogTemplate == nullptr)
        return FALSE;
    if (pParentWnd == nullptr)
        pParentWnd = AfxGetMainWnd();
    return CreateDlgIndirect(lpDialogTemplate, pParentWnd, hInst);
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd)
{
    return Create(MAKEINTRESOURCE(nIDTemplate), pParentWnd);
}

BOOL CDialog::CreateIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd* pParentWnd)
{
    if (pParentWnd == nullptr)
        pParentWnd = AfxGetMainWnd();
    return CreateDlgIndirect(lpDialogTemplate, pParentWnd, AfxGetResourceHandle());
}

BOOL CDialog::CreateDlgIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd* pParentWnd, HINSTANCE hInst)
{
    if (lpDialogTemplate == nullptr)
        return FALSE;
    // Reset before the window exists, since OnInitDialog runs inside the creation call and may
    // already set a result through EndDialog.
    m_nModalResult = -1;
    // AfxDlgProc finds this object through the hook, so it must be in place before the creation
    // call and be removed right after it, also on failure.
    AfxHookWindowCreate(this);
    HWND hWnd = ::CreateDialogIndirectParam(hInst, lpDialogTemplate, AfxSafeHwnd(pParentWnd), AfxDlgProc, 0);
    BOOL bAttached = AfxUnhookWindowCreate();
    if (hWnd != nullptr && !bAttached)
    {
        // The dialog procedure never ran: attach now.
        if (!SubclassWindow(hWnd))
        {
            ::DestroyWindow(hWnd);
            return FALSE;
        }
    }
    // OnInitDialog may have destroyed the window, so a returned handle alone does not count as
    // success.
    return hWnd != nullptr && m_hWnd == hWnd;
}

BOOL CDialog::InitModalIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd* pParentWnd)
{
    m_lpDialogTemplate = lpDialogTemplate;
    // DoModal prefers a template name, so the name is cleared to make it use lpDialogTemplate,
    // which must stay valid until then.
    m_lpszTemplateName = nullptr;
    m_pParentWnd = pParentWnd;
    return lpDialogTemplate != nullptr;
}

HWND CDialog::PreModal()
{
    CWnd* pWnd = CWnd::GetSafeOwner(m_pParentWnd, &m_hWndTop);
    return pWnd != nullptr ? pWnd->m_hWnd : nullptr;
}

void CDialog::PostModal()
{
    if (::IsWindow(m_hWndTop))
        ::EnableWindow(m_hWndTop, TRUE);
    m_hWndTop = nullptr;
}

INT_PTR CDialog::DoModal()
{
    HINSTANCE hInst = AfxGetResourceHandle();
    LPCDLGTEMPLATE lpDialogTemplate = m_lpDialogTemplate;
    if (m_lpszTemplateName != nullptr)
        lpDialogTemplate = FindTemplate(m_lpszTemplateName, hInst);
    if (lpDialogTemplate == nullptr)
        return -1;

    // The owner is disabled while the dialog runs.
    HWND hWndParent = PreModal();
    BOOL bEnableParent = FALSE;
    // An owner that was already disabled, perhaps by an outer modal dialog, is not enabled at the
    // end.
    if (hWndParent != nullptr && ::IsWindowEnabled(hWndParent))
    {
        ::EnableWindow(hWndParent, FALSE);
        bEnableParent = TRUE;
    }

    // Set before creation so that EndDialog, when called from OnInitDialog, takes the modal path
    // and the loop below is skipped.
    m_nFlags |= WF_CONTINUEMODAL;
    if (CreateDlgIndirect(lpDialogTemplate, CWnd::FromHandle(hWndParent), hInst))
    {
        // OnInitDialog may have ended the dialog already.
        if (m_nFlags & WF_CONTINUEMODAL)
        {
            DWORD dwFlags = MLF_SHOWONIDLE;
            if (GetStyle() & DS_NOIDLEMSG)
                dwFlags |= MLF_NOIDLEMSG;
            RunModalLoop(dwFlags);
        }
        if (m_hWnd != nullptr)
            SetWindowPos(nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
    }
    else
    {
        m_nModalResult = -1;
    }
    m_nFlags &= ~(WF_CONTINUEMODAL | WF_MODALLOOP);

    // The owner must be enabled before the dialog is destroyed: Windows does not activate a
    // disabled window and could pass the activation to another program.
    if (bEnableParent)
        ::EnableWindow(hWndParent, TRUE);
    if (hWndParent != nullptr && ::GetActiveWindow() == m_hWnd)
        ::SetActiveWindow(hWndParent);
    DestroyWindow();
    PostModal();
    return m_nModalResult;
}

// Leaves destroying the window to DoModal. A modeless dialog is not destroyed here, so its class
// needs its own OnOK and OnCancel for that.
void CDialog::EndDialog(int nResult)
{
    if (m_nFlags & (WF_MODALLOOP | WF_CONTINUEMODAL))
        EndModalLoop(nResult);
    else
        m_nModalResult = nResult;
    ::EndDialog(m_hWnd, nResult);
}

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM)
{
    // The dialog procedure (reached through the default) calls OnInitDialog.
    return Default();
}

BOOL CDialog::OnInitDialog()
{
    if (!UpdateData(FALSE))
    {
        TRACE(_T("CDialog: the controls could not be loaded\n"));
        EndDialog(-1);
        return FALSE;
    }
    return TRUE;  // the focus goes to the first control
}

void CDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;  // the user has been told; the dialog stays
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDialog::NextDlgCtrl() const
{
    ::SendMessage(m_hWnd, WM_NEXTDLGCTL, 0, 0);
}

void CDialog::PrevDlgCtrl() const
{
    ::SendMessage(m_hWnd, WM_NEXTDLGCTL, 1, 0);
}

// The nonzero last argument marks the first as a window handle, not a direction. The message also
// updates the default button, which SetFocus alone does not.
void CDialog::GotoDlgCtrl(CWnd* pWndCtrl)
{
    ::SendMessage(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(AfxSafeHwnd(pWndCtrl)), 1);
}

void CDialog::SetDefID(UINT nID)
{
    ::SendMessage(m_hWnd, DM_SETDEFID, nID, 0);
}

DWORD CDialog::GetDefID() const
{
    return static_cast<DWORD>(::SendMessage(m_hWnd, DM_GETDEFID, 0, 0));
}

// TRUE means IsDialogMessage has already processed the message, so the caller must not dispatch it
// again.
BOOL CDialog::PreTranslateMessage(MSG* pMsg)
{
    // Keyboard navigation (Tab, arrows, Enter, Escape) of the dialog's controls.
    if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST && m_hWnd != nullptr &&
        (pMsg->hwnd == m_hWnd || ::IsChild(m_hWnd, pMsg->hwnd)))
        return ::IsDialogMessage(m_hWnd, pMsg);
    return FALSE;
}

// The dialog's own handlers win. Only commands and their state updates with IDs 1 to 0xEFFF are
// passed on, so a notification such as EN_CHANGE stops here.
BOOL CDialog::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    // Commands nobody in the dialog handles go to the thread (the application).
    if ((nCode != CN_COMMAND && static_cast<UINT>(nCode) != CN_UPDATE_COMMAND_UI) || nID == 0 || nID >= 0xF000)
        return FALSE;
    CWinThread* pThread = AfxGetThread();
    return pThread != nullptr && pThread->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

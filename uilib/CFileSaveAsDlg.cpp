/*
 * Adds two save options to the file dialog and keeps the first one's text in step with the file
 * name. OnInitDialog installs a thread hook, CallWndHook uses it to find the name box and attaches
 * CNameBoxHook, and each typed character then arrives at OnEditChanged. That and OnFileNameChange
 * both end in UpdateSubfolderText, which reads the box afresh. Clicks copy the check boxes into
 * members, so the choices can be read without the window, and SaveDocument acts on the second one
 * before the base class saves.
 */
#include "CFileSaveAsDlg.h"

#include "CJSubclassWnd.h"
#include "FileSaveAsHooks.h"
#include "PathApi.h"
#include "TextApi.h"

IMPLEMENT_DYNAMIC(CFileSaveAsDlg, COurFileDialog)

BEGIN_MESSAGE_MAP(CFileSaveAsDlg, COurFileDialog)
    ON_WM_SIZE()
    ON_WM_DESTROY()
    ON_BN_CLICKED(IDC_SAVE_AUDIO_TO_SUBFOLDER, OnSubfolderClicked)
    ON_BN_CLICKED(IDC_EMPTY_UNUSED_PATTERNS, OnEmptyUnusedClicked)
    ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

// The name box's hook: each character typed is reported after the box has taken it.
class CFileSaveAsDlg::CNameBoxHook : public CJSubclassWnd
{
public:
    explicit CNameBoxHook(IEditCallback* pCallback) : m_pCallback(pCallback) {}

protected:
    LRESULT WindowProc(UINT msg, WPARAM, LPARAM) override
    {
        // The box must take the character first: the callback reads the text back from the window
        // and would otherwise be one character behind.
        LRESULT lResult = Default();
        if (msg == WM_CHAR)
            m_pCallback->OnEditChanged();
        return lResult;
    }

private:
    IEditCallback* m_pCallback;
};

namespace
{
// The dialog whose thread hook looks for the name box (one modal dialog a thread at a time).
thread_local CFileSaveAsDlg* t_pHookingDialog = nullptr;

// Both CentreControls calls pass the count 2 by hand, so another id here needs both of them
// changed.
const int kOptionIds[] = {CFileSaveAsDlg::IDC_SAVE_AUDIO_TO_SUBFOLDER, CFileSaveAsDlg::IDC_EMPTY_UNUSED_PATTERNS};
}  // namespace

CFileSaveAsDlg::CFileSaveAsDlg() : COurFileDialog(FALSE, nullptr, OFN_EXPLORER | OFN_ENABLESIZING | OFN_OVERWRITEPROMPT, nullptr, AfxGetMainWnd())
{
    m_ofn.Flags |= OFN_ENABLETEMPLATE | OFN_ENABLEHOOK;
    m_ofn.hInstance = AfxGetResourceHandle();
    m_ofn.lpTemplateName = MAKEINTRESOURCE(IDD);
    m_pNameBoxHook = new CNameBoxHook(this);
}

CFileSaveAsDlg::~CFileSaveAsDlg()
{
    RemoveEditHook();
    delete m_pNameBoxHook;
}

void CFileSaveAsDlg::OnHookInitDone()
{
    TakeHookWindow();
}

BOOL CFileSaveAsDlg::OnInitDialog()
{
    CheckDlgButton(IDC_SAVE_AUDIO_TO_SUBFOLDER, m_bSaveAudioToSubfolder ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_EMPTY_UNUSED_PATTERNS, m_bEmptyUnusedPatterns ? BST_CHECKED : BST_UNCHECKED);
    CentreControls(kOptionIds, 2);
    UpdateSubfolderText();
    // The name box is hooked the first time it sees a message from now on.
    if (m_hHook == nullptr)
    {
        t_pHookingDialog = this;
        m_hHook = ::SetWindowsHookEx(WH_CALLWNDPROC, CallWndHook, nullptr, ::GetCurrentThreadId());
    }
    return TRUE;
}

// Sees messages sent to windows of this thread before their own procedures do. The callback
// carries no object, so the dialog comes from t_pHookingDialog. A match is an edit window with the
// id cmb13 and the same parent as m_hWndHook; once it is attached, the IsHooked test skips the
// search. The message is passed on in every case.
LRESULT CALLBACK CFileSaveAsDlg::CallWndHook(int nCode, WPARAM wParam, LPARAM lParam)
{
    CFileSaveAsDlg* pDlg = t_pHookingDialog;
    if (nCode == HC_ACTION && pDlg != nullptr && !pDlg->m_pNameBoxHook->IsHooked())
    {
        const auto* pMsg = reinterpret_cast<const CWPSTRUCT*>(lParam);
        WCHAR szClass[16] = {};
        ::GetClassName(pMsg->hwnd, szClass, 16);
        if (_wcsicmp(szClass, u"edit") == 0 && ::GetDlgCtrlID(pMsg->hwnd) == cmb13 && pDlg->m_hWndHook != nullptr &&
            ::GetParent(pMsg->hwnd) == ::GetParent(pDlg->m_hWndHook))
            pDlg->m_pNameBoxHook->HookWindow(pMsg->hwnd);
    }
    return ::CallNextHookEx(nullptr, nCode, wParam, lParam);
}

// Called from both OnDestroy and the destructor, so each step tests its own state and a second
// call does nothing. The name box must be released before the destructor deletes the hook object
// that receives its messages.
void CFileSaveAsDlg::RemoveEditHook()
{
    if (m_hHook != nullptr)
    {
        ::UnhookWindowsHookEx(m_hHook);
        m_hHook = nullptr;
    }
    if (t_pHookingDialog == this)
        t_pHookingDialog = nullptr;
    if (m_pNameBoxHook != nullptr && m_pNameBoxHook->IsHooked())
        m_pNameBoxHook->HookWindow(static_cast<HWND>(nullptr));
}

void CFileSaveAsDlg::UpdateSubfolderText()
{
    if (m_hWnd == nullptr)
        return;
    // The file title: the name box's name without its folder and extension.
    CString strName;
    if (HWND hWndName = GetDialogControl(cmb13))
    {
        const int n = ::GetWindowTextLength(hWndName);
        ::GetWindowText(hWndName, strName.GetBuffer(n + 1), n + 1);
        strName.ReleaseBuffer();
    }
    // "C:\Songs\Demo.mid" gives "Demo.mid" and then "Demo". The test dot > 0 keeps a name whose
    // only dot is its first character, such as ".mid", whole.
    CString strTitle = PathFindFileName(strName);
    const int dot = strTitle.ReverseFind(u'.');
    if (dot > 0)
        strTitle = strTitle.Left(dot);
    CString strAudio, strText;
    strAudio.LoadString(IDS_AUDIO);
    strText.Format(IDS_SAVE_AUDIO_TO_SUBFOLDER, static_cast<LPCTSTR>(strTitle + u" " + strAudio));
    SetDlgItemText(IDC_SAVE_AUDIO_TO_SUBFOLDER, strText);
}

void CFileSaveAsDlg::OnEditChanged()
{
    UpdateSubfolderText();
}

void CFileSaveAsDlg::OnFileNameChange()
{
    UpdateSubfolderText();
}

// The document check comes first, so a foreign document is refused before anything is changed.
// Patterns are emptied before the base class writes the file, and a failure there cancels the
// save.
BOOL CFileSaveAsDlg::SaveDocument(LPCTSTR lpszPathName)
{
    const FileSaveAsHooks& hooks = GetFileSaveAsHooks();
    if (!hooks.pfnIsProgramDocument(m_pDocument))
        return FALSE;
    if (m_bEmptyUnusedPatterns && FAILED(hooks.pfnPrepareSaveAs(m_pDocument)))
        return FALSE;
    return COurFileDialog::SaveDocument(lpszPathName);
}

void CFileSaveAsDlg::OnSize(UINT nType, int cx, int cy)
{
    COurFileDialog::OnSize(nType, cx, cy);
    CentreControls(kOptionIds, 2);
}

void CFileSaveAsDlg::OnSubfolderClicked()
{
    m_bSaveAudioToSubfolder = IsDlgButtonChecked(IDC_SAVE_AUDIO_TO_SUBFOLDER) == BST_CHECKED;
}

void CFileSaveAsDlg::OnEmptyUnusedClicked()
{
    m_bEmptyUnusedPatterns = IsDlgButtonChecked(IDC_EMPTY_UNUSED_PATTERNS) == BST_CHECKED;
}

void CFileSaveAsDlg::OnHelp()
{
    ShowHelp();
}

void CFileSaveAsDlg::OnDestroy()
{
    RemoveEditHook();
    COurFileDialog::OnDestroy();
}

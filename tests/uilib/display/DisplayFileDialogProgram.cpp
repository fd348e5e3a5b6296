// The program's open dialog on a real display through the presenter, driven by the real pointer
// and keyboard (xdotool, run-file-dialog-under-xvfb.sh): the dialog comes up over the folder
// named by MORVANE_FILEDLG_FOLDER, the driver clicks its name box, types a name without its
// extension and presses Enter; the dialog adds the filter's extension, finds the file and
// answers its path. The program prints "name box X Y" (the box's centre on the screen) once the
// dialog is up and "chose PATH" at the end. Exit code 0 when the chosen path is the folder's
// "take.wav"; 1 when it is not; 3 when nothing was chosen within 60 seconds; 2 without a
// display. MORVANE_FILEDLG_NAME (UTF-8) names the file expected in place of "take".

#include "COurFileDialog.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
const UINT_PTR kTimeoutTimer = 1;
const UINT kTimeoutMs = 60000;

int g_nExitCode = 3;

class CReportingDialog : public COurFileDialog
{
public:
    CReportingDialog() : COurFileDialog(TRUE, nullptr, 0, nullptr, nullptr) {}

protected:
    void OnHookInitDone() override
    {
        HWND hWndName = ::GetDlgItem(::GetParent(m_hWndHook), cmb13);
        RECT rc;
        ::GetWindowRect(hWndName, &rc);
        std::printf("name box %d %d\n", static_cast<int>((rc.left + rc.right) / 2), static_cast<int>((rc.top + rc.bottom) / 2));
        std::fflush(stdout);
    }
};

class CTimeoutWnd : public CFrameWnd
{
protected:
    afx_msg void OnTimer(UINT_PTR)
    {
        // The dialog is the active window of the program: cancel it.
        if (HWND hWndDialog = ::GetActiveWindow(); hWndDialog != nullptr && hWndDialog != m_hWnd)
            ::PostMessage(hWndDialog, WM_COMMAND, IDCANCEL, 0);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTimeoutWnd, CFrameWnd)
    ON_WM_TIMER()
END_MESSAGE_MAP()

class CFileDialogApp : public CWinApp
{
public:
    CFileDialogApp() : CWinApp(u"Morvane File Dialog Test") {}

    BOOL InitInstance() override
    {
        if (!MorvaneStartPresenter())
        {
            std::printf("no display\n");
            g_nExitCode = 2;
            return FALSE;
        }
        const char* pszFolder = std::getenv("MORVANE_FILEDLG_FOLDER");
        if (pszFolder == nullptr)
            return FALSE;
        const std::u16string folder = WindowsPathFromHost(pszFolder);
        auto* pFrame = new CTimeoutWnd;
        if (!pFrame->Create(nullptr, u"Morvane Files", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(40, 40, 640, 440)))
            return FALSE;
        m_pMainWnd = pFrame;
        pFrame->UpdateWindow();
        pFrame->SetTimer(kTimeoutTimer, kTimeoutMs, nullptr);

        CReportingDialog dlg;
        dlg.SetFilterString(u"Wave Files (*.wav)|*.wav|");
        dlg.m_ofn.lpstrInitialDir = folder.c_str();
        CString strName;
        if (dlg.DoPromptFileName(strName, 0, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, TRUE, nullptr, 0))
        {
            std::string chosen(static_cast<LPCTSTR>(strName), static_cast<LPCTSTR>(strName) + strName.GetLength());
            std::printf("chose %s\n", chosen.c_str());
            const char* pszExpected = std::getenv("MORVANE_FILEDLG_NAME");
            const std::u16string expected = WindowsPathFromHost(pszExpected != nullptr ? pszExpected : "take");
            g_nExitCode = strName.CompareNoCase(CString((folder + u"\\" + expected + u".wav").c_str())) == 0 ? 0 : 1;
        }
        else
        {
            std::printf("nothing chosen\n");
        }
        std::fflush(stdout);
        pFrame->DestroyWindow();
        m_pMainWnd = nullptr;
        return FALSE;
    }

    int ExitInstance() override
    {
        MorvaneStopPresenter();
        CWinApp::ExitInstance();
        return g_nExitCode;
    }
};

CFileDialogApp theApp;
}  // namespace

int main()
{
    AfxWinMain(GetModuleHandle(nullptr), nullptr, const_cast<LPTSTR>(u""), SW_SHOW);
    return g_nExitCode;
}

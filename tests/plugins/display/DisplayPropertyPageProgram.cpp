// The test gain plug-in's property window on a real display through the presenter, driven by
// the real pointer (xdotool, run-property-page-under-xvfb.sh): the program registers the gain's
// library into its own registry store, opens the window with the property-page manager and
// prints the screen point of the second tab ("tab X Y"); a real click there must switch the
// window to the second page ("second page shown"), after which the window is closed and the
// program checks that it let every page go. Exit code 0 when all that happened; 3 when the
// click did not come within 60 seconds; 2 without a display; 1 when the window could not be
// made.

#include "AfxWin.h"
#include "BuildTreePath.h"
#include "CFilterWrap.h"
#include "CPropertyPageManager.h"
#include "CPropertyPagesView.h"
#include "ComApi.h"
#include "ModuleApi.h"
#include "PlugInCreation.h"
#include "PlugInKinds.h"
#include "TabCtrlApi.h"
#include "TestPlugInIds.h"

#include <cstdio>
#include <string>

namespace
{
const UINT_PTR kPollTimer = 1;
const UINT_PTR kTimeoutTimer = 2;
const UINT kTimeoutMs = 60000;

int g_nExitCode = 3;

void Report(const char* text)
{
    std::printf("%s\n", text);
    std::fflush(stdout);
}

// A wrapper of the plug-in object (one reference).
class CObjectWrap final : public CFilterWrap
{
public:
    CObjectWrap(REFCLSID clsid, IUnknown* pObject) : CFilterWrap(PlugInKind::Effect, nullptr), m_pObject(pObject)
    {
        SetClassId(clsid);
        SetName(u"Gain");
    }
    ~CObjectWrap() override
    {
        if (m_pObject != nullptr)
            m_pObject->Release();
    }
    IUnknown* GetPlugInObject() override { return m_pObject; }
    HRESULT Shutdown() override { return S_OK; }
    HRESULT Teardown() override { return S_OK; }

private:
    IUnknown* m_pObject;
};

// The hidden main window: it polls the property window's tab and gives up after a while.
class CMainWindow : public CFrameWnd
{
public:
    CObjectWrap* m_pWrap = nullptr;
    HWND m_hTabs = nullptr;

protected:
    afx_msg void OnTimer(UINT_PTR nIDEvent)
    {
        if (nIDEvent == kTimeoutTimer)
        {
            Report("the second tab was not clicked");
            PostMessage(WM_CLOSE);
            return;
        }
        if (::IsWindow(m_hTabs) && ::SendMessage(m_hTabs, TCM_GETCURSEL, 0, 0) == 1)
        {
            KillTimer(kPollTimer);
            Report("second page shown");
            GetPropertyPageManager()->ClosePropertyPage(m_pWrap);
            if (GetPropertyPageManager()->FindPageWindow(m_pWrap) == nullptr)
                g_nExitCode = 0;
            else
                Report("the window did not close");
            PostMessage(WM_CLOSE);
        }
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CMainWindow, CFrameWnd)
    ON_WM_TIMER()
END_MESSAGE_MAP()

class CPageApp : public CWinApp
{
public:
    CPageApp() : CWinApp(u"Morvane Property Page Display Test") {}

    BOOL InitInstance() override
    {
        if (!MorvaneStartPresenter())
        {
            Report("no display");
            g_nExitCode = 2;
            return FALSE;
        }
        g_nExitCode = 1;
        AfxSetResourceHandle(LoadLibrary(u"JovResMv2"));
        // The gain's own registration, into this program's registry store.
        const std::string path = std::string(MORVANE_PLUGIN_DIR) + "/libMvTestGain.so";
        HMODULE hGain = LoadLibrary(std::u16string(path.begin(), path.end()).c_str());
        auto pfnRegister = hGain != nullptr ? reinterpret_cast<HRESULT (*)()>(GetProcAddress(hGain, "DllRegisterServer")) : nullptr;
        if (pfnRegister == nullptr || FAILED(pfnRegister()))
        {
            Report("the gain could not be registered");
            return FALSE;
        }
        auto* pMain = new CMainWindow();
        if (!pMain->Create(nullptr, u"Morvane Main", WS_OVERLAPPEDWINDOW, CRect(0, 0, 200, 100)))
            return FALSE;
        m_pMainWnd = pMain;
        IUnknown* pGain = nullptr;
        if (FAILED(CreatePlugInObject(CLSID_MvTestGain, IID_IUnknown, reinterpret_cast<void**>(&pGain))))
        {
            Report("the gain could not be made");
            return FALSE;
        }
        pMain->m_pWrap = new CObjectWrap(CLSID_MvTestGain, pGain);
        if (GetPropertyPageManager()->ShowPropertyPage(u"Display : Gain", pMain->m_pWrap, FALSE, TRUE) != S_OK)
        {
            Report("the window could not be made");
            return FALSE;
        }
        CPropertyPagesView* pView = GetPropertyPageManager()->FindPageWindow(pMain->m_pWrap);
        pMain->m_hTabs = pView != nullptr ? ::GetDlgItem(pView->m_hWnd, CPropertyPagesView::kTabId) : nullptr;
        RECT rc{};
        if (pMain->m_hTabs == nullptr || !::SendMessage(pMain->m_hTabs, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&rc)))
        {
            Report("the window has no second tab");
            return FALSE;
        }
        POINT pt{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
        ::ClientToScreen(pMain->m_hTabs, &pt);
        std::printf("tab %d %d\n", static_cast<int>(pt.x), static_cast<int>(pt.y));
        std::fflush(stdout);
        g_nExitCode = 3;
        pMain->SetTimer(kPollTimer, 50, nullptr);
        pMain->SetTimer(kTimeoutTimer, kTimeoutMs, nullptr);
        return TRUE;
    }

    int ExitInstance() override
    {
        if (m_pMainWnd != nullptr)
            delete static_cast<CMainWindow*>(m_pMainWnd)->m_pWrap;
        DestroyPropertyPageManager();
        MorvaneStopPresenter();
        CWinApp::ExitInstance();
        return g_nExitCode;
    }
};

CPageApp theApp;
}  // namespace

int main()
{
    AfxWinMain(GetModuleHandle(nullptr), nullptr, const_cast<LPTSTR>(u""), SW_SHOW);
    return g_nExitCode;
}

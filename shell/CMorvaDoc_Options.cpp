// The document's Options and Help commands: tap tempo, the program switches (each flips one
// setting and shows it with a check mark), scrolling with the now time (the Scroll Lock key),
// MIDI sync output, the step sequencer's defaults, and the Help menu's pages and readme.

#include "AfxMessageBox.h"
#include "CAppConfig.h"
#include "CCmdUI.h"
#include "CMainCtrlView.h"
#include "CMainFrame.h"
#include "CMidiDoc.h"
#include "CMidiSyncGen.h"
#include "CMorvaApp.h"
#include "CMorvaDoc.h"
#include "CTransport.h"
#include "EngineServices.h"
#include "InputApi.h"
#include "ShellApi.h"

namespace
{
    constexpr UINT kCmdOpenLastProject = 33094;
    constexpr UINT kCmdLeftClickSetsNow = 33095;
    constexpr UINT kCmdRightClickSetsNow = 33096;
    constexpr UINT kCmdTransportAtLeft = 33097;
    constexpr UINT kCmdOwnersPage = 32941;

    // The addresses of the owner's page and of the product's web site.
    constexpr UINT kOwnersPageAddressId = 105;
    constexpr UINT kWebSiteAddressId = 375;
    // "Readme.RTF", and what a failed open of it says: not found, or anything else.
    constexpr UINT kReadmeNameId = 16775;
    constexpr UINT kReadmeNotFoundId = 103;
    constexpr UINT kReadmeErrorId = 104;
    // The help topics of the commands start here.
    constexpr DWORD kHelpTopicBase = 0x10000;
    constexpr UINT kCmdKeyboardShortcuts = 32942;
    // The shell's answers for a file or a path not found.
    constexpr INT_PTR kShellFileNotFound = 2;
    constexpr INT_PTR kShellPathNotFound = 3;
    // The Scroll Lock key's scan code.
    constexpr BYTE kScrollLockScanCode = 0x45;

    // The step sequencer's default step sizes and counts, by command.
    struct CStepDefault
    {
        UINT nId;
        BOOL bCount;
        LONG nValue;
    };
    constexpr CStepDefault kStepDefaults[] = {
        {33012, FALSE, 0}, {33006, FALSE, 1}, {32843, FALSE, 2}, {32844, FALSE, 3}, {33007, FALSE, 4},
        {33008, FALSE, 5}, {33009, FALSE, 6}, {33010, FALSE, 7}, {33011, FALSE, 8}, {33013, TRUE, 0},
        {33014, TRUE, 1},  {33015, TRUE, 2},  {33016, TRUE, 3},
    };

    const CStepDefault* FindStepDefault(UINT nId)
    {
        for (const CStepDefault& step : kStepDefaults)
            if (step.nId == nId)
                return &step;
        return nullptr;
    }

    LONG GetSwitch(UINT nId)
    {
        CAppConfig* pConfig = GetAppConfig();
        switch (nId)
        {
        case kCmdOpenLastProject: return pConfig->GetOpenLastProjectAtStartup();
        case kCmdLeftClickSetsNow: return pConfig->GetLeftClickSetsNow();
        case kCmdRightClickSetsNow: return pConfig->GetRightClickSetsNow();
        case kCmdTransportAtLeft: return pConfig->GetShowTransportMultiMonitors();
        default: return 0;
        }
    }

    void SetSwitch(UINT nId, LONG nValue)
    {
        CAppConfig* pConfig = GetAppConfig();
        switch (nId)
        {
        case kCmdOpenLastProject: pConfig->SetOpenLastProjectAtStartup(nValue); break;
        case kCmdLeftClickSetsNow: pConfig->SetLeftClickSetsNow(nValue); break;
        case kCmdRightClickSetsNow: pConfig->SetRightClickSetsNow(nValue); break;
        case kCmdTransportAtLeft: pConfig->SetShowTransportMultiMonitors(nValue); break;
        default: break;
        }
    }

    CMainCtrlView* GetControlBarView()
    {
        CMainFrame* pFrame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
        return pFrame ? pFrame->GetMainCtrlView() : nullptr;
    }

    HWND MainWindowHandle()
    {
        CWnd* pMain = AfxGetMainWnd();
        return pMain ? pMain->GetSafeHwnd() : nullptr;
    }
}

BOOL CMorvaDoc::IsScrollingWithNowTime()
{
    return (::GetKeyState(VK_SCROLL) & 1) == 0;
}

// ---- Tap tempo ----

void CMorvaDoc::OnTapTempo()
{
    if (CMainCtrlView* pBar = GetControlBarView())
        pBar->TapTempo();
}

void CMorvaDoc::OnUpdateTapTempo(CCmdUI* pCmdUI)
{
    CMainCtrlView* pBar = GetControlBarView();
    pCmdUI->Enable(pBar && pBar->CanEditTempo());
}

// ---- Switches ----

void CMorvaDoc::OnOptionsSwitch(UINT nId)
{
    SetSwitch(nId, GetSwitch(nId) ? 0 : 1);
    if (nId == kCmdTransportAtLeft)
        if (CMainCtrlView* pBar = GetControlBarView())
        {
            pBar->Relayout();
            pBar->Invalidate(FALSE);
        }
}

void CMorvaDoc::OnUpdateOptionsSwitch(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(TRUE);
    pCmdUI->SetCheck(GetSwitch(pCmdUI->m_nID) ? 1 : 0);
}

void CMorvaDoc::OnOptionsScrollWithNow()
{
    // The key press toggles Scroll Lock as the user's own would.
    ::keybd_event(VK_SCROLL, kScrollLockScanCode, KEYEVENTF_EXTENDEDKEY, 0);
    ::keybd_event(VK_SCROLL, kScrollLockScanCode, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP, 0);
}

void CMorvaDoc::OnUpdateOptionsScrollWithNow(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(TRUE);
    pCmdUI->SetCheck(IsScrollingWithNowTime() ? 1 : 0);
}

void CMorvaDoc::OnOptionsMidiSync()
{
    if (m_pMidiDoc)
        m_pMidiDoc->EnableMidiSyncOut(m_pMidiDoc->IsMidiSyncOutEnabled() ? 0 : 1);
}

void CMorvaDoc::OnUpdateOptionsMidiSync(CCmdUI* pCmdUI)
{
    CMidiSyncGen* pSync = GetTransport()->GetMidiSyncGen();
    pCmdUI->Enable(pSync && pSync->GetOutputPort() != CMidiSyncGen::kNoPort);
    pCmdUI->SetCheck(m_pMidiDoc && m_pMidiDoc->IsMidiSyncOutEnabled() ? 1 : 0);
}

// ---- Step sequencer defaults ----

void CMorvaDoc::OnOptionsStepDefault(UINT nId)
{
    const CStepDefault* pStep = FindStepDefault(nId);
    if (!pStep)
        return;
    if (pStep->bCount)
        GetAppConfig()->SetDefaultStepCount(pStep->nValue);
    else
        GetAppConfig()->SetDefaultStepSize(pStep->nValue);
}

void CMorvaDoc::OnUpdateOptionsStepDefault(CCmdUI* pCmdUI)
{
    const CStepDefault* pStep = FindStepDefault(pCmdUI->m_nID);
    if (!pStep)
        return;
    CAppConfig* pConfig = GetAppConfig();
    const LONG nSetting = pStep->bCount ? pConfig->GetDefaultStepCount() : pConfig->GetDefaultStepSize();
    pCmdUI->Enable(TRUE);
    pCmdUI->SetCheck(nSetting == pStep->nValue ? 1 : 0);
}

// ---- Help ----

void CMorvaDoc::OnHelpLink(UINT nId)
{
    CString strAddress;
    if (!strAddress.LoadString(nId == kCmdOwnersPage ? kOwnersPageAddressId : kWebSiteAddressId) || strAddress.IsEmpty())
        return;
    // The pages open on their own; what the launcher answers is not the user's concern.
    ::ShellExecute(MainWindowHandle(), nullptr, strAddress, nullptr, nullptr, 0);
}

void CMorvaDoc::OnHelpKeyboardShortcuts()
{
    if (CWinApp* pApp = AfxGetApp())
        pApp->WinHelp(kHelpTopicBase + kCmdKeyboardShortcuts, HELP_CONTEXT);
}

void CMorvaDoc::OnHelpReadme()
{
    CString strName;
    if (!strName.LoadString(kReadmeNameId) || strName.IsEmpty())
        strName = u"Readme.RTF";
    const CString strPath = ProgramFolderFile(strName);
    const auto nResult = reinterpret_cast<INT_PTR>(
        ::ShellExecute(MainWindowHandle(), nullptr, strPath, nullptr, nullptr, SW_SHOWMAXIMIZED));
    if (nResult >= 32)
        return;
    AfxMessageBox(nResult == kShellFileNotFound || nResult == kShellPathNotFound ? kReadmeNotFoundId : kReadmeErrorId);
}

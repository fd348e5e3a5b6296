#pragma once

// The program started headless for a benchmark, on a program folder of its own under the
// scratch folder (its MORVANE.INI asks no MIDI-device question and opens no last project) and a
// virtual card that renders only when asked ("Speakers" and "Line In"), profiled before the
// start. The benchmark's own set-up runs between the steps (files it makes, settings it gives).
// Once started, it sizes the main window for the benchmark's panes and zooms the arrangement.
// The destructor does what the framework does after its loop: the main window goes, then
// ExitInstance; the card and the program folder are taken away.
// Threads: the benchmark's main thread.

#include "CAppConfig.h"
#include "CArrangeViewTracks.h"
#include "CHScrollZoomMgr.h"
#include "CMainFrame.h"
#include "CMorvaApp.h"
#include "CVirtualSoundCard.h"
#include "CWDMAudio.h"
#include "CardEndpoint.h"
#include "FolderPaths.h"
#include "Headless.h"
#include "MainWindowClassName.h"
#include "PathApi.h"
#include "ProfileApi.h"
#include "TestEnvironment.h"
#include "VirtualCardRegistry.h"

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

class CBenchProgram
{
public:
    CBenchProgram() = default;
    CBenchProgram(const CBenchProgram&) = delete;
    CBenchProgram& operator=(const CBenchProgram&) = delete;

    ~CBenchProgram()
    {
        if (m_pApp)
        {
            if (m_pApp->m_pMainWnd && m_pApp->m_pMainWnd->GetSafeHwnd())
                m_pApp->m_pMainWnd->DestroyWindow();
            m_pApp->m_pMainWnd = nullptr;
            MSG msg;
            while (::PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
            {
            }
            m_pApp->ExitInstance();
            m_pApp.reset();
        }
        InstallVirtualCard(kVirtualCardWdm, nullptr);
        SetProgramFolderPath(nullptr);
    }

    // Makes the program folder "program" under the scratch folder and its MORVANE.INI, with the
    // further [Options] entries given.
    void MakeProgramFolder(std::initializer_list<std::pair<LPCTSTR, LPCTSTR>> options = {})
    {
        const std::string folder = TestEnvironment::ScratchDir() + "/program";
        std::filesystem::create_directories(folder);
        m_strFolder = CString(WindowsPathFromHost(folder.c_str()).c_str());
        SetProgramFolderPath(m_strFolder);
        ForgetMainWindowClassName();
        const CString ini = m_strFolder + u"\\MORVANE.INI";
        WritePrivateProfileString(u"Options", u"MidiNoDeviceWarn", u"0", ini);
        WritePrivateProfileString(u"Options", u"OpenLastProjectAtStartup", u"0", ini);
        for (const auto& option : options)
            WritePrivateProfileString(u"Options", option.first, option.second, ini);
    }

    // Installs the card as the kernel-streaming model's and profiles it (with no pauses in the
    // profiler when asked); false when it did not profile.
    bool ProfileCard(bool bNoProfilerPauses)
    {
        m_card.SetClock(CVirtualSoundCard::kOnDemand);
        m_card.AddOutput(enginetest::Endpoint(u"Speakers"));
        m_card.AddInput(enginetest::Endpoint(u"Line In"));
        if (bNoProfilerPauses)
            CWDMAudio::SetProfilerPauses(0, 0);
        InstallVirtualCard(kVirtualCardWdm, &m_card);
        GetAppConfig()->SetDriverType(kDriverWdm);
        CWDMAudio wdm(nullptr, GetAppConfig());
        return SUCCEEDED(wdm.Initialize()) && SUCCEEDED(wdm.Profile());
    }

    // Starts the application with an empty command line; false when it did not start.
    bool Start()
    {
        m_pApp = std::make_unique<CMorvaApp>();
        m_pApp->m_lpCmdLine = m_strCommandLine.data();
        return m_pApp->InitApplication() && m_pApp->InitInstance();
    }

    // The card profiled (no profiler pauses), then the application started: null, or what
    // failed.
    const char* ProfileCardAndStart()
    {
        if (!ProfileCard(true))
            return "the virtual card was not profiled";
        if (!Start())
            return "the application did not start";
        return nullptr;
    }

    // The main window restored at cx x cy and laid out, the messages that gives handled; null
    // when there is no main window.
    static CMainFrame* ShowMainFrame(int cx, int cy)
    {
        CMainFrame* pFrame = CMainFrame::GetMainFrame();
        if (pFrame == nullptr)
            return nullptr;
        pFrame->ShowWindow(SW_RESTORE);
        pFrame->SetWindowPos(nullptr, 0, 0, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
        pFrame->RecalcLayout();
        HeadlessPumpMessages();
        return pFrame;
    }

    // The main window grown or shrunk by what the pane's client area lacks of cxPane wide and
    // (cyPane >= 0) cyPane high, then laid out; the messages that gives are left to the caller.
    static void FitMainFrameToPane(CMainFrame* pFrame, CWnd* pPane, int cxPane, int cyPane)
    {
        CRect rcFrame;
        pFrame->GetWindowRect(&rcFrame);
        CRect rc;
        pPane->GetClientRect(&rc);
        const int cy = cyPane >= 0 ? rcFrame.Height() + cyPane - rc.Height() : rcFrame.Height();
        pFrame->SetWindowPos(nullptr, 0, 0, rcFrame.Width() + cxPane - rc.Width(), cy, SWP_NOZORDER | SWP_NOACTIVATE);
        pFrame->RecalcLayout();
    }

    // The arrangement zoomed so that the first lTicks of the song take about nPixels of the
    // lanes.
    static void ZoomSongAcross(CMainFrame* pFrame, CArrangeViewTracks* pLanes, LONG lTicks, int nPixels)
    {
        CHScrollZoomMgr<LONG>& mgr = pFrame->GetHScrollMgr();
        mgr.SetZoom(mgr.GetZoom() * static_cast<double>(nPixels) / std::max<LONG>(pLanes->TicksToPixels(lTicks), 1));
    }

    CMorvaApp* App() const { return m_pApp.get(); }
    const CString& Folder() const { return m_strFolder; }

private:
    CVirtualSoundCard m_card;
    CString m_strFolder;
    std::u16string m_strCommandLine;
    std::unique_ptr<CMorvaApp> m_pApp;
};

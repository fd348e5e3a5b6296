#pragma once

// The application started once for a suite (ShellStartup's start, on the suite's program folder)
// and shared by its tests, for suites whose tests need a started program but not a start of
// their own. The suite's set-up starts it (StartForSuite, with what the suite registers before
// the start), its tear-down ends it (EndForSuite, then what the suite takes away), so that the
// next suite of the process finds none of it. Each test begins (Resume) with no answers queued,
// the transport stopped, no capture, no press to pair with into a double click, the pointer
// outside the windows, the timers the last test's gestures armed run out, the main window active
// with its layout, panes, lane zooms, time zoom and snap grid as the start left them; a fixture
// then opens a copy of a data project (OpenDataProject), the last test's project dropped unasked.
// What a test changes beyond that (a plug-in manager, a setting, a registry key) it puts back
// itself, or the suite's SetUp does; a test that needs a start of its own (it tests the start,
// what a start reads, the end) keeps a ShellStartup fixture.
// The members have the names ShellStartup's fixtures use; m_pApp is borrowed (the suite's).

#include "CArrangeSplitterWnd.h"
#include "CMainFrame.h"
#include "CMainFrameLayout.h"
#include "ComPtr.h"
#include "ComStream.h"
#include "CMorvaApp.h"
#include "CMorvaDoc.h"
#include "CMvDocTemplate.h"
#include "CTransport.h"
#include "EngineServices.h"
#include "Headless.h"
#include "InputApi.h"
#include "MenuApi.h"
#include "DialogApi.h"
#include "PathApi.h"
#include "ShellOnDataProject.h"
#include "ShellTestApp.h"
#include "SyntheticInput.h"
#include "WinUser.h"
#include "WindowApi.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace shelltest
{
    class SharedShell : public ::testing::Test
    {
    protected:
        // Starts the program for the suite; beforeStart runs after ShellStartup's set-up (the
        // program folder and its settings), before the start, afterEnd after the program ended.
        static void StartForSuite(std::function<void()> beforeStart = {}, std::function<void()> afterEnd = {})
        {
            s_pStarted = std::make_unique<CStarted>(std::move(beforeStart), std::move(afterEnd));
            s_pStarted->Start();
        }

        // Ends the program and runs the suite's afterEnd.
        static void EndForSuite()
        {
            if (s_pStarted)
                s_pStarted->End();
            s_pStarted.reset();
        }

        // The suite's program as Resume leaves it, on the project the start made.
        void SetUp() override { ASSERT_NO_FATAL_FAILURE(Resume()); }

        void TearDown() override
        {
            if (s_pStarted != nullptr && s_pStarted->App() != nullptr)
            {
                GetTransport()->Stop();
                ::ReleaseCapture();
            }
            ForgetQueuedAnswers();
        }

        // The suite's program with nothing left of the last test's gestures and the main window
        // as the start left it (see above); m_pDoc is the open project.
        void Resume()
        {
            ForgetQueuedAnswers();
            ASSERT_TRUE(s_pStarted != nullptr && s_pStarted->App() != nullptr) << "the suite's start failed";
            m_pApp = s_pStarted->App();
            m_hostFolder = s_pStarted->HostFolder();
            m_pFrame = CMainFrame::GetMainFrame();
            ASSERT_NE(nullptr, m_pFrame);
            GetTransport()->Stop();
            ForgetLastClick(m_pFrame->m_hWnd);
            RunOutTimers();
            s_pStarted->RestoreFrame(m_pFrame);
            m_pFrame->SetActiveWindow();
            m_pFrame->RecalcLayout();
            HeadlessPumpMessages();
            ASSERT_NO_FATAL_FAILURE(FindProject());
        }

        // A copy of a project of the test data (a path below its folder) opened in place of the
        // open project, which is dropped unasked.
        void OpenDataProject(const char* pszProject)
        {
            DropOpenProject();
            const std::string path = CopyOfDataProject(pszProject);
            ASSERT_FALSE(path.empty());
            ASSERT_NE(nullptr, m_pApp->GetDocTemplate()->OpenDocumentFile(CString(WindowsPathFromHost(path.c_str()).c_str())));
            HeadlessPumpMessages();
            ASSERT_NO_FATAL_FAILURE(FindProject());
        }

        CMorvaApp* m_pApp = nullptr;
        CMainFrame* m_pFrame = nullptr;
        CMorvaDoc* m_pDoc = nullptr;
        // The suite's program folder.
        std::string m_hostFolder;

    private:
        // The window layer makes a press a double click when the last press, at the same place in
        // the same window, was a moment before: the last test's last press must not pair with
        // this test's first. A press on a window made for it, which then goes, leaves no window
        // for the next press to pair with.
        static void ForgetLastClick(HWND hParent)
        {
            HWND hOnce = ::CreateWindowEx(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE, 0, 0, 4, 4, hParent, nullptr, nullptr, nullptr);
            ASSERT_NE(nullptr, hOnce);
            ::SetCapture(hOnce);
            HeadlessMouseInputAt(hOnce, WM_LBUTTONDOWN, 1, 1, 0);
            HeadlessMouseInputAt(hOnce, WM_LBUTTONUP, 1, 1, 0);
            ::ReleaseCapture();
            ::DestroyWindow(hOnce);
            // The pointer leaves the program's windows, as at a start: no window goes on
            // following where the last test left it.
            HeadlessMouseInput(WM_MOUSEMOVE, -10000, -10000, 0);
            HeadlessPumpMessages();
        }

        // What the last test's gestures left timed (an action a window takes when a click
        // proves single, a scroll as the pointer rests) comes due now, on the last test's
        // project, not in the middle of this test: the program's timers run for two seconds of a
        // clock of their own, further than a test's script runs ahead of the system's clock.
        static void RunOutTimers()
        {
            SyntheticInput input;
            input.After(2000).Do([] {});
            input.Run();
            HeadlessPumpMessages();
        }

        static void ForgetQueuedAnswers()
        {
            HeadlessClearMessageBoxAnswers();
            HeadlessClearMenuChoices();
        }

        void DropOpenProject()
        {
            if (CMorvaDoc* pOld = m_pApp->GetOpenDocument())
                pOld->SetModifiedFlag(FALSE);
        }

        void FindProject()
        {
            m_pDoc = m_pApp->GetOpenDocument();
            ASSERT_NE(nullptr, m_pDoc);
            ASSERT_NE(nullptr, m_pDoc->GetMidiDoc());
            m_pFrame = CMainFrame::GetMainFrame();
            ASSERT_NE(nullptr, m_pFrame);
        }

        // ShellStartup's start and end, run by the suite instead of the test framework.
        class CStarted : public ShellStartup
        {
        public:
            CStarted(std::function<void()> beforeStart, std::function<void()> afterEnd)
                : m_beforeStart(std::move(beforeStart)), m_afterEnd(std::move(afterEnd))
            {
            }
            void Start()
            {
                SetUp();
                if (m_beforeStart)
                    m_beforeStart();
                if (::testing::Test::HasFatalFailure())
                    return;
                if (!ShellStartup::Start(u""))
                {
                    ADD_FAILURE() << "the suite's start failed";
                    Exit();
                    return;
                }
                HeadlessPumpMessages();
                m_frame = CFrameState::Of(CMainFrame::GetMainFrame());
                // The window's layout as a project saved now would keep it.
                ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &m_pLayout));
                ASSERT_EQ(S_OK, CMainFrame::GetMainFrame()->GetLayout().AsPersistStreamInit()->Save(m_pLayout, FALSE));
            }
            // The main window's panes opened or closed, its lanes' zooms and its snap grid as the
            // start left them: the panes through the window's own view commands.
            void RestoreFrame(CMainFrame* pFrame) const
            {
                // The layout read back as opening that project reads it: the bars, the scroll
                // positions, the bus row's height, the groove column's width.
                LARGE_INTEGER start{};
                ASSERT_EQ(S_OK, m_pLayout->Seek(start, STREAM_SEEK_SET, nullptr));
                ASSERT_EQ(S_OK, pFrame->GetLayout().AsPersistStreamInit()->Load(m_pLayout));
                const CFrameState now = CFrameState::Of(pFrame);
                if (now.bInspectorOpen != m_frame.bInspectorOpen)
                    pFrame->SendMessage(WM_COMMAND, kCmdViewTrackInspector, 0);
                if (now.bGrooveMatrixWide != m_frame.bGrooveMatrixWide)
                    pFrame->SendMessage(WM_COMMAND, kCmdViewGrooveMatrix, 0);
                if (now.bBusPaneShown != m_frame.bBusPaneShown)
                    pFrame->SendMessage(WM_COMMAND, kCmdViewBusPane, 0);
                if (now.nAutomationMode != m_frame.nAutomationMode)
                    pFrame->SetAutomationMode(m_frame.nAutomationMode, FALSE);
                // Unzoomed track lanes keep the zoom a toggle gives them: the start's is put back
                // by a toggle from it.
                if (now.dTrackLaneZoom != m_frame.dTrackLaneZoom || now.dSavedLaneZoom != m_frame.dSavedLaneZoom)
                {
                    pFrame->GetTrackRowsMgr().SetZoom(m_frame.dSavedLaneZoom);
                    pFrame->ToggleTrackLaneZoom(-1);
                    pFrame->GetTrackRowsMgr().SetZoom(m_frame.dTrackLaneZoom);
                }
                if (now.dBusLaneZoom != m_frame.dBusLaneZoom)
                    pFrame->GetBusRowsMgr().SetZoom(m_frame.dBusLaneZoom);
                if (now.nTempoLaneZoom != m_frame.nTempoLaneZoom)
                    pFrame->SetTempoLaneZoom(m_frame.nTempoLaneZoom);
                if (now.dTimeZoom != m_frame.dTimeZoom)
                    pFrame->GetHScrollMgr().SetZoom(m_frame.dTimeZoom);
                pFrame->GetSnapper().SetKind(m_frame.lSnapKind);
                pFrame->GetSnapper().SetSnapOn(m_frame.bSnapOn);
            }
            void End()
            {
                m_pLayout.Release();
                TearDown();
                if (m_afterEnd)
                    m_afterEnd();
            }
            CMorvaApp* App() const { return m_pApp.get(); }
            const std::string& HostFolder() const { return m_hostFolder; }

        private:
            // The View menu's commands of the panes.
            static constexpr UINT kCmdViewTrackInspector = 32819;
            static constexpr UINT kCmdViewGrooveMatrix = 32820;
            static constexpr UINT kCmdViewBusPane = 33100;

            // What a test may change of the main window beyond the project.
            struct CFrameState
            {
                BOOL bInspectorOpen = FALSE;
                BOOL bGrooveMatrixWide = FALSE;
                BOOL bBusPaneShown = FALSE;
                int nAutomationMode = 0;
                double dTrackLaneZoom = 0.0;
                double dSavedLaneZoom = 0.0;
                double dBusLaneZoom = 0.0;
                int nTempoLaneZoom = 0;
                double dTimeZoom = 0.0;
                LONG lSnapKind = 0;
                BOOL bSnapOn = FALSE;
                static CFrameState Of(CMainFrame* pFrame)
                {
                    CArrangeSplitterWnd* pSplitter = pFrame->GetArrangeSplitter();
                    CFrameState state;
                    state.bInspectorOpen = pFrame->IsTrackInspectorOpen();
                    state.bGrooveMatrixWide = pFrame->IsGrooveMatrixWide();
                    state.bBusPaneShown = pSplitter != nullptr && pSplitter->IsBusPaneShown(FALSE);
                    state.nAutomationMode = pFrame->GetAutomationMode();
                    state.dTrackLaneZoom = pFrame->GetTrackRowsMgr().GetZoom();
                    state.dSavedLaneZoom = pFrame->GetSavedLaneZoom();
                    state.dBusLaneZoom = pFrame->GetBusRowsMgr().GetZoom();
                    state.nTempoLaneZoom = pFrame->GetTempoLaneZoom();
                    state.dTimeZoom = pFrame->GetHScrollMgr().GetZoom();
                    state.lSnapKind = pFrame->GetSnapper().GetKind();
                    state.bSnapOn = pFrame->GetSnapper().IsSnapOn();
                    return state;
                }
            };

            void TestBody() override {}
            std::function<void()> m_beforeStart;
            std::function<void()> m_afterEnd;
            CFrameState m_frame;
            CComPtr<IStream> m_pLayout;
        };

        static inline std::unique_ptr<CStarted> s_pStarted;
    };
}

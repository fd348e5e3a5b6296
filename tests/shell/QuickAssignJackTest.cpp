// Remote control end to end over JACK through the "MIDI Remote Control" dialog: the engine's
// input port is a JACK peer's. Learn takes the peer's knob (controller 74 on the third channel)
// into the dialog, which shows it as "Other Controller"; OK binds it as one "Modify Remote
// Control" command. The knob then drives its parameter and is consumed, while the same
// controller on the second channel plays the track; its values make one edit, which the
// engine's timer closes a second after the last value with one notice to the main window and
// one parameter step. Undo unbinds, redo binds. An NRPN is learnt from controllers 99, 98 and
// 6; Cancel leaves the bindings as they were.
#include "CCommandHistory.h"
#include "CControlParamSet.h"
#include "CFrameWnd.h"
#include "CMidiDoc.h"
#include "CMidiInputRouter.h"
#include "CMidiSource.h"
#include "CRCQuickModDlg.h"
#include "CTimer.h"
#include "CTrack.h"
#include "CTransport.h"
#include "CWinApp.h"
#include "CoreShellHooks.h"
#include "IRCQuickModDialog.h"
#include "SyntheticInput.h"
#include "TestPlugIns.h"
#include "Waits.h"

#include "../midi/JackEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace
{
    const GUID kClass = {0x3E3E3E3E, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};
    const GUID kInstance = {0x4F4F4F4F, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};

    // The application's main window: counts the notices that a parameter edit changed a value
    // and, as the program's does, has the document record the edits that ended on other threads.
    class CMainWindow : public CFrameWnd
    {
    public:
        int edited = 0;
        CMidiDoc* pDocument = nullptr;

    protected:
        afx_msg LRESULT OnParamEdited(WPARAM, LPARAM)
        {
            if (pDocument)
                pDocument->RecordEndedParamEdits();
            ++edited;
            return 0;
        }
        DECLARE_MESSAGE_MAP()
    };

    BEGIN_MESSAGE_MAP(CMainWindow, CFrameWnd)
        ON_MESSAGE(CControlParamSet::kMsgParamEdited, OnParamEdited)
    END_MESSAGE_MAP()

    // Posting to the main window as the program does: to the application's, from any thread.
    BOOL PostToMainWindow(UINT uMessage, WPARAM wParam, LPARAM lParam)
    {
        CWnd* pMain = AfxGetMainWnd();
        return pMain && pMain->GetSafeHwnd() ? pMain->PostMessage(uMessage, wParam, lParam) : FALSE;
    }

    class QuickAssignJackTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_engine.SetUp("quickpeer");
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_TRUE(m_engine.peer->AddOutput("knobs"));
            m_engine.SaveInputPort("knobs");
            ASSERT_TRUE(SUCCEEDED(testplugins::RegisterTestPlugIns()));
            m_harness.BringUpWithGraph();
            m_pDoc = m_harness.Document();
            ASSERT_NE(nullptr, m_pDoc);
            m_pSource = m_harness.Transport()->GetMidiSource();
            ASSERT_NE(nullptr, m_pSource);
            ASSERT_EQ(1, m_pSource->GetPortCount());
            ASSERT_EQ(S_OK, m_pSource->AddListener(&m_probe));
            ASSERT_TRUE(SUCCEEDED(CTrack::CreateWithInstrument(m_pDoc, m_pDoc->NextTrackId(), &CLSID_TestSynth1, u"Synth",
                                                               &m_pTrack)));
            ASSERT_EQ(S_OK, m_pDoc->AddTrack(m_pTrack, nullptr));
            ASSERT_EQ(S_OK, m_pTrack->SetMidiInputActive(TRUE));
            MP_PARAMINFO info = {};
            info.mpdMaxValue = 1.0f;
            ASSERT_EQ(S_OK, m_pTrack->GetParamHandle(kClass, kInstance, 2, &m_dwFirst));
            ASSERT_EQ(S_OK, m_pTrack->AddParam(m_dwFirst, info, 0.0f, TRUE));
            ASSERT_EQ(S_OK, m_pTrack->AddParam(m_dwFirst + 1, info, 0.0f, TRUE));
            SetRCQuickModDialog(CRCQuickModDlg::GetRunner());
            m_pMain = new CMainWindow;
            m_pMain->pDocument = m_pDoc;
            ASSERT_TRUE(m_pMain->Create(nullptr, u"Main"));
            m_app.m_pMainWnd = m_pMain;
            static CoreShellHooks s_hooks = GetCoreShellHooks();   // installed by address
            s_hooks.pfnPostMainWindowMessage = &PostToMainWindow;
            SetCoreShellHooks(&s_hooks);
        }
        void TearDown() override
        {
            SetRCQuickModDialog(nullptr);
            GetCommandHistory()->Clear();
            if (m_pSource)
                m_pSource->RemoveListener(&m_probe);
            if (m_pInput)
                m_engine.TearDownUnder(*m_pInput);
            else
                m_engine.TearDown();
            // The test's clock goes once no thread of the engine waits on it.
            m_pInput.reset();
            SetCoreShellHooks(nullptr);
            m_app.m_pMainWnd = nullptr;
            if (m_pMain)
                m_pMain->DestroyWindow();
            testplugins::RevokeTestPlugIns();
        }

        // [test] The peer sends the messages, then the marker; true once all were dispatched.
        bool Play(std::vector<std::vector<uint8_t>> messages)
        {
            std::vector<std::pair<uint32_t, std::vector<uint8_t>>> script;
            messages.push_back({0xF8});
            for (std::vector<uint8_t>& message : messages)
                script.push_back({static_cast<uint32_t>(script.size() * 8), message});
            const int nMarkers = m_probe.markers.load();
            return m_engine.peer->Exchange([] {}, [&] { m_engine.peer->Send("knobs", script); },
                                           [&] { return m_probe.markers.load() > nMarkers; });
        }
        // [test] What the track's instrument received since the last call.
        std::vector<DWORD> Played()
        {
            std::vector<DWORD> out;
            EXPECT_EQ(1, m_harness.RunBuffers(1));
            ITestPlugIn* pTest = testplugins::QueryTest(m_pTrack->GetSynth(0)->GetFilter());
            if (!pTest)
                return out;
            const LONG lCount = pTest->Query(testplugins::kLiveMessages, 0);
            for (LONG i = m_lPlayed; i < lCount; ++i)
                out.push_back(static_cast<DWORD>(pTest->Query(testplugins::kLiveMessageAt, i)));
            m_lPlayed = lCount;
            pTest->Release();
            return out;
        }
        float Value(DWORD dwHandle)
        {
            float f = -1.0f;
            EXPECT_EQ(S_OK, m_pTrack->GetParamValue(dwHandle, &f));
            return f;
        }
        // [test] The notices of changed values that reached the main window so far.
        int Edited()
        {
            MSG msg = {};
            const HWND hMain = m_pMain->GetSafeHwnd();
            while (::PeekMessage(&msg, hMain, CControlParamSet::kMsgParamEdited, CControlParamSet::kMsgParamEdited, PM_REMOVE))
                ::DispatchMessage(&msg);
            return m_pMain->edited;
        }
        // [test] Whether an edit of the parameter is open, and the value it started from.
        bool EditOpen(DWORD dwHandle, float* pfStart = nullptr)
        {
            BOOL bEditing = FALSE;
            float fStart = 0.0f;
            EXPECT_EQ(S_OK, m_pTrack->GetParamEditState(dwHandle, &bEditing, nullptr, &fStart));
            if (pfStart)
                *pfStart = fStart;
            return bEditing != FALSE;
        }
        static int Commands()
        {
            int nCommands = 0;
            GetCommandHistory()->GetCount(&nCommands);
            return nCommands;
        }
        static bool Checked(HWND h, int nRadio)
        {
            return ::IsDlgButtonChecked(h, static_cast<int>(CRCQuickModDlg::kRadioIds[nRadio])) == BST_CHECKED;
        }
        static int Sel(HWND h, UINT nId)
        {
            return static_cast<int>(::SendDlgItemMessage(h, static_cast<int>(nId), CB_GETCURSEL, 0, 0));
        }
        static void Click(HWND h, UINT nId) { ::SendDlgItemMessage(h, static_cast<int>(nId), BM_CLICK, 0, 0); }
        // An action that leaves nothing in the queue wakes the dialog's loop, so the script goes on.
        static void Wake(HWND h) { ::PostMessage(h, WM_NULL, 0, 0); }

        CWinApp m_app{u"Remote"};
        CMainWindow* m_pMain = nullptr;   // destroys itself with its window
        jackengine::CJackEngine m_engine;
        enginetest::CEngineHarness& m_harness = m_engine.harness;
        CMidiDoc* m_pDoc = nullptr;
        CMidiSource* m_pSource = nullptr;
        CTrack* m_pTrack = nullptr;
        DWORD m_dwFirst = 0;
        jackengine::CMarkerProbe m_probe;
        LONG m_lPlayed = 0;
        std::unique_ptr<SyntheticInput> m_pInput;
    };
}

TEST_F(QuickAssignJackTest, AKnobLearntInTheDialogDrivesItsParameterUntilUndoneAndAnNrpnIsLearntToo)
{
    CMidiInputRouter* pRouter = m_harness.Transport()->GetMidiInputRouter();
    ASSERT_NE(nullptr, pRouter);
    m_pInput = std::make_unique<SyntheticInput>();
    SyntheticInput& input = *m_pInput;

    // Learn the knob for the second parameter; OK.
    HWND hDialog = nullptr;
    input.Do([&] {
        hDialog = ::GetActiveWindow();
        ASSERT_NE(nullptr, hDialog);
        Click(hDialog, CRCQuickModDlg::IDC_LEARN);
        EXPECT_TRUE(Play({{0xB2, 74, 10}}));
        Wake(hDialog);
    });
    input.After(CRCQuickModDlg::kTimerMs + 10).Do([&] {
        EXPECT_TRUE(Checked(hDialog, CRCQuickModControls::kOtherController));
        EXPECT_EQ(74, Sel(hDialog, CRCQuickModDlg::IDC_CONTROLLER));
        EXPECT_EQ(3, Sel(hDialog, CRCQuickModDlg::IDC_CHANNEL)) << "the third channel, after Omni";
        Click(hDialog, IDOK);
    });
    ASSERT_EQ(S_OK, m_pDoc->QuickAssignRemoteControl(kClass, kInstance, m_dwFirst + 1, CString(u"Cutoff"), m_pTrack));
    EXPECT_EQ(0, input.Stalls());
    int nCommands = 0;
    GetCommandHistory()->GetCount(&nCommands);
    ASSERT_EQ(1, nCommands);
    EXPECT_EQ(CString(u"Modify Remote Control"), GetCommandHistory()->GetCommandName(0));
    ASSERT_EQ(1u, pRouter->GetBindingCount());
    EXPECT_TRUE(Played().empty()) << "what was learnt never reached the track";

    // The knob drives the parameter and is consumed; the same controller on the second channel
    // plays the track.
    ASSERT_TRUE(Play({{0xB2, 74, 127}, {0xB1, 74, 64}}));
    EXPECT_FLOAT_EQ(1.0f, Value(m_dwFirst + 1));
    EXPECT_EQ((std::vector<DWORD>{0x404AB1}), Played());

    // Turned on, 400 ms between values: one edit from the value before the first. It stays open
    // until a second after the last value; the first timer call after that closes it, with one
    // notice to the main window and one parameter step.
    float fStart = -1.0f;
    for (BYTE value : {64, 100})
    {
        input.AdvanceBy(400ms);
        ASSERT_TRUE(Play({{0xB2, 74, value}}));
        EXPECT_TRUE(EditOpen(m_dwFirst + 1, &fStart));
        EXPECT_FLOAT_EQ(0.0f, fStart) << "the edit opened by the first value";
    }
    EXPECT_FLOAT_EQ(100.0f / 127.0f, Value(m_dwFirst + 1));
    input.AdvanceBy(999ms);
    EXPECT_TRUE(EditOpen(m_dwFirst + 1)) << "999 ms after the last value";
    EXPECT_EQ(0, Edited());
    input.AdvanceBy(std::chrono::milliseconds(m_harness.Transport()->GetTimer()->GetPeriod() + 1));
    EXPECT_TRUE(Waits::Until([&] { return Edited() > 0; }));
    EXPECT_TRUE(Waits::Until([&] { return Commands() == 2; }));
    input.AdvanceBy(2s);
    ASSERT_TRUE(Play({{0xB1, 74, 1}}));
    Played();
    EXPECT_EQ(1, Edited()) << "one notice for the one edit";
    EXPECT_EQ(2, Commands());

    // Undo takes back the knob's step (the value from before the edit), then the binding: the
    // knob plays the track. Redo binds it again.
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_FLOAT_EQ(0.0f, Value(m_dwFirst + 1));
    EXPECT_EQ(1u, pRouter->GetBindingCount());
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(0u, pRouter->GetBindingCount());
    ASSERT_TRUE(Play({{0xB2, 74, 5}}));
    EXPECT_EQ((std::vector<DWORD>{0x054AB2}), Played());
    EXPECT_FLOAT_EQ(0.0f, Value(m_dwFirst + 1)) << "not driven while unbound";
    ASSERT_EQ(S_OK, GetCommandHistory()->Redo());
    EXPECT_EQ(1u, pRouter->GetBindingCount());
    ASSERT_TRUE(Play({{0xB2, 74, 0}}));
    EXPECT_FLOAT_EQ(0.0f, Value(m_dwFirst + 1));
    EXPECT_TRUE(Played().empty());

    // An NRPN for the first parameter: controllers 99 and 98 select it, Data Entry moves it.
    input.Do([&] {
        hDialog = ::GetActiveWindow();
        ASSERT_NE(nullptr, hDialog);
        Click(hDialog, CRCQuickModDlg::IDC_LEARN);
        EXPECT_TRUE(Play({{0xB0, 99, 2}, {0xB0, 98, 5}, {0xB0, 6, 64}}));
        Wake(hDialog);
    });
    input.After(CRCQuickModDlg::kTimerMs + 10).Do([&] {
        EXPECT_TRUE(Checked(hDialog, CRCQuickModControls::kNrpn));
        BOOL bTranslated = FALSE;
        EXPECT_EQ(2u * 128 + 5, ::GetDlgItemInt(hDialog, CRCQuickModDlg::IDC_NRPN, &bTranslated, FALSE));
        EXPECT_EQ(1, Sel(hDialog, CRCQuickModDlg::IDC_CHANNEL));
        Click(hDialog, IDOK);
    });
    ASSERT_EQ(S_OK, m_pDoc->QuickAssignRemoteControl(kClass, kInstance, m_dwFirst, CString(u"Resonance"), m_pTrack));
    EXPECT_EQ(0, input.Stalls());
    EXPECT_EQ(2u, pRouter->GetBindingCount());
    ASSERT_TRUE(Play({{0xB0, 99, 2}, {0xB0, 98, 5}, {0xB0, 6, 127}, {0xB0, 38, 127}}));
    EXPECT_FLOAT_EQ(1.0f, Value(m_dwFirst));
    Played();

    // Cancel: a knob learnt into the copy and a deleted entry leave every binding as it was.
    input.Do([&] {
        hDialog = ::GetActiveWindow();
        ASSERT_NE(nullptr, hDialog);
        Click(hDialog, CRCQuickModDlg::IDC_LEARN);
        EXPECT_TRUE(Play({{0xB5, 20, 1}}));
        Wake(hDialog);
    });
    input.After(CRCQuickModDlg::kTimerMs + 10).Do([&] {
        EXPECT_EQ(20, Sel(hDialog, CRCQuickModDlg::IDC_CONTROLLER));
        Click(hDialog, IDCANCEL);
    });
    ASSERT_EQ(S_OK, m_pDoc->QuickAssignRemoteControl(kClass, kInstance, m_dwFirst + 1, CString(u"Cutoff"), m_pTrack));
    EXPECT_EQ(0, input.Stalls());
    EXPECT_EQ(2u, pRouter->GetBindingCount());
    GetCommandHistory()->GetCount(&nCommands);
    EXPECT_EQ(2, nCommands);
    ASSERT_TRUE(Play({{0xB2, 74, 127}, {0xB5, 20, 1}}));
    EXPECT_FLOAT_EQ(1.0f, Value(m_dwFirst + 1)) << "the knob still drives its parameter";
    EXPECT_EQ((std::vector<DWORD>{0x0114B5}), Played()) << "what was learnt and cancelled plays the track";
}

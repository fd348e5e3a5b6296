// The "MIDI Remote Control" dialog run by the document's quick assignment over the loopback MIDI
// input: whatever the user learns and deletes before Cancel, every binding is bound again
// exactly once and the knobs drive their parameters as before.
#include "CCommandHistory.h"
#include "CMidiDoc.h"
#include "CMidiInputRouter.h"
#include "CRCQuickModDlg.h"
#include "CTrack.h"
#include "CTransport.h"
#include "IRCQuickModDialog.h"
#include "SyntheticInput.h"
#include "TestPlugIns.h"
#include "Waits.h"

#include "../midi/LoopbackEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{
    const GUID kLoopbackClass = {0x5A5A5A5A, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};
    const GUID kLoopbackInstance = {0x6B6B6B6B, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};

    class QuickAssignLoopbackTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_engine.SetUp();
            ASSERT_TRUE(SUCCEEDED(testplugins::RegisterTestPlugIns()));
            m_engine.harness.BringUpWithGraph();
            m_pDoc = m_engine.harness.Document();
            ASSERT_NE(nullptr, m_pDoc);
            ASSERT_TRUE(SUCCEEDED(CTrack::CreateWithInstrument(m_pDoc, m_pDoc->NextTrackId(), &CLSID_TestSynth1, u"Synth",
                                                               &m_pTrack)));
            ASSERT_EQ(S_OK, m_pDoc->AddTrack(m_pTrack, nullptr));
            MP_PARAMINFO info = {};
            info.mpdMaxValue = 1.0f;
            ASSERT_EQ(S_OK, m_pTrack->GetParamHandle(kLoopbackClass, kLoopbackInstance, 2, &m_dwFirst));
            ASSERT_EQ(S_OK, m_pTrack->AddParam(m_dwFirst, info, 0.0f, TRUE));
            ASSERT_EQ(S_OK, m_pTrack->AddParam(m_dwFirst + 1, info, 0.0f, TRUE));
            SetRCQuickModDialog(CRCQuickModDlg::GetRunner());
            m_pRouter = m_engine.harness.Transport()->GetMidiInputRouter();
            ASSERT_NE(nullptr, m_pRouter);
        }
        void TearDown() override
        {
            SetRCQuickModDialog(nullptr);
            GetCommandHistory()->Clear();
            m_engine.TearDown();
            testplugins::RevokeTestPlugIns();
        }

        // [test] Runs the dialog for a parameter: Learn, the knob, the first action; after the
        // dialog's timer the second action, which ends the dialog.
        void LearnThen(DWORD dwHandle, std::vector<DWORD> knob, const std::function<void(HWND)>& then,
                       const std::function<void(HWND)>& first = [](HWND) {})
        {
            SyntheticInput input;
            HWND hDialog = nullptr;
            input.Do([&] {
                hDialog = ::GetActiveWindow();
                ASSERT_NE(nullptr, hDialog);
                Click(hDialog, CRCQuickModDlg::IDC_LEARN);
                for (DWORD dwMessage : knob)
                    EXPECT_EQ(MMSYSERR_NOERROR, MidiLoopback::FeedShort(m_engine.keys, dwMessage, 0));
                first(hDialog);
                Wake(hDialog);
            });
            input.After(CRCQuickModDlg::kTimerMs + 10).Do([&] { then(hDialog); });
            ASSERT_EQ(S_OK, m_pDoc->QuickAssignRemoteControl(kLoopbackClass, kLoopbackInstance, dwHandle,
                                                             CString(u"Param"), m_pTrack));
            EXPECT_EQ(0, input.Stalls());
        }
        // [test] The "Modify Remote Control" commands in the history.
        static int ModifyCommands()
        {
            int nCommands = 0;
            GetCommandHistory()->GetCount(&nCommands);
            int nModify = 0;
            for (int i = 0; i < nCommands; ++i)
                nModify += GetCommandHistory()->GetCommandName(i) == CString(u"Modify Remote Control") ? 1 : 0;
            return nModify;
        }
        float Value(DWORD dwHandle)
        {
            float f = -1.0f;
            EXPECT_EQ(S_OK, m_pTrack->GetParamValue(dwHandle, &f));
            return f;
        }
        // [test] A knob's value lands at once, or, when it comes while the engine's timer closes
        // the knob's last edit, as that close ends (on the timer's thread): waits for it.
        void ExpectValue(float fExpected, DWORD dwHandle)
        {
            EXPECT_TRUE(Waits::Until([&] { return std::fabs(Value(dwHandle) - fExpected) < 1e-6f; }))
                << "the parameter stays at " << Value(dwHandle);
        }
        static void Click(HWND h, UINT nId) { ::SendDlgItemMessage(h, static_cast<int>(nId), BM_CLICK, 0, 0); }
        static void Wake(HWND h) { ::PostMessage(h, WM_NULL, 0, 0); }

        loopbackmidi::CLoopbackEngine m_engine;
        CMidiDoc* m_pDoc = nullptr;
        CTrack* m_pTrack = nullptr;
        CMidiInputRouter* m_pRouter = nullptr;
        DWORD m_dwFirst = 0;
    };
}

TEST_F(QuickAssignLoopbackTest, CancelAfterLearningAndDeletingLeavesEveryBindingAsItWas)
{
    // Controller 74 on channel 3 for the second parameter, NRPN 2*128+5 on channel 1 for the first;
    // the first knob's edit is open when the dialog comes again.
    LearnThen(m_dwFirst + 1, {0x0A4AB2}, [](HWND h) { Click(h, IDOK); });
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    ASSERT_EQ(0u, m_pRouter->GetBindingCount());
    ASSERT_EQ(S_OK, GetCommandHistory()->Redo());
    LearnThen(m_dwFirst, {0x0263B0, 0x0562B0, 0x4006B0}, [](HWND h) { Click(h, IDOK); });
    ASSERT_EQ(2u, m_pRouter->GetBindingCount());
    EXPECT_EQ(MMSYSERR_NOERROR, MidiLoopback::FeedShort(m_engine.keys, 0x404AB2, 0));

    // What the user does in the dialog for the second parameter before Cancel.
    const auto none = [](HWND) {};
    const auto deleteOne = [](HWND h) { Click(h, CRCQuickModDlg::IDC_DELETE); };
    const struct
    {
        const char* what;
        std::function<void(HWND)> first;   // before the learnt knob is shown
        std::function<void(HWND)> then;    // after
    } cases[] = {
        {"learn, then delete the preselected binding", none, deleteOne},
        {"learn, then delete both bindings", none,
         [](HWND h) {
             Click(h, CRCQuickModDlg::IDC_DELETE);
             Click(h, CRCQuickModDlg::IDC_DELETE);
         }},
        {"delete by the key before the learnt knob is shown",
         [](HWND h) {
             HWND hList = ::GetDlgItem(h, CRCQuickModDlg::IDC_BINDINGS);
             ::SetFocus(hList);
             ::PostMessage(hList, WM_KEYDOWN, VK_DELETE, 0);
         },
         [](HWND h) { EXPECT_EQ(1, ::SendDlgItemMessage(h, CRCQuickModDlg::IDC_BINDINGS, LB_GETCOUNT, 0, 0)); }},
        {"learn only", none, none},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        LearnThen(
            m_dwFirst + 1, {0x0114B5},
            [&](HWND h) {
                c.then(h);
                Click(h, IDCANCEL);
            },
            c.first);
        EXPECT_EQ(2u, m_pRouter->GetBindingCount());
        EXPECT_EQ(2, ModifyCommands()) << "a knob's edit closed by its timer may add a parameter step";
        // Both knobs still drive their parameters, up and down: the cancelled learning replaced none.
        EXPECT_EQ(MMSYSERR_NOERROR, MidiLoopback::FeedShort(m_engine.keys, 0x7F4AB2, 0));
        for (DWORD dwMessage : {0x0263B0u, 0x0562B0u, 0x7F06B0u, 0x7F26B0u})
            EXPECT_EQ(MMSYSERR_NOERROR, MidiLoopback::FeedShort(m_engine.keys, dwMessage, 0));
        ExpectValue(1.0f, m_dwFirst + 1);
        ExpectValue(1.0f, m_dwFirst);
        EXPECT_EQ(MMSYSERR_NOERROR, MidiLoopback::FeedShort(m_engine.keys, 0x004AB2, 0));
        for (DWORD dwMessage : {0x0263B0u, 0x0562B0u, 0x0006B0u, 0x0026B0u})
            EXPECT_EQ(MMSYSERR_NOERROR, MidiLoopback::FeedShort(m_engine.keys, dwMessage, 0));
        ExpectValue(0.0f, m_dwFirst + 1);
        ExpectValue(0.0f, m_dwFirst);
    }
}

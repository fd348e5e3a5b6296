// Process > Transpose, Slide, Length and Scale Velocity from the menu, with an edit focus that
// runs them on the arrangement's selection: each dialog is driven through its controls, the
// notes change, Undo restores them and Redo repeats the change, and the instrument plays what
// came out. The dialogs' range checks keep them open; what changes nothing records nothing.

#include "CCommandHistory.h"
#include "CEditContextTarget.h"
#include "CPattern.h"
#include "CPatternInstance.h"
#include "CProcessLength.h"
#include "CProcessScaleVelocity.h"
#include "CProcessSlide.h"
#include "CProcessTranspose.h"
#include "CTrack.h"
#include "DialogLabels.h"
#include "ReferencePicture.h"
#include "ShellOnACard.h"
#include "SyntheticInput.h"
#include "TestEnvironment.h"
#include "TestPlugIns.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <tuple>
#include <vector>

namespace
{
    // The edit focus of a view that runs the process commands on the arrangement's selection,
    // as the arrangement does.
    class CProcessTarget : public CEditContextTarget
    {
    public:
        CProcessTarget(CMidiDoc* pModel, CDocument* pDocument) : m_pModel(pModel), m_pDocument(pDocument) {}

        int OnUpdateEditCommand(UINT, CCmdUI* pCmdUI) override
        {
            pCmdUI->Enable(TRUE);
            return 1;
        }
        int OnEditCommand(UINT nID) override
        {
            std::unique_ptr<CProcessCommand> pCommand;
            switch (nID)
            {
            case CProcessCommand::kTranspose: pCommand = std::make_unique<CProcessTranspose>(m_pModel, m_pDocument); break;
            case CProcessCommand::kSlide: pCommand = std::make_unique<CProcessSlide>(m_pModel, m_pDocument); break;
            case CProcessCommand::kLength: pCommand = std::make_unique<CProcessLength>(m_pModel, m_pDocument); break;
            case CProcessCommand::kScaleVelocity:
                pCommand = std::make_unique<CProcessScaleVelocity>(m_pModel, m_pDocument);
                break;
            default: return 0;
            }
            hrLast = pCommand->RunOnSelection();
            return 1;
        }
        void OnActivateEditTarget() override {}
        void OnDeactivateEditTarget() override {}
        void CloseEditTarget() override {}
        int IsEditTargetVisible() override { return 1; }

        HRESULT hrLast = E_PENDING;

    private:
        CMidiDoc* m_pModel;
        CDocument* m_pDocument;
    };

    // A note as the tests compare it: time, key, velocity, duration.
    using CNote = std::tuple<LONG, int, int, DWORD>;

    class ShellProcessDialogs : public shelltest::ShellOnACard
    {
    protected:
        void SetUp() override
        {
            ASSERT_NO_FATAL_FAILURE(ShellOnACard::SetUp());
            ASSERT_TRUE(SUCCEEDED(m_pModel->AddTrack(m_pModel->GetTrackCount(), FALSE, &CLSID_TestSynth1, 0, nullptr)));
            ASSERT_EQ(S_OK, m_pModel->GetTrackByIndex(m_pModel->GetTrackCount() - 1, &m_pTrack));
            ASSERT_EQ(S_OK, m_pModel->CreatePattern(1, FALSE, nullptr, &m_pPattern, PATTERN_MIDI));
            ASSERT_EQ(S_OK, m_pPattern->SetDuration(3840));
            for (const CNote& n : {CNote{0, 60, 100, 480}, CNote{960, 64, 100, 480}})
            {
                CNivoEvent note(NIVO_NOTE);
                note.SetTime(std::get<0>(n));
                note.note.bKey = static_cast<BYTE>(std::get<1>(n));
                note.note.bVelocity = static_cast<BYTE>(std::get<2>(n));
                note.note.dwDuration = std::get<3>(n);
                ASSERT_TRUE(SUCCEEDED(m_pPattern->InsertEvent(note, FALSE, nullptr, FALSE, nullptr)));
            }
            CPatternInstance instance(m_pPattern);
            ASSERT_EQ(S_OK, m_pTrack->AddPatternInstance(instance, FALSE, nullptr));
            m_pModel->SelectAllInstances(FALSE);
            m_pModel->SelectPatternInstance(static_cast<LONG>(instance.GetInstanceId()), TRUE);
            // The new track joins the graph now, so that no rebuild is left for the main
            // window's timer while the dialogs run.
            ASSERT_TRUE(SUCCEEDED(GetTransport()->UpdateEngine()));
            m_pTarget = std::make_unique<CProcessTarget>(m_pModel, m_pDoc);
            m_pDoc->GetEditContext().SetActiveTarget(m_pTarget.get());
        }

        void BeforeExit() override { m_pDoc->GetEditContext().SetActiveTarget(nullptr); }

        std::vector<CNote> Notes() const
        {
            std::vector<CNote> notes;
            for (const CNivoEvent& e : *m_pPattern)
            {
                const DWORD dwDuration = e.note.dwDuration;   // a copy: the event's fields are packed
                notes.emplace_back(e.GetTime(), e.note.bKey, e.note.bVelocity, dwDuration);
            }
            return notes;
        }

        // Runs the menu command while the script drives the dialog it opens (the script is
        // given the dialog's window once it is up).
        void RunWithDialog(UINT nCommand, const std::function<void(SyntheticInput&, HWND)>& fnScript)
        {
            SyntheticInput input;
            input.After(20).Do([&] {
                HWND hDialog = ::GetActiveWindow();
                ASSERT_NE(nullptr, hDialog);
                fnScript(input, hDialog);
            });
            Command(nCommand);
            EXPECT_EQ(0, input.Stalls());
            EXPECT_EQ(0u, input.Pending());
        }

        // Replaces an edit's text as typed, the whole text selected first.
        static void TypeInto(SyntheticInput& input, HWND hDialog, int nId, const char* pszText)
        {
            HWND hEdit = ::GetDlgItem(hDialog, nId);
            ASSERT_NE(nullptr, hEdit) << nId;
            input.Do([hEdit] {
                ::SetFocus(hEdit);
                ::SendMessage(hEdit, EM_SETSEL, 0, -1);
            });
            input.Type(pszText);
        }

        static void ClickOn(SyntheticInput& input, HWND hDialog, int nId)
        {
            HWND hButton = ::GetDlgItem(hDialog, nId);
            ASSERT_NE(nullptr, hButton) << nId;
            input.Click(hButton, 4, 4);
        }

        int HistoryCount() const
        {
            int nCount = 0;
            GetCommandHistory()->GetCount(&nCount);
            return nCount;
        }

        LONG Query(LONG lWhat) const
        {
            ITestPlugIn* pTest = testplugins::QueryTest(m_pTrack->GetSynth(0)->GetFilter());
            EXPECT_NE(nullptr, pTest);
            if (!pTest)
                return -1;
            const LONG lValue = pTest->Query(lWhat, 0);
            pTest->Release();
            return lValue;
        }

        CTrack* m_pTrack = nullptr;
        CPattern* m_pPattern = nullptr;
        std::unique_ptr<CProcessTarget> m_pTarget;
    };
}

// Each command in turn, its dialog answered through its controls: the notes change as one
// command, Undo brings back the notes before and Redo the notes after. The instrument then
// plays the notes as the four commands left them.
TEST_F(ShellProcessDialogs, EachCommandChangesTheSelectionThroughItsDialogUndoablyAndTheInstrumentPlaysIt)
{
    struct
    {
        UINT nCommand;
        std::function<void(SyntheticInput&, HWND)> fnScript;
        std::vector<CNote> after;
    } cases[] = {
        {CProcessCommand::kTranspose,
         [](SyntheticInput& in, HWND h) {
             TypeInto(in, h, 1060, "5");
             in.Press(VK_RETURN);
         },
         {{0, 65, 100, 480}, {960, 69, 100, 480}}},
        {CProcessCommand::kSlide,
         [](SyntheticInput& in, HWND h) {
             TypeInto(in, h, 1060, "480");
             ClickOn(in, h, 1062);   // Ticks
             in.Press(VK_RETURN);
         },
         {{480, 65, 100, 480}, {1440, 69, 100, 480}}},
        {CProcessCommand::kLength,
         [](SyntheticInput& in, HWND h) {
             TypeInto(in, h, 1642, "50");
             in.Press(VK_RETURN);
         },
         {{480, 65, 100, 240}, {960, 69, 100, 240}}},
        // From 20 at the first start (480) to 120 at the last end (1200): 20 + 480 x 100 / 720.
        {CProcessCommand::kScaleVelocity,
         [](SyntheticInput& in, HWND h) {
             TypeInto(in, h, 1198, "20");
             TypeInto(in, h, 1199, "120");
             in.Press(VK_RETURN);
         },
         {{480, 65, 20, 240}, {960, 69, 86, 240}}},
    };
    for (const auto& c : cases)
    {
        const std::vector<CNote> before = Notes();
        const int nCount = HistoryCount();
        RunWithDialog(c.nCommand, c.fnScript);
        EXPECT_EQ(S_OK, m_pTarget->hrLast) << c.nCommand;
        EXPECT_EQ(c.after, Notes()) << c.nCommand;
        EXPECT_EQ(nCount + 1, HistoryCount()) << c.nCommand;
        Command(57643);   // Undo
        EXPECT_EQ(before, Notes()) << c.nCommand;
        Command(57644);   // Redo
        EXPECT_EQ(c.after, Notes()) << c.nCommand;
    }

    CTransport* pTransport = GetTransport();
    ASSERT_EQ(S_OK, pTransport->Play());
    const LONG lBuffers = static_cast<LONG>(pTransport->GetSampleRate() / pTransport->GetBufferFrames()) + 1;
    EXPECT_EQ(lBuffers, m_card.RunBuffers(lBuffers));   // a second: past the last note's end
    ASSERT_EQ(S_OK, pTransport->Stop());
    EXPECT_EQ(2, Query(testplugins::kNotes));
    EXPECT_EQ(960, Query(testplugins::kLastNoteTick));
    EXPECT_EQ(69, Query(testplugins::kLastNoteKey));
}

// Values out of a dialog's range keep it open: Transpose -128, and Scale Velocity 200 while
// "Percentages" is clear (set, 200 percent is taken and the velocities clamp at 127). Cancel,
// Transpose 0 and Length 100 percent change nothing and record no command. Slide opens with
// the amount and unit of its previous use.
TEST_F(ShellProcessDialogs, RangeChecksKeepTheDialogOpenAndWhatChangesNothingRecordsNothing)
{
    const std::vector<CNote> start = Notes();
    const int nCount = HistoryCount();
    auto stillOpen = [](SyntheticInput& in, HWND h, std::function<void()> fnThen) {
        in.After(20).Do([h, fnThen] {
            EXPECT_TRUE(::IsWindow(h) && ::IsWindowVisible(h)) << "the dialog stays open";
            fnThen();
        });
    };

    HeadlessQueueMessageBoxAnswer(IDOK);   // the range check's message
    RunWithDialog(CProcessCommand::kTranspose, [&](SyntheticInput& in, HWND h) {
        TypeInto(in, h, 1060, "-128");
        in.Press(VK_RETURN);
        stillOpen(in, h, [&in, h] {
            TypeInto(in, h, 1060, "0");
            in.Press(VK_RETURN);
        });
    });
    EXPECT_EQ(CString(u"Please enter a value from -127 through 127"), shelltest::LastMessageBoxText());
    EXPECT_EQ(start, Notes());
    EXPECT_EQ(nCount, HistoryCount());

    RunWithDialog(CProcessCommand::kLength, [](SyntheticInput& in, HWND h) {
        TypeInto(in, h, 1642, "100");
        in.Press(VK_RETURN);
    });
    RunWithDialog(CProcessCommand::kLength, [](SyntheticInput& in, HWND h) {
        TypeInto(in, h, 1642, "50");
        ClickOn(in, h, 1275);   // Start Times off
        ClickOn(in, h, 1148);   // Durations off
        in.Press(VK_RETURN);
    });
    RunWithDialog(CProcessCommand::kSlide, [](SyntheticInput& in, HWND h) {
        TypeInto(in, h, 1060, "3");
        in.Press(VK_ESCAPE);
    });
    EXPECT_EQ(start, Notes());
    EXPECT_EQ(nCount, HistoryCount());

    HeadlessQueueMessageBoxAnswer(IDOK);
    RunWithDialog(CProcessCommand::kScaleVelocity, [&](SyntheticInput& in, HWND h) {
        TypeInto(in, h, 1198, "200");
        TypeInto(in, h, 1199, "200");
        in.Press(VK_RETURN);
        stillOpen(in, h, [&in, h] {
            ClickOn(in, h, 1442);   // Percentages
            in.Press(VK_RETURN);
        });
    });
    EXPECT_EQ(CString(u"Please enter a value from 0 through 127"), shelltest::LastMessageBoxText());
    EXPECT_EQ((std::vector<CNote>{{0, 60, 127, 480}, {960, 64, 127, 480}}), Notes());
    EXPECT_EQ(nCount + 1, HistoryCount());

    // Slide twice: the second dialog shows the first one's values.
    RunWithDialog(CProcessCommand::kSlide, [](SyntheticInput& in, HWND h) {
        TypeInto(in, h, 1060, "480");
        ClickOn(in, h, 1062);   // Ticks
        in.Press(VK_RETURN);
    });
    EXPECT_EQ(480, std::get<0>(Notes()[0]));
    EXPECT_EQ(1440, std::get<0>(Notes()[1]));
    RunWithDialog(CProcessCommand::kSlide, [](SyntheticInput& in, HWND h) {
        in.Do([h] {
            WCHAR szText[32] = {};
            ::GetWindowText(::GetDlgItem(h, 1060), szText, 32);
            EXPECT_EQ(CString(u"480"), CString(szText));
            EXPECT_EQ(BST_CHECKED, ::IsDlgButtonChecked(h, 1062));
            EXPECT_EQ(BST_UNCHECKED, ::IsDlgButtonChecked(h, 1061));
        });
        in.Press(VK_ESCAPE);
    });
    EXPECT_EQ(nCount + 2, HistoryCount());
}

// On screen: the Length dialog opens with both boxes drawn checked (a click draws the box
// cleared), its percent field reading 100; saved as a picture for a look.
TEST_F(ShellProcessDialogs, TheLengthDialogIsDrawnWithItsBoxesChecked)
{
    auto picture = [](HWND hCtrl) {
        RECT rc;
        ::GetClientRect(hCtrl, &rc);
        std::vector<COLORREF> pixels;
        for (int y = rc.top; y < rc.bottom; ++y)
            for (int x = rc.left; x < rc.right; ++x)
                pixels.push_back(HeadlessGetPixel(hCtrl, x, y));
        return pixels;
    };
    RunWithDialog(CProcessCommand::kLength, [&](SyntheticInput& in, HWND h) {
        HWND hStarts = ::GetDlgItem(h, 1275);
        HWND hDurations = ::GetDlgItem(h, 1148);
        in.Do([=] {
            HeadlessPumpMessages();
            EXPECT_EQ(S_OK, HeadlessSaveWindowPng(h, PicturePath("LengthDialog").c_str()));
            EXPECT_EQ(std::vector<std::string>{}, ClippedLabels(h));
            WCHAR szText[16] = {};
            ::GetWindowText(::GetDlgItem(h, 1642), szText, 16);
            EXPECT_EQ(CString(u"100"), CString(szText));
            EXPECT_EQ(picture(hStarts).size(), picture(hDurations).size());
        });
        std::shared_ptr<std::vector<COLORREF>> pChecked = std::make_shared<std::vector<COLORREF>>();
        in.Do([=] { *pChecked = picture(hStarts); });
        ClickOn(in, h, 1275);
        in.After(20).Do([=] {
            HeadlessPumpMessages();
            EXPECT_NE(*pChecked, picture(hStarts)) << "the cleared box is drawn otherwise";
        });
        in.Press(VK_ESCAPE);
    });
}

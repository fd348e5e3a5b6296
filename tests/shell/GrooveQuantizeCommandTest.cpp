// Process > Groove Quantize... from the main window's menu, on a test edit target holding a
// selection in a pattern: the page is driven through its
// controls, the selected notes move to the groove's points, Undo restores them and Redo moves
// them again.

#include "CAppConfig.h"
#include "CEditContextTarget.h"
#include "CGrooveQuantizeSettings.h"
#include "CPattern.h"
#include "CProcessGrooveQuantize.h"
#include "CUserFolder.h"
#include "IPatternEditorView.h"
#include "PathApi.h"
#include "ShellCommands.h"
#include "SyntheticInput.h"
#include "TestEnvironment.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace
{
    // The pattern editor as an edit target: Groove Quantize runs on its pattern's selection.
    class CPatternTarget : public CEditContextTarget, public IPatternEditorView
    {
    public:
        // The document, model and pattern are borrowed: the target keeps plain pointers and frees
        // none of them.
        CPatternTarget(CMidiDoc* pModel, CDocument* pDoc, CPattern* pPattern)
            : m_pModel(pModel), m_pDoc(pDoc), m_pPattern(pPattern)
        {
        }
        int OnUpdateEditCommand(UINT nID, CCmdUI* pCmdUI) override
        {
            // Only the id decides the state here, not the selection, so the test's check of
            // bEnabled shows that the update reached this target.
            pCmdUI->Enable(nID == CProcessCommand::kGrooveQuantize);
            return 1;
        }
        int OnEditCommand(UINT nID) override
        {
            // Returning 0 leaves other commands unhandled, so Undo and Redo, sent while this
            // target is still active, are not taken by it.
            if (nID != CProcessCommand::kGrooveQuantize)
                return 0;
            CProcessGrooveQuantize command(m_pModel, m_pDoc);
            hrLast = command.RunOnEditorPattern(this);
            return 1;
        }
        void OnActivateEditTarget() override {}
        void OnDeactivateEditTarget() override {}
        void CloseEditTarget() override {}
        int IsEditTargetVisible() override { return 1; }
        HRESULT GetPattern(CPattern** ppPattern) override
        {
            *ppPattern = m_pPattern;
            return S_OK;
        }

        // Starts as a failure, so the later check for S_OK also fails when the command never
        // reaches the target.
        HRESULT hrLast = E_UNEXPECTED;

    private:
        CMidiDoc* m_pModel;
        CDocument* m_pDoc;
        CPattern* m_pPattern;
    };

    struct Note
    {
        LONG time;
        DWORD duration;
        bool operator==(const Note& o) const { return time == o.time && duration == o.duration; }
    };

    // Takes the notes in the pattern's own order and skips other events. The comparisons therefore
    // depend on order as well as on time and duration.
    std::vector<Note> Notes(CPattern* pPattern)
    {
        std::vector<Note> notes;
        for (const CNivoEvent& e : *pPattern)
            if (e.IsNote())
                notes.push_back({e.GetTime(), e.note.dwDuration});
        return notes;
    }

    using ShellGrooveQuantize = shelltest::ShellCommands;
}

TEST_F(ShellGrooveQuantize, TheMenuCommandMovesTheSelectedNotesUndoably)
{
    // The groove folder with the short-format grooves.
    const fs::path folder = fs::path(TestEnvironment::ScratchDir()) / "grv-command";
    // Files left from an earlier run would add to the grooves offered, so the folder is emptied to
    // hold Short.grv alone.
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy_file(fs::path(TestEnvironment::DataDir()) / "grv" / "short_grooves.grv", folder / "Short.grv");
    GetAppConfig()->GetGrvFilesFolder()->SetPath(CString(WindowsPathFromHost(folder.c_str()).c_str()), FALSE);
    GetGrooveQuantizeSettings() = CGrooveQuantizeSettings();

    CPattern* pPattern = nullptr;
    ASSERT_EQ(S_OK, m_pModel->CreatePattern(60, FALSE, nullptr, &pPattern, PATTERN_MIDI));
    ASSERT_EQ(S_OK, pPattern->SetDuration(3840));
    // Sixteenths lie 240 ticks apart. 100 is nearer to 0 (100 away) than to 240 (140 away), while
    // 130 is nearer to 240 (110 away) than to 0. Were 1000 selected, it would have 960 as its
    // nearest point.
    for (LONG t : {100L, 130L, 1000L})
    {
        CNivoEvent note(NIVO_NOTE);
        note.SetTime(t);
        note.note.bKey = 60;
        note.note.bVelocity = 100;
        note.note.dwDuration = 100;
        note.SetSelected(t != 1000);
        ASSERT_EQ(S_OK, pPattern->InsertEvent(note, FALSE, nullptr, FALSE, nullptr));
    }
    const std::vector<Note> before = Notes(pPattern);
    CPatternTarget target(m_pModel, m_pDoc, pPattern);
    m_pDoc->GetEditContext().SetActiveTarget(&target);
    EXPECT_TRUE(Update(CProcessCommand::kGrooveQuantize).bEnabled);

    // The page: the file and the straight sixteenths chosen, the duration strength typed to 0.
    SyntheticInput input;
    // The script is set up before the command is sent, because this step needs the sheet which
    // that command opens.
    input.After(20).Do([&] {
        HWND hSheet = ::FindWindow(nullptr, u"Groove Quantize");
        ASSERT_NE(nullptr, hSheet) << "the groove quantize sheet is open";
        HWND hPage = nullptr;
        // Passing the last child found makes FindWindowEx go on to the next one. The loop ends at
        // the child that holds the file control, or with null when none does.
        while ((hPage = ::FindWindowEx(hSheet, hPage, nullptr, nullptr)) != nullptr && !::GetDlgItem(hPage, IDC_GQ_FILE))
        {
        }
        ASSERT_NE(nullptr, hPage);
        HWND hGroove = ::GetDlgItem(hPage, IDC_GQ_GROOVE);
        // Starting at -1 searches the whole list, and index 0 proves that the entry selected next
        // is Straight. CB_SETCURSEL does not notify the parent, so CBN_SELCHANGE is sent by hand.
        EXPECT_EQ(0, ::SendMessage(hGroove, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"Straight")));
        ::SendMessage(hGroove, CB_SETCURSEL, 0, 0);
        ::SendMessage(hPage, WM_COMMAND, MAKEWPARAM(IDC_GQ_GROOVE, CBN_SELCHANGE), reinterpret_cast<LPARAM>(hGroove));
        // The whole text is selected so that the typed 0 replaces the old strength instead of
        // being added to it.
        HWND hDuration = ::GetDlgItem(hPage, IDC_GQ_DURATION);
        ::SetFocus(hDuration);
        ::SendMessage(hDuration, EM_SETSEL, 0, -1);
    });
    input.Type("0").After(10).Press(VK_RETURN);
    Command(CProcessCommand::kGrooveQuantize);
    input.Run();
    EXPECT_EQ(0, input.Stalls());
    ASSERT_EQ(S_OK, target.hrLast);
    // The script picks no file itself; the name expected is that of the copy in the folder, not of
    // its source.
    EXPECT_EQ(CString(u"Short.grv"), GrooveFileName());
    EXPECT_EQ(CString(u"Straight"), GroovePatternName());

    // 100 to the point at 0, 130 to the one at 240; the unselected note stays; durations too.
    const std::vector<Note> grooved = {{0, 100}, {240, 100}, {1000, 100}};
    EXPECT_EQ(grooved, Notes(pPattern));
    Command(57643);
    EXPECT_EQ(before, Notes(pPattern));
    Command(57644);
    EXPECT_EQ(grooved, Notes(pPattern));
    // The edit context was given the address of a local object, so it must let go of it before the
    // test returns.
    m_pDoc->GetEditContext().SetActiveTarget(nullptr);
}

// The pattern commands of the editor's first strip in the started program on the data project:
// New and Duplicate each one command that makes the pattern active and places it on the first
// track at the now time (modulo the pattern in preview), which undo takes back whole; Send
// places the active pattern in the track's own command, and does nothing without a pattern.

#include "CCommandHistory.h"
#include "CMainFrame.h"
#include "CMidiDoc.h"
#include "CMorvaDoc.h"
#include "CMvCommand.h"
#include "CMvDocTemplate.h"
#include "CNivoEvent.h"
#include "CPSEQControlsView.h"
#include "CPattern.h"
#include "CPatternEditorSplitter.h"
#include "CPatternEditorView.h"
#include "CPatternInstance.h"
#include "CTrack.h"
#include "CTransport.h"
#include "CommDlg.h"
#include "DialogApi.h"
#include "FullDisk.h"
#include "ShellOnDataProject.h"
#include "ShellTestApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <sys/stat.h>

namespace
{
class PatternStripCommands : public shelltest::ShellOnDataProject
{
protected:
    void SetUp() override
    {
        ShellStartup::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartOnDataProject("/projects/TwoMidiTracks.mvp"));
        HeadlessPumpMessages();
        CPatternEditorView* pView = CMainFrame::GetMainFrame()->GetPatternEditorView();
        ASSERT_NE(nullptr, pView);
        ASSERT_NE(nullptr, pView->GetSplitter());
        m_pStrip = pView->GetSplitter()->GetControlsView();
        ASSERT_NE(nullptr, m_pStrip);
        ASSERT_EQ(S_OK, Model()->GetTrackByIndex(0, &m_pTrack));
        ASSERT_NE(nullptr, m_pTrack);
    }

    CMidiDoc* Model() { return m_pDoc->GetMidiDoc(); }
    int History() { return GetCommandHistory()->GetPosition(); }
    CPattern* Active()
    {
        CPattern* pPattern = nullptr;
        Model()->GetActivePattern(&pPattern);
        return pPattern;
    }
    // The instance of a pattern on the target track: the active container's, else the first.
    CPatternInstance* InstanceOf(short nPatternId)
    {
        CTrack* pTrack = m_pTrack;
        CTrack* pActive = nullptr;
        if (Model()->GetActiveContainerId() != -1 && SUCCEEDED(Model()->GetTrack(Model()->GetActiveContainerId(), &pActive)) && pActive)
            pTrack = pActive;
        for (int i = 0; i < 10000; ++i)
        {
            CPatternInstance* p = pTrack->GetTimelineInstance(i);
            if (!p)
                break;
            if (p->GetPatternId() == nPatternId)
                return p;
        }
        return nullptr;
    }

    // A scratch folder of this test, in program form, with a trailing separator.
    std::string ScratchFolder()
    {
        static int serial = 0;
        const std::string folder = TestEnvironment::ScratchDir() + "/pstrip" + std::to_string(++serial);
        ::mkdir(folder.c_str(), 0777);
        return folder;
    }
    static CString ProgramPath(const std::string& host) { return CString(WindowsPathFromHost(host.c_str()).c_str()); }
    CPattern* NamedPattern(LPCWSTR pszName)
    {
        CPattern* pPattern = nullptr;
        if (FAILED(Model()->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pPattern, PATTERN_MIDI)) || !pPattern)
            return nullptr;
        const CString name(pszName);
        Model()->SetPatternAttributes(pPattern->GetId(), &name, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
        return pPattern;
    }

    static std::string ReadAll(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    CPSEQControlsView* m_pStrip = nullptr;
    CTrack* m_pTrack = nullptr;
};
}

// New and Duplicate, stopped and in preview: one undo entry under its label, the pattern active
// and on the first track at the now time (modulo the pattern's length in preview); undo takes
// the pattern and its instance away.
TEST_F(PatternStripCommands, NewAndDuplicateAreOneCommandPlacingThePatternAtTheNowTime)
{
    CTransport* pTransport = GetTransport();
    struct CModeBack
    {
        CTransport* p;
        ~CModeBack() { p->SetPlayMode(0); }
    } back{pTransport};
    struct Case
    {
        const char* name;
        bool bDuplicate;
        LONG lPlayMode;
        LONG lNow;
    };
    for (const Case& c : {Case{"new, stopped", false, 0, 7680}, Case{"new, in preview", false, 1, 3840 * 2 + 500},
                          Case{"duplicate, stopped", true, 0, 1920}})
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(SUCCEEDED(pTransport->SetPlayMode(c.lPlayMode)));
        ASSERT_EQ(S_OK, pTransport->Locate(c.lNow));
        CPattern* pSource = Active();
        const int nBefore = History();
        const short nBeforeId = Model()->GetActivePatternId();
        if (c.bDuplicate)
        {
            ASSERT_NE(nullptr, pSource);
            ASSERT_EQ(S_OK, m_pStrip->DuplicatePattern());
        }
        else
            ASSERT_EQ(S_OK, m_pStrip->NewPattern());
        CPattern* pNew = Active();
        ASSERT_NE(nullptr, pNew);
        ASSERT_NE(pSource, pNew);
        EXPECT_EQ(nBefore + 1, History());
        if (c.bDuplicate)
        {
            CString label;
            label.Format(u"Duplicate Pattern %s", static_cast<LPCWSTR>(pSource->GetName()));
            EXPECT_EQ(label, GetCommandHistory()->GetCommandName(0));
            EXPECT_EQ(pSource->GetEventCount(), pNew->GetEventCount());
            EXPECT_EQ(pSource->GetDuration(), pNew->GetDuration());
        }
        else
        {
            EXPECT_EQ(CString(u"Create New Pattern"), GetCommandHistory()->GetCommandName(0));
            EXPECT_EQ(3840, pNew->GetDuration());
        }
        CPatternInstance* pInstance = InstanceOf(pNew->GetId());
        ASSERT_NE(nullptr, pInstance);
        EXPECT_EQ(c.lPlayMode & 1 ? c.lNow % pNew->GetDuration() : c.lNow, pInstance->GetStart());
        EXPECT_EQ(static_cast<LONG>(pInstance->GetInstanceId()), Model()->GetActivePatternInstanceId());

        const short nNewId = pNew->GetId();
        ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
        EXPECT_EQ(nullptr, InstanceOf(nNewId));
        CPattern* pGone = nullptr;
        EXPECT_TRUE(FAILED(Model()->GetPattern(nNewId, &pGone)) || pGone == nullptr);
        EXPECT_EQ(nBeforeId, Model()->GetActivePatternId());
        if (!c.bDuplicate)
            ASSERT_EQ(S_OK, GetCommandHistory()->Redo());  // the next case duplicates it
    }
}

// Send without an active pattern does nothing; with one it places the pattern on the first track
// at the now time in the track's own command, and makes that instance the active one.
TEST_F(PatternStripCommands, SendPlacesTheActivePatternOnTheFirstTrack)
{
    ASSERT_EQ(S_OK, Model()->SetActivePattern(-1, nullptr));
    const int nBefore = History();
    EXPECT_EQ(1, m_pStrip->SendPatternToTrack());
    EXPECT_EQ(nBefore, History());

    CPattern* pPattern = nullptr;
    ASSERT_EQ(S_OK, Model()->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pPattern, PATTERN_MIDI));
    ASSERT_EQ(S_OK, pPattern->SetDuration(1920));
    ASSERT_EQ(S_OK, Model()->SetActivePattern(pPattern->GetId(), nullptr));
    ASSERT_EQ(S_OK, GetTransport()->Locate(9600));
    EXPECT_EQ(S_OK, m_pStrip->SendPatternToTrack());
    CPatternInstance* pInstance = InstanceOf(pPattern->GetId());
    ASSERT_NE(nullptr, pInstance);
    EXPECT_EQ(9600, pInstance->GetStart());
    EXPECT_EQ(9600 + 1920, pInstance->GetEnd());
    EXPECT_EQ(static_cast<LONG>(pInstance->GetInstanceId()), Model()->GetActivePatternInstanceId());
    EXPECT_EQ(nBefore + 1, History());
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(nullptr, InstanceOf(pPattern->GetId()));
}

// A name made unique against the project: the highest number of a matching "base_n" plus one,
// or 1 for a bare match in any case; a suffix that is not a non-zero number carries none.
TEST_F(PatternStripCommands, UniqueNamesCountPastTheHighestSuffix)
{
    struct Case
    {
        const char* name;
        std::vector<const char16_t*> existing;
        const char16_t* expected;
    };
    for (const Case& c : {Case{"numbered", {u"Loop", u"Loop_3"}, u"Loop_4"}, Case{"any case", {u"loop"}, u"Loop_1"},
                          Case{"not numbers", {u"Loop_x", u"Loop_0"}, u"Loop"}, Case{"none", {u"Beat"}, u"Loop"}})
    {
        SCOPED_TRACE(c.name);
        std::vector<short> made;
        for (const char16_t* pszName : c.existing)
        {
            CPattern* pPattern = NamedPattern(pszName);
            ASSERT_NE(nullptr, pPattern);
            made.push_back(pPattern->GetId());
        }
        CString name(u"Loop");
        m_pStrip->MakeUniquePatternName(&name);
        EXPECT_EQ(CString(c.expected), name);
        for (short nId : made)
            Model()->DeletePattern(nId, FALSE, nullptr);
    }
    int n = 0;
    EXPECT_EQ(CString(u"Loop"), CPSEQControlsView::SplitNameSuffix(CString(u"Loop_12"), &n));
    EXPECT_EQ(12, n);
    EXPECT_EQ(CString(u"Loop_-"), CPSEQControlsView::SplitNameSuffix(CString(u"Loop_-"), &n));
    EXPECT_EQ(-1, n);
}

// Save As writes the active pattern to the file the dialog gives (in the patterns folder, with
// the pattern's name proposed); Open reads it back as an equal pattern under a unique name,
// placed on the active track in one undo entry that undo takes back whole.
TEST_F(PatternStripCommands, SaveAsThenOpenGivesAnEqualPattern)
{
    CPattern* pSource = nullptr;
    CPatternInstance* pFirst = m_pTrack->GetTimelineInstance(0);
    ASSERT_NE(nullptr, pFirst);
    ASSERT_EQ(S_OK, Model()->GetPattern(pFirst->GetPatternId(), &pSource));
    ASSERT_NE(nullptr, pSource);
    ASSERT_GT(pSource->GetEventCount(), 0);
    ASSERT_EQ(S_OK, Model()->SetActivePattern(pSource->GetId(), nullptr));
    const std::string folder = ScratchFolder();
    const std::string host = folder + "/Saved.ptn";
    {
        std::ofstream(host) << "an older file";
    }
    const int nBefore = History();
    HeadlessQueueFileDialogAnswer(ProgramPath(host));
    ASSERT_EQ(S_OK, m_pStrip->SavePatternAs());
    EXPECT_EQ(nBefore, History());
    const OPENFILENAMEW* pAsked = HeadlessLastFileDialog();
    ASSERT_NE(nullptr, pAsked);
    EXPECT_EQ(CString(u"ptn"), CString(pAsked->lpstrDefExt));
    EXPECT_TRUE(pAsked->Flags & OFN_OVERWRITEPROMPT);
    struct stat st{};
    ASSERT_EQ(0, ::stat(host.c_str(), &st));
    EXPECT_GT(st.st_size, 20);
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()))
        << "no temporary file left";

    ASSERT_EQ(S_OK, GetTransport()->Locate(1920));
    HeadlessQueueFileDialogAnswer(ProgramPath(host));
    ASSERT_EQ(S_OK, m_pStrip->OpenPatternFile());
    CPattern* pRead = Active();
    ASSERT_NE(nullptr, pRead);
    ASSERT_NE(pSource, pRead);
    EXPECT_EQ(CString(u"Saved"), pRead->GetName());
    EXPECT_EQ(pSource->GetType(), pRead->GetType());
    EXPECT_EQ(pSource->GetDuration(), pRead->GetDuration());
    ASSERT_EQ(pSource->GetEventCount(), pRead->GetEventCount());
    auto read = pRead->begin();
    for (const CNivoEvent& event : *pSource)
    {
        // The records are packed: their fields are copied before they are compared.
        const LONG lTimes[2] = {event.lTime, read->lTime};
        const LONG lKinds[2] = {event.lKind, read->lKind};
        const int nKeys[2] = {event.note.bKey, read->note.bKey};
        EXPECT_EQ(lTimes[0], lTimes[1]);
        EXPECT_EQ(lKinds[0], lKinds[1]);
        EXPECT_EQ(nKeys[0], nKeys[1]);
        ++read;
    }
    EXPECT_EQ(nBefore + 1, History());
    EXPECT_EQ(CString(u"Import Saved Into Project"), GetCommandHistory()->GetCommandName(0));
    CPatternInstance* pPlaced = InstanceOf(pRead->GetId());
    ASSERT_NE(nullptr, pPlaced);
    EXPECT_EQ(1920, pPlaced->GetStart());
    const short nReadId = pRead->GetId();
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(nullptr, InstanceOf(nReadId));
    CPattern* pGone = nullptr;
    EXPECT_TRUE(FAILED(Model()->GetPattern(nReadId, &pGone)) || pGone == nullptr);

    // A second open of the same file is named past the first.
    ASSERT_EQ(S_OK, GetCommandHistory()->Redo());
    HeadlessQueueFileDialogAnswer(ProgramPath(host));
    ASSERT_EQ(S_OK, m_pStrip->OpenPatternFile());
    ASSERT_NE(nullptr, Active());
    EXPECT_EQ(CString(u"Saved_1"), Active()->GetName());
}

// Bad files and cancels: a damaged file and a missing one show message 16500 and leave the
// project and its history unchanged with no command open; a cancelled dialog does nothing; a
// save into a folder that is not there fails with the message.
TEST_F(PatternStripCommands, OpenAndSaveAsRefuseBadFilesAndChangeNothing)
{
    const std::string folder = ScratchFolder();
    const std::string damaged = folder + "/Damaged.ptn";
    {
        std::ofstream(damaged) << "this is not a pattern file at all, only some text";
    }
    const int nPatterns = Model()->GetPatternCount();
    const int nBefore = History();
    const short nActive = Model()->GetActivePatternId();
    for (const std::string& path : {damaged, folder + "/Missing.ptn"})
    {
        SCOPED_TRACE(path);
        HeadlessQueueFileDialogAnswer(ProgramPath(path));
        HeadlessQueueMessageBoxAnswer(IDOK);
        EXPECT_TRUE(FAILED(m_pStrip->OpenPatternFile()));
        const WCHAR* pszText = nullptr;
        const WCHAR* pszCaption = nullptr;
        UINT uType = 0;
        HeadlessLastMessageBox(&pszText, &pszCaption, &uType);
        ASSERT_NE(nullptr, pszText);
        const std::string name = path.substr(path.rfind('/') + 1);
        EXPECT_EQ(CString(u"There was an error opening the file \"") + CString(std::u16string(name.begin(), name.end()).c_str()) + u"\".",
                  CString(pszText));
        EXPECT_EQ(nPatterns, Model()->GetPatternCount());
        EXPECT_EQ(nBefore, History());
        EXPECT_EQ(nActive, Model()->GetActivePatternId());
        EXPECT_FALSE(CMvCommand::IsOpen());
    }
    HeadlessQueueFileDialogCancel();
    EXPECT_EQ(S_FALSE, m_pStrip->OpenPatternFile());
    EXPECT_EQ(nBefore, History());
    EXPECT_FALSE(CMvCommand::IsOpen());

    CPatternInstance* pFirst = m_pTrack->GetTimelineInstance(0);
    ASSERT_NE(nullptr, pFirst);
    ASSERT_EQ(S_OK, Model()->SetActivePattern(pFirst->GetPatternId(), nullptr));
    HeadlessQueueFileDialogAnswer(ProgramPath(folder + "/nowhere/Saved.ptn"));
    HeadlessQueueMessageBoxAnswer(IDOK);
    EXPECT_TRUE(FAILED(m_pStrip->SavePatternAs()));
}

// A save the disk refuses (a folder that may not be written, a disk without room) tells the file
// and the cause, keeps the file saved before as it was and leaves nothing beside it.
TEST_F(PatternStripCommands, ASaveTheDiskRefusesSaysWhyAndKeepsTheOldFile)
{
    CPatternInstance* pFirst = m_pTrack->GetTimelineInstance(0);
    ASSERT_NE(nullptr, pFirst);
    CPattern* pPattern = nullptr;
    ASSERT_EQ(S_OK, Model()->GetPattern(pFirst->GetPatternId(), &pPattern));
    ASSERT_NE(nullptr, pPattern);
    ASSERT_EQ(S_OK, Model()->SetActivePattern(pPattern->GetId(), nullptr));
    const struct
    {
        const char* what;
        bool bReadOnly;
        const char16_t* cause;  // null: the full disk's message
    } cases[] = {
        {"read-only folder", true, u"Access was denied."},
        {"full disk", false, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string folder = ScratchFolder();
        const std::string saved = folder + "/Kept.ptn";
        const std::string old = "the file saved before";
        std::vector<std::string> left;
        HRESULT hr = S_OK;
        const auto save = [&] {
            if (!c.bReadOnly)
            {
                // The old file (a page) and a filler that leaves no room.
                std::ofstream(saved) << old;
                std::ofstream(folder + "/filler") << std::string(4096, 'x');
            }
            shelltest::ForgetLastMessageBox();
            HeadlessQueueFileDialogAnswer(ProgramPath(saved));
            HeadlessQueueMessageBoxAnswer(IDOK);
            hr = m_pStrip->SavePatternAs();
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                left.push_back(entry.path().filename().string());
            std::sort(left.begin(), left.end());
            EXPECT_EQ(old, ReadAll(saved));
        };
        if (c.bReadOnly)
            std::ofstream(saved) << old;
        const bool bMounted = c.bReadOnly ? FullDisk::WithReadOnlyFolder(folder, save)
                                          : FullDisk::WithSmallDiskAt(folder, 2 * 4096, save);
        if (!bMounted)
            GTEST_SKIP() << "this process may not mount";
        EXPECT_TRUE(FAILED(hr));
        EXPECT_EQ(c.cause ? CString(u"The file '") + ProgramPath(saved) + u"' could not be saved. " + c.cause
                          : CString(u"The file could not be saved. There may not be enough space on the drive."),
                  shelltest::LastMessageBoxText());
        EXPECT_EQ((c.bReadOnly ? std::vector<std::string>{"Kept.ptn"} : std::vector<std::string>{"Kept.ptn", "filler"}), left);
    }
}

// The pattern menu: Save As greyed without an active pattern, the export offered only for a
// groove-clip pattern, the auto-send switch checked by the setting and toggled by its item; a
// project pattern chosen becomes the active pattern with no active instance.
TEST_F(PatternStripCommands, ThePatternMenuItemsAndAPatternChosen)
{
    auto state = [](CMenu& menu, UINT nId) { return menu.GetMenuState(nId, MF_BYCOMMAND); };
    ASSERT_EQ(S_OK, Model()->SetActivePattern(-1, nullptr));
    {
        CMenu menu;
        ASSERT_TRUE(menu.CreatePopupMenu());
        m_pStrip->FillPatternMenu(&menu);
        EXPECT_TRUE(state(menu, CPSEQControlsView::kCmdSavePatternAs) & MF_GRAYED);
        EXPECT_EQ(static_cast<UINT>(-1), state(menu, CPSEQControlsView::kCmdExportLoop));
        EXPECT_EQ(m_pStrip->GetAddNewPatternToTrack() != 0,
                  (state(menu, CPSEQControlsView::kCmdAutoSend) & MF_CHECKED) != 0);
    }
    CPattern* pGroove = nullptr;
    ASSERT_EQ(S_OK, Model()->CreatePattern(CPattern::GetNextFreeId(), FALSE, nullptr, &pGroove, PATTERN_GROOVE));
    ASSERT_EQ(S_OK, Model()->SetActivePattern(pGroove->GetId(), nullptr));
    {
        CMenu menu;
        ASSERT_TRUE(menu.CreatePopupMenu());
        m_pStrip->FillPatternMenu(&menu);
        EXPECT_FALSE(state(menu, CPSEQControlsView::kCmdSavePatternAs) & MF_GRAYED);
        EXPECT_NE(static_cast<UINT>(-1), state(menu, CPSEQControlsView::kCmdExportLoop));
    }
    const BOOL bAutoSend = m_pStrip->GetAddNewPatternToTrack();
    m_pStrip->OnPatternMenuCommand(CPSEQControlsView::kCmdAutoSend);
    EXPECT_EQ(!bAutoSend, m_pStrip->GetAddNewPatternToTrack());
    m_pStrip->OnPatternMenuCommand(CPSEQControlsView::kCmdAutoSend);

    CPatternInstance* pFirst = m_pTrack->GetTimelineInstance(0);
    ASSERT_NE(nullptr, pFirst);
    Model()->SetActivePatternInstanceNoUndo(static_cast<LONG>(pFirst->GetInstanceId()));
    m_pStrip->OnPatternMenuCommand(static_cast<UINT>(pFirst->GetPatternId()) + 1);
    EXPECT_EQ(pFirst->GetPatternId(), Model()->GetActivePatternId());
    EXPECT_EQ(-1, Model()->GetActivePatternInstanceId());
}

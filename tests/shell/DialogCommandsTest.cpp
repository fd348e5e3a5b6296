// The shell's small dialogs run from the main window as a menu click runs them, answered by
// synthetic input on their controls: Undo History... (going to a point of the history, the
// depth, Clear), Insert and Change Time Signature... at the now time (one undoable command,
// the measure counted in the map the change goes into, measures past the tick range refused)
// and File > Info... (the texts saved with the project, the modified flag), with the states of
// their menu items.

#include "CAppConfig.h"
#include "CCommandHistory.h"
#include "CMeterKey.h"
#include "CMeterKeySigMap.h"
#include "CMidiDoc.h"
#include "CMorvaDoc.h"
#include "CMvCommand.h"
#include "CSongInfoDlg.h"
#include "CTimeSignatureDlg.h"
#include "CTransport.h"
#include "CUndoHistoryDlg.h"
#include "DialogApi.h"
#include "ShellCommands.h"
#include "SyntheticInput.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
    constexpr UINT kCmdUndoHistory = 32775;
    constexpr UINT kCmdInsertMeter = 32890;
    constexpr UINT kCmdChangeMeter = 32891;
    constexpr UINT kCmdFileInfo = 33029;
    constexpr UINT kCmdInsertTrack = 32772;
    constexpr UINT kCmdUndo = 57643;
    constexpr UINT kCmdRedo = 57644;
    constexpr int kQuarter = 960;

    std::string Utf8(const CString& str)
    {
        std::string out;
        for (int i = 0; i < str.GetLength(); ++i)
            out += static_cast<char>(str[i] < 0x80 ? str[i] : '?');
        return out;
    }

    std::string ItemText(HWND hDialog, int nId)
    {
        WCHAR text[256] = {};
        ::GetDlgItemText(hDialog, nId, text, 256);
        return Utf8(CString(text));
    }

    void Click(HWND hDialog, int nId)
    {
        ::SendMessage(::GetDlgItem(hDialog, nId), BM_CLICK, 0, 0);
    }

    class ShellDialogCommands : public shelltest::ShellCommands
    {
    protected:
        // Sends the command to the main window as its menu item does; the steps run on the
        // dialog it opens (the active window), one after the other.
        void RunDialog(UINT nCommand, std::vector<std::function<void(HWND)>> steps)
        {
            SyntheticInput input;
            for (auto& step : steps)
                input.After(10).Do([step] {
                    HWND hDialog = ::GetActiveWindow();
                    ASSERT_NE(nullptr, hDialog);
                    step(hDialog);
                });
            Command(nCommand);
            input.Run();
            EXPECT_EQ(0, input.Stalls());
            EXPECT_EQ(0u, input.Pending());
        }

        CCommandHistory* History() { return GetCommandHistory(); }
        int HistoryCount()
        {
            int n = 0;
            History()->GetCount(&n);
            return n;
        }
        int RedoCount()
        {
            int n = 0;
            History()->GetRedoCount(&n);
            return n;
        }

        // The meter changes as "measure:beats/value index".
        std::vector<std::string> Meters()
        {
            std::vector<std::string> out;
            for (const CMeterKey& change : m_pModel->GetMeterKeySigMap())
                out.push_back(std::to_string(change.m_nMeasure) + ":" + std::to_string(change.m_nBeats) + "/" +
                              std::to_string(change.m_nBeatValue));
            return out;
        }

        void InsertMeter(int nMeasure, int nBeats, int nBeatValue)
        {
            CMeterKey change(0, nBeats, nBeatValue, 0);
            CMeterKeySigMap& map = m_pModel->GetMeterKeySigMap();
            ASSERT_EQ(S_OK, map.InsertMeterKey(map.MbtToTicks(nMeasure, 1, 0), &change, true, nullptr));
        }

        void SetNow(int nTick) { ASSERT_TRUE(SUCCEEDED(GetTransport()->SetPosition(nTick))); }
    };
}

// The list shows the commands newest first and "<Start>", the history's point selected and its
// size in the line above; picking an older entry with a new depth goes back there, and Redo
// comes forward again. The depth becomes the setting.
TEST_F(ShellDialogCommands, UndoHistoryGoesToThePickedCommandAndKeepsTheDepth)
{
    const int nTracks = m_pModel->GetTrackCount();
    History()->Clear();
    for (int i = 0; i < 3; ++i)
        Command(kCmdInsertTrack);
    ASSERT_EQ(3, HistoryCount());
    Command(kCmdUndo);
    m_pDoc->SetModifiedFlag(FALSE);

    RunDialog(kCmdUndoHistory, {[&](HWND hDialog) {
        HWND hList = ::GetDlgItem(hDialog, CUndoHistoryDlg::IDC_COMMANDS);
        ASSERT_EQ(4, ::SendMessage(hList, LB_GETCOUNT, 0, 0));
        WCHAR text[128] = {};
        ::SendMessage(hList, LB_GETTEXT, 3, reinterpret_cast<LPARAM>(text));
        EXPECT_EQ("<Start>", Utf8(CString(text)));
        ::SendMessage(hList, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
        EXPECT_EQ(Utf8(History()->GetCommandName(0)), Utf8(CString(text)));
        EXPECT_EQ(1, ::SendMessage(hList, LB_GETCURSEL, 0, 0)) << "the redo count";
        EXPECT_EQ("Undo History Depth = 3", ItemText(hDialog, CUndoHistoryDlg::IDC_DEPTH_TEXT));
        EXPECT_EQ(std::to_string(GetAppConfig()->GetUndoDepth()), ItemText(hDialog, CUndoHistoryDlg::IDC_DEPTH));
        ::SendMessage(hList, LB_SETCURSEL, 3, 0);
        ::SetDlgItemText(hDialog, CUndoHistoryDlg::IDC_DEPTH, u"20");
        Click(hDialog, IDOK);
    }});
    EXPECT_EQ(nTracks, m_pModel->GetTrackCount()) << "back at the start";
    EXPECT_EQ(3, RedoCount());
    EXPECT_TRUE(m_pDoc->IsModified());
    EXPECT_EQ(20, GetAppConfig()->GetUndoDepth());
    int nDepth = 0;
    History()->GetDepth(&nDepth);
    EXPECT_EQ(20, nDepth);

    Command(kCmdRedo);
    EXPECT_EQ(nTracks + 1, m_pModel->GetTrackCount());

    // A double click on an entry goes there as OK does.
    RunDialog(kCmdUndoHistory, {[&](HWND hDialog) {
        HWND hList = ::GetDlgItem(hDialog, CUndoHistoryDlg::IDC_COMMANDS);
        ::SendMessage(hList, LB_SETCURSEL, 0, 0);
        ::SendMessage(hDialog, WM_COMMAND, MAKEWPARAM(CUndoHistoryDlg::IDC_COMMANDS, LBN_DBLCLK),
                      reinterpret_cast<LPARAM>(hList));
    }});
    EXPECT_EQ(nTracks + 3, m_pModel->GetTrackCount());
    EXPECT_EQ(0, RedoCount());
}

// Clear asks first: No keeps the dialog and the history, Yes empties the history, which then
// shows only "<Start>". A depth past 128 is refused and the dialog stays; Cancel changes
// nothing.
TEST_F(ShellDialogCommands, UndoHistoryClearsOnlyWhenConfirmed)
{
    History()->Clear();
    Command(kCmdInsertTrack);
    Command(kCmdInsertTrack);
    const LONG nDepthBefore = GetAppConfig()->GetUndoDepth();
    RunDialog(kCmdUndoHistory, {
        [&](HWND hDialog) {
            ::SetDlgItemText(hDialog, CUndoHistoryDlg::IDC_DEPTH, u"129");
            HeadlessQueueMessageBoxAnswer(IDOK);
            Click(hDialog, IDOK);
        },
        [&](HWND hDialog) {
            EXPECT_NE(nullptr, ::GetDlgItem(hDialog, CUndoHistoryDlg::IDC_COMMANDS)) << "still open";
            HeadlessQueueMessageBoxAnswer(IDNO);
            Click(hDialog, CUndoHistoryDlg::IDC_CLEAR);
            const WCHAR* pszText = nullptr;
            HeadlessLastMessageBox(&pszText, nullptr, nullptr);
            EXPECT_EQ("Are you sure you want to clear the Undo history?", Utf8(CString(pszText)));
        },
        [&](HWND hDialog) {
            EXPECT_NE(nullptr, ::GetDlgItem(hDialog, CUndoHistoryDlg::IDC_COMMANDS)) << "still open";
            EXPECT_EQ(2, HistoryCount());
            Click(hDialog, IDCANCEL);
        },
    });
    EXPECT_EQ(2, HistoryCount());
    EXPECT_EQ(nDepthBefore, GetAppConfig()->GetUndoDepth());

    RunDialog(kCmdUndoHistory, {[&](HWND hDialog) {
        HeadlessQueueMessageBoxAnswer(IDYES);
        Click(hDialog, CUndoHistoryDlg::IDC_CLEAR);
    }});
    EXPECT_EQ(0, HistoryCount());
    EXPECT_FALSE(Update(kCmdUndo).bEnabled);

    // The empty history shows only "<Start>", selected.
    RunDialog(kCmdUndoHistory, {[&](HWND hDialog) {
        HWND hList = ::GetDlgItem(hDialog, CUndoHistoryDlg::IDC_COMMANDS);
        EXPECT_EQ(1, ::SendMessage(hList, LB_GETCOUNT, 0, 0));
        EXPECT_EQ(0, ::SendMessage(hList, LB_GETCURSEL, 0, 0));
        Click(hDialog, IDOK);
    }});
    EXPECT_EQ(0, HistoryCount());
}

// The dialogs' items follow their rules over the states that matter: an open command greys
// all three; a project being loaded greys only Undo History....
TEST_F(ShellDialogCommands, TheDialogItemsFollowTheOpenCommandAndTheLoadDepth)
{
    struct CCase
    {
        const char* pszState;
        bool bOpenCommand;
        bool bLoading;
        bool bUndoHistory;
        bool bMeters;
    };
    const CCase cases[] = {
        {"idle", false, false, true, true},
        {"a command open", true, false, false, false},
        {"a project loading", false, true, false, true},
    };
    for (const CCase& c : cases)
    {
        CMvCommand* pCommand = nullptr;
        if (c.bOpenCommand)
            ASSERT_EQ(S_OK, CMvCommand::Open(&pCommand, m_pModel, u"Held", 0));
        if (c.bLoading)
            m_pApp->IncrementLoadDepth();
        EXPECT_EQ(c.bUndoHistory, !!Update(kCmdUndoHistory).bEnabled) << c.pszState;
        EXPECT_EQ(c.bMeters, !!Update(kCmdInsertMeter).bEnabled) << c.pszState;
        EXPECT_EQ(c.bMeters, !!Update(kCmdChangeMeter).bEnabled) << c.pszState;
        if (c.bLoading)
            m_pApp->DecrementLoadDepth();
        if (pCommand)
            pCommand->CancelAndDelete();
    }
}

// Insert at the now time offers the now measure and the meter in force; OK inserts the chosen
// meter at that measure in one command, which Undo takes back.
TEST_F(ShellDialogCommands, InsertTimeSignatureAtTheNowTimeIsOneUndoableCommand)
{
    ASSERT_EQ(std::vector<std::string>{"1:4/2"}, Meters());
    SetNow(2 * 4 * kQuarter + kQuarter);   // in measure 3
    const int nCommands = HistoryCount();
    RunDialog(kCmdInsertMeter, {[&](HWND hDialog) {
        WCHAR caption[64] = {};
        ::GetWindowText(hDialog, caption, 64);
        EXPECT_EQ("Insert Time Signature", Utf8(CString(caption)));
        EXPECT_EQ("3", ItemText(hDialog, CTimeSignatureDlg::IDC_MEASURE));
        EXPECT_EQ("4", ItemText(hDialog, CTimeSignatureDlg::IDC_BEATS));
        HWND hValue = ::GetDlgItem(hDialog, CTimeSignatureDlg::IDC_BEAT_VALUE);
        EXPECT_EQ(6, ::SendMessage(hValue, CB_GETCOUNT, 0, 0));
        EXPECT_EQ(2, ::SendMessage(hValue, CB_GETCURSEL, 0, 0));
        ::SetDlgItemText(hDialog, CTimeSignatureDlg::IDC_BEATS, u"7");
        ::SendMessage(hValue, CB_SETCURSEL, 3, 0);
        Click(hDialog, IDOK);
    }});
    EXPECT_EQ((std::vector<std::string>{"1:4/2", "3:7/3"}), Meters());
    EXPECT_EQ(nCommands + 1, HistoryCount());
    EXPECT_EQ("Insert Time Signature", Utf8(History()->GetCommandName(0)));
    Command(kCmdUndo);
    EXPECT_EQ(std::vector<std::string>{"1:4/2"}, Meters());
}

// Changing the first meter keeps it at measure 1 (its field is disabled) and replaces it in one
// step, the later meters kept; OK without a change makes no command.
TEST_F(ShellDialogCommands, ChangeTimeSignatureReplacesTheFirstMeterInOneStep)
{
    InsertMeter(5, 3, 2);
    SetNow(kQuarter);
    const int nCommands = HistoryCount();
    RunDialog(kCmdChangeMeter, {[&](HWND hDialog) { Click(hDialog, IDOK); }});
    EXPECT_EQ(nCommands, HistoryCount()) << "nothing changed, no command";

    RunDialog(kCmdChangeMeter, {[&](HWND hDialog) {
        WCHAR caption[64] = {};
        ::GetWindowText(hDialog, caption, 64);
        EXPECT_EQ("Change Time Signature", Utf8(CString(caption)));
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(hDialog, CTimeSignatureDlg::IDC_MEASURE)));
        ::SetDlgItemText(hDialog, CTimeSignatureDlg::IDC_BEATS, u"6");
        ::SendDlgItemMessage(hDialog, CTimeSignatureDlg::IDC_BEAT_VALUE, CB_SETCURSEL, 3, 0);
        Click(hDialog, IDOK);
    }});
    EXPECT_EQ((std::vector<std::string>{"1:6/3", "5:3/2"}), Meters());
    EXPECT_EQ(nCommands + 1, HistoryCount());
    EXPECT_EQ("Change Time Signature", Utf8(History()->GetCommandName(0)));
    Command(kCmdUndo);
    EXPECT_EQ((std::vector<std::string>{"1:4/2", "5:3/2"}), Meters());
}

// Moving a later meter counts the new measure in the map without the moved meter: 3/4 from
// measure 3 moved to measure 5 starts at 4 x 4/4, not at two 3/4 measures after measure 3
// (which would land inside measure 4). One undo step brings the old map back.
TEST_F(ShellDialogCommands, MovingALaterMeterLandsOnTheChosenMeasure)
{
    InsertMeter(3, 3, 2);
    SetNow(2 * 4 * kQuarter + kQuarter);
    RunDialog(kCmdChangeMeter, {[&](HWND hDialog) {
        EXPECT_EQ("3", ItemText(hDialog, CTimeSignatureDlg::IDC_MEASURE));
        EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(hDialog, CTimeSignatureDlg::IDC_MEASURE)));
        ::SetDlgItemText(hDialog, CTimeSignatureDlg::IDC_MEASURE, u"5");
        Click(hDialog, IDOK);
    }});
    EXPECT_EQ((std::vector<std::string>{"1:4/2", "5:3/2"}), Meters());
    EXPECT_EQ(4 * 4 * kQuarter, m_pModel->GetMeterKeySigMap()[1].m_nStart);
    EXPECT_EQ("Change Time Signature", Utf8(History()->GetCommandName(0)));
    Command(kCmdUndo);
    EXPECT_EQ((std::vector<std::string>{"1:4/2", "3:3/2"}), Meters());
}

// Measure 96000 is the last one offered and is inserted when its start fits the tick range;
// with 99 whole notes a measure its start lies past the range: refused, nothing changes.
// Above 96000 the field refuses.
TEST_F(ShellDialogCommands, AMeasurePastTheTickRangeIsRefused)
{
    RunDialog(kCmdInsertMeter, {[&](HWND hDialog) {
        ::SetDlgItemText(hDialog, CTimeSignatureDlg::IDC_MEASURE, u"96000");
        Click(hDialog, IDOK);
    }});
    EXPECT_EQ((std::vector<std::string>{"1:4/2", "96000:4/2"}), Meters());
    Command(kCmdUndo);

    RunDialog(kCmdChangeMeter, {[&](HWND hDialog) {
        ::SetDlgItemText(hDialog, CTimeSignatureDlg::IDC_BEATS, u"99");
        ::SendDlgItemMessage(hDialog, CTimeSignatureDlg::IDC_BEAT_VALUE, CB_SETCURSEL, 0, 0);
        Click(hDialog, IDOK);
    }});
    ASSERT_EQ(std::vector<std::string>{"1:99/0"}, Meters());
    const int nCommands = HistoryCount();
    RunDialog(kCmdInsertMeter, {
        [&](HWND hDialog) {
            ::SetDlgItemText(hDialog, CTimeSignatureDlg::IDC_MEASURE, u"96001");
            HeadlessQueueMessageBoxAnswer(IDOK);
            Click(hDialog, IDOK);
        },
        [&](HWND hDialog) {
            ASSERT_NE(nullptr, ::GetDlgItem(hDialog, CTimeSignatureDlg::IDC_MEASURE)) << "still open";
            ::SetDlgItemText(hDialog, CTimeSignatureDlg::IDC_MEASURE, u"96000");
            Click(hDialog, IDOK);
        },
    });
    EXPECT_EQ(std::vector<std::string>{"1:99/0"}, Meters());
    EXPECT_EQ(nCommands, HistoryCount());
}

// File > Info... shows the model's texts; OK without typing keeps the modified flag, a change
// of case alone marks the project modified, Cancel keeps the texts; the texts go into the saved
// project and come back when it is opened.
TEST_F(ShellDialogCommands, FileInfoEditsTheTextsSavedWithTheProject)
{
    MidiDocSongInfo& info = m_pModel->GetSongInfo();
    info.strTitle = u"Night Train";
    info.strNotes = u"Bridge twice";
    m_pDoc->SetModifiedFlag(FALSE);

    RunDialog(kCmdFileInfo, {[&](HWND hDialog) {
        EXPECT_EQ("Night Train", ItemText(hDialog, CSongInfoDlg::IDC_TITLE));
        EXPECT_EQ("Bridge twice", ItemText(hDialog, CSongInfoDlg::IDC_NOTES));
        EXPECT_EQ("", ItemText(hDialog, CSongInfoDlg::IDC_AUTHOR));
        Click(hDialog, CSongInfoDlg::IDC_OK);
    }});
    EXPECT_FALSE(m_pDoc->IsModified());

    RunDialog(kCmdFileInfo, {[&](HWND hDialog) {
        ::SetDlgItemText(hDialog, CSongInfoDlg::IDC_TITLE, u"Something else");
        Click(hDialog, IDCANCEL);
    }});
    EXPECT_EQ("Night Train", Utf8(info.strTitle));
    EXPECT_FALSE(m_pDoc->IsModified());

    RunDialog(kCmdFileInfo, {[&](HWND hDialog) {
        ::SetDlgItemText(hDialog, CSongInfoDlg::IDC_TITLE, u"Night train");
        Click(hDialog, CSongInfoDlg::IDC_OK);
    }});
    EXPECT_EQ("Night train", Utf8(info.strTitle));
    EXPECT_TRUE(m_pDoc->IsModified());

    RunDialog(kCmdFileInfo, {[&](HWND hDialog) {
        ::SetDlgItemText(hDialog, CSongInfoDlg::IDC_SUBTITLE, u"Live");
        ::SetDlgItemText(hDialog, CSongInfoDlg::IDC_AUTHOR, u"R. Vale");
        ::SetDlgItemText(hDialog, CSongInfoDlg::IDC_COPYRIGHT, u"(c) 2026 R. Vale");
        Click(hDialog, CSongInfoDlg::IDC_OK);
    }});
    const std::string path = m_hostFolder + "/Info.mvp";
    const CString strPath(WindowsPathFromHost(path.c_str()).c_str());
    ASSERT_TRUE(m_pDoc->DoSave(strPath));
    ASSERT_TRUE(m_pDoc->OnOpenDocument(strPath));
    MidiDocSongInfo& loaded = m_pDoc->GetMidiDoc()->GetSongInfo();
    EXPECT_EQ("Night train", Utf8(loaded.strTitle));
    EXPECT_EQ("Live", Utf8(loaded.strSubtitle));
    EXPECT_EQ("R. Vale", Utf8(loaded.strAuthor));
    EXPECT_EQ("(c) 2026 R. Vale", Utf8(loaded.strCopyright));
    EXPECT_EQ("Bridge twice", Utf8(loaded.strNotes));
}

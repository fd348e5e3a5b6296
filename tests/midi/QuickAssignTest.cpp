// The document's quick assignment of remote control: every binding of the project but the
// layers' is listed and silenced while the dialog runs over working copies; OK applies the edits,
// deletions and the new binding as one undoable command, Cancel leaves every binding as it was.
#include "AfxDefs.h"
#include "CCommandHistory.h"
#include "CMidiDoc.h"
#include "CMidiInputRouter.h"
#include "CMvCommand.h"
#include "CMvRCCommand.h"
#include "CRCCommandMap.h"
#include "CRCParamMap.h"
#include "CTrack.h"
#include "IMidiRouterHost.h"
#include "IRCQuickModDialog.h"
#include "InstrumentClassIds.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
    // Made-up identifiers for a parameter source. AddTrack registers parameters under this pair,
    // and the tests use the same pair to ask for the source's name or for an assignment.
    const GUID kQuickAssignClass = {0x7C7C7C7C, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};
    const GUID kQuickAssignInstance = {0x8D8D8D8D, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};
    const LONG kPlayStop = 32801;
    const LONG kRecord = 32851;

    // Owns the router that the bindings register with, so a test can count the active ones
    // directly.
    struct CQuickAssignHost : IMidiRouterHost
    {
        CMidiInputRouter router;
        CMidiInputRouter* GetMidiInputRouter() override { return &router; }
    };

    // The dialog as a script: what it was shown, and what the "user" does.
    struct CScriptedDialog : IRCQuickModDialog
    {
        // Records what it was shown before the script runs, because the script may erase entries.
        // Without a script it answers OK at once, which accepts the rows as they stand.
        INT_PTR Run(std::vector<CRCBinding>* pEntries, int nSelected, std::vector<CRCBinding>* pDeleted) override
        {
            ++runs;
            selected = nSelected;
            names.clear();
            for (const CRCBinding& entry : *pEntries)
                names.push_back(entry.name);
            // Has to be read here: the bindings are silenced while the dialog runs and are active
            // again once the document's call returns.
            bindingsWhileOpen = router->GetBindingCount();
            return user ? user(*pEntries, *pDeleted) : IRCQuickModDialog::kOk;
        }
        CMidiInputRouter* router = nullptr;
        std::function<INT_PTR(std::vector<CRCBinding>&, std::vector<CRCBinding>&)> user;
        int runs = 0;
        // Starts at -2 because -1 is a real answer, meaning that no row was preselected.
        int selected = -2;
        std::vector<CString> names;
        size_t bindingsWhileOpen = 0;
    };

    class QuickAssignTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Static, so the library is loaded once for all tests in the process.
            static HMODULE s_resources = LoadLibrary(u"JovResMv2.dll");
            ASSERT_NE(nullptr, s_resources) << "libJovResMv2.so is built beside the test";
            AfxSetResourceHandle(s_resources);
            // The previous host and factory are kept for TearDown. The factory is read before
            // InstallFactory replaces it.
            m_pPreviousHost = SetRemoteControlHost(&host);
            m_pPreviousFactory = GetRCFactory();
            CRCParamMap::InstallFactory();
            dialog.router = &host.router;
            SetRCQuickModDialog(&dialog);
            CMidiDoc::ResetIdCounters();
            ASSERT_EQ(S_OK, CMidiDoc::CreateMidiDoc(&pDoc));
        }
        void TearDown() override
        {
            // The history goes first, while the document its commands were opened on still exists.
            // The document goes next, while the host and its router are still in place, and then
            // the previous factory and host are put back.
            GetCommandHistory()->Clear();
            if (pDoc)
                CMidiDoc::ReleaseMidiDoc(&pDoc);
            SetRCQuickModDialog(nullptr);
            SetRCFactory(m_pPreviousFactory);
            SetRemoteControlHost(m_pPreviousHost);
        }

        // A track with one parameter source of two parameters; its first handle.
        CTrack* AddTrack(DWORD* pdwFirst)
        {
            CTrack* pTrack = nullptr;
            EXPECT_TRUE(SUCCEEDED(
                CTrack::CreateWithInstrument(pDoc, pDoc->NextTrackId(), &CLSID_SynthlessTrack, u"", &pTrack)));
            EXPECT_EQ(S_OK, pDoc->AddTrack(pTrack, nullptr));
            MP_PARAMINFO info = {};
            info.mpdMaxValue = 1.0f;
            // Reserves two handles in a row: the second parameter is the first handle plus one,
            // which the tests rely on when they write dwFirst + 1.
            EXPECT_EQ(S_OK, pTrack->GetParamHandle(kQuickAssignClass, kQuickAssignInstance, 2, pdwFirst));
            EXPECT_EQ(S_OK, pTrack->AddParam(*pdwFirst, info, 0.0f, TRUE));
            EXPECT_EQ(S_OK, pTrack->AddParam(*pdwFirst + 1, info, 0.0f, TRUE));
            return pTrack;
        }
        // Binds a target made by the container (its defaults) with a controller number; the
        // history starts after it.
        CRCTarget* Bind(CRCContainer* pContainer, DWORD dwId, WORD wController)
        {
            // Works for the document, where the id is a command, and for a track, where it is a
            // parameter handle. The pattern is filled in before AddRCParam puts the target to use.
            // Clearing the history means that whatever can be undone later came from the
            // assignment under test.
            CRCTarget* pTarget = nullptr;
            EXPECT_EQ(S_OK, pContainer->CreateRCParam(dwId, &pTarget));
            pTarget->GetPattern().m_dwType = CMidiMsg::kController;
            pTarget->GetPattern().m_wNumber = wController;
            pTarget->GetPattern().m_dwRange = 127;
            EXPECT_EQ(S_OK, pContainer->AddRCParam(dwId, pTarget, nullptr));
            GetCommandHistory()->Clear();
            return pTarget;
        }
        CRCCommandMap* Commands() { return dynamic_cast<CRCCommandMap*>(pDoc->GetRCCommandMap()); }

        CQuickAssignHost host;
        CScriptedDialog dialog;
        CMidiDoc* pDoc = nullptr;
        IMidiRouterHost* m_pPreviousHost = nullptr;
        IRCFactory* m_pPreviousFactory = nullptr;
    };
}

TEST_F(QuickAssignTest, TheMenuListsEveryBindingButTheLayersAndCancelLeavesThemActive)
{
    // Three bindings: a command with controller 20, a track parameter with 74 and a layer's
    // parameter with 75. The layer's must be missing from the dialog and stay active.
    DWORD dwMaster = 0;
    CTrack* pMaster = AddTrack(&dwMaster);
    CTrack* pLayer = nullptr;
    ASSERT_EQ(S_OK, CTrack::CreateLayerTrack(pDoc, pDoc->NextTrackId(), pMaster, &pLayer));
    ASSERT_EQ(S_OK, pDoc->AddTrack(pLayer, nullptr));
    DWORD dwLayer = 0;
    MP_PARAMINFO info = {};
    ASSERT_EQ(S_OK, pLayer->GetParamHandle(kQuickAssignClass, kQuickAssignInstance, 1, &dwLayer));
    ASSERT_EQ(S_OK, pLayer->AddParam(dwLayer, info, 0.0f, TRUE));
    CRCTarget* pCommand = Bind(pDoc, kPlayStop, 20);
    CRCTarget* pParam = Bind(pMaster, dwMaster + 1, 74);
    Bind(pLayer, dwLayer, 75);
    ASSERT_EQ(3u, host.router.GetBindingCount());

    std::vector<WORD> copied;
    dialog.user = [&](std::vector<CRCBinding>& entries, std::vector<CRCBinding>& deleted) -> INT_PTR {
        for (CRCBinding& entry : entries)
        {
            copied.push_back(entry.pCopy ? entry.pCopy->GetPattern().m_wNumber : 0);
            // Edits go to the copy, so it has to be a separate object for Cancel to leave the
            // binding untouched.
            EXPECT_NE(entry.pTarget, entry.pCopy);
        }
        // The user deletes one and cancels: it is back.
        deleted.push_back(entries.front());
        entries.erase(entries.begin());
        return IRCQuickModDialog::kCancel;
    };
    // No container, no id and no name: the dialog is opened for the whole list, so no row is
    // preselected or added.
    EXPECT_EQ(S_OK, pDoc->GatherRemoteControlParams(nullptr, 0xFFFFFFFFu, CString()));
    ASSERT_EQ(1, dialog.runs);
    ASSERT_EQ(2u, dialog.names.size());
    EXPECT_EQ(CString(u"Play / Stop"), dialog.names[0]);
    CString expected;
    // The name is built from the track's own source name and parameter label instead of fixed
    // text. The CString returned by the lambda is a temporary that lives until the whole Format
    // statement ends, so the pointer taken from it stays valid for the call.
    expected.Format(u"Track 1, %s, %s", static_cast<LPCWSTR>(pMaster->GetSourceName(kQuickAssignClass, kQuickAssignInstance)),
                    static_cast<LPCWSTR>([&] {
                        CString label;
                        pMaster->GetParamLabel(dwMaster + 1, &label);
                        return label;
                    }()));
    EXPECT_EQ(expected, dialog.names[1]);
    EXPECT_EQ(-1, dialog.selected);
    EXPECT_EQ((std::vector<WORD>{20, 74}), copied) << "the copies carry the bindings' patterns";
    EXPECT_EQ(1u, dialog.bindingsWhileOpen) << "only the layer's binding listens while the dialog runs";
    EXPECT_EQ(3u, host.router.GetBindingCount());
    EXPECT_TRUE(pCommand->IsBound());
    EXPECT_TRUE(pParam->IsBound());
    // A cancelled run adds nothing to the history.
    EXPECT_FALSE(GetCommandHistory()->CanUndo());

    // Refused while another command is open, and without a dialog.
    CMvCommand* pOpen = nullptr;
    ASSERT_EQ(S_OK, CMvCommand::Open(&pOpen, pDoc, CString(u"Other"), 0));
    EXPECT_EQ(S_FALSE, pDoc->GatherRemoteControlParams(nullptr, 0xFFFFFFFFu, CString()));
    // The open command is closed before the next check, so E_NOTIMPL there comes from the missing
    // dialog and not from the command.
    pOpen->CancelAndDelete();
    SetRCQuickModDialog(nullptr);
    EXPECT_EQ(E_NOTIMPL, pDoc->GatherRemoteControlParams(nullptr, 0xFFFFFFFFu, CString()));
    // Still one run: neither refusal showed the dialog.
    EXPECT_EQ(1, dialog.runs);
}

TEST_F(QuickAssignTest, ACommandWithoutBindingGetsAPreselectedDefaultRowThatOkAssignsUndoably)
{
    DWORD dwFirst = 0;
    AddTrack(&dwFirst);
    Bind(pDoc, kPlayStop, 20);
    // No script is set, so the dialog answers OK. The unbound command gets a row after the
    // existing one, at index 1, under the name passed in.
    EXPECT_EQ(S_OK, pDoc->GatherRemoteControlParams(pDoc, kRecord, CString(u"Record")));
    ASSERT_EQ(2u, dialog.names.size());
    EXPECT_EQ(CString(u"Record"), dialog.names[1]);
    EXPECT_EQ(1, dialog.selected);

    CMvRCCommand* pRecord = nullptr;
    ASSERT_EQ(S_OK, Commands()->GetCommandTarget(kRecord, &pRecord));
    // The default for a new binding is the pitch wheel with its full 14-bit range, 0 to 16383, and
    // -1 for both channel and port.
    EXPECT_EQ(CMidiMsg::kPitchWheel, pRecord->GetPattern().m_dwType);
    EXPECT_EQ(-1, pRecord->GetPattern().m_nChannel);
    EXPECT_EQ(-1, pRecord->GetPattern().m_lPort);
    EXPECT_EQ(16383u, pRecord->GetPattern().m_dwRange);
    EXPECT_EQ(9u, pRecord->m_dwMode);
    EXPECT_EQ(2u, host.router.GetBindingCount());
    int nCount = 0;
    GetCommandHistory()->GetCount(&nCount);
    ASSERT_EQ(1, nCount);
    EXPECT_EQ(CString(u"Modify Remote Control"), GetCommandHistory()->GetCommandName(0));

    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    // Undo removes the target from the command map and from the router, not just from one of them;
    // Redo brings back both.
    EXPECT_EQ(E_FAIL, Commands()->GetCommandTarget(kRecord, &pRecord));
    EXPECT_EQ(1u, host.router.GetBindingCount());
    ASSERT_EQ(S_OK, GetCommandHistory()->Redo());
    EXPECT_EQ(S_OK, Commands()->GetCommandTarget(kRecord, &pRecord));
    EXPECT_EQ(2u, host.router.GetBindingCount());
}

TEST_F(QuickAssignTest, OkAppliesEditsAndDeletionsAsOneCommandThatUndoRestores)
{
    DWORD dwFirst = 0;
    CTrack* pTrack = AddTrack(&dwFirst);
    CRCTarget* pCommand = Bind(pDoc, kPlayStop, 20);
    Bind(pTrack, dwFirst, 74);
    dialog.user = [&](std::vector<CRCBinding>& entries, std::vector<CRCBinding>& deleted) -> INT_PTR {
        // Rows list the command before the track's parameter, so index 1 is the parameter. It is
        // edited first because erasing row 0 moves it to index 0. The deleted row is copied to the
        // second list before the erase.
        entries[1].pCopy->GetPattern().m_wNumber = 71;
        deleted.push_back(entries[0]);
        entries.erase(entries.begin());
        return IRCQuickModDialog::kOk;
    };
    EXPECT_EQ(S_OK, pDoc->GatherRemoteControlParams(nullptr, 0xFFFFFFFFu, CString()));
    CMvRCCommand* pFound = nullptr;
    EXPECT_EQ(E_FAIL, Commands()->GetCommandTarget(kPlayStop, &pFound));
    CRCTarget* pEdited = nullptr;
    // The target is looked up again instead of keeping the pointer from Bind, because OK puts the
    // edited copy in the binding's place.
    ASSERT_EQ(S_OK, pTrack->GetRemoteControl(dwFirst, &pEdited));
    EXPECT_EQ(71, pEdited->GetPattern().m_wNumber);
    EXPECT_TRUE(pEdited->IsBound());
    EXPECT_EQ(1u, host.router.GetBindingCount());

    // One command: undo brings back the deleted command binding and the old controller.
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(S_OK, Commands()->GetCommandTarget(kPlayStop, &pFound));
    // The same object comes back, not an equal one, so the deleted target has to stay alive for as
    // long as the command can be undone.
    EXPECT_EQ(pCommand, pFound);
    EXPECT_TRUE(pCommand->IsBound());
    ASSERT_EQ(S_OK, pTrack->GetRemoteControl(dwFirst, &pEdited));
    EXPECT_EQ(74, pEdited->GetPattern().m_wNumber);
    EXPECT_EQ(2u, host.router.GetBindingCount());
    // One Undo restored both the deletion and the edit and left nothing behind, so they were a
    // single command.
    EXPECT_FALSE(GetCommandHistory()->CanUndo());
}

TEST_F(QuickAssignTest, AParameterAskedAboutFromItsSetIsNamedByItsTrackAndAssignedOnOk)
{
    DWORD dwFirst = 0;
    AddTrack(&dwFirst);
    CTrack* pTrack = nullptr;
    ASSERT_EQ(S_OK, pDoc->GetTrackByIndex(0, &pTrack));
    DWORD dwSecond = 0;
    CTrack* pOther = AddTrack(&dwSecond);
    int nNumber = 0;
    EXPECT_EQ(S_OK, pDoc->GetTrackNumberOfSet(pOther, &nNumber));
    // Tracks are numbered from 1, so the second one added is 2. The same number opens the
    // parameter's name below.
    EXPECT_EQ(2, nNumber);
    CRCTarget* pExisting = Bind(pTrack, dwFirst, 74);

    // Asking about a bound parameter preselects its row and adds none.
    EXPECT_EQ(S_OK, pTrack->QuickAssign(kQuickAssignClass, kQuickAssignInstance, dwFirst));
    EXPECT_EQ(1u, dialog.names.size());
    EXPECT_EQ(0, dialog.selected);

    // Asking about an unbound one adds it under its full name; OK binds it (the pitch wheel).
    EXPECT_EQ(S_OK, pOther->QuickAssign(kQuickAssignClass, kQuickAssignInstance, dwSecond + 1));
    ASSERT_EQ(2u, dialog.names.size());
    EXPECT_EQ(1, dialog.selected);
    // Find returns the position of the match; 0 means that the name begins with the track.
    EXPECT_EQ(0, dialog.names[1].Find(u"Track 2, "));
    CRCTarget* pNew = nullptr;
    ASSERT_EQ(S_OK, pOther->GetRemoteControl(dwSecond + 1, &pNew));
    EXPECT_EQ(CMidiMsg::kPitchWheel, pNew->GetPattern().m_dwType);
    EXPECT_TRUE(pNew->IsBound());
    CRCTarget* pStill = nullptr;
    ASSERT_EQ(S_OK, pTrack->GetRemoteControl(dwFirst, &pStill));
    EXPECT_TRUE(pStill->IsBound());
    // OK puts the copies in place even for rows that were not edited. A pointer to a target taken
    // before the dialog must therefore not be used afterwards; here pExisting is compared by
    // address and not read.
    EXPECT_NE(pExisting, pStill) << "the unchanged binding was replaced by its copy";
}

// Remote-control targets and maps: a knob's values reach a parameter as one remote edit that the
// timer closes, commands fire by their table row, maps bind what enters and unbind what leaves
// (also through undo and redo), and both maps persist and refuse damaged chunks.
#include "AfxDefs.h"
#include "CControlParamSet.h"
#include "CMidiDoc.h"
#include "CMidiInputRouter.h"
#include "CMvRCCommand.h"
#include "CMvRCParam.h"
#include "CRCCommandMap.h"
#include "CRCParamMap.h"
#include "CCommandHistory.h"
#include "CMvCommand.h"
#include "CoreShellHooks.h"
#include "CUndoMultiStep.h"
#include "IMidiRouterHost.h"
#include "IRCParamMap.h"

#include "../model/MapChunkTestSupport.h"
#include "ManualTimer.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace
{
    const GUID kClass = {0xA1B2C3D4, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
    const GUID kInstance = {0x0F0E0D0C, 0x3333, 0x4444, {8, 7, 6, 5, 4, 3, 2, 1}};

    // Packs a controller message as the router receives it: status and channel in the low byte,
    // controller number in bits 8-15, value in bits 16-23. RemoteCc(74, 5, 1) gives 0x054AB1.
    // Nothing is masked, so ch must stay within 0-15 or it would change the status bits.
    DWORD RemoteCc(int c, int v, int ch)
    {
        return 0xB0u | ch | static_cast<DWORD>(c) << 8 | static_cast<DWORD>(v) << 16;
    }

    // Owns the router by value, so a host has to outlive the targets bound while it was installed.
    struct CRemoteControlHost : IMidiRouterHost
    {
        CMidiInputRouter router;
        CMidiInputRouter* GetMidiInputRouter() override { return &router; }
    };

    // A set with one source of four parameters that records its edits and applied values.
    class CRecordingSet : public CControlParamSet
    {
    public:
        // Takes a block of four handles and adds a parameter at each, stopping at the first
        // failure and returning it. The range is 0 to 1, so a normalized value and the parameter's
        // own value are the same number. Tests call it again after removing the source and expect
        // the same handles back.
        HRESULT Register()
        {
            HRESULT hr = GetParamHandle(kClass, kInstance, 4, &first);
            MP_PARAMINFO info = {};
            info.mpdMaxValue = 1.0f;
            for (DWORD i = 0; SUCCEEDED(hr) && i < 4; ++i)
                hr = AddParam(first + i, info, 0.0f, TRUE);
            return hr;
        }
        // Records before forwarding, so an entry means the call was made, whatever the base class
        // answers.
        HRESULT BeginParamEdit(DWORD dwHandle, int nBits) override
        {
            begins.push_back({dwHandle, nBits});
            return CControlParamSet::BeginParamEdit(dwHandle, nBits);
        }
        // The order matters: the close is recorded, then the hook runs, and only then does the
        // base class end the edit. A hook that blocks therefore keeps the edit open in the set for
        // as long as it waits.
        HRESULT EndParamEdit(DWORD dwHandle, int nBits) override
        {
            ends.push_back({dwHandle, nBits});
            if (duringEnd)
                duringEnd();
            return CControlParamSet::EndParamEdit(dwHandle, nBits);
        }
        HRESULT ApplyNormalizedValue(DWORD dwHandle, double dValue) override
        {
            applied.push_back({dwHandle, dValue});
            return CControlParamSet::ApplyNormalizedValue(dwHandle, dValue);
        }
        // Handle of parameter 0; parameter i of the source is first + i.
        DWORD first = 0;
        std::function<void()> duringEnd;   // runs inside each close, before the set's own
        std::vector<std::pair<DWORD, int>> begins;
        std::vector<std::pair<DWORD, int>> ends;
        std::vector<std::pair<DWORD, double>> applied;
    };

    // Global because the hook is a plain function pointer and cannot carry the fixture. SetUp
    // empties it, so counts start at zero in each test.
    std::vector<std::pair<UINT, WPARAM>> g_posted;
    BOOL RecordPost(UINT uMessage, WPARAM wParam, LPARAM)
    {
        g_posted.push_back({uMessage, wParam});
        return TRUE;
    }

    // Targets and maps are locals of the test bodies, so they are destroyed before TearDown runs
    // and before the timer, host and set below, which they point to.
    class RemoteControlTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Installed before a test binds anything, so that bindings go to this fixture's
            // router. The earlier host is kept for TearDown to put back.
            m_pPreviousHost = SetRemoteControlHost(&host);
            ASSERT_EQ(S_OK, set.Register());
            static HMODULE s_resources = LoadLibrary(u"JovResMv2.dll");
            ASSERT_NE(nullptr, s_resources) << "libJovResMv2.so is built beside the test";
            AfxSetResourceHandle(s_resources);
            // The static copy outlives SetUp, which the stored pointer needs. It starts from the
            // hooks in force at the first test, so apart from the posting function they stay as
            // they were.
            static CoreShellHooks s_hooks = GetCoreShellHooks();   // installed by address
            s_hooks.pfnPostMainWindowMessage = &RecordPost;
            SetCoreShellHooks(&s_hooks);
            g_posted.clear();
        }
        void TearDown() override
        {
            // The history is shared by the whole process. It is emptied first, while the host,
            // timer and set that its entries may still reach are in place.
            GetCommandHistory()->Clear();
            SetCoreShellHooks(nullptr);
            SetRemoteControlHost(m_pPreviousHost);
        }

        // A target on controller 74 of a channel, for parameter dwIndex of the source.
        std::unique_ptr<CMvRCParam> MakeParamTarget(DWORD dwIndex, int nChannel = 2)
        {
            // The target is returned unbound: a test calls Bind itself or hands the target to a
            // map, which binds it. The checks are EXPECT because ASSERT can only be used in a
            // function returning void.
            CMvRCParam* p = nullptr;
            EXPECT_EQ(S_OK, CMvRCParam::Create(&set, kClass, kInstance, &timer, &p));
            EXPECT_EQ(S_OK, p->SetParamIndex(static_cast<LONG>(dwIndex)));
            p->GetPattern().m_dwType = CMidiMsg::kController;
            p->GetPattern().m_wNumber = 74;
            p->GetPattern().m_nChannel = static_cast<SHORT>(nChannel);
            // The range is the divisor for incoming values: 64 becomes 64/127, about 0.504, and
            // 127 becomes 1.0.
            p->GetPattern().m_dwRange = 127;
            return std::unique_ptr<CMvRCParam>(p);
        }

        // Time passes only through Advance, so the edit's one-second limit is tested to the tick
        // without sleeping.
        CManualTimer timer;
        CRemoteControlHost host;
        CRecordingSet set;
        IMidiRouterHost* m_pPreviousHost = nullptr;
    };
}

TEST_F(RemoteControlTest, AKnobTurnedOpensOneRemoteEditThatClosesASecondAfterItsLastValue)
{
    auto pTarget = MakeParamTarget(1);
    ASSERT_EQ(S_OK, pTarget->Bind());
    EXPECT_EQ(set.first + 1, pTarget->GetTargetId());
    EXPECT_EQ(CRCTarget::kParamTarget, pTarget->GetTargetKind());

    // Sends 0, 8, ... 120, which is 16 values. The 100 ms between them is well under the second
    // that closes an edit, so each value extends the same edit.
    for (int v = 0; v <= 127; v += 8)
    {
        EXPECT_EQ(1, host.router.OnShortMsg(RemoteCc(74, v, 2), 0, 0)) << "the bound controller is consumed";
        timer.Advance(100);
    }
    EXPECT_EQ(0, host.router.OnShortMsg(RemoteCc(74, 5, 1), 0, 0)) << "another channel reaches the tracks";
    ASSERT_EQ(1u, set.begins.size());
    // The second number is the nBits the target passes to the set; the close has to pass the same
    // one.
    EXPECT_EQ(std::make_pair(set.first + 1, 2), set.begins[0]);
    EXPECT_EQ(16u, set.applied.size());
    EXPECT_NEAR(120.0 / 127.0, set.applied.back().second, 1e-6);
    EXPECT_TRUE(set.ends.empty()) << "values kept coming every 100 ms";

    // The loop already advanced 100 ms after the last value, so this brings the pause to 990 ms,
    // just short of the limit.
    timer.Advance(890);
    EXPECT_TRUE(set.ends.empty());
    timer.Advance(10);   // 1,000 ms after the last value
    ASSERT_EQ(1u, set.ends.size());
    EXPECT_EQ(std::make_pair(set.first + 1, 2), set.ends[0]);
    EXPECT_FALSE(pTarget->IsRemoteEditOpen());
    timer.Advance(3000);
    EXPECT_EQ(1u, set.ends.size()) << "closed once";
}

TEST_F(RemoteControlTest, AValueArrivingWhileTheEditClosesOpensTheNextEditOnceTheCloseIsOver)
{
    auto pTarget = MakeParamTarget(1);
    ASSERT_EQ(S_OK, pTarget->Bind());
    ASSERT_EQ(1, host.router.OnShortMsg(RemoteCc(74, 64, 2), 0, 0));
    ASSERT_EQ(1u, set.begins.size());

    // The timer closes the edit on its thread; a value arrives while the close runs.
    std::atomic<bool> inside{false};
    // wait(false) returns only once the value is no longer false, so releasing takes both the
    // store and the notify.
    std::atomic<bool> release{false};
    // Runs inside EndParamEdit before the base class has closed anything, so the set still holds
    // the first edit while the test sends its second value.
    set.duringEnd = [&] {
        inside = true;
        release.wait(false);
    };
    // Advance runs the target's tick on the calling thread. Called from the test thread it would
    // block in the hook, with nobody left to release it.
    std::thread timerThread([&] { timer.Advance(1000); });
    EXPECT_TRUE(Waits::Until([&] { return inside.load(); }));
    // The time limit turns a deadlock into a failed check: a target that kept a lock during the
    // close, and needed it to take a value, would hang here.
    EXPECT_TRUE(Waits::FinishesWithin([&] { EXPECT_EQ(1, host.router.OnShortMsg(RemoteCc(74, 127, 2), 0, 0)) << "still the knob's"; },
                                      Waits::kDefaultMs, "a value during the close"));
    EXPECT_EQ(1u, set.begins.size()) << "no edit opens inside the close";
    release = true;
    release.notify_all();
    // The recorded lists are plain vectors that the timer thread writes, so they are read only
    // after the join.
    timerThread.join();
    // The hook refers to locals of this test, while the set lives on in the fixture. It is removed
    // before the second close below could call it.
    set.duringEnd = nullptr;
    ASSERT_EQ(1u, g_posted.size()) << "the closed edit changed the value";

    // The close, once over, opened the next edit from where the last one ended, with the value.
    ASSERT_EQ(2u, set.begins.size());
    BOOL bEditing = FALSE;
    float fValue = -1.0f;
    float fStart = -1.0f;
    ASSERT_EQ(S_OK, set.GetParamEditState(set.first + 1, &bEditing, &fValue, &fStart));
    EXPECT_TRUE(bEditing);
    EXPECT_TRUE(pTarget->IsRemoteEditOpen()) << "the target and its set agree";
    // The new edit starts at 64/127, where the first one ended, and not at the 0 the parameter had
    // originally. The value that arrived during the close, 127/127, is its current value.
    EXPECT_FLOAT_EQ(64.0f / 127.0f, fStart);
    EXPECT_FLOAT_EQ(1.0f, fValue);
    // It closes a second after that value, with a notice of its own.
    timer.Advance(1000);
    EXPECT_FALSE(pTarget->IsRemoteEditOpen());
    ASSERT_EQ(S_OK, set.GetParamEditState(set.first + 1, &bEditing, nullptr, nullptr));
    EXPECT_FALSE(bEditing);
    EXPECT_EQ(2u, set.ends.size());
    EXPECT_EQ(2u, g_posted.size());
}

TEST_F(RemoteControlTest, ATargetOfARemovedSourceAppliesNothingUntilTheSourceReturns)
{
    auto pTarget = MakeParamTarget(2);
    ASSERT_EQ(S_OK, pTarget->Bind());
    ASSERT_EQ(S_OK, set.RemoveSourceParams(kClass, kInstance));
    // Removing the source deletes its parameter records but not its handles. The target can
    // therefore keep its handle and work again later without a new Bind.
    EXPECT_EQ(set.first + 2, pTarget->GetParamHandle()) << "the source keeps its block";
    host.router.OnShortMsg(RemoteCc(74, 64, 2), 0, 0);
    EXPECT_TRUE(set.applied.empty());
    EXPECT_FALSE(pTarget->IsRemoteEditOpen()) << "no record, no edit";

    // Registering the same class and instance yields the same block, so the target, still bound,
    // reaches its parameter again.
    ASSERT_EQ(S_OK, set.Register());
    host.router.OnShortMsg(RemoteCc(74, 64, 2), 0, 0);
    ASSERT_EQ(1u, set.applied.size());
    EXPECT_EQ(set.first + 2, set.applied[0].first);
}

TEST_F(RemoteControlTest, AValueThatFindsTheSetBusyLandsAtTheTimersNextTick)
{
    // Another thread (the engine rendering, or [ui] changing the set) holds the structure lock.
    CRITICAL_SECTION structure;
    InitializeCriticalSection(&structure);
    // The set only borrows this lock. It is taken away from the set at the end, before the section
    // is deleted, because the set outlives this test body.
    set.SetStructureLock(&structure);
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread holder;
    // The lock is held by a second thread because a critical section can be entered again by its
    // owner: held by the test thread, it would not look busy to the target. Waiting for held makes
    // sure the lock is taken before the test goes on.
    auto hold = [&] {
        // Both flags are reset because hold is used three times; a release left true would let the
        // new thread give up the lock at once.
        held = false;
        release = false;
        holder = std::thread([&] {
            EnterCriticalSection(&structure);
            held = true;
            release.wait(false);
            LeaveCriticalSection(&structure);
        });
        ASSERT_TRUE(Waits::Until([&] { return held.load(); }));
    };
    auto letGo = [&] {
        release = true;
        release.notify_all();
        // After the join the lock is certainly free, so the next apply or tick cannot still find
        // it busy.
        holder.join();
    };

    auto pTarget = MakeParamTarget(1);
    ASSERT_EQ(S_OK, pTarget->Bind());
    hold();
    // S_OK here means accepted, not applied. The value is kept, and the second call replaces 0.25
    // with 0.5.
    EXPECT_EQ(S_OK, pTarget->ApplyValue(nullptr, 0.25));
    EXPECT_EQ(S_OK, pTarget->ApplyValue(nullptr, 0.5));
    timer.Advance(10);
    EXPECT_TRUE(set.applied.empty()) << "still busy at the tick: nothing applied, nothing lost";
    letGo();
    timer.Advance(10);
    ASSERT_EQ(1u, set.applied.size()) << "the latest value, once";
    EXPECT_DOUBLE_EQ(0.5, set.applied[0].second);
    EXPECT_TRUE(pTarget->IsRemoteEditOpen());
    // The second is counted from the tick that applied the value, not from the ApplyValue call:
    // 990 ms leaves the edit open and 10 more close it.
    timer.Advance(990);
    EXPECT_TRUE(pTarget->IsRemoteEditOpen());
    timer.Advance(10);
    EXPECT_FALSE(pTarget->IsRemoteEditOpen()) << "closed a second after the value landed";
    EXPECT_EQ(1u, set.ends.size());

    // A value applied at once supersedes one that waited.
    hold();
    EXPECT_EQ(S_OK, pTarget->ApplyValue(nullptr, 0.1));
    letGo();
    EXPECT_EQ(S_OK, pTarget->ApplyValue(nullptr, 0.9));
    // These ticks would apply 0.1 if it were still waiting. The list holds just one new entry,
    // 0.9, so the direct value has dropped it.
    timer.Advance(1000);
    ASSERT_EQ(2u, set.applied.size());
    EXPECT_DOUBLE_EQ(0.9, set.applied[1].second);
    EXPECT_EQ(2u, set.ends.size());

    // A target deleted while a value waits applies nothing, and the timer never calls it again.
    hold();
    EXPECT_EQ(S_OK, pTarget->ApplyValue(nullptr, 0.3));
    // The lock is still held by the other thread at this point, so a destructor that waited for it
    // would hang.
    pTarget.reset();
    letGo();
    timer.Advance(1000);
    EXPECT_EQ(2u, set.applied.size());

    set.SetStructureLock(nullptr);
    DeleteCriticalSection(&structure);
}

TEST_F(RemoteControlTest, CommandRowsAndFiring)
{
    CMvRCCommand command;
    EXPECT_EQ(S_OK, command.SetCommand(32801));
    EXPECT_EQ(32801, command.GetCommandId());
    EXPECT_EQ(CMvRCCommand::kPlayStop, command.GetCommandIndex());
    EXPECT_EQ(1, command.GetValueKind());
    EXPECT_EQ(CRCTarget::kCommandTarget, command.GetTargetKind());
    // An unknown id does not leave the former command in place: the target falls back to row 0,
    // whose id is -1, and firing it succeeds without posting.
    EXPECT_EQ(E_FAIL, command.SetCommand(12345));
    EXPECT_EQ(CMvRCCommand::kInvalid, command.GetCommandIndex());
    EXPECT_EQ(-1, command.GetCommandId());
    EXPECT_EQ(S_OK, command.Fire(nullptr, TRUE));
    EXPECT_TRUE(g_posted.empty()) << "row 0 posts nothing";

    const struct
    {
        LONG id;
        int row;
        const char16_t* name;
    } rows[] = {{32779, 1, u"Rewind [W]"}, {32801, 2, u"Play / Stop"}, {32828, 3, u"Jog Back"},
                {32829, 4, u"Jog Forward"}, {32851, 5, u"Record"},     {33032, 6, u"TAP"},
                {-1, 0, u""},               {12345, 0, u""}};
    // Ids outside the table, such as -1 and 12345, map to row 0 and an empty name, not to an
    // error.
    for (const auto& row : rows)
    {
        EXPECT_EQ(row.row, GetRemoteCommandIndex(row.id)) << row.id;
        EXPECT_EQ(CString(row.name), GetRemoteCommandName(row.id)) << row.id;
    }

    // A note-on of key 60 on channel 1 as a trigger fires Record at each press.
    ASSERT_EQ(S_OK, command.SetCommand(32851));
    // The pattern is controller 20 on channel index 0 with 127 as its on value, so the message
    // 0x7F14B0 sent below matches it and posts one command, with the id as wParam.
    command.m_dwMode = CMidiMsgListener::kOnOffValues;
    command.m_dwOnValue = 127;
    command.GetPattern().m_dwType = CMidiMsg::kController;
    command.GetPattern().m_wNumber = 20;
    command.GetPattern().m_nChannel = 0;
    command.GetPattern().m_dwRange = 127;
    ASSERT_EQ(S_OK, command.Bind());
    host.router.OnShortMsg(RemoteCc(20, 127, 0), 0, 0);
    ASSERT_EQ(1u, g_posted.size());
    EXPECT_EQ(0x0111u, g_posted[0].first);
    EXPECT_EQ(32851u, g_posted[0].second);
}

TEST_F(RemoteControlTest, TheParamMapBindsWhatEntersThroughUndoAndRedo)
{
    CRCParamMap map(&set);
    // The map takes over the released target. The raw pointer is kept to check later that redo
    // brings back the same object, not a copy.
    CMvRCParam* pFirst = MakeParamTarget(0).release();
    ASSERT_EQ(S_OK, map.AssignParam(set.first, pFirst, nullptr));
    EXPECT_EQ(CString(u"Assign Remote Control"), GetCommandHistory()->GetCommandName(0));
    EXPECT_EQ(1, host.router.OnShortMsg(RemoteCc(74, 10, 2), 0, 0));

    // A second target under the handle is refused and stays the caller's.
    auto pDuplicate = MakeParamTarget(0);
    // On failure the map neither binds nor takes the target, so the unique_ptr still deletes it,
    // and no entry is added to the history.
    EXPECT_EQ(E_INVALIDARG, map.AssignParam(set.first, pDuplicate.get(), nullptr));
    EXPECT_FALSE(pDuplicate->IsBound());
    int nCount = 0;
    GetCommandHistory()->GetCount(&nCount);
    EXPECT_EQ(1, nCount);

    // Undo unbinds (the message reaches the tracks again), redo binds again.
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(0, host.router.OnShortMsg(RemoteCc(74, 11, 2), 0, 0));
    // The failed lookup must leave pFirst as it was, since the test goes on to compare it and call
    // it.
    EXPECT_EQ(E_FAIL, map.GetParamTarget(set.first, &pFirst));
    ASSERT_EQ(S_OK, GetCommandHistory()->Redo());
    EXPECT_EQ(1, host.router.OnShortMsg(RemoteCc(74, 12, 2), 0, 0));
    CMvRCParam* pGot = nullptr;
    ASSERT_EQ(S_OK, map.GetParamTarget(set.first, &pGot));
    EXPECT_EQ(pFirst, pGot);

    // Modifying replaces: the old target leaves the router, the new one (channel 5) joins.
    CMvRCParam* pSecond = MakeParamTarget(0, 5).release();
    ASSERT_EQ(S_OK, map.ModifyParam(set.first, pSecond, nullptr));
    EXPECT_EQ(CString(u"Modify Remote Control"), GetCommandHistory()->GetCommandName(0));
    // The replaced target can still be asked, because the change can be undone and the target is
    // kept for that.
    EXPECT_FALSE(pFirst->IsBound());
    EXPECT_EQ(0, host.router.OnShortMsg(RemoteCc(74, 13, 2), 0, 0));
    EXPECT_EQ(1, host.router.OnShortMsg(RemoteCc(74, 13, 5), 0, 0));
    // No target exists under this handle, so there is nothing to replace. The temporary is passed
    // with get() and deletes its target after the refused call.
    EXPECT_EQ(E_FAIL, map.ModifyParam(set.first + 3, MakeParamTarget(3).get(), nullptr));

    // With another command open, a change cannot open its own.
    CMvCommand* pOpen = nullptr;
    ASSERT_EQ(S_OK, CMvCommand::Open(&pOpen, nullptr, CString(u"other"), 0));
    EXPECT_EQ(E_FAIL, map.UnassignParam(set.first, nullptr, TRUE));
    // ... but joins one it is given.
    ASSERT_EQ(S_OK, map.UnassignParam(set.first, pOpen, FALSE));
    EXPECT_EQ(0, host.router.OnShortMsg(RemoteCc(74, 14, 5), 0, 0));
    ASSERT_EQ(S_OK, pOpen->Submit(GetCommandHistory()));
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(1, host.router.OnShortMsg(RemoteCc(74, 15, 5), 0, 0));

    // Removal as a step of a multi-step, and without any record.
    CUndoMultiStep multi;
    ASSERT_EQ(S_OK, map.RemoveParam(set.first, &multi));
    EXPECT_EQ(0, host.router.OnShortMsg(RemoteCc(74, 16, 5), 0, 0));
    ASSERT_EQ(S_OK, multi.Undo());
    EXPECT_EQ(1, host.router.OnShortMsg(RemoteCc(74, 17, 5), 0, 0));
    // With no step to record into, the target is gone for good, which the binding count of 0
    // confirms.
    ASSERT_EQ(S_OK, map.RemoveParam(set.first, nullptr));
    EXPECT_TRUE(map.GetTargets().empty());
    EXPECT_EQ(0u, host.router.GetBindingCount());
}

TEST_F(RemoteControlTest, TheCommandMapWorksByCommandId)
{
    CRCCommandMap map;
    CMvRCCommand* pTarget = nullptr;
    ASSERT_EQ(S_OK, CMvRCCommand::Create(&pTarget));
    ASSERT_EQ(S_OK, pTarget->SetCommand(32801));
    // The id is in no row of the command table, so the map refuses it. The target stays the
    // caller's and is assigned under a valid id next.
    EXPECT_EQ(E_FAIL, map.AssignCommand(12345, pTarget, nullptr));
    ASSERT_EQ(S_OK, map.AssignCommand(32801, pTarget, nullptr));
    EXPECT_TRUE(pTarget->IsBound());
    CMvRCCommand* pGot = nullptr;
    ASSERT_EQ(S_OK, map.GetCommandTarget(32801, &pGot));
    EXPECT_EQ(pTarget, pGot);
    EXPECT_EQ(E_FAIL, map.GetCommandTarget(32851, &pGot));
    EXPECT_EQ(E_POINTER, map.GetCommandTarget(32801, nullptr));
    ASSERT_EQ(S_OK, map.UnassignCommand(32801, nullptr));
    EXPECT_EQ(CString(u"Unassign Remote Control"), GetCommandHistory()->GetCommandName(0));
    EXPECT_TRUE(map.GetTargets().empty());
    ASSERT_EQ(S_OK, GetCommandHistory()->Undo());
    EXPECT_EQ(1u, map.GetTargets().size());
}

TEST_F(RemoteControlTest, MapsRoundTripByteForByteAndLoadBoundWithoutUndoEntries)
{
    CRCParamMap map(&set);
    // Parameters 1 and 3 listen on channels 1 and 3, so a single message can later show which
    // loaded target answers.
    for (DWORD i : {1u, 3u})
    {
        CMvRCParam* p = MakeParamTarget(i, static_cast<int>(i)).release();
        p->m_dwMode = CMidiMsgListener::kRelativeTwosComplement;
        ASSERT_EQ(S_OK, map.AssignParam(set.first + i, p, nullptr));
    }
    // Drops the two assign entries, so the count of 0 after loading speaks for the load alone.
    GetCommandHistory()->Clear();
    CTestMemStream saved;
    ASSERT_EQ(S_OK, map.Save(&saved, TRUE));
    const std::vector<BYTE> bytes = saved.Data();
    // Layout: count, then handle and the nested target (listener block, pattern chunk, index, GUIDs).
    ASSERT_GE(bytes.size(), 16u);
    // The count, 2, sits at offset 12 and the first entry's handle follows at 16. Entries are in
    // ascending handle order, so that is first + 1.
    EXPECT_EQ(2u, *reinterpret_cast<const DWORD*>(&bytes[12]));
    EXPECT_EQ(set.first + 1, *reinterpret_cast<const DWORD*>(&bytes[16]));

    // Loading elsewhere (a fresh router): both targets bound and working, no undo entry.
    CRemoteControlHost other;
    // The saved map's targets stay bound to the fixture's router, so bindings counted on this one
    // come from the load alone. The inner block ends while this host is still installed, so the
    // loaded targets leave the router they joined.
    SetRemoteControlHost(&other);
    {
        CRCParamMap loaded(&set);
        CTestMemStream in(bytes);
        ASSERT_EQ(S_OK, loaded.Load(&in));
        ASSERT_EQ(2u, loaded.GetTargets().size());
        const CMvRCParam* p3 = loaded.GetTargets().at(set.first + 3);
        EXPECT_EQ(3, p3->GetParamIndex());
        EXPECT_TRUE(IsEqualGUID(kClass, p3->GetSourceClass()));
        EXPECT_TRUE(IsEqualGUID(kInstance, p3->GetSourceInstance()));
        EXPECT_EQ(DWORD(CMidiMsgListener::kRelativeTwosComplement), p3->m_dwMode);
        EXPECT_EQ(2u, other.router.GetBindingCount());
        EXPECT_EQ(1, other.router.OnShortMsg(RemoteCc(74, 1, 3), 0, 0));
        int nCount = 0;
        GetCommandHistory()->GetCount(&nCount);
        EXPECT_EQ(0, nCount);
        CTestMemStream again;
        ASSERT_EQ(S_OK, loaded.Save(&again, TRUE));
        EXPECT_EQ(bytes, again.Data());
    }
    EXPECT_EQ(0u, other.router.GetBindingCount()) << "a deleted map's targets leave the router";
    // Put back before the command targets below are bound, because the other host is a local of
    // this test.
    SetRemoteControlHost(&host);

    CRCCommandMap commands;
    CMvRCCommand* pTap = nullptr;
    ASSERT_EQ(S_OK, CMvRCCommand::Create(&pTap));
    pTap->SetCommand(33032);
    ASSERT_EQ(S_OK, commands.AssignCommand(33032, pTap, nullptr));
    CTestMemStream savedCommands;
    ASSERT_EQ(S_OK, commands.Save(&savedCommands, TRUE));
    CRCCommandMap loadedCommands;
    CTestMemStream inCommands(savedCommands.Data());
    ASSERT_EQ(S_OK, loadedCommands.Load(&inCommands));
    ASSERT_EQ(1u, loadedCommands.GetTargets().size());
    EXPECT_EQ(33032, loadedCommands.GetTargets().begin()->second->GetCommandId());
    CTestMemStream againCommands;
    ASSERT_EQ(S_OK, loadedCommands.Save(&againCommands, TRUE));
    EXPECT_EQ(savedCommands.Data(), againCommands.Data());
}

TEST_F(RemoteControlTest, DamagedMapChunksAreRefused)
{
    // A count the chunk cannot hold, refused before anything is made.
    CHandChunk huge;
    // Claims 0x10000000 entries in a payload of four bytes. The count has to be checked against
    // the chunk's size before anything is allocated from it.
    const DWORD dwHuge = 0x10000000;
    huge.Put(&dwHuge, 4);
    CRCParamMap params(&set);
    EXPECT_EQ(STG_E_DOCFILECORRUPT, LoadMapChunk(params, huge.Finish(CRCParamMap::kClassId)));
    CRCCommandMap commands;
    EXPECT_EQ(STG_E_DOCFILECORRUPT, LoadMapChunk(commands, huge.Finish(CRCCommandMap::kClassId)));

    // A command row past the table.
    CHandChunk row;
    const DWORD dwOne = 1;
    row.Put(&dwOne, 4);
    // One entry with row 9, while the command table tested above ends at row 6. The twelve zero
    // bytes follow so that the chunk does not simply end after the row.
    row.Put("\x09", 1);
    row.Put("\0\0\0\0\0\0\0\0\0\0\0\0", 12);
    EXPECT_EQ(E_UNEXPECTED, LoadMapChunk(commands, row.Finish(CRCCommandMap::kClassId)));
    EXPECT_TRUE(commands.GetTargets().empty());

    // Another version.
    CMvRCParam* p = nullptr;
    ASSERT_EQ(S_OK, CMvRCParam::Create(&set, GUID_NULL, GUID_NULL, &timer, &p));
    // This target never enters a map, so the test has to delete it itself.
    std::unique_ptr<CMvRCParam> target(p);
    CTestMemStream stream;
    CPersistArchive archive(&stream, TRUE, TRUE);
    EXPECT_EQ(JOV_E_UNKNOWNVERSION, target->PersistData(1, &archive));
    EXPECT_EQ(JOV_E_UNKNOWNVERSION, params.PersistData(1, &archive));
}

TEST_F(RemoteControlTest, TargetsDeletedDuringAFloodAreNeverCalledAfterwards)
{
    std::atomic<bool> stop{false};
    // Sends 0 to 127 over and over: (127 + 1) & 0x7F is 0 again. The controller and channel match
    // the targets below, so a message can meet one just as it is being removed.
    std::thread midi([&] {
        for (DWORD v = 0; !stop.load(); v = (v + 1) & 0x7F)
            host.router.OnShortMsg(RemoteCc(74, static_cast<int>(v), 2), 0, 0);
    });
    CRCParamMap map(&set);
    for (int i = 0; i < 200; ++i)
    {
        // Each round binds a new target under the same handle and then deletes it. Unbinding has
        // to wait out a call already running in the other thread, or that call would go on in a
        // deleted object.
        ASSERT_EQ(S_OK, map.AssignParam(set.first, MakeParamTarget(0).release(), nullptr));
        // Removed without undo entry: the target is deleted at once, mid-flood.
        ASSERT_EQ(S_OK, map.RemoveParam(set.first, nullptr));
    }
    stop = true;
    midi.join();
    EXPECT_EQ(0u, host.router.GetBindingCount());
    GetCommandHistory()->Clear();
}

TEST_F(RemoteControlTest, TheDocumentHoldsItsCommandMapFromInitToCloseAndSavesIt)
{
    // A program without remote control keeps the project's chunk as it stands.
    IRCFactory* pFactory = GetRCFactory();
    SetRCFactory(nullptr);
    CMidiDoc* pPlain = nullptr;
    ASSERT_EQ(S_OK, CMidiDoc::CreateMidiDoc(&pPlain));
    EXPECT_EQ(nullptr, pPlain->GetRCCommandMap());
    EXPECT_EQ(pPlain->GetRemoteControlChunk().AsPersistStreamInit(), pPlain->GetRemoteControlPersist());
    CMidiDoc::ReleaseMidiDoc(&pPlain);

    // Has to come before the document is created, since a document gets its command map at that
    // point.
    CRCParamMap::InstallFactory();
    CMidiDoc* pDoc = nullptr;
    ASSERT_EQ(S_OK, CMidiDoc::CreateMidiDoc(&pDoc));
    auto* pMap = dynamic_cast<CRCCommandMap*>(pDoc->GetRCCommandMap());
    ASSERT_NE(nullptr, pMap);
    CMvRCCommand* pTarget = nullptr;
    ASSERT_EQ(S_OK, CMvRCCommand::Create(&pTarget));
    ASSERT_EQ(S_OK, pTarget->SetCommand(32801));
    ASSERT_EQ(S_OK, pMap->AssignCommand(32801, pTarget, nullptr));
    GetCommandHistory()->Clear();
    EXPECT_EQ(1u, host.router.GetBindingCount());

    // The project's chunk is the map's, and a second document reads it back into its own map.
    CTestMemStream saved;
    ASSERT_EQ(S_OK, pDoc->GetRemoteControlPersist()->Save(&saved, TRUE));
    CMidiDoc* pLoaded = nullptr;
    ASSERT_EQ(S_OK, CMidiDoc::CreateMidiDoc(&pLoaded));
    CTestMemStream in(saved.Data());
    ASSERT_EQ(S_OK, pLoaded->GetRemoteControlPersist()->Load(&in));
    auto* pLoadedMap = dynamic_cast<CRCCommandMap*>(pLoaded->GetRCCommandMap());
    ASSERT_NE(nullptr, pLoadedMap);
    ASSERT_EQ(1u, pLoadedMap->GetTargets().size());
    // Both documents hold a target for the same command, and each has its own binding.
    EXPECT_EQ(2u, host.router.GetBindingCount());

    // Closing a document unbinds its commands: a bound knob no longer fires its command.
    EXPECT_EQ(S_OK, pDoc->Close());
    EXPECT_EQ(nullptr, pDoc->GetRCCommandMap());
    EXPECT_EQ(1u, host.router.GetBindingCount());
    CMidiDoc::ReleaseMidiDoc(&pDoc);
    CMidiDoc::ReleaseMidiDoc(&pLoaded);
    EXPECT_EQ(0u, host.router.GetBindingCount());
    SetRCFactory(pFactory);
}

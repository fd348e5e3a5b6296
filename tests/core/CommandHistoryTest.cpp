/*
 * Drives CCommandHistory, CCommand and CUndoMultiStep with fake steps that write their undos and
 * redos into one shared string, so that the order of replay can be compared as plain text: "-c"
 * for an undone step, "+c" for a redone one. The fixture installs shell hooks that count their
 * calls in a global record, which shows what the history reports to the outside. The tests build
 * commands from such steps, add them to a history and move through it. Several of them make a step
 * fail through a flag that the test can still flip after the step has been handed over.
 */
#include "CCommandHistory.h"
#include "CUndoMultiStep.h"
#include "CoreShellHooks.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    // A step that appends to a shared log and can be told to fail.
    struct CLogStep : public CUndoStep
    {
        // The flag is passed by address, not by value, so a test can let an undo fail first and
        // succeed later on the same step.
        CLogStep(std::string* pLog, char c, bool* pFailUndo = nullptr, bool bThrow = false)
            : m_pLog(pLog), m_c(c), m_pFailUndo(pFailUndo), m_bThrow(bThrow)
        {
        }
        HRESULT Do() override { return S_OK; }
        // A failing call returns or throws before it writes to the log, so the log holds completed
        // undos only.
        HRESULT Undo() override
        {
            if (m_pFailUndo && *m_pFailUndo)
            {
                // A catch clause for long does not accept another integer type, so the cast fixes
                // the type that is thrown.
                if (m_bThrow)
                    throw static_cast<long>(E_ABORT);
                return E_ABORT;
            }
            *m_pLog += '-';
            *m_pLog += m_c;
            return S_OK;
        }
        HRESULT Redo() override
        {
            *m_pLog += '+';
            *m_pLog += m_c;
            return S_OK;
        }
        // The pointers are borrowed. A step's destructor does not touch them, which matters
        // because m_log and the tests' local flags are destroyed before the fixture's m_history.
        std::string* m_pLog;
        char m_c;
        // Null means that the undo succeeds each time.
        bool* m_pFailUndo;
        bool m_bThrow;
    };

    // Builds a command with 0 as its fifth argument; MenuTextsAndPostedRefresh passes a message
    // number there and sees it posted.
    CCommand* NewCommand(const char16_t* name, int hint = 1)
    {
        return new CCommand(name, hint, 1, 1, 0, 0);
    }

    struct HookLog
    {
        int updates = 0;
        LPARAM lastHint = 0;
        int modified = 0;
        int posts = 0;
        UINT lastMessage = 0;
    };
    // Global because the hooks are lambdas without captures, turned into plain function pointers,
    // and so cannot reach the fixture object.
    HookLog g_hooks;

    class CommandHistory : public testing::Test
    {
    protected:
        void SetUp() override
        {
            g_hooks = HookLog();
            // Static, so the table outlives SetUp and its address stays good until TearDown takes
            // it out again.
            static const CoreShellHooks hooks = {
                [](CDocument*, LPARAM hint) {
                    ++g_hooks.updates;
                    g_hooks.lastHint = hint;
                },
                [](CDocument*, BOOL) { ++g_hooks.modified; },
                [](UINT msg, WPARAM, LPARAM) -> BOOL {
                    ++g_hooks.posts;
                    g_hooks.lastMessage = msg;
                    return TRUE;
                },
                [] {},
                [] {},
                [](LPCWSTR, UINT) { return 1; },
            };
            SetCoreShellHooks(&hooks);
            // The hooks ignore their document argument, so the address of an int can stand for a
            // document.
            m_history.SetDocument(reinterpret_cast<CDocument*>(&m_fakeDocument));
        }
        void TearDown() override { SetCoreShellHooks(nullptr); }

        CCommandHistory m_history;
        int m_fakeDocument = 0;
        std::string m_log;
    };
}

TEST_F(CommandHistory, SeveralStepsUndoneAndRedoneInOrder)
{
    CCommand* cmd = NewCommand(u"Edit", 4);
    cmd->AddSubCommand(new CLogStep(&m_log, 'a'));
    cmd->AddSubCommand(new CLogStep(&m_log, 'b'));
    cmd->AddSubCommand(new CLogStep(&m_log, 'c'));
    // A null step is refused without harm to the command: the three steps before it still replay
    // below.
    EXPECT_EQ(E_INVALIDARG, cmd->AddSubCommand(nullptr));
    ASSERT_EQ(S_OK, cmd->Submit(&m_history));
    // One update and one modified call for the whole command, not one for each of its three steps.
    EXPECT_EQ(1, g_hooks.updates);
    EXPECT_EQ(1, g_hooks.modified);

    int hint = 0;
    ASSERT_EQ(S_OK, m_history.Undo(&hint));
    EXPECT_EQ(4, hint);
    EXPECT_EQ("-c-b-a", m_log);
    EXPECT_FALSE(m_history.CanUndo());
    // S_FALSE means there was nothing to undo. It counts as success under SUCCEEDED, so the exact
    // value is compared.
    EXPECT_EQ(S_FALSE, m_history.Undo());
    ASSERT_EQ(S_OK, m_history.Redo());
    EXPECT_EQ("-c-b-a+a+b+c", m_log);
    EXPECT_EQ(S_FALSE, m_history.Redo());
    // A command that has been submitted once cannot be submitted again.
    EXPECT_EQ(E_INVALIDARG, cmd->Submit(&m_history));
}

// A step that fails during undo: the steps undone before it are redone, the position stays,
// and a later undo does not undo any step twice.
TEST_F(CommandHistory, FailingStepRollsBackWithoutUndoingTwice)
{
    // A step may report failure by return value or by exception, and the history must give the
    // same result for both.
    for (bool bThrow : {false, true})
    {
        m_log.clear();
        // A separate history for each round hides nothing from the round before; the fixture's own
        // one stays unused here.
        CCommandHistory history;
        bool fail = true;
        CCommand* cmd = NewCommand(u"Edit");
        cmd->AddSubCommand(new CLogStep(&m_log, 'a'));
        cmd->AddSubCommand(new CLogStep(&m_log, 'b', &fail, bThrow));
        cmd->AddSubCommand(new CLogStep(&m_log, 'c'));
        ASSERT_EQ(S_OK, history.Add(cmd));

        EXPECT_EQ(E_ABORT, history.Undo());
        // Undo runs from the last step: c is undone, b fails and logs nothing, c is redone. Step a
        // is not reached.
        EXPECT_EQ("-c+c", m_log);
        EXPECT_EQ(1, history.GetPosition());
        EXPECT_TRUE(history.CanUndo());

        // With the failure gone the same command undoes completely, and c appears once.
        fail = false;
        m_log.clear();
        ASSERT_EQ(S_OK, history.Undo());
        EXPECT_EQ("-c-b-a", m_log);
        EXPECT_EQ(0, history.GetPosition());
    }
}

namespace
{
    // A step whose redo fails, so a rollback through it cannot succeed.
    struct CNoRedoStep : public CLogStep
    {
        using CLogStep::CLogStep;
        // Writes nothing, so a failed rollback leaves no '+' in the log. Undo is inherited and
        // still works.
        HRESULT Redo() override { return E_FAIL; }
    };
}

// When the rollback itself fails the command no longer matches the document: it is never
// replayed again, and the history, which cannot be trusted any more, is emptied.
TEST_F(CommandHistory, CommandThatCannotBeRolledBackEmptiesTheHistory)
{
    bool fail = true;
    // A healthy command below the broken one shows that the whole history is emptied, not just the
    // command at fault.
    m_history.Add(NewCommand(u"Earlier"));
    CCommand* cmd = NewCommand(u"Broken");
    cmd->AddSubCommand(new CLogStep(&m_log, 'a', &fail));
    cmd->AddSubCommand(new CNoRedoStep(&m_log, 'b'));
    ASSERT_EQ(S_OK, m_history.Add(cmd));
    // Step b is undone, a fails with E_ABORT, then redoing b fails with E_FAIL. The caller gets
    // the first error.
    EXPECT_EQ(E_ABORT, m_history.Undo());
    EXPECT_FALSE(m_history.CanUndo());
    EXPECT_FALSE(m_history.CanRedo());
    // Starts at -1 so that the 0 below must come from GetCount.
    int count = -1;
    m_history.GetCount(&count);
    EXPECT_EQ(0, count);
}

TEST_F(CommandHistory, MultiStepUndoesAsOneAndRollsBackOnFailure)
{
    bool fail = false;
    auto* multi = new CUndoMultiStep;
    multi->AddStep(new CLogStep(&m_log, 'x'));
    multi->AddStep(new CLogStep(&m_log, 'y', &fail));
    multi->AddStep(new CLogStep(&m_log, 'z'));
    CCommand* cmd = NewCommand(u"Multi");
    cmd->AddSubCommand(new CLogStep(&m_log, 'a'));
    cmd->AddSubCommand(multi);
    ASSERT_EQ(S_OK, m_history.Add(cmd));

    fail = true;
    EXPECT_EQ(E_ABORT, m_history.Undo());
    // The multi-step is the command's last step, so it is undone first. It redoes its own z after
    // y fails, and a is left alone.
    EXPECT_EQ("-z+z", m_log);
    fail = false;
    m_log.clear();
    ASSERT_EQ(S_OK, m_history.Undo());
    EXPECT_EQ("-z-y-x-a", m_log);
    m_log.clear();
    ASSERT_EQ(S_OK, m_history.Redo());
    EXPECT_EQ("+a+x+y+z", m_log);
}

// A multi-step whose rollback fails (directly or inside a nested multi-step) breaks the command
// that holds it: the history is emptied instead of a later Undo undoing the inner step twice.
TEST_F(CommandHistory, MultiStepThatCannotBeRolledBackBreaksItsCommand)
{
    for (bool nested : {false, true})
    {
        SCOPED_TRACE(nested ? "nested" : "flat");
        m_log.clear();
        bool fail = false;
        auto* inner = new CUndoMultiStep;
        inner->AddStep(new CLogStep(&m_log, 'x'));
        inner->AddStep(new CLogStep(&m_log, 'y', &fail));
        // Step z is undone first; when y then fails, z cannot be redone and the multi-step is
        // broken.
        inner->AddStep(new CNoRedoStep(&m_log, 'z'));
        CUndoStep* step = inner;
        if (nested)
        {
            auto* outer = new CUndoMultiStep;
            outer->AddStep(new CLogStep(&m_log, 'o'));
            outer->AddStep(inner);
            step = outer;
        }
        // The first round leaves the history empty, so the second can fill it again from the
        // start.
        m_history.Add(NewCommand(u"Earlier"));
        CCommand* cmd = NewCommand(u"Multi");
        cmd->AddSubCommand(new CLogStep(&m_log, 'a'));
        cmd->AddSubCommand(step);
        ASSERT_EQ(S_OK, m_history.Add(cmd));

        fail = true;
        // The break inside the multi-step replaces the E_ABORT of step y, and it comes through the
        // outer multi-step unchanged.
        EXPECT_EQ(UNDO_E_BROKEN, m_history.Undo());
        EXPECT_FALSE(m_history.CanUndo());
        EXPECT_FALSE(m_history.CanRedo());
        // Neither a nor o is undone, since the failure comes before their turn.
        EXPECT_EQ("-z", m_log);
    }

    // A broken multi-step refuses every later replay.
    m_log.clear();
    bool fail = true;
    CUndoMultiStep multi;
    multi.AddStep(new CLogStep(&m_log, 'y', &fail));
    multi.AddStep(new CNoRedoStep(&m_log, 'z'));
    long thrown = 0;
    try
    {
        // A direct call reports the break by throwing a long instead of returning a code.
        multi.Undo();
    }
    catch (long hr)
    {
        thrown = hr;
    }
    EXPECT_EQ(UNDO_E_BROKEN, thrown);
    EXPECT_TRUE(multi.IsBroken());
    // Step y would succeed now, yet the undo still throws, and the unchanged log shows that no
    // step ran.
    fail = false;
    EXPECT_THROW(multi.Undo(), long);
    EXPECT_EQ("-z", m_log);
}

TEST_F(CommandHistory, AddCutsRedoTailAndKeepsDepth)
{
    m_history.SetDepth(3);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(S_OK, m_history.Add(NewCommand(u"C")));
    // The fourth command pushes out the oldest, leaving C, C, D with the position at the end.
    EXPECT_EQ(S_OK, m_history.Add(NewCommand(u"D")));
    int count = 0;
    m_history.GetCount(&count);
    EXPECT_EQ(3, count);
    EXPECT_EQ(3, m_history.GetPosition());
    // Names are indexed from the newest, so 0 is D. Index 3 is past the three commands and gives
    // the text "err".
    EXPECT_EQ(CString(u"D"), m_history.GetCommandName(0));
    EXPECT_EQ(CString(u"err"), m_history.GetCommandName(3));

    m_history.Undo();
    m_history.Undo();
    // Two undos leave the position at 1 of 3. Adding E drops the two undone commands, so 1 + 1 = 2
    // remain.
    ASSERT_EQ(S_OK, m_history.Add(NewCommand(u"E")));
    m_history.GetCount(&count);
    EXPECT_EQ(2, count);
    int redo = -1;
    m_history.GetRedoCount(&redo);
    EXPECT_EQ(0, redo);
    EXPECT_EQ(E_INVALIDARG, m_history.Add(nullptr));
    EXPECT_EQ(E_INVALIDARG, m_history.GetCount(nullptr));
}

TEST_F(CommandHistory, DepthZeroKeepsNewest)
{
    // A depth of 0 still leaves room for one command, the last one added.
    m_history.SetDepth(0);
    m_history.Add(NewCommand(u"A"));
    m_history.Add(NewCommand(u"B"));
    int count = 0;
    m_history.GetCount(&count);
    EXPECT_EQ(1, count);
    EXPECT_EQ(CString(u"B"), m_history.GetCommandName(0));
}

TEST_F(CommandHistory, GoToOrsTheHints)
{
    m_history.Add(NewCommand(u"A", 1));
    m_history.Add(NewCommand(u"B", 2));
    m_history.Add(NewCommand(u"C", 8));
    int hints = 0;
    // The argument is the number of commands left undone, counted from the newest: 3 goes to
    // position 0, and 0 goes back to position 3. The hints combine as 1 | 2 | 8 = 11.
    ASSERT_EQ(S_OK, m_history.GoTo(3, &hints));
    EXPECT_EQ(11, hints);
    EXPECT_EQ(11, g_hooks.lastHint);
    EXPECT_EQ(0, m_history.GetPosition());
    ASSERT_EQ(S_OK, m_history.GoTo(0, &hints));
    EXPECT_EQ(3, m_history.GetPosition());
    // With three commands the valid range is 0 to 3.
    EXPECT_EQ(E_INVALIDARG, m_history.GoTo(4, nullptr));
    EXPECT_EQ(E_INVALIDARG, m_history.GoTo(-1, nullptr));
}

// Shrinking the depth while everything is undone keeps the position inside the list.
TEST_F(CommandHistory, ResizeDropsOldestAndKeepsPositionInRange)
{
    for (const char16_t* name : {u"A", u"B", u"C", u"D"})
        m_history.Add(NewCommand(name));
    m_history.GoTo(4, nullptr);
    ASSERT_EQ(S_OK, m_history.Resize(2));
    int count = 0;
    m_history.GetCount(&count);
    EXPECT_EQ(2, count);
    // Two commands were dropped while the position was already 0, so it must stay there and not
    // become -2.
    EXPECT_EQ(0, m_history.GetPosition());
    EXPECT_TRUE(m_history.CanRedo());
    ASSERT_EQ(S_OK, m_history.Redo());
    ASSERT_EQ(S_OK, m_history.Redo());
    EXPECT_FALSE(m_history.CanRedo());
}

TEST_F(CommandHistory, MenuTextsAndPostedRefresh)
{
    // With no command to name, the space before the tab remains.
    EXPECT_EQ(CString(u"&Undo \tCtrl+Z"), CString(m_history.GetUndoMenuText()));
    m_history.Add(NewCommand(u"Insert Track"));
    EXPECT_EQ(CString(u"&Undo Insert Track\tCtrl+Z"), CString(m_history.GetUndoMenuText()));
    m_history.Undo();
    EXPECT_EQ(CString(u"&Redo Insert Track\tCtrl+Shift+Z"), CString(m_history.GetRedoMenuText()));

    CCommand* posted = new CCommand(u"Tempo", 6, 1, 0, 0x8007, 1);
    // Earlier calls in this test may have raised the counter, so the check compares with this
    // value instead of 0.
    const int updatesBefore = g_hooks.updates;
    ASSERT_EQ(S_OK, m_history.Add(posted));
    // The message takes the place of the direct update call, so the update counter must not move.
    EXPECT_EQ(1, g_hooks.posts);
    EXPECT_EQ(0x8007u, g_hooks.lastMessage);
    EXPECT_EQ(updatesBefore, g_hooks.updates);
    EXPECT_EQ(S_OK, m_history.Reset());
    EXPECT_FALSE(m_history.IsStarted());
    // Reset has already emptied and stopped the history, so Clear reports S_FALSE.
    EXPECT_EQ(S_FALSE, m_history.Clear());
}

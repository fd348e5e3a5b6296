// Pattern instances: ids, lengths and placement edits, persistence, and rendering windows of
// an instance into an event vector compared with hand-worked tables.

#include "CMidiDoc.h"
#include "CPattern.h"
#include "CPatternInstance.h"
#include "CPatternInstanceGroove.h"
#include "IPatternSource.h"
#include "CStoppedTransport.h"
#include "PatternInstanceHooks.h"
#include "PatternTestSupport.h"
#include "TestMemStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <thread>
#include <atomic>
#include <vector>

namespace
{
    // Fields of the packed event record are read by value (never bound to a reference).
    template <typename T>
    T V(T value)
    {
        return value;
    }

    PatternPtr MakePattern(short nId, LONG lDuration, LONG lType = PATTERN_MIDI)
    {
        CPattern* p = nullptr;
        EXPECT_EQ(S_OK, CPattern::Create(nId, lType, &p));
        p->SetDuration(lDuration);
        return PatternPtr(p);
    }

    void Add(CPattern* p, const CNivoEvent& e)
    {
        ASSERT_EQ(S_OK, p->InsertEvent(e, FALSE, nullptr, FALSE, nullptr));
    }

    // One rendered event as the tables write it.
    struct Row
    {
        LONG lTime;
        BYTE bKey;
        DWORD dwDuration;
        bool operator==(const Row& o) const { return lTime == o.lTime && bKey == o.bKey && dwDuration == o.dwDuration; }
    };

    std::ostream& operator<<(std::ostream& os, const Row& r)
    {
        return os << "{" << r.lTime << ", " << int(r.bKey) << ", " << r.dwDuration << "}";
    }

    // Renders [from, to) in windows of the given size; every note as a row.
    template <typename TInstance>
    std::vector<Row> RenderWindows(TInstance& instance, LONG lFrom, LONG lTo, LONG lWindow, float fSwing = 0.0f)
    {
        std::vector<Row> rows;
        std::vector<CNivoEvent> events;
        for (LONG t0 = lFrom; t0 < lTo; t0 += lWindow)
        {
            const LONG t1 = t0 + lWindow < lTo ? t0 + lWindow : lTo;
            events.clear();
            EXPECT_TRUE(SUCCEEDED(instance.RenderEvents(t0, t1, events, fSwing)));
            for (const CNivoEvent& e : events)
            {
                EXPECT_GE(V(e.lTime), t0);
                EXPECT_LT(V(e.lTime), t1);
                if (e.lKind == NIVO_NOTE)
                    rows.push_back(Row{e.lTime, e.note.bKey, e.note.dwDuration});
            }
        }
        return rows;
    }

    // An open document and the document's pattern lookup for the whole test.
    class InstanceTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            s_pPatterns = &m_patterns;
            PatternInstanceHooks hooks{};
            hooks.pfnLookupPattern = [](short nId, CPattern** pp) -> HRESULT {
                *pp = nullptr;
                auto it = s_pPatterns->find(nId);
                if (it == s_pPatterns->end())
                    return E_INVALIDARG;
                *pp = it->second;
                return S_OK;
            };
            SetPatternInstanceHooks(&hooks);
            CMidiDoc::SetOpenDocument(&m_doc);
        }
        void TearDown() override
        {
            CMidiDoc::SetOpenDocument(nullptr);
            SetPatternInstanceHooks(nullptr);
            s_pPatterns = nullptr;
        }

        CPattern* NewPattern(short nId, LONG lDuration, LONG lType = PATTERN_MIDI)
        {
            m_owned.push_back(MakePattern(nId, lDuration, lType));
            m_patterns[nId] = m_owned.back().get();
            return m_owned.back().get();
        }

        static std::map<short, CPattern*>* s_pPatterns;
        CMidiDoc m_doc;
        std::map<short, CPattern*> m_patterns;
        std::vector<PatternPtr> m_owned;
    };
    std::map<short, CPattern*>* InstanceTest::s_pPatterns = nullptr;

    CPatternInstance Placed(CPattern* p, LONG lStart, LONG lEnd, LONG lOffset = 0)
    {
        CPatternInstance instance(p);
        EXPECT_EQ(S_OK, instance.SetStart(lStart));
        EXPECT_EQ(S_OK, instance.SetEnd(lEnd));
        if (lOffset)
        {
            EXPECT_EQ(S_OK, instance.SetOffset(lOffset));
        }
        return instance;
    }
}

// ---------------------------------------------------------------------------------------------
// Ids, lengths, placement edits

TEST_F(InstanceTest, NewIdsCombineTheCounterWithThePatternIdAndSkipIdsInUse)
{
    CPattern* p = NewPattern(7, 960);
    CPatternInstanceBase::SetInstanceCounter(0);
    CPatternInstance first(p);
    EXPECT_EQ(7u, first.GetInstanceId());
    EXPECT_EQ(7, first.GetPatternId());
    EXPECT_EQ(CPatternInstance::kClassId, 0x6006);

    // 65,536 instances later the counter comes round to the first id again: as the first
    // instance still lives, its id is skipped.
    CPatternInstanceBase::SetInstanceCounter(0x10000);
    CPatternInstance wrapped(p);
    EXPECT_EQ((1u << 16) | 7u, wrapped.GetInstanceId());
    EXPECT_EQ(0x10002u, CPatternInstanceBase::GetInstanceCounter());

    // Copies carry the id; copies asked for a new id do not; a freed id is free again.
    {
        CPatternInstance copy(first);
        EXPECT_EQ(first.GetInstanceId(), copy.GetInstanceId());
        CPatternInstance duplicate(first, TRUE);
        EXPECT_NE(first.GetInstanceId(), duplicate.GetInstanceId());
        EXPECT_EQ(7, duplicate.GetPatternId());
        EXPECT_TRUE(CPatternInstanceBase::IsInstanceIdInUse(duplicate.GetInstanceId()));
    }
    const DWORD dwWrapped = wrapped.GetInstanceId();
    wrapped = first;   // assignment takes the id and drops the old one
    EXPECT_FALSE(CPatternInstanceBase::IsInstanceIdInUse(dwWrapped));
    CPatternInstanceBase::SetInstanceCounter(0x10000);
    CPatternInstance again(p);
    EXPECT_EQ(dwWrapped, again.GetInstanceId());
}

TEST_F(InstanceTest, StepPatternLengthsFollowMultiplierAndModifier)
{
    CPattern* p = NewPattern(1, 3840, PATTERN_STEP);
    struct Case
    {
        LONG lMult, lMod, lLength;
    } cases[] = {
        {8, 0, 3840}, {9, 1, 5120}, {9, 0, 7680}, {7, 2, 2880}, {12, 0, 61440}, {5, 0, 480}, {8, 1, 2560},
    };
    for (const Case& c : cases)
    {
        ASSERT_EQ(S_OK, p->SetStepMult(c.lMult));
        ASSERT_EQ(S_OK, p->SetStepMod(c.lMod));
        CPatternInstance instance(p);
        EXPECT_EQ(c.lLength, instance.GetLength()) << c.lMult << "/" << c.lMod;
        EXPECT_EQ(c.lLength, instance.GetEnd());
        EXPECT_EQ(3840, instance.TrackToPatternTicks(instance.GetLength())) << c.lMult << "/" << c.lMod;
    }
}

TEST_F(InstanceTest, PlacementEdits)
{
    CPattern* p = NewPattern(2, 960);
    CPatternInstance instance = Placed(p, 100, 500);
    EXPECT_EQ(S_OK, instance.MoveTo(50));
    EXPECT_EQ(50, instance.GetStart());
    EXPECT_EQ(450, instance.GetEnd());
    EXPECT_EQ(S_OK, instance.MoveTo(300));
    EXPECT_EQ(300, instance.GetStart());
    EXPECT_EQ(700, instance.GetEnd());
    EXPECT_EQ(S_FALSE, instance.MoveTo(300));
    EXPECT_EQ(E_INVALIDARG, instance.MoveTo(-1));
    EXPECT_EQ(E_INVALIDARG, instance.SetEnd(300));

    EXPECT_EQ(S_OK, instance.SetOffsetWrapped(-100));
    EXPECT_EQ(860, instance.GetOffset());
    EXPECT_EQ(E_INVALIDARG, instance.SetOffset(960));
    EXPECT_EQ(860, instance.GetOffset());

    // Trimming the start keeps the content in place.
    ASSERT_EQ(S_OK, instance.SetOffset(0));
    const LONG lBefore = instance.ToPatternTime(500);
    ASSERT_EQ(S_OK, instance.TrimStart(400));
    EXPECT_EQ(lBefore, instance.ToPatternTime(500));
    EXPECT_EQ(860, instance.GetOffset());

    EXPECT_EQ(E_FAIL, instance.SetChannel(16));
    EXPECT_EQ(S_OK, instance.SetChannel(-1));
    EXPECT_EQ(-1, instance.GetChannel());

    p->SetName(u"Bass");
    instance.SetTranspose(3);
    EXPECT_EQ(CString(u"Bass (+3)"), instance.GetDisplayName());
    instance.SetTranspose(-2);
    EXPECT_EQ(CString(u"Bass (-2)"), instance.GetDisplayName());
}

TEST_F(InstanceTest, APatternLengthThatScalesToZeroIsHandledEverywhere)
{
    // Multiplier 5 shifts right by 3: a duration of 4 ticks scales to 0.
    CPattern* p = NewPattern(3, 4, PATTERN_STEP);
    ASSERT_EQ(S_OK, p->SetStepMult(5));
    Add(p, Note(0));
    CPatternInstance instance(p);
    EXPECT_EQ(0, instance.GetLength());
    std::vector<CNivoEvent> events;
    EXPECT_EQ(S_FALSE, instance.RenderEvents(0, 960, events, 0.5f));
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(0, instance.ToPatternTime(500));
    EXPECT_EQ(E_INVALIDARG, instance.SetOffsetWrapped(-100));
    EXPECT_EQ(S_OK, instance.SeekRenderCursor(10));
    CChaseSet set;
    EXPECT_EQ(S_FALSE, instance.ChaseEvents(100, set));

    CPatternInstanceGroove cell(p);
    cell.SetSync(TRUE);
    ASSERT_EQ(S_OK, cell.Trigger(1, 0));
    cell.UpdatePlayState(1000, 100, 1060);
    EXPECT_EQ(0, cell.GetOffset());
    EXPECT_EQ(0, cell.GetLoopPosition());
    EXPECT_EQ(S_FALSE, cell.RenderEvents(100, 1060, events, 0.0f));
}

// ---------------------------------------------------------------------------------------------
// Rendering

TEST_F(InstanceTest, LoopedPatternPlaysEachPassExactlyOnce)
{
    CPattern* p = NewPattern(4, 1920);
    Add(p, Note(0, 120, 60));
    const std::vector<Row> plain = {{0, 60, 120}, {1920, 60, 120}, {3840, 60, 120}, {5760, 60, 120}};
    const std::vector<Row> offset = {{480, 60, 120}, {2400, 60, 120}, {4320, 60, 120}, {6240, 60, 120}};
    for (LONG lWindow : {960, 500, 7680, 1})
    {
        CPatternInstance a = Placed(p, 0, 7680);
        EXPECT_EQ(plain, RenderWindows(a, 0, 7680, lWindow)) << lWindow;
        CPatternInstance b = Placed(p, 0, 7680, 480);
        EXPECT_EQ(offset, RenderWindows(b, 0, 7680, lWindow)) << lWindow;
    }
}

TEST_F(InstanceTest, WindowBoundsEndCutTransposeAndChannel)
{
    CPattern* p = NewPattern(5, 1920);
    Add(p, Note(0, 100, 125));
    Add(p, Note(960, 100, 3));
    Add(p, Note(1800, 960, 64));
    Add(p, Controller(1000, 7, 100));
    CPatternInstance instance = Placed(p, 0, 2000);
    instance.SetTranspose(5);
    ASSERT_EQ(S_OK, instance.SetChannel(9));

    std::vector<CNivoEvent> events;
    ASSERT_EQ(S_OK, instance.RenderEvents(0, 960, events, 0.0f));   // 960 is the window end
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(127, V(events[0].note.bKey));   // 125 + 5, held at 127
    EXPECT_EQ(9, V(events[0].bChannel));

    events.clear();
    ASSERT_EQ(S_OK, instance.RenderEvents(960, 2000, events, 0.0f));   // 960 is the window start
    ASSERT_EQ(4u, events.size());
    EXPECT_EQ(960, V(events[0].lTime));
    EXPECT_EQ(8, V(events[0].note.bKey));
    EXPECT_EQ(NIVO_CONTROLLER, V(events[1].lKind));
    EXPECT_EQ(9, V(events[1].bChannel));
    EXPECT_EQ(1800, V(events[2].lTime));
    EXPECT_EQ(200u, V(events[2].note.dwDuration));   // cut at the instance end
    EXPECT_EQ(1920, V(events[3].lTime));             // the second pass begins before the end
    EXPECT_EQ(80u, V(events[3].note.dwDuration));
}

TEST_F(InstanceTest, SwingMovesOffBeatsOnceAcrossWindows)
{
    CPattern* p = NewPattern(6, 960);
    ASSERT_EQ(S_OK, p->SetSwing(2));   // grid 480: off-beats between 160 and 320 move
    for (LONG t : {0, 240, 400, 720})
        Add(p, Note(t, 60, 60));
    // 240 -> 240 + (320 - 240) x 0.5; 720 -> 720 + (800 - 720) x 0.5.
    const std::vector<Row> expected = {{0, 60, 60}, {280, 60, 60}, {400, 60, 60}, {760, 60, 60},
                                       {960, 60, 60}, {1240, 60, 60}, {1360, 60, 60}, {1720, 60, 60}};
    for (LONG lWindow : {960, 260, 250, 41})
    {
        CPatternInstance instance = Placed(p, 0, 1920);
        EXPECT_EQ(expected, RenderWindows(instance, 0, 1920, lWindow, 0.5f)) << lWindow;
    }
    // Without a swing amount nothing moves.
    CPatternInstance straight = Placed(p, 0, 960);
    const std::vector<Row> plain = {{0, 60, 60}, {240, 60, 60}, {400, 60, 60}, {720, 60, 60}};
    EXPECT_EQ(plain, RenderWindows(straight, 0, 960, 960, 0.0f));
}

TEST_F(InstanceTest, StepGateAndFlam)
{
    CPattern* p = NewPattern(8, 960, PATTERN_STEP);   // four steps of 240
    struct Case
    {
        const char* name;
        BYTE bPatternGate;
        BYTE bNoteGate;
        DWORD dwDuration;
        DWORD dwExpected;
    } cases[] = {
        {"pattern gate", 120, 240, 240, 120},
        {"the note's own gate", 255, 60, 240, 60},
        {"note gated above a step", 120, 250, 240, 241},
        {"longer note keeps its rest", 120, 240, 480, 360},
        {"zero gate is one tick", 0, 0, 240, 1},
    };
    for (const Case& c : cases)
    {
        p->Clear(FALSE, nullptr);
        ASSERT_EQ(S_OK, p->SetStepGate(c.bPatternGate));
        CNivoEvent note = Note(240, c.dwDuration, 60);
        note.note.bGate = c.bNoteGate;
        Add(p, note);
        CPatternInstance instance = Placed(p, 0, 960);
        const std::vector<Row> expected = {{240, 60, c.dwExpected}};
        EXPECT_EQ(expected, RenderWindows(instance, 0, 960, 960)) << c.name;
    }

    // Flam: a flagged note at step 0 sounds again 120 ticks later with the same gated length,
    // also when the window ends between the two, and the multiplier scales the flam.
    p->Clear(FALSE, nullptr);
    ASSERT_EQ(S_OK, p->SetStepGate(120));
    ASSERT_EQ(S_OK, p->SetStepFlam(120));
    CNivoEvent flam = Note(0, 240, 60);
    flam.note.bFlam = 1;
    Add(p, flam);
    Add(p, Note(480, 240, 62));
    const std::vector<Row> expected = {{0, 60, 120}, {120, 60, 120}, {480, 62, 120}};
    for (LONG lWindow : {960, 100, 120, 7})
    {
        CPatternInstance instance = Placed(p, 0, 960);
        EXPECT_EQ(expected, RenderWindows(instance, 0, 960, lWindow)) << lWindow;
    }
    ASSERT_EQ(S_OK, p->SetStepMult(9));   // steps of 480
    CPatternInstance doubled = Placed(p, 0, 1920);
    const std::vector<Row> scaled = {{0, 60, 240}, {240, 60, 240}, {960, 62, 240}};
    EXPECT_EQ(scaled, RenderWindows(doubled, 0, 1920, 960));
}

TEST_F(InstanceTest, StepSwingWithLongStepsStaysDefined)
{
    // Multipliers 10 to 12 give swing exponents 0 to -2: the grid keeps doubling (7,680 ticks
    // for 12) instead of shifting by a negative count.
    CPattern* p = NewPattern(9, 480, PATTERN_STEP);   // two steps
    ASSERT_EQ(S_OK, p->SetSwing(3));
    Add(p, Note(0, 240, 60));
    Add(p, Note(240, 240, 61));
    struct Case
    {
        LONG lMult;
        LONG lStep;
    } cases[] = {{8, 240}, {10, 960}, {11, 1920}, {12, 3840}};
    for (const Case& c : cases)
    {
        ASSERT_EQ(S_OK, p->SetStepMult(c.lMult));
        CPatternInstance instance = Placed(p, 0, 2 * c.lStep);
        const std::vector<Row> rows = RenderWindows(instance, 0, 2 * c.lStep, 960, 1.0f);
        ASSERT_EQ(2u, rows.size()) << c.lMult;
        EXPECT_EQ(0, rows[0].lTime);
        // The off-beat step moves to two thirds of the two-step grid.
        EXPECT_EQ(c.lStep * 4 / 3, rows[1].lTime) << c.lMult;
    }
}

TEST_F(InstanceTest, RenderNeedsAnOpenDocumentAndNeverWaitsForThePattern)
{
    CPattern* p = NewPattern(10, 960);
    Add(p, Note(0));
    CPatternInstance instance = Placed(p, 0, 960);
    std::vector<CNivoEvent> events;
    CMidiDoc::SetOpenDocument(nullptr);
    EXPECT_EQ(E_UNEXPECTED, instance.RenderEvents(0, 960, events, 0.0f));
    EXPECT_TRUE(events.empty());
    CMidiDoc::SetOpenDocument(&m_doc);

    // An editor holds the pattern's lock: the window renders nothing and returns at once.
    std::atomic<int> stage{0};
    std::thread editor([&] {
        EnterCriticalSection(p->GetLock());
        stage = 1;
        while (stage != 2)
            std::this_thread::yield();
        LeaveCriticalSection(p->GetLock());
    });
    while (stage != 1)
        std::this_thread::yield();
    EXPECT_EQ(S_FALSE, instance.RenderEvents(0, 960, events, 0.0f));
    EXPECT_TRUE(events.empty());
    stage = 2;
    editor.join();
    EXPECT_EQ(S_OK, instance.RenderEvents(0, 960, events, 0.0f));
    EXPECT_EQ(1u, events.size());
}

TEST_F(InstanceTest, SeekingPlacesTheCursorInTheLoop)
{
    CPattern* p = NewPattern(11, 960);
    for (LONG t : {0, 240, 480, 720})
        Add(p, Note(t, 60, static_cast<BYTE>(60 + t / 240)));
    CPatternInstance instance = Placed(p, 0, 3840, 240);
    ASSERT_EQ(S_OK, instance.SeekRenderCursor(2000));
    // Offset 240 puts the pattern's time zero at 240 + n x 960. Pattern time at 2,000:
    // (2000 - 240 + 960) mod 960 = 800: no event at or after it, so the cursor is past the
    // last event, and the next pass starts at 2,160.
    EXPECT_EQ(4, instance.GetRenderCursor());
    const std::vector<Row> expected = {{2160, 60, 60}, {2400, 61, 60}, {2640, 62, 60}, {2880, 63, 60}};
    EXPECT_EQ(expected, RenderWindows(instance, 2000, 3000, 500));
    ASSERT_EQ(S_OK, instance.SeekRenderCursor(0));
    EXPECT_EQ(0, instance.GetRenderCursor());
}

TEST_F(InstanceTest, ChaseKeepsTheLatestValueOfEveryTarget)
{
    CPattern* p = NewPattern(12, 960);
    Add(p, Controller(100, 7, 10));
    CNivoEvent patch(NIVO_PATCH);
    patch.lTime = 200;
    patch.patch.bPatch = 5;
    Add(p, patch);
    Add(p, Controller(500, 7, 20));
    Add(p, Controller(600, 10, 64));
    Add(p, Note(50));
    CPatternInstance instance = Placed(p, 0, 7680);
    CChaseSet set;
    ASSERT_EQ(S_OK, instance.ChaseEvents(1200, set));
    // Second pass: controller 7 = 10 at 1,060 (the first-pass 20 is older), the patch at
    // 1,160; controller 10 only from the first pass at 600.
    ASSERT_EQ(3u, set.size());
    std::map<LONG, LONG> byKind;
    for (const CNivoEvent& e : set)
    {
        if (e.lKind == NIVO_CONTROLLER && e.controller.bNumber == 7)
        {
            EXPECT_EQ(1060, V(e.lTime));
            EXPECT_EQ(10, V(e.controller.bValue));
        }
        else if (e.lKind == NIVO_CONTROLLER)
        {
            EXPECT_EQ(600, V(e.lTime));
        }
        else
        {
            EXPECT_EQ(NIVO_PATCH, V(e.lKind));
            EXPECT_EQ(1160, V(e.lTime));
        }
    }
    // A chase far into a long placement gives the same values at the same phase.
    CPatternInstance longer = Placed(p, 0, 0x7FFFFFF0);
    CChaseSet far;
    ASSERT_EQ(S_OK, longer.ChaseEvents(960 * 100000 + 240, far));
    ASSERT_EQ(3u, far.size());
    for (const CNivoEvent& e : far)
        EXPECT_LE(V(e.lTime), 960 * 100000 + 240);
}

// ---------------------------------------------------------------------------------------------
// Persistence

namespace
{
    struct TestSource : IPatternSource
    {
        HRESULT GetPatternForLoad(short nId, CPattern** pp) override
        {
            ++nCalls;
            nLastId = nId;
            *pp = pPattern;
            return pPattern ? S_OK : E_ABORT;
        }
        CPattern* pPattern = nullptr;
        int nCalls = 0;
        short nLastId = 0;
    };

    // Overwrites a 32-bit or 16-bit field of a saved chunk: the first place where the chunk
    // differs from one saved with only that field changed in its lowest byte, which comes first.
    // (A search for the field's value could meet it first in the instance's id, which the tests
    // before in the process move on.)
    template <typename T>
    void Patch(std::vector<BYTE>& bytes, const std::vector<BYTE>& changed, T to)
    {
        ASSERT_EQ(bytes.size(), changed.size());
        const auto differs = std::mismatch(bytes.begin(), bytes.end(), changed.begin());
        ASSERT_NE(bytes.end(), differs.first) << "the field is not saved";
        const size_t offset = static_cast<size_t>(differs.first - bytes.begin());
        ASSERT_LE(offset + sizeof(T), bytes.size());
        std::memcpy(&bytes[offset], &to, sizeof(T));
    }
}

TEST_F(InstanceTest, PersistenceRoundTripAndDamagedValues)
{
    CPattern* p = NewPattern(13, 960);
    CPatternInstance instance = Placed(p, 1000, 5000, 480);
    instance.SetTranspose(-3);
    ASSERT_EQ(S_OK, instance.SetChannel(4));
    instance.SetSelected(TRUE);
    CTestMemStream stream;
    ASSERT_EQ(S_OK, instance.Save(&stream, TRUE));

    std::vector<BYTE> bytes = stream.Data();
    // The same instance saved with another offset, and with another channel.
    auto savedWith = [&](auto change, auto undo) {
        change();
        CTestMemStream other;
        EXPECT_EQ(S_OK, instance.Save(&other, TRUE));
        undo();
        return other.Data();
    };
    const std::vector<BYTE> otherOffset = savedWith([&] { instance.SetOffset(481); }, [&] { instance.SetOffset(480); });
    const std::vector<BYTE> otherChannel = savedWith([&] { EXPECT_EQ(S_OK, instance.SetChannel(5)); },
                                                     [&] { EXPECT_EQ(S_OK, instance.SetChannel(4)); });
    {
        CTestMemStream copy(bytes);
        CPatternInstance loaded;
        ASSERT_EQ(S_OK, loaded.Load(&copy));
        EXPECT_EQ(instance.GetInstanceId(), loaded.GetInstanceId());
        EXPECT_EQ(p, loaded.GetPattern());
        EXPECT_EQ(1000, loaded.GetStart());
        EXPECT_EQ(5000, loaded.GetEnd());
        EXPECT_EQ(480, loaded.GetOffset());
        EXPECT_EQ(-3, loaded.GetTranspose());
        EXPECT_EQ(4, loaded.GetChannel());
        EXPECT_TRUE(loaded.IsSelected());
        EXPECT_EQ(-1, loaded.GetRenderCursor());
    }
    {
        // A channel above 15 reads as no override; an offset beyond the length is wrapped.
        std::vector<BYTE> damaged = bytes;
        Patch<LONG>(damaged, otherOffset, 480 + 960 * 5);
        Patch<SHORT>(damaged, otherChannel, 99);
        CTestMemStream copy(damaged);
        CPatternInstance loaded;
        ASSERT_EQ(S_OK, loaded.Load(&copy));
        EXPECT_EQ(-1, loaded.GetChannel());
        EXPECT_EQ(480, loaded.GetOffset());
    }
    {
        // A pattern the document does not hold is asked from the source; its failure is returned.
        m_patterns.erase(13);
        TestSource source;
        CTestMemStream copy(bytes);
        CPatternInstance loaded;
        EXPECT_EQ(E_INVALIDARG, loaded.SetPatternSource(nullptr));
        ASSERT_EQ(S_OK, loaded.SetPatternSource(&source));
        EXPECT_EQ(E_ABORT, loaded.Load(&copy));
        EXPECT_EQ(13, source.nLastId);
        source.pPattern = p;
        CTestMemStream again(bytes);
        EXPECT_EQ(S_OK, loaded.Load(&again));
        EXPECT_EQ(p, loaded.GetPattern());
    }
    CPatternInstance empty;
    CTestMemStream nowhere;
    EXPECT_EQ(E_UNEXPECTED, empty.Save(&nowhere, TRUE));
}

// ---------------------------------------------------------------------------------------------
// Groove cells

namespace
{
    struct TriggerRecord
    {
        DWORD dwId;
        LONG lTime;
        LONG lStart;
    };
    std::vector<TriggerRecord> g_triggers;
    LONG g_lCurrentTick = 0;
    BOOL g_bPlaying = FALSE;

    // The transport the groove cells see: its play flag and current tick are the test's.
    class CCellTransport : public CStoppedTransport
    {
    public:
        BOOL IsPlaying() override { return g_bPlaying; }
        LONG GetCurrentTick() override { return g_lCurrentTick; }
    };
    CCellTransport g_cellTransport;
}

TEST_F(InstanceTest, GrooveCellLaunchesPlaysOnceAndStops)
{
    PatternInstanceHooks hooks = GetPatternInstanceHooks();
    hooks.pfnQueueTrigger = [](DWORD dwId, LONG lTime, LONG lStart) { g_triggers.push_back({dwId, lTime, lStart}); };
    hooks.pfnSnapTriggerTime = [](LONG t) -> LONG { return (t + 959) / 960 * 960; };   // next beat
    SetPatternInstanceHooks(&hooks);
    SetAudioTransport(&g_cellTransport);
    g_triggers.clear();

    CPattern* p = NewPattern(14, 960);
    Add(p, Note(0, 100, 60));
    Add(p, Note(480, 100, 62));
    CPatternInstanceGroove cell(p);
    cell.SetLoopMode(CPatternInstanceGroove::LOOP_ONCE);
    EXPECT_TRUE(cell.IsIdle());
    ASSERT_EQ(S_OK, cell.Trigger(1, 0));
    EXPECT_TRUE(cell.IsActive());

    // Launched at 100: waits for the next beat, plays one pass, then stops.
    EXPECT_EQ(960, cell.UpdatePlayState(1000, 100, 500));
    EXPECT_TRUE(cell.IsWaiting());
    ASSERT_EQ(1u, g_triggers.size());
    EXPECT_EQ(960, g_triggers[0].lTime);
    EXPECT_EQ(1, g_triggers[0].lStart);
    EXPECT_EQ(1820, cell.GetRemaining());   // 960 + 960 - 100

    std::vector<Row> rows;
    std::vector<CNivoEvent> events;
    for (LONG t0 = 500; t0 < 3000 && cell.GetTriggerRequest(); t0 += 500)
    {
        cell.UpdatePlayState(1000, t0, t0 + 500);
        if (!cell.GetTriggerRequest())
            break;
        events.clear();
        ASSERT_TRUE(SUCCEEDED(cell.RenderEvents(t0, t0 + 500, events, 0.0f)));
        for (const CNivoEvent& e : events)
            rows.push_back(Row{e.lTime, e.note.bKey, e.note.dwDuration});
    }
    const std::vector<Row> expected = {{960, 60, 100}, {1440, 62, 100}};
    EXPECT_EQ(expected, rows);
    EXPECT_TRUE(cell.IsIdle());
    EXPECT_EQ(0u, cell.GetTriggerRequest());
    ASSERT_FALSE(g_triggers.empty());
    EXPECT_EQ(0, g_triggers.back().lStart);

    // Released while the transport is stopped: stopped at once ten ticks before the position.
    g_lCurrentTick = 5000;
    ASSERT_EQ(S_OK, cell.Trigger(1, 0));
    ASSERT_EQ(S_OK, cell.Trigger(0, 0));
    EXPECT_TRUE(cell.IsIdle());
    EXPECT_EQ(4990, g_triggers.back().lTime);
    EXPECT_EQ(0, g_triggers.back().lStart);

    SetPatternInstanceHooks(nullptr);
    SetAudioTransport(nullptr);
}

TEST_F(InstanceTest, GrooveCellPersistence)
{
    CPattern* p = NewPattern(15, 960);
    CPatternInstanceGroove cell(p);
    cell.SetSlot(3);
    cell.SetLoopMode(CPatternInstanceGroove::LOOP_ONCE);
    cell.SetSync(TRUE);
    cell.SetTranspose(2);
    CTestMemStream stream;
    ASSERT_EQ(S_OK, cell.Save(&stream, TRUE));
    CTestMemStream copy(stream.Data());
    CPatternInstanceGroove loaded;
    ASSERT_EQ(S_OK, loaded.Load(&copy));
    EXPECT_EQ(cell.GetInstanceId(), loaded.GetInstanceId());
    EXPECT_EQ(p, loaded.GetPattern());
    EXPECT_EQ(3, loaded.GetSlot());
    EXPECT_EQ(CPatternInstanceGroove::LOOP_ONCE, loaded.GetLoopMode());
    EXPECT_TRUE(loaded.GetSync());
    EXPECT_EQ(2, loaded.GetTranspose());
    EXPECT_EQ(CPatternInstanceGroove::kClassId, 0x6025);
}

TEST_F(InstanceTest, GrooveCellSyncRetriggerAndSnappedStop)
{
    PatternInstanceHooks hooks = GetPatternInstanceHooks();
    hooks.pfnQueueTrigger = [](DWORD dwId, LONG lTime, LONG lStart) { g_triggers.push_back({dwId, lTime, lStart}); };
    hooks.pfnSnapTriggerTime = [](LONG t) -> LONG { return (t + 959) / 960 * 960; };
    SetPatternInstanceHooks(&hooks);
    SetAudioTransport(&g_cellTransport);
    g_triggers.clear();
    g_bPlaying = TRUE;

    CPattern* p = NewPattern(16, 1920);
    Add(p, Note(0, 100, 60));
    CPatternInstanceGroove cell(p);
    cell.SetSync(TRUE);
    ASSERT_EQ(S_OK, cell.Trigger(1, 0));
    // Launched at 2,880 (on the grid): playing at once, in phase with the song: the pattern's
    // time zero stays on multiples of 1,920, so the note sounds at 3,840.
    EXPECT_EQ(CPatternInstance::kUnbounded, cell.UpdatePlayState(1000, 2880, 2960));
    EXPECT_TRUE(cell.IsPlaying());
    EXPECT_EQ(960, cell.GetOffset());
    EXPECT_EQ(CPatternInstance::kUnbounded, cell.GetEnd());
    std::vector<Row> rows;
    std::vector<CNivoEvent> events;
    for (LONG t0 = 2880; t0 < 5760; t0 += 480)
    {
        cell.UpdatePlayState(1000, t0, t0 + 480);
        events.clear();
        ASSERT_TRUE(SUCCEEDED(cell.RenderEvents(t0, t0 + 480, events, 0.0f)));
        for (const CNivoEvent& e : events)
            rows.push_back(Row{e.lTime, e.note.bKey, e.note.dwDuration});
    }
    const std::vector<Row> inPhase = {{3840, 60, 100}};
    EXPECT_EQ(inPhase, rows);
    g_lCurrentTick = 3900;
    EXPECT_EQ(60, cell.GetLoopPosition());   // 60 ticks after the note at pattern time 0

    // A second trigger without sync is a retrigger at the next grid point.
    cell.SetSync(FALSE);
    ASSERT_EQ(S_OK, cell.Trigger(1, 0));
    EXPECT_EQ(CPatternInstanceGroove::STATE_RETRIGGER, cell.GetPlayState());
    cell.UpdatePlayState(1000, 5800, 6200);
    EXPECT_TRUE(cell.IsWaiting());
    EXPECT_EQ(6720, cell.GetPendingRetrigger());
    cell.UpdatePlayState(1000, 6200, 6600);
    EXPECT_EQ(6720, cell.GetPendingRetrigger());   // not reached by this window
    EXPECT_EQ(2880, cell.GetStart());
    cell.UpdatePlayState(1000, 6600, 7000);
    EXPECT_EQ(6720, cell.GetStart());
    EXPECT_EQ(-1, cell.GetPendingRetrigger());
    EXPECT_EQ(1, g_triggers.back().lStart);
    EXPECT_EQ(6720, g_triggers.back().lTime);

    // A release with a stop value while playing stops at the next grid point.
    cell.UpdatePlayState(1000, 7000, 7400);
    EXPECT_TRUE(cell.IsPlaying());
    ASSERT_EQ(S_OK, cell.Trigger(0, 1));
    EXPECT_EQ(CPatternInstanceGroove::STATE_STOP_REQUESTED, cell.GetPlayState());
    EXPECT_EQ(280, cell.UpdatePlayState(1000, 7400, 7800));   // end 7,680
    EXPECT_TRUE(cell.IsStopping());
    EXPECT_EQ(7680, cell.GetEnd());
    cell.UpdatePlayState(1000, 7800, 8200);
    EXPECT_TRUE(cell.IsIdle());
    EXPECT_EQ(7680, g_triggers.back().lTime);
    EXPECT_EQ(0, g_triggers.back().lStart);

    g_bPlaying = FALSE;
    g_lCurrentTick = 0;
    SetPatternInstanceHooks(nullptr);
    SetAudioTransport(nullptr);
}

TEST_F(InstanceTest, PlacementEventStandsForTheInstance)
{
    CPattern* p = NewPattern(17, 960);
    p->SetTriggerKey(36);
    CPatternInstance instance = Placed(p, 1920, 3840);
    const CNivoEvent& withLength = instance.GetPlacementEvent(TRUE);
    EXPECT_EQ(1920, V(withLength.lTime));
    EXPECT_EQ(36, V(withLength.note.bKey));
    EXPECT_EQ(100, V(withLength.note.bVelocity));
    EXPECT_EQ(1920u, V(withLength.note.dwDuration));
    EXPECT_EQ(0u, V(instance.GetPlacementEvent(FALSE).note.dwDuration));
    ASSERT_EQ(S_OK, instance.SetChannel(5));
    EXPECT_EQ(5, V(instance.GetPlacementEvent(TRUE).bChannel));
    ASSERT_EQ(S_OK, instance.SetChannel(-1));
    EXPECT_EQ(0, V(instance.GetPlacementEvent(TRUE).bChannel));
    EXPECT_TRUE(instance.HasTriggerKey());

    CPatternInstanceGroove cell(p);
    cell.SetRange(960, 2880, 0, CPatternInstance::kUnbounded);
    EXPECT_EQ(960, V(cell.GetPlacementEvent(TRUE).lTime));
    EXPECT_EQ(1920u, V(cell.GetPlacementEvent(TRUE).note.dwDuration));
    EXPECT_TRUE(cell.Contains(2880));   // a cell's end counts as inside
    EXPECT_FALSE(instance.Contains(3840));
    EXPECT_TRUE(instance.Overlaps(3000, 5000));
    EXPECT_FALSE(instance.Overlaps(3840, 5000));
}

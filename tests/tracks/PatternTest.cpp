/*
 * Checks the pattern class through its public interface: how its event list stays sorted, what its
 * setters accept, how it saves and loads, and how edits are undone. Patterns are made by one
 * factory helper and held in owning pointers, so an id is taken only while its pointer lives. The
 * persistence tests share one filled pattern, save it to a memory stream and then overwrite chosen
 * bytes before loading. Tests that need a document register a counting stub as the open one and
 * must unregister it before it goes out of scope. The undo tests work either through the shared
 * command history or through a multi-step object owned by the test.
 */
#include "CCommandHistory.h"
#include "CMidiDoc.h"
#include "CPattern.h"
#include "CUndoMap.h"
#include "CUndoSetPatternAttributeStep.h"
#include "CUndoSetPatternDurationStep.h"
#include "PatternTestSupport.h"
#include "TestMemStream.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace
{
    // The returned PatternPtr owns the pattern. If creation fails, the failure is recorded and the
    // pointer comes back null, so the calling test would then dereference null.
    PatternPtr MakePattern(short id, LONG type = PATTERN_MIDI)
    {
        CPattern* p = nullptr;
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and so don't
        // compile in a function that returns one.
        EXPECT_EQ(S_OK, CPattern::Create(id, type, &p));
        return PatternPtr(p);
    }

    class CTestDoc : public CMidiDoc
    {
    public:
        HRESULT InvalidateInstancesOfPattern(short id) override
        {
            ++nInvalidations;
            nLastId = id;
            return S_OK;
        }
        void SetSongLength(int n) { m_nSongLength = n; }
        int nInvalidations = 0;
        short nLastId = 0;
    };
}

TEST(Pattern, NotesSortBeforeControllersAtOneTimeInEitherOrder)
{
    for (bool noteFirst : {true, false})
    {
        PatternPtr p = MakePattern(1);
        if (noteFirst)
        {
            p->InsertEvent(Note(100), FALSE, nullptr, FALSE, nullptr);
            p->InsertEvent(Controller(100, 7, 1), FALSE, nullptr, FALSE, nullptr);
        }
        else
        {
            p->InsertEvent(Controller(100, 7, 1), FALSE, nullptr, FALSE, nullptr);
            p->InsertEvent(Note(100), FALSE, nullptr, FALSE, nullptr);
        }
        ASSERT_EQ(2, p->GetEventCount());
        // EXPECT_EQ binds its arguments by const reference; the unary plus passes a temporary copy
        // of the value instead of a reference into the event.
        EXPECT_EQ(NIVO_NOTE, +(*p)[0].lKind);
    }
}

// The list grows as follows: note 300; controller 50 before it; wheel 50 at index 1, behind the
// controller that came first; note 0 at index 0. The final order is note 0, controller 50, wheel
// 50, note 300.
TEST(Pattern, InsertionKeepsTimeOrderAndArrivalOrderOfOtherKinds)
{
    PatternPtr p = MakePattern(1);
    int index = -1;
    CNivoEvent wheel(NIVO_WHEEL);
    wheel.lTime = 50;
    p->InsertEvent(Note(300), FALSE, nullptr, FALSE, &index);
    p->InsertEvent(Controller(50, 1, 0), FALSE, nullptr, FALSE, &index);
    p->InsertEvent(wheel, FALSE, nullptr, FALSE, &index);
    EXPECT_EQ(1, index);   // after the equivalent controller
    p->InsertEvent(Note(0), FALSE, nullptr, FALSE, &index);
    EXPECT_EQ(0, index);
    EXPECT_TRUE(p->IsSortedByTime());
    EXPECT_EQ(NIVO_CONTROLLER, +(*p)[1].lKind);
    EXPECT_EQ(NIVO_WHEEL, +(*p)[2].lKind);
}

TEST(Pattern, ReplaceSameReplacesInPlace)
{
    PatternPtr p = MakePattern(1);
    p->InsertEvent(Note(100), FALSE, nullptr, FALSE, nullptr);
    p->InsertEvent(Controller(100, 7, 10), FALSE, nullptr, FALSE, nullptr);
    p->InsertEvent(Controller(200, 7, 10), FALSE, nullptr, FALSE, nullptr);
    int index = -1;
    // TRUE asks for replacement. The match needs the same time as well as the same controller
    // number: the list is note 100, controller 100, controller 200, and only index 1 changes, from
    // value 10 to 99, while the count stays at 3.
    ASSERT_EQ(S_OK, p->InsertEvent(Controller(100, 7, 99), FALSE, nullptr, TRUE, &index));
    EXPECT_EQ(1, index);
    EXPECT_EQ(3, p->GetEventCount());
    EXPECT_EQ(99, (*p)[1].controller.bValue);
    // Another channel is another event.
    p->InsertEvent(Controller(100, 7, 5, 1), FALSE, nullptr, TRUE, nullptr);
    EXPECT_EQ(4, p->GetEventCount());
}

TEST(Pattern, RangesAndQueries)
{
    PatternPtr p = MakePattern(1);
    // Five notes of length 10 at indexes 0 to 4, with keys 1 to 5 (50 / 50 = 1 up to 250 / 50 =
    // 5).
    for (LONG t : {50, 100, 150, 200, 250})
        p->InsertEvent(Note(t, 10, static_cast<BYTE>(t / 50)), FALSE, nullptr, FALSE, nullptr);
    std::vector<int> found;
    ASSERT_EQ(S_OK, p->FindEventsInRange(100, 200, &found, nullptr, nullptr));
    // The end of the range is exclusive here: the notes at 100 and 150 are found, the one at 200
    // is not.
    EXPECT_EQ((std::vector<int>{1, 2}), found);
    EXPECT_EQ(E_INVALIDARG, p->FindEventsInRange(0, 1, &found, nullptr, nullptr));
    EXPECT_EQ(E_POINTER, p->FindEventsInRange(0, 1, nullptr, nullptr, nullptr));
    // The same half-open rule: 250 as the end doesn't count the note at 250, while 200 as the
    // start does count the note at 200.
    EXPECT_TRUE(p->HasNoEventsInRange(201, 250));
    EXPECT_FALSE(p->HasNoEventsInRange(200, 201));

    // Unlike the search above, clearing includes the end time. The notes at 100, 150 and 200 all
    // go, which leaves only those at 50 and 250.
    ASSERT_EQ(S_OK, p->ClearRange(100, 200, nullptr, FALSE, nullptr));
    ASSERT_EQ(2, p->GetEventCount());
    EXPECT_EQ(50, (*p)[0].lTime);
    EXPECT_EQ(250, (*p)[1].lTime);

    CNivoEvent out;
    // Two events are left, so index 2 is one past the last.
    EXPECT_EQ(E_INVALIDARG, p->CopyEventAt(2, &out));
    EXPECT_EQ(E_INVALIDARG, p->Remove(2));
    EXPECT_EQ(E_POINTER, p->Get(0, nullptr));
    PatternPtr empty = MakePattern(2);
    // An empty pattern answers S_FALSE, which is a success code, so callers that test only with
    // SUCCEEDED would take the untouched output for a real event.
    EXPECT_EQ(S_FALSE, empty->CopyEventAt(0, &out));
    std::vector<int> selected;
    EXPECT_EQ(S_FALSE, empty->GetSelectedEventIndexes(&selected, nullptr));
}

// A note covers the notes of its own key that start within its span, start included and end
// excluded. Note(100, 100, 60) spans 100 to 200: it takes out the key 60 note at 100, spares the
// one at 150 because its key is 61, and spares the one at 200 because that starts just as the span
// ends. A controller covers nothing and gives S_FALSE.
TEST(Pattern, DeleteCoveredNotes)
{
    PatternPtr p = MakePattern(1);
    p->InsertEvent(Note(0, 10, 60), FALSE, nullptr, FALSE, nullptr);
    p->InsertEvent(Note(100, 10, 60), FALSE, nullptr, FALSE, nullptr);
    p->InsertEvent(Note(150, 10, 61), FALSE, nullptr, FALSE, nullptr);
    p->InsertEvent(Note(200, 10, 60), FALSE, nullptr, FALSE, nullptr);
    EXPECT_EQ(S_FALSE, p->DeleteCoveredEvents(Controller(0, 1, 1), FALSE, nullptr));
    ASSERT_EQ(S_OK, p->DeleteCoveredEvents(Note(100, 100, 60), FALSE, nullptr));
    ASSERT_EQ(3, p->GetEventCount());
    EXPECT_EQ(150, (*p)[1].lTime);
    EXPECT_EQ(200, (*p)[2].lTime);
}

TEST(Pattern, IdsNamesAndLanes)
{
    PatternPtr p0 = MakePattern(0), p1 = MakePattern(1), p3 = MakePattern(3);
    // The lowest unused id is given, so gaps are filled first: with 0, 1 and 3 taken it is 2, and
    // once 1 is released it is 1. These numbers hold only if no other pattern is alive in the
    // process, so a pattern leaked by another test would break them.
    EXPECT_EQ(2, CPattern::GetNextFreeId());
    p1.reset();
    EXPECT_EQ(1, CPattern::GetNextFreeId());
    p0.reset();
    p3.reset();
    EXPECT_EQ(0, CPattern::GetNextFreeId());

    PatternPtr p7 = MakePattern(7);
    EXPECT_EQ(CString(u"Pat 7"), p7->GetName());
    // A name that is too long is cut, not refused: 100 characters become 80.
    p7->SetName(CString(u'x', 100).GetString());
    EXPECT_EQ(80, p7->GetName().GetLength());

    // The defaults of a lane depend on the pattern type, so the same lane 3 starts differently in
    // a MIDI pattern and in a groove.
    EXPECT_EQ(128, p7->GetLaneParam(3));
    EXPECT_EQ(4, p7->GetLaneKind(3));
    PatternPtr groove = MakePattern(8, PATTERN_GROOVE);
    EXPECT_EQ(512, groove->GetLaneParam(3));
    EXPECT_EQ(5, groove->GetLaneKind(3));

    p7->InsertEvent(Controller(0, 11, 1), FALSE, nullptr, FALSE, nullptr);
    p7->InsertEvent(Controller(0, 7, 1), FALSE, nullptr, FALSE, nullptr);
    // Validation moves the lane from its default 128 to a controller that the pattern contains. It
    // picks 7 although 11 was inserted first. S_OK reports that the lane was changed; the second
    // call finds nothing to change and returns S_FALSE.
    EXPECT_EQ(S_OK, p7->ValidateLane(3));
    EXPECT_EQ(7, p7->GetLaneParam(3));
    EXPECT_EQ(S_FALSE, p7->ValidateLane(3));
}

// Values that later arithmetic divides or shifts by are refused by the setters.
TEST(Pattern, SettersRefuseValuesOutOfRange)
{
    // The accepted and refused values sit side by side to pin the limits: swing stops at 10 and
    // the step multiplier at 12. Zero is no valid duration, but the special value kUnbounded is.
    PatternPtr p = MakePattern(1, PATTERN_STEP);
    EXPECT_EQ(E_INVALIDARG, p->SetSwing(11));
    EXPECT_EQ(E_INVALIDARG, p->SetSwing(-1));
    EXPECT_EQ(S_OK, p->SetSwing(10));
    EXPECT_EQ(E_INVALIDARG, p->SetStepMult(4));
    EXPECT_EQ(E_INVALIDARG, p->SetStepMult(13));
    EXPECT_EQ(S_OK, p->SetStepMult(12));
    EXPECT_EQ(E_INVALIDARG, p->SetStepMod(3));
    EXPECT_EQ(E_INVALIDARG, p->SetDuration(0));
    EXPECT_EQ(S_OK, p->SetDuration(CPattern::kUnbounded));
    EXPECT_EQ(10, p->GetSwing());
    EXPECT_EQ(12, p->GetStepMult());
}

TEST(Pattern, EndTime)
{
    PatternPtr p = MakePattern(1);
    p->SetDuration(1000);
    p->InsertEvent(Note(900, 480), FALSE, nullptr, FALSE, nullptr);
    // With FALSE a note may ring past the pattern's length: 900 + 480 = 1380. With TRUE the result
    // is held to the duration of 1000.
    EXPECT_EQ(1380, p->GetEndTime(FALSE));
    EXPECT_EQ(1000, p->GetEndTime(TRUE));

    PatternPtr automation = MakePattern(2);
    automation->SetDuration(CPattern::kUnbounded);
    // An unbounded pattern has no length of its own and takes one from the open document. Without
    // a document the answer is 0.
    EXPECT_EQ(0, automation->GetEndTime(FALSE));
    CTestDoc doc;
    // From here the global pointer refers to a local object. It must be cleared before the test
    // returns, also because locals die in reverse order: doc goes before the two patterns declared
    // above it.
    CMidiDoc::SetOpenDocument(&doc);
    EXPECT_EQ(61440, automation->GetEndTime(FALSE));
    doc.SetSongLength(100000);
    EXPECT_EQ(100000, automation->GetEndTime(FALSE));
    // Removing an event tells the document to invalidate the pattern's instances.
    p->Remove(0);
    // Exactly 1, since the note was inserted before the document was opened and so isn't counted.
    EXPECT_EQ(1, doc.nInvalidations);
    EXPECT_EQ(1, doc.nLastId);
    CMidiDoc::SetOpenDocument(nullptr);
}

namespace
{
    // Gives the persistence tests a pattern whose settings mostly differ from the defaults, so a
    // field lost in saving or loading shows up. The values must stay within what the setters
    // accept, because their results aren't checked here. The events are a note at 0, a controller
    // at 240 and an automation event at 480, in that order.
    PatternPtr Filled()
    {
        PatternPtr p = MakePattern(4, PATTERN_STEP);
        p->SetDuration(3840);
        p->SetName(u"Steps");
        p->SetSwing(2);
        p->SetStepMult(9);
        p->SetStepMod(1);
        p->SetStepFlam(30);
        p->SetStepGate(200);
        p->SetTriggerKey(36);
        p->SetEditMarker(480);
        p->SetLaneKind(2, 0);
        p->SetLaneParam(2, 17);
        p->InsertEvent(Note(0, 240, 36), FALSE, nullptr, FALSE, nullptr);
        p->InsertEvent(Controller(240, 74, 100), FALSE, nullptr, FALSE, nullptr);
        CNivoEvent a(NIVO_AUTOMATION);
        a.lTime = 480;
        a.automation.lParam = 17;
        a.automation.fValue = 0.25f;
        p->InsertEvent(a, FALSE, nullptr, FALSE, nullptr);
        return p;
    }
}

TEST(Pattern, PersistenceRoundTrip)
{
    PatternPtr p = Filled();
    CTestMemStream stream;
    ASSERT_EQ(S_OK, p->Save(&stream, TRUE));
    // Saving leaves the stream position at the end; loading has to start from the beginning.
    stream.Rewind();
    ULARGE_INTEGER size;
    ASSERT_EQ(S_OK, p->GetSizeMax(&size));
    // GetSizeMax must give the exact number of bytes written, not just an upper bound.
    EXPECT_EQ(stream.Data().size(), size.QuadPart);
    // Created with another id and as a MIDI pattern, so the checks below show that the type comes
    // from the stream while the id stays that of the target.
    PatternPtr loaded = MakePattern(9);
    ASSERT_EQ(S_OK, loaded->Load(&stream));
    // Loading must consume the whole chunk and nothing more, so that whatever follows it in a
    // larger stream can be read.
    EXPECT_EQ(stream.Data().size(), stream.Position());
    EXPECT_EQ(9, loaded->GetId());
    EXPECT_EQ(PATTERN_STEP, loaded->GetType());
    EXPECT_EQ(3840, loaded->GetDuration());
    EXPECT_EQ(CString(u"Steps"), loaded->GetName());
    EXPECT_EQ(2, loaded->GetSwing());
    EXPECT_EQ(9, loaded->GetStepMult());
    EXPECT_EQ(1, loaded->GetStepMod());
    EXPECT_EQ(30, loaded->GetStepFlam());
    EXPECT_EQ(200, loaded->GetStepGate());
    EXPECT_EQ(36, loaded->GetTriggerKey());
    EXPECT_EQ(480, loaded->GetEditMarker());
    EXPECT_EQ(17, loaded->GetLaneParam(2));
    EXPECT_EQ(0, loaded->GetLaneKind(2));
    ASSERT_EQ(3, loaded->GetEventCount());
    EXPECT_FLOAT_EQ(0.25f, +(*loaded)[2].automation.fValue);
    EXPECT_EQ(74, (*loaded)[1].controller.bNumber);
}

namespace
{
    // A reader that knows only versions 0 to 3 of the pattern.
    class COldPattern : public CPattern
    {
    public:
        COldPattern() : CPattern(-1, PATTERN_MIDI) {}
        // Loading asks this virtual method which version the class knows, so overriding it is
        // enough to imitate an older reader.
        WORD GetCurrentVersion() override { return 3; }
    };

    // Offset of a pattern's version-N sub-chunk data in its stream.
    size_t SubChunkData(const std::vector<BYTE>& v, int version)
    {
        // The pattern chunk starts with a 12-byte header, followed by the sub-chunks in version
        // order. Each begins with an 8-byte length that counts its own header too, so adding the
        // length lands on the next one. With lengths of 100 and 50, version 2 starts at 12 + 100 +
        // 50 = 162 and its data at 174. The lengths aren't checked, so call this only on undamaged
        // data.
        size_t pos = 12;
        for (int n = 0; n < version; ++n)
        {
            ULONGLONG len = 0;
            std::memcpy(&len, v.data() + pos, 8);
            pos += static_cast<size_t>(len);
        }
        return pos + 12;
    }
}

TEST(Pattern, StepPatternLooksLikeMidiToOlderReaders)
{
    PatternPtr p = Filled();
    CTestMemStream stream;
    ASSERT_EQ(S_OK, p->Save(&stream, TRUE));
    // Within the version 3 data, the type for older readers is at offset 4 and the real type at
    // offset 8. Changing the saved layout means changing these offsets too.
    const size_t v3 = SubChunkData(stream.Data(), 3);
    LONG oldType = -1, type = -1;
    std::memcpy(&oldType, stream.Data().data() + v3 + 4, 4);
    std::memcpy(&type, stream.Data().data() + v3 + 8, 4);
    EXPECT_EQ(0, oldType);
    EXPECT_EQ(2, type);

    // A reader that knows version 3 only as its "older readers" field sees a MIDI pattern.
    std::vector<BYTE> data = stream.Data();
    const LONG minusOne = -1;
    // The real type, 2, is overwritten with -1, which names no type, so the step type can't be
    // taken from this field any more. The events are unaffected, and all three must still load.
    std::memcpy(data.data() + v3 + 8, &minusOne, 4);
    CTestMemStream patched(data);
    COldPattern old;
    ASSERT_EQ(S_OK, old.Load(&patched));
    EXPECT_EQ(PATTERN_MIDI, old.GetType());
    EXPECT_EQ(3, old.GetEventCount());
}

// Loading clamps the values that the setters refuse.
TEST(Pattern, LoadingClampsDangerousValues)
{
    PatternPtr p = Filled();
    CTestMemStream stream;
    ASSERT_EQ(S_OK, p->Save(&stream, TRUE));
    std::vector<BYTE> data = stream.Data();
    // The offsets below are relative to the sub-chunk data and follow the saved layout: in version
    // 0 the duration is at 2; in version 5 the swing is one byte at 0, the step multiplier is at 1
    // and the step mod at 9. Both positions are worked out before any byte is changed.
    const size_t v0 = SubChunkData(data, 0);
    const size_t v5 = SubChunkData(data, 5);
    const LONG zero = 0, hugeMult = 40, badMod = 7;
    std::memcpy(data.data() + v0 + 2, &zero, 4);   // duration 0
    data[v5] = 200;                                 // swing setting 200
    std::memcpy(data.data() + v5 + 1, &hugeMult, 4);
    std::memcpy(data.data() + v5 + 9, &badMod, 4);
    CTestMemStream damaged(data);
    PatternPtr loaded = MakePattern(5);
    ASSERT_EQ(S_OK, loaded->Load(&damaged));
    // Duration, swing and multiplier go to the nearest limit: 0 becomes 1, 200 and 40 become the
    // maximum. The step mod is treated differently: an unknown value such as 7 falls back to 0.
    EXPECT_EQ(1, loaded->GetDuration());
    EXPECT_EQ(CPattern::kMaxSwing, loaded->GetSwing());
    EXPECT_EQ(CPattern::kMaxStepMult, loaded->GetStepMult());
    EXPECT_EQ(0, loaded->GetStepMod());
}

TEST(Pattern, HostileEventCountIsRefusedWithoutAllocating)
{
    PatternPtr p = Filled();
    CTestMemStream stream;
    ASSERT_EQ(S_OK, p->Save(&stream, TRUE));
    std::vector<BYTE> data = stream.Data();
    const size_t v0 = SubChunkData(data, 0);
    LONG nameCount = 0;
    // The length of the name is at offset 6 and its bytes start at offset 10, so the event count
    // comes right after them, at 10 + nameCount. Reading the length from the data keeps this
    // correct if the name in Filled changes.
    std::memcpy(&nameCount, data.data() + v0 + 6, 4);
    const LONG huge = 0x7FFFFFFF;
    std::memcpy(data.data() + v0 + 10 + static_cast<size_t>(nameCount), &huge, 4);
    CTestMemStream damaged(data);
    PatternPtr loaded = MakePattern(5);
    EXPECT_TRUE(FAILED(loaded->Load(&damaged)));
}

TEST(Pattern, EditsWithUndoGoThroughTheHistory)
{
    CCommandHistory* history = GetCommandHistory();
    // The history is shared by the whole process, so steps left by an earlier test would otherwise
    // be undone here.
    history->Clear();
    PatternPtr p = MakePattern(1);
    ASSERT_EQ(S_OK, p->InsertEvent(Note(10), TRUE, nullptr, FALSE, nullptr));
    ASSERT_EQ(S_OK, p->InsertEvent(Note(20), TRUE, nullptr, FALSE, nullptr));
    EXPECT_EQ(CString(u"Insert Event into Pat 1"), history->GetCommandName(0));
    ASSERT_EQ(S_OK, p->ChangeEvent(0, Note(10, 999), TRUE, nullptr));
    ASSERT_EQ(S_OK, history->Undo());
    // The first undo reverts only the change of length, from 999 back to the 120 that Note gives
    // by default. The second one takes out the note at 20.
    EXPECT_EQ(120u, +(*p)[0].note.dwDuration);
    ASSERT_EQ(S_OK, history->Undo());
    EXPECT_EQ(1, p->GetEventCount());
    ASSERT_EQ(S_OK, history->Redo());
    EXPECT_EQ(2, p->GetEventCount());

    // Into a caller's multi-step: one step per change, undone as one.
    CUndoMultiStep multi;
    // With a multi-step passed in, the steps are collected there. Two events give two steps, and
    // undoing the multi-step restores both notes.
    ASSERT_EQ(S_OK, p->Clear(TRUE, &multi));
    EXPECT_EQ(0, p->GetEventCount());
    EXPECT_EQ(2, multi.GetStepCount());
    ASSERT_EQ(S_OK, multi.Undo());
    EXPECT_EQ(2, p->GetEventCount());

    // A failing step cancels only what the operation opened itself.
    EXPECT_EQ(E_INVALIDARG, p->DeleteEvent(5, TRUE, nullptr));
    EXPECT_EQ(2, p->GetEventCount());
    // Leaves no step behind that would outlive p.
    history->Clear();
}

TEST(Pattern, AttributeStepsOnThePatternMap)
{
    CUndoMap<short, CPattern*> patterns;
    PatternPtr p = MakePattern(3);
    // The map gets a bare pointer; p remains the owner and must outlive the steps that find the
    // pattern through its id.
    patterns.Insert(3, p.get());
    CUndoSetPatternSwingStep swing(&patterns, 3, 4);
    ASSERT_EQ(S_OK, swing.Do());
    EXPECT_EQ(4, p->GetSwing());
    ASSERT_EQ(S_OK, swing.Undo());
    EXPECT_EQ(0, p->GetSwing());
    CUndoSetPatternSwingStep bad(&patterns, 3, 40);
    // The step passes on the setter's refusal: 40 is above the swing limit.
    EXPECT_EQ(E_INVALIDARG, bad.Do());
    CUndoSetPatternDurationStep duration(&patterns, 3, 960);
    ASSERT_EQ(S_OK, duration.Do());
    EXPECT_EQ(960, p->GetDuration());
    ASSERT_EQ(S_OK, duration.Undo());
    // A new pattern has a duration of 1, and the step puts that value back.
    EXPECT_EQ(1, p->GetDuration());
}

TEST(Pattern, CopyFromTakesEverythingButIdColourAndFileName)
{
    PatternPtr source = Filled();
    // An empty name makes the source answer with its default name. The copy takes that text, so it
    // is called after the source's id 4 and not after its own id 6.
    source->SetName(u"");
    source->SetFileName(u"C:\\Loops\\beat.wav");
    PatternPtr copy = MakePattern(6);
    copy->SetColor(RGB(1, 2, 3));
    ASSERT_EQ(S_OK, copy->CopyFrom(source.get()));
    EXPECT_EQ(6, copy->GetId());
    EXPECT_EQ(RGB(1, 2, 3), copy->GetColor());
    // The file name belongs to a groove clip: only the clip's copy takes it.
    EXPECT_TRUE(copy->GetFileName().IsEmpty());
    EXPECT_EQ(CString(u"Pat 4"), copy->GetName());
    EXPECT_EQ(3, copy->GetEventCount());
    EXPECT_EQ(PATTERN_STEP, copy->GetType());
    EXPECT_EQ(17, copy->GetLaneParam(2));
}

// A damaged pattern chunk (nested events included) never crashes, hangs or leaves the
// pattern unsorted, whatever bytes were changed.
TEST(Pattern, RandomDamageIsHandled)
{
    PatternPtr p = Filled();
    CTestMemStream stream;
    ASSERT_EQ(S_OK, p->Save(&stream, TRUE));
    // The fixed seed makes a failing round repeatable, since the standard defines the output of
    // mt19937 exactly.
    std::mt19937 rng(99);
    for (int round = 0; round < 2000; ++round)
    {
        std::vector<BYTE> data = stream.Data();
        const int flips = 1 + static_cast<int>(rng() % 3);
        for (int f = 0; f < flips; ++f)
            data[rng() % data.size()] = static_cast<BYTE>(rng());
        CTestMemStream damaged(data);
        // In about half of the rounds the stream can't report its size, so loading has to cope
        // with damage without that help too.
        damaged.SetStatSupported(rng() % 2 == 0);
        PatternPtr loaded = MakePattern(10);
        // The result is ignored on purpose: damaged data may load or fail. In both cases the
        // pattern must still be sorted, last at least 1 and keep its swing within the limit.
        loaded->Load(&damaged);
        EXPECT_TRUE(loaded->IsSortedByTime());
        EXPECT_GE(loaded->GetDuration(), 1);
        EXPECT_LE(loaded->GetSwing(), CPattern::kMaxSwing);
    }
}

namespace
{
    // The event list as text, selection included, for comparing whole lists.
    std::vector<std::string> Listing(CPattern& p)
    {
        std::vector<std::string> lines;
        for (const CNivoEvent& e : p)
        {
            CString text = e.Dump();
            std::string line;
            for (int i = 0; i < text.GetLength(); ++i)
                line.push_back(static_cast<char>(text[i]));
            // Selection is marked separately so that two lists that differ only in what is
            // selected compare as unequal.
            line += e.IsSelected() ? " *" : "";
            lines.push_back(line);
        }
        return lines;
    }

    CNivoEvent RandomEvent(std::mt19937& rng)
    {
        // Only 20 start times, two controller numbers and three keys are used, so equal times and
        // covered notes are frequent. A note of length 35 at time 40 reaches to 75 and covers
        // notes of its key at 40, 50, 60 and 70.
        const LONG t = static_cast<LONG>(rng() % 20) * 10;
        // C++ doesn't fix the order in which arguments are evaluated, so the same seed may give
        // other events with another compiler. The comparison doesn't depend on it, because both
        // patterns receive the same event.
        CNivoEvent e = rng() % 4 == 0 ? Controller(t, static_cast<BYTE>(1 + rng() % 2), static_cast<BYTE>(rng() % 3))
                                      : Note(t, rng() % 2 ? 10 : 35, static_cast<BYTE>(60 + rng() % 3));
        e.SetSelected(rng() % 2 ? TRUE : FALSE);
        return e;
    }
}

// The bulk replace gives the list that deleting the events one by one (last first), then
// inserting the new ones one by one (each first taking out the notes it covers, when asked)
// gives; undo brings back the list exactly, redo the result, all as one step.
TEST(Pattern, ReplaceEventsMatchesOneByOneEditsAndUndoesAsOneStep)
{
    struct Case
    {
        int nEvents;
        // The average number of events removed, not an exact one: each index is drawn with a
        // chance of nRemove in nEvents.
        int nRemove;
        int nInsert;
        BOOL bCovered;
    };
    // The cases include filling an empty pattern, emptying a full one (a draw below 12 out of 12
    // always hits), plain inserts, and mixes with covering on.
    const Case cases[] = {
        {0, 0, 5, FALSE},  {12, 12, 0, FALSE}, {40, 10, 10, FALSE}, {40, 0, 15, FALSE},
        {40, 20, 5, TRUE}, {40, 0, 25, TRUE},  {60, 30, 30, TRUE},
    };
    std::mt19937 rng(7);
    for (const Case& c : cases)
    {
        for (int round = 0; round < 20; ++round)
        {
            SCOPED_TRACE(testing::Message() << c.nEvents << " events, " << c.nRemove << " out, " << c.nInsert << " in, covered "
                                            << c.bCovered << ", round " << round);
            PatternPtr bulk = MakePattern(1, PATTERN_STEP);
            PatternPtr single = MakePattern(2, PATTERN_STEP);
            for (int i = 0; i < c.nEvents; ++i)
            {
                const CNivoEvent e = RandomEvent(rng);
                bulk->InsertEvent(e, FALSE, nullptr, FALSE, nullptr);
                single->InsertEvent(e, FALSE, nullptr, FALSE, nullptr);
            }
            // Filled in ascending order without duplicates, as ReplaceEvents requires. With no
            // events the loop doesn't run, so the modulo never divides by zero.
            std::vector<int> removeAt;
            for (int i = 0; i < c.nEvents; ++i)
                if (static_cast<int>(rng() % static_cast<unsigned>(c.nEvents)) < c.nRemove)
                    removeAt.push_back(i);
            std::vector<CNivoEvent> inserted;
            for (int i = 0; i < c.nInsert; ++i)
                inserted.push_back(RandomEvent(rng));

            // Deleting from the back keeps the remaining indexes valid; from the front, each
            // delete would shift the later ones down by one.
            for (auto it = removeAt.rbegin(); it != removeAt.rend(); ++it)
                ASSERT_EQ(S_OK, single->DeleteEvent(*it, FALSE, nullptr));
            for (const CNivoEvent& e : inserted)
            {
                if (c.bCovered)
                {
                    // S_FALSE is a normal answer here, for instance for a controller. Since this
                    // runs before each insert, a new note can also take out one inserted just
                    // before it: a note at 20 goes when one of the same key at 10 with length 35
                    // follows.
                    ASSERT_TRUE(SUCCEEDED(single->DeleteCoveredEvents(e, FALSE, nullptr)));
                }
                ASSERT_EQ(S_OK, single->InsertEvent(e, FALSE, nullptr, FALSE, nullptr));
            }

            const std::vector<std::string> before = Listing(*bulk);
            CUndoMultiStep multi;
            ASSERT_EQ(S_OK, bulk->ReplaceEvents(removeAt, inserted, c.bCovered, TRUE, &multi));
            EXPECT_EQ(Listing(*single), Listing(*bulk));
            // However many events change, the caller's multi-step gets one step at most.
            EXPECT_LE(multi.GetStepCount(), 1);
            ASSERT_EQ(S_OK, multi.Undo());
            EXPECT_EQ(before, Listing(*bulk));
            ASSERT_EQ(S_OK, multi.Redo());
            EXPECT_EQ(Listing(*single), Listing(*bulk));

            // Without undo the same change is made in place.
            ASSERT_EQ(S_OK, multi.Undo());
            ASSERT_EQ(S_OK, bulk->ReplaceEvents(removeAt, inserted, c.bCovered, FALSE, nullptr));
            EXPECT_EQ(Listing(*single), Listing(*bulk));
        }
    }
}

// One hold of the lock and one notice to the instances, whatever the number of events; bad
// indexes are refused and change nothing.
TEST(Pattern, ReplaceEventsNoticesOnceAndRefusesBadIndexes)
{
    CTestDoc doc;
    CMidiDoc::SetOpenDocument(&doc);
    PatternPtr p = MakePattern(5);
    for (LONG t = 0; t < 100; ++t)
        p->InsertEvent(Note(t * 10), FALSE, nullptr, FALSE, nullptr);
    const std::vector<std::string> before = Listing(*p);
    std::vector<int> removeAt;
    std::vector<CNivoEvent> moved;
    // Takes out the 50 notes at even indexes and puts each back 5 later, for example index 2 from
    // 20 to 25. The new notes fall between the remaining ones, so the list must be merged, and the
    // count stays at 100.
    for (int i = 0; i < 100; i += 2)
    {
        removeAt.push_back(i);
        moved.push_back(Note(i * 10 + 5, 120, 64));
    }
    // The inserts above ran with the document open, so the counter is reset to measure the replace
    // alone.
    doc.nInvalidations = 0;
    ASSERT_EQ(S_OK, p->ReplaceEvents(removeAt, moved, FALSE, FALSE, nullptr));
    EXPECT_EQ(1, doc.nInvalidations);
    EXPECT_EQ(5, doc.nLastId);
    EXPECT_EQ(100, p->GetEventCount());
    EXPECT_TRUE(p->IsSortedByTime());

    const std::vector<std::string> after = Listing(*p);
    // Indexes must be strictly ascending and within the list: the four cases are descending,
    // duplicate, negative, and 100, one past the last of 100 events.
    for (const std::vector<int>& bad : {std::vector<int>{3, 1}, std::vector<int>{1, 1}, std::vector<int>{-1}, std::vector<int>{100}})
    {
        CUndoMultiStep multi;
        EXPECT_EQ(E_INVALIDARG, p->ReplaceEvents(bad, moved, FALSE, TRUE, &multi));
        // Refusal must not depend on undo being used or on there being events to insert.
        EXPECT_EQ(E_INVALIDARG, p->ReplaceEvents(bad, {}, FALSE, FALSE, nullptr));
        EXPECT_EQ(0, multi.GetStepCount());
        EXPECT_EQ(after, Listing(*p));
    }
    // Makes sure that the replace had a visible effect; otherwise the comparisons with the list
    // after it would prove little.
    EXPECT_NE(before, after);
    CMidiDoc::SetOpenDocument(nullptr);
}

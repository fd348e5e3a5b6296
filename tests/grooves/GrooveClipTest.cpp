/*
 * Checks how a CGrooveClip stores its ranges, derives pitch and tempo, places events, shares audio
 * and takes part in undo. A test starts from an empty clip or from Sliced, which gives one second
 * of audio cut into events. ClipPtr gives back the clip's reference at the end of its scope, while
 * raw clips are released by hand. New events pass to the clip on insertion, and an undo step takes
 * over those that an edit leaves outside it. Several tests read reference counts of clips and
 * waves, so an extra holder anywhere would change the expected numbers.
 */
#include "CGrooveClip.h"
#include "CGrooveEvent.h"
#include "CUndoMultiStep.h"
#include "CWaveMem.h"
#include "GrooveTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace GrooveTest;

namespace
{
// Makes 44100 stereo frames at 44100 Hz, so one second, spread over two beats and cut into the
// given number of slices. The channels carry 220 and 440 Hz.
ClipPtr Sliced(IGrooveClipHost* pHost, int slices = 4)
{
    return ClipPtr(MakeClip(pHost, 44100, 2, 44100, [](INT32 i, int c) { return Sine(220.0 * (c + 1), 44100, i); }, 2,
                            slices));
}

// Sets the length in both units because the event has no clip yet whose tempo could relate them.
// The caller owns the result until it hands it to a clip.
CGrooveEvent* NewEvent(LONGLONG lengthFixed, INT32 frames)
{
    CGrooveEvent* p = new CGrooveEvent;
    p->SetLength(lengthFixed, GROOVE_UNIT_FIXED);
    p->SetLength(frames, GROOVE_UNIT_FRAMES);
    return p;
}
} // namespace

TEST(GrooveClip, RangesAndTheirUnits)
{
    ClipPtr owner(new CGrooveClip(nullptr));
    CGrooveClip& clip = *owner;
    // The loop is kept as a start and a length, so setting an infinite end stores infinite - 1000,
    // and adding the start again gives exactly the infinite value.
    clip.SetLoopStart(1000, GROOVE_UNIT_FIXED);
    clip.SetLoopEnd(kGrooveInfinite, GROOVE_UNIT_FIXED);
    EXPECT_EQ(kGrooveInfinite - 1000, clip.GetLoopLength(GROOVE_UNIT_FIXED));
    EXPECT_EQ(kGrooveInfinite, clip.GetLoopEnd(GROOVE_UNIT_FIXED));
    // The infinite value has the same meaning in ticks and isn't scaled to fixed units, so the
    // length stays as it was.
    clip.SetLoopEnd(kGrooveInfinite, GROOVE_UNIT_TICKS);
    EXPECT_EQ(kGrooveInfinite - 1000, clip.GetLoopLength(GROOVE_UNIT_FIXED));

    // 960 ticks make one beat. With the end at 3840 the length reads 3840 - 960 = 2880.
    clip.SetLoopStart(960, GROOVE_UNIT_TICKS);
    EXPECT_EQ(kGrooveBeatUnits, clip.GetLoopStart(GROOVE_UNIT_FIXED));
    clip.SetLoopEnd(3840, GROOVE_UNIT_TICKS);
    EXPECT_EQ(2880, clip.GetLoopLength(GROOVE_UNIT_TICKS));
    EXPECT_EQ(3840, clip.GetLoopEnd(GROOVE_UNIT_TICKS));
    clip.SetLoopLength(kGrooveInfinite, GROOVE_UNIT_TICKS);
    EXPECT_EQ(kGrooveInfinite, clip.GetLoopLength(GROOVE_UNIT_TICKS));
    EXPECT_EQ(kGrooveInfinite, clip.GetLoopEnd(GROOVE_UNIT_TICKS));
    // The loop end saturates instead of wrapping past the infinite value.
    EXPECT_EQ(kGrooveInfinite, clip.GetLoopEnd(GROOVE_UNIT_FIXED));

    clip.SetSyncStart(kGrooveInfinite, GROOVE_UNIT_TICKS);
    EXPECT_EQ(kGrooveInfinite, clip.GetSyncStart(GROOVE_UNIT_TICKS));

    // The clip length in ticks is shifted like any value.
    clip.SetLength(kGrooveInfinite, GROOVE_UNIT_TICKS);
    EXPECT_EQ(kGrooveInfinite, clip.GetLength(GROOVE_UNIT_FIXED));
    // Fixed units carry 16 fraction bits, so reading ticks shifts the infinite value right by 16
    // and leaves 47 one bits. The loop getters above differ: they return the infinite value
    // itself.
    EXPECT_EQ(0x7FFFFFFFFFFFLL, clip.GetLength(GROOVE_UNIT_TICKS));
    // A negative length is ignored, so the infinite length set before is still there.
    clip.SetLength(-1, GROOVE_UNIT_FIXED);
    clip.SetLoopLength(-5, GROOVE_UNIT_FRAMES);
    EXPECT_EQ(kGrooveInfinite, clip.GetLength(GROOVE_UNIT_FIXED));
    clip.SetLength(500, GROOVE_UNIT_FRAMES);
    EXPECT_EQ(500, clip.GetLength(GROOVE_UNIT_FRAMES));
    // Other units read 0 and are ignored.
    clip.SetLength(7, 2);
    EXPECT_EQ(0, clip.GetLength(2));
    EXPECT_EQ(0, clip.GetLoopStart(5));
}

TEST(GrooveClip, SettersKeepTheirRanges)
{
    ClipPtr owner(new CGrooveClip(nullptr));
    CGrooveClip& clip = *owner;
    struct Case
    {
        // Gain is clamped to 0..2 and pan to 0..1, while values inside the range pass unchanged.
        float gainIn, gainOut, panIn, panOut;
    } levels[] = {{3.0f, 2.0f, -1.0f, 0.0f}, {-1.0f, 0.0f, 2.0f, 1.0f}, {0.7f, 0.7f, 0.3f, 0.3f}};
    for (const Case& c : levels)
    {
        clip.SetGain(c.gainIn);
        clip.SetPan(c.panIn);
        EXPECT_FLOAT_EQ(c.gainOut, clip.GetGain());
        EXPECT_FLOAT_EQ(c.panOut, clip.GetPan());
    }
    // Unlike gain and pan, a root key out of range is ignored and not clamped: 128 and -2 both
    // leave 5. -1 is valid and means no root key.
    clip.SetRootKey(5);
    clip.SetRootKey(128);
    clip.SetRootKey(-2);
    EXPECT_EQ(5, clip.GetRootKey());
    clip.SetRootKey(-1);
    EXPECT_EQ(-1, clip.GetRootKey());
    // The limit is 24 semitones either way; 25 and -25 are ignored, so 24 stays.
    clip.SetTranspose(24);
    clip.SetTranspose(25);
    clip.SetTranspose(-25);
    EXPECT_EQ(24, clip.GetTranspose());
}

TEST(GrooveClip, EffectivePitch)
{
    // The distance from root to key is folded into -6..5, and the transpose is added afterwards
    // without folding. Key 7 over root 0 folds to -5, and a transpose of -2 makes it -7. Key 30
    // loses two octaves to give 6, which folds to -6.
    struct Case
    {
        INT32 follow, root, transpose, key, pitch;
    } cases[] = {
        {0, 0, 3, 7, 3},    // follow key off: the transpose
        {1, 0, 3, -1, 3},   // no key
        {1, 0, 0, 7, -5},   // a fifth up is a fourth down
        {1, 0, 0, 6, -6},
        {1, 0, 0, 5, 5},
        {1, 4, 0, 1, -3},
        {1, 9, 0, 2, 5},    // -7 + 12
        {1, -1, 2, 7, 2},   // no root key: only the transpose
        {1, 0, -2, 7, -7},
        {1, 0, 0, 30, -6},  // 30 semitones fold into one octave as well
    };
    for (const Case& c : cases)
    {
        // A new clip for each row keeps a setting of one case from leaking into the next.
        ClipPtr owner(new CGrooveClip(nullptr));
    CGrooveClip& clip = *owner;
        clip.SetFollowKey(c.follow);
        clip.SetRootKey(c.root);
        clip.SetTranspose(c.transpose);
        EXPECT_EQ(c.pitch, clip.EffectivePitch(c.key)) << c.root << " in " << c.key;
    }
}

TEST(GrooveClip, TempoAndTicksPerSample)
{
    // The host rate differs from the clip's 44100 Hz on purpose: the tempo must come from the
    // clip's own audio, and ticks per sample from the host's rate.
    CTempoHost host(48000);
    ClipPtr clip = Sliced(&host);
    // Two beats over one second at 44100 Hz: 120 beats per minute.
    EXPECT_DOUBLE_EQ(120.0, clip->GetTempo());
    // One beat is 960 x 65536 fixed units, and dividing that by 60 seconds gives 1048576. At 120
    // beats per minute and 48000 Hz each host sample advances 2621.44 units.
    EXPECT_DOUBLE_EQ(120.0 * 1048576.0 / 48000.0, clip->GetTicksPerSample());
    EXPECT_DOUBLE_EQ(48000.0, clip->GetHostSampleRate());
    clip->SetLength(4 * kGrooveBeatUnits, GROOVE_UNIT_FIXED);
    // With null the beats come from the clip's length, so four beats in one second are 240. A
    // count passed in takes precedence: one beat in the same second is 60.
    clip->ComputeTempo(nullptr);
    EXPECT_DOUBLE_EQ(240.0, clip->GetTempo());
    const ULONG beats = 1;
    clip->ComputeTempo(&beats);
    EXPECT_DOUBLE_EQ(60.0, clip->GetTempo());
    // Without frames there is no duration to divide by, and the tempo falls back to 100 whatever
    // beat count is given.
    clip->SetLength(0, GROOVE_UNIT_FRAMES);
    clip->ComputeTempo(&beats);
    EXPECT_DOUBLE_EQ(100.0, clip->GetTempo());

    clip->SetMaxBeatsFromFrames(44100);
    EXPECT_EQ(48, clip->GetMaxBeats());
    EXPECT_EQ(4, clip->SetOwnAudio(1));
    for (int i = 0; i < clip->GetEventCount(); ++i)
        EXPECT_EQ(1, clip->GetEvent(i)->GetOwnAudio());
}

TEST(GrooveClip, InsertingGrowsToWholeBeatsAndRenumbers)
{
    CTempoHost host(44100);
    ClipPtr owner(new CGrooveClip(&host, nullptr));
    CGrooveClip& clip = *owner;
    // At 120 beats per minute and 44100 Hz a beat is 22050 frames, so 3.5 beats are 77175. The
    // tempo has to be computed before the first insert, because the frame positions of events
    // follow from it.
    clip.SetLength(3 * kGrooveBeatUnits + kGrooveBeatUnits / 2, GROOVE_UNIT_FIXED);
    clip.SetLength(77175, GROOVE_UNIT_FRAMES);
    clip.ComputeTempo(nullptr);  // 3.5 beats in 1.75 s: 120 BPM
    // The event ends at beat 3, inside the clip, yet the first TRUE rounds the length up from 3.5
    // to 4 beats, or 88200 frames. Its start at beat 2 becomes 2 x 22050 = 44100 frames.
    ASSERT_EQ(S_OK, clip.InsertEvent(NewEvent(kGrooveBeatUnits, 22050), 2 * kGrooveBeatUnits, TRUE, FALSE, nullptr));
    EXPECT_EQ(4 * kGrooveBeatUnits, clip.GetLength(GROOVE_UNIT_FIXED));
    EXPECT_EQ(88200, clip.GetLength(GROOVE_UNIT_FRAMES));
    EXPECT_EQ(44100, clip.GetEvent(0)->GetStart(GROOVE_UNIT_FRAMES));

    // Never shortened: an event inside keeps 4 beats.
    ASSERT_EQ(S_OK, clip.InsertEvent(NewEvent(kGrooveBeatUnits, 22050), 0, TRUE, FALSE, nullptr));
    EXPECT_EQ(4 * kGrooveBeatUnits, clip.GetLength(GROOVE_UNIT_FIXED));
    ASSERT_EQ(S_OK, clip.InsertEvent(NewEvent(kGrooveBeatUnits, 22050), kGrooveBeatUnits, FALSE, FALSE, nullptr));
    ASSERT_EQ(3, clip.GetEventCount());
    // The events went in at beats 2, 0 and 1, so matching indices and starts show that the clip
    // orders them by position and renumbers those that move.
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(i, clip.GetEvent(i)->GetIndex());
        EXPECT_EQ(i * kGrooveBeatUnits, clip.GetEvent(i)->GetStart(GROOVE_UNIT_FIXED));
    }
    // Appended events carry their position.
    ASSERT_EQ(S_OK, clip.AppendEvent(NewEvent(kGrooveBeatUnits, 22050), 3 * kGrooveBeatUnits, FALSE, FALSE, nullptr));
    EXPECT_EQ(3, clip.GetEvent(3)->GetIndex());
    EXPECT_EQ(66150, clip.GetEvent(3)->GetStart(GROOVE_UNIT_FRAMES));

    // Container operations by index.
    CGrooveEvent* p = nullptr;
    // With four events, 4 is the first index past the end.
    EXPECT_EQ(E_INVALIDARG, clip.GetAt(4, &p));
    EXPECT_EQ(E_INVALIDARG, clip.GetAt(-1, &p));
    EXPECT_EQ(E_POINTER, clip.GetAt(0, nullptr));
    EXPECT_EQ(E_INVALIDARG, clip.InsertAt(5, nullptr));
    EXPECT_EQ(S_OK, clip.GetAt(3, &p));
    EXPECT_EQ(clip.GetEvent(3), p);
    clip.RemoveEventAt(3);
    EXPECT_EQ(3, clip.GetEventCount());
    EXPECT_FALSE(clip.HasNoEvents());
}

TEST(GrooveClip, CopiesLinksAndSharedWaves)
{
    CTempoHost host;
    ClipPtr source = Sliced(&host, 4);
    CWaveMem* pWave = source->GetWave();
    source->SetName(u"Loop");
    source->SetGain(0.5f);
    source->SetTranspose(3);
    // The transient and the marker are added so that the copies below can show that they don't
    // take them along.
    source->GetTransients().push_back({100, 50.0f});
    source->GetMarkerManager().AddMarker(LOOP_MARKER_MANUAL, kGrooveBeatUnits, 0, 0, -1, FALSE, nullptr);
    // The clip and its four events hold the wave.
    EXPECT_EQ(5, pWave->GetRefCount());

    // With the first flag FALSE the copy takes settings such as the name but neither audio nor
    // events, so the wave's count doesn't move.
    ClipPtr bare(CGrooveClip::CGrooveClipCopy(source.get(), FALSE, FALSE));
    EXPECT_EQ(nullptr, bare->GetWave());
    EXPECT_EQ(nullptr, bare->GetWaveFormat(FALSE));
    EXPECT_TRUE(bare->HasNoEvents());
    EXPECT_EQ(u"Loop", bare->GetName().Str());
    EXPECT_EQ(5, pWave->GetRefCount());

    {
        ClipPtr shared(CGrooveClip::CGrooveClipCopy(source.get(), TRUE, FALSE));
        EXPECT_EQ(pWave, shared->GetWave());
        // The copy and its four events each take a reference, so 5 more join the 5 of the source.
        // The events are new objects at the same positions, and leaving the block brings the count
        // back to 5.
        EXPECT_EQ(10, pWave->GetRefCount());
        ASSERT_EQ(4, shared->GetEventCount());
        EXPECT_NE(source->GetEvent(2), shared->GetEvent(2));
        EXPECT_EQ(source->GetEvent(2)->GetStart(GROOVE_UNIT_FIXED), shared->GetEvent(2)->GetStart(GROOVE_UNIT_FIXED));
        EXPECT_FLOAT_EQ(0.5f, shared->GetGain());
        EXPECT_EQ(3, shared->GetTranspose());
        // Markers and transients stay with the source.
        EXPECT_EQ(0, shared->GetMarkerCount());
        EXPECT_TRUE(shared->GetTransients().empty());
    }
    EXPECT_EQ(5, pWave->GetRefCount());

    // A linked clip plays the source's audio and holds it.
    CGrooveClip* pLinked = new CGrooveClip(&host, nullptr);
    pLinked->SetLinkedClip(source.get());
    EXPECT_EQ(2, source->GetRefCount());
    EXPECT_TRUE(pLinked->IsLinked());
    EXPECT_EQ(nullptr, pLinked->GetWave());
    // Comparing addresses shows that the format is read through the link from the source's wave
    // and isn't a copy, even though GetWave gives null for a linked clip.
    EXPECT_EQ(&pWave->GetFormat(), pLinked->GetWaveFormat(FALSE));
    {
        // A copy of a linked clip holds the clip it is linked to.
        ClipPtr copy(CGrooveClip::CGrooveClipCopy(pLinked, TRUE, FALSE));
        // The copy takes its own reference to the source, beside those of the source's owner and
        // pLinked, so it doesn't depend on pLinked staying alive.
        EXPECT_EQ(3, source->GetRefCount());
        EXPECT_EQ(source.get(), copy->GetLinkedClip());
        EXPECT_TRUE(copy->HasNoEvents());
    }
    EXPECT_EQ(2, source->GetRefCount());
    pLinked->Release();
    EXPECT_EQ(1, source->GetRefCount());
}

TEST(GrooveClip, EventEditsUndoAndRedo)
{
    CTempoHost host;
    ClipPtr clip = Sliced(&host, 2);
    // The pointers are kept to show that undo puts back the very same event objects, not equal
    // copies.
    CGrooveEvent* first = clip->GetEvent(0);
    CGrooveEvent* second = clip->GetEvent(1);

    // Insert through a step.
    {
        CUndoMultiStep steps;
        CGrooveEvent* added = NewEvent(kGrooveBeatUnits / 2, 11025);
        // The new event starts half a beat in, between the slices at beats 0 and 1, so it lands at
        // index 1 and moves the second slice to 2.
        ASSERT_EQ(S_OK, clip->InsertEvent(added, kGrooveBeatUnits / 2, FALSE, TRUE, &steps));
        ASSERT_EQ(3, clip->GetEventCount());
        EXPECT_EQ(added, clip->GetEvent(1));
        ASSERT_EQ(S_OK, steps.Undo());
        EXPECT_EQ(2, clip->GetEventCount());
        EXPECT_EQ(second, clip->GetEvent(1));
        ASSERT_EQ(S_OK, steps.Redo());
        EXPECT_EQ(added, clip->GetEvent(1));
        ASSERT_EQ(S_OK, steps.Undo());
        // The step owns the undone event and deletes it (the sanitizer checks the leak).
    }
    EXPECT_EQ(2, clip->GetEventCount());

    // Replace through a step.
    EXPECT_EQ(E_UNEXPECTED, clip->ReplaceEvent(0, nullptr, TRUE, nullptr));
    {
        // This block ends in the redone state with the replacement in the clip, so first must not
        // be used after it.
        CUndoMultiStep steps;
        CGrooveEvent* replacement = new CGrooveEvent(*first);
        replacement->SetGain(0.25f);
        ASSERT_EQ(S_OK, clip->ReplaceEvent(0, replacement, TRUE, &steps));
        EXPECT_EQ(replacement, clip->GetEvent(0));
        ASSERT_EQ(S_OK, steps.Undo());
        EXPECT_EQ(first, clip->GetEvent(0));
        ASSERT_EQ(S_OK, steps.Redo());
        EXPECT_FLOAT_EQ(0.25f, clip->GetEvent(0)->GetGain());
    }
    // Without a command the old event is deleted at once.
    ASSERT_EQ(S_OK, clip->ReplaceEvent(1, new CGrooveEvent(*clip->GetEvent(1)), FALSE, nullptr));
    // The index is checked even when no command is asked for, and a refused call leaves the clip's
    // events alone.
    EXPECT_EQ(E_INVALIDARG, clip->ReplaceEvent(5, nullptr, FALSE, nullptr));

    // Clear through steps, and back.
    {
        CUndoMultiStep steps;
        // Both events are read from the clip again, because the replacements above put new objects
        // in place of first and second.
        CGrooveEvent* a = clip->GetEvent(0);
        CGrooveEvent* b = clip->GetEvent(1);
        // Each cleared event moves to the steps instead of being deleted, which lets Undo bring
        // back the same objects in their old order.
        clip->ClearEvents(TRUE, &steps);
        EXPECT_TRUE(clip->HasNoEvents());
        ASSERT_EQ(S_OK, steps.Undo());
        ASSERT_EQ(2, clip->GetEventCount());
        EXPECT_EQ(a, clip->GetEvent(0));
        EXPECT_EQ(b, clip->GetEvent(1));
        ASSERT_EQ(S_OK, steps.Redo());
        EXPECT_TRUE(clip->HasNoEvents());
    }
}

TEST(GrooveClip, CreateWaveGivesAFreshWave)
{
    CGrooveClip* pClip = new CGrooveClip(nullptr);
    EXPECT_EQ(S_OK, pClip->CreateWave(100, FloatFormat(1, 44100)));
    ASSERT_NE(nullptr, pClip->GetWave());
    EXPECT_EQ(100, pClip->GetWave()->GetFrames());
    // A negative frame count is refused before the present wave is touched, so the clip still has
    // its 100 frames.
    EXPECT_EQ(E_INVALIDARG, pClip->CreateWave(-1, FloatFormat(1, 44100)));
    EXPECT_EQ(100, pClip->GetWave()->GetFrames());
    pClip->Release();
}

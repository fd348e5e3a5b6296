/*
 * Checks how a groove clip is written to a stream and read back, byte for byte and field by field.
 * SampleClip makes a clip with known fields, ExpectedStream spells out by hand the bytes it has to
 * give, and Saved and LoadInto run the real writer and reader over memory streams. Several tests
 * then cut or patch saved bytes at fixed offsets, so a change of layout has to be carried into
 * those offsets as well. The stream form is a process-wide flag: 0 writes version 2 with link
 * fields, 1 writes version 1 without them. The last test covers the separate chunk that holds the
 * beat settings and markers.
 */
#include "CGrooveClip.h"
#include "CGrooveClipManager.h"
#include "CGrooveEvent.h"
#include "CGroovePersistType.h"
#include "CMvFile.h"
#include "CPersistArchive.h"
#include "CWaveMem.h"
#include "GrooveTestSupport.h"
#include "ProjectFileHooks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace GrooveTest;

namespace
{
// Copies the object's bytes as they lie in memory, so numbers come out in the machine's byte order
// and T must be a plain type without padding.
template <typename T>
std::string Pod(const T& v)
{
    return std::string(reinterpret_cast<const char*>(&v), sizeof(T));
}
std::string I32(int32_t v)
{
    return Pod(v);
}
std::string I64(int64_t v)
{
    return Pod(v);
}

// The stream form of a text: its byte count, then its UTF-16 bytes.
std::string Text(const std::u16string& s, int32_t count)
{
    // The count is passed separately from the text so that a test can write one that disagrees
    // with it. It must not exceed the bytes of s, as that many are copied from its buffer.
    return I32(count) + std::string(reinterpret_cast<const char*>(s.data()), static_cast<size_t>(count));
}

// Restores the process-wide stream form after a test that changes it.
struct FormGuard
{
    // Runs also when an ASSERT leaves the test early. Tests without a guard count on flag 0,
    // because their offsets include the 8 bytes of link fields.
    ~FormGuard() { GetGroovePersistType()->SetFlag(0); }
};

// A mono clip of 100 frames in two slices with fields set to recognisable values.
ClipPtr SampleClip(IGrooveClipHost* pHost)
{
    // The arguments are 100 frames, 1 channel, 44100 Hz, the sample function, 2 beats and 2
    // slices, which gives events at frames 0 and 50. Dividing by 128 keeps each sample exact as a
    // float.
    ClipPtr clip(MakeClip(pHost, 100, 1, 44100, [](INT32 i, int) { return i / 128.0f; }, 2, 2));
    clip->SetId(7);
    clip->SetName(u"Kick");
    clip->SetPath(u"C:\\loops\\kick.wav");
    clip->SetStartOnly(1);
    // Loop start, sync start and loop length are set once per unit with values that don't convert
    // into each other (3 frames against one beat). The stream holds both, so a writer that derived
    // one from the other would show up.
    clip->SetLoopStart(3, GROOVE_UNIT_FRAMES);
    clip->SetLoopStart(kGrooveBeatUnits, GROOVE_UNIT_FIXED);
    clip->SetSyncStart(5, GROOVE_UNIT_FRAMES);
    clip->SetSyncStart(2 * kGrooveBeatUnits, GROOVE_UNIT_FIXED);
    clip->SetLoopLength(200, GROOVE_UNIT_FRAMES);
    clip->SetLoopLength(4 * kGrooveBeatUnits, GROOVE_UNIT_FIXED);
    clip->SetFollowKey(1);
    clip->SetRootKey(9);
    clip->SetTranspose(-2);
    clip->SetGain(0.75f);
    clip->SetPan(0.25f);
    clip->SetPlayChannel(2);
    // Only the second event is transposed, so events written or read in the wrong order are
    // noticed.
    clip->GetEvent(1)->SetTranspose(4);
    return clip;
}

// The expected stream, built from the layout tables.
std::string ExpectedStream(const CGrooveClip& clip, int32_t version, int32_t audio)
{
    // The literals below repeat the values set in SampleClip, so this fits no other clip; a field
    // changed there must be changed here too. Length, tempo, audio and event positions are asked
    // of the clip.
    const CWaveMem& wave = *clip.GetWave();
    // This header is 144 bytes long: 8 of version and a zero, eight 64-bit positions up to offset
    // 72, eight 32-bit fields up to 104, the tempo at 104, gain and pan at 112 and 116, the play
    // channel at 120, then 20 more bytes. Other tests patch offsets 0, 104 and 124.
    std::string b = I32(version) + I32(0) + I64(clip.GetAudioFrames()) + I64(clip.GetLength(GROOVE_UNIT_FIXED)) +
                    I64(3) + I64(kGrooveBeatUnits) + I64(5) + I64(2 * kGrooveBeatUnits) + I64(200) +
                    I64(4 * kGrooveBeatUnits) + I32(1) + I32(1) + I32(0) + I32(0) + I32(1) + I32(9) + I32(-2) +
                    I32(0) + Pod(clip.GetTempo()) + Pod(0.75f) + Pod(0.25f) + I32(2) + I32(0) + I64(0) + Pod(60.0);
    // A record of 24 bytes that starts with the clip's id, so the name's count lies at 144 + 24 =
    // 168.
    b += I32(7) + I32(1) + std::string(16, '\0');
    // Counts are in bytes: "Kick" is 4 characters or 8 bytes, the path 17 characters or 34 bytes.
    // With their counts they take 12 and 38 bytes.
    b += Text(u"Kick", 8) + Text(u"C:\\loops\\kick.wav", 34);
    // The linked flag and the linked id, both 0 for a clip that isn't saved as a link. Version 1
    // goes straight on to the audio flag.
    if (version >= 2)
        b += I32(0) + I32(0);
    b += I32(audio);
    if (audio)
    {
        const WAVEFORMATEX& f = wave.GetFormat();
        // WAVEFORMATEX is 18 bytes, so two zero bytes bring it to 20. The 44 bytes that follow
        // begin with the frame count.
        b += Pod(f) + std::string(2, '\0') + I32(100) + I32(0) + I32(0) + Pod(0.0) + I32(0) + I32(0) + I32(0) +
             Pod(0.0f) + Pod(0.0f) + I32(0);
        // One mono float frame is 4 bytes, and the stream carries 101 of them: the clip's 100 and
        // one more after the end, which the wave's buffer must therefore hold.
        b += std::string(reinterpret_cast<const char*>(wave.GetSamples()), 4 * 101);
    }
    b += I32(clip.GetEventCount());
    for (int i = 0; i < clip.GetEventCount(); ++i)
    {
        const CGrooveEvent& e = *clip.GetEvent(i);
        // Each event takes 88 bytes. Its start in frames is at offset 16, its length in frames at
        // 32, its transpose at 56 and its first frame in the audio at 72; the damage tests patch
        // the last of these.
        b += I32(i) + I32(0) + I64(e.GetStart(GROOVE_UNIT_FIXED)) + I32(50 * i) + I32(0) +
             I64(e.GetLength(GROOVE_UNIT_FIXED, FALSE)) + I32(50) + I32(0) + I32(1) + I32(0) + Pod(1.0) +
             I32(i == 1 ? 4 : 0) + Pod(1.0f) + Pod(0.5f) + I32(0) + I32(50 * i) + I32(0) + I32(0) + I32(0);
    }
    return b;
}

// Attach takes over the stream's reference without adding one. A failed save is reported but
// doesn't stop the test, and the bytes written so far are returned.
std::string Saved(CGrooveClip& clip, BOOL withAudio = TRUE, INT32 linkedFlag = 0, INT32 linkedId = 0)
{
    CComPtr<IStream> stream;
    stream.Attach(NewStream());
    EXPECT_EQ(S_OK, clip.SaveToStream(stream, withAudio, linkedFlag, linkedId));
    return StreamBytes(stream);
}

// Hands back the result instead of checking it, because the damage tests expect a failure.
HRESULT LoadInto(CGrooveClip& clip, const std::string& bytes)
{
    CComPtr<IStream> stream;
    stream.Attach(StreamOf(bytes));
    return clip.LoadFromStream(stream);
}

std::vector<float> Rendered(CGrooveClip& clip, LONGLONG count)
{
    // Starts from silence, so frames that Render leaves alone compare as zero.
    std::vector<float> out(static_cast<size_t>(count), 0.0f);
    const WAVEFORMATEX fmt = FloatFormat(1, 44100);
    clip.Render(out.data(), &fmt, -1, 0, count, 0);
    return out;
}
} // namespace

TEST(GroovePersist, StreamsOfBothFormsByteForByte)
{
    FormGuard guard;
    CTempoHost host;
    ClipPtr clip = SampleClip(&host);
    GetGroovePersistType()->SetFlag(0);
    EXPECT_EQ(ExpectedStream(*clip, 2, 1), Saved(*clip));
    GetGroovePersistType()->SetFlag(1);
    EXPECT_EQ(ExpectedStream(*clip, 1, 1), Saved(*clip));
    // Without audio the flag is 0 and the format, wave record and samples drop out, but the events
    // are still written.
    EXPECT_EQ(ExpectedStream(*clip, 1, 0), Saved(*clip, FALSE));

    // Both read back to the same clip.
    for (INT32 flag : {0, 1})
    {
        GetGroovePersistType()->SetFlag(flag);
        const std::string bytes = Saved(*clip);
        ClipPtr copy(new CGrooveClip(&host, nullptr));
        ASSERT_EQ(S_OK, LoadInto(*copy, bytes));
        EXPECT_EQ(7u, copy->GetId());
        EXPECT_EQ(u"Kick", copy->GetName().Str());
        EXPECT_EQ(u"C:\\loops\\kick.wav", copy->GetPath().Str());
        EXPECT_EQ(1, copy->GetStartOnly());
        EXPECT_EQ(kGrooveBeatUnits, copy->GetLoopStart(GROOVE_UNIT_FIXED));
        EXPECT_EQ(200, copy->GetLoopLength(GROOVE_UNIT_FRAMES));
        EXPECT_EQ(-2, copy->GetTranspose());
        EXPECT_EQ(9, copy->GetRootKey());
        EXPECT_FLOAT_EQ(0.25f, copy->GetPan());
        EXPECT_EQ(2, copy->GetPlayChannel());
        EXPECT_EQ(100, copy->GetLength(GROOVE_UNIT_FRAMES));
        ASSERT_EQ(2, copy->GetEventCount());
        EXPECT_EQ(4, copy->GetEvent(1)->GetTranspose());
        EXPECT_EQ(50, copy->GetEvent(1)->GetFirstFrame());
        // The event at frame 0 adds no marker; the other one does.
        EXPECT_EQ(1, copy->GetMarkerCount());
        EXPECT_EQ(kGrooveBeatUnits, copy->GetMarkerManager().GetMarker(0).position);
        EXPECT_EQ(2, copy->GetBeats());
        // Saving the copy again compares every stored field at once, including those not checked
        // above.
        EXPECT_EQ(Saved(*clip), Saved(*copy)) << "form " << flag;
    }
}

TEST(GroovePersist, TheProjectFileRootSwitchesToTheFirstForm)
{
    FormGuard guard;
    GetGroovePersistType()->SetFlag(0);
    EXPECT_EQ(2, GetGroovePersistType()->GetStreamVersion());
    CGroovePersistType::InstallProjectFileHook();
    {
        // The hook acts during the life of this root object, so the flag is looked at once the
        // scope has closed.
        CMvFile root(nullptr, u"x.mvp");
    }
    EXPECT_EQ(1, GetGroovePersistType()->GetFlag());
    EXPECT_EQ(1, GetGroovePersistType()->GetStreamVersion());
    // The guard resets the flag but not the hook; left installed, it would switch the form again
    // at the next project file root.
    SetProjectFileHooks(nullptr);
}

TEST(GroovePersist, NamesAreWholeAndOldStreamsReadAsBefore)
{
    FormGuard guard;
    CTempoHost host;
    ClipPtr clip = SampleClip(&host);
    std::string bytes = Saved(*clip);
    // Offset 168 is the name's byte count, after the header and the 24-byte record.
    const size_t at = 144 + 24;
    int32_t count = 0;
    std::memcpy(&count, &bytes[at], 4);
    EXPECT_EQ(8, count);

    // A stream of the older writer: the count in characters, as many bytes.
    std::string old = bytes.substr(0, at) + Text(u"Kick", 4) + bytes.substr(at + 12);
    ClipPtr reread(new CGrooveClip(&host, nullptr));
    ASSERT_EQ(S_OK, LoadInto(*reread, old));
    EXPECT_EQ(u"Ki", reread->GetName().Str());
    EXPECT_EQ(u"C:\\loops\\kick.wav", reread->GetPath().Str());
}

TEST(GroovePersist, CompactForm)
{
    CTempoHost host;
    ClipPtr clip = SampleClip(&host);
    std::string bytes = Saved(*clip);
    // Compact: the id at offset 0, no record, strings or link fields.
    std::string compact = bytes.substr(0, 144);
    std::memcpy(&compact[0], "\x2a\0\0\0", 4);
    // The field at offset 124, 0 in the full form, is 1 here and marks the compact one. Offset 0
    // then holds the id (0x2a is 42) in place of the version.
    std::memcpy(&compact[124], "\x01\0\0\0", 4);
    // Skips the record, the name, the path and the link fields: 144 + 24 + 12 + 38 + 8 = 226,
    // where the audio flag stands.
    const size_t audioAt = 144 + 24 + 12 + 38 + 8;
    compact += bytes.substr(audioAt);
    ClipPtr reread(new CGrooveClip(&host, nullptr));
    ASSERT_EQ(S_OK, LoadInto(*reread, compact));
    EXPECT_EQ(42u, reread->GetId());
    EXPECT_EQ(u"", reread->GetName().Str());
    EXPECT_EQ(2, reread->GetEventCount());
    EXPECT_EQ(100, reread->GetWave()->GetFrames());
}

TEST(GroovePersist, LinkedClips)
{
    FormGuard guard;
    CTempoHost host;
    CGrooveClipManager manager;
    ClipPtr source = SampleClip(&host);
    CGrooveClip* registered = nullptr;
    ASSERT_EQ(S_OK, manager.DuplicateClip(u"Source", source.get(), 7, &registered));
    ClipPtr src(registered);
    src->SetLoopStart(0, GROOVE_UNIT_FRAMES);
    src->SetLoopLength(kGrooveInfinite, GROOVE_UNIT_FRAMES);
    src->SetSliced(0);
    CGrooveClip* linked = nullptr;
    ASSERT_EQ(S_OK, manager.LinkClip(u"Link", src.get(), CGrooveClipManager::kNewClipId, &linked));
    ClipPtr link(linked);
    // 300 frames are more than the 100 the clip holds, so the endless loop is compared too.
    const std::vector<float> sound = Rendered(*src, 300);
    EXPECT_EQ(sound, Rendered(*link, 300));

    // The first form has no link fields: the link is written with its source's audio and
    // events, and reloads sounding the same.
    GetGroovePersistType()->SetFlag(1);
    const std::string v1 = Saved(*link);
    ClipPtr fromV1(new CGrooveClip(&host, &manager));
    ASSERT_EQ(S_OK, LoadInto(*fromV1, v1));
    EXPECT_FALSE(fromV1->IsLinked());
    ASSERT_NE(nullptr, fromV1->GetWave());
    EXPECT_EQ(2, fromV1->GetEventCount());
    EXPECT_EQ(sound, Rendered(*fromV1, 300));
    fromV1->SetManager(nullptr);

    // The second form carries the link: no audio, and the reader shares the linked clip's.
    GetGroovePersistType()->SetFlag(0);
    // Audio is asked for, but the linked flag takes precedence and the audio flag is written as 0.
    // Saving also stores flag and id in the clip itself, as checked below.
    const std::string v2 = Saved(*src, TRUE, 1, 7);
    int32_t audio = -1;
    // "Source" takes 4 + 12 bytes, the path 4 + 34, the link fields 8.
    const size_t linkAt = 144 + 24 + 16 + 38;
    std::memcpy(&audio, &v2[linkAt + 8], 4);
    EXPECT_EQ(0, audio);
    EXPECT_EQ(1, src->GetLinkedFlag());
    EXPECT_EQ(7, src->GetLinkedId());
    // The reader needs the manager to find the clip registered under id 7. Equal wave pointers
    // show that the audio is shared and not copied.
    ClipPtr fromV2(new CGrooveClip(&host, &manager));
    ASSERT_EQ(S_OK, LoadInto(*fromV2, v2));
    EXPECT_EQ(src->GetWave(), fromV2->GetWave());
    EXPECT_EQ(2, fromV2->GetEventCount());
    fromV2->SetManager(nullptr);
    // An unknown linked id leaves the clip without audio.
    std::string unknown = v2;
    const int32_t other = 99;
    std::memcpy(&unknown[linkAt + 4], &other, 4);
    ClipPtr lost(new CGrooveClip(&host, &manager));
    // An id that isn't registered doesn't count as damage: the load still succeeds.
    ASSERT_EQ(S_OK, LoadInto(*lost, unknown));
    EXPECT_EQ(nullptr, lost->GetWave());
    lost->SetManager(nullptr);
    // Undoes the flag that saving as a link left set in the clip.
    src->SetLinkedFlag(0);
}

TEST(GroovePersist, ConvertedAudioIsStoredAsLoaded)
{
    CTempoHost host(48000);
    ClipPtr clip(MakeClip(&host, 4410, 2, 44100, [](INT32 i, int c) { return Sine(300.0 + c, 44100, i); }, 1, 2));
    // Keeps the audio as loaded before the conversion replaces it, so that the save below can
    // write the 44100 Hz form.
    ASSERT_EQ(S_OK, clip->GetWave()->KeepLoaded());
    const WAVEFORMATEX engine = FloatFormat(2, 48000);
    ASSERT_EQ(S_OK, clip->ConvertWaveFormat(&engine));
    // The second slice begins at frame 2205 of 4410; at 48000 Hz that is 2205 * 48000 / 44100 =
    // 2400.
    EXPECT_EQ(2400, clip->GetEvent(1)->GetStart(GROOVE_UNIT_FRAMES));
    const std::string bytes = Saved(*clip);
    // The event records hold the loaded frames.
    int32_t start = 0;
    // The last event's record is the final 88 bytes, with its start in frames at offset 16.
    // Counting from the end makes this independent of strings and form.
    std::memcpy(&start, &bytes[bytes.size() - 88 + 16], 4);
    EXPECT_EQ(2205, start);
    ClipPtr reread(new CGrooveClip(&host, nullptr));
    ASSERT_EQ(S_OK, LoadInto(*reread, bytes));
    EXPECT_EQ(44100u, reread->GetWave()->GetFormat().nSamplesPerSec);
    ASSERT_EQ(S_OK, reread->ConvertWaveFormat(&engine));
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(clip->GetEvent(i)->GetStart(GROOVE_UNIT_FRAMES), reread->GetEvent(i)->GetStart(GROOVE_UNIT_FRAMES));
        EXPECT_EQ(clip->GetEvent(i)->GetLength(GROOVE_UNIT_FRAMES, FALSE),
                  reread->GetEvent(i)->GetLength(GROOVE_UNIT_FRAMES, FALSE));
    }
    // The reread clip went through the same conversion from the same frames, so the samples must
    // match bit for bit. A frame is two floats, 8 bytes.
    EXPECT_EQ(0, std::memcmp(clip->GetWave()->GetSamples(), reread->GetWave()->GetSamples(),
                             static_cast<size_t>(clip->GetWave()->GetFrames()) * 8));
}

TEST(GroovePersist, DamagedStreams)
{
    CTempoHost host;
    ClipPtr clip = SampleClip(&host);
    const std::string good = Saved(*clip);
    // Cut anywhere before the end: refused, never read past.
    for (size_t cut = 0; cut < good.size(); ++cut)
    {
        ClipPtr reread(new CGrooveClip(&host, nullptr));
        EXPECT_TRUE(FAILED(LoadInto(*reread, good.substr(0, cut)))) << cut;
    }
    auto patched = [&](size_t at, int32_t v) {
        std::string b = good;
        std::memcpy(&b[at], &v, 4);
        return b;
    };
    const size_t strings = 144 + 24;
    const size_t audioAt = strings + 12 + 38 + 8;
    // The stream ends with the event count (4 bytes) and two records of 88 bytes.
    const size_t eventsAt = good.size() - 4 - 2 * 88;
    // Each case changes one 32-bit field of a good stream. First frame 90 plus the event's 50
    // frames ends at 140, beyond the 100 there are. The last case overwrites two 16-bit fields of
    // the format at once: block align becomes 8, where mono float needs 4, and the bits per sample
    // stay 32.
    struct Case
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"a name longer than the stream", patched(strings, 0x7FFFFFFF)},
        {"a negative name", patched(strings, -2)},
        {"an event count beyond the stream", patched(eventsAt, 1000000)},
        {"a negative event count", patched(eventsAt, -1)},
        {"an event past its audio", patched(eventsAt + 4 + 88 + 72, 90)},
        {"an event before its audio", patched(eventsAt + 4 + 72, -1)},
        {"block align not channels x 4", patched(audioAt + 4 + 12, 8 + (32 << 16))},
    };
    for (const Case& c : cases)
    {
        ClipPtr reread(new CGrooveClip(&host, nullptr));
        EXPECT_TRUE(FAILED(LoadInto(*reread, c.bytes))) << c.what;
    }
    // A tempo that cannot convert positions is replaced.
    std::string nan = good;
    const double bad = std::nan("");
    // Offset 104 is the header's tempo.
    std::memcpy(&nan[104], &bad, 8);
    ClipPtr reread(new CGrooveClip(&host, nullptr));
    ASSERT_EQ(S_OK, LoadInto(*reread, nan));
    EXPECT_DOUBLE_EQ(100.0, reread->GetTempo());

    // Short writes fail at every part.
    const ULONGLONG limits[] = {0, 143, 150, 170, 200, 230, 300, good.size() - 100, good.size() - 1};
    for (ULONGLONG limit : limits)
    {
        CComPtr<IStream> out;
        out.Attach(NewShortStream(limit));
        EXPECT_EQ(E_FAIL, clip->SaveToStream(out, TRUE, 0, 0)) << limit;
    }
}

TEST(GroovePersist, ClipChunk)
{
    CTempoHost host;
    ClipPtr clip = SampleClip(&host);
    clip->SetBeats(2);
    clip->SetDivisions(4);
    clip->SetTransientSetting(90);
    clip->GetMarkerManager().AddMarker(LOOP_MARKER_MANUAL, kGrooveBeatUnits / 2, 0, 1, kGrooveBeatUnits / 4, FALSE, nullptr);
    clip->GetMarkerManager().AddMarker(LOOP_MARKER_AUTOMATIC, kGrooveBeatUnits, 1, 0, -1, FALSE, nullptr);

    CComPtr<IStream> stream;
    stream.Attach(NewStream());
    {
        CPersistArchive archive(stream, TRUE, FALSE);
        ASSERT_EQ(S_OK, clip->PersistData(MakePersistTag(0x602A, 0), &archive));
    }
    const std::string bytes = StreamBytes(stream);
    const ULoopMarker& m0 = clip->GetMarkerManager().GetMarker(0);
    const ULoopMarker& m1 = clip->GetMarkerManager().GetMarker(1);
    // Beats, divisions, transient setting and marker count come first, then 32 bytes per marker:
    // type, position, sample position, disabled, moved and a 64-bit position that is -1 for the
    // marker that wasn't moved. The sample positions are taken from the clip.
    const std::string want = I32(2) + I32(4) + I32(90) + I32(2) + I32(0) + I64(kGrooveBeatUnits / 2) +
                             I32(m0.samplePosition) + I32(0) + I32(1) + I64(kGrooveBeatUnits / 4) + I32(1) +
                             I64(kGrooveBeatUnits) + I32(m1.samplePosition) + I32(1) + I32(0) + I64(-1);
    EXPECT_EQ(want, bytes);

    ClipPtr other = SampleClip(&host);
    // This marker has to disappear: reading replaces the markers already there, so the count below
    // is 2 and not 3.
    other->GetMarkerManager().AddMarker(LOOP_MARKER_MANUAL, 3 * kGrooveBeatUnits / 2, 0, 0, -1, FALSE, nullptr);
    Rewind(stream);
    {
        CPersistArchive archive(stream, FALSE, FALSE);
        ASSERT_EQ(S_OK, other->PersistData(MakePersistTag(0x602A, 0), &archive));
    }
    EXPECT_EQ(2, other->GetBeats());
    EXPECT_EQ(4, other->GetDivisions());
    EXPECT_EQ(90, other->GetTransientSetting());
    ASSERT_EQ(2, other->GetMarkerCount());
    EXPECT_EQ(1, other->GetMarkerManager().GetMarker(0).moved);
    EXPECT_EQ(1, other->GetMarkerManager().GetMarker(1).disabled);

    CPersistArchive archive(stream, FALSE, FALSE);
    // The tag carries the class and a version, and version 1 of this chunk is refused. The next
    // line pins the error's numeric value.
    EXPECT_EQ(JOV_E_UNKNOWNVERSION, clip->PersistData(MakePersistTag(0x602A, 1), &archive));
    EXPECT_EQ(static_cast<HRESULT>(0x8CA20007), clip->PersistData(MakePersistTag(0x602A, 1), &archive));

    // Through the framework: a chunk of class 0x602A, read back whole.
    CComPtr<IStream> framed;
    framed.Attach(NewStream());
    ASSERT_EQ(S_OK, clip->Save(framed, FALSE));
    Rewind(framed);
    // A fresh SampleClip has no markers, so the two counted below come from the chunk.
    ClipPtr third = SampleClip(&host);
    ASSERT_EQ(S_OK, third->Load(framed));
    EXPECT_EQ(2, third->GetMarkerCount());
    EXPECT_EQ(90, third->GetTransientSetting());
}

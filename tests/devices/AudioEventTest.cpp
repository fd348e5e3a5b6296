// Audio file references and audio events: one reference per path, temporary files, resident
// ranges, stored names; the segment list, reads and rate factors.

#include "AudioEventTestSupport.h"
#include "AudioFileResults.h"
#include "CAudioBlockContext.h"
#include "CFileRef.h"
#include "DiskCache.h"
#include "TextApi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>

using namespace AudioEventTest;
using namespace WaveTest;

namespace
{
    const CAudSegment& Seg(CAudEvent* p, int i)
    {
        return *p->GetSegment(i);
    }

    // Overwrites 16-bit mono frames of a plain wave file (data at byte 44) in place.
    void Overwrite16(const std::string& wav, int first, int count, int16_t value)
    {
        std::fstream f(wav, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(44 + 2 * first);
        for (int i = 0; i < count; ++i)
            f.write(reinterpret_cast<const char*>(&value), 2);
    }
}

TEST(FileRefTest, OneReferencePerExactPathAndMissingFiles)
{
    const std::string folder = Folder();
    const std::string take = IndexWave(folder, "Take", 100, 1, 2);
    IndexWave(folder, "take", 100, 1, 2);
    const int live = CFileRef::GetLiveCount();
    CFileRef* a = CFileRef::Acquire(nullptr, Win(take).c_str(), FALSE);
    CFileRef* b = CFileRef::Acquire(nullptr, Win(take).c_str(), FALSE);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(2, a->GetRefCount());
    EXPECT_EQ(100, a->GetFrameCount());
    // This file system tells case apart: another name is another file and another reference.
    CFileRef* c = CFileRef::Acquire(nullptr, Win(folder + "/take.wav").c_str(), FALSE);
    EXPECT_NE(a, c);
    // A missing file still gives a reference, without a file object.
    CFileRef* missing = CFileRef::Acquire(nullptr, Win(folder + "/gone.wav").c_str(), TRUE);
    ASSERT_NE(nullptr, missing);
    EXPECT_EQ(nullptr, missing->GetFile());
    EXPECT_EQ(E_AUD_NO_FILEREF, GetAudioFileLastError());
    EXPECT_FALSE(missing->IsTemporary());
    EXPECT_EQ(live + 3, CFileRef::GetLiveCount());
    a->Release();
    b->Release();
    c->Release();
    missing->Release();
    EXPECT_EQ(live, CFileRef::GetLiveCount());
}

// Only a file the program made goes with its last holder, and only while no project kept it.
TEST(FileRefTest, OnlyUnsavedProgramFilesAreDeleted)
{
    const std::string folder = Folder();
    const struct
    {
        const char* name;
        BOOL temporary;
        BOOL saved;
        bool kept;
    } cases[] = {
        {"users", FALSE, FALSE, true},
        {"copy", TRUE, FALSE, false},
        {"savedcopy", TRUE, TRUE, true},
    };
    for (const auto& c : cases)
    {
        const std::string wav = IndexWave(folder, c.name, 10, 1, 2);
        CFileRef* p = CFileRef::Acquire(nullptr, Win(wav).c_str(), c.temporary);
        ASSERT_NE(nullptr, p) << c.name;
        p->SetSavedAndTemporary(c.saved, c.temporary);
        p->Release();
        EXPECT_EQ(c.kept, std::filesystem::exists(wav)) << c.name;
    }
    // A created file is temporary.
    CFileRef* created = CFileRef::Create(Win(folder + "/made.wav").c_str(), 2, 0, FALSE);
    ASSERT_NE(nullptr, created);
    EXPECT_TRUE(created->IsTemporary());
    created->CloseFile();
    EXPECT_TRUE(std::filesystem::exists(folder + "/made.wav"));
    created->Release();
    EXPECT_FALSE(std::filesystem::exists(folder + "/made.wav"));
}

// A merge keeps what is resident and reads only the frames it did not hold; the frame after a
// block repeats the block's first frame.
TEST(FileRefTest, ResidentRangesMergeWithoutReadingAFrameTwice)
{
    const std::string folder = Folder();
    const std::string wav = IndexWave(folder, "res", 4000, 1, 2);
    CFileRef* p = CFileRef::Acquire(nullptr, Win(wav).c_str(), FALSE);
    ASSERT_NE(nullptr, p);
    ASSERT_EQ(1, p->MakeResident(0, 500));
    LONG start = -1;
    LONG length = -1;
    const auto* block = reinterpret_cast<const int16_t*>(p->GetResidentBlock(10, &start, &length));
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(0, start);
    EXPECT_EQ(500, length);
    EXPECT_EQ(499, block[499]);
    EXPECT_EQ(block[0], block[500]);

    ASSERT_EQ(1, p->MakeResident(1000, 2000));
    // What the disk holds changes; a merge must not read the frames it already has.
    Overwrite16(wav, 1000, 2000, 7);
    ASSERT_EQ(1, p->MakeResident(1500, 3000));
    EXPECT_TRUE(p->IsResident(1000, 3000));
    EXPECT_FALSE(p->IsResident(500, 1001));
    block = reinterpret_cast<const int16_t*>(p->GetResidentBlock(2999, &start, &length));
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(1000, start);
    EXPECT_EQ(2000, length);
    EXPECT_EQ(1000, block[0]);
    EXPECT_EQ(1999, block[999]);
    EXPECT_EQ(7, block[1000]);
    EXPECT_EQ(7, block[1999]);
    EXPECT_EQ(1000, block[2000]);
    EXPECT_EQ(nullptr, p->GetResidentBlock(700, &start, &length));
    EXPECT_EQ(0, p->MakeResident(4000, 4100));  // past the end
    p->Release();
}

TEST(FileRefTest, StoredNamesResolve)
{
    CFakeDocument document(u"C:\\Projects\\Song\\Audio");
    CAudioBlockContext block(nullptr, &document);
    const struct
    {
        const char16_t* stored;
        const char16_t* folder;
        const char16_t* expected;
    } cases[] = {
        {u"Kick.wav", nullptr, u"C:\\Projects\\Song\\Audio\\Kick.wav"},
        {u"E:\\Elsewhere\\Kick.wav", nullptr, u"C:\\Projects\\Song\\Audio\\Kick.wav"},
        {u"Kick.wav", u"D:\\Other\\", u"D:\\Other\\Kick.wav"},
        {u"*D:\\Loops\\Kick.wav", nullptr, u"D:\\Loops\\Kick.wav"},
        {u"**Stereo Data", nullptr, u""},
        {u"**", nullptr, u""},
    };
    for (const auto& c : cases)
    {
        WCHAR out[MAX_PATH];
        ASSERT_EQ(S_OK, CFileRef::ResolveFileRefPath(&block, out, MAX_PATH, c.stored, c.folder)) << ToUtf8(c.stored);
        EXPECT_EQ(std::u16string(c.expected), std::u16string(out)) << ToUtf8(c.stored);
    }
}

TEST(AudioEventTest, SplitsAndDeletionsKeepTheSegmentsInOrder)
{
    const std::string folder = Folder();
    const std::string a = IndexWave(folder, "a", 1000, 1, 2);
    const std::string b = IndexWave(folder, "b", 1000, 1, 2);
    const int live = CFileRef::GetLiveCount();
    CAudEvent* pEvent = MakeEvent({{a, 0, 1000}, {"", 0, 200}, {b, 100, 500}});
    ASSERT_EQ(3, pEvent->GetSegmentCount());
    EXPECT_EQ(1700, pEvent->GetLength());
    EXPECT_EQ(1000, Seg(pEvent, 1).lStart);
    EXPECT_EQ(1200, Seg(pEvent, 2).lStart);
    CAudEventImp* pData = pEvent->GetData();
    const struct
    {
        LONG position;
        int segment;
    } finds[] = {{0, 0}, {999, 0}, {1000, 1}, {1199, 1}, {1200, 2}, {1699, 2}, {1700, 3}, {5000, 3}};
    for (const auto& f : finds)
        EXPECT_EQ(f.segment, pData->FindSegment(f.position)) << f.position;

    // A split inside a segment keeps both halves on its file.
    EXPECT_EQ(1, pData->SplitAt(400, 0));
    ASSERT_EQ(4, pEvent->GetSegmentCount());
    EXPECT_EQ(Seg(pEvent, 0).pFile, Seg(pEvent, 1).pFile);
    EXPECT_EQ(400, Seg(pEvent, 0).lLength);
    EXPECT_EQ(400, Seg(pEvent, 1).lOffset);
    EXPECT_EQ(600, Seg(pEvent, 1).lLength);
    EXPECT_EQ(400, Seg(pEvent, 1).lStart);
    EXPECT_EQ(1700, pEvent->GetLength());
    EXPECT_EQ(2, Seg(pEvent, 0).pFile->GetRefCount());

    // Deleting across segments closes the gap; the event reads on from the cut.
    ASSERT_EQ(S_OK, pEvent->DeleteRange(300, 1300));
    EXPECT_EQ(700, pEvent->GetLength());
    std::vector<int32_t> frames(700);
    ASSERT_EQ(1, pEvent->ReadFramesInt32(0, 700, frames.data()));
    EXPECT_EQ(299 << 16, frames[299]);
    EXPECT_EQ(200 << 16, frames[300]);  // b's frame 100 + 100
    EXPECT_EQ(E_INVALIDARG, pEvent->DeleteRange(0, 701));

    CAudEvent* pCopy = pEvent->Clone();
    ASSERT_NE(nullptr, pCopy);
    EXPECT_EQ(pEvent->GetSegmentCount(), pCopy->GetSegmentCount());
    ASSERT_EQ(S_OK, pEvent->DeleteRange(0, pEvent->GetLength()));
    EXPECT_EQ(0, pEvent->GetSegmentCount());
    EXPECT_EQ(live + 2, CFileRef::GetLiveCount());  // the copy holds both files
    CAudEvent::Delete(pCopy);
    EXPECT_EQ(live, CFileRef::GetLiveCount());
    CAudEvent::Delete(pEvent);
}

TEST(AudioEventTest, ReadsInThreeFormsWithSilenceForMissingFiles)
{
    const std::string folder = Folder();
    const std::string mono = IndexWave(folder, "mono", 1000, 1, 2);
    CAudEvent* pEvent = MakeEvent({{mono, 500, 100}, {"", 0, 50}, {folder + "/missing.wav", 0, 50}});
    std::vector<int16_t> raw(200, -1);
    ASSERT_EQ(1, pEvent->ReadFramesRaw(0, 200, raw.data()));
    EXPECT_EQ(500, raw[0]);
    EXPECT_EQ(599, raw[99]);
    EXPECT_EQ(0, raw[100]);
    EXPECT_EQ(0, raw[199]);
    std::vector<float> floats(200, -1.0f);
    ASSERT_EQ(1, pEvent->ReadFramesFloat(90, 110, floats.data()));
    EXPECT_FLOAT_EQ(590.0f / 32768.0f, floats[0]);
    EXPECT_EQ(0.0f, floats[15]);
    std::vector<int16_t> sixteen(10);
    ASSERT_EQ(1, pEvent->ReadFrames16(5, 15, sixteen.data()));
    EXPECT_EQ(505, sixteen[0]);

    // [0, 0) reads nothing; past the end is refused.
    EXPECT_EQ(1, pEvent->ReadFramesRaw(0, 0, raw.data()));
    EXPECT_EQ(0, pEvent->ReadFramesRaw(150, 201, raw.data()));
    EXPECT_EQ(E_INVALIDARG, GetAudioFileLastError());
    EXPECT_EQ(1, pEvent->GetChannelCount());
    CAudEvent::Delete(pEvent);

    // 24-bit stereo: left-justified integers and floats.
    const std::string wide = IndexWave(folder, "wide", 100, 2, 3);
    pEvent = MakeEvent({{wide, 0, 100}});
    std::vector<int32_t> ints(20);
    ASSERT_EQ(1, pEvent->ReadFramesInt32(10, 20, ints.data()));
    EXPECT_EQ(IndexSample(10, 0, 3) << 8, ints[0]);
    EXPECT_EQ(IndexSample(10, 1, 3) << 8, ints[1]);
    ASSERT_EQ(1, pEvent->ReadFramesFloat(10, 20, floats.data()));
    EXPECT_FLOAT_EQ(IndexSample(10, 1, 3) / 8388608.0f, floats[1]);
    EXPECT_EQ(2, pEvent->GetChannelCount());
    CAudEvent::Delete(pEvent);
}

// An event whose segments come from files of other layouts (mono and stereo, 16 and 24 bits)
// reads every frame in the event's layout (its first file's), in each of the three forms, into
// a buffer of exactly the event's size: a mono file fills both channels of a stereo event, a
// stereo file becomes the channels' mean in a mono event, and widths are converted.
TEST(AudioEventTest, SegmentsOfOtherLayoutsReadInTheEventsLayout)
{
    const std::string folder = Folder();
    const std::string mono16 = IndexWave(folder, "mono16", 300, 1, 2);
    const std::string stereo24 = IndexWave(folder, "stereo24", 300, 2, 3);
    // The left-justified sample a frame of the index files holds.
    const auto justified = [](int frame, int channel, int bytes) {
        return static_cast<int32_t>(static_cast<uint32_t>(IndexSample(frame, channel, bytes)) << (bytes == 2 ? 16 : 8));
    };
    const struct
    {
        const char* name;
        std::string first, other;
        int channels, bytes;
        // The expected left-justified sample of the other file's frame f, channel c.
        std::function<int32_t(int, int)> otherSample;
    } cases[] = {
        {"stereo 24-bit event with a mono 16-bit segment", stereo24, mono16, 2, 3,
         [&](int f, int) { return justified(f, 0, 2); }},
        {"mono 16-bit event with a stereo 24-bit segment", mono16, stereo24, 1, 2,
         [&](int f, int) {
             return static_cast<int32_t>((static_cast<int64_t>(justified(f, 0, 3)) + justified(f, 1, 3)) / 2);
         }},
    };
    for (const auto& c : cases)
    {
        // 100 frames of the first file, then 150 of the other from frame 20.
        CAudEvent* pEvent = MakeEvent({{c.first, 0, 100}, {c.other, 20, 150}});
        ASSERT_EQ(250, pEvent->GetLength()) << c.name;
        ASSERT_EQ(c.channels, pEvent->GetChannelCount()) << c.name;
        const size_t nSamples = 250u * static_cast<size_t>(c.channels);
        // Exactly sized buffers: a read past them is caught by the address sanitizer.
        std::vector<int32_t> ints(nSamples);
        ASSERT_EQ(1, pEvent->ReadFramesInt32(0, 250, ints.data())) << c.name;
        std::vector<float> floats(nSamples);
        ASSERT_EQ(1, pEvent->ReadFramesFloat(0, 250, floats.data())) << c.name;
        std::string raw(nSamples * static_cast<size_t>(c.bytes), '\0');
        ASSERT_EQ(1, pEvent->ReadFramesRaw(0, 250, raw.data())) << c.name;
        for (int f = 0; f < 250; ++f)
        {
            for (int ch = 0; ch < c.channels; ++ch)
            {
                const size_t i = static_cast<size_t>(f) * c.channels + ch;
                const int32_t expected = f < 100 ? justified(f, ch, c.bytes) : c.otherSample(f - 100 + 20, ch);
                ASSERT_EQ(expected, ints[i]) << c.name << ", frame " << f << ", channel " << ch;
                ASSERT_FLOAT_EQ(static_cast<float>(expected / 2147483648.0), floats[i]) << c.name << ", frame " << f;
                uint32_t stored = 0;
                for (int b = 0; b < c.bytes; ++b)
                    stored |= static_cast<uint32_t>(static_cast<uint8_t>(raw[i * c.bytes + b])) << (8 * b);
                const uint32_t expectedRaw = static_cast<uint32_t>(expected) >> (8 * (4 - c.bytes));
                ASSERT_EQ(expectedRaw, stored) << c.name << ", frame " << f << ", channel " << ch;
            }
        }
        CAudEvent::Delete(pEvent);
    }
}

TEST(AudioEventTest, RateFactorFollowsTheKey)
{
    CAudEvent* pEvent = CAudEvent::Create();
    CAudEventImp* p = pEvent->GetData();
    p->m_dRateA = 1.5;
    p->m_dRateB = 2.0;
    EXPECT_DOUBLE_EQ(3.0, p->RateFactor(10));  // no root note
    p->m_lRootNoteSet = 1;
    p->m_lRootNote = 3;
    p->m_dRateA = 1.0;
    p->m_dRateB = 1.0;
    const struct
    {
        int key;
        double factor;
    } cases[] = {{10, std::pow(2.0, -5.0 / 12)}, {9, std::pow(2.0, -6.0 / 12)}, {8, std::pow(2.0, 5.0 / 12)},
                 {3, 1.0}, {-1, 1.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(c.factor, p->RateFactor(c.key)) << c.key;
    CAudEvent::Delete(pEvent);
}

// Compacting the audio the events use into bundle images: the ranges written once, the events
// re-pointed and sounding the same, a bit-depth override, a target that is also a source, and
// failures that change nothing.

#include "AudioBundle.h"
#include "AudioEventTestSupport.h"
#include "AudioFileResults.h"
#include "CFileRef.h"
#include "FullDisk.h"
#include "PathApi.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace AudioEventTest;
using namespace WaveTest;

namespace
{
    std::vector<int32_t> Frames(CAudEvent* pEvent)
    {
        std::vector<int32_t> frames(static_cast<size_t>(pEvent->GetLength()) * pEvent->GetChannelCount());
        EXPECT_EQ(1, pEvent->ReadFramesInt32(0, pEvent->GetLength(), frames.data()));
        return frames;
    }

    // Bundles two sources of 200 KB each into a target in diskFolder, where an earlier file of
    // that name lies, on a disk with far less room: the write fails, the earlier file stays,
    // nothing else is left in the folder, and the event keeps its paths and its sound. 0 when
    // all holds, else the line of the first check that failed.
    int BundleOnAFullDisk(const std::string& sourceFolder, const std::string& diskFolder)
    {
        const std::string a = sourceFolder + "/full-a.wav";
        const std::string b = sourceFolder + "/full-b.wav";
        const std::string earlier = diskFolder + "/bundle.wav";
        WriteBytes(earlier, "an earlier bundle");
        CAudEvent* pEvent = MakeEvent({{a, 0, 100000}, {b, 0, 100000}});
        const std::vector<int32_t> before = Frames(pEvent);
        int line = 0;
        if (BundleBegin(Win(earlier).c_str(), 0, FALSE, nullptr) != S_OK)
            line = __LINE__;
        else
        {
            BundleAddEvent(pEvent);
            if (SUCCEEDED(BundleFinish()))
                line = __LINE__;
            else if (ReadBytes(earlier) != "an earlier bundle")
                line = __LINE__;
            else if (Win(a) != std::u16string(pEvent->GetSegmentFilePath(0)) ||
                     Win(b) != std::u16string(pEvent->GetSegmentFilePath(1)) || pEvent->GetSegment(1)->lOffset != 0)
                line = __LINE__;
            else if (Frames(pEvent) != before)
                line = __LINE__;
            else if (std::distance(std::filesystem::directory_iterator(diskFolder), std::filesystem::directory_iterator()) != 1)
                line = __LINE__;  // a part file left
        }
        CAudEvent::Delete(pEvent);
        return line;
    }
}

TEST(AudioBundleTest, UsedRangesAreWrittenOnceAndTheEventsRepointed)
{
    const std::string folder = Folder();
    const std::string mono = IndexWave(folder, "mono", 3000, 1, 2);
    const std::string stereo = IndexWave(folder, "stereo", 3000, 2, 2);
    CAudEvent* pA = MakeEvent({{mono, 0, 1000}, {stereo, 100, 200}});
    CAudEvent* pB = MakeEvent({{mono, 500, 1000}, {"", 0, 10}});
    CAudEvent* pC = MakeEvent({{stereo, 2000, 300}});
    const auto before = std::vector<std::vector<int32_t>>{Frames(pA), Frames(pB), Frames(pC)};
    const std::string target = folder + "/bundle.wav";
    const std::string second = folder + "/bundle-stereo.wav";
    ASSERT_EQ(S_OK, BundleBegin(Win(target).c_str(), 0, FALSE, Win(second).c_str()));
    EXPECT_EQ(Win(target), std::u16string(BundleGetPath()));
    for (CAudEvent* p : {pA, pB, pC, pA})
        ASSERT_TRUE(SUCCEEDED(BundleAddEvent(p)));
    ASSERT_EQ(S_OK, BundleFinish());
    EXPECT_EQ(nullptr, BundleGetPath());

    // 1,500 mono frames (0..1,499) and 500 stereo frames; sox reads them back.
    EXPECT_EQ(1500u * 2, SoxRaw(target).size());
    EXPECT_EQ(500u * 4, SoxRaw(second).size());
    EXPECT_EQ(Win(target), std::u16string(pA->GetSegmentFilePath(0)));
    EXPECT_EQ(Win(second), std::u16string(pA->GetSegmentFilePath(1)));
    EXPECT_EQ(500, pB->GetSegment(0)->lOffset);
    EXPECT_EQ(200, pC->GetSegment(0)->lOffset);
    EXPECT_TRUE(pA->GetSegment(0)->pFile->HasPseudoName());
    EXPECT_EQ(before, (std::vector<std::vector<int32_t>>{Frames(pA), Frames(pB), Frames(pC)}));
    for (CAudEvent* p : {pA, pB, pC})
        CAudEvent::Delete(p);
}

// Without a second path both images go into the target: the stereo one nested after the mono
// one, the file's RIFF size covering it; the stereo segments play the nested image through a
// reference of their own (the same path, the image's offset) and sound as before.
TEST(AudioBundleTest, MonoAndStereoAudioShareOneFileWithoutASecondPath)
{
    const std::string folder = Folder();
    const std::string mono = IndexWave(folder, "mono", 3000, 1, 2);
    const std::string stereo = IndexWave(folder, "stereo", 3000, 2, 3);
    CAudEvent* pA = MakeEvent({{mono, 0, 1000}});
    CAudEvent* pB = MakeEvent({{stereo, 100, 200}});
    CAudEvent* pC = MakeEvent({{stereo, 2000, 300}, {stereo, 150, 100}});
    const auto before = std::vector<std::vector<int32_t>>{Frames(pA), Frames(pB), Frames(pC)};
    const std::string target = folder + "/one.wav";
    ASSERT_EQ(S_OK, BundleBegin(Win(target).c_str(), 0, FALSE, nullptr));
    for (CAudEvent* p : {pA, pB, pC})
        ASSERT_TRUE(SUCCEEDED(BundleAddEvent(p)));
    ASSERT_EQ(S_OK, BundleFinish());

    const std::string bytes = ReadBytes(target);
    EXPECT_EQ(bytes.size(), Get32(bytes, 4) + 8u);
    EXPECT_EQ(1000u * 2, SoxRaw(target).size());   // the first image: the mono frames
    CFileRef* pMono = pA->GetSegment(0)->pFile;
    CFileRef* pNested = pB->GetSegment(0)->pFile;
    ASSERT_NE(pMono, pNested);
    EXPECT_EQ(pNested, pC->GetSegment(0)->pFile);
    EXPECT_EQ(Win(target), std::u16string(pNested->GetPath()));
    EXPECT_EQ(0, pMono->GetImageOffset());
    const LONG lNested = pNested->GetImageOffset();
    ASSERT_GT(lNested, 0);
    ASSERT_LT(static_cast<size_t>(lNested) + 12, bytes.size());
    EXPECT_EQ("LIST", bytes.substr(static_cast<size_t>(lNested), 4));
    EXPECT_EQ("WAVE", bytes.substr(static_cast<size_t>(lNested) + 8, 4));
    EXPECT_EQ(bytes.size(), static_cast<size_t>(lNested) + Get32(bytes, static_cast<size_t>(lNested) + 4) + 8u);
    EXPECT_EQ(2, pNested->GetFormat()->nChannels);
    EXPECT_EQ(24, pNested->GetFormat()->wBitsPerSample);
    EXPECT_EQ(500, pNested->GetFrameCount());
    EXPECT_EQ(0, pB->GetSegment(0)->lOffset);
    EXPECT_EQ(200, pC->GetSegment(0)->lOffset);
    EXPECT_EQ(50, pC->GetSegment(1)->lOffset);
    EXPECT_EQ(pNested, CFileRef::Find(Win(target).c_str(), lNested));
    EXPECT_EQ(before, (std::vector<std::vector<int32_t>>{Frames(pA), Frames(pB), Frames(pC)}));
    EXPECT_FALSE(std::filesystem::exists(target + ".part"));
    for (CAudEvent* p : {pA, pB, pC})
        CAudEvent::Delete(p);
}

TEST(AudioBundleTest, ABitDepthOverrideKeepsTheTopSixteenBits)
{
    const std::string folder = Folder();
    const std::string wide = IndexWave(folder, "wide", 1000, 1, 3);
    CAudEvent* pEvent = MakeEvent({{wide, 10, 100}});
    const std::string target = folder + "/b16.wav";
    ASSERT_EQ(S_OK, BundleBegin(Win(target).c_str(), 16, FALSE, nullptr));
    BundleAddEvent(pEvent);
    ASSERT_EQ(S_OK, BundleFinish());
    const std::string raw = SoxRaw(target);
    ASSERT_EQ(200u, raw.size());
    EXPECT_EQ(static_cast<int16_t>(IndexSample(10, 0, 3) >> 8),
              static_cast<int16_t>(static_cast<uint8_t>(raw[0]) | static_cast<uint8_t>(raw[1]) << 8));
    EXPECT_EQ(16, pEvent->GetData()->GetFormatPointer()->wBitsPerSample);
    CAudEvent::Delete(pEvent);
}

// A target that is also a source is read whole before it is replaced; a failure halfway leaves
// the events, the sources and the earlier target as they were, and no partial file.
TEST(AudioBundleTest, ATargetThatIsASourceAndAFailureHalfway)
{
    const std::string folder = Folder();
    const std::string take = IndexWave(folder, "take", 2000, 1, 2);
    CAudEvent* pEvent = MakeEvent({{take, 1000, 500}});
    const std::vector<int32_t> before = Frames(pEvent);
    ASSERT_EQ(S_OK, BundleBegin(Win(take).c_str(), 0, FALSE, nullptr));
    BundleAddEvent(pEvent);
    ASSERT_EQ(S_OK, BundleFinish());
    EXPECT_EQ(500u * 2, SoxRaw(take).size());
    EXPECT_EQ(0, pEvent->GetSegment(0)->lOffset);
    EXPECT_EQ(before, Frames(pEvent));
    CAudEvent::Delete(pEvent);

    const std::string a = IndexWave(folder, "a", 1000, 1, 2);
    const std::string b = IndexWave(folder, "b", 1000, 1, 2);
    const std::string earlier = folder + "/earlier.wav";
    WriteBytes(earlier, "an earlier bundle");
    pEvent = MakeEvent({{a, 0, 1000}, {b, 0, 1000}});
    std::filesystem::resize_file(b, 44 + 2 * 300);  // b loses frames after it was opened
    ASSERT_EQ(S_OK, BundleBegin(Win(earlier).c_str(), 0, FALSE, nullptr));
    BundleAddEvent(pEvent);
    EXPECT_EQ(E_AUD_READ_FAILED, BundleFinish());
    EXPECT_EQ("an earlier bundle", ReadBytes(earlier));
    EXPECT_FALSE(std::filesystem::exists(earlier + ".part"));
    EXPECT_EQ(Win(a), std::u16string(pEvent->GetSegmentFilePath(0)));
    EXPECT_EQ(Win(b), std::u16string(pEvent->GetSegmentFilePath(1)));
    CAudEvent::Delete(pEvent);

    // A missing file is refused before anything is written.
    pEvent = MakeEvent({{folder + "/gone.wav", 0, 100}});
    ASSERT_EQ(S_OK, BundleBegin(Win(earlier).c_str(), 0, FALSE, nullptr));
    BundleAddEvent(pEvent);
    EXPECT_TRUE(FAILED(BundleFinish()));
    EXPECT_EQ("an earlier bundle", ReadBytes(earlier));
    CAudEvent::Delete(pEvent);
}

// A full disk during a bundle re-points nothing: the target's write fails for want of room, the
// events keep their paths, an earlier file of that name stays, and no part file is left.
TEST(AudioBundleTest, AFullDiskRepointsNothing)
{
    const std::string folder = Folder();
    IndexWave(folder, "full-a", 100000, 1, 2);
    IndexWave(folder, "full-b", 100000, 1, 2);
    const int code = FullDisk::RunOnSmallDisk(64 * 1024, [&](const std::string& disk) { return BundleOnAFullDisk(folder, disk); });
    if (code != FullDisk::kMountRefused)
    {
        EXPECT_EQ(0, code) << "failed at line " << code;
        return;
    }
    // Where no small disk can be mounted, a file-size limit stands in for it.
    const std::string disk = folder + "/limited";
    std::filesystem::create_directory(disk);
    int line = -1;
    FullDisk::WithFileSizeLimit(64 * 1024, [&] { line = BundleOnAFullDisk(folder, disk); });
    EXPECT_EQ(0, line) << "failed at line " << line;
}

// The engine's groove-clip manager and host: made by the bring-up with the clip limits once the
// grooves installed their creator, sized for the graph's buffers by the engine update, freed at
// shut-down; without the creator the engine runs without them. A track's groove patterns play
// their clips through them.

#include "CAppConfig.h"
#include "CAudEvent.h"
#include "CClipboard.h"
#include "CCommandHistory.h"
#include "CEngineGrooveClips.h"
#include "CGrooveClip.h"
#include "CGroovePlayerFilter.h"
#include "CGroovePaneList.h"
#include "CMediaSample.h"
#include "CMidiDoc.h"
#include "CMvCommand.h"
#include "CNivoHostSite.h"
#include "FakeNivoHost.h"
#include "CPattern.h"
#include "CPatternImporter.h"
#include "CPatternInstanceGroove.h"
#include "CPersistArchive.h"
#include "CSynthWrap.h"
#include "CTimeline.h"
#include "CTrack.h"
#include "CTransport.h"
#include "EngineTestSupport.h"
#include "GrooveTestSupport.h"
#include "IGroovePlayer.h"
#include "InstrumentClassIds.h"
#include "LoopWave.h"
#include "PathApi.h"
#include "TestEnvironment.h"
#include "TestMemStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace enginetest;

TEST(EngineGrooveClipsTest, TheBringUpMakesTheManagerAndHostAndTheRebuildSizesTheScratchBuffer)
{
    CEngineGrooveClips::Install();
    {
        CEngineHarness engine;
        engine.BringUpOnSpeakers();
        CTransport* pTransport = engine.Transport();
        CGrooveClipManager* pManager = pTransport->GetGrooveClipManager();
        auto* pHost = static_cast<CGrooveClipHost*>(pTransport->GetGrooveClipHost());
        ASSERT_NE(nullptr, pManager);
        ASSERT_NE(nullptr, pHost);
        EXPECT_EQ(256, pManager->GetMaxBeats());
        EXPECT_EQ(1.7e308, pManager->GetMaxSeconds());

        // Two floats per frame of the graph's buffer, as the rebuild left it.
        const LONG lFrames = pTransport->GetBufferFrames();
        ASSERT_GT(lFrames, 0);
        EXPECT_EQ(2 * lFrames * 4, pHost->GetScratchBytes());
        EXPECT_NE(nullptr, pHost->GetScratchBuffer());
        EXPECT_EQ(S_OK, pTransport->SetGrooveScratchFrames());
        EXPECT_EQ(2 * lFrames * 4, pHost->GetScratchBytes());
        // A new buffer length reaches the host through the rebuild after the graph's stop.
        GetAppConfig()->SetBufferMsec(GetAppConfig()->GetBufferMsec() == 20 ? 30 : 20);
        ASSERT_EQ(S_OK, pTransport->RequestReset());
        ASSERT_EQ(S_OK, pTransport->GetAttachedDocument()->InvalidateTopologyAndStop());
        pTransport->UpdateEngine();
        const LONG lNewFrames = pTransport->GetBufferFrames();
        ASSERT_NE(lFrames, lNewFrames);
        EXPECT_EQ(2 * lNewFrames * 4, pHost->GetScratchBytes());

        // Without a host site the host converts through the attached document's tempo map, to
        // the transport's whole ticks and between them.
        ASSERT_NE(nullptr, pTransport->GetAttachedDocument());
        LONGLONG llBeat = 0, llNext = 0;
        ASSERT_EQ(S_OK, pTransport->TickToSample(960, &llBeat));
        ASSERT_EQ(S_OK, pTransport->TickToSample(961, &llNext));
        ASSERT_GT(llBeat, 0);
        EXPECT_EQ(llBeat, pHost->TicksToSamples(960LL << 16));
        const LONGLONG llHalf = pHost->TicksToSamples((960LL << 16) + 32768);
        EXPECT_GT(llHalf, llBeat);
        EXPECT_LT(llHalf, llNext);
        EXPECT_NEAR(static_cast<double>(960LL << 16), static_cast<double>(pHost->SamplesToTicks(llBeat)), 65536.0 / 8);
        EXPECT_GT(pHost->SamplesToTicks(llBeat + 1), pHost->SamplesToTicks(llBeat));

        // A host site given to the transport hands the host its time converter (held while it
        // is the site): a site whose song runs at 90 BPM puts a beat at 29400 samples; taken
        // away, the host converts through the document again and lets the converter go.
        CFakeNivoHost site(true, true, 9000);
        const LONG lRefs = site.Refs();
        pTransport->SetNivoHostSite(static_cast<INivoTempoMap*>(&site));
        EXPECT_GE(site.Refs(), lRefs + 2);
        EXPECT_EQ(29400, pHost->TicksToSamples(960LL << 16));
        EXPECT_EQ(960LL << 16, pHost->SamplesToTicks(29400));
        pTransport->SetNivoHostSite(nullptr);
        EXPECT_EQ(lRefs, site.Refs());
        EXPECT_EQ(llBeat, pHost->TicksToSamples(960LL << 16));

        // A clip that outlives the engine's manager forgets it (the shut-down frees it).
        CGrooveClip* pClip = nullptr;
        ASSERT_EQ(S_OK, pManager->NewClip(CGrooveClipManager::kNewClipId, &pClip));
        EXPECT_EQ(pClip, pManager->FindClip(pClip->GetId()));
        engine.TearDown();
        EXPECT_EQ(nullptr, PeekTransport() ? PeekTransport()->GetGrooveClipManager() : nullptr);
        pClip->Release();
    }
    CEngineGrooveClips::Install(FALSE);
}

TEST(EngineGrooveClipsTest, WithoutTheGroovesTheEngineHasNoClipManager)
{
    CEngineHarness engine;
    engine.BringUpOnSpeakers();
    EXPECT_EQ(nullptr, engine.Transport()->GetGrooveClipManager());
    EXPECT_EQ(nullptr, engine.Transport()->GetGrooveClipHost());
    EXPECT_EQ(E_UNEXPECTED, engine.Transport()->SetGrooveScratchFrames());
}

namespace
{
    // A stereo float media sample of the engine at a first frame, zeroed.
    struct EngineSample
    {
        EngineSample(LONG lFrames, LONGLONG llFirst)
            : data(2 * static_cast<size_t>(lFrames), 0.0f),
              sample(u"test", nullptr, &hr, reinterpret_cast<BYTE*>(data.data()), static_cast<LONG>(data.size() * 4))
        {
            sample.SetActualDataLength(static_cast<LONG>(data.size() * 4));
            REFERENCE_TIME rtStart = llFirst * 10000000 / 44100 + 1;
            REFERENCE_TIME rtStop = 0;
            sample.SetTime(&rtStart, &rtStop);
            wfx = GrooveTest::FloatFormat(2, 44100);
        }
        std::vector<float> data;
        HRESULT hr = S_OK;
        CMediaSample sample;
        WAVEFORMATEX wfx{};
    };

    // The clip's audio: a ramp that tells every frame of the beat apart.
    float Ramp(INT32 frame, int channel) { return (frame + 1) / 32768.0f + (channel ? 0.5f : 0.0f); }
}

TEST(EngineGrooveClipsTest, GroovePatternsOfATrackPlayTheirClipsWhereverTheSongIsEntered)
{
    CEngineGrooveClips::Install();
    {
        CEngineHarness engine;
        engine.BringUpOnSpeakers();
        CTransport* pTransport = engine.Transport();
        CMidiDoc* pDoc = engine.Document();
        CGrooveClipManager* pManager = pTransport->GetGrooveClipManager();
        ASSERT_NE(nullptr, pManager);
        // A one-beat clip (22050 frames at 120 BPM) registered under the pattern ids 5 and 6.
        GrooveTest::ClipPtr source(
            GrooveTest::MakeClip(pTransport->GetGrooveClipHost(), 22050, 2, 44100, Ramp, 1, 0));
        ASSERT_NE(nullptr, source);
        for (ULONG id : {5u, 6u})
        {
            CGrooveClip* pClip = nullptr;
            ASSERT_EQ(S_OK, pManager->DuplicateClip(u"ramp", source.get(), id, &pClip));
            pClip->SetHost(pTransport->GetGrooveClipHost());
        }
        auto addPattern = [&](short nId) {
            CPattern* pPattern = nullptr;
            EXPECT_EQ(S_OK, CPattern::Create(nId, PATTERN_GROOVE, &pPattern));
            EXPECT_EQ(S_OK, pPattern->SetDuration(960));
            EXPECT_EQ(S_OK, pDoc->AddPattern(pPattern, nullptr));
            return pPattern;
        };
        CTrack* pTrack = nullptr;
        ASSERT_EQ(S_OK, CTrack::CreateWithInstrument(pDoc, pDoc->NextTrackId(), &CLSID_SynthlessTrack, u"", &pTrack));
        ASSERT_EQ(S_OK, pDoc->AddTrack(pTrack, nullptr));
        // Pattern 5 on the timeline for two beats from beat 2 (sample 44100); pattern 6 launched
        // in the groove pane at tick 0.
        CPatternInstance instance(addPattern(5));
        ASSERT_EQ(S_OK, instance.SetEnd(3840));
        ASSERT_EQ(S_OK, instance.SetStart(1920));
        ASSERT_EQ(S_OK, pTrack->GetTimeline()->Insert(0, instance));
        CPatternInstanceGroove cell(addPattern(6));
        ASSERT_EQ(S_OK, cell.Trigger(1, 0));
        cell.SetPlayState(CPatternInstanceGroove::STATE_PLAYING);
        cell.SetRange(0, CPatternInstanceGroove::kUnbounded, 0, CPatternInstanceGroove::kUnbounded);
        ASSERT_EQ(S_OK, pTrack->GetGroovePane()->Insert(0, cell));
        pTransport->SetPlayState(TRUE, TRUE);

        // Entered anywhere, each clip plays the frame of its beat that lies there: the
        // timeline's from its start (second repetition included), the cell's from tick 0.
        const struct
        {
            LONG lSource;
            LONGLONG llFirst;
            INT32 timelineFrame;   // -1: silent
            INT32 cellFrame;
        } cases[] = {
            {0, 44100, 0, -1},
            {0, 44100 + 30000, 30000 - 22050, -1},
            {1, 11025, -1, 11025},
            {1, 44100 + 30000, -1, 30000 + 44100 - 3 * 22050},
            {2, 44100 + 2000, 2000, 2000},
        };
        for (const auto& c : cases)
        {
            pTrack->SetPlaySource(c.lSource);
            ASSERT_EQ(S_OK, pTrack->TrySeek(c.llFirst));
            EngineSample out(256, c.llFirst);
            EXPECT_EQ(S_OK, pTrack->Render(&out.sample, &out.wfx));
            for (int i : {0, 100, 255})
            {
                for (int ch = 0; ch < 2; ++ch)
                {
                    float expected = 0.0f;
                    if (c.timelineFrame >= 0)
                        expected += Ramp(c.timelineFrame + i, ch);
                    if (c.cellFrame >= 0)
                        expected += Ramp(c.cellFrame + i, ch);
                    EXPECT_NEAR(expected, out.data[2 * i + ch], 1e-4)
                        << "source " << c.lSource << " at " << c.llFirst << " frame " << i << " channel " << ch;
                }
            }
        }
        pTransport->SetPlayState(FALSE, FALSE);
        for (ULONG id : {5u, 6u})
            EXPECT_EQ(S_OK, pManager->ReleaseClip(id));
        engine.TearDown();
    }
    CEngineGrooveClips::Install(FALSE);
}

// A track whose instrument is the groove player: the wrapper makes the program's player and hands
// it the engine's clip manager, so the player can take the manager's clips; a wrapper read back
// from the track's stored instrument hands it over again, and a new manager given to the wrapper
// reaches the player.
TEST(EngineGrooveClipsTest, AGroovePlayerAsATracksInstrumentPlaysFromTheEnginesClipManager)
{
    CEngineGrooveClips::Install();
    CGroovePlayerFilter::InstallEngineCreator();
    CNivoHostSite::InstallEngineCreator();
    {
        CEngineHarness engine;
        engine.BringUpOnSpeakers();
        CTransport* pTransport = engine.Transport();
        CMidiDoc* pDoc = engine.Document();
        CGrooveClipManager* pManager = pTransport->GetGrooveClipManager();
        ASSERT_NE(nullptr, pManager);
        GrooveTest::ClipPtr source(
            GrooveTest::MakeClip(pTransport->GetGrooveClipHost(), 22050, 2, 44100, Ramp, 1, 0));
        CGrooveClip* pSource = nullptr;
        ASSERT_EQ(S_OK, pManager->DuplicateClip(u"ramp", source.get(), 7, &pSource));

        // The player of a wrapper, and the manager it holds (null: no player).
        auto managerOf = [](CSynthWrap* pWrap, CGrooveClipManager** ppManager) {
            *ppManager = nullptr;
            IUnknown* pPlugIn = pWrap ? pWrap->GetFilter() : nullptr;
            IGroovePlayer* pPlayer = nullptr;
            if (!pPlugIn || FAILED(pPlugIn->QueryInterface(IID_IGroovePlayer, reinterpret_cast<void**>(&pPlayer))))
                return static_cast<IGroovePlayer*>(nullptr);
            EXPECT_EQ(S_OK, pPlayer->GetClipManager(ppManager));
            pPlayer->Release();
            return pPlayer;
        };

        CTrack* pTrack = nullptr;
        ASSERT_EQ(S_OK, CTrack::CreateWithInstrument(pDoc, pDoc->NextTrackId(), &CLSID_GroovePlayer, u"Grooves", &pTrack));
        ASSERT_EQ(S_OK, pDoc->AddTrack(pTrack, nullptr));
        auto* pWrap = dynamic_cast<CSynthWrap*>(pTrack->GetSynth(0));
        ASSERT_NE(nullptr, pWrap);
        EXPECT_TRUE(IsEqualGUID(CLSID_GroovePlayer, pWrap->GetClassId()));
        CGrooveClipManager* pHeld = nullptr;
        IGroovePlayer* pPlayer = managerOf(pWrap, &pHeld);
        ASSERT_NE(nullptr, pPlayer) << "the track's instrument is not the groove player";
        EXPECT_EQ(pManager, pHeld);
        // The player takes a copy of the manager's clip under a new id.
        CGrooveClip* pCopy = nullptr;
        ULONG id = 0;
        ASSERT_EQ(S_OK, pPlayer->AddClipDuplicateById("copy", 2, &pCopy, 7, &id));
        ASSERT_NE(nullptr, pCopy);
        EXPECT_NE(7u, id);
        EXPECT_EQ(pCopy, pManager->FindClip(id));
        EXPECT_EQ(S_OK, pPlayer->DetachClip(id));
        EXPECT_EQ(nullptr, pManager->FindClip(id));

        // The wrapper stored and read back into a new one, as a track reads its instrument.
        CTestMemStream stream;
        {
            CPersistArchive archive(&stream, TRUE, TRUE);
            ASSERT_EQ(S_OK, archive.SerializeObject(pWrap->AsPersistStreamInit()));
        }
        auto* pLoaded = new CSynthWrap();
        ASSERT_TRUE(SUCCEEDED(pLoaded->InitClass(CLSID_SynthlessTrack, u"")));
        {
            CTestMemStream read(stream.Data());
            CPersistArchive archive(&read, FALSE, TRUE);
            ASSERT_EQ(S_OK, archive.SerializeObject(pLoaded->AsPersistStreamInit()));
        }
        EXPECT_TRUE(IsEqualGUID(CLSID_GroovePlayer, pLoaded->GetClassId()));
        ASSERT_NE(nullptr, managerOf(pLoaded, &pHeld));
        EXPECT_EQ(pManager, pHeld);
        // Another manager given to the wrapper reaches its player.
        CGrooveClipManager other;
        pLoaded->SetGrooveClipManager(&other);
        managerOf(pLoaded, &pHeld);
        EXPECT_EQ(&other, pHeld);
        pLoaded->SetGrooveClipManager(nullptr);
        CSynthWrap::Destroy(pLoaded);

        // The whole track stored, its instrument under each stored form of the groove player
        // (the one this program writes and the two older ones, the third of them once on an
        // exclusion list): every form loads as the groove player, with the engine's manager.
        CTestMemStream trackStream;
        {
            CPersistArchive archive(&trackStream, TRUE, FALSE);
            ASSERT_EQ(S_OK, archive.SerializeObject(pTrack->AsPersistStreamInit()));
        }
        const std::vector<BYTE> saved = trackStream.Data();
        for (const GUID& form : {CLSID_GroovePlayerStored, CLSID_GroovePlayerStored2, CLSID_GroovePlayerStored3})
        {
            std::vector<BYTE> bytes = saved;
            int nReplaced = 0;
            for (size_t i = 0; i + sizeof(GUID) <= bytes.size(); ++i)
            {
                if (std::memcmp(&bytes[i], &CLSID_GroovePlayerStored, sizeof(GUID)) == 0)
                {
                    std::memcpy(&bytes[i], &form, sizeof(GUID));
                    ++nReplaced;
                }
            }
            ASSERT_EQ(1, nReplaced);
            CTrack* pRead = nullptr;
            ASSERT_EQ(S_OK, CTrack::CreateWithInstrument(pDoc, pDoc->NextTrackId(), &CLSID_SynthlessTrack, u"", &pRead));
            {
                CTestMemStream read(bytes);
                CPersistArchive archive(&read, FALSE, FALSE);
                ASSERT_EQ(S_OK, archive.SerializeObject(pRead->AsPersistStreamInit()));
            }
            auto* pReadWrap = dynamic_cast<CSynthWrap*>(pRead->GetSynth(0));
            ASSERT_NE(nullptr, pReadWrap);
            EXPECT_TRUE(IsEqualGUID(CLSID_GroovePlayer, pReadWrap->GetClassId()));
            EXPECT_NE(nullptr, managerOf(pReadWrap, &pHeld));
            EXPECT_EQ(pManager, pHeld);
            CTrack::Delete(&pRead);
        }

        EXPECT_EQ(S_OK, pManager->ReleaseClip(7));
        engine.TearDown();
    }
    CNivoHostSite::InstallEngineCreator(FALSE);
    CGroovePlayerFilter::InstallEngineCreator(FALSE);
    CEngineGrooveClips::Install(FALSE);
}

namespace
{
    // A 16-bit stereo wave at 44,100 Hz of the frames (sample(frame, channel) in -1..1), with
    // an "acid" chunk of a loop of the beats at 120 BPM after its data when beats > 0.
    std::string WriteWave(const std::string& name, INT32 frames, const std::function<float(INT32, int)>& sample,
                          uint32_t beats)
    {
        std::vector<int16_t> interleaved;
        interleaved.reserve(static_cast<size_t>(frames) * 2);
        for (INT32 f = 0; f < frames; ++f)
            for (int c = 0; c < 2; ++c)
                interleaved.push_back(static_cast<int16_t>(std::lround(sample(f, c) * 32767.0f)));
        const std::string riff = LoopWaveBytes(interleaved, beats);
        const std::string path = TestEnvironment::ScratchDir() + "/" + name;
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(riff.data(), static_cast<std::streamsize>(riff.size()));
        return path;
    }
}

// Wave files become groove patterns in the open document: an ACID loop through the importer's
// type test and import, its clip in the engine's manager under the pattern's id (a second import
// of the file shares its audio), two beats long, playing the file's samples through the track;
// with the groove options a plain wave is forced in and sliced at its attacks; a file that
// cannot be read makes no pattern and leaves no clip.
TEST(EngineGrooveClipsTest, WaveFilesAreImportedAsGroovePatternsThatPlayTheirAudio)
{
    CEngineGrooveClips::Install();
    {
        CEngineHarness engine;
        engine.BringUpOnSpeakers();
        CTransport* pTransport = engine.Transport();
        CMidiDoc* pDoc = engine.Document();
        CGrooveClipManager* pManager = pTransport->GetGrooveClipManager();
        ASSERT_NE(nullptr, pManager);
        CMidiDoc::SetOpenDocument(pDoc);
        auto wave = [](INT32 f, int c) { return 0.5f * std::sin(0.01f * static_cast<float>(f)) * (c ? -1.0f : 1.0f); };
        const std::string loop = WriteWave("loop.wav", 44100, wave, 2);
        // A click every quarter second, decaying.
        auto clicks = [](INT32 f, int) { return (f % 11025) < 400 ? 0.9f * std::exp(-(f % 11025) / 80.0f) : 0.0f; };
        const std::string plain = WriteWave("plain.wav", 44100, clicks, 0);
        const std::u16string loopPath = WindowsPathFromHost(loop.c_str());
        const std::u16string plainPath = WindowsPathFromHost(plain.c_str());

        LONG lType = -1;
        LONGLONG llFrames = 0;
        ASSERT_EQ(S_OK, CPatternImporter::GetPatternFileType(loopPath.c_str(), &lType, &llFrames));
        EXPECT_EQ(PATTERN_GROOVE, lType);
        EXPECT_EQ(44100, llFrames);
        ASSERT_EQ(S_OK, CPatternImporter::GetPatternFileType(plainPath.c_str(), &lType, &llFrames));
        EXPECT_EQ(PATTERN_AUDIO, lType);
        EXPECT_EQ(44100, llFrames);
        EXPECT_TRUE(FAILED(CPatternImporter::GetPatternFileType(u"C:\\no such folder\\gone.wav", &lType, &llFrames)));

        std::vector<CPattern*> patterns;
        ASSERT_EQ(S_OK, CPatternImporter::ImportFile(loopPath.c_str(), &patterns, nullptr, FALSE, FALSE));
        ASSERT_EQ(S_OK, CPatternImporter::ImportFile(loopPath.c_str(), &patterns, nullptr, FALSE, FALSE));
        ASSERT_EQ(2u, patterns.size());
        CPattern* pLoop = patterns[0];
        EXPECT_EQ(PATTERN_GROOVE, pLoop->GetType());
        EXPECT_EQ(CString(u"loop"), pLoop->GetName());
        EXPECT_EQ(CString(loopPath.c_str()), pLoop->GetFileName());
        EXPECT_EQ(1920, pLoop->GetDuration());
        CGrooveClip* pClip = pManager->FindClip(static_cast<ULONG>(pLoop->GetId()));
        ASSERT_NE(nullptr, pClip);
        EXPECT_EQ(1, pClip->GetLooping());
        EXPECT_EQ(1, pClip->GetSliced());
        CGrooveClip* pShared = pManager->FindClip(static_cast<ULONG>(patterns[1]->GetId()));
        ASSERT_NE(nullptr, pShared);
        EXPECT_NE(pLoop->GetId(), patterns[1]->GetId());
        EXPECT_EQ(pClip->GetWave(), pShared->GetWave());
        for (CPattern* p : patterns)
            ASSERT_EQ(S_OK, pDoc->AddPattern(p, nullptr));

        // On a track's timeline from tick 0, at the file's own tempo: the file's samples.
        CTrack* pTrack = nullptr;
        ASSERT_EQ(S_OK, CTrack::CreateWithInstrument(pDoc, pDoc->NextTrackId(), &CLSID_SynthlessTrack, u"", &pTrack));
        ASSERT_EQ(S_OK, pDoc->AddTrack(pTrack, nullptr));
        CPatternInstance instance(pLoop);
        ASSERT_EQ(S_OK, instance.SetEnd(1920));
        ASSERT_EQ(S_OK, pTrack->GetTimeline()->Insert(0, instance));
        pTrack->SetPlaySource(0);
        pTransport->SetPlayState(TRUE, TRUE);
        ASSERT_EQ(S_OK, pTrack->TrySeek(1000));
        EngineSample out(256, 1000);
        EXPECT_EQ(S_OK, pTrack->Render(&out.sample, &out.wfx));
        for (int i = 0; i < 256; i += 15)
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_NEAR(wave(1000 + i, ch), out.data[2 * i + ch], 2e-3) << "frame " << 1000 + i << " channel " << ch;
        pTransport->SetPlayState(FALSE, FALSE);

        // The plain wave forced in with the groove options: sliced anew at its clicks.
        std::vector<CPattern*> forced;
        ASSERT_EQ(S_OK, CPatternImporter::ImportFile(plainPath.c_str(), &forced, nullptr, TRUE, TRUE));
        ASSERT_EQ(1u, forced.size());
        CGrooveClip* pSliced = pManager->FindClip(static_cast<ULONG>(forced[0]->GetId()));
        ASSERT_NE(nullptr, pSliced);
        EXPECT_EQ(0, pSliced->GetStartOnly());
        EXPECT_EQ(1, pSliced->GetSliced());
        EXPECT_EQ(4, pSliced->GetDivisions());
        EXPECT_EQ(90, pSliced->GetTransientSetting());
        std::vector<INT32> slices;
        ASSERT_EQ(S_OK, pSliced->GetSliceSamples(&slices));
        EXPECT_GT(slices.size(), 1u);
        EXPECT_EQ(pSliced->GetLength(GROOVE_UNIT_TICKS), forced[0]->GetDuration());
        CPattern::Destroy(forced[0]);

        // A wave that cannot be read: no pattern, and no clip under the id it would have had.
        const std::string cut = TestEnvironment::ScratchDir() + "/cut.wav";
        std::ofstream(cut, std::ios::binary | std::ios::trunc) << "RIFF\x10\x00\x00\x00WAVEfmt ";
        const short nNext = CPattern::GetNextFreeId();
        std::vector<CPattern*> none;
        EXPECT_TRUE(FAILED(CPatternImporter::ImportFile(WindowsPathFromHost(cut.c_str()).c_str(), &none, nullptr, TRUE, FALSE)));
        EXPECT_TRUE(none.empty());
        EXPECT_EQ(nullptr, pManager->FindClip(static_cast<ULONG>(nNext)));

        CMidiDoc::SetOpenDocument(nullptr);
        engine.TearDown();
    }
    CEngineGrooveClips::Install(FALSE);
}

// A groove pattern's instance through the clipboard: copied on the arrangement and pasted two
// beats later, the pasted instance plays the pattern's clip from its own start; cut and pasted
// back, it plays where it was.
TEST(EngineGrooveClipsTest, AGrooveInstanceCopiedAndPastedPlaysItsClipWhereItIsPasted)
{
    CEngineGrooveClips::Install();
    {
        CEngineHarness engine;
        engine.BringUpOnSpeakers();
        CTransport* pTransport = engine.Transport();
        CMidiDoc* pDoc = engine.Document();
        CGrooveClipManager* pManager = pTransport->GetGrooveClipManager();
        ASSERT_NE(nullptr, pManager);
        GrooveTest::ClipPtr source(
            GrooveTest::MakeClip(pTransport->GetGrooveClipHost(), 22050, 2, 44100, Ramp, 1, 0));
        CGrooveClip* pClip = nullptr;
        ASSERT_EQ(S_OK, pManager->DuplicateClip(u"ramp", source.get(), 5, &pClip));
        pClip->SetHost(pTransport->GetGrooveClipHost());
        CPattern* pPattern = nullptr;
        ASSERT_EQ(S_OK, CPattern::Create(5, PATTERN_GROOVE, &pPattern));
        ASSERT_EQ(S_OK, pPattern->SetDuration(960));
        ASSERT_EQ(S_OK, pDoc->AddPattern(pPattern, nullptr));
        CTrack* pTrack = nullptr;
        ASSERT_EQ(S_OK, CTrack::CreateWithInstrument(pDoc, pDoc->NextTrackId(), &CLSID_SynthlessTrack, u"", &pTrack));
        ASSERT_EQ(S_OK, pDoc->AddTrack(pTrack, nullptr));
        CPatternInstance instance(pPattern);
        ASSERT_EQ(S_OK, instance.SetEnd(960));
        ASSERT_EQ(S_OK, pTrack->GetTimeline()->Insert(0, instance));
        pTrack->SetPlaySource(0);
        ASSERT_EQ(S_OK, pDoc->SetActiveContainer(pTrack->GetId(), FALSE, nullptr));

        // What the track plays of 256 frames from a frame: the clip's frame there, or silence.
        auto expectPlays = [&](LONGLONG llFirst, INT32 clipFrame) {
            ASSERT_EQ(S_OK, pTrack->TrySeek(llFirst));
            EngineSample out(256, llFirst);
            EXPECT_EQ(S_OK, pTrack->Render(&out.sample, &out.wfx));
            for (int i : {0, 128, 255})
                for (int ch = 0; ch < 2; ++ch)
                    EXPECT_NEAR(clipFrame >= 0 ? Ramp(clipFrame + i, ch) : 0.0f, out.data[2 * i + ch], 1e-4)
                        << "from " << llFirst << " frame " << i << " channel " << ch;
        };

        CClipboard clipboard;
        ASSERT_EQ(S_OK, clipboard.CreateEventBuffer());
        ASSERT_EQ(S_OK, clipboard.SetDocument(pDoc));
        pDoc->SelectAllInstances(TRUE);
        clipboard.SetTargetKind(CClipboard::KIND_ARRANGE_TRACKS);
        ASSERT_EQ(S_OK, clipboard.Copy(FALSE));
        ASSERT_EQ(S_OK, clipboard.Paste(1920));
        ASSERT_EQ(2u, pTrack->GetTimeline()->size());
        pTransport->SetPlayState(TRUE, TRUE);
        expectPlays(100, 100);                    // the original, from tick 0
        expectPlays(30000, -1);                   // nothing between them
        expectPlays(44100 + 5000, 5000);          // the pasted one, from tick 1920
        pTransport->SetPlayState(FALSE, FALSE);

        // Cut (both) and pasted at 960: the first plays from one beat on.
        pDoc->SelectAllInstances(TRUE);
        ASSERT_EQ(S_OK, clipboard.Copy(TRUE));
        EXPECT_EQ(0u, pTrack->GetTimeline()->size());
        ASSERT_EQ(S_OK, clipboard.Paste(960));
        ASSERT_EQ(2u, pTrack->GetTimeline()->size());
        pTransport->SetPlayState(TRUE, TRUE);
        expectPlays(100, -1);
        expectPlays(22050 + 100, 100);
        expectPlays(66150 + 7000, 7000);
        pTransport->SetPlayState(FALSE, FALSE);

        clipboard.SetDocument(nullptr);
        engine.TearDown();
    }
    CEngineGrooveClips::Install(FALSE);
}

namespace
{
    // The frames [first, first + count) of an audio pattern's event as float, two channels.
    std::vector<float> EventFrames(CPattern* pPattern, LONG lFirst, LONG lCount)
    {
        CAudEvent* pEvent = pPattern->GetAudioEvent();
        std::vector<float> frames(static_cast<size_t>(lCount) * 2);
        EXPECT_NE(nullptr, pEvent);
        if (pEvent)
        {
            EXPECT_EQ(2, pEvent->GetChannelCount());
            EXPECT_NE(0, pEvent->ReadFramesFloat(lFirst, lFirst + lCount, frames.data()));
        }
        return frames;
    }

    size_t WaveFilesIn(const std::string& folder)
    {
        size_t n = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            n += entry.path().extension() == ".wav" ? 1 : 0;
        return n;
    }
}

// Instances converted for a move to another track: an audio instance that plays the second
// quarter second onwards of its take becomes a groove pattern whose clip holds exactly those
// frames, with the source's pattern settings; that pattern's instance becomes an audio pattern
// again, of a new wave file in the project's folder, and the frames survive the round trip.
TEST(EngineGrooveClipsTest, AudioAndGrooveInstancesConvertIntoEachOtherKeepingTheirSamples)
{
    CEngineGrooveClips::Install();
    {
        CEngineHarness engine;
        engine.BringUpOnSpeakers();
        CMidiDoc* pDoc = engine.Document();
        CGrooveClipManager* pManager = engine.Transport()->GetGrooveClipManager();
        ASSERT_NE(nullptr, pManager);
        CMidiDoc::SetOpenDocument(pDoc);
        const std::string folder = TestEnvironment::ScratchDir() + "/converted";
        std::filesystem::create_directories(folder);
        pDoc->SetPathName(WindowsPathFromHost(folder.c_str()).c_str());
        auto wave = [](INT32 f, int c) { return 0.6f * std::sin(0.013f * static_cast<float>(f) + 1.7f * c); };
        const std::string take = WriteWave("take.wav", 44100, wave, 0);
        CCommandHistory history;

        CPattern* pAudio = nullptr;
        ASSERT_EQ(S_OK, CPattern::Create(CPattern::GetNextFreeId(), PATTERN_AUDIO, &pAudio));
        ASSERT_EQ(S_OK, pAudio->LoadAudioFile(WindowsPathFromHost(take.c_str()).c_str()));
        ASSERT_EQ(S_OK, pDoc->AddPattern(pAudio, nullptr));
        pAudio->SetName(u"take");
        ASSERT_EQ(S_OK, pAudio->SetSwing(3));
        ASSERT_EQ(S_OK, pAudio->SetStepGate(99));
        ASSERT_EQ(S_OK, pAudio->SetEditMarker(240));
        pAudio->SetTriggerKey(62);
        pAudio->SetLaneKind(0, 5);
        pAudio->SetLaneParam(0, 600);
        const std::vector<float> original = EventFrames(pAudio, 0, 44100);
        // One beat of 22,050 frames is 960 ticks: the instance, placed in samples, starts playing
        // at frame 11,025.
        CPatternInstance audioInstance(pAudio);
        ASSERT_TRUE(SUCCEEDED(audioInstance.SetTimeBase(CPatternInstance::TIMEBASE_SAMPLES)));
        ASSERT_TRUE(SUCCEEDED(audioInstance.MoveTo(0)));
        ASSERT_EQ(S_OK, audioInstance.TrimStart(480));
        ASSERT_EQ(33075, audioInstance.GetSampleLength());

        CMvCommand* pCommand = nullptr;
        ASSERT_EQ(S_OK, CMvCommand::Open(&pCommand, pDoc, CString(u"Move"), 0));
        CPattern* pGroove = nullptr;
        ASSERT_EQ(S_OK, pDoc->MakeGroovePatternFromAudioInstance(&audioInstance, pCommand, &pGroove));
        ASSERT_NE(nullptr, pGroove);
        ASSERT_EQ(S_OK, pCommand->Submit(&history));
        EXPECT_EQ(PATTERN_GROOVE, pGroove->GetType());
        EXPECT_EQ(CString(u"take (Grooved)"), pGroove->GetName());
        CPattern* pFound = nullptr;
        ASSERT_EQ(S_OK, pDoc->GetPattern(pGroove->GetId(), &pFound));
        EXPECT_EQ(pGroove, pFound);
        EXPECT_EQ(3, pGroove->GetSwing());
        EXPECT_EQ(99, pGroove->GetStepGate());
        EXPECT_EQ(240, pGroove->GetEditMarker());
        EXPECT_EQ(62, pGroove->GetTriggerKey());
        EXPECT_EQ(5, pGroove->GetLaneKind(0));
        EXPECT_EQ(600, pGroove->GetLaneParam(0));
        EXPECT_FALSE(pGroove->GetFileName().IsEmpty());
        CGrooveClip* pClip = pManager->FindClip(static_cast<ULONG>(pGroove->GetId()));
        ASSERT_NE(nullptr, pClip);
        EXPECT_GT(pGroove->GetDuration(), 0);
        EXPECT_EQ(pClip->GetLength(GROOVE_UNIT_TICKS), pGroove->GetDuration());
        const CWaveMem* pWave = pClip->GetWave();
        ASSERT_NE(nullptr, pWave);
        ASSERT_EQ(33075, pWave->GetFrames());
        ASSERT_EQ(2, pWave->GetFormat().nChannels);
        for (size_t f = 0; f < 33075; f += 101)
            for (size_t c = 0; c < 2; ++c)
                EXPECT_FLOAT_EQ(original[(11025 + f) * 2 + c], pWave->GetSamples()[f * 2 + c]) << "frame " << f;

        // Back to audio: the name loses its suffix, the slice lane becomes the velocity lane.
        CPatternInstance grooveInstance(pGroove);
        ASSERT_EQ(S_OK, grooveInstance.SetEnd(pGroove->GetDuration()));
        const size_t nWaves = WaveFilesIn(folder);
        ASSERT_EQ(S_OK, CMvCommand::Open(&pCommand, pDoc, CString(u"Move"), 0));
        CPattern* pBack = nullptr;
        ASSERT_EQ(S_OK, pDoc->MakeAudioPatternFromGrooveInstance(&grooveInstance, pCommand, &pBack));
        ASSERT_NE(nullptr, pBack);
        ASSERT_EQ(S_OK, pCommand->Submit(&history));
        EXPECT_EQ(PATTERN_AUDIO, pBack->GetType());
        EXPECT_EQ(CString(u"take"), pBack->GetName());
        EXPECT_EQ(4, pBack->GetLaneKind(0));
        EXPECT_EQ(128, pBack->GetLaneParam(0));
        EXPECT_EQ(3, pBack->GetSwing());
        EXPECT_EQ(nWaves + 1, WaveFilesIn(folder));
        ASSERT_NE(nullptr, pBack->GetAudioEvent());
        ASSERT_EQ(33075, pBack->GetAudioEvent()->GetLength());
        const std::vector<float> back = EventFrames(pBack, 0, 33075);
        for (size_t f = 0; f < 33075; ++f)
            for (size_t c = 0; c < 2; ++c)
                ASSERT_NEAR(original[(11025 + f) * 2 + c], back[f * 2 + c], 1.5 / 32768) << "frame " << f;

        CMidiDoc::SetOpenDocument(nullptr);
        engine.TearDown();
    }
    CEngineGrooveClips::Install(FALSE);
}

// A conversion that fails leaves nothing behind: an audio pattern without its audio, or a
// groove pattern without its clip, gives no pattern, no clip under the id a new pattern would
// have taken, and no wave file; the wrong instance or no command is refused before any work.
TEST(EngineGrooveClipsTest, AFailedConversionLeavesNoPatternClipOrFile)
{
    CEngineGrooveClips::Install();
    {
        CEngineHarness engine;
        engine.BringUpOnSpeakers();
        CMidiDoc* pDoc = engine.Document();
        CGrooveClipManager* pManager = engine.Transport()->GetGrooveClipManager();
        ASSERT_NE(nullptr, pManager);
        CMidiDoc::SetOpenDocument(pDoc);
        const std::string folder = TestEnvironment::ScratchDir() + "/failed";
        std::filesystem::create_directories(folder);
        pDoc->SetPathName(WindowsPathFromHost(folder.c_str()).c_str());
        CCommandHistory history;

        CPattern* pAudio = nullptr;
        ASSERT_EQ(S_OK, CPattern::Create(CPattern::GetNextFreeId(), PATTERN_AUDIO, &pAudio));
        ASSERT_EQ(S_OK, pAudio->SetDuration(1920));
        ASSERT_EQ(S_OK, pDoc->AddPattern(pAudio, nullptr));
        CPattern* pGroove = nullptr;
        ASSERT_EQ(S_OK, CPattern::Create(CPattern::GetNextFreeId(), PATTERN_GROOVE, &pGroove));
        ASSERT_EQ(S_OK, pGroove->SetDuration(1920));
        pGroove->SetName(u"loop (Grooved)");
        ASSERT_EQ(S_OK, pDoc->AddPattern(pGroove, nullptr));
        CPatternInstance audioInstance(pAudio);
        ASSERT_TRUE(SUCCEEDED(audioInstance.MoveTo(0)));
        CPatternInstance grooveInstance(pGroove);
        ASSERT_EQ(S_OK, grooveInstance.SetEnd(1920));

        CMvCommand* pCommand = nullptr;
        ASSERT_EQ(S_OK, CMvCommand::Open(&pCommand, pDoc, CString(u"Move"), 0));
        const short nNext = CPattern::GetNextFreeId();
        const int nPatterns = pDoc->GetPatternCount();
        CPattern* pOut = nullptr;
        EXPECT_EQ(E_INVALIDARG, pDoc->MakeGroovePatternFromAudioInstance(&audioInstance, nullptr, &pOut));
        EXPECT_EQ(E_INVALIDARG, pDoc->MakeGroovePatternFromAudioInstance(&grooveInstance, pCommand, &pOut));
        EXPECT_EQ(E_INVALIDARG, pDoc->MakeAudioPatternFromGrooveInstance(&audioInstance, pCommand, &pOut));
        EXPECT_EQ(E_INVALIDARG, pDoc->MakeAudioPatternFromGrooveInstance(&grooveInstance, nullptr, &pOut));
        EXPECT_EQ(E_FAIL, pDoc->MakeGroovePatternFromAudioInstance(&audioInstance, pCommand, &pOut));
        EXPECT_EQ(nullptr, pOut);
        EXPECT_EQ(E_FAIL, pDoc->MakeAudioPatternFromGrooveInstance(&grooveInstance, pCommand, &pOut));
        EXPECT_EQ(nullptr, pOut);
        EXPECT_EQ(nNext, CPattern::GetNextFreeId());
        EXPECT_EQ(nPatterns, pDoc->GetPatternCount());
        EXPECT_EQ(nullptr, pManager->FindClip(static_cast<ULONG>(nNext)));
        EXPECT_EQ(0u, WaveFilesIn(folder));
        ASSERT_EQ(S_OK, pCommand->Submit(&history));

        CMidiDoc::SetOpenDocument(nullptr);
        engine.TearDown();
    }
    CEngineGrooveClips::Install(FALSE);
}

// Groove patterns and the clips registered under their ids in the engine's groove-clip manager:
// the settings a pattern reads and writes reach its clip, a copied pattern gets a clone of the
// clip, a destroyed pattern releases its clip; without a clip every answer is neutral.

#include "CAcidWave.h"
#include "CEngineGrooveClips.h"
#include "CGrooveClip.h"
#include "CGrooveClipManager.h"
#include "CGrooveEvent.h"
#include "CGroovePlayer.h"
#include "CMeterKeySigMap.h"
#include "CMidiDoc.h"
#include "CMidiDocPersist.h"
#include "CPattern.h"
#include "CPersistArchive.h"
#include "CTempoMap.h"
#include "CTimeGrid.h"
#include "CWaveMem.h"
#include "CTransport.h"
#include "EngineTestSupport.h"
#include "GrooveTestSupport.h"
#include "IGroovePatternClips.h"
#include "PathApi.h"
#include "ProgressWindowHook.h"
#include "TestEnvironment.h"
#include "TestMemStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>

using namespace enginetest;
using namespace GrooveTest;

namespace
{
    // Each test runs on an engine brought up on the speakers, with the engine's groove clips
    // installed for the test's length.
    class GroovePatternClipsTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            CEngineGrooveClips::Install();
            m_engine.emplace();
            m_engine->BringUpOnSpeakers();
        }

        void TearDown() override
        {
            m_engine.reset();
            CEngineGrooveClips::Install(FALSE);
        }

        CEngineHarness& Engine()
        {
            return *m_engine;
        }

    private:
        std::optional<CEngineHarness> m_engine;
    };
}

TEST_F(GroovePatternClipsTest, AGroovePatternReadsWritesCopiesAndReleasesItsClip)
{
    CEngineHarness& engine = Engine();
    CTransport* pTransport = engine.Transport();
    CGrooveClipManager* pManager = pTransport->GetGrooveClipManager();
    ASSERT_NE(nullptr, pManager);
    CPattern* pPattern = nullptr;
    ASSERT_EQ(S_OK, CPattern::Create(40, PATTERN_GROOVE, &pPattern));
    CPattern* pMidi = nullptr;
    ASSERT_EQ(S_OK, CPattern::Create(41, PATTERN_MIDI, &pMidi));
    const WAVEFORMATEX wfx = FloatFormat(2, 44100);

    // No clip yet, and a MIDI pattern: the neutral answers.
    for (CPattern* p : {pPattern, pMidi})
    {
        EXPECT_EQ(0, p->GetGrooveTransient());
        EXPECT_EQ(0, p->GetGrooveDivisions());
        EXPECT_EQ(0, p->GetGrooveBeats());
        EXPECT_EQ(1, p->GetGrooveMaxBeats());
        EXPECT_EQ(2, p->GetGrooveChannels());
    }
    EXPECT_EQ(E_UNEXPECTED, pPattern->SetGrooveTransient(50));
    EXPECT_EQ(E_UNEXPECTED, pPattern->SyncGrooveClipSlices(nullptr));
    EXPECT_EQ(E_UNEXPECTED, pPattern->ConvertGrooveClipFormat(&wfx));
    EXPECT_EQ(S_FALSE, pMidi->SetGrooveBeats(4));
    EXPECT_EQ(S_OK, pMidi->ConvertGrooveClipFormat(&wfx));

    // A mono clip of two beats under the pattern's id.
    ClipPtr source(MakeClip(pTransport->GetGrooveClipHost(), 44100, 1, 44100,
                            [](INT32 i, int) { return Sine(441.0, 44100, i); }, 2, 4));
    CGrooveClip* pClip = nullptr;
    ASSERT_EQ(S_OK, pManager->DuplicateClip(u"loop", source.get(), 40, &pClip));
    pClip->SetBeats(2);
    EXPECT_EQ(1, pPattern->GetGrooveChannels());
    EXPECT_EQ(2, pPattern->GetGrooveBeats());
    EXPECT_EQ(pClip->GetMaxBeats(), pPattern->GetGrooveMaxBeats());
    const struct
    {
        HRESULT (CPattern::*set)(LONG);
        LONG (CPattern::*get)() const;
        LONG value;
        LONG stored;
    } settings[] = {
        {&CPattern::SetGrooveTransient, &CPattern::GetGrooveTransient, 150, 100},
        {&CPattern::SetGrooveTransient, &CPattern::GetGrooveTransient, 60, 60},
        {&CPattern::SetGrooveDivisions, &CPattern::GetGrooveDivisions, 9, 6},
        {&CPattern::SetGrooveDivisions, &CPattern::GetGrooveDivisions, -2, 0},
        {&CPattern::SetGrooveBeats, &CPattern::GetGrooveBeats, 100000, pClip->GetMaxBeats()},
        {&CPattern::SetGrooveBeats, &CPattern::GetGrooveBeats, 4, 4},
    };
    for (const auto& s : settings)
    {
        EXPECT_TRUE(SUCCEEDED((pPattern->*s.set)(s.value))) << s.value;
        EXPECT_EQ(s.stored, (pPattern->*s.get)()) << s.value;
    }
    EXPECT_EQ(60, pClip->GetTransientSetting());
    EXPECT_EQ(E_INVALIDARG, pPattern->SetGrooveBeats(0));
    EXPECT_EQ(S_OK, pPattern->SyncGrooveClipEdit(nullptr));
    EXPECT_GT(pClip->GetEventCount(), 0);
    EXPECT_TRUE(SUCCEEDED(pPattern->ConvertGrooveClipFormat(&wfx)));
    // The duration is the clip's length.
    ASSERT_EQ(S_OK, pPattern->SetDuration(1920));
    EXPECT_EQ(1920, pClip->GetLength(GROOVE_UNIT_TICKS));

    // A copy clones the clip under its own id, with the source's file name and length.
    pPattern->SetFileName(u"C:\\loops\\loop.wav");
    CPattern* pCopy = nullptr;
    ASSERT_EQ(S_OK, CPattern::Create(42, PATTERN_GROOVE, &pCopy));
    CGrooveClip* pClone = nullptr;
    ASSERT_EQ(S_OK, pCopy->CopyGrooveClipFrom(pPattern, &pClone));
    ASSERT_NE(nullptr, pClone);
    EXPECT_EQ(pClone, pManager->FindClip(42));
    EXPECT_NE(pClip, pClone);
    EXPECT_EQ(CString(u"C:\\loops\\loop.wav"), pCopy->GetFileName());
    EXPECT_EQ(1920, pCopy->GetDuration());
    EXPECT_EQ(E_UNEXPECTED, pCopy->CopyGrooveClipFrom(nullptr, nullptr));

    // Destroyed patterns release their clips.
    CPattern::Destroy(pCopy);
    EXPECT_EQ(nullptr, pManager->FindClip(42));
    CPattern::Destroy(pPattern);
    EXPECT_EQ(nullptr, pManager->FindClip(40));
    CPattern::Destroy(pMidi);
}

namespace
{
    // The document's chunk of a project (with the two maps it holds), written or read.
    HRESULT PersistProject(CMidiDoc* pDocument, std::vector<BYTE>* pBytes, BOOL bSave)
    {
        CTempoMap tempo;
        CMeterKeySigMap meter;
        CTestMemStream stream(bSave ? std::vector<BYTE>() : *pBytes);
        stream.SetStatSupported(false);
        CMidiDocPersist persist(pDocument, &tempo, &meter);
        HRESULT hr;
        {
            CPersistArchive archive(&stream, bSave, TRUE);
            hr = archive.SerializeObject(persist.AsPersistStreamInit());
        }
        if (bSave)
            *pBytes = stream.Data();
        return hr;
    }

    // The clip's audio, its events' starts and its settings, to compare two clips.
    std::vector<double> Fingerprint(CGrooveClip* pClip)
    {
        std::vector<double> print{static_cast<double>(pClip->GetBeats()), static_cast<double>(pClip->GetDivisions()),
                                  static_cast<double>(pClip->GetTransientSetting()),
                                  static_cast<double>(pClip->GetLength(GROOVE_UNIT_FIXED))};
        std::vector<INT32> slices;
        EXPECT_EQ(S_OK, pClip->GetSliceSamples(&slices));
        print.insert(print.end(), slices.begin(), slices.end());
        const CWaveMem* pWave = pClip->GetWave();
        if (pWave)
        {
            for (INT32 f = 0; f < pWave->GetFrames(); f += 997)
                print.push_back(pWave->GetSamples()[f]);
        }
        return print;
    }
}

namespace
{
    // The clip stream (with audio) and the settings chunk of the clip under the id.
    std::vector<BYTE> ClipBytes(short nId)
    {
        IGroovePatternClips* pClips = GetGroovePatternClips();
        CTestMemStream stream;
        EXPECT_EQ(S_OK, pClips->SaveClipStream(nId, &stream));
        {
            CPersistArchive archive(&stream, TRUE, TRUE);
            EXPECT_EQ(S_OK, pClips->PersistClipSettings(nId, &archive));
        }
        return stream.Data();
    }
}

// A project and a pattern file carry a groove pattern's clip with its audio after the pattern:
// read back, the clip under the pattern's id sounds and slices the same and writes the same
// bytes again; a cut clip stream fails the load and leaves no clip behind.
TEST_F(GroovePatternClipsTest, ProjectsAndPatternFilesCarryTheClipsOfGroovePatterns)
{
    CEngineHarness& engine = Engine();
    CTransport* pTransport = engine.Transport();
    CGrooveClipManager* pManager = pTransport->GetGrooveClipManager();
    CMidiDoc* pDoc = engine.Document();
    ASSERT_NE(nullptr, pManager);
    CMidiDoc::ResetIdCounters();

    ClipPtr source(MakeClip(pTransport->GetGrooveClipHost(), 44100, 2, 44100,
                            [](INT32 i, int c) { return Sine(441.0 + 100 * c, 44100, i); }, 2, 4));
    CGrooveClip* pClip = nullptr;
    ASSERT_EQ(S_OK, pManager->DuplicateClip(u"loop", source.get(), 40, &pClip));
    pClip->SetBeats(2);
    pClip->SetDivisions(3);
    pClip->SetTransientSetting(70);
    CPattern* pPattern = nullptr;
    ASSERT_EQ(S_OK, CPattern::Create(40, PATTERN_GROOVE, &pPattern));
    ASSERT_EQ(S_OK, pDoc->AddPattern(pPattern, nullptr));
    CPattern* pMidi = nullptr;
    ASSERT_EQ(S_OK, CPattern::Create(41, PATTERN_MIDI, &pMidi));
    ASSERT_EQ(S_OK, pDoc->AddPattern(pMidi, nullptr));
    const std::vector<double> printed = Fingerprint(pClip);

    std::vector<BYTE> saved;
    ASSERT_EQ(S_OK, PersistProject(pDoc, &saved, TRUE));
    const std::vector<BYTE> clipBytes = ClipBytes(40);
    ASSERT_FALSE(clipBytes.empty());
    // The pattern file: the pattern's chunk, then the clip.
    CTestMemStream patternFile;
    ASSERT_EQ(S_OK, pDoc->StreamPattern(pPattern, &patternFile, TRUE));

    // A clip stream of the older timeline layout is read past and let go: the stream
    // stops where the clip ends, the manager keeps nothing; a cut one fails.
    {
        CTestMemStream older;
        ASSERT_EQ(S_OK, GetGroovePatternClips()->SaveClipStream(40, &older));
        const size_t nClip = older.Data().size();
        std::vector<BYTE> bytes = older.Data();
        bytes.push_back(0x5A);
        CTestMemStream read(bytes);
        EXPECT_EQ(S_OK, GetGroovePatternClips()->DropClipStream(&read));
        LARGE_INTEGER zero{};
        ULARGE_INTEGER at{};
        ASSERT_EQ(S_OK, read.Seek(zero, STREAM_SEEK_CUR, &at));
        EXPECT_EQ(nClip, static_cast<size_t>(at.QuadPart));
        bytes.resize(nClip / 2);
        CTestMemStream cut(bytes);
        EXPECT_TRUE(FAILED(GetGroovePatternClips()->DropClipStream(&cut)));
    }

    // Into a new document, the first one's clip gone from the manager.
    ASSERT_EQ(S_OK, pManager->ReleaseClip(40));
    CMidiDoc* pLoaded = nullptr;
    CMidiDoc::ResetIdCounters();   // its buses take the ids the saved ones had
    ASSERT_EQ(S_OK, CMidiDoc::CreateMidiDoc(&pLoaded));
    ASSERT_EQ(S_OK, PersistProject(pLoaded, &saved, FALSE));
    CGrooveClip* pRead = pManager->FindClip(40);
    ASSERT_NE(nullptr, pRead);
    EXPECT_EQ(printed, Fingerprint(pRead));
    EXPECT_EQ(1, pRead->GetLooping());
    // Saved again, the clip's stream and settings chunk are the ones read.
    std::vector<BYTE> again;
    ASSERT_EQ(S_OK, PersistProject(pLoaded, &again, TRUE));
    EXPECT_EQ(saved.size(), again.size());
    EXPECT_EQ(clipBytes, ClipBytes(40));
    // The pattern file read into a pattern of another id makes that id's clip.
    CPattern* pFromFile = nullptr;
    ASSERT_EQ(S_OK, CPattern::Create(50, PATTERN_MIDI, &pFromFile));
    CTestMemStream readBack(patternFile.Data());
    ASSERT_EQ(S_OK, pLoaded->StreamPattern(pFromFile, &readBack, FALSE));
    EXPECT_EQ(PATTERN_GROOVE, pFromFile->GetType());
    ASSERT_NE(nullptr, pManager->FindClip(50));
    // The pattern file carries the clip's stream, not its settings chunk (divisions and
    // transient setting).
    std::vector<double> fromFile = Fingerprint(pManager->FindClip(50));
    ASSERT_EQ(printed.size(), fromFile.size());
    fromFile[1] = printed[1];
    fromFile[2] = printed[2];
    EXPECT_EQ(printed, fromFile);
    CPattern::Destroy(pFromFile);
    EXPECT_EQ(nullptr, pManager->FindClip(50));
    // Releasing the document releases its groove patterns' clips.
    CMidiDoc::ReleaseMidiDoc(&pLoaded);
    EXPECT_EQ(nullptr, pManager->FindClip(40));

    // A project cut inside the clip's audio: refused, and no clip is left under the id.
    std::vector<BYTE> cut(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(saved.size() * 2 / 3));
    CMidiDoc* pDamaged = nullptr;
    ASSERT_EQ(S_OK, CMidiDoc::CreateMidiDoc(&pDamaged));
    EXPECT_TRUE(FAILED(PersistProject(pDamaged, &cut, FALSE)));
    EXPECT_EQ(nullptr, pManager->FindClip(40));
    CMidiDoc::ReleaseMidiDoc(&pDamaged);
}

// A groove pattern's clip exported as a wave file of the project's bit depth: read back, the
// samples are the clip's (to the last bit), its length is the clip's, and with ACID information
// the file is a loop of the clip's beats whose slices start where the clip's do. A failed export
// leaves no file; a pattern without clip exports nothing.
TEST_F(GroovePatternClipsTest, AGroovePatternsClipIsExportedAsAWaveFile)
{
    CEngineHarness& engine = Engine();
    CTransport* pTransport = engine.Transport();
    CGrooveClipManager* pManager = pTransport->GetGrooveClipManager();
    CMidiDoc* pDoc = engine.Document();
    ASSERT_NE(nullptr, pManager);
    ClipPtr source(MakeClip(pTransport->GetGrooveClipHost(), 44100, 2, 44100,
                            [](INT32 i, int c) { return Sine(441.0 + 200 * c, 44100, i, 0.7); }, 2, 4));
    CGrooveClip* pClip = nullptr;
    ASSERT_EQ(S_OK, pManager->DuplicateClip(u"loop", source.get(), 40, &pClip));
    CPattern* pPattern = nullptr;
    ASSERT_EQ(S_OK, CPattern::Create(40, PATTERN_GROOVE, &pPattern));
    ASSERT_EQ(S_OK, pDoc->AddPattern(pPattern, nullptr));
    std::vector<INT32> slices;
    ASSERT_EQ(S_OK, pClip->GetSliceSamples(&slices));
    ASSERT_EQ(4u, slices.size());
    const CWaveMem* pWave = pClip->GetWave();
    ASSERT_NE(nullptr, pWave);
    const LONG lBits = pDoc->GetProjectBitDepth();
    ASSERT_TRUE(lBits == 16 || lBits == 24) << lBits;

    const std::string folder = TestEnvironment::ScratchDir();
    for (BOOL bAcid : {TRUE, FALSE})
    {
        const std::string path = folder + (bAcid ? "/export-acid.wav" : "/export.wav");
        const std::u16string winPath = WindowsPathFromHost(path.c_str());
        ASSERT_EQ(S_OK, pDoc->ExportGrooveClipWave(pPattern, winPath.c_str(), bAcid, FALSE));
        CAcidWave read;
        ASSERT_EQ(S_OK, read.Read(winPath.c_str())) << path;
        EXPECT_EQ(2, read.GetFormat().nChannels);
        EXPECT_EQ(44100u, read.GetFormat().nSamplesPerSec);
        EXPECT_EQ(lBits, read.GetFormat().wBitsPerSample);
        EXPECT_EQ(pWave->GetFrames(), read.GetFrames());
        EXPECT_EQ(bAcid, read.HasAcid());
        if (bAcid)
        {
            EXPECT_TRUE(read.IsLoop());
            ASSERT_EQ(4, read.GetSliceCount());
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(slices[static_cast<size_t>(k)], read.GetSlice(k).first) << k;
        }
        // Every 97th frame, against the clip's float samples.
        const int bytes = lBits / 8;
        std::vector<BYTE> data(static_cast<size_t>(read.GetFrames()) * 2 * bytes);
        ASSERT_EQ(S_OK, read.SeekFrame(0));
        ASSERT_EQ(static_cast<LONG>(data.size()), read.ReadData(data.data(), static_cast<LONG>(data.size())));
        const double full = lBits == 16 ? 32768.0 : 8388608.0;
        for (size_t f = 0; f < static_cast<size_t>(read.GetFrames()); f += 97)
        {
            for (size_t c = 0; c < 2; ++c)
            {
                const BYTE* p = &data[(2 * f + c) * static_cast<size_t>(bytes)];
                int32_t v = 0;
                for (int b = 0; b < bytes; ++b)
                    v |= static_cast<int32_t>(p[b]) << (8 * b);
                v = (v << (32 - 8 * bytes)) >> (32 - 8 * bytes);
                EXPECT_NEAR(pWave->GetSamples()[2 * f + c], v / full, 1.01 / full) << "frame " << f << " channel " << c;
            }
        }
        read.Close();
    }

    // A path under a file (no folder can be made there): refused, no file; no pattern or
    // no clip: nothing.
    const std::string bad = folder + "/export.wav/inner.wav";
    EXPECT_EQ(E_FAIL, pDoc->ExportGrooveClipWave(pPattern, WindowsPathFromHost(bad.c_str()).c_str(), TRUE, FALSE));
    EXPECT_FALSE(std::filesystem::exists(bad));
    EXPECT_EQ(E_UNEXPECTED, pDoc->ExportGrooveClipWave(nullptr, u"C:\\x.wav", TRUE, FALSE));
    CPattern* pEmpty = nullptr;
    ASSERT_EQ(S_OK, CPattern::Create(41, PATTERN_GROOVE, &pEmpty));
    const std::string none = folder + "/none.wav";
    EXPECT_EQ(E_FAIL, pDoc->ExportGrooveClipWave(pEmpty, WindowsPathFromHost(none.c_str()).c_str(), TRUE, FALSE));
    EXPECT_FALSE(std::filesystem::exists(none));
    CPattern::Destroy(pEmpty);
}

// A groove clip's export shows a progress window only when asked and only for a clip longer than
// ten seconds: titled "Exporting" with the pattern's name, range 0..100, one rising position per
// block ending at 100. A Cancel there ends the export with E_ABORT and leaves no file.
TEST_F(GroovePatternClipsTest, ALongClipsExportShowsItsProgressAndCanBeCancelled)
{
    struct CFakeProgress final : IAudioFileProgress
    {
        void SetCaption(LPCWSTR psz) override { strCaption = psz; }
        void SetText(LPCWSTR psz) override { strText = psz; }
        void SetRange(int nLower, int nUpper) override { range = {nLower, nUpper}; }
        void SetPos(int nPos) override { positions.push_back(nPos); }
        BOOL IsCancelled() override { return nCancelAfter > 0 && static_cast<int>(positions.size()) >= nCancelAfter; }
        void Destroy() override { ++nDestroyed; }
        CString strCaption;
        CString strText;
        std::pair<int, int> range{-1, -1};
        std::vector<int> positions;
        int nCancelAfter = 0;
        int nDestroyed = 0;
    };
    static CFakeProgress s_progress;
    static int s_nMade = 0;
    static const ProgressWindowHook kHook = {[]() -> IAudioFileProgress* {
        ++s_nMade;
        return &s_progress;
    }};
    SetProgressWindowHook(&kHook);
    struct CRemove
    {
        ~CRemove() { SetProgressWindowHook(nullptr); }
    } remove;

    CEngineHarness& engine = Engine();
    CTransport* pTransport = engine.Transport();
    CGrooveClipManager* pManager = pTransport->GetGrooveClipManager();
    CMidiDoc* pDoc = engine.Document();
    const std::string folder = TestEnvironment::ScratchDir();
    struct
    {
        const char* name;
        INT32 frames;
        BOOL bProgress;
        int nCancelAfter;
        HRESULT hrWant;
        bool bWindow;
    } cases[] = {
        {"eleven seconds, asked", 11 * 44100, TRUE, 0, S_OK, true},
        {"eleven seconds, not asked", 11 * 44100, FALSE, 0, S_OK, false},
        {"ten seconds exactly", 10 * 44100, TRUE, 0, S_OK, false},
        {"cancelled at the third block", 11 * 44100, TRUE, 3, E_ABORT, true},
    };
    short nId = 50;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        s_progress = CFakeProgress();
        s_progress.nCancelAfter = c.nCancelAfter;
        s_nMade = 0;
        ClipPtr source(MakeClip(pTransport->GetGrooveClipHost(), c.frames, 2, 44100,
                                [](INT32 i, int) { return Sine(440.0, 44100, i, 0.5); }, 4, 4));
        CGrooveClip* pClip = nullptr;
        ASSERT_EQ(S_OK, pManager->DuplicateClip(u"long", source.get(), nId, &pClip));
        CPattern* pPattern = nullptr;
        ASSERT_EQ(S_OK, CPattern::Create(nId, PATTERN_GROOVE, &pPattern));
        ASSERT_EQ(S_OK, pDoc->AddPattern(pPattern, nullptr));
        pPattern->SetName(u"Long Loop");
        ++nId;
        const std::string path = folder + "/progress-" + std::to_string(nId) + ".wav";
        EXPECT_EQ(c.hrWant, pDoc->ExportGrooveClipWave(pPattern, WindowsPathFromHost(path.c_str()).c_str(), FALSE, c.bProgress));
        EXPECT_EQ(c.bWindow ? 1 : 0, s_nMade);
        EXPECT_EQ(s_nMade, s_progress.nDestroyed) << "the window is closed after the export";
        EXPECT_EQ(SUCCEEDED(c.hrWant), std::filesystem::exists(path));
        if (!c.bWindow)
            continue;
        EXPECT_EQ(CString(u"Exporting"), s_progress.strCaption);
        EXPECT_EQ(CString(u"Long Loop"), s_progress.strText);
        EXPECT_EQ((std::pair<int, int>{0, 100}), s_progress.range);
        const size_t nBlocks = (static_cast<size_t>(c.frames) + 32767) / 32768;
        ASSERT_EQ(c.nCancelAfter ? static_cast<size_t>(c.nCancelAfter) : nBlocks, s_progress.positions.size());
        EXPECT_TRUE(std::is_sorted(s_progress.positions.begin(), s_progress.positions.end()));
        EXPECT_EQ(static_cast<int>(std::lround(32768.0 / c.frames * 100)), s_progress.positions.front());
        if (!c.nCancelAfter)
        {
            EXPECT_EQ(100, s_progress.positions.back());
        }
    }
}

// Damaged clip streams inside a project (the project loader's fuzz seeds without an engine stop
// before the clip): cuts in the clip's header and in its events, and a flipped bit in each of
// those bytes, are refused or read without harm, and the document's release leaves no clip in
// the manager (a stream that gave the new clip another id once left a freed clip registered).
TEST_F(GroovePatternClipsTest, DamagedClipStreamsInAProjectAreRefusedOrReadWithoutHarm)
{
    CEngineHarness& engine = Engine();
    CTransport* pTransport = engine.Transport();
    CGrooveClipManager* pManager = pTransport->GetGrooveClipManager();
    CMidiDoc* pDoc = engine.Document();
    ASSERT_NE(nullptr, pManager);
    ClipPtr source(MakeClip(pTransport->GetGrooveClipHost(), 2205, 1, 44100,
                            [](INT32 i, int) { return Sine(441.0, 44100, i); }, 1, 4));
    CGrooveClip* pClip = nullptr;
    ASSERT_EQ(S_OK, pManager->DuplicateClip(u"loop", source.get(), 40, &pClip));
    CPattern* pPattern = nullptr;
    ASSERT_EQ(S_OK, CPattern::Create(40, PATTERN_GROOVE, &pPattern));
    ASSERT_EQ(S_OK, pDoc->AddPattern(pPattern, nullptr));
    std::vector<BYTE> saved;
    ASSERT_EQ(S_OK, PersistProject(pDoc, &saved, TRUE));
    CTestMemStream clipStream;
    ASSERT_EQ(S_OK, GetGroovePatternClips()->SaveClipStream(40, &clipStream));
    const std::vector<BYTE>& clip = clipStream.Data();
    ASSERT_GT(clip.size(), 600u);
    const auto at = std::search(saved.begin(), saved.end(), clip.begin(), clip.end());
    ASSERT_NE(saved.end(), at);
    const size_t first = static_cast<size_t>(at - saved.begin());
    const size_t end = first + clip.size();
    ASSERT_EQ(S_OK, pManager->ReleaseClip(40));

    auto load = [&](const std::vector<BYTE>& bytes, size_t n) {
        CMidiDoc* pLoaded = nullptr;
        ASSERT_EQ(S_OK, CMidiDoc::CreateMidiDoc(&pLoaded));
        std::vector<BYTE> copy = bytes;
        PersistProject(pLoaded, &copy, FALSE);
        CMidiDoc::ReleaseMidiDoc(&pLoaded);
        EXPECT_EQ(nullptr, pManager->FindClip(40)) << "byte " << n;
    };
    // The whole project loads.
    load(saved, 0);
    // The header, record and names (the first 96 bytes), and the events and markers after
    // the audio (the last 64): cuts at every fourth byte, a flipped bit in every byte.
    for (size_t n = first; n < end; ++n)
    {
        if (n >= first + 96 && n + 64 < end)
            continue;
        if (n % 4 == 0)
            load(std::vector<BYTE>(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(n)), n);
        std::vector<BYTE> flipped = saved;
        flipped[n] ^= static_cast<BYTE>(1u << (n % 8));
        load(flipped, n);
    }
}

// The Slice grid follows the clip of the document's active pattern: a time snaps to the start
// or the end of the first slice that ends after it, past the last slice to its end; the grid's
// length is that slice's length. Without a groove pattern with a clip the time stays; a clip
// without slices snaps everything to 0. Other kinds and snapping off are the plain snapper's.
TEST_F(GroovePatternClipsTest, TheSliceGridSnapsToTheSlicesOfTheActivePatternsClip)
{
    CEngineHarness& engine = Engine();
    CTransport* pTransport = engine.Transport();
    CGrooveClipManager* pManager = pTransport->GetGrooveClipManager();
    ASSERT_NE(nullptr, pManager);
    CMidiDoc* pDoc = engine.Document();
    ITimePropertyHost* pHost = pDoc;
    CGrooveClipSnapper snapper(pDoc);
    snapper.SetGrid(CTimeGrid::kSlice);

    // No active pattern, then an active MIDI pattern: the time stays, the length is 1.
    CPattern* pMidi = nullptr;
    ASSERT_EQ(S_OK, CPattern::Create(41, PATTERN_MIDI, &pMidi));
    ASSERT_EQ(S_OK, pDoc->AddPattern(pMidi, nullptr));
    CPattern* pGroove = nullptr;
    ASSERT_EQ(S_OK, CPattern::Create(40, PATTERN_GROOVE, &pGroove));
    ASSERT_EQ(S_OK, pDoc->AddPattern(pGroove, nullptr));
    EXPECT_EQ(777, snapper.Snap(777, pHost, 1));
    ASSERT_EQ(S_OK, pDoc->SetActivePattern(41, nullptr));
    EXPECT_EQ(777, snapper.Snap(777, pHost, 0));
    EXPECT_EQ(1, snapper.GridLengthAt(777, pHost));
    // The groove pattern before its clip exists.
    ASSERT_EQ(S_OK, pDoc->SetActivePattern(40, nullptr));
    EXPECT_EQ(777, snapper.Snap(777, pHost, 2));
    EXPECT_EQ(0, snapper.Snap(-5, pHost, 2));

    // A 2-beat clip in three slices of 640 ticks under the pattern's id.
    ClipPtr source(MakeClip(pTransport->GetGrooveClipHost(), 44100, 1, 44100,
                            [](INT32 i, int) { return Sine(441.0, 44100, i); }, 2, 3));
    CGrooveClip* pClip = nullptr;
    ASSERT_EQ(S_OK, pManager->DuplicateClip(u"loop", source.get(), 40, &pClip));
    // The middle slice made shorter than the distance to the next one's start.
    pClip->GetEvent(1)->SetLength(400, GROOVE_UNIT_TICKS);
    const struct
    {
        LONG lTime;
        int nMode;
        LONG lExpected;
    } cases[] = {
        {100, 0, 0},     {100, 1, 0},     {100, 2, 640},     // inside the first slice
        {500, 1, 640},   {320, 1, 0},                        // nearest: an even split goes to the start
        {639, 0, 0},     {640, 0, 640},   {640, 2, 1040},    // a slice's end belongs to the next
        {1100, 0, 1280}, {1100, 1, 1280}, {1100, 2, 1920},   // between the short slice and the last
        {1040, 0, 1280},                                     // the short slice ends at 1040
        {1920, 0, 1920}, {5000, 0, 1920}, {5000, 2, 1920},   // past the last slice: its end
        {100, 7, 1920},                                      // another mode: the last end
        {-50, 2, 640},                                       // a negative time counts as 0
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.lExpected, snapper.Snap(c.lTime, pHost, c.nMode)) << c.lTime << " mode " << c.nMode;
    const struct
    {
        LONG lTime;
        LONG lLength;
    } lengths[] = {{0, 640}, {639, 640}, {640, 400}, {1039, 400}, {1040, 640}, {1919, 640}, {1920, 1}};
    for (const auto& l : lengths)
        EXPECT_EQ(l.lLength, snapper.GridLengthAt(l.lTime, pHost)) << l.lTime;
    EXPECT_EQ(2, snapper.GetGridTicks());

    // Snapping off, and another kind: the plain snapper's answers.
    snapper.SetSnapOn(FALSE);
    EXPECT_EQ(1100, snapper.Snap(1100, pHost, 0));
    EXPECT_EQ(1, snapper.GridLengthAt(1100, pHost));
    EXPECT_EQ(1, snapper.GetGridTicks());
    snapper.SetGrid(CTimeGrid::kQuarterNote);
    EXPECT_EQ(960, snapper.Snap(1100, pHost, 0));
    EXPECT_EQ(960, snapper.GridLengthAt(1100, pHost));

    // A clip without slices: every time snaps to 0, the length is 1.
    snapper.SetGrid(CTimeGrid::kSlice);
    pClip->ClearEvents(FALSE, nullptr);
    ASSERT_EQ(0, pClip->GetEventCount());
    EXPECT_EQ(0, snapper.Snap(1100, pHost, 2));
    EXPECT_EQ(1, snapper.GridLengthAt(1100, pHost));
}

// Pattern ids start at 0, and the clip of groove pattern 0 lives under id 0 like any other: it
// is saved, read back under 0, and released with its pattern; a project refused inside that
// clip's stream leaves no clip behind (the clip once went under a counter's id while its
// pattern released id 0, so every load of such a project leaked it).
TEST_F(GroovePatternClipsTest, TheClipOfGroovePatternZeroLivesAndGoesUnderIdZero)
{
    CEngineHarness& engine = Engine();
    CTransport* pTransport = engine.Transport();
    CGrooveClipManager* pManager = pTransport->GetGrooveClipManager();
    CMidiDoc* pDoc = engine.Document();
    ASSERT_NE(nullptr, pManager);
    const size_t nBefore = pManager->GetClipCount();
    ClipPtr source(MakeClip(pTransport->GetGrooveClipHost(), 2205, 1, 44100,
                            [](INT32 i, int) { return Sine(441.0, 44100, i); }, 1, 4));
    CGrooveClip* pClip = nullptr;
    ASSERT_EQ(S_OK, pManager->DuplicateClip(u"loop", source.get(), 0, &pClip));
    EXPECT_EQ(0u, pClip->GetId());
    EXPECT_EQ(pClip, pManager->FindClip(0));
    CPattern* pPattern = nullptr;
    ASSERT_EQ(S_OK, CPattern::Create(0, PATTERN_GROOVE, &pPattern));
    ASSERT_EQ(S_OK, pDoc->AddPattern(pPattern, nullptr));
    const std::vector<double> printed = Fingerprint(pClip);
    std::vector<BYTE> saved;
    ASSERT_EQ(S_OK, PersistProject(pDoc, &saved, TRUE));
    CTestMemStream clipStream;
    ASSERT_EQ(S_OK, GetGroovePatternClips()->SaveClipStream(0, &clipStream));
    const std::vector<BYTE>& clip = clipStream.Data();
    const auto at = std::search(saved.begin(), saved.end(), clip.begin(), clip.end());
    ASSERT_NE(saved.end(), at);
    const size_t first = static_cast<size_t>(at - saved.begin());
    ASSERT_EQ(S_OK, pManager->ReleaseClip(0));
    ASSERT_EQ(nBefore, pManager->GetClipCount());

    CMidiDoc* pLoaded = nullptr;
    ASSERT_EQ(S_OK, CMidiDoc::CreateMidiDoc(&pLoaded));
    ASSERT_EQ(S_OK, PersistProject(pLoaded, &saved, FALSE));
    CGrooveClip* pRead = pManager->FindClip(0);
    ASSERT_NE(nullptr, pRead);
    EXPECT_EQ(0u, pRead->GetId());
    EXPECT_EQ(printed, Fingerprint(pRead));
    EXPECT_EQ(nBefore + 1, pManager->GetClipCount());
    CMidiDoc::ReleaseMidiDoc(&pLoaded);
    EXPECT_EQ(nullptr, pManager->FindClip(0));
    EXPECT_EQ(nBefore, pManager->GetClipCount());

    // Cut inside the clip's audio: refused, and the new clip is gone with the load.
    std::vector<BYTE> cut(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(first + clip.size() / 2));
    CMidiDoc* pDamaged = nullptr;
    ASSERT_EQ(S_OK, CMidiDoc::CreateMidiDoc(&pDamaged));
    EXPECT_TRUE(FAILED(PersistProject(pDamaged, &cut, FALSE)));
    EXPECT_EQ(nBefore, pManager->GetClipCount());
    CMidiDoc::ReleaseMidiDoc(&pDamaged);
    EXPECT_EQ(nBefore, pManager->GetClipCount());
}

// Clips that are no pattern's may sit under any id, yet a project's groove patterns load: a
// player's automatic ids stay above the pattern ids. One a player asked for under a pattern's
// id makes the load fail, and that clip keeps its references: the refused pattern releases
// nothing that is not its own, and every clip the load made goes with it.
TEST_F(GroovePatternClipsTest, ClipsOfPlayersNeverTakeAPatternsClipWhenAProjectLoads)
{
    CEngineHarness& engine = Engine();
    CTransport* pTransport = engine.Transport();
    CGrooveClipManager* pManager = pTransport->GetGrooveClipManager();
    CMidiDoc* pDoc = engine.Document();
    ASSERT_NE(nullptr, pManager);
    ClipPtr source(MakeClip(pTransport->GetGrooveClipHost(), 2205, 1, 44100,
                            [](INT32 i, int) { return Sine(441.0, 44100, i); }, 1, 4));
    // A project with groove patterns 0 and 1, their clips let go after saving.
    std::vector<double> printed[2];
    for (short nId : {0, 1})
    {
        CGrooveClip* pClip = nullptr;
        ASSERT_EQ(S_OK, pManager->DuplicateClip(u"loop", source.get(), static_cast<ULONG>(nId), &pClip));
        pClip->SetDivisions(nId + 1);
        printed[nId] = Fingerprint(pClip);
        CPattern* pPattern = nullptr;
        ASSERT_EQ(S_OK, CPattern::Create(nId, PATTERN_GROOVE, &pPattern));
        ASSERT_EQ(S_OK, pDoc->AddPattern(pPattern, nullptr));
    }
    std::vector<BYTE> saved;
    ASSERT_EQ(S_OK, PersistProject(pDoc, &saved, TRUE));
    ASSERT_EQ(S_OK, pManager->ReleaseClip(0));
    ASSERT_EQ(S_OK, pManager->ReleaseClip(1));
    const size_t nBefore = pManager->GetClipCount();

    // A player's clips: one under a new id, one under the id it asks for.
    CGroovePlayer player;
    player.SetClipManager(pManager);
    ULONG automatic = 0, asked = 1;
    CGrooveClip* pAutomatic = nullptr;
    CGrooveClip* pAsked = nullptr;
    ASSERT_EQ(S_OK, player.AddClipDuplicate(u"mine", 2, &pAutomatic, source.get(), &automatic));
    ASSERT_EQ(S_OK, player.AddClipDuplicate(u"asked", 2, &pAsked, source.get(), &asked));
    EXPECT_GE(automatic, 32768u);
    EXPECT_EQ(1u, asked);
    const LONG refs = pAsked->GetRefCount();

    // Pattern 1's id is taken: refused, and the player's clip is untouched.
    CMidiDoc* pRefused = nullptr;
    ASSERT_EQ(S_OK, CMidiDoc::CreateMidiDoc(&pRefused));
    EXPECT_TRUE(FAILED(PersistProject(pRefused, &saved, FALSE)));
    CMidiDoc::ReleaseMidiDoc(&pRefused);
    EXPECT_EQ(pAsked, pManager->FindClip(1));
    EXPECT_EQ(refs, pAsked->GetRefCount());
    EXPECT_EQ(nullptr, pManager->FindClip(0));
    EXPECT_EQ(nBefore + 2, pManager->GetClipCount());
    // Nor does a pattern find a clip that is not its own.
    LONG lTicks = 0;
    EXPECT_EQ(E_FAIL, GetGroovePatternClips()->CloneClip(1, 5, u"copy", &lTicks, nullptr));
    EXPECT_EQ(S_FALSE, GetGroovePatternClips()->ReleaseClip(1));
    EXPECT_EQ(refs, pAsked->GetRefCount());

    // With the player's own id let go, both patterns load their clips beside the player's.
    ASSERT_EQ(S_OK, player.DetachClip(1));
    CMidiDoc* pLoaded = nullptr;
    ASSERT_EQ(S_OK, CMidiDoc::CreateMidiDoc(&pLoaded));
    ASSERT_EQ(S_OK, PersistProject(pLoaded, &saved, FALSE));
    for (short nId : {0, 1})
    {
        CGrooveClip* pRead = pManager->FindClip(static_cast<ULONG>(nId));
        ASSERT_NE(nullptr, pRead) << nId;
        EXPECT_EQ(printed[nId], Fingerprint(pRead)) << nId;
    }
    EXPECT_EQ(pAutomatic, pManager->FindClip(automatic));
    CMidiDoc::ReleaseMidiDoc(&pLoaded);
    EXPECT_EQ(nBefore + 1, pManager->GetClipCount());
    ASSERT_EQ(S_OK, player.DetachClip(automatic));
    EXPECT_EQ(nBefore, pManager->GetClipCount());
}

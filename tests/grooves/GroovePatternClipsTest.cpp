// Groove patterns and the clips registered under their ids in the engine's groove-clip manager:
// the settings a pattern reads and writes reach its clip, a copied pattern gets a clone of the
// clip, a destroyed pattern releases its clip; without a clip every answer is neutral.

#include "CEngineGrooveClips.h"
#include "CGrooveClip.h"
#include "CGrooveClipManager.h"
#include "CMeterKeySigMap.h"
#include "CMidiDoc.h"
#include "CMidiDocPersist.h"
#include "CPattern.h"
#include "CPersistArchive.h"
#include "CTempoMap.h"
#include "CWaveMem.h"
#include "CTransport.h"
#include "EngineTestSupport.h"
#include "GrooveTestSupport.h"
#include "IGroovePatternClips.h"
#include "TestMemStream.h"

#include <gtest/gtest.h>

using namespace enginetest;
using namespace GrooveTest;

TEST(GroovePatternClipsTest, AGroovePatternReadsWritesCopiesAndReleasesItsClip)
{
    CEngineGrooveClips::Install();
    {
        CEngineHarness engine;
        engine.BringUpOnSpeakers();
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
        engine.TearDown();
    }
    CEngineGrooveClips::Install(FALSE);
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
TEST(GroovePatternClipsTest, ProjectsAndPatternFilesCarryTheClipsOfGroovePatterns)
{
    CEngineGrooveClips::Install();
    {
        CEngineHarness engine;
        engine.BringUpOnSpeakers();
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
        engine.TearDown();
    }
    CEngineGrooveClips::Install(FALSE);
}

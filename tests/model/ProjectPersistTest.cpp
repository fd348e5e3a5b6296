#include "CAuxBus.h"
#include "CCommandHistory.h"
#include "CDxFilterGraph.h"
#include "CMeterKeySigMap.h"
#include "CMidiDoc.h"
#include "CMidiDocPersist.h"
#include "CMainBus.h"
#include "CMetronome.h"
#include "CMvFile.h"
#include "CProjectFileBinding.h"
#include "CPattern.h"
#include "CPersistArchive.h"
#include "CPlaceholderChunk.h"
#include "CTempoMap.h"
#include "CTimeline.h"
#include "CTrack.h"
#include "CTransport.h"
#include "IBus.h"
#include "IOutputBranch.h"
#include "ITethraDevice.h"
#include "InstrumentClassIds.h"
#include "PathApi.h"
#include "PersistClassIds.h"
#include "TestEnvironment.h"
#include "TestMemStream.h"
#include "TestPlugIns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <limits>

namespace
{
    void Place(CTrack* pTrack, CPattern* pPattern, LONG lStart, LONG lEnd)
    {
        CPatternInstance instance(pPattern);
        instance.SetEnd(lEnd);
        instance.SetStart(lStart);
        CTimeline* pTimeline = pTrack->GetTimeline();
        ASSERT_EQ(S_OK, pTimeline->Insert(pTimeline->FindInsertIndex(instance), instance));
    }

    // The program's form of a path of this machine (the shell hands the project file such
    // paths): "C:\\tmp\\x.mvp" for "/tmp/x.mvp".
    CString ProgramPath(const std::string& hostPath)
    {
        return CString(WindowsPathFromHost(hostPath.c_str()).c_str());
    }

    // A document with its two maps, as the project holds them.
    struct Project
    {
        CMidiDoc* pDoc = nullptr;
        CTempoMap tempo;
        CMeterKeySigMap meter;

        Project() { EXPECT_EQ(S_OK, CMidiDoc::CreateMidiDoc(&pDoc)); }
        ~Project()
        {
            if (pDoc)
                CMidiDoc::ReleaseMidiDoc(&pDoc);
        }

        CTrack* AddTrack()
        {
            CTrack* pTrack = nullptr;
            EXPECT_TRUE(SUCCEEDED(CTrack::CreateWithInstrument(pDoc, pDoc->NextTrackId(), &CLSID_SynthlessTrack, u"", &pTrack)));
            EXPECT_EQ(S_OK, pDoc->AddTrack(pTrack, nullptr));
            return pTrack;
        }
        CTrack* AddLayer(CTrack* pMaster)
        {
            CTrack* pLayer = nullptr;
            EXPECT_EQ(S_OK, CTrack::CreateLayerTrack(pDoc, pDoc->NextTrackId(), pMaster, &pLayer));
            EXPECT_EQ(S_OK, pDoc->AddTrack(pLayer, nullptr));
            return pLayer;
        }
        CPattern* AddPattern(short nId, LONG lType, int nNotes)
        {
            CPattern* pPattern = nullptr;
            EXPECT_EQ(S_OK, CPattern::Create(nId, lType, &pPattern));
            for (int i = 0; i < nNotes; ++i)
            {
                CNivoEvent note(NIVO_NOTE);
                note.SetTime(i * 240);
                EXPECT_TRUE(SUCCEEDED(pPattern->InsertEvent(note, FALSE, nullptr, FALSE, nullptr)));
            }
            EXPECT_EQ(S_OK, pDoc->AddPattern(pPattern, nullptr));
            return pPattern;
        }

        HRESULT Save(std::vector<BYTE>* pBytes)
        {
            CTestMemStream stream;
            CMidiDocPersist persist(pDoc, &tempo, &meter);
            HRESULT hr;
            {
                CPersistArchive archive(&stream, TRUE, TRUE);
                hr = archive.SerializeObject(persist.AsPersistStreamInit());
            }
            *pBytes = stream.Data();
            return hr;
        }
        HRESULT Load(const std::vector<BYTE>& bytes)
        {
            CTestMemStream stream(bytes);
            stream.SetStatSupported(false);
            CMidiDocPersist persist(pDoc, &tempo, &meter);
            CPersistArchive archive(&stream, FALSE, TRUE);
            return archive.SerializeObject(persist.AsPersistStreamInit());
        }
    };

    class ProjectPersistTest : public ::testing::Test
    {
    protected:
        void SetUp() override { CMidiDoc::ResetIdCounters(); }
        void TearDown() override { DestroyTransport(); }

        // A saved project with two patterns, three tracks (one a layer), four tempo changes
        // and two meter changes.
        std::vector<BYTE> SaveSample()
        {
            CMidiDoc::ResetIdCounters();
            Project p;
            CPattern* pFirst = p.AddPattern(0, 0, 3);
            CPattern* pSecond = p.AddPattern(1, 2, 1);
            CTrack* pMaster = p.AddTrack();
            Place(pMaster, pFirst, 0, 3840);
            Place(pMaster, pSecond, 3840, 5760);
            Place(pMaster, pFirst, 7680, 15360);
            p.AddLayer(pMaster);
            CTrack* pOther = p.AddTrack();
            EXPECT_EQ(S_OK, pOther->SetMidiChannel(9));
            EXPECT_EQ(S_OK, pOther->SetInputTranspose(-12));
            const int tempos[][2] = {{0, 12000}, {3840, 9000}, {7680, 14050}, {11520, 6000}};
            p.tempo.clear();
            for (auto& t : tempos)
                EXPECT_EQ(S_OK, p.tempo.Insert(static_cast<int>(p.tempo.size()), CTempo(t[0], t[1])));
            EXPECT_EQ(S_OK, p.meter.Insert(static_cast<int>(p.meter.size()), CMeterKey(5, 3, 2, -2)));
            EXPECT_EQ(S_OK, p.pDoc->SetSwing(0.25f));
            EXPECT_EQ(S_OK, p.pDoc->SetActivePattern(1, nullptr));
            std::vector<BYTE> bytes;
            EXPECT_EQ(S_OK, p.Save(&bytes));
            return bytes;
        }
    };

    // The entries of a project file's table of contents: class id and chunk position, in order.
    std::vector<std::pair<WORD, ULONGLONG>> TocEntries(const std::vector<BYTE>& bytes)
    {
        std::vector<std::pair<WORD, ULONGLONG>> entries;
        ULONGLONG ullToc = 0;
        DWORD dwEntries = 0;
        std::memcpy(&ullToc, &bytes[12], 8);
        std::memcpy(&dwEntries, &bytes[ullToc + 12], 4);
        for (DWORD i = 0; i < dwEntries; ++i)
        {
            const size_t at = static_cast<size_t>(ullToc) + 16 + 14 * i;
            WORD wClass = 0;
            ULONGLONG ullPos = 0;
            std::memcpy(&wClass, &bytes[at], 2);
            std::memcpy(&ullPos, &bytes[at + 6], 8);
            entries.emplace_back(wClass, ullPos);
        }
        return entries;
    }

    // Offsets of the fields of version 0 that the damaged-file cases overwrite are found by
    // searching the saved bytes for the known values.
    // The position of a list entry's ID: the ID directly followed by the chunk of its class.
    // The first match is followed entry by entry (ID, then a chunk of its length) to the ID.
    size_t FindEntryId(const std::vector<BYTE>& bytes, short nId, WORD wClassId)
    {
        for (size_t i = 0; i + 14 <= bytes.size(); ++i)
        {
            WORD w;
            std::memcpy(&w, &bytes[i + 12], 2);
            if (w != wClassId)
                continue;
            // i is the first entry of a list of this class: walk the list.
            size_t pos = i;
            while (pos + 14 <= bytes.size())
            {
                short n;
                ULONGLONG cb;
                std::memcpy(&n, &bytes[pos], 2);
                std::memcpy(&cb, &bytes[pos + 2], 8);
                std::memcpy(&w, &bytes[pos + 12], 2);
                if (w != wClassId)
                    break;
                if (n == nId)
                    return pos;
                pos += 2 + static_cast<size_t>(cb);
            }
        }
        return std::string::npos;
    }
}

TEST_F(ProjectPersistTest, RoundTripRebuildsTheModelInAFreshDocument)
{
    std::vector<BYTE> bytes = SaveSample();
    // The outer chunk: tag (0x6002 << 16) | 8.
    ASSERT_GE(bytes.size(), 12u);
    DWORD dwTag = 0;
    std::memcpy(&dwTag, &bytes[8], 4);
    EXPECT_EQ(0x60020008u, dwTag);

    CMidiDoc::ResetIdCounters();
    Project q;
    ASSERT_EQ(S_OK, q.Load(bytes));

    ASSERT_EQ(2, q.pDoc->GetPatternCount());
    CPattern* pPattern = nullptr;
    ASSERT_EQ(S_OK, q.pDoc->GetPattern(0, &pPattern));
    EXPECT_EQ(0, pPattern->GetType());
    EXPECT_EQ(3u, pPattern->size());
    ASSERT_EQ(S_OK, q.pDoc->GetPattern(1, &pPattern));
    EXPECT_EQ(2, pPattern->GetType());
    EXPECT_EQ(1, q.pDoc->GetActivePatternId());

    ASSERT_EQ(3, q.pDoc->GetTrackCount());
    CTrack* pMaster = nullptr;
    CTrack* pLayer = nullptr;
    CTrack* pOther = nullptr;
    ASSERT_EQ(S_OK, q.pDoc->GetTrackByIndex(0, &pMaster));
    ASSERT_EQ(S_OK, q.pDoc->GetTrackByIndex(1, &pLayer));
    ASSERT_EQ(S_OK, q.pDoc->GetTrackByIndex(2, &pOther));
    EXPECT_EQ(MIDIDOC_FIRST_TRACK_ID, pMaster->GetId());
    EXPECT_EQ(pMaster->GetId(), pLayer->GetMasterTrackId());
    EXPECT_EQ(1u, pMaster->GetLayerSet().count(pLayer->GetId()));
    // The master's timeline: three instances in place, playing their patterns.
    CTimeline* pTimeline = pMaster->GetTimeline();
    ASSERT_EQ(3u, pTimeline->size());
    const LONG expected[3][3] = {{0, 3840, 0}, {3840, 5760, 1}, {7680, 15360, 0}};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(expected[i][0], (*pTimeline)[i].GetStart());
        EXPECT_EQ(expected[i][1], (*pTimeline)[i].GetEnd());
        EXPECT_EQ(expected[i][2], (*pTimeline)[i].GetPatternId());
        CPattern* pPlayed = nullptr;
        ASSERT_EQ(S_OK, q.pDoc->GetPattern(static_cast<short>(expected[i][2]), &pPlayed));
        EXPECT_EQ(pPlayed, (*pTimeline)[i].GetPattern());
    }
    EXPECT_EQ(9, pOther->GetMidiChannel());
    EXPECT_EQ(-12, pOther->GetInputTranspose());

    ASSERT_EQ(4u, q.tempo.size());
    EXPECT_EQ(3840, q.tempo[1].m_nTick);
    EXPECT_EQ(9000, q.tempo[1].m_nTempo);
    EXPECT_EQ(6000, q.tempo[3].m_nTempo);
    ASSERT_EQ(2u, q.meter.size());
    EXPECT_EQ(5, q.meter[1].m_nMeasure);
    EXPECT_EQ(3, q.meter[1].m_nBeats);
    EXPECT_EQ(-2, q.meter[1].m_nKey);
    EXPECT_FLOAT_EQ(0.25f, q.pDoc->GetSwing());
    EXPECT_EQ(4, q.pDoc->GetAuxBusCount());

    // Saving the loaded project again.
    std::vector<BYTE> again;
    ASSERT_EQ(S_OK, q.Save(&again));
    // The re-saved project loads again with the same shape.
    CMidiDoc::ResetIdCounters();
    Project r;
    ASSERT_EQ(S_OK, r.Load(again));
    EXPECT_EQ(2, r.pDoc->GetPatternCount());
    EXPECT_EQ(3, r.pDoc->GetTrackCount());
    EXPECT_EQ(4u, r.tempo.size());
}

namespace
{
    // The document chunk as an older program wrote it: the outer chunk of the version with only
    // the sub-chunks up to it.
    std::vector<BYTE> AsVersion(const std::vector<BYTE>& chunk, WORD wVersion)
{
    std::vector<BYTE> out(chunk.begin(), chunk.begin() + 12);
    for (size_t pos = 12; pos + 12 <= chunk.size();)
    {
        ULONGLONG ullLength = 0;
        DWORD dwTag = 0;
        std::memcpy(&ullLength, &chunk[pos], 8);
        std::memcpy(&dwTag, &chunk[pos + 8], 4);
        if ((dwTag & 0xFFFF) <= wVersion)
            out.insert(out.end(), chunk.begin() + static_cast<ptrdiff_t>(pos), chunk.begin() + static_cast<ptrdiff_t>(pos + ullLength));
        pos += static_cast<size_t>(ullLength);
    }
    const ULONGLONG ullLength = out.size();
    const DWORD dwTag = (static_cast<DWORD>(MIDIDOC_PERSIST_CLASSID) << 16) | wVersion;
    std::memcpy(&out[0], &ullLength, 8);
    std::memcpy(&out[8], &dwTag, 4);
    return out;
}
}

// Song information, the sync switch and swing are the document's and travel from version 4 on;
// a file written before them loads with the new document's values. The active instance of
// version 1 is applied with its pattern; a format nothing uses is forgotten in an empty history.
TEST_F(ProjectPersistTest, OlderVersionsLoadWithTheFieldsTheyHold)
{
    GetCommandHistory()->Clear();
    std::vector<BYTE> bytes;
    LONG lInstance = -1;
    {
        Project p;
        CPattern* pPattern = p.AddPattern(3, 0, 2);
        CTrack* pTrack = p.AddTrack();
        Place(pTrack, pPattern, 0, 1920);
        lInstance = static_cast<LONG>((*pTrack->GetTimeline())[0].GetInstanceId());
        ASSERT_EQ(S_OK, p.pDoc->SetActivePatternInstance(lInstance, nullptr));
        ASSERT_EQ(S_OK, p.pDoc->SetActivePattern(-1, nullptr));
        p.pDoc->GetSongInfo().strTitle = u"Night Drive";
        p.pDoc->GetSongInfo().strNotes = u"bridge twice";
        // No sync generator here: the switch is kept for the project all the same.
        EXPECT_EQ(E_UNEXPECTED, p.pDoc->EnableMidiSyncOut(1));
        EXPECT_EQ(0, p.pDoc->IsMidiSyncOutEnabled());
        ASSERT_EQ(S_OK, p.pDoc->SetSwing(0.5f));
        p.pDoc->SetProjectAudioFormat(24, 96000);
        ASSERT_EQ(S_OK, p.Save(&bytes));
    }
    for (WORD wVersion : {3, 4, 8})
    {
        const bool bSongInfo = wVersion >= 4;
        CMidiDoc::ResetIdCounters();
        Project q;
        ASSERT_EQ(S_OK, q.Load(AsVersion(bytes, wVersion))) << wVersion;
        EXPECT_EQ(CString(bSongInfo ? u"Night Drive" : u""), q.pDoc->GetSongInfo().strTitle) << wVersion;
        EXPECT_EQ(CString(bSongInfo ? u"bridge twice" : u""), q.pDoc->GetSongInfo().strNotes) << wVersion;
        EXPECT_EQ(bSongInfo ? 1 : 0, q.pDoc->GetMidiSyncOutSwitch()) << wVersion;
        EXPECT_FLOAT_EQ(bSongInfo ? 0.5f : 0.0f, q.pDoc->GetSwing()) << wVersion;
        EXPECT_EQ(lInstance, q.pDoc->GetActivePatternInstanceId()) << wVersion;
        EXPECT_EQ(3, q.pDoc->GetActivePatternId()) << wVersion;
        EXPECT_FALSE(q.pDoc->HasAudioFormat()) << wVersion;
    }
    // With a command in the history (an undo might bring audio back) the format stays.
    CMidiDoc::ResetIdCounters();
    Project r;
    ASSERT_EQ(S_OK, r.pDoc->InsertMarker(CMarker(u"Verse", 960), TRUE, nullptr));
    ASSERT_EQ(S_OK, r.Load(bytes));
    EXPECT_TRUE(r.pDoc->HasAudioFormat());
    EXPECT_EQ(96000, r.pDoc->GetProjectSampleRate());
    EXPECT_EQ(24, r.pDoc->GetProjectBitDepth());
    GetCommandHistory()->Clear();
}

TEST_F(ProjectPersistTest, TheEnginesGraphFollowsTheRateOfTheProjectBeingLoaded)
{
    GetCommandHistory()->Clear();
    ASSERT_NE(nullptr, GetTransport());
    CDxFilterGraph* pGraph = GetAudioTransport()->GetFilterGraph();
    ASSERT_NE(nullptr, pGraph);
    const DWORD dwEngineRate = pGraph->GetSampleRate();
    ASSERT_EQ(static_cast<LONG>(dwEngineRate), GetAudioTransport()->GetSampleRate());
    const LONG lProjectRate = dwEngineRate == 96000 ? 48000 : 96000;
    std::vector<BYTE> bytes;
    {
        Project p;
        p.pDoc->SetProjectAudioFormat(24, lProjectRate);
        ASSERT_EQ(S_OK, p.Save(&bytes));
    }
    // A file that ends with the format's version: the graph follows only before the versions
    // read after the format.
    {
        Project q;
        ASSERT_EQ(S_OK, q.Load(AsVersion(bytes, 7)));
        EXPECT_EQ(dwEngineRate, pGraph->GetSampleRate());
    }
    Project r;
    ASSERT_EQ(S_OK, r.Load(bytes));
    EXPECT_EQ(static_cast<DWORD>(lProjectRate), pGraph->GetSampleRate());
    pGraph->SetSampleRate(dwEngineRate);
}

TEST_F(ProjectPersistTest, IdCountersEndAboveTheLargestLoadedId)
{
    std::vector<BYTE> bytes = SaveSample();
    // The stored next track ID (1003) is overwritten with a value below the loaded IDs.
    size_t pos = FindEntryId(bytes, MIDIDOC_FIRST_AUXBUS_ID, 0x600F);
    ASSERT_NE(std::string::npos, pos);
    ASSERT_GE(pos, 6u);
    pos -= 6;   // the next track ID, then the aux-bus count, precede the first aux bus
    short nStored = 0;
    std::memcpy(&nStored, &bytes[pos], 2);
    ASSERT_EQ(MIDIDOC_FIRST_TRACK_ID + 3, nStored);
    ASSERT_NE(std::string::npos, pos);
    short nLow = 1;
    std::memcpy(&bytes[pos], &nLow, 2);
    CMidiDoc::ResetIdCounters();
    Project q;
    ASSERT_EQ(S_OK, q.Load(bytes));
    short nTrack = 0, nMain = 0, nAux = 0;
    CMidiDoc::GetIdCounters(&nTrack, &nMain, &nAux);
    EXPECT_GE(nTrack, MIDIDOC_FIRST_TRACK_ID + 3);
    EXPECT_GT(nAux, MIDIDOC_FIRST_AUXBUS_ID + 3);
    EXPECT_GT(nMain, MIDIDOC_FIRST_MAINBUS_ID);
}

TEST_F(ProjectPersistTest, EveryTruncationFailsCleanly)
{
    std::vector<BYTE> bytes = SaveSample();
    for (size_t n = 0; n < bytes.size(); n += (n < 64 ? 1 : 7))
    {
        std::vector<BYTE> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        CMidiDoc::ResetIdCounters();
        Project q;
        EXPECT_TRUE(FAILED(q.Load(cut))) << "length " << n;
    }
}

TEST_F(ProjectPersistTest, HostileValuesAreRefusedOrBroughtIntoRange)
{
    struct Case
    {
        const char* name;
        short nId;       // the entry whose ID is overwritten
        WORD wClassId;   // the class of its chunk
        short nWrite;
    };
    const Case cases[] = {
        // A track ID of -1 cannot key the track map.
        {"negative track id", MIDIDOC_FIRST_TRACK_ID, 0x6005, -1},
        // The second track claims the first one's ID.
        {"duplicate track id", MIDIDOC_FIRST_TRACK_ID + 1, 0x6005, MIDIDOC_FIRST_TRACK_ID},
        // The first aux bus claims a track's ID.
        {"aux bus with a track id", MIDIDOC_FIRST_AUXBUS_ID, 0x600F, MIDIDOC_FIRST_TRACK_ID},
        // Two patterns under one ID.
        {"duplicate pattern id", 1, 0x6003, 0},
        // The main bus under an aux bus's ID.
        {"main bus with an aux-bus id", MIDIDOC_FIRST_MAINBUS_ID, 0x6010, MIDIDOC_FIRST_AUXBUS_ID},
    };
    for (const Case& c : cases)
    {
        std::vector<BYTE> bytes = SaveSample();
        size_t pos = FindEntryId(bytes, c.nId, c.wClassId);
        ASSERT_NE(std::string::npos, pos) << c.name;
        std::memcpy(&bytes[pos], &c.nWrite, 2);
        CMidiDoc::ResetIdCounters();
        Project q;
        EXPECT_EQ(STG_E_DOCFILECORRUPT, q.Load(bytes)) << c.name;
    }
}

TEST_F(ProjectPersistTest, HugeCountsAreRefusedBeforeAnythingIsMade)
{
    std::vector<BYTE> bytes = SaveSample();
    // The track count directly precedes the first track's ID.
    size_t pos = FindEntryId(bytes, MIDIDOC_FIRST_TRACK_ID, 0x6005);
    ASSERT_NE(std::string::npos, pos);
    ASSERT_GE(pos, 4u);
    for (LONG lCount : {LONG(0x7FFFFFFF), LONG(-5), LONG(MIDIDOC_MAX_TRACKS + 1)})
    {
        std::vector<BYTE> bad = bytes;
        std::memcpy(&bad[pos - 4], &lCount, 4);
        CMidiDoc::ResetIdCounters();
        Project q;
        EXPECT_EQ(STG_E_DOCFILECORRUPT, q.Load(bad)) << lCount;
    }
}

TEST_F(ProjectPersistTest, SwingOutsideItsRangeIsNotApplied)
{
    Project p;
    p.AddTrack();
    ASSERT_EQ(S_OK, p.pDoc->SetSwing(0.5f));
    std::vector<BYTE> bytes;
    ASSERT_EQ(S_OK, p.Save(&bytes));
    // The swing 0.5f is stored once, after the song information's texts.
    float fHalf = 0.5f;
    size_t pos = std::string::npos;
    for (size_t i = 0; i + 4 <= bytes.size(); ++i)
        if (std::memcmp(&bytes[i], &fHalf, 4) == 0)
            pos = i;
    ASSERT_NE(std::string::npos, pos);
    for (float fBad : {std::numeric_limits<float>::quiet_NaN(), 7.0f, -1.0f})
    {
        std::vector<BYTE> bad = bytes;
        std::memcpy(&bad[pos], &fBad, 4);
        CMidiDoc::ResetIdCounters();
        Project q;
        float fBefore = q.pDoc->GetSwing();
        ASSERT_EQ(S_OK, q.Load(bad));
        EXPECT_FLOAT_EQ(fBefore, q.pDoc->GetSwing());
    }
}

TEST_F(ProjectPersistTest, ALayerLoopIsRepairedOnLoad)
{
    Project p;
    CTrack* pA = p.AddTrack();
    CTrack* pB = p.AddLayer(pA);
    // The master is turned into a layer of its own layer: a loop of two.
    pA->SetMasterTrackIdRaw(pB->GetId());
    pB->AddLayerId(pA->GetId());
    std::vector<BYTE> bytes;
    ASSERT_EQ(S_OK, p.Save(&bytes));
    CMidiDoc::ResetIdCounters();
    Project q;
    ASSERT_EQ(S_OK, q.Load(bytes));
    for (int i = 0; i < 2; ++i)
    {
        CTrack* pTrack = nullptr;
        ASSERT_EQ(S_OK, q.pDoc->GetTrackByIndex(i, &pTrack));
        // Every master chain ends.
        EXPECT_NE(nullptr, pTrack->GetRootTrack());
        CTrack* pMaster = pTrack->GetMasterTrack();
        ASSERT_NE(nullptr, pMaster);
        EXPECT_FALSE(pMaster->IsLayer());
    }
}

TEST_F(ProjectPersistTest, AProjectFileHasTheContainerLayoutAndLoadsIntoAFreshDocument)
{
    CProjectFileBinding::InstallProjectFileHooks();
    const std::string path = TestEnvironment::ScratchDir() + "/roundtrip.mvp";
    {
        Project p;
        CProjectFileBinding binding(p.pDoc, &p.tempo, &p.meter);
        p.AddPattern(0, 0, 4);
        CTrack* pMaster = p.AddTrack();
        p.AddLayer(pMaster);
        ASSERT_EQ(S_OK, p.tempo.Insert(1, CTempo(1920, 10000)));
        ASSERT_EQ(S_OK, p.tempo.Insert(2, CTempo(9600, 16000)));
        ASSERT_EQ(S_OK, p.meter.Insert(1, CMeterKey(2, 6, 3, 0)));
        CMvFile root(p.pDoc, ProgramPath(path));
        ASSERT_EQ(S_OK, root.SaveToFile(nullptr));
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 64u);
    // Header chunk: length 20, tag 0, then the position of the table of contents.
    ULONGLONG ullLength = 0, ullToc = 0;
    DWORD dwTag = 1;
    std::memcpy(&ullLength, &bytes[0], 8);
    std::memcpy(&dwTag, &bytes[8], 4);
    std::memcpy(&ullToc, &bytes[12], 8);
    EXPECT_EQ(20u, ullLength);
    EXPECT_EQ(0u, dwTag);
    // The signature at offset 20.
    EXPECT_EQ(0, std::memcmp(&bytes[20], "Quillane Morvav2\x1A", 17));
    // The table of contents is the file's last chunk: length 16 + 14 n, class 1 version 0.
    ASSERT_LT(ullToc + 16, bytes.size());
    ULONGLONG ullTocLength = 0;
    DWORD dwTocTag = 0, dwEntries = 0;
    std::memcpy(&ullTocLength, &bytes[ullToc], 8);
    std::memcpy(&dwTocTag, &bytes[ullToc + 8], 4);
    std::memcpy(&dwEntries, &bytes[ullToc + 12], 4);
    EXPECT_EQ(0x00010000u, dwTocTag);
    EXPECT_EQ(16u + 14u * dwEntries, ullTocLength);
    EXPECT_EQ(bytes.size(), ullToc + ullTocLength);
    // Entries ascend by class id, then key, and point at chunks of their class.
    for (const auto& [wClass, ullPos] : TocEntries(bytes))
    {
        ASSERT_LT(ullPos + 12, bytes.size());
        WORD wChunkClass = 0;
        std::memcpy(&wChunkClass, &bytes[ullPos + 10], 2);
        EXPECT_EQ(wClass, wChunkClass);
    }

    CMidiDoc::ResetIdCounters();
    Project q;
    CProjectFileBinding binding(q.pDoc, &q.tempo, &q.meter);
    CMvFile root(q.pDoc, ProgramPath(path));
    ASSERT_EQ(S_OK, root.LoadFromFile(nullptr));
    EXPECT_EQ(1, q.pDoc->GetPatternCount());
    ASSERT_EQ(2, q.pDoc->GetTrackCount());
    CTrack* pLayer = nullptr;
    ASSERT_EQ(S_OK, q.pDoc->GetTrackByIndex(1, &pLayer));
    EXPECT_EQ(MIDIDOC_FIRST_TRACK_ID, pLayer->GetMasterTrackId());
    ASSERT_EQ(3u, q.tempo.size());
    EXPECT_EQ(16000, q.tempo[2].m_nTempo);
    ASSERT_EQ(2u, q.meter.size());
    EXPECT_EQ(6, q.meter[1].m_nBeats);
}

// The project file carries the document's audio folder: relative to the file's folder when it
// lies inside it, so a project moved with its folder finds its audio; the load hands the folder
// to the document as its project path.
TEST_F(ProjectPersistTest, TheAudioFolderTravelsWithTheProjectFile)
{
    CProjectFileBinding::InstallProjectFileHooks();
    const std::string host = TestEnvironment::ScratchDir() + "/moved";
    std::filesystem::create_directories(host);
    const CString folder = ProgramPath(host);
    const struct
    {
        CString saved;      // the document's folder at saving
        CString expected;   // the project path after loading
    } cases[] = {
        {folder + u"\\Audio", folder + u"\\audio"},
        {CString(u"D:\\Elsewhere\\Takes"), CString(u"d:\\elsewhere\\takes")},
        {folder, folder + u"\\"},
    };
    for (const auto& c : cases)
    {
        const std::string path = host + "/song.mvp";
        {
            Project p;
            CProjectFileBinding binding(p.pDoc, &p.tempo, &p.meter);
            p.pDoc->SetPathName(c.saved);
            CMvFile root(p.pDoc, ProgramPath(path));
            ASSERT_EQ(S_OK, root.SaveToFile(nullptr));
        }
        Project q;
        CProjectFileBinding binding(q.pDoc, &q.tempo, &q.meter);
        EXPECT_TRUE(q.pDoc->GetProjectPath().IsEmpty());
        CMvFile root(q.pDoc, ProgramPath(path));
        ASSERT_EQ(S_OK, root.LoadFromFile(nullptr));
        EXPECT_EQ(c.expected, q.pDoc->GetProjectPath());
        // Files under the folder are inside the project; others are not.
        EXPECT_FALSE(q.pDoc->IsOutsideProjectFolder(c.expected + u"\\take (1).wav"));
        EXPECT_TRUE(q.pDoc->IsOutsideProjectFolder(u"C:\\other\\take.wav"));
    }
}

// ---------------------------------------------------------------------------------------------
// What a save keeps: the chunks of parts this program does not have yet, byte for byte, and
// the same bytes for the same project.

namespace
{
    // A chunk as a fuller program writes it: three versions, each with its own data.
    class CForeignChunk : public CJovPersistObject
    {
    public:
        CForeignChunk(WORD wClassId, DWORD dwSeed) : CJovPersistObject(2, wClassId, nullptr, 0), m_dwSeed(dwSeed) {}
        HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override
        {
            DWORD dwValue = m_dwSeed + PersistTagVersion(dwTag);
            CString text(u"kept as written");
            HRESULT hr = pArchive->Serialize(dwValue);
            if (SUCCEEDED(hr))
                hr = pArchive->SerializeString(&text);
            return hr;
        }

    private:
        DWORD m_dwSeed;
    };

    // A transport chunk as a program with a MIDI sync generator writes it (versions 0 and 1,
    // the generator nested in version 1): the generator's class is not built here yet.
    class CTransportChunk : public CJovPersistObject
    {
    public:
        CTransportChunk() : CJovPersistObject(1, PersistClassId::Transport, nullptr, 0), m_syncGen(PersistClassId::MidiSyncGen, 0x700)
        {
        }
        HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override
        {
            BYTE bZero = 0;
            DWORD dwZero = 0;
            LONG lTick = 1920;
            LONG lRender = 1922;
            BYTE bLoop = 1;
            LONG lStart = 960;
            LONG lEnd = 4800;
            LONG lMetronome = 2;
            LONG lCountIn = 1;
            BYTE bBeats = 8;
            HRESULT hr = S_OK;
            auto put = [&](auto& value) {
                if (SUCCEEDED(hr))
                    hr = pArchive->Serialize(value);
            };
            if (PersistTagVersion(dwTag) == 0)
            {
                put(bZero);
                put(lTick);
                put(lRender);
                put(bLoop);
                put(lStart);
                put(lEnd);
            }
            else
            {
                hr = pArchive->SerializeObject(m_syncGen.AsPersistStreamInit());
                put(lMetronome);
                put(lCountIn);
                put(bBeats);
            }
            for (int i = 0; i < 4; ++i)
                put(dwZero);
            return hr;
        }

    private:
        CForeignChunk m_syncGen;
    };

    std::vector<BYTE> TransportChunk()
    {
        CTestMemStream stream;
        CTransportChunk chunk;
        EXPECT_EQ(S_OK, chunk.Save(&stream, TRUE));
        return stream.Data();
    }

    std::vector<BYTE> ForeignChunk(WORD wClassId, DWORD dwSeed)
    {
        CTestMemStream stream;
        CForeignChunk chunk(wClassId, dwSeed);
        EXPECT_EQ(S_OK, chunk.Save(&stream, TRUE));
        return stream.Data();
    }

    // Reads the chunk into the object, as loading a project would.
    void Prime(IPersistStreamInit* pObject, const std::vector<BYTE>& bytes)
    {
        CTestMemStream stream(bytes);
        ASSERT_EQ(S_OK, pObject->Load(&stream));
    }

    // What the object writes now.
    std::vector<BYTE> Saved(IPersistStreamInit* pObject)
    {
        CTestMemStream stream;
        EXPECT_EQ(S_OK, pObject->Save(&stream, TRUE));
        return stream.Data();
    }

    std::vector<BYTE> ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<BYTE>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // The project file of the document at the path.
    HRESULT SaveFile(Project& project, const std::string& path)
    {
        CProjectFileBinding binding(project.pDoc, &project.tempo, &project.meter);
        CMvFile root(project.pDoc, ProgramPath(path));
        return root.SaveToFile(nullptr);
    }

    HRESULT LoadFile(Project& project, const std::string& path)
    {
        CProjectFileBinding binding(project.pDoc, &project.tempo, &project.meter);
        CMvFile root(project.pDoc, ProgramPath(path));
        return root.LoadFromFile(nullptr);
    }

    // A fresh engine, and the document's id counters from the start, as for a new session.
    void RestartEngine()
    {
        DestroyTransport();
        ASSERT_NE(nullptr, GetTransport());
        CMidiDoc::ResetIdCounters();
    }

    // A project of every kind of track: an instrument, a layer of it and one without instrument.
    void Fill(Project& p)
    {
        CPattern* pPattern = p.AddPattern(0, 0, 4);
        CTrack* pMaster = nullptr;
        EXPECT_EQ(S_OK, CTrack::CreateWithInstrument(p.pDoc, p.pDoc->NextTrackId(), &CLSID_NullSynth, u"", &pMaster));
        EXPECT_EQ(S_OK, p.pDoc->AddTrack(pMaster, nullptr));
        Place(pMaster, pPattern, 0, 3840);
        Place(p.AddLayer(pMaster), pPattern, 960, 1920);
        p.AddTrack();
    }
}

TEST_F(ProjectPersistTest, ChunksOfPartsNotBuiltYetComeBackByteForByte)
{
    CProjectFileBinding::InstallProjectFileHooks();
    ASSERT_NE(nullptr, GetTransport());
    const std::string first = TestEnvironment::ScratchDir() + "/kept-first.mvp";
    const std::string second = TestEnvironment::ScratchDir() + "/kept-second.mvp";
    const std::vector<BYTE> rc = ForeignChunk(PersistClassId::RCCommandMap, 0x100);
    const std::vector<BYTE> audio = ForeignChunk(PersistClassId::AudPersist, 0x200);
    const std::vector<BYTE> groove = ForeignChunk(PersistClassId::GroovePane, 0x300);
    const std::vector<BYTE> transport = TransportChunk();
    {
        Project p;
        Fill(p);
        Prime(p.pDoc->GetRemoteControlChunk().AsPersistStreamInit(), rc);
        Prime(p.pDoc->GetAudioEventsChunk().AsPersistStreamInit(), audio);
        Prime(p.pDoc->GetGrooveMatrixChunk().AsPersistStreamInit(), groove);
        Prime(GetAudioTransport()->GetPersist(), transport);
        ASSERT_EQ(S_OK, SaveFile(p, first));
    }
    // A fresh engine and document read them back, and write them unchanged.
    ASSERT_NO_FATAL_FAILURE(RestartEngine());
    Project q;
    ASSERT_EQ(S_OK, LoadFile(q, first));
    EXPECT_EQ(rc, q.pDoc->GetRemoteControlChunk().GetKeptChunk());
    EXPECT_EQ(audio, q.pDoc->GetAudioEventsChunk().GetKeptChunk());
    EXPECT_EQ(groove, q.pDoc->GetGrooveMatrixChunk().GetKeptChunk());
    EXPECT_EQ(transport, Saved(GetAudioTransport()->GetPersist()));
    ASSERT_EQ(S_OK, SaveFile(q, second));
    EXPECT_EQ(ReadFile(first), ReadFile(second));
}

TEST_F(ProjectPersistTest, AnUnchangedProjectSavesToTheSameBytes)
{
    CProjectFileBinding::InstallProjectFileHooks();
    ASSERT_NE(nullptr, GetTransport());
    const std::string paths[3] = {TestEnvironment::ScratchDir() + "/same-1.mvp", TestEnvironment::ScratchDir() + "/same-2.mvp",
                                  TestEnvironment::ScratchDir() + "/same-3.mvp"};
    {
        Project p;
        Fill(p);
        ASSERT_EQ(S_OK, SaveFile(p, paths[0]));
    }
    CMidiDoc::ResetIdCounters();
    Project q;
    ASSERT_EQ(S_OK, LoadFile(q, paths[0]));
    ASSERT_EQ(S_OK, SaveFile(q, paths[1]));
    ASSERT_EQ(S_OK, SaveFile(q, paths[2]));
    const std::vector<BYTE> original = ReadFile(paths[0]);
    EXPECT_EQ(original, ReadFile(paths[1]));
    EXPECT_EQ(original, ReadFile(paths[2]));
}

// Opening an unchanged project and saving it again gives the file's bytes, round after round:
// what the load makes for its own use (the active pattern's preview) takes no instance id, and
// the audio folder comes back as it was stored, empty or beside the project, for a project path
// in the program's form and in the form with '/'.
TEST_F(ProjectPersistTest, AProjectOpenedAndSavedAgainKeepsItsBytesRoundAfterRound)
{
    CProjectFileBinding::InstallProjectFileHooks();
    ASSERT_NE(nullptr, GetTransport());
    const std::string host = TestEnvironment::ScratchDir() + "/resave";
    std::filesystem::create_directories(host);
    auto saveAs = [](Project& project, const CString& path) {
        CProjectFileBinding binding(project.pDoc, &project.tempo, &project.meter);
        CMvFile root(project.pDoc, path);
        return root.SaveToFile(nullptr);
    };
    auto loadFrom = [](Project& project, const CString& path) {
        CProjectFileBinding binding(project.pDoc, &project.tempo, &project.meter);
        CMvFile root(project.pDoc, path);
        return root.LoadFromFile(nullptr);
    };
    const struct
    {
        const char* name;
        bool bHostForm;      // the project path with '/' (else the program's C:\ form)
        bool bAudioFolder;   // an audio folder beside the project file (else none)
    } cases[] = {
        {"program-empty", false, false},
        {"program-beside", false, true},
        {"host-empty", true, false},
        {"host-beside", true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CMidiDoc::ResetIdCounters();
        const std::string base = host + "/" + c.name;
        auto pathOf = [&](int nRound) {
            const std::string file = base + "-" + std::to_string(nRound) + ".mvp";
            return c.bHostForm ? CString(std::u16string(file.begin(), file.end()).c_str()) : ProgramPath(file);
        };
        {
            Project p;
            Fill(p);
            CPattern* pSecond = p.AddPattern(1, 0, 2);
            CTrack* pMaster = nullptr;
            ASSERT_EQ(S_OK, p.pDoc->GetTrackByIndex(0, &pMaster));
            Place(pMaster, pSecond, 3840, 5760);
            DWORD dwFirst = 0;
            ASSERT_EQ(S_OK, pMaster->GetOutputBlock(&dwFirst));
            ASSERT_EQ(S_OK, pMaster->SetParamValue(dwFirst + TRACK_PARAM_ENABLE_AUX + 1, 1.0f));
            ASSERT_EQ(S_OK, p.pDoc->SetActivePattern(1, nullptr));
            if (c.bAudioFolder)
            {
                // The folder a project derives from its file's path: "<name> Audio" beside it.
                CString strFolder = pathOf(0);
                strFolder.Delete(strFolder.GetLength() - 4, 4);
                p.pDoc->SetPathName(strFolder + u" Audio");
            }
            ASSERT_EQ(S_OK, saveAs(p, pathOf(0)));
        }
        const std::vector<BYTE> original = ReadFile(base + "-0.mvp");
        ASSERT_FALSE(original.empty());
        for (int nRound = 1; nRound <= 3; ++nRound)
        {
            Project q;
            ASSERT_EQ(S_OK, loadFrom(q, pathOf(nRound - 1))) << nRound;
            // The folder the document records into: the stored one, beside the project file.
            const CString strProject = q.pDoc->GetProjectPath();
            EXPECT_NE(CString(u"\\"), strProject) << nRound;
            if (c.bAudioFolder)
            {
                const std::string name = std::string(c.name) + "-0 audio";
                EXPECT_NE(-1, strProject.Find(CString(std::u16string(name.begin(), name.end()).c_str()))) << nRound;
            }
            ASSERT_EQ(S_OK, saveAs(q, pathOf(nRound))) << nRound;
            EXPECT_EQ(original, ReadFile(base + "-" + std::to_string(nRound) + ".mvp")) << "round " << nRound;
        }
    }
}

TEST_F(ProjectPersistTest, TheTableOfContentsListsTheAudioEventSet)
{
    CProjectFileBinding::InstallProjectFileHooks();
    const std::string path = TestEnvironment::ScratchDir() + "/toc.mvp";
    Project p;
    ASSERT_EQ(S_OK, SaveFile(p, path));
    const std::vector<BYTE> bytes = ReadFile(path);
    int nAudioEvents = 0;
    for (const auto& [wClass, ullPos] : TocEntries(bytes))
    {
        if (wClass != PersistClassId::AudPersist)
            continue;
        ++nAudioEvents;
        // The entry points at the set's chunk inside the document's.
        DWORD dwTag = 0;
        std::memcpy(&dwTag, &bytes[ullPos + 8], 4);
        EXPECT_EQ(PersistClassId::AudPersist, PersistTagClassId(dwTag));
    }
    EXPECT_EQ(1, nAudioEvents);
}

namespace
{
    CAuxBus* AuxAt(CMidiDoc* pDoc, int nIndex)
    {
        IBus* pBus = nullptr;
        EXPECT_EQ(S_OK, pDoc->GetAuxBusByIndex(nIndex, &pBus));
        return pBus ? static_cast<CAuxBus*>(static_cast<CBus*>(pBus)) : nullptr;
    }

    DWORD OwnHandle(CBus* pBus, DWORD dwIndex)
    {
        DWORD dwHandle = 0;
        EXPECT_EQ(S_OK, pBus->FindSource(pBus->GetOwnGuid(), GUID_NULL, dwIndex, &dwHandle));
        return dwHandle;
    }

    float ValueOf(CBus* pBus, DWORD dwHandle)
    {
        float f = -1.0f;
        EXPECT_EQ(S_OK, pBus->GetParamValue(dwHandle, &f));
        return f;
    }

    CNivoEvent AutomationEvent(LONG lTick, DWORD dwHandle, float fValue)
    {
        CNivoEvent event(NIVO_AUTOMATION);
        event.SetTime(lTick);
        event.automation.lParam = static_cast<LONG>(dwHandle);
        event.automation.fValue = fValue;
        return event;
    }
}

// The buses' values, effects, automation and names travel with the project, and a project
// saved again after loading is the same file.
TEST_F(ProjectPersistTest, BusesComeBackWithTheirValuesEffectsAutomationAndNames)
{
    CProjectFileBinding::InstallProjectFileHooks();
    ASSERT_EQ(S_OK, testplugins::RegisterTestPlugIns());
    ASSERT_NE(nullptr, GetTransport());
    const std::string first = TestEnvironment::ScratchDir() + "/buses-first.mvp";
    const std::string second = TestEnvironment::ScratchDir() + "/buses-second.mvp";
    {
        Project p;
        Fill(p);
        CMainBus* pMain = CMainBus::Of(p.pDoc);
        ASSERT_NE(nullptr, pMain);
        ASSERT_NE(nullptr, pMain->GetGainPan());
        ASSERT_EQ(S_OK, pMain->SetParamValue(OwnHandle(pMain, CBus::kVolume), 0.3f));
        ASSERT_EQ(S_OK, pMain->GetAutomationPattern()->InsertEvent(AutomationEvent(480, OwnHandle(pMain, CBus::kVolume), 0.75f),
                                                                    FALSE, nullptr, FALSE, nullptr));
        CAuxBus* pAux = AuxAt(p.pDoc, 1);
        ASSERT_NE(nullptr, pAux);
        ASSERT_EQ(S_OK, pAux->InsertEffect(0, CLSID_TestGain, u"Return Gain"));
        ASSERT_EQ(S_OK, pAux->SetParamValue(OwnHandle(pAux, CBus::kWidth), 0.2f));
        ASSERT_EQ(S_OK, p.pDoc->SetAuxBusName(1, u"Drums FX", FALSE));
        ASSERT_EQ(S_OK, SaveFile(p, first));
    }
    ASSERT_NO_FATAL_FAILURE(RestartEngine());
    Project q;
    ASSERT_EQ(S_OK, LoadFile(q, first));
    CMainBus* pMain = CMainBus::Of(q.pDoc);
    ASSERT_NE(nullptr, pMain);
    EXPECT_NEAR(0.3f, ValueOf(pMain, OwnHandle(pMain, CBus::kVolume)), 1e-6f);
    ASSERT_EQ(1u, pMain->GetAutomationPattern()->size());
    const CNivoEvent& event = (*pMain->GetAutomationPattern())[0];
    EXPECT_EQ(480, event.GetTime());
    // The event's fields are packed: read into aligned copies.
    const LONG lParam = event.automation.lParam;
    const float fValue = event.automation.fValue;
    EXPECT_EQ(static_cast<LONG>(OwnHandle(pMain, CBus::kVolume)), lParam);
    EXPECT_FLOAT_EQ(0.75f, fValue);
    EXPECT_EQ(CString(u"Master"), pMain->GetName());
    CAuxBus* pAux = AuxAt(q.pDoc, 1);
    ASSERT_NE(nullptr, pAux);
    EXPECT_NEAR(0.2f, ValueOf(pAux, OwnHandle(pAux, CBus::kWidth)), 1e-6f);
    ASSERT_EQ(1, pAux->GetChain()->GetEffectCount());
    EXPECT_TRUE(IsEqualGUID(CLSID_TestGain, pAux->GetChain()->GetEffectClsid(0)));
    EXPECT_EQ(CString(u"Return Gain"), pAux->GetChain()->GetEffectName(0));
    EXPECT_EQ(CString(u"Drums FX"), pAux->GetName());
    EXPECT_EQ(0, AuxAt(q.pDoc, 0)->GetChain()->GetEffectCount());
    EXPECT_EQ(0u, AuxAt(q.pDoc, 0)->GetAutomationPattern()->size());
    ASSERT_EQ(S_OK, SaveFile(q, second));
    EXPECT_EQ(ReadFile(first), ReadFile(second));
    testplugins::RevokeTestPlugIns();
}

// Builds that kept the bus chunks unread wrote a version-0 chunk of one zero word: it loads as
// nothing stored, and the bus then writes its own chunk.
TEST_F(ProjectPersistTest, ABusChunkOfAnEarlierBuildLoadsAsNothingStored)
{
    ASSERT_NE(nullptr, GetTransport());
    Project p;
    for (WORD wClass : {PersistClassId::MainBus, PersistClassId::AuxBus})
    {
        SCOPED_TRACE(wClass);
        CBus* pBus = wClass == PersistClassId::MainBus ? static_cast<CBus*>(CMainBus::Of(p.pDoc)) : AuxAt(p.pDoc, 0);
        ASSERT_NE(nullptr, pBus);
        ASSERT_EQ(S_OK, pBus->SetParamValue(OwnHandle(pBus, CBus::kVolume), 0.4f));
        CPlaceholderChunk earlier(wClass);
        const std::vector<BYTE> old = Saved(earlier.AsPersistStreamInit());
        ASSERT_EQ(16u, old.size());
        Prime(pBus->GetPersist(), old);
        EXPECT_NEAR(0.4f, ValueOf(pBus, OwnHandle(pBus, CBus::kVolume)), 1e-6f);
        EXPECT_EQ(0u, pBus->GetAutomationPattern()->size());
        const std::vector<BYTE> now = Saved(pBus->GetPersist());
        EXPECT_NE(old, now);
        Prime(pBus->GetPersist(), now);
        EXPECT_EQ(now, Saved(pBus->GetPersist()));
    }
}

namespace
{
    // Chunk headers: a 64-bit length (header included), then the version and the class in 16
    // bits each.
    constexpr size_t kHeader = 12;

    ULONGLONG ChunkLength(const std::vector<BYTE>& bytes, size_t at)
    {
        ULONGLONG cb = 0;
        std::memcpy(&cb, &bytes[at], 8);
        return cb;
    }

    // The chunk as a later program writes it: one more version, whose sub-chunk this program
    // does not know, after the ones it does.
    std::vector<BYTE> WithNewerSubChunk(std::vector<BYTE> bytes, WORD wClass)
    {
        DWORD dwTag = 0;
        std::memcpy(&dwTag, &bytes[8], 4);
        const WORD wNewer = static_cast<WORD>(PersistTagVersion(dwTag) + 1);
        const BYTE payload[] = {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02, 0x03};
        const ULONGLONG cbSub = kHeader + sizeof(payload);
        const DWORD dwSubTag = MakePersistTag(wClass, wNewer);
        const size_t at = bytes.size();
        bytes.resize(at + static_cast<size_t>(cbSub));
        std::memcpy(&bytes[at], &cbSub, 8);
        std::memcpy(&bytes[at + 8], &dwSubTag, 4);
        std::memcpy(&bytes[at + kHeader], payload, sizeof(payload));
        const ULONGLONG cbOuter = ChunkLength(bytes, 0) + cbSub;
        const DWORD dwOuterTag = MakePersistTag(wClass, wNewer);
        std::memcpy(&bytes[0], &cbOuter, 8);
        std::memcpy(&bytes[8], &dwOuterTag, 4);
        return bytes;
    }

    // The chunk as the first program wrote it: version 0 alone, its data right after the header
    // (that is the sub-chunk of version 0 of a later chunk).
    std::vector<BYTE> VersionZeroOnly(const std::vector<BYTE>& bytes)
    {
        const size_t cb = static_cast<size_t>(ChunkLength(bytes, kHeader));
        return std::vector<BYTE>(bytes.begin() + kHeader, bytes.begin() + static_cast<std::ptrdiff_t>(kHeader + cb));
    }

    // Main bus and an aux bus of a fresh document: volume 0.3, an automation point, and for the
    // aux bus an effect.
    struct BusCase
    {
        const char* pszName;
        WORD wClass;
        CBus* (*pick)(CMidiDoc*);
    };
    const BusCase kBusCases[] = {
        {"main bus", PersistClassId::MainBus, [](CMidiDoc* pDoc) -> CBus* { return CMainBus::Of(pDoc); }},
        {"aux bus", PersistClassId::AuxBus, [](CMidiDoc* pDoc) -> CBus* { return AuxAt(pDoc, 1); }},
    };

    void Dress(CBus* pBus, WORD wClass)
    {
        ASSERT_EQ(S_OK, pBus->SetParamValue(OwnHandle(pBus, CBus::kVolume), 0.3f));
        ASSERT_EQ(S_OK, pBus->GetAutomationPattern()->InsertEvent(AutomationEvent(960, OwnHandle(pBus, CBus::kVolume), 0.6f),
                                                                   FALSE, nullptr, FALSE, nullptr));
        ASSERT_EQ(S_OK, pBus->InsertEffect(0, CLSID_TestGain, wClass == PersistClassId::AuxBus ? u"Return" : u"Master FX"));
    }
}

// A chunk written by a later program loads what this one knows and steps over the rest; saved
// again it is this program's chunk.
TEST_F(ProjectPersistTest, ABusChunkWithANewerVersionLoadsTheVersionsItKnows)
{
    ASSERT_EQ(S_OK, testplugins::RegisterTestPlugIns());
    ASSERT_NE(nullptr, GetTransport());
    for (const BusCase& c : kBusCases)
    {
        SCOPED_TRACE(c.pszName);
        std::vector<BYTE> ours;
        CMidiDoc::ResetIdCounters();
        {
            Project p;
            CBus* pBus = c.pick(p.pDoc);
            ASSERT_NE(nullptr, pBus);
            ASSERT_NO_FATAL_FAILURE(Dress(pBus, c.wClass));
            ours = Saved(pBus->GetPersist());
        }
        CMidiDoc::ResetIdCounters();   // the buses of the load have the saved buses' ids
        Project q;
        CBus* pBus = c.pick(q.pDoc);
        ASSERT_NE(nullptr, pBus);
        ASSERT_NO_FATAL_FAILURE(Prime(pBus->GetPersist(), WithNewerSubChunk(ours, c.wClass)));
        EXPECT_NEAR(0.3f, ValueOf(pBus, OwnHandle(pBus, CBus::kVolume)), 1e-6f);
        ASSERT_EQ(1u, pBus->GetAutomationPattern()->size());
        EXPECT_EQ(960, (*pBus->GetAutomationPattern())[0].GetTime());
        EXPECT_EQ(1, pBus->GetChain()->GetEffectCount());
        EXPECT_EQ(ours, Saved(pBus->GetPersist()));
    }
    testplugins::RevokeTestPlugIns();
}

// A chunk of version 0 alone leaves what later versions hold at its defaults: the main bus's
// chain, automation and metronome; the aux bus's automation (its chain is in version 0).
TEST_F(ProjectPersistTest, ABusChunkOfVersionZeroAloneLeavesTheLaterPartsAtTheirDefaults)
{
    ASSERT_EQ(S_OK, testplugins::RegisterTestPlugIns());
    ASSERT_NE(nullptr, GetTransport());
    for (const BusCase& c : kBusCases)
    {
        SCOPED_TRACE(c.pszName);
        std::vector<BYTE> first;
        std::vector<BYTE> fresh;
        CMidiDoc::ResetIdCounters();
        {
            Project p;
            CBus* pBus = c.pick(p.pDoc);
            ASSERT_NE(nullptr, pBus);
            fresh = Saved(pBus->GetPersist());
            ASSERT_NO_FATAL_FAILURE(Dress(pBus, c.wClass));
            first = VersionZeroOnly(Saved(pBus->GetPersist()));
        }
        DWORD dwTag = 0;
        std::memcpy(&dwTag, &first[8], 4);
        ASSERT_EQ(MakePersistTag(c.wClass, 0), dwTag);
        CMidiDoc::ResetIdCounters();   // the same bus ids as the fresh bus's
        Project q;
        CBus* pBus = c.pick(q.pDoc);
        ASSERT_NE(nullptr, pBus);
        ASSERT_NO_FATAL_FAILURE(Prime(pBus->GetPersist(), first));
        EXPECT_NEAR(0.3f, ValueOf(pBus, OwnHandle(pBus, CBus::kVolume)), 1e-6f);
        EXPECT_EQ(0u, pBus->GetAutomationPattern()->size());
        const bool bAux = c.wClass == PersistClassId::AuxBus;
        EXPECT_EQ(bAux ? 1 : 0, pBus->GetChain()->GetEffectCount());
        if (!bAux)
        {
            const CMetronome* pMetronome = static_cast<CMainBus*>(pBus)->GetMetronome();
            ASSERT_NE(nullptr, pMetronome);
            EXPECT_FLOAT_EQ(0.5f, pMetronome->GetVolume());
            EXPECT_EQ(96, pMetronome->GetFirstBeatPitch());
            EXPECT_EQ(92, pMetronome->GetOtherBeatPitch());
            EXPECT_EQ(60, pMetronome->GetToneDuration());
            // Its later versions are those of a fresh bus.
            const std::vector<BYTE> now = Saved(pBus->GetPersist());
            const size_t cbZero = static_cast<size_t>(ChunkLength(now, kHeader));
            const size_t cbFreshZero = static_cast<size_t>(ChunkLength(fresh, kHeader));
            EXPECT_EQ(std::vector<BYTE>(fresh.begin() + static_cast<std::ptrdiff_t>(kHeader + cbFreshZero), fresh.end()),
                      std::vector<BYTE>(now.begin() + static_cast<std::ptrdiff_t>(kHeader + cbZero), now.end()));
        }
    }
    testplugins::RevokeTestPlugIns();
}

// A damaged bus chunk is refused with an error; the project file it came from stays as it was.
TEST_F(ProjectPersistTest, ADamagedBusChunkIsRefused)
{
    CProjectFileBinding::InstallProjectFileHooks();
    ASSERT_NE(nullptr, GetTransport());
    const std::string path = TestEnvironment::ScratchDir() + "/bus-damaged.mvp";
    std::vector<BYTE> good;
    {
        Project p;
        CAuxBus* pAux = AuxAt(p.pDoc, 0);
        ASSERT_NE(nullptr, pAux);
        good = Saved(pAux->GetPersist());
    }
    // Chunk headers: a 64-bit length, then the version and the class in 16 bits each.
    struct Case
    {
        const char* pszName;
        std::function<void(std::vector<BYTE>&)> damage;
    };
    const Case cases[] = {
        {"cut short", [](std::vector<BYTE>& b) { b.resize(b.size() - 3); }},
        {"outer length past the end", [](std::vector<BYTE>& b) { b[0] = static_cast<BYTE>(b[0] + 16); }},
        {"sub-chunk of another class", [](std::vector<BYTE>& b) { b[12 + 10] ^= 0x01; }},
        {"four bytes slipped into the set",
         [](std::vector<BYTE>& b) { b.insert(b.begin() + 12 + 12, 4, 0); b[0] = static_cast<BYTE>(b[0] + 4); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        std::vector<BYTE> bytes = good;
        c.damage(bytes);
        Project q;
        CAuxBus* pAux = AuxAt(q.pDoc, 0);
        ASSERT_NE(nullptr, pAux);
        ASSERT_EQ(S_OK, pAux->SetParamValue(OwnHandle(pAux, CBus::kVolume), 0.4f));
        CTestMemStream stream(bytes);
        EXPECT_TRUE(FAILED(pAux->GetPersist()->Load(&stream)));
        EXPECT_EQ(0, pAux->GetChain()->GetEffectCount());
    }
}

// Each track read from a project is finished before the document takes it: its stored bypass
// disables every output, a layer's Mute and Solo stand in its master's set, a ReWire device is
// handed to the idle thread. None of it changes what the project saves.
TEST_F(ProjectPersistTest, ALoadedTrackIsFinishedAfterItsChunkAndSavesTheSameBytes)
{
    CProjectFileBinding::InstallProjectFileHooks();
    const testplugins::CScopedTestPlugIns registered;
    ASSERT_EQ(S_OK, registered.Result());
    ASSERT_NE(nullptr, GetTransport());
    const std::string first = TestEnvironment::ScratchDir() + "/finished-first.mvp";
    const std::string second = TestEnvironment::ScratchDir() + "/finished-second.mvp";
    {
        Project p;
        CTrack* pBypassed = nullptr;
        ASSERT_EQ(S_OK, CTrack::CreateWithInstrument(p.pDoc, p.pDoc->NextTrackId(), &CLSID_TestSynth2, u"Two", &pBypassed));
        ASSERT_EQ(S_OK, p.pDoc->AddTrack(pBypassed, nullptr));
        ASSERT_EQ(2, pBypassed->GetOutputCount());
        for (int i = 0; i < 2; ++i)
            pBypassed->GetOutputBranch(i)->SetBypass(TRUE);
        ASSERT_TRUE(pBypassed->IsBypassed());
        p.AddLayer(pBypassed);
        CTrack* pRewire = nullptr;
        ASSERT_EQ(S_OK, CTrack::CreateWithInstrument(p.pDoc, p.pDoc->NextTrackId(), &CLSID_Tethra,
                                                     u"" TEST_REWIRE_DEVICE_A, &pRewire));
        ASSERT_EQ(S_OK, p.pDoc->AddTrack(pRewire, nullptr));
        ASSERT_TRUE(pRewire->GetSynth(0)->IsRewireDevice());
        ASSERT_EQ(S_OK, SaveFile(p, first));
    }
    ASSERT_NO_FATAL_FAILURE(RestartEngine());
    Project q;
    ASSERT_EQ(S_OK, LoadFile(q, first));
    ASSERT_EQ(3, q.pDoc->GetTrackCount());
    CTrack* pBypassed = nullptr;
    CTrack* pLayer = nullptr;
    CTrack* pRewire = nullptr;
    ASSERT_EQ(S_OK, q.pDoc->GetTrackByIndex(0, &pBypassed));
    ASSERT_EQ(S_OK, q.pDoc->GetTrackByIndex(1, &pLayer));
    ASSERT_EQ(S_OK, q.pDoc->GetTrackByIndex(2, &pRewire));

    ASSERT_EQ(2, pBypassed->GetOutputCount());
    EXPECT_TRUE(pBypassed->GetOutputBranch(0)->IsOutputDisabled());
    EXPECT_TRUE(pBypassed->GetOutputBranch(1)->IsOutputDisabled());
    EXPECT_TRUE(pBypassed->IsBypassed());

    ASSERT_EQ(pBypassed->GetId(), pLayer->GetMasterTrackId());
    DWORD dwFirst = 0;
    ASSERT_EQ(S_OK, pBypassed->FindBlock(GUID_DocumentSource, pLayer->GetIdentity(), &dwFirst));
    CString label;
    ASSERT_EQ(S_OK, pBypassed->CControlParamSet::GetParamLabel(dwFirst, &label));
    EXPECT_EQ(CString(u"Mute"), label);
    ASSERT_EQ(S_OK, pBypassed->CControlParamSet::GetParamLabel(dwFirst + 1, &label));
    EXPECT_EQ(CString(u"Solo"), label);

    ASSERT_NE(nullptr, pRewire->GetSynth(0));
    ASSERT_TRUE(pRewire->GetSynth(0)->IsRewireDevice());
    ITestPlugIn* pDevice = testplugins::QueryTest(pRewire->GetSynth(0)->GetFilter());
    ASSERT_NE(nullptr, pDevice);
    EXPECT_EQ(1, pDevice->Query(testplugins::kRewireIdleDrives, 0));
    pDevice->Release();

    ASSERT_EQ(S_OK, SaveFile(q, second));
    EXPECT_EQ(ReadFile(first), ReadFile(second));
}

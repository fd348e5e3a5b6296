/*
 * These tests check that a track, an output branch or an effect chain written to an in-memory
 * stream comes back the same, and that foreign or damaged data is handled on load. Save writes a
 * track through a CPersistArchive, the stream's bytes may then be patched to swap a class id or
 * spoil a value, and Load reads them into a fresh track from NewLoadTarget. Where a plug-in is not
 * registered, the data must load as a placeholder that keeps what was stored, which the tests
 * prove by comparing bytes or by restoring the class id. The list of missing plug-ins is shared by
 * the whole program, so tests that inspect it clear it first and afterwards.
 */
#include "CFxChain.h"
#include "CFilterWrap.h"
#include "CFxWrap.h"
#include "COutputBranch.h"
#include "CPatch.h"
#include "IOutputBranch.h"
#include "CPattern.h"
#include "CPatternInstance.h"
#include "CPersistArchive.h"
#include "CTimeline.h"
#include "ComStream.h"
#include "PersistClassIds.h"
#include "TrackTestSupport.h"

#include <cstring>
#include <vector>

namespace
{
    // Owns one memory stream and its single reference. Pass it by reference, because the
    // destructor releases that reference.
    struct StreamHolder
    {
        // TRUE ties the memory block to the stream, so the final Release frees both.
        StreamHolder() { EXPECT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &p)); }
        ~StreamHolder()
        {
            if (p)
                p->Release();
        }
        // Writing leaves the position at the end of the stream, where a read would find nothing,
        // so a reader has to start from here.
        void Rewind()
        {
            LARGE_INTEGER zero = {};
            p->Seek(zero, STREAM_SEEK_SET, nullptr);
        }
        // The size comes from Stat and not from the position, so the result is the whole content
        // wherever the stream stood. The read leaves the position at the end again, and a later
        // load from the same stream needs a Rewind.
        std::vector<BYTE> Bytes()
        {
            STATSTG stat = {};
            p->Stat(&stat, STATFLAG_NONAME);
            std::vector<BYTE> bytes(static_cast<size_t>(stat.cbSize.QuadPart));
            Rewind();
            ULONG cb = 0;
            p->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &cb);
            return bytes;
        }
        IStream* p = nullptr;
    };

    // The stream's bytes with every stored copy of one class id replaced by another, as a
    // project saved where another plug-in was installed would hold them; the count replaced.
    int ReplaceClassId(StreamHolder& from, REFGUID oldId, REFGUID newId, StreamHolder& to)
    {
        std::vector<BYTE> bytes = from.Bytes();
        int nReplaced = 0;
        // A class id can sit at any byte offset, so the search moves one byte at a time. The bound
        // keeps all 16 bytes of the comparison inside the buffer, and a buffer shorter than a GUID
        // gives a count of 0. Callers require a count of exactly 1, which shows that the id was
        // found and that no other bytes matched it.
        for (size_t i = 0; i + sizeof(GUID) <= bytes.size(); ++i)
        {
            if (std::memcmp(&bytes[i], &oldId, sizeof(GUID)) == 0)
            {
                std::memcpy(&bytes[i], &newId, sizeof(GUID));
                ++nReplaced;
            }
        }
        ULONG cb = 0;
        to.p->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &cb);
        // The effect chain test opens an archive on this stream without rewinding it, so the
        // stream must be left at its start.
        to.Rewind();
        return nReplaced;
    }

    // Writing begins at the stream's current position, so each save in these tests gets a new
    // StreamHolder.
    HRESULT Save(CTrack* pTrack, StreamHolder& stream)
    {
        CPersistArchive archive(stream.p, TRUE, FALSE);
        return archive.SerializeObject(pTrack->AsPersistStreamInit());
    }

    // Rewinding first lets one stream be loaded right after it was saved, and into several tracks
    // in turn.
    HRESULT Load(CTrack* pTrack, StreamHolder& stream)
    {
        stream.Rewind();
        CPersistArchive archive(stream.p, FALSE, FALSE);
        return archive.SerializeObject(pTrack->AsPersistStreamInit());
    }

    // Writes chosen versions with damaged values, as a broken or hostile file would hold them.
    class CDamagedTrack : public CTrack
    {
    public:
        CDamagedTrack(CMidiDoc* pDocument, short nId) : CTrack(pDocument, nId) {}
        // The version in the tag selects which part of the track is being written. For the
        // versions caught here the base class is not called, so the bad bytes take the place of
        // the real data. Loading goes straight to the base class.
        HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override
        {
            if (!pArchive->IsSaving())
                return CTrack::PersistData(dwTag, pArchive);
            WORD wVersion = PersistTagVersion(dwTag);
            // Written only when the flag is set. Otherwise version 1 is stored correctly, so a
            // load gets past it and meets the bad values in the later versions.
            if (wVersion == 1 && m_bHugeOutputCount)
            {
                DWORD dw[2] = {100, 7};
                return pArchive->SerializeBytes(sizeof(dw), dw);
            }
            if (wVersion == 3)
            {
                // 200 and 300 lie above the MIDI maximum of 127, while 10 and 5 are within it. The
                // test expects both filters to come back as 0 to 127, so the two valid numbers are
                // not kept either.
                WORD w[4] = {200, 10, 5, 300};
                return pArchive->SerializeBytes(sizeof(w), w);
            }
            if (wVersion == 4)
            {
                // The first two bytes are a little-endian word, 0x01F4 = 500. The other 16 bytes
                // are zero from the initializer.
                BYTE data[2 + 4 * 4] = {0xF4, 0x01};   // transpose 500
                return pArchive->SerializeBytes(sizeof(data), data);
            }
            if (wVersion == 13)
            {
                // One good value beside one bad value: the test expects the armed state to survive
                // while the channel count falls back to 2.
                DWORD dw[2] = {1, 9};   // armed, nine audio channels
                return pArchive->SerializeBytes(sizeof(dw), dw);
            }
            return CTrack::PersistData(dwTag, pArchive);
        }
        // Switched on between the two saves of the test, so one object produces both a loadable
        // stream and one that must be refused.
        bool m_bHugeOutputCount = false;
    };

    // Adds to the track fixture the tracks that are loaded but not put into the document, which
    // the fixture itself has to delete.
    class TrackPersistTest : public TrackFixture
    {
    protected:
        // A fresh track as loading makes one: the synthless factory, then the chunk.
        CTrack* NewLoadTarget(short nId)
        {
            CTrack* pTrack = nullptr;
            // EXPECT and not ASSERT, because an ASSERT returns without a value and so does not
            // compile in a function that returns a pointer.
            EXPECT_EQ(S_OK, CTrack::CreateWithInstrument(m_pDoc, nId, &CLSID_SynthlessTrack, u"", &pTrack));
            m_owned.push_back(pTrack);
            return pTrack;
        }
        // The tracks were made against m_pDoc, so they are deleted before the base class takes its
        // own state down.
        void TearDown() override
        {
            for (CTrack*& p : m_owned)
                CTrack::Delete(&p);
            TrackFixture::TearDown();
        }
        // Holds only tracks that were not given to the document. A track passed to
        // m_pDoc->AddTrack must stay out of this list.
        std::vector<CTrack*> m_owned;
    };
}

// Gives the track a set of recognisable values, saves it and checks each of them on a second
// track. The target starts without a synth, so the instrument and its two outputs must come from
// the stream.
TEST_F(TrackPersistTest, TrackRoundTrip)
{
    CTrack* pTrack = AddTrack(CLSID_TestTwoOutputs);
    pTrack->SetName(u"Keys");
    ASSERT_EQ(S_OK, pTrack->SetParamValue(1, 0.4f));
    // Parameter numbers advance by 64 for each output: 1 belongs to the first output, and 64 + 2 =
    // 66 is number 2 of the second.
    ASSERT_EQ(S_OK, pTrack->SetParamValue(64 + 2, 0.9f));
    // A stored send switch (Enable Aux 3 of output 2) comes back as stored, not as a new track's.
    ASSERT_EQ(S_OK, pTrack->SetParamValue(64 + 42, 0.75f));
    ASSERT_EQ(S_OK, pTrack->SetMidiChannel(5));
    ASSERT_EQ(S_OK, pTrack->SetInputTranspose(-12));
    ASSERT_EQ(S_OK, pTrack->SetKeyFilter(36, 84));
    ASSERT_EQ(S_OK, pTrack->SetMidiInputPort(3));
    ASSERT_EQ(S_OK, pTrack->SetSelectedOutput(1));
    pTrack->SetPlaySource(1);
    // Read back after the load through IsOutputDisabled on the same output.
    pTrack->GetOutputBranch(1)->SetBypass(FALSE);
    ASSERT_EQ(S_OK, pTrack->SetArmed(TRUE, FALSE));

    StreamHolder stream;
    ASSERT_EQ(S_OK, Save(pTrack, stream));
    CTrack* pLoaded = NewLoadTarget(pTrack->GetId());
    ASSERT_EQ(S_OK, Load(pLoaded, stream));

    EXPECT_EQ(CString(u"Keys"), pLoaded->GetName());
    ASSERT_NE(nullptr, pLoaded->GetSynth(0));
    EXPECT_TRUE(IsEqualGUID(CLSID_TestTwoOutputs, pLoaded->GetSynth(0)->GetClassId()));
    ASSERT_EQ(2, pLoaded->GetOutputCount());
    EXPECT_FALSE(pLoaded->GetOutputBranch(1)->IsOutputDisabled());
    float v = 0.0f;
    ASSERT_EQ(S_OK, pLoaded->GetParamValue(1, &v));
    EXPECT_FLOAT_EQ(0.4f, v);
    ASSERT_EQ(S_OK, pLoaded->GetParamValue(64 + 2, &v));
    EXPECT_FLOAT_EQ(0.9f, v);
    ASSERT_EQ(S_OK, pLoaded->GetParamValue(64 + 42, &v));
    EXPECT_FLOAT_EQ(0.75f, v);
    // Number 105 was not set above, unlike its neighbour 106. It must read 0, which shows that the
    // stored 0.75 went to its own switch alone.
    ASSERT_EQ(S_OK, pLoaded->GetParamValue(64 + 41, &v));
    EXPECT_FLOAT_EQ(0.0f, v);
    EXPECT_EQ(5, pLoaded->GetMidiChannel());
    EXPECT_EQ(-12, pLoaded->GetInputTranspose());
    short lo = 0, hi = 0;
    pLoaded->GetKeyFilter(&lo, &hi);
    EXPECT_EQ(36, lo);
    EXPECT_EQ(84, hi);
    EXPECT_EQ(3, pLoaded->GetMidiInputPort());
    EXPECT_EQ(1u, pLoaded->GetSelectedOutput());
    EXPECT_EQ(1, pLoaded->GetPlaySource());
    EXPECT_TRUE(pLoaded->IsArmed());
    EXPECT_EQ(2, pLoaded->GetStoredOutputCount());
}

// The link between a layer and its master is stored on both sides as track ids: the layer keeps
// its master's id, and the master keeps a set of its layers' ids. Each side is therefore loaded
// alone here and must still know the other.
TEST_F(TrackPersistTest, LayerStaysALayer)
{
    CTrack* pMaster = AddTrack(CLSID_NullSynth);
    CTrack* pLayer = AddLayer(pMaster);
    StreamHolder layerStream;
    ASSERT_EQ(S_OK, Save(pLayer, layerStream));
    StreamHolder masterStream;
    ASSERT_EQ(S_OK, Save(pMaster, masterStream));

    CTrack* pLoadedLayer = NewLoadTarget(pLayer->GetId());
    ASSERT_EQ(S_OK, Load(pLoadedLayer, layerStream));
    EXPECT_TRUE(pLoadedLayer->IsLayer());
    EXPECT_EQ(pMaster->GetId(), pLoadedLayer->GetMasterTrackId());
    EXPECT_EQ(0, pLoadedLayer->GetSynthCount());
    EXPECT_EQ(0, pLoadedLayer->GetOwnOutputCount());

    CTrack* pLoadedMaster = NewLoadTarget(pMaster->GetId());
    ASSERT_EQ(S_OK, Load(pLoadedMaster, masterStream));
    EXPECT_FALSE(pLoadedMaster->IsLayer());
    EXPECT_EQ(1u, pLoadedMaster->GetLayerSet().count(pLayer->GetId()));
    // A null synth is still a synth object in slot 0. That sets this master apart from the layer
    // above, whose synth count is 0.
    ASSERT_NE(nullptr, pLoadedMaster->GetSynth(0));
    EXPECT_TRUE(pLoadedMaster->GetSynth(0)->IsNullSynth());
}

// The swap changes only the 16 bytes of the class id, so the stream keeps its size and layout and
// differs only in naming a class that cannot be created.
TEST_F(TrackPersistTest, UnregisteredInstrumentLoadsAsPlaceholderAndSavesBackUnchanged)
{
    // A project saved with a two-output synth, read where no such plug-in is installed.
    CTrack* pTrack = AddTrack(CLSID_TestTwoOutputs, u"Foreign");
    StreamHolder saved;
    ASSERT_EQ(S_OK, Save(pTrack, saved));
    StreamHolder first;
    ASSERT_EQ(1, ReplaceClassId(saved, CLSID_TestTwoOutputs, CLSID_TestUnknown, first));

    CTrack* pLoaded = NewLoadTarget(pTrack->GetId());
    ASSERT_EQ(S_OK, Load(pLoaded, first));
    ISynthWrap* pSynth = pLoaded->GetSynth(0);
    ASSERT_NE(nullptr, pSynth);
    EXPECT_TRUE(pSynth->IsMissing());
    EXPECT_TRUE(IsEqualGUID(CLSID_TestUnknown, pSynth->GetClassId()));
    EXPECT_EQ(CString(u"(Foreign)"), pSynth->GetDisplayName());
    // There is no plug-in to ask for its outputs, so the 2 has to come from the stored data.
    EXPECT_EQ(2, pSynth->GetOutputCount());
    StreamHolder second;
    ASSERT_EQ(S_OK, Save(pLoaded, second));
    // The placeholder must write back the name, state and class id as it read them. The
    // parentheses belong to the display name only; stored with the name, they would break this
    // equality.
    EXPECT_EQ(first.Bytes(), second.Bytes());
}

// A track whose instrument is missing here, cloned as the user's "Clone Instrument" does: the
// copy is a placeholder of the original's class, name and outputs (not the null synth), one undo
// step; saved and read where the plug-in is installed, the copy plays with the original's state.
TEST_F(TrackPersistTest, ACloneOfAMissingInstrumentKeepsItsClassAndStateForWhereThePlugInIsInstalled)
{
    CTrack* pTrack = AddTrack(CLSID_TestTwoOutputs, u"Foreign");
    ITestPlugIn* pPlugIn = testplugins::QueryTest(pTrack->GetSynth(0)->GetFilter());
    ASSERT_NE(nullptr, pPlugIn);
    // 4321 is the marker followed through the whole test: from the live plug-in into the stream,
    // through the placeholder and its clone, and back into a live plug-in at the end. QueryTest
    // returns a counted reference, hence the Release.
    pPlugIn->SetStateValue(4321);
    pPlugIn->Release();
    StreamHolder saved;
    ASSERT_EQ(S_OK, Save(pTrack, saved));
    StreamHolder foreign;
    ASSERT_EQ(1, ReplaceClassId(saved, CLSID_TestTwoOutputs, CLSID_TestUnknown, foreign));

    // The foreign track in the project, active.
    CTrack* pLoaded = nullptr;
    // Made directly and not through NewLoadTarget, because this track goes to the document and
    // must not be deleted by TearDown as well. It needs a new id, since the original track is
    // still in the document.
    ASSERT_EQ(S_OK, CTrack::CreateWithInstrument(m_pDoc, m_pDoc->NextTrackId(), &CLSID_SynthlessTrack, u"", &pLoaded));
    ASSERT_EQ(S_OK, Load(pLoaded, foreign));
    ASSERT_EQ(S_OK, m_pDoc->AddTrack(pLoaded, nullptr));
    ASSERT_TRUE(pLoaded->GetSynth(0)->IsMissing());
    // CloneInstrument takes no track argument and works on the active container, so the
    // placeholder track must be made active first.
    ASSERT_EQ(S_OK, m_pDoc->SetActiveContainer(pLoaded->GetId(), FALSE, nullptr));
    const int nTracks = m_pDoc->GetTrackCount();
    int nCommands = 0;
    GetCommandHistory()->GetCount(&nCommands);

    ASSERT_EQ(S_OK, m_pDoc->CloneInstrument(TRUE, nullptr));
    ASSERT_EQ(nTracks + 1, m_pDoc->GetTrackCount());
    int nAfter = 0;
    GetCommandHistory()->GetCount(&nAfter);
    EXPECT_EQ(nCommands + 1, nAfter);
    CTrack* pClone = nullptr;
    // The clone is expected directly after its source in the track order.
    ASSERT_EQ(S_OK, m_pDoc->GetTrackByIndex(m_pDoc->IndexOfTrack(pLoaded->GetId()) + 1, &pClone));
    ASSERT_NE(nullptr, pClone);
    ASSERT_NE(pLoaded, pClone);
    ISynthWrap* pCopy = pClone->GetSynth(0);
    ASSERT_NE(nullptr, pCopy);
    EXPECT_NE(pLoaded->GetSynth(0), pCopy);
    EXPECT_TRUE(pCopy->IsMissing());
    EXPECT_TRUE(IsEqualGUID(CLSID_TestUnknown, pCopy->GetClassId()));
    EXPECT_EQ(CString(u"(Foreign)"), pCopy->GetDisplayName());
    EXPECT_EQ(2, pCopy->GetOutputCount());

    StreamHolder cloneSaved;
    ASSERT_EQ(S_OK, Save(pClone, cloneSaved));
    StreamHolder installed;
    // The earlier swap in reverse. A count of 1 shows that the clone stored the unknown class id
    // once, and the stream now names a plug-in that can be created.
    ASSERT_EQ(1, ReplaceClassId(cloneSaved, CLSID_TestUnknown, CLSID_TestTwoOutputs, installed));
    CTrack* pBack = NewLoadTarget(pClone->GetId());
    ASSERT_EQ(S_OK, Load(pBack, installed));
    ISynthWrap* pBackSynth = pBack->GetSynth(0);
    ASSERT_NE(nullptr, pBackSynth);
    EXPECT_FALSE(pBackSynth->IsMissing());
    EXPECT_TRUE(IsEqualGUID(CLSID_TestTwoOutputs, pBackSynth->GetClassId()));
    ITestPlugIn* pBackPlugIn = testplugins::QueryTest(pBackSynth->GetFilter());
    ASSERT_NE(nullptr, pBackPlugIn);
    EXPECT_EQ(4321, pBackPlugIn->GetStateValue());
    pBackPlugIn->Release();
}

// An instrument whose plug-in cannot be made again while the project is open (removed since),
// cloned: the copy is the same placeholder, with the state the live plug-in holds, and the
// plug-in is listed missing.
TEST_F(TrackPersistTest, ACloneOfAnInstrumentThatCannotBeMadeAgainIsAPlaceholderWithItsState)
{
    CTrack* pTrack = AddTrack(CLSID_TestTwoOutputs, u"Live");
    ITestPlugIn* pPlugIn = testplugins::QueryTest(pTrack->GetSynth(0)->GetFilter());
    ASSERT_NE(nullptr, pPlugIn);
    pPlugIn->SetStateValue(987);
    pPlugIn->Release();
    ASSERT_EQ(S_OK, m_pDoc->SetActiveContainer(pTrack->GetId(), FALSE, nullptr));
    // Entries left by earlier loads would spoil the count of 1 expected below.
    CFilterWrap::ClearMissingPlugins();

    // From here until the plug-ins are registered again, nothing may leave the test early. The
    // clone's result is therefore kept in hr and asserted only after registration; otherwise a
    // failure would leave the following tests without their plug-ins.
    testplugins::RevokeTestPlugIns();
    const HRESULT hr = m_pDoc->CloneInstrument(TRUE, nullptr);
    ASSERT_TRUE(SUCCEEDED(testplugins::RegisterTestPlugIns()));
    ASSERT_EQ(S_OK, hr);
    std::vector<CLSID> classIds;
    CFilterWrap::GetMissingPlugins(nullptr, nullptr, &classIds);
    CFilterWrap::ClearMissingPlugins();
    ASSERT_EQ(1u, classIds.size());
    EXPECT_TRUE(IsEqualGUID(CLSID_TestTwoOutputs, classIds[0]));
    CTrack* pClone = nullptr;
    ASSERT_EQ(S_OK, m_pDoc->GetTrackByIndex(m_pDoc->IndexOfTrack(pTrack->GetId()) + 1, &pClone));
    ASSERT_NE(nullptr, pClone);
    ISynthWrap* pCopy = pClone->GetSynth(0);
    ASSERT_NE(nullptr, pCopy);
    EXPECT_TRUE(pCopy->IsMissing());
    EXPECT_TRUE(IsEqualGUID(CLSID_TestTwoOutputs, pCopy->GetClassId()));
    EXPECT_EQ(CString(u"(Live)"), pCopy->GetDisplayName());
    EXPECT_EQ(2, pCopy->GetOutputCount());

    // Saved, and read with the plug-in installed again.
    StreamHolder cloneSaved;
    ASSERT_EQ(S_OK, Save(pClone, cloneSaved));
    CTrack* pBack = NewLoadTarget(pClone->GetId());
    // No class id is swapped this time: the placeholder kept the real one, and that class is
    // registered again, so the plain stream creates a live plug-in holding the state 987.
    ASSERT_EQ(S_OK, Load(pBack, cloneSaved));
    ASSERT_NE(nullptr, pBack->GetSynth(0));
    EXPECT_FALSE(pBack->GetSynth(0)->IsMissing());
    ITestPlugIn* pBackPlugIn = testplugins::QueryTest(pBack->GetSynth(0)->GetFilter());
    ASSERT_NE(nullptr, pBackPlugIn);
    EXPECT_EQ(987, pBackPlugIn->GetStateValue());
    pBackPlugIn->Release();
}

// One stream is loaded into three tracks, giving three placeholders of the same class. The list
// must still hold a single entry.
TEST_F(TrackPersistTest, AMissingPlugInIsListedOnceHoweverManyInstancesLoad)
{
    CTrack* pTrack = AddTrack(CLSID_TestTwoOutputs, u"Foreign");
    StreamHolder saved;
    ASSERT_EQ(S_OK, Save(pTrack, saved));
    StreamHolder foreign;
    ASSERT_EQ(1, ReplaceClassId(saved, CLSID_TestTwoOutputs, CLSID_TestUnknown, foreign));

    CFilterWrap::ClearMissingPlugins();
    for (short nId : {2100, 2101, 2102})
    {
        CTrack* pLoaded = NewLoadTarget(nId);
        ASSERT_EQ(S_OK, Load(pLoaded, foreign));
        EXPECT_TRUE(pLoaded->GetSynth(0)->IsMissing());
    }
    int nNonEmpty = 0;
    std::vector<CString> names;
    std::vector<CLSID> classIds;
    CFilterWrap::GetMissingPlugins(&nNonEmpty, &names, &classIds);
    EXPECT_TRUE(nNonEmpty);
    ASSERT_EQ(1u, names.size());
    // The list gives the stored name without the parentheses that a placeholder's display name
    // has.
    EXPECT_EQ(CString(u"Foreign"), names[0]);
    ASSERT_EQ(1u, classIds.size());
    EXPECT_TRUE(IsEqualGUID(CLSID_TestUnknown, classIds[0]));
    CFilterWrap::ClearMissingPlugins();
    CFilterWrap::GetMissingPlugins(&nNonEmpty, nullptr, nullptr);
    EXPECT_FALSE(nNonEmpty);
}

// Spoils one number in a good stream, the size of the plug-in's state, so that it claims far more
// bytes than the chunk contains. The load has to fail.
TEST_F(TrackPersistTest, AStoredStateLargerThanItsChunkIsRefusedBeforeAnyAllocation)
{
    CTrack* pTrack = AddTrack(CLSID_TestTwoOutputs, u"Synth");
    StreamHolder saved;
    ASSERT_EQ(S_OK, Save(pTrack, saved));
    std::vector<BYTE> bytes = saved.Bytes();
    // The wrapper block: the class id, the instance id, then the state size.
    size_t nAt = 0;
    // Keeps the last match. An nAt of 0 means that none was found, since the stream opens with a
    // chunk header and not with a class id.
    for (size_t i = 0; i + sizeof(GUID) <= bytes.size(); ++i)
    {
        if (std::memcmp(&bytes[i], &CLSID_TestTwoOutputs, sizeof(GUID)) == 0)
            nAt = i;
    }
    ASSERT_GT(nAt, 0u);
    // 16 bytes of class id and 16 of instance id put the 4-byte size at nAt + 32, so the block
    // must reach at least nAt + 36.
    ASSERT_LE(nAt + 36, bytes.size());
    // 2,147,483,632 is still positive as a signed 32-bit number, so a check for negative sizes
    // would not catch it. The size has to be compared with the bytes left.
    const DWORD dwHuge = 0x7FFFFFF0;
    std::memcpy(&bytes[nAt + 32], &dwHuge, sizeof(dwHuge));
    StreamHolder damaged;
    ULONG cb = 0;
    damaged.p->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &cb);

    CTrack* pLoaded = NewLoadTarget(2200);
    EXPECT_TRUE(FAILED(Load(pLoaded, damaged)));
}

TEST_F(TrackPersistTest, DamagedValuesAreRefusedWhereTheyEnter)
{
    // Constructed directly, because the track must be of the overriding class. Init has to follow
    // the constructor before the track is used.
    auto* pDamaged = new CDamagedTrack(m_pDoc, 1500);
    ASSERT_EQ(S_OK, pDamaged->Init());
    CTrack* pOwned = pDamaged;
    m_owned.push_back(pOwned);
    StreamHolder stream;
    ASSERT_EQ(S_OK, Save(pDamaged, stream));

    CTrack* pLoaded = NewLoadTarget(1501);
    // Values out of range do not fail the load. Each is replaced by a usable one: full filters, a
    // transpose of 0 and two audio channels.
    ASSERT_EQ(S_OK, Load(pLoaded, stream));
    short lo = 0, hi = 0;
    pLoaded->GetKeyFilter(&lo, &hi);
    EXPECT_EQ(0, lo);
    EXPECT_EQ(127, hi);
    pLoaded->GetVelocityFilter(&lo, &hi);
    EXPECT_EQ(0, lo);
    EXPECT_EQ(127, hi);
    EXPECT_EQ(0, pLoaded->GetInputTranspose());
    EXPECT_EQ(2, pLoaded->GetAudioChannelCount());
    EXPECT_TRUE(pLoaded->IsArmed());

    // A branch count no instrument has is a damaged chunk: refused, nothing read past it.
    pDamaged->m_bHugeOutputCount = true;
    StreamHolder huge;
    ASSERT_EQ(S_OK, Save(pDamaged, huge));
    CTrack* pRefused = NewLoadTarget(1502);
    EXPECT_TRUE(FAILED(Load(pRefused, huge)));
    // The refused load must not have begun to build outputs from the false count: the track still
    // has one.
    EXPECT_EQ(1, pRefused->GetOutputCount());
}

// The mode is a switch on the track that changes what the same save and load calls cover. Saving
// one unchanged track both ways makes the difference in size due to the omitted parts alone.
TEST_F(TrackPersistTest, DeviceChainModeLeavesOutTheFullOnlyParts)
{
    CTrack* pTrack = AddTrack(CLSID_NullSynth);
    ASSERT_EQ(S_OK, pTrack->SetMidiChannel(4));
    ASSERT_EQ(S_OK, pTrack->SetParamValue(1, 0.2f));
    StreamHolder full;
    ASSERT_EQ(S_OK, Save(pTrack, full));
    pTrack->SetDeviceChainMode(TRUE);
    StreamHolder chain;
    ASSERT_EQ(S_OK, Save(pTrack, chain));
    pTrack->SetDeviceChainMode(FALSE);
    EXPECT_LT(chain.Bytes().size(), full.Bytes().size());

    CTrack* pTarget = NewLoadTarget(1700);
    // The target gets a channel other than the source's 4 and is armed before the load, so
    // settings that were left alone can be told from settings that were overwritten.
    ASSERT_EQ(S_OK, pTarget->SetMidiChannel(9));
    ASSERT_EQ(S_OK, pTarget->SetArmed(TRUE, FALSE));
    // The target must be in the same mode as the track was when the stream was written.
    pTarget->SetDeviceChainMode(TRUE);
    ASSERT_EQ(S_OK, Load(pTarget, chain));
    EXPECT_EQ(9, pTarget->GetMidiChannel());
    EXPECT_TRUE(pTarget->IsArmed());
    EXPECT_FALSE(pTarget->IsLayer());
    ASSERT_NE(nullptr, pTarget->GetSynth(0));
    EXPECT_TRUE(pTarget->GetSynth(0)->IsNullSynth());
}

// CPatch wraps a track and persists only its device chain. The test sends an instrument with two
// outputs and one effect into a track that had the null synth, then checks that a layer is
// refused.
TEST_F(TrackPersistTest, ADeviceChainTravelsAsAPatch)
{
    CTrack* pTrack = AddTrack(CLSID_TestTwoOutputs, u"Two");
    ASSERT_EQ(S_OK, pTrack->SetMidiChannel(4));
    auto* pHost = static_cast<COutputBranch*>(pTrack->GetOutputBranch(1));
    ASSERT_EQ(S_OK, pHost->InsertEffect(0, CLSID_TestGain, u"Gain"));
    StreamHolder stream;
    {
        CPatch patch(pTrack);
        CPersistArchive archive(stream.p, TRUE, FALSE);
        ASSERT_EQ(S_OK, archive.SerializeObject(patch.AsPersistStreamInit()));
    }
    // The chunk is the patch's class with the track's version.
    std::vector<BYTE> bytes = stream.Bytes();
    ASSERT_GE(bytes.size(), 12u);
    DWORD dwTag = 0;
    // A chunk starts with an 8-byte length followed by the 4-byte tag, so the tag is at offset 8
    // and the header takes 12 bytes.
    std::memcpy(&dwTag, &bytes[8], 4);
    EXPECT_EQ(0x601F0010u, dwTag);

    CTrack* pTarget = AddTrack(CLSID_NullSynth);
    ASSERT_EQ(S_OK, pTarget->SetMidiChannel(9));
    {
        CPatch patch(pTarget);
        stream.Rewind();
        CPersistArchive archive(stream.p, FALSE, FALSE);
        ASSERT_EQ(S_OK, archive.SerializeObject(patch.AsPersistStreamInit()));
    }
    ASSERT_NE(nullptr, pTarget->GetSynth(0));
    EXPECT_TRUE(IsEqualGUID(CLSID_TestTwoOutputs, pTarget->GetSynth(0)->GetClassId()));
    ASSERT_EQ(2, pTarget->GetOutputCount());
    EXPECT_EQ(1, pTarget->GetOutputBranch(1)->GetEffectChain()->GetEffectCount());
    EXPECT_EQ(9, pTarget->GetMidiChannel());   // a project's part, not the chain's

    CTrack* pLayer = nullptr;
    ASSERT_EQ(S_OK, CTrack::CreateLayerTrack(m_pDoc, m_pDoc->NextTrackId(), pTrack, &pLayer));
    ASSERT_EQ(S_OK, m_pDoc->AddTrack(pLayer, nullptr));
    CPatch layerPatch(pLayer);
    StreamHolder refused;
    CPersistArchive archive(refused.p, TRUE, FALSE);
    // A layer has no synth and no outputs of its own, as LayerStaysALayer shows, so there is no
    // chain to save and the archive returns the error.
    EXPECT_EQ(E_INVALIDARG, archive.SerializeObject(layerPatch.AsPersistStreamInit()));
}

TEST_F(TrackPersistTest, MissingDeviceChainFolderLoadsAsRoot)
{
    CTrack* pTrack = AddTrack(CLSID_NullSynth);
    // The name has to be one that does not exist where the test runs, because an existing folder
    // would come back as itself and not as the root.
    pTrack->SetDeviceChainFolder(u"\\NoSuchFolder-4711");
    StreamHolder stream;
    ASSERT_EQ(S_OK, Save(pTrack, stream));
    CTrack* pLoaded = NewLoadTarget(1800);
    ASSERT_EQ(S_OK, Load(pLoaded, stream));
    EXPECT_EQ(CString(u"\\"), pLoaded->GetDeviceChainFolder());
}

TEST_F(TrackPersistTest, TimelineTravelsWithTheTrack)
{
    CTrack* pTrack = AddTrack(CLSID_NullSynth);
    CPattern* pPattern = nullptr;
    ASSERT_EQ(S_OK, CPattern::Create(3, 0, &pPattern));
    // The pattern must be in the document before the load. The loaded instance is expected to
    // point at this very object, so the track's stream refers to the pattern and does not bring a
    // copy.
    ASSERT_EQ(S_OK, m_pDoc->AddPattern(pPattern, nullptr));
    CPatternInstance instance(pPattern);
    ASSERT_EQ(S_OK, instance.MoveTo(960));
    ASSERT_EQ(S_OK, pTrack->GetTimeline()->Insert(0, instance));
    StreamHolder stream;
    ASSERT_EQ(S_OK, Save(pTrack, stream));
    // With the original instance gone, the start of 960 found below can only come from the stream.
    ASSERT_EQ(S_OK, pTrack->GetTimeline()->Remove(0));

    CTrack* pLoaded = NewLoadTarget(1900);
    ASSERT_EQ(S_OK, Load(pLoaded, stream));
    ASSERT_EQ(1u, pLoaded->GetTimeline()->size());
    EXPECT_EQ(960, (*pLoaded->GetTimeline())[0].GetStart());
    EXPECT_EQ(pPattern, (*pLoaded->GetTimeline())[0].GetPattern());
}

TEST_F(TrackPersistTest, UnregisteredEffectsLoadAsPlaceholdersAndSaveBackUnchanged)
{
    // A loose chain with one gain, saved, then read where no such effect is installed.
    CFxChain written;
    {
        CFxWrap* pWrap = nullptr;
        ASSERT_EQ(S_OK, CFxWrap::Create(CLSID_TestGain, u"Foreign Fx", GetTransport()->GetFilterGraph(), nullptr, &pWrap, -1, FALSE));
        // The chain is filled by hand and not through InsertEffect, so the wrapper has to be
        // entered in both the vector and the map.
        ASSERT_EQ(S_OK, written.GetVector().AppendQuietly(pWrap));
        ASSERT_EQ(S_OK, written.GetMap().Insert(pWrap, pWrap));
    }
    StreamHolder saved;
    {
        CPersistArchive archive(saved.p, TRUE, FALSE);
        ASSERT_EQ(S_OK, archive.SerializeObject(written.AsPersistStreamInit()));
    }
    StreamHolder stored;
    ASSERT_EQ(1, ReplaceClassId(saved, CLSID_TestGain, CLSID_TestUnknown, stored));
    CFxChain chain;
    {
        // No rewind is needed here, because ReplaceClassId leaves its target at the start.
        CPersistArchive archive(stored.p, FALSE, FALSE);
        ASSERT_EQ(S_OK, archive.SerializeObject(chain.AsPersistStreamInit()));
    }
    ASSERT_EQ(1, chain.GetEffectCount());
    EXPECT_TRUE(chain.IsEffectMissing(0));
    EXPECT_TRUE(IsEqualGUID(CLSID_TestUnknown, chain.GetEffectClsid(0)));
    EXPECT_EQ(CString(u"(Foreign Fx)"), chain.GetEffectName(0));
    StreamHolder again;
    {
        CPersistArchive archive(again.p, TRUE, FALSE);
        ASSERT_EQ(S_OK, archive.SerializeObject(chain.AsPersistStreamInit()));
    }
    // As with instruments, the class id, the plain name and the state must be written back exactly
    // as they were read.
    EXPECT_EQ(stored.Bytes(), again.Bytes());
}

// An output without frozen audio writes an empty pattern list and its (empty) timeline, and a
// fresh output reads that back to the same bytes; the chunk of a later program (its version 0
// data and a newer sub-chunk) loads what this program knows.
TEST_F(TrackPersistTest, AnUnfrozenOutputsChunkHoldsAnEmptyListAndItsTimeline)
{
    CTrack* pTrack = AddTrack(CLSID_NullSynth);
    auto* pBranch = static_cast<COutputBranch*>(pTrack->GetOutputBranch(0));
    ASSERT_NE(nullptr, pBranch);
    StreamHolder stream;
    // Calls the branch's own stream interface directly, without an archive made by the test, so
    // the bytes hold this one chunk and nothing around it.
    ASSERT_EQ(S_OK, pBranch->AsPersistStreamInit()->Save(stream.p, TRUE));
    const std::vector<BYTE> bytes = stream.Bytes();
    // Header (length, then version 0 and the class), a count of 0, then the timeline's chunk.
    ASSERT_GE(bytes.size(), 16u + 12u);
    ULONGLONG cbOuter = 0;
    DWORD dwTag = 0;
    // Starts at a value other than 0, so the count checked below must really have been read from
    // the chunk.
    DWORD dwCount = 0xFFFFFFFF;
    ULONGLONG cbTimeline = 0;
    DWORD dwTimelineTag = 0;
    std::memcpy(&cbOuter, &bytes[0], 8);
    std::memcpy(&dwTag, &bytes[8], 4);
    std::memcpy(&dwCount, &bytes[12], 4);
    std::memcpy(&cbTimeline, &bytes[16], 8);
    std::memcpy(&dwTimelineTag, &bytes[24], 4);
    // The stored length includes the 12 header bytes, so the outermost chunk's length equals the
    // size of the stream.
    EXPECT_EQ(bytes.size(), cbOuter);
    EXPECT_EQ(MakePersistTag(PersistClassId::OutputBranch, 0), dwTag);
    EXPECT_EQ(0u, dwCount);
    EXPECT_EQ(PersistClassId::Timeline, PersistTagClassId(dwTimelineTag));
    // The timeline starts after the header and the count, 12 + 4 = 16 bytes in, and runs to the
    // end of the chunk.
    EXPECT_EQ(bytes.size() - 16, cbTimeline);

    // A later program's chunk: outer version 1, sub-chunk 0 with this data, sub-chunk 1 unknown.
    std::vector<BYTE> later(12);
    const std::vector<BYTE> data(bytes.begin() + 12, bytes.end());
    const BYTE extra[] = {1, 2, 3, 4, 5};
    for (WORD wVersion : {WORD{0}, WORD{1}})
    {
        const std::vector<BYTE> payload = wVersion == 0 ? data : std::vector<BYTE>(std::begin(extra), std::end(extra));
        // A sub-chunk's length includes its own header too: the five unknown bytes give 12 + 5 =
        // 17.
        const ULONGLONG cb = 12 + payload.size();
        const DWORD dwSubTag = MakePersistTag(PersistClassId::OutputBranch, wVersion);
        const size_t at = later.size();
        later.resize(at + 12);
        std::memcpy(&later[at], &cb, 8);
        std::memcpy(&later[at + 8], &dwSubTag, 4);
        later.insert(later.end(), payload.begin(), payload.end());
    }
    // The total is the outer header, the version 0 sub-chunk and the unknown one: 12 + (12 + data)
    // + 17, which is 29 bytes more than the plain chunk.
    const ULONGLONG cbLater = later.size();
    const DWORD dwLaterTag = MakePersistTag(PersistClassId::OutputBranch, 1);
    std::memcpy(&later[0], &cbLater, 8);
    std::memcpy(&later[8], &dwLaterTag, 4);

    const std::vector<BYTE>* const chunks[] = {&bytes, &later};
    for (const std::vector<BYTE>* pChunk : chunks)
    {
        // Names the chunk in any failure message, since both passes run the same checks.
        SCOPED_TRACE(pChunk == &bytes ? "this program's chunk" : "a later program's chunk");
        CTrack* pLoaded = NewLoadTarget(pTrack->GetId());
        auto* pTarget = static_cast<COutputBranch*>(pLoaded->GetOutputBranch(0));
        ASSERT_NE(nullptr, pTarget);
        StreamHolder in;
        ULONG cbWritten = 0;
        ASSERT_EQ(S_OK, in.p->Write(pChunk->data(), static_cast<ULONG>(pChunk->size()), &cbWritten));
        in.Rewind();
        ASSERT_EQ(S_OK, pTarget->AsPersistStreamInit()->Load(in.p));
        EXPECT_FALSE(pTarget->HasAudioPatterns());
        ASSERT_NE(nullptr, pTarget->GetTimeline());
        EXPECT_EQ(0u, pTarget->GetTimeline()->size());
        StreamHolder out;
        ASSERT_EQ(S_OK, pTarget->AsPersistStreamInit()->Save(out.p, TRUE));
        // Both inputs must save to the same bytes as the plain chunk. For the later one this means
        // that the unknown sub-chunk was skipped by its length and is not written back.
        EXPECT_EQ(bytes, out.Bytes());
    }

    // Asked for version 1 itself, the branch answers that it does not know it.
    StreamHolder scratch;
    CPersistArchive archive(scratch.p, TRUE, FALSE);
    // PersistData is called directly here with a version that the branch does not write itself,
    // and it must return the error instead of succeeding with no data.
    EXPECT_EQ(JOV_E_UNKNOWNVERSION, pBranch->PersistData(MakePersistTag(PersistClassId::OutputBranch, 1), &archive));
}

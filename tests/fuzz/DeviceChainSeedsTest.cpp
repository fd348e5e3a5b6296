#include "DeviceChainFuzz.h"
#include "FuzzSeeds.h"

#include "CCommandHistory.h"
#include "CMidiDoc.h"
#include "CNivoChain.h"
#include "COutputBranch.h"
#include "CTrack.h"
#include "CTransport.h"
#include "ComStream.h"
#include "InstrumentClassIds.h"
#include "PathApi.h"
#include "PlugInClasses.h"
#include "TestEnvironment.h"
#include "TestPlugIns.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// The device-chain files' seeds (tests/data/fuzz/chain, written by DISABLED_WriteSeeds below):
// chains of a two-output test synth with a gain on its second output and their states, of a
// synth with a MIDI effect, of a track without an instrument, and of a plug-in this machine does
// not have are read; damaged copies are refused.
TEST(DeviceChainSeeds, EverySeedIsReadOrRefused)
{
    FuzzSeeds::RunSeeds("chain", DeviceChainFuzzLastResult, 11);
}

// Writes the seeds into the source tree: run with --gtest_also_run_disabled_tests.
TEST(DeviceChainSeeds, DISABLED_WriteSeeds)
{
    const std::filesystem::path dir = std::filesystem::path(TestEnvironment::DataDir()) / "fuzz" / "chain";
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(SUCCEEDED(testplugins::RegisterTestPlugIns()));
    ASSERT_EQ(S_OK, RegisterPlugInClasses());
    ASSERT_NE(nullptr, GetTransport());
    CMidiDoc::ResetIdCounters();
    CMidiDoc* pDoc = nullptr;
    ASSERT_EQ(S_OK, CMidiDoc::CreateMidiDoc(&pDoc));
    CMidiDoc::SetOpenDocument(pDoc);
    auto chain = [&](CTrack* pTrack) {
        IStream* pStream = nullptr;
        EXPECT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &pStream));
        EXPECT_EQ(S_OK, pDoc->StreamTrackDeviceChain(pTrack, pStream, TRUE));
        STATSTG stat = {};
        pStream->Stat(&stat, STATFLAG_NONAME);
        std::vector<uint8_t> bytes(static_cast<size_t>(stat.cbSize.QuadPart));
        LARGE_INTEGER zero = {};
        pStream->Seek(zero, STREAM_SEEK_SET, nullptr);
        ULONG cbRead = 0;
        pStream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &cbRead);
        pStream->Release();
        return bytes;
    };
    auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream(dir / name, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    auto track = [&](const CLSID& clsid) {
        CTrack* pTrack = nullptr;
        EXPECT_TRUE(SUCCEEDED(CTrack::CreateWithInstrument(pDoc, pDoc->NextTrackId(), &clsid, u"Test Synth", &pTrack)));
        EXPECT_EQ(S_OK, pDoc->AddTrack(pTrack, nullptr));
        return pTrack;
    };

    // A two-output synth with a state and a gain on its second output.
    CTrack* pSynth = track(CLSID_TestSynth2);
    ASSERT_NE(nullptr, pSynth);
    ASSERT_EQ(S_OK, static_cast<COutputBranch*>(pSynth->GetOutputBranch(1))->InsertEffect(0, CLSID_TestGain, u"Gain"));
    if (ITestPlugIn* pTest = testplugins::QueryTest(pSynth->GetSynth(0)->GetFilter()))
    {
        pTest->SetStateValue(4711);
        pTest->Release();
    }
    const std::vector<uint8_t> synth = chain(pSynth);
    write("valid-synth-gain.MvH", synth);

    // A synth with a MIDI effect.
    CTrack* pMidi = track(CLSID_TestSynth1);
    CNivoChain* pNivo = CNivoChain::FromInterface(pMidi->GetNivoChain());
    ASSERT_NE(nullptr, pNivo);
    ASSERT_EQ(S_OK, pNivo->CreatePlugIn(0, CLSID_TestTransposer, u"Transposer"));
    write("valid-synth-midi-effect.MvH", chain(pMidi));

    // A track without an instrument.
    write("valid-no-instrument.MvH", chain(track(CLSID_SynthlessTrack)));

    // Damaged copies: cut short, the outer chunk's class changed, its length past the end, and
    // the synth's class id changed to one this machine does not have.
    write("synth-cut.MvH", std::vector<uint8_t>(synth.begin(), synth.begin() + static_cast<std::ptrdiff_t>(synth.size() / 2)));
    std::vector<uint8_t> bad = synth;
    bad[10] ^= 0x01;
    write("other-class.MvH", bad);
    bad = synth;
    for (size_t i = 0; i < 8; ++i)
        bad[i] = i < 4 ? 0xFF : 0x00;
    write("length-past-end.MvH", bad);
    bad = synth;
    const GUID& clsid = CLSID_TestSynth2;
    const auto* pGuid = reinterpret_cast<const uint8_t*>(&clsid);
    const auto at = std::search(bad.begin(), bad.end(), pGuid, pGuid + sizeof(GUID));
    ASSERT_NE(bad.end(), at);
    at[15] ^= 0x77;
    write("missing-plug-in.MvH", bad);
    write("empty.MvH", {});

    GetCommandHistory()->Clear();
    CMidiDoc::SetOpenDocument(nullptr);
    CMidiDoc::ReleaseMidiDoc(&pDoc);
    DestroyTransport();
    testplugins::RevokeTestPlugIns();
}

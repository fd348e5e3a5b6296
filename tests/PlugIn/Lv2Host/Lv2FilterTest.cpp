// The LV2 module's classes on the tests' own bundle and mda-lv2: what the world lists, the
// adapter's blocks (audio, controls, the worker answered off the render thread, the latency),
// the project image of a plug-in with its own state, and the module's registration.

#include "BuildTreePath.h"
#include "CLv2Filter.h"
#include "CLv2World.h"
#include "CMediaParams.h"
#include "CFilterRegistry.h"
#include "CRegistryStore.h"
#include "CSoftSynthInputPin.h"
#include "CSoftSynthOutputPin.h"
#include "ComStream.h"
#include "EffectTestSamples.h"
#include "Lv2ClassId.h"
#include "Lv2TestBundles.h"
#include "Lv2TestUris.h"
#include "ModuleTestSupport.h"
#include "PlainSample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

namespace
{
using lv2test::kDelay;
using lv2test::kGain;
using lv2test::kJx10;
constexpr LONG kFrames = 64;
constexpr DWORD kNoParam = 0xFFFFFFFF;

class Lv2FilterTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { lv2test::UseTestLv2Bundles({LV2HOST_TEST_BUNDLE}); }

    void TearDown() override
    {
        for (CLv2Filter* p : m_filters)
            p->NonDelegatingRelease();
    }

    static const Lv2PlugInInfo& Info(const char* uri)
    {
        const Lv2PlugInInfo* p = CLv2World::Instance().FindUri(uri);
        EXPECT_NE(nullptr, p) << uri;
        return *p;
    }

    CLv2Filter* Make(const char* uri)
    {
        HRESULT hr = S_OK;
        CUnknown* p = CLv2Filter::CreateInstance(Info(uri), nullptr, &hr);
        EXPECT_EQ(S_OK, hr);
        if (p == nullptr)
            return nullptr;
        p->NonDelegatingAddRef();
        auto* pFilter = static_cast<CLv2Filter*>(static_cast<CBaseFilter*>(p));
        m_filters.push_back(pFilter);
        return pFilter;
    }

    // One block of a constant stereo input through the processing object; the output's left and
    // right samples. A silent input is one whose sample still defers its silence (its memory holds
    // the constant, which the plug-in must not hear).
    std::vector<float> Block(CLv2Filter* pFilter, float input, bool silent = false)
    {
        return Block(pFilter, std::vector<float>(kFrames * 2, input), silent);
    }

    // One block of the stereo frames given.
    std::vector<float> Block(CLv2Filter* pFilter, std::vector<float> in, bool silent = false)
    {
        std::vector<float> out(kFrames * 2, -9.0f);
        CPlainSample inSample(reinterpret_cast<BYTE*>(in.data()), kFrames * 8);
        CPlainSample outSample(reinterpret_cast<BYTE*>(out.data()), kFrames * 8);
        OrbiBuffer inRecord{kFrames, 0, -1, &inSample, silent ? 1 : 0};
        OrbiBuffer outRecord{kFrames, 0, 0, &outSample, 0};
        std::vector<OrbiEvent> events;
        CAutoLock lock(static_cast<CLv2Processor*>(pFilter));
        EXPECT_EQ(S_OK, pFilter->Process(m_position, &inRecord, &outRecord, 1, m_position, &events));
        m_position += kFrames;
        return out;
    }

    static std::vector<BYTE> Save(CLv2Filter* pFilter)
    {
        IStream* pStream = nullptr;
        EXPECT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &pStream));
        EXPECT_EQ(S_OK, pFilter->PersistSave(pStream));
        HGLOBAL hGlobal = nullptr;
        GetHGlobalFromStream(pStream, &hGlobal);
        STATSTG stat{};
        pStream->Stat(&stat, STATFLAG_NONAME);
        const BYTE* p = static_cast<const BYTE*>(GlobalLock(hGlobal));
        std::vector<BYTE> bytes(p, p + stat.cbSize.QuadPart);
        GlobalUnlock(hGlobal);
        pStream->Release();
        return bytes;
    }

    static HRESULT Load(CLv2Filter* pFilter, const std::vector<BYTE>& bytes)
    {
        IStream* pStream = nullptr;
        EXPECT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &pStream));
        ULONG written = 0;
        pStream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
        LARGE_INTEGER zero{};
        pStream->Seek(zero, STREAM_SEEK_SET, nullptr);
        const HRESULT hr = pFilter->PersistLoad(pStream);
        pStream->Release();
        return hr;
    }

    static float Param(CLv2Filter* pFilter, DWORD dwIndex)
    {
        MP_DATA value = -1.0f;
        pFilter->GetMediaParams()->GetParam(dwIndex, &value);
        return value;
    }

    // Blocks until the plug-in's worker has done count requests and the next block has handed
    // the answers back.
    void AnswerWork(CLv2Filter* pFilter, long count)
    {
        ASSERT_TRUE(pFilter->Instance()->Worker().WaitWorked(count, 10000));
        Block(pFilter, 0.0f);
    }

    // The number of times the class root's store file was written (its lock file counts them).
    static uint64_t StoreWrites()
    {
        uint64_t count = 0;
        std::ifstream lock(CRegistryStore::Folder() + "/HKEY_CLASSES_ROOT.lock", std::ios::binary);
        lock.read(reinterpret_cast<char*>(&count), sizeof count);
        return count;
    }

    std::vector<CLv2Filter*> m_filters;
    LONGLONG m_position = 0;
};

// A filter as a graph holds it: its input connected from a source's output (made read-only, as
// an upstream that keeps reading its samples says, where asked), its output to a recording sink,
// the filter paused.
struct CConnectedFilter
{
    CConnectedFilter(CLv2Filter* p, bool readOnly) : pFilter(p)
    {
        CMediaType mt;
        graphtest::FloatType(&mt, 2);
        connected = source->Out(0)->Connect(pFilter->InputPin(), &mt) == S_OK &&
                    (!readOnly || pFilter->InputPin()->NotifyAllocator(pFilter->InputPin()->PeekAllocator(), TRUE) == S_OK) &&
                    pFilter->OutputPinAt(0)->Connect(sink->pin, nullptr) == S_OK && pFilter->Pause() == S_OK;
    }
    ~CConnectedFilter()
    {
        pFilter->Stop();
        source->Out(0)->Disconnect();
        pFilter->InputPin()->Disconnect();
        pFilter->OutputPinAt(0)->Disconnect();
        sink->pin->Disconnect();
        source->Release();
        sink->Release();
    }
    CConnectedFilter(const CConnectedFilter&) = delete;
    CConnectedFilter& operator=(const CConnectedFilter&) = delete;

    CLv2Filter* pFilter;
    graphtest::CPassFilter* source = new graphtest::CPassFilter("source", 0, 1);
    CRecordingSink* sink = new CRecordingSink;
    bool connected = false;
};
}  // namespace

// The world lists what the host can offer, by kind, with the class id of the URI; a plug-in
// that requires a feature not offered is left out.
TEST_F(Lv2FilterTest, TheWorldListsInstrumentsAndEffectsWithTheirPortsAndLeavesOutWhatNeedsMore)
{
    char16_t text[40] = {};
    StringFromGUID2(Lv2ClassIdOfUri(kJx10), text, 40);
    EXPECT_EQ(std::u16string(u"{6A621408-55FF-5DAA-B40B-8C3353A66393}"), std::u16string(text)) << "a name-based UUID of the URI";
    EXPECT_EQ(Lv2PlugInKind::Instrument, Info(kJx10).kind);
    EXPECT_EQ(u"MDA JX10", Info(kJx10).name);
    EXPECT_EQ(Lv2PlugInKind::Effect, Info(kDelay).kind);
    EXPECT_EQ(u"Delay", Info(kDelay).className);

    const Lv2PlugInInfo& gain = Info(kGain);
    EXPECT_EQ(Lv2PlugInKind::Effect, gain.kind);
    EXPECT_EQ(u"Morvane Test Gain", gain.name);
    EXPECT_EQ(u"Morvane tests", gain.author);
    EXPECT_EQ(u"Amplifier", gain.className);
    // The control inputs as media parameters: kind, range, neutral value; an enumeration counts
    // its points (its value is the point's index), the closing entry follows.
    const struct
    {
        const char16_t* label;
        MP_TYPE type;
        float min, max, neutral;
        bool logarithmic;
    } params[] = {
        {u"Gain", MPT_FLOAT, 0.0f, 2.0f, 1.0f, false},
        {u"Mute", MPT_BOOL, 0.0f, 1.0f, 0.0f, false},
        {u"Curve", MPT_ENUM, 0.0f, 2.0f, 1.0f, false},
        {u"Tone", MPT_FLOAT, 20.0f, 20000.0f, 1000.0f, true},
    };
    ASSERT_EQ(std::size(params) + 1, gain.params.size());
    for (size_t i = 0; i < std::size(params); ++i)
    {
        const MP_PARAMINFO& info = gain.params[i].info;
        SCOPED_TRACE(i);
        EXPECT_EQ(std::u16string(params[i].label), std::u16string(info.szLabel));
        EXPECT_EQ(params[i].type, info.mpType);
        EXPECT_EQ(params[i].min, info.mpdMinValue);
        EXPECT_EQ(params[i].max, info.mpdMaxValue);
        EXPECT_EQ(params[i].neutral, info.mpdNeutralValue);
        EXPECT_EQ(params[i].logarithmic, gain.ports[static_cast<size_t>(gain.controlIns[i])].logarithmic);
    }
    EXPECT_EQ(std::u16string(u"Hz"), std::u16string(gain.params[3].info.szUnitText));
    EXPECT_EQ(u"Linear,Square,Cube", gain.enumTexts[2]);
    EXPECT_EQ(gain.controlOuts[0], gain.latencyPort);
    EXPECT_EQ(nullptr, CLv2World::Instance().FindUri(lv2test::kNeedsMore));
}

// A control change reaches the plug-in, whose worker answers it off the block's thread: the level
// changes once the answer is handed back; a mono plug-in gets the channels' mean and plays on
// both; the latency it reports is read.
TEST_F(Lv2FilterTest, AControlChangeGoesThroughTheWorkerAndTheLatencyIsReported)
{
    CLv2Filter* pFilter = Make(kGain);
    ASSERT_NE(nullptr, pFilter);
    std::vector<float> out = Block(pFilter, 0.5f);
    EXPECT_EQ(0.5f, out[0]);
    EXPECT_EQ(0.5f, out[kFrames * 2 - 1]);
    LONG lLatency = 0;
    EXPECT_EQ(S_OK, pFilter->GetLatency(&lLatency));
    EXPECT_EQ(64, lLatency);

    ASSERT_EQ(S_OK, pFilter->GetMediaParams()->SetParam(0, 0.25f));
    EXPECT_EQ(0.5f, Block(pFilter, 0.5f)[0]) << "asked for; the worker has not answered yet";
    ASSERT_NO_FATAL_FAILURE(AnswerWork(pFilter, 1));
    out = Block(pFilter, 0.5f);
    EXPECT_EQ(0.125f, out[0]);
    EXPECT_EQ(0.125f, out[1]);
    LONG lScheduled = 0, lAnswered = 0;
    EXPECT_EQ(S_OK, pFilter->GetWorkCounts(&lScheduled, &lAnswered));
    EXPECT_EQ(1, lScheduled);
    EXPECT_EQ(1, lAnswered);
}

// An input whose silence is still deferred reaches the plug-in as silence, whatever the sample's
// memory or the plug-in's buffers held from the block before; the signal after it is heard again.
TEST_F(Lv2FilterTest, AnInputWhoseSilenceIsDeferredIsSilenceToThePlugIn)
{
    CLv2Filter* pFilter = Make(kGain);
    ASSERT_NE(nullptr, pFilter);
    EXPECT_EQ(0.5f, Block(pFilter, 0.5f)[0]);
    const std::vector<float> out = Block(pFilter, 0.5f, true);
    EXPECT_EQ(0.0f, out[0]);
    EXPECT_EQ(0.0f, out[kFrames * 2 - 1]);
    EXPECT_EQ(0.5f, Block(pFilter, 0.5f)[kFrames * 2 - 1]);
}

// An effect writes its whole output in every block (its frame hands the output over without a
// deferred silence): where the input's data cannot be had, the block is silence, on the stereo
// effect's short way and on the mono gain's.
TEST_F(Lv2FilterTest, AnEffectWritesItsWholeOutputEvenWhereItsInputCannotBeRead)
{
    for (const char* uri : {kDelay, kGain})
    {
        SCOPED_TRACE(uri);
        CLv2Filter* pFilter = Make(uri);
        ASSERT_NE(nullptr, pFilter);
        std::vector<float> out(kFrames * 2, -9.0f);
        CPlainSample inSample(nullptr, 0);
        CPlainSample outSample(reinterpret_cast<BYTE*>(out.data()), kFrames * 8);
        OrbiBuffer inRecord{kFrames, 0, -1, &inSample, 0};
        OrbiBuffer outRecord{kFrames, 0, 0, &outSample, 0};
        {
            CAutoLock lock(static_cast<CLv2Processor*>(pFilter));
            EXPECT_EQ(E_POINTER, pFilter->Process(0, &inRecord, &outRecord, 1, 0, nullptr));
        }
        EXPECT_EQ(std::vector<float>(kFrames * 2, 0.0f), out);
    }
}

// An effect's output shares its input's buffer, unless the plug-in says it cannot work so: one
// that plays its block backwards gives the whole block back reversed. An instrument's audio input,
// which no block writes, stays silent: one that plays its input plus a quarter plays a quarter.
TEST_F(Lv2FilterTest, OutputsShareOnlyAnEffectsInputBuffersAndOnlyWhereThePlugInAllows)
{
    CLv2Filter* pCarrier = Make(lv2test::kCarrier);
    ASSERT_NE(nullptr, pCarrier);
    ASSERT_EQ(Lv2PlugInKind::Instrument, pCarrier->Info().kind);
    for (int block = 0; block < 3; ++block)
    {
        const std::vector<float> out = Block(pCarrier, 0.5f);
        ASSERT_EQ(0.25f, out[0]) << "block " << block;
        ASSERT_EQ(0.25f, out[kFrames * 2 - 1]) << "block " << block;
    }

    CLv2Filter* pFilter = Make(lv2test::kReverse);
    ASSERT_NE(nullptr, pFilter);
    std::vector<float> ramp(kFrames * 2);
    for (LONG i = 0; i < kFrames; ++i)
        ramp[2 * i] = ramp[2 * i + 1] = static_cast<float>(i);
    const std::vector<float> out = Block(pFilter, ramp);
    for (LONG i = 0; i < kFrames; ++i)
    {
        ASSERT_EQ(static_cast<float>(kFrames - 1 - i), out[2 * i]) << i;
        ASSERT_EQ(static_cast<float>(kFrames - 1 - i), out[2 * i + 1]) << i;
    }
}

// The image keeps the control values and the plug-in's own state: loaded into a new instance the
// state is in force at once and the image saved again is the same bytes; a damaged image is
// refused and changes nothing.
TEST_F(Lv2FilterTest, TheImageRestoresControlsAndOwnStateByteForByteAndRefusesDamage)
{
    CLv2Filter* pFirst = Make(kGain);
    ASSERT_NE(nullptr, pFirst);
    ASSERT_EQ(S_OK, pFirst->GetMediaParams()->SetParam(0, 0.25f));
    Block(pFirst, 0.5f);
    ASSERT_NO_FATAL_FAILURE(AnswerWork(pFirst, 1));
    const std::vector<BYTE> image = Save(pFirst);
    ASSERT_GT(image.size(), 12u);

    CLv2Filter* pSecond = Make(kGain);
    ASSERT_NE(nullptr, pSecond);
    ASSERT_EQ(S_OK, Load(pSecond, image));
    EXPECT_EQ(0.25f, Param(pSecond, 0));
    EXPECT_EQ(0.125f, Block(pSecond, 0.5f)[0]) << "the restored state, before any work";
    EXPECT_EQ(image, Save(pSecond));

    CLv2Filter* pThird = Make(kGain);
    ASSERT_NE(nullptr, pThird);
    const struct
    {
        const char* what;
        std::vector<BYTE> bytes;
    } damaged[] = {
        {"cut short", std::vector<BYTE>(image.begin(), image.end() - 3)},
        {"another magic", [&] { auto b = image; b[0] = 'X'; return b; }()},
        {"a count past the end", [&] { auto b = image; b[8] = 0xFF; b[9] = 0xFF; return b; }()},
    };
    for (const auto& d : damaged)
    {
        SCOPED_TRACE(d.what);
        EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT, Load(pThird, d.bytes));
        EXPECT_EQ(1.0f, Param(pThird, 0));
    }
}

// The module registers every plug-in where the managers look (instruments under the soft synths,
// effects with the filter mapper and the plug-in key), takes away at the next registration what
// is no longer installed, and unregisters everything.
TEST_F(Lv2FilterTest, TheModuleRegistersWhereTheManagersLookAndForgetsWhatIsGone)
{
    CoInitialize(nullptr);
    {
        CTestModule module(u"Lv2Host");
        ASSERT_TRUE(module.Loaded());
        const std::u16string jx10 = ClsidText(Lv2ClassIdOfUri(kJx10));
        const std::u16string gain = ClsidText(Lv2ClassIdOfUri(kGain));
        const std::u16string gone = ClsidText(Lv2ClassIdOfUri("urn:morvane-test:lv2:uninstalled"));
        // What an earlier registration left of a plug-in removed since.
        for (const std::u16string& key : {u"Lv2HostPlugIns\\" + gone, u"CLSID\\" + gone, u"NivoSoftSynths\\" + gone})
        {
            HKEY hKey = nullptr;
            ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr));
            RegCloseKey(hKey);
        }
        const uint64_t writesBefore = StoreWrites();
        ASSERT_EQ(S_OK, module.Register());
        EXPECT_EQ(writesBefore + 1, StoreWrites()) << "every key and value of the registration written at once";
        EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, u"CLSID\\" + jx10 + u"\\InprocServer32"));
        EXPECT_EQ(u"MDA JX10", ReadText(HKEY_CLASSES_ROOT, u"CLSID\\" + jx10, u""));
        EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, u"NivoSoftSynths\\" + jx10));
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"QuillanePlugIns\\" + jx10));
        EXPECT_EQ(u"Amplifier", ReadText(HKEY_CLASSES_ROOT, u"QuillanePlugIns\\" + gain, u"Description"));
        CFilterRecord record;
        EXPECT_EQ(S_OK, CFilterRegistry::Read(Lv2ClassIdOfUri(kGain), &record));
        EXPECT_EQ(u"Morvane Test Gain", record.name);
        for (const std::u16string& key : {u"Lv2HostPlugIns\\" + gone, u"CLSID\\" + gone, u"NivoSoftSynths\\" + gone})
            EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, key)) << "gone since";

        // Made by class id from the registration, as the program makes it.
        IBaseFilter* pFilter = nullptr;
        ASSERT_EQ(S_OK, CoCreateInstance(Lv2ClassIdOfUri(kGain), nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                         reinterpret_cast<void**>(&pFilter)));
        EXPECT_EQ(S_FALSE, module.CanUnloadNow());
        pFilter->Release();

        ASSERT_EQ(S_OK, module.Unregister());
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"CLSID\\" + jx10));
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"NivoSoftSynths\\" + jx10));
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"QuillanePlugIns\\" + gain));
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"Lv2HostPlugIns"));
        EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), CFilterRegistry::Read(Lv2ClassIdOfUri(kGain), &record));
    }
    CoUninitialize();
}

// The plug-in's LV2 presets are its presets, sorted by label: one loaded sets the controls it
// names; an index past the list is refused.
TEST_F(Lv2FilterTest, TheLv2PresetsAreThePlugInsPresets)
{
    CLv2Filter* pFilter = Make(kJx10);
    ASSERT_NE(nullptr, pFilter);
    std::vector<std::u16string> names;
    WCHAR name[256] = {};
    for (LONG i = 0; pFilter->GetPresetName(i, name, 256) == S_OK; ++i)
        names.emplace_back(name);
    ASSERT_GT(names.size(), 40u);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    const auto it = std::find(names.begin(), names.end(), std::u16string(u"808 State Lead"));
    ASSERT_NE(names.end(), it);
    // The preset's cutoff ("vcf_freq", the seventh control) and attack of the filter envelope.
    ASSERT_EQ(S_OK, pFilter->LoadPreset(static_cast<LONG>(it - names.begin())));
    EXPECT_NEAR(0.65f, Param(pFilter, 6), 1e-6f);
    EXPECT_NEAR(0.0f, Param(pFilter, 11), 1e-6f);
    EXPECT_EQ(E_INVALIDARG, pFilter->LoadPreset(static_cast<LONG>(names.size())));
    EXPECT_EQ(E_INVALIDARG, pFilter->GetPresetName(-1, name, 256));
}

// A stereo effect's blocks give the samples a plain host gives: an instance of its own with a
// buffer for every port, its controls set by hand. Blocks of every length (whole groups of sixteen
// frames, a rest, fewer than sixteen) take each path from the frame's samples to the plug-in's
// ports and back; a control set before a block is heard from that block's first frame on, and
// blocks where nothing moved keep the values given.
TEST_F(Lv2FilterTest, AStereoEffectsBlocksAreAPlainHostsSamplesAndAControlIsHeardAtItsBlock)
{
    CLv2Filter* pFilter = Make(kDelay);
    ASSERT_NE(nullptr, pFilter);
    Lv2PlugInInfo info = Info(kDelay);
    ASSERT_EQ(2u, info.audioIns.size());
    ASSERT_EQ(2u, info.audioOuts.size());
    info.inPlaceBroken = true;
    std::unique_ptr<CLv2Instance> pPlain = CLv2Instance::Create(info, 44100.0);
    ASSERT_NE(nullptr, pPlain);
    // The mix ("fx_mix", the fifth control) and the level ("output", the sixth).
    const struct
    {
        LONG frames;
        DWORD param; // a control set before the block, or none
        float value;
    } blocks[] = {{64, kNoParam, 0}, {61, kNoParam, 0}, {64, 4, 0.9f}, {16, kNoParam, 0}, {7, 5, 0.3f}, {128, kNoParam, 0}, {48, 4, 0.1f}, {64, kNoParam, 0}};
    uint32_t t = 0;
    for (size_t b = 0; b < std::size(blocks); ++b)
    {
        SCOPED_TRACE(b);
        const LONG frames = blocks[b].frames;
        std::vector<float> in(static_cast<size_t>(frames) * 2);
        for (LONG i = 0; i < frames; ++i, ++t)
        {
            in[2 * i] = std::sin(0.05f * static_cast<float>(t));
            in[2 * i + 1] = 0.5f * std::cos(0.031f * static_cast<float>(t));
        }
        if (blocks[b].param != kNoParam)
        {
            ASSERT_EQ(S_OK, pFilter->GetMediaParams()->SetParam(blocks[b].param, blocks[b].value));
            pPlain->Control(static_cast<size_t>(info.controlIns[blocks[b].param])) = blocks[b].value;
        }
        std::vector<float> out(in.size(), -9.0f);
        CPlainSample inSample(reinterpret_cast<BYTE*>(in.data()), frames * 8);
        CPlainSample outSample(reinterpret_cast<BYTE*>(out.data()), frames * 8);
        OrbiBuffer inRecord{frames, 0, -1, &inSample, 0};
        OrbiBuffer outRecord{frames, 0, 0, &outSample, 0};
        {
            CAutoLock lock(static_cast<CLv2Processor*>(pFilter));
            ASSERT_EQ(S_OK, pFilter->Process(m_position, &inRecord, &outRecord, 1, m_position, nullptr));
        }
        m_position += frames;
        for (LONG i = 0; i < frames; ++i)
        {
            pPlain->AudioIn(0)[i] = in[2 * i];
            pPlain->AudioIn(1)[i] = in[2 * i + 1];
        }
        pPlain->RunPlugInOnly(static_cast<uint32_t>(frames));
        for (LONG i = 0; i < frames; ++i)
        {
            ASSERT_EQ(pPlain->AudioOut(0)[i], out[2 * i]) << "left, frame " << i;
            ASSERT_EQ(pPlain->AudioOut(1)[i], out[2 * i + 1]) << "right, frame " << i;
        }
    }
}

// An effect processes the sample it is given and delivers that sample on; where the upstream made
// its samples read-only, or another reader still holds the sample (a send's mixer queue beside the
// effect's path), it takes a delivery buffer instead and leaves the input as it was. The
// next filter gets the same floats either way, bit for bit, over blocks of every length (whole
// groups of sixteen frames, a rest, fewer than sixteen, the longest the source's buffers hold),
// and the input sample's count is back where it was after each block.
TEST_F(Lv2FilterTest, AnEffectProcessesItsInputSampleInPlaceUnlessItIsReadOnlyAndSoundsTheSame)
{
    CLv2Filter* pInPlace = Make(kDelay);
    CLv2Filter* pCopying = Make(kDelay);
    ASSERT_NE(nullptr, pInPlace);
    ASSERT_NE(nullptr, pCopying);
    CConnectedFilter inPlace(pInPlace, false);
    CConnectedFilter copying(pCopying, true);
    CLv2Filter* pHeld = Make(kDelay);
    ASSERT_NE(nullptr, pHeld);
    CConnectedFilter held(pHeld, false);
    ASSERT_TRUE(inPlace.connected);
    ASSERT_TRUE(copying.connected);
    ASSERT_TRUE(held.connected);
    uint32_t t = 0;
    const LONG lengths[] = {64, 1, 7, 8, 15, 16, 17, 33, 100, 441, 64};
    for (size_t b = 0; b < std::size(lengths); ++b)
    {
        const LONG frames = lengths[b];
        SCOPED_TRACE(frames);
        const size_t n = static_cast<size_t>(frames) * 2;
        std::vector<float> given(n);
        for (LONG i = 0; i < frames; ++i, ++t)
        {
            given[2 * i] = std::sin(0.05f * static_cast<float>(t));
            given[2 * i + 1] = 0.5f * std::cos(0.031f * static_cast<float>(t));
        }
        CTestSample a(frames), c(frames), h(frames);
        std::copy(given.begin(), given.end(), a.Floats());
        std::copy(given.begin(), given.end(), c.Floats());
        std::copy(given.begin(), given.end(), h.Floats());
        h.AddRef(); // another reader keeps the sample
        ASSERT_EQ(S_OK, pInPlace->InputPin()->Receive(&a));
        ASSERT_EQ(S_OK, pCopying->InputPin()->Receive(&c));
        ASSERT_EQ(S_OK, pHeld->InputPin()->Receive(&h));
        h.Release();
        ASSERT_EQ(b + 1, held.sink->pin->received.size());
        EXPECT_EQ(0, std::memcmp(h.Floats(), given.data(), n * sizeof(float))) << "a sample another reader holds was written";
        EXPECT_EQ(0, std::memcmp(held.sink->pin->received.back().data(), copying.sink->pin->received.back().data(), n * sizeof(float)));
        EXPECT_EQ(1, h.Refs());
        ASSERT_EQ(b + 1, inPlace.sink->pin->received.size());
        ASSERT_EQ(b + 1, copying.sink->pin->received.size());
        const std::vector<float>& got = inPlace.sink->pin->received.back();
        const std::vector<float>& expected = copying.sink->pin->received.back();
        ASSERT_EQ(n, got.size());
        ASSERT_EQ(n, expected.size());
        EXPECT_EQ(0, std::memcmp(expected.data(), got.data(), n * sizeof(float)));
        EXPECT_NE(0, std::memcmp(given.data(), got.data(), n * sizeof(float))) << "the plug-in changed nothing";
        EXPECT_EQ(0, std::memcmp(a.Floats(), got.data(), n * sizeof(float))) << "not delivered in place";
        EXPECT_EQ(0, std::memcmp(c.Floats(), given.data(), n * sizeof(float))) << "a read-only input was written";
        EXPECT_EQ(1, a.Refs());
        EXPECT_EQ(1, c.Refs());
    }
}

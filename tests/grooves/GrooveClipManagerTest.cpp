#include "CGrooveClip.h"
#include "CGrooveClipHost.h"
#include "CGrooveClipManager.h"
#include "CGrooveEvent.h"
#include "CGrooveReclaimer.h"
#include "CGrooveRenderPass.h"
#include "CWaveMem.h"
#include "GrooveTestSupport.h"
#include "WaveTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace GrooveTest;

namespace
{
// A time converter at 120 BPM and 44100 Hz, in samples and ticks x 65536; it can be made to fail.
class CFixedConverter : public INivoTimeConverter
{
public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ++m_cRef; }
    ULONG Release() override { return --m_cRef; }
    HRESULT ConvertTime(NivoTime* p, LONG target) override
    {
        if (m_bFail)
            return E_FAIL;
        if (p->format == NIVO_TIME_SAMPLES && target == kNivoTimeTicksFixed)
            p->samples = GrooveRound(p->samples / 44100.0 * 2.0 * kGrooveBeatUnits);
        else if (p->format == kNivoTimeTicksFixed && target == NIVO_TIME_SAMPLES)
            p->samples = GrooveRound(p->samples / 2.0 / kGrooveBeatUnits * 44100.0);
        else
            return E_NOTIMPL;
        p->format = target;
        return S_OK;
    }
    bool m_bFail = false;
    ULONG m_cRef = 1;
};

std::string LoopFile(const std::string& folder, const std::string& name)
{
    return WaveTest::SoxWave(folder, name, WaveTest::Signal(44100, 2, 2), 44100, 2, "signed-integer", 16, true);
}
} // namespace

TEST(GrooveClipManager, IdsFromTheCounter)
{
    CGrooveClipManager manager;
    CGrooveClip* a = nullptr;
    CGrooveClip* b = nullptr;
    CGrooveClip* c = nullptr;
    CGrooveClip* d = nullptr;
    // Automatic ids stay above the pattern ids (0..32767), which groove patterns' clips take.
    constexpr ULONG k = 32768;
    ASSERT_EQ(S_OK, manager.NewClip(CGrooveClipManager::kNewClipId, &a));
    ASSERT_EQ(S_OK, manager.NewClip(CGrooveClipManager::kNewClipId, &b));
    ASSERT_EQ(S_OK, manager.NewClip(k + 2, &c));
    ASSERT_EQ(S_OK, manager.NewClip(CGrooveClipManager::kNewClipId, &d));
    EXPECT_EQ(k, a->GetId());
    EXPECT_EQ(k + 1, b->GetId());
    EXPECT_EQ(k + 2, c->GetId());
    EXPECT_EQ(k + 3, d->GetId());  // k + 2 is in use
    EXPECT_EQ(manager.FindClip(k + 2), c);
    EXPECT_EQ(&manager, c->GetManager());

    CGrooveClip* e = nullptr;
    EXPECT_EQ(E_INVALIDARG, manager.NewClip(k + 1, &e));
    EXPECT_EQ(nullptr, e);
    EXPECT_EQ(E_POINTER, manager.NewClip(CGrooveClipManager::kNewClipId, nullptr));

    // The last release forgets the id.
    EXPECT_EQ(S_OK, manager.ReleaseClip(k + 1));
    EXPECT_EQ(nullptr, manager.FindClip(k + 1));
    EXPECT_EQ(S_FALSE, manager.ReleaseClip(k + 1));
    EXPECT_EQ(S_FALSE, manager.RemoveClip(k + 1));
    EXPECT_EQ(3u, manager.GetClipCount());
    // A free id may be asked for again, and 0 is an id like any other.
    ASSERT_EQ(S_OK, manager.NewClip(k + 1, &e));
    CGrooveClip* z = nullptr;
    ASSERT_EQ(S_OK, manager.NewClip(0, &z));
    EXPECT_EQ(0u, z->GetId());
    EXPECT_EQ(z, manager.FindClip(0));
    CGrooveClip* taken = nullptr;
    EXPECT_EQ(E_INVALIDARG, manager.NewClip(0, &taken));
    EXPECT_EQ(S_OK, manager.ReleaseClip(0));
    EXPECT_EQ(nullptr, manager.FindClip(0));
    e->Release();
    a->Release();
    c->Release();
    d->Release();
    EXPECT_EQ(0u, manager.GetClipCount());
}

TEST(GrooveClipManager, SharingCloningAndLinking)
{
    const std::string folder = WaveTest::Folder();
    const std::string path = LoopFile(folder, "drums");
    const std::u16string wpath = WaveTest::Win(path);
    const WAVEFORMATEX engine = FloatFormat(2, 44100);
    CTempoHost host;
    CGrooveClipManager manager;
    EXPECT_EQ(256, manager.GetMaxBeats());
    EXPECT_DOUBLE_EQ(60.0, manager.GetMaxSeconds());
    manager.SetMaxSeconds(1.7e308);

    CGrooveClip* first = nullptr;
    LONG reason = -1;
    ASSERT_EQ(S_OK, manager.LoadClip(nullptr, wpath.c_str(), &engine, CGrooveClipManager::kNewClipId, &host, &first, &reason,
                                     FALSE));
    EXPECT_EQ(0, reason);
    EXPECT_EQ(u"drums", first->GetName().Str());
    EXPECT_EQ(&host, first->GetHost());
    EXPECT_DOUBLE_EQ(1.7e308, first->GetMaxSeconds());
    CWaveMem* pWave = first->GetWave();
    const LONG perClip = 1 + first->GetEventCount();
    EXPECT_EQ(perClip, pWave->GetRefCount());

    // The same path again: a copy sharing the audio, with the loop range cleared.
    first->SetLoopStart(kGrooveBeatUnits, GROOVE_UNIT_FIXED);
    first->SetLoopLength(kGrooveBeatUnits, GROOVE_UNIT_FIXED);
    CGrooveClip* second = nullptr;
    ASSERT_EQ(S_OK, manager.LoadClip(u"Second", wpath.c_str(), &engine, CGrooveClipManager::kNewClipId, nullptr, &second,
                                     &reason, FALSE));
    EXPECT_EQ(pWave, second->GetWave());
    EXPECT_EQ(2 * perClip, pWave->GetRefCount());
    EXPECT_EQ(0, second->GetLoopStart(GROOVE_UNIT_FIXED));
    EXPECT_EQ(0, second->GetLoopLength(GROOVE_UNIT_FIXED));
    EXPECT_EQ(u"Second", second->GetName().Str());
    EXPECT_EQ(&host, second->GetHost());  // the first clip's host; the given one is not applied
    EXPECT_NE(first->GetId(), second->GetId());

    // Without sharing the file is read again.
    CGrooveClip* third = nullptr;
    ASSERT_EQ(S_OK, manager.LoadClip(u"Third", wpath.c_str(), &engine, CGrooveClipManager::kNewClipId, &host, &third, &reason,
                                     TRUE));
    EXPECT_NE(pWave, third->GetWave());

    // Clones and duplicates share the audio; links play the source's.
    CGrooveClip* clone = nullptr;
    EXPECT_EQ(E_FAIL, manager.CloneClip(u"x", 999, CGrooveClipManager::kNewClipId, &clone));
    ASSERT_EQ(S_OK, manager.CloneClip(u"Clone", first->GetId(), CGrooveClipManager::kNewClipId, &clone));
    EXPECT_EQ(pWave, clone->GetWave());
    EXPECT_EQ(0, clone->GetLoopLength(GROOVE_UNIT_FIXED));
    CGrooveClip* dup = nullptr;
    EXPECT_EQ(E_INVALIDARG, manager.DuplicateClip(u"x", nullptr, CGrooveClipManager::kNewClipId, &dup));
    ASSERT_EQ(S_OK, manager.DuplicateClip(u"Dup", third, 50, &dup));
    EXPECT_EQ(50u, dup->GetId());
    EXPECT_EQ(third->GetWave(), dup->GetWave());
    CGrooveClip* link = nullptr;
    EXPECT_EQ(E_INVALIDARG, manager.LinkClip(u"x", nullptr, CGrooveClipManager::kNewClipId, &link));
    const LONG refs = first->GetRefCount();
    ASSERT_EQ(S_OK, manager.LinkClip(u"Link", first, CGrooveClipManager::kNewClipId, &link));
    EXPECT_EQ(refs + 1, first->GetRefCount());
    EXPECT_EQ(first, link->GetLinkedClip());
    EXPECT_EQ(nullptr, link->GetWave());
    EXPECT_TRUE(link->HasNoEvents());
    EXPECT_EQ(u"Link", link->GetName().Str());
    // A link to a link plays the original.
    CGrooveClip* link2 = nullptr;
    ASSERT_EQ(S_OK, manager.LinkClip(u"Link2", link, CGrooveClipManager::kNewClipId, &link2));
    EXPECT_EQ(first, link2->GetLinkedClip());
    CGrooveClip* refused = nullptr;
    EXPECT_EQ(E_INVALIDARG, manager.LinkClip(u"x", first, 50, &refused));

    // Releasing everything leaves the map empty and the audio freed.
    for (CGrooveClip* p : {link2, link, dup, clone, third, second, first})
        p->Release();
    EXPECT_EQ(0u, manager.GetClipCount());

    // A load that fails returns the loader's error and registers nothing.
    CGrooveClip* bad = nullptr;
    EXPECT_EQ(E_FAIL, manager.LoadClip(u"bad", u"/no/such/file.wav", &engine, CGrooveClipManager::kNewClipId, &host, &bad,
                                       &reason, FALSE));
    EXPECT_EQ(nullptr, bad);
    EXPECT_EQ(0u, manager.GetClipCount());
}

TEST(GrooveClipManager, ClipsOutliveTheirManager)
{
    CGrooveClip* clip = nullptr;
    {
        CGrooveClipManager manager;
        ASSERT_EQ(S_OK, manager.NewClip(CGrooveClipManager::kNewClipId, &clip));
        EXPECT_EQ(&manager, clip->GetManager());
    }
    EXPECT_EQ(nullptr, clip->GetManager());
    clip->Release();
}

TEST(GrooveClipManager, HostScratchAndConversions)
{
    CGrooveClipHost host;
    EXPECT_EQ(S_OK, host.SetScratchFrames(67200));
    ASSERT_NE(nullptr, host.GetScratchBuffer());
    EXPECT_EQ(268800, host.GetScratchBytes());
    host.GetScratchBuffer()[67199 + 8] = 1.0f;  // 32 bytes of room after the floats
    EXPECT_EQ(E_INVALIDARG, host.SetScratchFrames(67201));
    EXPECT_EQ(nullptr, host.GetScratchBuffer());
    EXPECT_EQ(0, host.GetScratchBytes());
    EXPECT_EQ(E_INVALIDARG, host.SetScratchFrames(0));
    EXPECT_EQ(S_OK, host.SetScratchFrames(1));
    host.FreeStorage();
    EXPECT_EQ(nullptr, host.GetScratchBuffer());

    // Without a host site or a document both conversions give 0.
    EXPECT_EQ(0, host.SamplesToTicks(44100));
    EXPECT_EQ(0, host.TicksToSamples(kGrooveBeatUnits));
    CFixedConverter converter;
    host.SetTimeConverter(&converter);
    EXPECT_EQ(2 * kGrooveBeatUnits, host.SamplesToTicks(44100));
    EXPECT_EQ(22050, host.TicksToSamples(kGrooveBeatUnits));
    converter.m_bFail = true;
    EXPECT_EQ(0, host.SamplesToTicks(44100));
    EXPECT_EQ(kGrooveBeatUnits, host.TicksToSamples(kGrooveBeatUnits));
    host.SetTimeConverter(nullptr);
    EXPECT_EQ(1u, converter.m_cRef);
    EXPECT_GT(host.GetSampleRate(), 0);
}

TEST(GrooveClipManager, RenderPassesKeepReleasedClipsAlive)
{
    // The audio thread resolves ids through the published table and reads each clip it finds,
    // inside render passes, while the UI thread makes and releases clips. Nothing it can still
    // read is freed under it (the sanitizers watch).
    CTempoHost host(44100, 120.0, 0);
    CGrooveClipManager manager;
    std::atomic<bool> stop{false};
    std::atomic<long> found{0};
    std::thread audio([&] {
        std::vector<float> buffer(2 * 256);
        const WAVEFORMATEX fmt = FloatFormat(2, 44100);
        LONGLONG position = 0;
        while (!stop.load())
        {
            CGrooveRenderPass pass;
            for (ULONG id = 1; id <= 8; ++id)
            {
                if (CGrooveClip* clip = manager.FindClipForRender(id))
                {
                    clip->Render(buffer.data(), &fmt, -1, position, 256, 0);
                    ++found;
                }
            }
            position += 256;
        }
    });
    // Clips are made whole before they are published: each round duplicates a finished clip
    // under an id the render thread looks for, then releases it at once.
    CGrooveClip* pTemplate = MakeClip(&host, 2048, 2, 44100, [](INT32, int) { return 0.1f; }, 1, 0);
    for (int round = 0; round < 300; ++round)
    {
        CGrooveClip* pClip = nullptr;
        ASSERT_EQ(S_OK, manager.DuplicateClip(u"c", pTemplate, static_cast<ULONG>(round % 8 + 1), &pClip));
        manager.ReleaseClip(pClip->GetId());
        CGrooveReclaimer::Instance().Collect();
    }
    stop.store(true);
    audio.join();
    pTemplate->Release();
    CGrooveReclaimer::Instance().Collect();
    CGrooveReclaimer::Instance().Collect();
    EXPECT_EQ(0u, CGrooveReclaimer::Instance().GetPendingCount());
    EXPECT_EQ(0u, manager.GetClipCount());
}

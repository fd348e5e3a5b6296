// The arpeggiator as a plug-in: its interfaces, Connect, the stored versions 0 to 3 and the
// ".arp" exchange, damaged images, automation events, live input under load, and the render
// pass's allocations.

#include "ArpHarness.h"
#include "CPattern.h"
#include "ComApi.h"
#include "ComStream.h"
#include "CPersistArchive.h"
#include "IJovPersist.h"
#include "MediaParams.h"
#include "RenderChecks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
using arptest::CArpRig;
using arptest::Note;

using arptest::AsVersion;
using arptest::Length;
using arptest::Load;
using arptest::Save;

// Walks the interfaces, a slice of the parameter table and a refused Connect on one bare object
// made without the rig. The closing Release must return 0, so a reference leaked by any step
// before it, the failed Connect included, fails the test.
TEST(ArpeggiatorTest, AnswersItsInterfaces)
{
    CArpeggiator* pArp = nullptr;
    ASSERT_EQ(S_OK, CArpeggiator::CreateInstance(&pArp));
    EXPECT_EQ(E_POINTER, CArpeggiator::CreateInstance(nullptr));
    const IID* answered[] = {&IID_IUnknown,        &IID_INivoEventFilter,          &IID_IPersistStream,          &IID_IPersistStreamInit,
                             &IID_IMediaParams,    &IID_IMediaParamInfo,           &IID_IMediaParamsSetUICallback, &IID_IMediaParamsUICallback};
    for (const IID* iid : answered)
    {
        IUnknown* p = nullptr;
        EXPECT_EQ(S_OK, pArp->QueryInterface(*iid, reinterpret_cast<void**>(&p)));
        ASSERT_NE(nullptr, p);
        // Gives back the reference QueryInterface took; the zero count at the end depends on it.
        p->Release();
    }
    // Starts as a non-null junk pointer so that the null check below proves a refused
    // QueryInterface overwrites the caller's pointer.
    IUnknown* p = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(E_NOINTERFACE, pArp->QueryInterface(IID_IStream, reinterpret_cast<void**>(&p)));
    EXPECT_EQ(nullptr, p);

    // The parameter table: twelve entries, Shape's range and Gate's unit.
    IMediaParamInfo* pInfo = nullptr;
    ASSERT_EQ(S_OK, pArp->QueryInterface(IID_IMediaParamInfo, reinterpret_cast<void**>(&pInfo)));
    MP_PARAMINFO info{};
    ASSERT_EQ(S_OK, pInfo->GetParamInfo(ARP_SHAPE, &info));
    EXPECT_EQ(13.0f, info.mpdMaxValue);
    EXPECT_EQ(1.0f, info.mpdNeutralValue);
    ASSERT_EQ(S_OK, pInfo->GetParamInfo(ARP_GATE, &info));
    // Both sides become strings so that the text is compared, not the addresses.
    EXPECT_EQ(std::u16string(u"Gate"), std::u16string(info.szLabel));
    pInfo->Release();

    // Connect hands over one reference and needs a tempo map and a time converter.
    struct CTempoOnly final : public INivoTempoMap
    {
        // Answers only for IUnknown and the tempo map. A query for the time converter fails, which
        // is the half-equipped object Connect has to turn down.
        HRESULT QueryInterface(REFIID riid, void** ppv) override
        {
            *ppv = nullptr;
            if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_INivoTempoMap))
                return E_NOINTERFACE;
            *ppv = this;
            AddRef();
            return S_OK;
        }
        ULONG AddRef() override { return static_cast<ULONG>(++refs); }
        // Only counts and never deletes, because the object lives on the stack; the test reads the
        // count afterwards.
        ULONG Release() override { return static_cast<ULONG>(--refs); }
        LONG TicksToMs(LONG) override { return 0; }
        LONG MsToTicks(LONG) override { return 0; }
        LONG GetTicksPerQuarter() override { return 960; }
        LONG GetTempoIndexAt(LONG) override { return 0; }
        LONG GetTempoCount() override { return 1; }
        HRESULT GetTempoAt(LONG, LONG*, LONG*) override { return E_NOTIMPL; }
        LONG refs = 1;
    } tempoOnly;
    // Adds the reference that Connect takes over, raising the count from 1 to 2. Connect must
    // release it even when it fails, so the count is back at 1 below.
    tempoOnly.AddRef();
    EXPECT_EQ(E_FAIL, pArp->Connect(&tempoOnly));
    EXPECT_EQ(1, tempoOnly.refs);
    EXPECT_EQ(0u, pArp->Release());
}

// Fills one arpeggiator with settings that differ from a fresh one, saves it once, and loads that
// image cut down to each version. Parameters must arrive from version 0 on, the pattern from 1,
// the panel state from 2 and the channels from 3; whatever a version lacks must stay as a fresh
// rig has it.
TEST(ArpeggiatorTest, StoredVersionsZeroToThreeLoad)
{
    CArpRig source;
    source.Set(ARP_SHAPE, 5);
    source.Set(ARP_RATE, 14);
    source.Set(ARP_GATE, 50);
    source.Set(ARP_OCTAVES, 3);
    source.Set(ARP_PITCH, -7);
    source.arp->SetChannelOn(4, TRUE);
    source.arp->SetAllChannels(TRUE);
    source.arp->SetPanelExpanded(1);
    source.arp->SetDocumentAmount(0.25f);
    CPattern* pPattern = nullptr;
    ASSERT_EQ(S_OK, CPattern::Create(-1, PATTERN_STEP, &pPattern));
    pPattern->SetDuration(480);
    pPattern->SetStepMult(8);
    // Half of a 240-tick step, so the gate taken from the pattern agrees with the 50 % set above
    // and expected after loading.
    pPattern->SetStepGate(120);
    ASSERT_EQ(S_OK, source.arp->LoadPattern(pPattern));
    source.Set(ARP_RATE, 14); // after the pattern set it
    const std::vector<BYTE> image = Save(source.arp);

    for (WORD v = 0; v <= 3; ++v)
    {
        CArpRig target;
        ASSERT_EQ(S_OK, Load(target.arp, AsVersion(image, v))) << v;
        EXPECT_EQ(5.0f, target.Get(ARP_SHAPE)) << v;
        EXPECT_EQ(14.0f, target.Get(ARP_RATE)) << v;
        EXPECT_FLOAT_EQ(50.0f, target.Get(ARP_GATE)) << v;
        EXPECT_EQ(3.0f, target.Get(ARP_OCTAVES)) << v;
        EXPECT_EQ(-7.0f, target.Get(ARP_PITCH)) << v;
        CPattern* pHeld = nullptr;
        ASSERT_EQ(S_OK, target.arp->GetPattern(&pHeld));
        // A version 0 image brings no pattern, so the target still holds the one it began with, of
        // duration 1.
        EXPECT_EQ(v >= 1 ? 480 : 1, pHeld->GetDuration()) << v;
        EXPECT_EQ(v >= 2 ? 1 : 0, target.arp->GetPanelExpanded()) << v;
        EXPECT_EQ(v >= 3, target.arp->IsAllChannels() != FALSE) << v;
        EXPECT_EQ(v >= 3, target.arp->IsChannelOn(4) != FALSE) << v;
        // True at every version: below 3 it is the state a fresh arpeggiator starts in, and from 3
        // on it is the stored state, since the source never switched channel 0 off.
        EXPECT_TRUE(target.arp->IsChannelOn(0)) << v;
    }

    // The exchange keeps what it read: written again, the image is the same.
    CArpRig copy;
    ASSERT_EQ(S_OK, Load(copy.arp, image));
    // Comparing whole images byte for byte also covers fields that the loop above does not read
    // back, such as the swing amount.
    EXPECT_EQ(image, Save(copy.arp));
    EXPECT_EQ(E_FAIL, copy.arp->ExchangePreset(nullptr, TRUE));
}

// Saves a valid pattern, overwrites only its length in the image, and loads the result on both
// sides of the step limit. A refusal must leave the very same pattern object in place, not merely
// an equal one.
TEST(ArpeggiatorTest, AStoredPatternOfImpossibleLengthIsRefusedAndTheHeldOneKept)
{
    // A pattern of 513 steps, its length found in the image by its bytes.
    const LONG lDuration = 513 * CArpeggiator::kStepTicks;
    CArpRig source;
    CPattern* pPattern = nullptr;
    ASSERT_EQ(S_OK, CPattern::Create(-1, PATTERN_STEP, &pPattern));
    pPattern->SetDuration(lDuration);
    ASSERT_EQ(S_OK, source.arp->LoadPattern(pPattern));
    const std::vector<BYTE> image = Save(source.arp);
    std::vector<size_t> at;
    // The bound is written as i + 4 <= size so that the four-byte compare never reads past the end
    // and the unsigned size is never subtracted from.
    for (size_t i = 0; i + 4 <= image.size(); ++i)
    {
        if (std::memcmp(image.data() + i, &lDuration, 4) == 0)
            at.push_back(i);
    }
    // Exactly one match is required. With a second one, the patch below might change an unrelated
    // field and the test would prove nothing about the length.
    ASSERT_EQ(1u, at.size());

    const struct
    {
        LONG lSteps;
        bool bRead;
    } cases[] = {
        {CArpeggiator::kMaxStoredSteps, true},
        {CArpeggiator::kMaxStoredSteps + 1, false},
        {1 << 20, false},
    };
    for (const auto& c : cases)
    {
        std::vector<BYTE> damaged = image;
        const LONG lStored = c.lSteps * CArpeggiator::kStepTicks;
        std::memcpy(damaged.data() + at[0], &lStored, 4);
        CArpRig target;
        // Remembered before the load, to be compared by address after a refusal.
        CPattern* pBefore = nullptr;
        ASSERT_EQ(S_OK, target.arp->GetPattern(&pBefore));
        const HRESULT hr = Load(target.arp, damaged);
        CPattern* pHeld = nullptr;
        ASSERT_EQ(S_OK, target.arp->GetPattern(&pHeld));
        if (c.bRead)
        {
            EXPECT_EQ(S_OK, hr) << c.lSteps;
            EXPECT_EQ(lStored, pHeld->GetDuration()) << c.lSteps;
        }
        else
        {
            EXPECT_EQ(STG_E_DOCFILECORRUPT, hr) << c.lSteps;
            EXPECT_EQ(pBefore, pHeld) << c.lSteps;
        }
    }
}

// A round trip of untouched settings must give an arpeggiator that is still able to play: ticks 0
// to 479 hold the steps at 0 and 240, one for each held key.
TEST(ArpeggiatorTest, ASavedDefaultArpeggiatorStillPlays)
{
    CArpRig source;
    const std::vector<BYTE> image = Save(source.arp);
    CArpRig target;
    ASSERT_EQ(S_OK, Load(target.arp, image));
    target.Set(ARP_OCTAVES, 1);
    target.Hold({60, 64});
    target.Start(0);
    EXPECT_EQ((std::vector<int>{60, 64}), CArpRig::Keys(target.Render(0, 479)));
}

// Covers three kinds of damage: counts that promise more than the chunk holds, images cut short,
// and an unknown version. Each load gets a fresh target, so no failure can affect the next.
TEST(ArpeggiatorTest, DamagedImagesAreRefused)
{
    CArpRig source;
    const std::vector<BYTE> image = Save(source.arp);
    const std::vector<BYTE> v0 = AsVersion(image, 0);
    // Version 0: targets (4), last target (4), channel (1), swing (4), step (4), pattern length
    // (4), parameter count (4), the values.
    struct Case
    {
        const char* what;
        size_t offset;
        DWORD value;
    };
    // The target count follows a 12-byte chunk header. The parameter count lies 4 + 4 + 1 + 4 + 4
    // + 4 = 21 bytes further on, which holds only because this image has no targets whose
    // identifiers would push it back. 0xFFFFFFFF reads as -1 when signed, and 0x40000000 four-byte
    // values come to 2^32 bytes, which wraps to 0 in 32-bit arithmetic.
    const Case counts[] = {{"a target count beyond the chunk", 12, 0x10000000}, {"a negative target count", 12, 0xFFFFFFFF},
                           {"a parameter count beyond the chunk", 12 + 21, 0x40000000}};
    for (const Case& c : counts)
    {
        std::vector<BYTE> bad = v0;
        std::memcpy(bad.data() + c.offset, &c.value, sizeof(c.value));
        CArpRig target;
        EXPECT_TRUE(FAILED(Load(target.arp, bad))) << c.what;
    }
    // The cuts run from inside the leading eight-byte length to just one byte missing. The stored
    // lengths are not adjusted, so each image claims more than it has.
    for (size_t cut : {size_t(5), size_t(20), image.size() / 2, image.size() - 1})
    {
        CArpRig target;
        EXPECT_TRUE(FAILED(Load(target.arp, std::vector<BYTE>(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(cut))))) << cut;
    }
    // A version number the arpeggiator does not know.
    IStream* pStream = nullptr;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &pStream));
    {
        CPersistArchive archive(pStream, FALSE, TRUE);
        // The stream is empty, so the version must be judged from the tag: the expected error is
        // the unknown version, not a failed read.
        EXPECT_EQ(JOV_E_UNKNOWNVERSION, source.arp->PersistData(MakePersistTag(CArpeggiator::kClassId, 9), &archive));
    }
    pStream->Release();
}

// Rebuilds the channel sub-chunk with a count of 20 and four more pairs. Sixteen must be read and
// the rest skipped without failing the load.
TEST(ArpeggiatorTest, ChannelCountsAboveSixteenReadSixteen)
{
    CArpRig source;
    source.arp->SetChannelOn(15, TRUE);
    const std::vector<BYTE> image = Save(source.arp);
    // The last sub-chunk is version 3: {all out, all in, count, 16 pairs}.
    const size_t v3 = image.size() - (12 + 12 + 32);
    // Confirms that the offset counted back from the end really lands on a sub-chunk's length
    // before anything is patched there.
    ASSERT_EQ(12u + 12 + 32, Length(image, v3));
    std::vector<BYTE> bad(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(v3));
    std::vector<BYTE> chunk(image.begin() + static_cast<std::ptrdiff_t>(v3), image.end());
    const DWORD count = 20;
    std::memcpy(chunk.data() + 12 + 8, &count, sizeof(count));
    // Four pairs of two bytes, matching the raised count, so the chunk is consistent and only the
    // count is unusual.
    chunk.insert(chunk.end(), {1, 1, 1, 1, 1, 1, 1, 1});
    const ULONGLONG chunkLength = chunk.size();
    // The sub-chunk grows from 56 to 64 bytes, and both its own length and the total at the start
    // of the image have to follow; otherwise the load could fail for a wrong length instead of
    // testing the count.
    std::memcpy(chunk.data(), &chunkLength, sizeof(chunkLength));
    bad.insert(bad.end(), chunk.begin(), chunk.end());
    const ULONGLONG total = bad.size();
    std::memcpy(bad.data(), &total, sizeof(total));
    CArpRig target;
    ASSERT_EQ(S_OK, Load(target.arp, bad));
    EXPECT_TRUE(target.arp->IsChannelOn(15));
    // Together with channel 15 being on, this shows that the pairs landed on their own channels
    // and that the surplus ones did not spill over.
    EXPECT_FALSE(target.arp->IsChannelOn(14));
}

// Targets are brought in through a stored image. Each step then gives one event per target, in
// target order: 7 and 9 at tick 0, then both again at tick 240.
TEST(ArpeggiatorTest, StoredAutomationTargetsGiveEventsAtEachStep)
{
    CArpRig source;
    EXPECT_FALSE(source.arp->HasAutomationTargets());
    std::vector<NivoEvent> events;
    EXPECT_EQ(S_FALSE, source.arp->GenerateEvents(&events, 0, 479));
    // Two targets, 7 and 9: the count and the identifiers go in at the start.
    const std::vector<BYTE> v0 = arptest::WithTargets(Save(source.arp), {7, 9});
    CArpRig target;
    ASSERT_EQ(S_OK, Load(target.arp, v0));
    EXPECT_TRUE(target.arp->HasAutomationTargets());
    target.Set(ARP_ENABLED, 1);
    target.Start(0);
    // The render pass hands a list with room reserved; nothing beyond its room is made.
    events.reserve(3);
    ASSERT_EQ(S_OK, target.arp->GenerateEvents(&events, 0, 479));
    // Two steps with two targets make four events, but the room is for three. The fourth is left
    // out, since growing the vector would allocate memory in the render pass.
    EXPECT_EQ(3u, events.size());
    events.clear();
    events.reserve(16);
    ASSERT_EQ(S_OK, target.arp->GenerateEvents(&events, 0, 479));
    ASSERT_EQ(4u, events.size());
    const LONG times[4] = {events[0].lTime, events[1].lTime, events[2].lTime, events[3].lTime};
    const LONG params[2] = {events[0].automation.lParam, events[1].automation.lParam};
    const LONG kind = events[3].lKind;
    EXPECT_EQ(0, times[0]);
    EXPECT_EQ(0, times[1]);
    EXPECT_EQ(240, times[2]);
    EXPECT_EQ(7, params[0]);
    EXPECT_EQ(9, params[1]);
    EXPECT_EQ(static_cast<LONG>(NIVO_AUTOMATION), kind);
    // The grid the notes follow is left where it was.
    target.Hold({60});
    // Had generating the events used up steps, the first note of the same window would come later
    // than 0.
    EXPECT_EQ(0, target.Render(0, 239).at(0).time);
}

// Its parameters are read every window without their envelopes' value lock.
TEST(ArpeggiatorTest, RenderPassNeitherAllocatesNorBlocks)
{
    CArpRig rig;
    rig.Set(ARP_SHAPE, 3);
    // This rate steps every 20 ticks, so each 480-tick window has to work through 24 steps.
    rig.Set(ARP_RATE, 21);
    rig.Hold({60, 64, 67, 71});
    rig.Start(0);
    rig.Render(0, 959); // warm-up
    // The result is discarded so that allocations made by the setup and the warm-up do not count
    // against the windows below.
    RenderChecks::Take();
    for (LONG first = 960; first < 960 + 64 * 480; first += 480)
    {
        // Live input arrives between the windows, on the MIDI thread.
        rig.Play(72 + static_cast<int>(first / 480 % 8), (first / 480) & 1 ? 0 : 100);
        // Opened after Play, so only the window's rendering runs inside the scope.
        CRenderScope scope;
        EXPECT_EQ(S_OK, rig.RenderWindow(first, first + 479));
    }
    const RENDER_CHECK_COUNTS counts = RenderChecks::Take();
    EXPECT_EQ(0, counts.llAllocations);
    EXPECT_EQ(0, counts.llBlockingWaits);
    EXPECT_EQ(0, rig.arp->GetBusyWindowCount());
    // Nothing dropped means the windows emptied the input ring as fast as the notes came in.
    EXPECT_EQ(0, rig.arp->GetDroppedInputCount());
}
} // namespace

namespace
{
// Feeds three full queues without rendering in between, so nothing drains the ring and it has to
// overflow. Overflow may cost the arpeggio notes, but never the notes passed through.
TEST(ArpeggiatorTest, LiveInputRingDropsWhatDoesNotFitAndCountsIt)
{
    CArpRig rig;
    rig.Start(0);
    CNivoDataQueue* pIn = CNivoDataQueue::Create();
    CNivoDataQueue* pOut = CNivoDataQueue::Create();
    for (LONG i = 0; i < CNivoDataQueue::kCapacity; ++i)
    {
        // A note-on on channel 0: status in the low byte, key in the next, velocity 100 in the
        // third. The modulo runs through all 128 keys again and again.
        const NivoData d{0, 0x90u | (static_cast<DWORD>(i % 128) << 8) | (100u << 16)};
        pIn->Add(&d);
    }
    for (int call = 0; call < 3; ++call)
    {
        pOut->Clear();
        ASSERT_EQ(S_OK, rig.arp->OnInput(pIn, pOut));
        EXPECT_EQ(CNivoDataQueue::kCapacity, pOut->GetCount()) << "every record passes on";
    }
    // The ring must fill completely before it drops anything, so the loss is exactly what was
    // offered less its capacity.
    EXPECT_EQ(3 * CNivoDataQueue::kCapacity - static_cast<LONG>(CArpInputRing::kCapacity), rig.arp->GetDroppedInputCount());
    // The render pass drains what the ring kept: all 128 keys are held.
    rig.Set(ARP_SHAPE, 1);
    rig.Set(ARP_OCTAVES, 1);
    // One note per step over 128 steps of 240 ticks; ending the range one tick early keeps step
    // 129 out.
    EXPECT_EQ(128u, rig.Render(0, 128 * 240 - 1).size());
    EXPECT_TRUE(rig.arp->HasHeldNotes());
    pIn->Release();
    pOut->Release();
}
} // namespace

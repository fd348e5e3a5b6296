// The MIDI-effect host site: its answers without and with a document, the time conversions,
// the markers, the input pulse's timer registration, the name lists and the transport.

#include "CINivoNameList.h"
#include "CMidiDoc.h"
#include "CNivoHostSite.h"
#include "CStoppedTransport.h"
#include "CTimer.h"
#include "ComApi.h"
#include "INivoNameList.h"
#include "INivoNameListSet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// A timer whose events never start: the site's registrations are observed, not run.
class CIdleTimer : public CTimer
{
public:
    // No interval event runs behind this timer, so a tick happens only when a test calls OnTick
    // itself.
    CIdleTimer() : CTimer(10) {}
    // The disable belongs in this destructor: virtual calls made here still reach the two
    // overrides below, whereas once the CTimer destructor runs they no longer do.
    ~CIdleTimer() override { Enable(0); }

protected:
    UINT BeginEvent(UINT) override { return 1; }
    void EndEvent(UINT) override {}
};

// Play position and loop bounds are fixed and differ from one another, so an answer taken from the
// wrong getter shows up as a wrong number. The three flags are set directly by the tests, and the
// BOOL arguments are ignored.
class CFakeTransport : public CStoppedTransport
{
public:
    BOOL IsPlaying() override { return m_bPlaying; }
    BOOL IsOffline() override { return m_bOffline; }
    BOOL IsLoopOn(BOOL) override { return m_bLoop; }
    LONG GetPlayPosition(BOOL) override { return 1234; }
    LONG GetLoopStart(BOOL) override { return 960; }
    LONG GetLoopEnd(BOOL) override { return 7680; }
    CTimer* GetTimer() override { return &m_timer; }

    BOOL m_bPlaying = FALSE;
    BOOL m_bOffline = FALSE;
    BOOL m_bLoop = FALSE;
    CIdleTimer m_timer;
};

// Each test gets a fresh site wired to a fake transport and no document. Tests that need one call
// AttachDocument, and AddMarker may only be used after that, because it dereferences m_pDoc.
class NivoHostSiteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fake is installed before the site is created, so from its first moment the site can
        // find no other transport.
        SetAudioTransport(&m_transport);
        ASSERT_EQ(S_OK, CNivoHostSite::Create(&m_pSite));
    }
    // GoogleTest runs this even after a fatal failure in SetUp or the test body, hence the null
    // checks. The site goes first, while the document it was given and the transport still exist.
    // The global transport pointer is cleared last, before m_transport is destroyed with the
    // fixture.
    void TearDown() override
    {
        if (m_pSite)
            m_pSite->Release();
        if (m_pDoc)
            CMidiDoc::ReleaseMidiDoc(&m_pDoc);
        SetAudioTransport(nullptr);
    }
    // The fixture keeps the document pointer and has room for one, so a test calls this at most
    // once. A failing ASSERT leaves just this helper, not the calling test.
    void AttachDocument()
    {
        ASSERT_EQ(S_OK, CMidiDoc::CreateMidiDoc(&m_pDoc));
        m_pSite->SetDocument(m_pDoc);
    }
    // Markers go straight into the document, so the site has to pick up changes made after it was
    // attached.
    void AddMarker(LONG tick, LPCWSTR name = u"m")
    {
        ASSERT_EQ(S_OK, m_pDoc->InsertMarker(CMarker(name, tick), FALSE, nullptr));
    }

    CFakeTransport m_transport;
    CNivoHostSite* m_pSite = nullptr;
    CMidiDoc* m_pDoc = nullptr;
};

TEST_F(NivoHostSiteTest, AnswersEveryInterfaceAndRefusesOthers)
{
    const IID* iids[] = {&IID_IUnknown,        &IID_INivoTempoMap,       &IID_INivoMeterMap,     &IID_INivoKeySigMap,
                         &IID_INivoMarkerMap,  &IID_INivoInputPulse,     &IID_INivoNotifyHost,   &IID_INivoInputCallback,
                         &IID_INivoTimeConverter, &IID_INivoInstruments, &IID_IStepSeqHostPreview, &IID_INivoRenderState,
                         &IID_IVirelTransport};
    for (const IID* iid : iids)
    {
        IUnknown* p = nullptr;
        ASSERT_EQ(S_OK, m_pSite->QueryInterface(*iid, reinterpret_cast<void**>(&p)));
        ASSERT_NE(nullptr, p);
        // Every face leads back to one object.
        IUnknown* pBack = nullptr;
        ASSERT_EQ(S_OK, p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pBack)));
        // The site has several interface bases, so the cast has to name one. This pins the tempo
        // map base as the object's COM identity pointer.
        EXPECT_EQ(static_cast<INivoTempoMap*>(m_pSite), pBack);
        pBack->Release();
        p->Release();
    }
    // Starts out non-null so that the check below proves a refused query clears the output.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE, m_pSite->QueryInterface(IID_INivoNameList, &p));
    EXPECT_EQ(nullptr, p);
    EXPECT_EQ(E_POINTER, m_pSite->QueryInterface(IID_INivoTempoMap, nullptr));
}

TEST_F(NivoHostSiteTest, WithoutADocumentAnswersTheDefaults)
{
    LONG a = 0, b = 0, c = 0;
    WCHAR* psz = nullptr;
    EXPECT_EQ(960, m_pSite->GetTicksPerQuarter());
    // A count of 1 does not promise a readable entry here: GetTempoAt(0) and GetMeterChangeAt(0)
    // below still fail with E_UNEXPECTED.
    EXPECT_EQ(1, m_pSite->GetTempoCount());
    EXPECT_EQ(1, m_pSite->GetMeterCount());
    EXPECT_EQ(0, m_pSite->GetKeySigCount());
    EXPECT_EQ(0, m_pSite->GetMarkerCount());
    // Without a document the index is 0, while an attached document with no markers gives -1, as
    // FindsMarkers checks.
    EXPECT_EQ(0, m_pSite->GetMarkerIndexAt(100));
    // No default tempo is assumed: the plain conversions return 0 instead of an error, since they
    // have no status to return.
    EXPECT_EQ(0, m_pSite->TicksToMs(960));
    EXPECT_EQ(0, m_pSite->MsToTicks(500));
    EXPECT_EQ(0, m_pSite->MbtToTicks(2, 1, 0));
    EXPECT_EQ(E_UNEXPECTED, m_pSite->GetTempoAt(0, &a, &b));
    EXPECT_EQ(E_UNEXPECTED, m_pSite->GetMeterChangeAt(0, &a, &b, &c));
    EXPECT_EQ(E_UNEXPECTED, m_pSite->GetKeySigAt(0, &a, &b));
    EXPECT_EQ(E_UNEXPECTED, m_pSite->GetMarkerAt(0, &a, &b, &psz));
    EXPECT_EQ(E_UNEXPECTED, m_pSite->TicksToMbt(0, &a, &b, &c));
    NivoTime t{};
    t.format = NIVO_TIME_TICKS;
    t.ticks = 5;
    EXPECT_EQ(E_UNEXPECTED, m_pSite->ConvertTime(&t, NIVO_TIME_SECONDS));
    // Asking for the format the record already has needs no tempo map, so it succeeds without a
    // document and the 5 ticks stay as they are.
    EXPECT_EQ(S_OK, m_pSite->ConvertTime(&t, NIVO_TIME_TICKS));
    EXPECT_EQ(5, t.ticks);
}

TEST_F(NivoHostSiteTest, ReadsTheDocumentsMaps)
{
    AttachDocument();
    // The starting values differ from the expected answers, so an output that is never written is
    // noticed.
    LONG tick = -1, tempo = 0, beats = 0, exponent = 0, key = 99;
    EXPECT_EQ(960, m_pSite->GetTicksPerQuarter());
    ASSERT_EQ(1, m_pSite->GetTempoCount());
    ASSERT_EQ(S_OK, m_pSite->GetTempoAt(0, &tick, &tempo));
    EXPECT_EQ(0, tick);
    // Tempo is held in hundredths of a beat per minute: 12000 is 120 BPM.
    EXPECT_EQ(12000, tempo);
    EXPECT_EQ(E_INVALIDARG, m_pSite->GetTempoAt(1, &tick, &tempo));
    EXPECT_EQ(E_POINTER, m_pSite->GetTempoAt(0, nullptr, &tempo));
    // 120 BPM: a quarter lasts 500 ms.
    EXPECT_EQ(500, m_pSite->TicksToMs(960));
    EXPECT_EQ(960, m_pSite->MsToTicks(500));
    // Negative times clamp to tick 0.
    EXPECT_EQ(0, m_pSite->MsToTicks(-10));

    ASSERT_EQ(1, m_pSite->GetMeterCount());
    EXPECT_EQ(1, m_pSite->GetKeySigCount());
    ASSERT_EQ(S_OK, m_pSite->GetMeterChangeAt(0, &tick, &beats, &exponent));
    EXPECT_EQ(4, beats);
    // The beat unit is a power of two: exponent 2 means 2^2 = 4, so the new document is in 4/4 and
    // a measure has 4 * 960 = 3840 ticks.
    EXPECT_EQ(2, exponent);
    ASSERT_EQ(S_OK, m_pSite->GetKeySigAt(0, &tick, &key));
    EXPECT_EQ(0, key);
    EXPECT_EQ(E_INVALIDARG, m_pSite->GetKeySigAt(1, &tick, &key));
    LONG measure = 0, beat = 0, inBeat = 0;
    // One full measure, one full beat and 5 ticks have passed. Measures and beats count from 1 and
    // ticks from 0, which gives 2:2:5.
    ASSERT_EQ(S_OK, m_pSite->TicksToMbt(3840 + 960 + 5, &measure, &beat, &inBeat));
    EXPECT_EQ(2, measure);
    EXPECT_EQ(2, beat);
    EXPECT_EQ(5, inBeat);
    EXPECT_EQ(E_POINTER, m_pSite->TicksToMbt(0, nullptr, &beat, &inBeat));
    EXPECT_EQ(3840 + 960 + 5, m_pSite->MbtToTicks(2, 2, 5));
    // Measures below 1 count as 1, beats below 2 as 1.
    EXPECT_EQ(m_pSite->MbtToTicks(1, 1, 0), m_pSite->MbtToTicks(0, 0, 0));
}

TEST_F(NivoHostSiteTest, ConvertsTimeRecords)
{
    AttachDocument();
    // 120 BPM at 44,100 Hz: one tick is 22.96875 samples.
    struct Case
    {
        LONG from;
        // Carries the input for the integer formats; the seconds field is used instead when
        // converting from NIVO_TIME_SECONDS. The expected pair splits the same way.
        LONGLONG value;
        double seconds;
        LONG to;
        LONGLONG expected;
        double expectedSeconds;
    };
    // Fixed ticks have 16 fraction bits: 0x18000 / 65536 = 1.5 rounds to 2 and 0x14000 / 65536 =
    // 1.25 rounds to 1. Samples to ticks truncate instead: 34 / 22.96875 = 1.48 gives 1.
    const Case cases[] = {
        {NIVO_TIME_TICKS_FIXED, 0x18000, 0, NIVO_TIME_TICKS, 2, 0},        // half a tick rounds up
        {NIVO_TIME_TICKS_FIXED, 0x14000, 0, NIVO_TIME_TICKS, 1, 0},
        {NIVO_TIME_TICKS, 3, 0, NIVO_TIME_TICKS_FIXED, 3 * 65536, 0},
        {NIVO_TIME_SAMPLES, 34, 0, NIVO_TIME_TICKS, 1, 0},                 // 1.48 ticks truncate
        {NIVO_TIME_SAMPLES, 22050, 0, NIVO_TIME_TICKS, 960, 0},
        {NIVO_TIME_TICKS, 960, 0, NIVO_TIME_SAMPLES, 22050, 0},
        {NIVO_TIME_TICKS, 1920, 0, NIVO_TIME_SECONDS, 0, 1.0},
        {NIVO_TIME_SAMPLES, -500, 0, NIVO_TIME_SECONDS, 0, 0.0},           // negative: 0
        {NIVO_TIME_SECONDS, 0, 0.5, NIVO_TIME_SAMPLES, 22050, 0},
        {NIVO_TIME_SECONDS, 0, 0.5, NIVO_TIME_TICKS, 960, 0},
        {NIVO_TIME_SAMPLES, -500, 0, NIVO_TIME_TICKS, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.from << " " << c.value << " -> " << c.to);
        NivoTime t{};
        t.format = c.from;
        // Fixed-tick rows go in and out through samples, which counts on that field sharing its
        // storage with ticksFixed.
        if (c.from == NIVO_TIME_SECONDS)
            t.seconds = c.seconds;
        else if (c.from == NIVO_TIME_TICKS)
            t.ticks = static_cast<LONG>(c.value);
        else
            t.samples = c.value;
        ASSERT_EQ(S_OK, m_pSite->ConvertTime(&t, c.to));
        // The conversion works in place, so the record must also carry its new format.
        EXPECT_EQ(c.to, t.format);
        if (c.to == NIVO_TIME_SECONDS)
            EXPECT_DOUBLE_EQ(c.expectedSeconds, t.seconds);
        else if (c.to == NIVO_TIME_TICKS)
            EXPECT_EQ(c.expected, t.ticks);
        else
            EXPECT_EQ(c.expected, t.samples);
    }

    // Measure:beat:tick both ways.
    NivoTime mbt{};
    mbt.format = NIVO_TIME_TICKS;
    // 10567 ticks: two whole measures, three whole beats and 7 ticks, hence 3:4:7.
    mbt.ticks = 3840 * 2 + 960 * 3 + 7;
    ASSERT_EQ(S_OK, m_pSite->ConvertTime(&mbt, NIVO_TIME_MBT));
    EXPECT_EQ(3, mbt.mbt.measure);
    EXPECT_EQ(4, mbt.mbt.beat);
    EXPECT_EQ(7, mbt.mbt.tick);
    ASSERT_EQ(S_OK, m_pSite->ConvertTime(&mbt, NIVO_TIME_SAMPLES));
    // The exact value is 242710.78, so the tolerance of one sample accepts either rounding or
    // truncation.
    EXPECT_NEAR((3840 * 2 + 960 * 3 + 7) * 22.96875, static_cast<double>(mbt.samples), 1.0);

    // Formats 6 to 9 are refused and leave the record as it was.
    NivoTime refused{};
    refused.format = 6;
    refused.samples = 77;
    EXPECT_EQ(E_NOTIMPL, m_pSite->ConvertTime(&refused, NIVO_TIME_TICKS));
    EXPECT_EQ(6, refused.format);
    EXPECT_EQ(77, refused.samples);
    // Now the source format is valid and the target is the refused one.
    refused.format = NIVO_TIME_SAMPLES;
    EXPECT_EQ(E_NOTIMPL, m_pSite->ConvertTime(&refused, 9));
    EXPECT_EQ(NIVO_TIME_SAMPLES, refused.format);
    EXPECT_EQ(E_POINTER, m_pSite->ConvertTime(nullptr, NIVO_TIME_TICKS));
}

TEST_F(NivoHostSiteTest, FindsMarkers)
{
    AttachDocument();
    EXPECT_EQ(-1, m_pSite->GetMarkerIndexAt(0));
    AddMarker(0);
    AddMarker(960);
    AddMarker(960);
    EXPECT_EQ(3, m_pSite->GetMarkerCount());
    // The answer is the last marker at or before the tick; of two markers on the same tick the
    // later index wins.
    EXPECT_EQ(2, m_pSite->GetMarkerIndexAt(960));
    EXPECT_EQ(0, m_pSite->GetMarkerIndexAt(959));
    EXPECT_EQ(2, m_pSite->GetMarkerIndexAt(100000));

    // A longer list: every tick against a linear search.
    m_pDoc->DeleteMarker(0, FALSE);
    // 480 comes before the two markers left at 960, so the document has to keep its list in tick
    // order. The pair at 1500 and the neighbours 3000 and 3001 exercise duplicates and close
    // spacing.
    for (LONG t : {480, 1000, 1500, 1500, 2200, 3000, 3001})
        AddMarker(t);
    EXPECT_EQ(-1, m_pSite->GetMarkerIndexAt(100));
    const LONG n = m_pSite->GetMarkerCount();
    // Steps of 7 run from before the first marker at 480 to 3094, past the last one at 3001.
    for (LONG tick = 0; tick < 3100; tick += 7)
    {
        LONG expected = -1;
        for (LONG i = 0; i < n; ++i)
        {
            LONG t = 0, reserved = 0;
            WCHAR* psz = nullptr;
            ASSERT_EQ(S_OK, m_pSite->GetMarkerAt(i, &t, &reserved, &psz));
            // GetMarkerAt allocates the name for the caller, who must free it with CoTaskMemFree
            // after each successful call.
            CoTaskMemFree(psz);
            // There is no early exit, so a later marker on the same tick replaces an earlier one,
            // matching the rule for duplicates.
            if (t <= tick)
                expected = i;
        }
        ASSERT_EQ(expected, m_pSite->GetMarkerIndexAt(tick)) << tick;
    }
}

TEST_F(NivoHostSiteTest, GivesMarkerNamesWhole)
{
    AttachDocument();
    const std::u16string name(63, u'x');
    AddMarker(480, name.c_str());
    // reserved starts at 7 to prove that the site writes 0 to it.
    LONG tick = 0, reserved = 7;
    WCHAR* psz = nullptr;
    ASSERT_EQ(S_OK, m_pSite->GetMarkerAt(0, &tick, &reserved, &psz));
    EXPECT_EQ(480, tick);
    EXPECT_EQ(0, reserved);
    EXPECT_EQ(name, std::u16string(psz));
    CoTaskMemFree(psz);
    EXPECT_EQ(E_INVALIDARG, m_pSite->GetMarkerAt(1, &tick, &reserved, &psz));
    EXPECT_EQ(E_POINTER, m_pSite->GetMarkerAt(0, &tick, nullptr, &psz));
}

TEST_F(NivoHostSiteTest, PulsesHoldTheTimerRegistrationWhileCounted)
{
    LONG period = 0;
    ASSERT_EQ(S_OK, m_pSite->GetPulsePeriod(&period));
    EXPECT_EQ(50, period);
    EXPECT_EQ(E_POINTER, m_pSite->GetPulsePeriod(nullptr));
    ASSERT_EQ(S_OK, m_pSite->BeginPulses());
    EXPECT_TRUE(m_pSite->IsRegistered());
    EXPECT_EQ(50u, m_pSite->GetInterval());
    // The count goes 1, 2, 1, 0; the registration lasts until the final EndPulses.
    ASSERT_EQ(S_OK, m_pSite->BeginPulses());
    ASSERT_EQ(S_OK, m_pSite->EndPulses());
    EXPECT_TRUE(m_pSite->IsRegistered());
    ASSERT_EQ(S_OK, m_pSite->EndPulses());
    EXPECT_FALSE(m_pSite->IsRegistered());

    // Detaching the document unregisters but keeps the count.
    ASSERT_EQ(S_OK, m_pSite->BeginPulses());
    m_pSite->SetDocument(nullptr);
    EXPECT_FALSE(m_pSite->IsRegistered());
    EXPECT_EQ(1, m_pSite->GetPulseCount());
    // Released while registered: the timer lets go of it (ASan sees any use after).
    ASSERT_EQ(S_OK, m_pSite->EndPulses());
    // The count is back at 0, so this call registers the site anew.
    ASSERT_EQ(S_OK, m_pSite->BeginPulses());
    m_pSite->Release();
    // Keeps TearDown from releasing the site a second time.
    m_pSite = nullptr;
    // Ticked by hand, the timer would call into the released site if it still held the
    // registration.
    m_transport.m_timer.OnTick();
}

TEST_F(NivoHostSiteTest, AcknowledgesNotificationsAndReportsOfflineRendering)
{
    EXPECT_EQ(S_OK, m_pSite->OnNotify(1, 0, 0));
    EXPECT_EQ(S_OK, m_pSite->OnNotify(2, 0, 0));
    EXPECT_EQ(E_FAIL, m_pSite->OnNotify(3, 0, 0));
    EXPECT_EQ(S_OK, m_pSite->OnInputCallback(1, 2));
    // The answer is in the HRESULT itself: S_OK means rendering, E_FAIL means not, following the
    // transport's IsOffline.
    EXPECT_EQ(E_FAIL, m_pSite->IsRendering());
    m_transport.m_bOffline = TRUE;
    EXPECT_EQ(S_OK, m_pSite->IsRendering());
    // Previews without a document do nothing.
    EXPECT_EQ(S_OK, m_pSite->BeginTrackPreview(3));
    EXPECT_EQ(S_OK, m_pSite->EndTrackPreview(3));
    AttachDocument();
    EXPECT_EQ(E_INVALIDARG, m_pSite->BeginTrackPreview(-1));
    // Just failure is required here; the exact code for a track the document lacks is left open.
    EXPECT_TRUE(FAILED(m_pSite->BeginTrackPreview(999)));
}

TEST_F(NivoHostSiteTest, HandsOutEmptyNameListSets)
{
    INivoNameListSet* pSet = nullptr;
    EXPECT_EQ(E_POINTER, m_pSite->GetInstrumentNames1(nullptr));
    for (int i = 0; i < 3; ++i)
    {
        HRESULT hr = i == 0 ? m_pSite->GetInstrumentNames1(&pSet) : i == 1 ? m_pSite->GetInstrumentNames2(&pSet) : m_pSite->GetInstrumentNames3(&pSet);
        ASSERT_EQ(S_OK, hr);
        LONG count = -1;
        ASSERT_EQ(S_OK, pSet->GetCount(&count));
        EXPECT_EQ(0, count);
        // The index is judged before the output pointer: with no lists, index 0 is already out of
        // range, so the null yields E_INVALIDARG and not E_POINTER.
        EXPECT_EQ(E_INVALIDARG, pSet->GetNameList(0, nullptr));
        // A count of 0 shows that the caller held the sole reference to the set.
        EXPECT_EQ(0u, pSet->Release());
    }

    // A list's texts are cut to the buffer and always terminated.
    char small[4];
    char big[64];
    // Four bytes hold three characters and the terminator, so "Piano" becomes "Pia".
    ASSERT_EQ(S_OK, CINivoNameList::CopyText(u"Piano", small, sizeof small));
    EXPECT_STREQ("Pia", small);
    ASSERT_EQ(S_OK, CINivoNameList::CopyText(u"Piano", big, sizeof big));
    EXPECT_STREQ("Piano", big);
    EXPECT_EQ(E_POINTER, CINivoNameList::CopyText(u"Piano", nullptr, 4));
}

TEST_F(NivoHostSiteTest, ReadsAndDrivesTheTransport)
{
    LONG value = -1;
    // With the fake idle, kind 0 reads 1 and kinds 1 to 5 read 0; kind 6 is the first one out of
    // range.
    const struct
    {
        LONG kind;
        HRESULT hr;
        LONG value;
    } states[] = {{0, S_OK, 1}, {1, S_OK, 0}, {2, S_OK, 0}, {3, S_OK, 0}, {4, S_OK, 0}, {5, S_OK, 0}, {6, E_INVALIDARG, -1}};
    for (const auto& s : states)
    {
        value = -1;
        EXPECT_EQ(s.hr, m_pSite->GetTransportState(s.kind, &value)) << s.kind;
        if (s.hr == S_OK)
        {
            EXPECT_EQ(s.value, value) << s.kind;
        }
    }
    EXPECT_EQ(E_POINTER, m_pSite->GetTransportState(0, nullptr));
    m_transport.m_bPlaying = TRUE;
    m_transport.m_bLoop = TRUE;
    ASSERT_EQ(S_OK, m_pSite->GetTransportState(5, &value));
    EXPECT_EQ(1, value);
    // S_FALSE also passes SUCCEEDED, so a caller that cares about the difference must compare with
    // S_OK.
    EXPECT_EQ(S_FALSE, m_pSite->SetTransportState(1, 1));
    EXPECT_EQ(S_OK, m_pSite->SetTransportState(1, 0));
    // Kind 2 can be read but not set.
    EXPECT_EQ(E_INVALIDARG, m_pSite->SetTransportState(2, 1));
    EXPECT_EQ(E_INVALIDARG, m_pSite->SetTransportState(7, 1));
    EXPECT_EQ(S_FALSE, m_pSite->SetTransportState(0, 1));
    EXPECT_EQ(S_OK, m_pSite->SetTransportState(0, 0));

    // Times: ticks unless fixed ticks are asked for.
    NivoTime t{};
    // The format is both request and result: seconds are not honoured here, so the answer comes
    // back in ticks.
    t.format = NIVO_TIME_SECONDS;
    ASSERT_EQ(S_OK, m_pSite->GetTransportTime(0, &t));
    EXPECT_EQ(NIVO_TIME_TICKS, t.format);
    EXPECT_EQ(1234, t.ticks);
    t.format = NIVO_TIME_TICKS_FIXED;
    // Kind 2 is the loop end, 7680 in the fake, scaled by 65536 for the fixed format.
    ASSERT_EQ(S_OK, m_pSite->GetTransportTime(2, &t));
    EXPECT_EQ(NIVO_TIME_TICKS_FIXED, t.format);
    EXPECT_EQ(7680LL * 65536, t.ticksFixed);
    EXPECT_EQ(E_INVALIDARG, m_pSite->GetTransportTime(3, &t));
    EXPECT_EQ(E_POINTER, m_pSite->GetTransportTime(0, nullptr));

    // A time set while playing is refused and the record left as it was.
    AttachDocument();
    t.format = NIVO_TIME_SAMPLES;
    t.samples = 22050;
    EXPECT_EQ(E_FAIL, m_pSite->SetTransportTime(0, &t));
    EXPECT_EQ(NIVO_TIME_SAMPLES, t.format);
    m_transport.m_bPlaying = FALSE;
    // The same record is now accepted and converted in place: 22050 / 22.96875 = 960 ticks.
    ASSERT_EQ(S_OK, m_pSite->SetTransportTime(1, &t));
    EXPECT_EQ(NIVO_TIME_TICKS, t.format);
    EXPECT_EQ(960, t.ticks);
    EXPECT_EQ(E_POINTER, m_pSite->SetTransportTime(0, nullptr));
}
} // namespace

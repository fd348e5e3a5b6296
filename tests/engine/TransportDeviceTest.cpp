// The engine's bring-up on virtual sound cards: which devices it keeps, the device it opens,
// the format and buffer length it opens them with, the reports and the WDM profiling.

#include "CAppConfig.h"
#include "CDxFilterGraph.h"
#include "CMidiDoc.h"
#include "CTransport.h"
#include "CWDMAudio.h"
#include "EngineTestSupport.h"
#include "IAudioDevice.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace enginetest;

namespace
{
}

// Each row writes the settings, builds the virtual cards, brings the engine up and then reads
// three things back: which device slots are filled, which device is the active one, and whether a
// worker exists. A row may want BringUp to fail, so the result is compared with EXPECT and the
// state is still checked afterwards.
TEST(TransportBringUpTest, TheDevicesKeptFollowTheSettingsAndTheCards)
{
    struct Case
    {
        const char* name;
        LONG disableDSound, disableAsio, driverType;
        bool wdmCard, dsoundCard, asioCard;
        bool wdmFails;
        HRESULT want;
        bool wantWdm, wantDSound, wantAsio;
        // The driver type whose device must be the active one.
        int wantActive;  // -1: none
    };
    // In "only WDM" all three cards are present and working, so the two empty slots come from the
    // disable settings and not from missing hardware. In "DirectSound chosen but disabled" the WDM
    // device is kept, yet nothing becomes active: bring-up succeeds without putting another device
    // in the place of the chosen one.
    const Case cases[] = {
        {"only WDM", 1, 1, 0, true, true, true, false, S_OK, true, false, false, kDriverWdm},
        {"all three, ASIO chosen", 0, 0, 2, true, true, true, false, S_OK, true, true, true, kDriverAsio},
        {"no WDM card", 0, 1, 1, false, true, false, false, S_OK, false, true, false, kDriverDirectSound},
        {"DirectSound chosen but disabled", 1, 1, 1, true, false, false, false, S_OK, true, false, false, -1},
        {"every card fails", 0, 0, 0, true, false, false, true, E_UNEXPECTED, false, false, false, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CEngineHarness engine;
        CAppConfig* pConfig = GetAppConfig();
        pConfig->SetDisableDSound(c.disableDSound);
        pConfig->SetDisableAsio(c.disableAsio);
        pConfig->SetDriverType(c.driverType);
        if (c.wdmCard)
        {
            engine.Card(kDriverWdm).AddOutput(Endpoint(u"Speakers", k44100Stereo16));
            // The profile is stored ahead of BringUp, which would otherwise run the profiling
            // itself and show its messages. The endpoint has to be on the card first, since the
            // profile is taken from it.
            engine.ProfileWdm();
        }
        if (c.dsoundCard)
            engine.Card(kDriverDirectSound).AddOutput(Endpoint(u"Primary", k44100Stereo16));
        else
            engine.Card(kDriverDirectSound).SetFault(2, E_FAIL);  // DirectSound's enumeration fails
        if (c.asioCard)
            engine.Card(kDriverAsio).AddOutput(Endpoint(u"ASIO Out", k44100Stereo16));
        // The fault is set after ProfileWdm has run, so the profile is taken from a working card
        // and the failure first meets BringUp.
        if (c.wdmFails)
            engine.Card(kDriverWdm).SetFault(2, E_FAIL);
        EXPECT_EQ(c.want, engine.BringUp());
        CTransport* pTransport = engine.Transport();
        // An empty slot means that the device was not kept, whether a setting disabled it or its
        // card failed.
        EXPECT_EQ(c.wantWdm, pTransport->GetDevice(kDriverWdm) != nullptr);
        EXPECT_EQ(c.wantDSound, pTransport->GetDevice(kDriverDirectSound) != nullptr);
        EXPECT_EQ(c.wantAsio, pTransport->GetDevice(kDriverAsio) != nullptr);
        if (c.wantActive < 0)
            EXPECT_EQ(nullptr, pTransport->GetAudioDevice());
        else
            EXPECT_EQ(pTransport->GetDevice(c.wantActive), pTransport->GetAudioDevice());
        // No device left: no worker either.
        EXPECT_EQ(SUCCEEDED(c.want), pTransport->HasWorker() != FALSE);
    }
}

TEST(TransportBringUpTest, NoDeviceForTheDriverTypeShowsTheMessageAndTheOptions)
{
    CEngineHarness engine;
    // Type 1 selects DirectSound, while the one endpoint added here belongs to WDM. BringUp still
    // returns S_OK with the WDM device, so the missing DirectSound device has to show in
    // UpdateEngine, which opens the device.
    GetAppConfig()->SetDriverType(1);
    engine.Card(kDriverWdm).AddOutput(Endpoint(u"Speakers", k44100Stereo16));
    engine.ProfileWdm();
    ASSERT_EQ(S_OK, engine.BringUp());
    engine.MakeDocument();
    engine.Transport()->UpdateEngine();
    EXPECT_EQ(1, Ui().Count(IDS_AUDIO_INIT_FAILED));
    EXPECT_EQ(1, Ui().nOptionsShown);
    EXPECT_FALSE(engine.Transport()->IsDeviceOpen());
    // The engine runs on without a device, in the format it applied.
    EXPECT_TRUE(engine.Transport()->IsReady());
    EXPECT_EQ(44100u, engine.Transport()->GetFilterGraph()->GetSampleRate());
}

TEST(TransportBringUpTest, AFailingDirectSoundIsReportedAndDeleted)
{
    CEngineHarness engine;
    GetAppConfig()->SetDisableDSound(0);
    engine.Card(kDriverWdm).AddOutput(Endpoint(u"Speakers", k44100Stereo16));
    engine.ProfileWdm();
    // The card does have an output, so the failure can come from the fault alone and not from an
    // empty device list.
    engine.Card(kDriverDirectSound).AddOutput(Endpoint(u"Primary", k44100Stereo16));
    // The device enumeration fails: the device records nothing, the report is the generic one.
    engine.Card(kDriverDirectSound).SetFault(2, E_FAIL);
    ASSERT_EQ(S_OK, engine.BringUp());
    EXPECT_EQ(nullptr, engine.Transport()->GetDevice(kDriverDirectSound));
    // A fatal check, because the lines below index the first message. The count also shows that
    // the working WDM device adds no report of its own.
    ASSERT_EQ(1u, Ui().messages.size());
    // Find gives the position of the text or -1, so a result of 0 or more accepts it anywhere in
    // the message.
    EXPECT_GE(Ui().messages[0].Find(u"There was a problem opening the audio device."), 0);
    EXPECT_GE(Ui().messages[0].Find(u"Morvane cannot access your sound card."), 0);
}

TEST(TransportProfilingTest, AnUnprofiledWdmDeviceIsProfiledAtBringUp)
{
    {
        CEngineHarness engine;
        engine.Card(kDriverWdm).AddOutput(Endpoint(u"Speakers", k44100Stereo16));
        engine.Card(kDriverWdm).AddInput(Endpoint(u"Mic", k44100Stereo16));
        // A temporary device object removes any stored profile, and is gone again before BringUp
        // makes the engine's own device.
        CWDMAudio(nullptr, GetAppConfig()).DeleteProfile();
        ASSERT_EQ(S_OK, engine.BringUp());
        EXPECT_EQ(1, Ui().Count(IDS_PROFILE_WARNING));
        ASSERT_EQ(1u, Ui().optional.size());
        EXPECT_EQ(CString(u"ProfileWDMDone"), Ui().optional[0]);
        EXPECT_TRUE(static_cast<IWDMAudioDevice*>(engine.Transport()->GetDevice(kDriverWdm))->IsProfiled());
        // The splash says the program is profiling, after the WDM device's line and before the
        // ASIO device's.
        const std::vector<UINT>& lines = Ui().splash;
        const auto profiling = std::find(lines.begin(), lines.end(), static_cast<UINT>(IDS_PROFILING_WDM));
        // Without this check a missing profiling line would leave the iterator at the end, and the
        // "before" comparison below would pass for any WDM line found.
        ASSERT_NE(lines.end(), profiling);
        EXPECT_LT(std::find(lines.begin(), lines.end(), static_cast<UINT>(IDS_INIT_WDM)), profiling);
        EXPECT_GT(std::find(lines.begin(), lines.end(), static_cast<UINT>(IDS_INIT_ASIO)), profiling);
    }
    // A later start finds the profile and says nothing of profiling.
    Ui().Clear();
    // Neither ProfileWdm nor DeleteProfile is called for this engine. Its card has the same two
    // endpoints, so the profile it finds is the one the first engine stored at its bring-up.
    CEngineHarness later;
    later.Card(kDriverWdm).AddOutput(Endpoint(u"Speakers", k44100Stereo16));
    later.Card(kDriverWdm).AddInput(Endpoint(u"Mic", k44100Stereo16));
    ASSERT_EQ(S_OK, later.BringUp());
    EXPECT_EQ(0, Ui().Count(IDS_PROFILE_WARNING));
    EXPECT_EQ(0, std::count(Ui().splash.begin(), Ui().splash.end(), static_cast<UINT>(IDS_PROFILING_WDM)));
}

TEST(TransportProfilingTest, AFailedProfilingRetriesExcludesOrGivesUp)
{
    struct Case
    {
        const char* name;
        int nFailedAttempts;  // pin creations that fail on the first filter
        std::vector<int> answers;
        // Decides what kIdNo means: with TRUE the failing device is excluded and profiling
        // completes, with FALSE the whole run is given up.
        BOOL bDontAsk;
        HRESULT want;
        size_t nPrompts;
        const char16_t* pszOptional;   // null: none
        bool bProfiled;
    };
    // Three failures bring up one prompt, while a single failure is retried without asking. In the
    // first row the three failures are used up when the prompt appears, so the retry that kIdOk
    // asks for succeeds.
    const Case cases[] = {
        {"retry, then done", 3, {kIdOk}, FALSE, S_OK, 1, u"ProfileWDMDone", true},
        {"exclude: the profile stays, the failing filter without formats", 3, {kIdNo}, TRUE, S_OK, 1, u"ProfileWDMDevExcluded", true},
        {"give up", 3, {kIdNo}, FALSE, S_OK, 1, nullptr, false},
        {"one failed attempt: profiled at the next", 1, {}, FALSE, S_OK, 0, u"ProfileWDMDone", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CEngineHarness engine;
        engine.Card(kDriverWdm).AddOutput(Endpoint(u"Speakers", k44100Stereo16));
        engine.Card(kDriverWdm).AddInput(Endpoint(u"Mic", k44100Stereo16));
        // Profiling beforehand keeps BringUp from doing it, so the prompts and messages counted
        // below come from the explicit RunWdmProfiling call.
        engine.ProfileWdm();
        ASSERT_EQ(S_OK, engine.BringUp());
        Ui().Clear();
        Ui().promptAnswers = c.answers;
        Ui().bPromptDontAsk = c.bDontAsk;
        // The last argument limits the fault to that many calls, after which the card works again.
        // It is set after BringUp so that none of the failures are spent there.
        engine.Card(kDriverWdm).SetFault(5, E_FAIL, -1, nullptr, c.nFailedAttempts);
        EXPECT_EQ(c.want, engine.Transport()->RunWdmProfiling(TRUE));
        EXPECT_EQ(c.nPrompts, Ui().prompts.size());
        if (!Ui().prompts.empty())
        {
            EXPECT_GE(Ui().prompts[0].Find(u"The profiler could not open the following device(s):\n\nSpeakers\n"), 0);
        }
        ASSERT_EQ(c.pszOptional ? 1u : 0u, Ui().optional.size());
        if (c.pszOptional)
        {
            EXPECT_EQ(CString(c.pszOptional), Ui().optional[0]);
        }
        // ProfileWdm stored a profile earlier, so false in the "give up" row means that the
        // abandoned run does not leave the device counted as profiled.
        EXPECT_EQ(c.bProfiled, static_cast<IWDMAudioDevice*>(engine.Transport()->GetDevice(kDriverWdm))->IsProfiled() != FALSE);
    }
    // Cancel at the warning: nothing is profiled.
    CEngineHarness engine;
    engine.Card(kDriverWdm).AddOutput(Endpoint(u"Speakers", k44100Stereo16));
    engine.ProfileWdm();
    ASSERT_EQ(S_OK, engine.BringUp());
    Ui().nAppMessageAnswer = kIdCancel;
    // S_FALSE is a success code, so the exact value is compared: SUCCEEDED could not tell a
    // cancelled run from a finished one.
    EXPECT_EQ(S_FALSE, engine.Transport()->RunWdmProfiling(TRUE));
}

TEST(TransportOpenTest, AnUnsupportedRateFallsBackToTheFirstRowTheCardAllows)
{
  {
    CEngineHarness engine;
    engine.Card(kDriverWdm).AddOutput(Endpoint(u"Speakers", 0x2000 | k44100Stereo16));  // 48000 packed 24, 44100 16
    engine.ProfileWdm();
    GetAppConfig()->SetSampleRate(96000);
    GetAppConfig()->SetBitDepth(24);
    GetAppConfig()->Set24BitMode(1);
    ASSERT_EQ(S_OK, engine.BringUp());
    CMidiDoc* pDocument = engine.MakeDocument();
    // The project asks for the same 96000 Hz as the settings; the message checked below names the
    // project's rate, not the one that was opened.
    pDocument->SetProjectAudioFormat(24, 96000);
    engine.Transport()->UpdateEngine();
    EXPECT_TRUE(engine.Transport()->IsDeviceOpen());
    // 44100 with 16 bits comes first in the table.
    EXPECT_EQ(44100, engine.Transport()->GetSampleRate());
    EXPECT_EQ(16, engine.Transport()->GetBitDepth());
    // The fallback is written back to the settings: 96000 and 24 went in above, 44100 and 16 come
    // out.
    EXPECT_EQ(44100, GetAppConfig()->GetSampleRate());
    EXPECT_EQ(16, GetAppConfig()->GetBitDepth());
    ASSERT_EQ(1u, Ui().messages.size());
    EXPECT_GE(Ui().messages[0].Find(u"This project’s audio sample rate is 96000."), 0);
  }
    // A card that allows no row of the table is not opened.
    CEngineHarness bare;
    bare.Card(kDriverWdm).AddOutput(Endpoint(u"Speakers", 0x1));   // 11025 only
    bare.ProfileWdm();
    ASSERT_EQ(S_OK, bare.BringUp());
    bare.MakeDocument();
    LONG lLatency = 0;
    // OpenAudioDevice is called directly so that its own result can be checked.
    EXPECT_EQ(E_FAIL, bare.Transport()->OpenAudioDevice(&lLatency));
}

// Kind 0 packs a sample into 3 bytes, which makes 6 bytes for a stereo frame; kinds 1 and 2 use
// 4-byte words, which makes 8.
TEST(TransportOpenTest, TwentyFourBitBuffersGiveFramesOfTheirLayout)
{
    struct Case
    {
        LONG lKind;
        LONG lFrameBytes;
    };
    for (const Case& c : {Case{0, 6}, Case{1, 8}, Case{2, 8}})
    {
        SCOPED_TRACE(c.lKind);
        CEngineHarness engine;
        engine.Card(kDriverWdm).AddOutput(Endpoint(u"Speakers", 0x600));
        engine.ProfileWdm();
        GetAppConfig()->SetBitDepth(24);
        GetAppConfig()->Set24BitMode(c.lKind);
        GetAppConfig()->SetBufferMsec(10);
        ASSERT_EQ(S_OK, engine.BringUp());
        engine.MakeDocument();
        engine.Transport()->UpdateEngine();
        ASSERT_TRUE(engine.Transport()->IsDeviceOpen());
        int nBytes = 0;
        ASSERT_EQ(S_OK, engine.Transport()->GetAudioDevice()->GetBufferSize(&nBytes));
        // Ten milliseconds at 44100 Hz are 441 frames, so the device reports 2646 bytes for kind 0
        // and 3528 for the other two.
        EXPECT_EQ(441 * c.lFrameBytes, nBytes);
        // The device counts its buffer in bytes and the graph in frames; both must describe the
        // same length, or the graph would render too much or too little for each buffer.
        EXPECT_EQ(nBytes / c.lFrameBytes, engine.Transport()->GetFilterGraph()->GetBufferFrames());
        EXPECT_EQ(10, engine.Transport()->GetBufferMsec());
    }
}

TEST(TransportOpenTest, DirectSoundAsksForAtLeastTenMilliseconds)
{
    CEngineHarness engine;
    GetAppConfig()->SetDisableDSound(0);
    GetAppConfig()->SetDriverType(1);
    GetAppConfig()->SetBufferMsec(2);
    GetAppConfig()->SetSampleRate(48000);
    // Every DirectSound device takes 16 bits at 44100 and 48000 Hz: the 48000 Hz chosen opens.
    // The card records nothing.
    VirtualCardEndpoint primary = Endpoint(u"Primary", 0x1100);
    // This id and the setting below must name the same device. The first two of the eight bytes
    // form the group 0102, the other six the last group.
    primary.id = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    GetAppConfig()->SetDSoundOutput(u"{12345678-1234-1234-0102-030405060708}");
    GetAppConfig()->SetDSoundInput(GetNoDeviceName());
    engine.Card(kDriverDirectSound).AddOutput(primary);
    engine.Card(kDriverWdm).AddOutput(Endpoint(u"Speakers", 0x1000));
    engine.ProfileWdm();
    ASSERT_EQ(S_OK, engine.BringUp());
    engine.MakeDocument();
    engine.Transport()->UpdateEngine();
    ASSERT_TRUE(engine.Transport()->IsDeviceOpen());
    // The rate must have stayed at 48000, with no fallback, for the 480 frames below to be ten
    // milliseconds.
    EXPECT_EQ(48000, GetAppConfig()->GetSampleRate());
    // 2 ms would be 96 frames: ten milliseconds at the least.
    EXPECT_EQ(480, engine.Transport()->GetFilterGraph()->GetBufferFrames());
}

TEST(TransportOpenTest, ATwoPairCardAtOffsetOneKeepsChannelsOneAndTwoUntouched)
{
    CEngineHarness engine;
    engine.Card(kDriverWdm).AddOutput(Endpoint(u"Card", k44100Stereo16, 4));
    engine.Card(kDriverWdm).PlayIntoMemory(1 << 20);
    engine.ProfileWdm();
    // The setting picks the second stereo pair of the four-channel card by name, so it has to be
    // in place before the engine is brought up.
    GetAppConfig()->SetWDMOutput(u"Card: 4 ch.(3/4)");
    engine.BringUpWithGraph();
    CTransport* pTransport = engine.Transport();
    ASSERT_EQ(S_OK, pTransport->Play());
    EXPECT_EQ(kWdmPrerollBuffers + 4, engine.RunBuffers(kWdmPrerollBuffers + 4));
    std::vector<BYTE> played = engine.Card(kDriverWdm).TakePlayed();
    // A frame is four channels of 2 bytes, hence 8 bytes.
    const size_t nFrames = played.size() / 8;
    ASSERT_EQ((kWdmPrerollBuffers + 4u) * 441, nFrames);
    // The packets start silent and the engine writes pair 1 only: pair 0 stays silent.
    const size_t nPreroll = kWdmPrerollBuffers * 441;
    size_t nSignal = 0;
    for (size_t f = 0; f < nFrames; ++f)
    {
        EXPECT_EQ(0, Sample16(played, f, 2, 0, 0));
        EXPECT_EQ(0, Sample16(played, f, 2, 0, 1));
        // The preroll buffers hold silence on every channel, so the signal is counted from the
        // first frame after them.
        if (f >= nPreroll && Sample16(played, f, 2, 1, 0) != 0)
            ++nSignal;
    }
    // Four buffers of 441 frames follow the preroll, so nearly all of 1764 frames must be
    // non-zero.
    EXPECT_NEAR(static_cast<double>(nFrames - nPreroll), static_cast<double>(nSignal), 8.0);  // a few zero crossings
    // The signal in pair 1 is the source's, converted to 16 bits (with the engine's dither).
    const SHORT nLeft = Sample16(played, nPreroll + 100, 2, 1, 0);
    const SHORT nRight = Sample16(played, nPreroll + 100, 2, 1, 1);
    // The source starts right after the preroll, so frame nPreroll + 100 carries its sample 100.
    // The float value is scaled by 32767, and the tolerance of 2 leaves room for rounding and
    // dither.
    EXPECT_NEAR(CSignalSource::Value(100) * 32767.0f, nLeft, 2.0);
    // The source's right channel is its left one negated, so a copy of the left channel on both
    // sides would not pass.
    EXPECT_NEAR(-nLeft, nRight, 2.0);
    EXPECT_EQ(S_OK, pTransport->Stop());
}

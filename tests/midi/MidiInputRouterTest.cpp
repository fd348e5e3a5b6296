// The remote-control router: which messages bound patterns take and consume, RPN/NRPN through
// its context, System Exclusive, and bindings that change while messages flood in.
#include "CMidiInputRouter.h"
#include "CMidiMsg.h"
#include "CMidiMsgListener.h"
#include "CMidiSource.h"
#include "IMidiRouterHost.h"

#include "RenderChecks.h"

#include "Waits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{
    // Stands in for the engine: a pattern gets a pointer to this host, and the host hands out the
    // router that the test feeds. Each test declares its host before its bindings, so that the
    // patterns are unbound and gone before the router is destroyed.
    struct CRouterHost : IMidiRouterHost
    {
        CMidiInputRouter router;
        CMidiInputRouter* GetMidiInputRouter() override { return &router; }
    };

    // Keeps the integers reported to it and counts them. The vector belongs to the thread that
    // dispatches; only the atomic counter may be read from another thread while messages are still
    // running, as the flood test does.
    struct CCountingListener : CMidiMsgListener
    {
        CCountingListener() : CMidiMsgListener(kAbsolute) {}
        HRESULT OnIntValue(CMidiMsg*, DWORD dwValue) override
        {
            values.push_back(dwValue);
            ++calls;
            return S_OK;
        }
        int GetValueKind() override { return 2; }
        std::vector<DWORD> values;
        std::atomic<int> calls{0};
    };

    // Packs a control change as a short message: status and channel in the lowest byte, then
    // controller, then value. RouterCc(74, 90, 1) gives 0x5A4AB1. Nothing is masked, so c and v
    // must stay within 0..127 and ch within 0..15.
    DWORD RouterCc(int c, int v, int ch = 0)
    {
        return 0xB0u | ch | static_cast<DWORD>(c) << 8 | static_cast<DWORD>(v) << 16;
    }

    // A pattern of the host, listened to (so bound) once Bind is called.
    struct CBinding
    {
        CBinding(CRouterHost& host, DWORD dwType, int nChannel = 0) : pattern(&host)
        {
            pattern.m_dwType = dwType;
            pattern.m_nChannel = static_cast<SHORT>(nChannel);
            pattern.m_dwRange = 127;
        }
        // Detaches before the members are destroyed: the listener is declared last and so dies
        // first, while the pattern could still call it. This also runs after a test has already
        // removed the listener itself.
        ~CBinding() { pattern.RemoveListener(&listener); }
        void Bind() { EXPECT_EQ(S_OK, pattern.AddListener(&listener)); }
        CMidiMsg pattern;
        CCountingListener listener;
    };
}

TEST(MidiInputRouter, ConsumesWhatABindingTakes)
{
    CRouterHost host;
    CMidiInputRouter& router = host.router;
    // The serial has to rise even for a message that no binding wants.
    const LONG serial = router.GetSerial();
    EXPECT_EQ(0, router.OnShortMsg(RouterCc(74, 1), 0, 0)) << "nothing bound: everything passes";
    EXPECT_GT(router.GetSerial(), serial);

    CBinding cutoff(host, CMidiMsg::kController, 1);
    cutoff.pattern.m_wNumber = 74;
    cutoff.Bind();
    EXPECT_EQ(1u, router.GetBindingCount());
    EXPECT_EQ(1, router.OnShortMsg(RouterCc(74, 90, 1), 0, 0));
    EXPECT_EQ(0, router.OnShortMsg(RouterCc(74, 91, 2), 0, 0)) << "another channel reaches the tracks";
    EXPECT_EQ(std::vector<DWORD>({90}), cutoff.listener.values);

    CBinding notes(host, CMidiMsg::kAnyNote, -1);
    notes.Bind();
    // 0x403C95 is a note-on on channel 5, key 60, velocity 64. The channel of -1 lets the pattern
    // take it on any channel.
    EXPECT_EQ(0, router.OnShortMsg(0x403C95, 0, 0)) << "any note reacts without consuming";
    EXPECT_EQ(0, router.OnShortMsg(0x003C95, 0, 0)) << "a note-on of velocity 0";
    EXPECT_EQ(std::vector<DWORD>({0x40, 0}), notes.listener.values);

    CBinding key(host, CMidiMsg::kNote, 9);
    key.pattern.m_wNoteKey = 36;
    key.Bind();
    // 0x7F2499 is a note-on on channel 9, key 0x24 = 36. The note-off 0x402489 that follows
    // carries a release velocity of 64, yet 0 is reported. The any-note binding hears both too,
    // which is why its values were compared before this point.
    EXPECT_EQ(1, router.OnShortMsg(0x7F2499, 0, 0));
    EXPECT_EQ(1, router.OnShortMsg(0x402489, 0, 0)) << "its note-off too";
    EXPECT_EQ(std::vector<DWORD>({0x7F, 0}), key.listener.values);

    CBinding wide(host, CMidiMsg::kController14MsbFirst, 0);
    wide.pattern.m_wNumber = 7;
    wide.pattern.m_wSecondNumber = 39;
    wide.Bind();
    EXPECT_EQ(0, router.OnShortMsg(RouterCc(7, 1), 0, 0)) << "the MSB alone";
    EXPECT_EQ(1, router.OnShortMsg(RouterCc(39, 2), 0, 0));
    // The two halves combine to 1 * 128 + 2 = 130, and only the message that completes the pair is
    // consumed. The integer arrives whole although the binding's range is 127.
    EXPECT_EQ(std::vector<DWORD>({130}), wide.listener.values);

    CBinding bend(host, CMidiMsg::kPitchWheel, -1);
    bend.Bind();
    // 0x4000EF is a pitch wheel message on channel 15 with LSB 0 and MSB 64, hence 64 * 128 =
    // 8192.
    EXPECT_EQ(1, router.OnShortMsg(0x4000EF, 0, 0));
    EXPECT_EQ(std::vector<DWORD>({0x40 * 128}), bend.listener.values);

    CBinding number(host, CMidiMsg::kControllerNumber, 4);
    // This kind works the other way round: the value is fixed at 127 and the controller number,
    // here 20, is what gets reported.
    number.pattern.m_wFixedValue = 127;
    number.Bind();
    EXPECT_EQ(0, router.OnShortMsg(RouterCc(20, 127, 4), 0, 0)) << "the controller-number pass does not consume";
    EXPECT_EQ(std::vector<DWORD>({20}), number.listener.values);

    CBinding filtered(host, CMidiMsg::kController, 5);
    filtered.pattern.m_wNumber = 64;
    filtered.pattern.m_bValueFilter = TRUE;
    filtered.pattern.m_dwFilterValue = 127;
    filtered.Bind();
    router.OnShortMsg(RouterCc(64, 0, 5), 0, 0);
    router.OnShortMsg(RouterCc(64, 127, 5), 0, 0);
    EXPECT_EQ(std::vector<DWORD>({127}), filtered.listener.values);

    // Unbound: passes again.
    cutoff.pattern.RemoveListener(&cutoff.listener);
    EXPECT_EQ(0, router.OnShortMsg(RouterCc(74, 90, 1), 0, 0));
}

TEST(MidiInputRouter, ParametersArriveThroughTheContext)
{
    CRouterHost host;
    CBinding nrpn(host, CMidiMsg::kNrpn, -1);
    nrpn.pattern.m_wNrpnNumber = 1000;
    nrpn.Bind();
    CBinding rpn(host, CMidiMsg::kRpn, 2);
    rpn.pattern.m_wRpnNumber = 0;
    rpn.Bind();
    CMidiInputRouter& router = host.router;
    // The parameter number travels in two halves: 1000 / 128 = 7 on controller 99 and 1000 % 128 =
    // 104 on controller 98, and 7 * 128 + 104 = 1000. Neither reports anything; the router's
    // context remembers them until the data on controller 6 arrives.
    EXPECT_EQ(0, router.OnShortMsg(RouterCc(99, 1000 / 128, 6), 0, 1));
    EXPECT_EQ(0, router.OnShortMsg(RouterCc(98, 1000 % 128, 6), 0, 1));
    EXPECT_EQ(0, router.OnShortMsg(RouterCc(6, 3, 6), 0, 1)) << "the data message itself is not consumed";
    EXPECT_EQ(std::vector<DWORD>({3 * 128}), nrpn.listener.values);
    router.OnShortMsg(RouterCc(101, 0, 2), 0, 0);
    router.OnShortMsg(RouterCc(100, 0, 2), 0, 0);
    router.OnShortMsg(RouterCc(6, 2, 2), 0, 0);
    router.OnShortMsg(RouterCc(38, 1, 2), 0, 0);
    // Each data message reports the value as known so far: controller 6 gives 2 * 128 = 256, then
    // controller 38 refines it to 256 + 1 = 257. The context therefore has to keep the MSB between
    // the two.
    EXPECT_EQ(std::vector<DWORD>({256, 257}), rpn.listener.values);
}

TEST(MidiInputRouter, SystemExclusiveIsTriedFromTheEndOfTheShortestPrefix)
{
    CRouterHost host;
    CBinding sysex(host, CMidiMsg::kSysEx1, 0);
    const BYTE prefix[] = {0xF0, 0x41, 0x10};
    const BYTE suffix[] = {0xF7};
    ASSERT_EQ(S_OK, sysex.pattern.SetPrefix(prefix, 3));
    ASSERT_EQ(S_OK, sysex.pattern.SetSuffix(suffix, 1));
    sysex.Bind();
    // Three bytes of prefix, one data byte and one of suffix make up the five bytes; the data byte
    // 0x33 is the value. The other message differs only in its second byte, inside the prefix.
    const BYTE message[] = {0xF0, 0x41, 0x10, 0x33, 0xF7};
    EXPECT_EQ(1, host.router.OnSysEx(5, message, 0));
    const BYTE other[] = {0xF0, 0x42, 0x10, 0x33, 0xF7};
    EXPECT_EQ(0, host.router.OnSysEx(5, other, 0));
    EXPECT_EQ(std::vector<DWORD>({0x33}), sysex.listener.values);
}

// Bindings removed while another thread floods the router are never offered a message once the
// removal returned.
TEST(MidiInputRouter, AnUnboundPatternIsNeverOfferedAMessageAgain)
{
    CRouterHost host;
    std::atomic<bool> stop{false};
    std::atomic<int> passes{0};
    std::thread flood([&] {
        DWORD v = 0;
        while (!stop.load())
        {
            // The mask keeps the running value within the seven bits of a data byte.
            host.router.OnShortMsg(RouterCc(74, static_cast<int>(++v & 0x7F), 1), 0, 0);
            ++passes;
        }
    });
    for (int round = 0; round < 100; ++round)
    {
        // On the heap, so that the pattern's memory is really released in each round while the
        // other thread keeps dispatching.
        auto binding = std::make_unique<CBinding>(host, CMidiMsg::kController, 1);
        binding->pattern.m_wNumber = 74;
        binding->Bind();
        ASSERT_TRUE(Waits::Until([&] { return binding->listener.calls.load() > 0; }));
        binding->pattern.RemoveListener(&binding->listener);
        // Sampled only after RemoveListener has returned: a call that was under way during the
        // removal may still count, a later one may not.
        const int calls = binding->listener.calls.load();
        const int seen = passes.load();
        // Waits for at least three more finished passes. At most one of them can have been running
        // when the sample was taken, so the others started after the removal and would have met a
        // pattern that was still bound.
        ASSERT_TRUE(Waits::Until([&] { return passes.load() > seen + 2; }));
        EXPECT_EQ(calls, binding->listener.calls.load());
        binding.reset();  // the pattern goes while the flood goes on
    }
    stop = true;
    // The thread uses host, stop and passes by reference, so it must have ended before they go out
    // of scope.
    flood.join();
    EXPECT_EQ(0u, host.router.GetBindingCount());
}

// The MIDI callback's path (the source, the router with its index and context, the patterns and
// their listeners, then the listeners of the source) allocates nothing and never waits.
TEST(MidiInputRouter, DispatchAllocatesNothingAndNeverWaits)
{
    CRouterHost host;
    CMidiSource source;
    ASSERT_EQ(S_OK, source.AddSink(&host.router));
    struct CListener : CMidiSink
    {
        int OnShortMsg(DWORD, DWORD, int) override { return ++count; }
        int OnSysEx(DWORD, const BYTE*, int) override { return 0; }
        void OnNotify() override {}
        void OnInputEnableChanged() override {}
        int count = 0;
    } listener;
    ASSERT_EQ(S_OK, source.AddListener(&listener));
    std::vector<std::unique_ptr<CBinding>> bindings;
    const DWORD types[] = {CMidiMsg::kController, CMidiMsg::kNrpn, CMidiMsg::kAnyNote, CMidiMsg::kController14MsbFirst,
                           CMidiMsg::kControllerNumber, CMidiMsg::kPitchWheel};
    for (int i = 0; i < 48; ++i)
    {
        // Spreads the 48 bindings evenly over the six kinds, eight each. Every third one, the
        // kController and kController14MsbFirst ones, listens on all channels; the others take
        // channel i % 16.
        bindings.push_back(std::make_unique<CBinding>(host, types[i % 6], i % 3 == 0 ? -1 : i % 16));
        bindings.back()->pattern.m_wNumber = static_cast<WORD>(i);
        bindings.back()->pattern.m_wSecondNumber = static_cast<WORD>(i + 32);
        bindings.back()->pattern.m_wNrpnNumber = static_cast<WORD>(i * 100);
        // Reserved up front, since a growing vector would count as an allocation of the dispatch.
        // There are 101 passes over nine messages, 909 in all, well below 4096.
        bindings.back()->listener.values.reserve(4096);
        bindings.back()->Bind();
    }
    const DWORD messages[] = {RouterCc(3, 1, 3), RouterCc(99, 1, 4), RouterCc(98, 44, 4), RouterCc(6, 9, 4), 0x403C97,
                              0x000090, 0x2000E1, RouterCc(40, 127, 5), 0xF8};
    for (DWORD message : messages)
        source.Dispatch(message, 0, 0);
    // The messages have gone through once already, so first-use work is done. The result is
    // dropped here to keep what the set-up counted out of the second Take.
    RenderChecks::Take();
    {
        // Only the dispatch runs inside this scope; it closes before the counts are taken and
        // compared.
        CRenderScope scope;
        for (int round = 0; round < 100; ++round)
        {
            for (DWORD message : messages)
                source.Dispatch(message, static_cast<DWORD>(round), round % 4);
        }
    }
    const RENDER_CHECK_COUNTS counts = RenderChecks::Take();
    EXPECT_EQ(0, counts.llAllocations);
    EXPECT_EQ(0, counts.llBlockingWaits);
    // Zero counts would prove nothing if no message had got through to the source's listener.
    EXPECT_GT(listener.count, 0);
    // The patterns point at the host and their listeners at nothing else, so they are unbound
    // first; then the router and the listener leave the source while all of them still exist.
    bindings.clear();
    EXPECT_EQ(S_OK, source.RemoveSink(&host.router));
    EXPECT_EQ(S_OK, source.RemoveListener(&listener));
}

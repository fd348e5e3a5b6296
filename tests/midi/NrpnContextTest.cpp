// RPN and NRPN assembly from controller messages, per port and channel.
#include "CNrpnContext.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    // One recorded OnParamMsg call. In these tests kind 1 follows a selection by controllers 99/98
    // (NRPN) and kind 2 one by 101/100 (RPN). The defaulted comparison lets a test check all five
    // fields at once.
    struct Param
    {
        int kind, number, channel, value, port;
        bool operator==(const Param&) const = default;
    };

    struct CRecordingContext : CNrpnContext
    {
        explicit CRecordingContext(BOOL bWaitForLsb = FALSE) : CNrpnContext(bWaitForLsb) {}
        int OnParamMsg(int nKind, int nNumber, int nChannel, int nValue, int nPort) override
        {
            // The answer 1000 differs from what HandleController returns when no handler ran (0 or
            // -1 below), so a test can see that it was passed through.
            params.push_back({nKind, nNumber, nChannel, nValue, nPort});
            return 1000;
        }
        // Controller c = v on the channel and port.
        int Cc(int c, int v, int channel = 0, int port = 0)
        {
            // Packs a short MIDI message: status and channel in the low byte, controller in the
            // next, value in the third. Cc(99, 1) becomes 0x000163B0.
            return HandleController(0xB0u | channel | static_cast<DWORD>(c) << 8 | static_cast<DWORD>(v) << 16, port);
        }
        std::vector<Param> params;
    };
}

TEST(NrpnContext, AssemblesNumbersAndValues)
{
    CRecordingContext context;
    // The number is MSB * 128 + LSB: 1 * 128 + 2 = 130. Selecting reports nothing; the data bytes
    // do.
    context.Cc(99, 1);
    context.Cc(98, 2);
    EXPECT_TRUE(context.params.empty());
    // Without waiting for the LSB, each data byte reports: 10 * 128 = 1280, then 1280 + 5 = 1285.
    EXPECT_EQ(1000, context.Cc(6, 10)) << "the handler's answer";
    context.Cc(38, 5);
    ASSERT_EQ(2u, context.params.size());
    EXPECT_EQ((Param{1, 130, 0, 1280, 0}), context.params[0]);
    EXPECT_EQ((Param{1, 130, 0, 1285, 0}), context.params[1]);

    // RPN by its LSB alone after a mode change: MSB 0; selecting again resets the data.
    context.params.clear();
    context.Cc(100, 3, 4, 2);
    context.Cc(38, 7, 4, 2);
    EXPECT_EQ((Param{2, 3, 4, 7, 2}), context.params.back());
    context.Cc(101, 0, 4, 2);
    // Controller 96 steps the data up by one although its own value is 0.
    context.Cc(96, 0, 4, 2);
    EXPECT_EQ((Param{2, 0, 4, 1, 2}), context.params.back()) << "the MSB clears the LSB, the data starts from 0";
}

TEST(NrpnContext, StepsStopAtTheEndsAndDataWithoutSelectionDoesNothing)
{
    CRecordingContext context;
    EXPECT_EQ(0, context.Cc(6, 10)) << "the state's index";
    context.Cc(96, 0);
    EXPECT_TRUE(context.params.empty());
    context.Cc(99, 0);
    context.Cc(98, 1);
    context.Cc(6, 127);
    context.Cc(38, 126);  // 16382
    context.Cc(96, 0);
    EXPECT_EQ(16383, context.params.back().value);
    const size_t n = context.params.size();
    context.Cc(96, 0);
    EXPECT_EQ(n, context.params.size()) << "no step past 16383";
    // A new data MSB clears the LSB left at 127, so the value is 0 and the step down that follows
    // reports nothing.
    context.Cc(6, 0);
    context.Cc(97, 0);
    EXPECT_EQ(n + 1, context.params.size()) << "no step below 0";
    EXPECT_EQ(0, context.params.back().value);
}

TEST(NrpnContext, PortsAndChannelsKeepTheirOwnState)
{
    CRecordingContext context;
    // The selections are interleaved, so state shared between channels or ports would mix the MSBs
    // 1, 2 and 3 and give wrong numbers.
    context.Cc(99, 1, 0, 0);
    context.Cc(99, 2, 1, 0);
    context.Cc(99, 3, 0, 1);
    context.Cc(98, 0, 0, 0);
    context.Cc(98, 0, 1, 0);
    context.Cc(98, 0, 0, 1);
    context.Cc(6, 10, 1, 0);
    context.Cc(6, 20, 0, 1);
    context.Cc(6, 30, 0, 0);
    ASSERT_EQ(3u, context.params.size());
    EXPECT_EQ((Param{1, 256, 1, 1280, 0}), context.params[0]);
    EXPECT_EQ((Param{1, 384, 0, 2560, 1}), context.params[1]);
    EXPECT_EQ((Param{1, 128, 0, 3840, 0}), context.params[2]);
    // Ports beyond the state are ignored rather than written past it.
    EXPECT_EQ(-1, context.Cc(99, 1, 0, CNrpnContext::kPorts));

    // With TRUE the MSB is held back until controller 38 arrives: 2 * 128 + 0 = 256.
    CRecordingContext waiting(TRUE);
    waiting.Cc(101, 0);
    waiting.Cc(100, 0);
    waiting.Cc(6, 2);
    EXPECT_TRUE(waiting.params.empty()) << "the LSB completes the value";
    waiting.Cc(38, 0);
    EXPECT_EQ((Param{2, 0, 0, 256, 0}), waiting.params.back());
}

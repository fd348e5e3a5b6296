// The MIDI activity meter: active from a trigger until 200 ms pass without one.
#include "CMidiMeter.h"

#include "ManualTimer.h"

#include <gtest/gtest.h>

TEST(MidiMeter, ABurstKeepsItActiveUntil200MsAfterTheLastMessage)
{
    CManualTimer timer;
    CMidiMeter meter(&timer);
    EXPECT_FALSE(meter.IsActive());
    for (int i = 0; i < 10; ++i)
    {
        ASSERT_EQ(S_OK, meter.Trigger());
        EXPECT_TRUE(meter.IsActive());
        timer.Advance(50);
        EXPECT_TRUE(meter.IsActive()) << i;
    }
    timer.Advance(140);   // 190 ms after the last message
    EXPECT_TRUE(meter.IsActive());
    timer.Advance(10);
    EXPECT_FALSE(meter.IsActive());
    // Nothing more is scheduled once it went quiet; a new message lights it again.
    EXPECT_FALSE(meter.IsRegistered());
    ASSERT_EQ(S_OK, meter.Trigger());
    EXPECT_TRUE(meter.IsActive());
}

TEST(MidiMeter, WithoutTimerItLightsButCannotGoOut)
{
    CMidiMeter meter(nullptr);
    EXPECT_EQ(E_UNEXPECTED, meter.Trigger());
    EXPECT_TRUE(meter.IsActive());
}

TEST(MidiMeter, AMeterDeletedWhileScheduledIsNeverCalled)
{
    CManualTimer timer;
    {
        CMidiMeter meter(&timer);
        ASSERT_EQ(S_OK, meter.Trigger());
    }
    timer.Advance(400);   // ASan reports a call into the freed meter
}

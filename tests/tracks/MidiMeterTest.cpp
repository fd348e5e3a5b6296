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

// Arming (the render path's way) never touches the timer: the timer's poll of the armed flag
// keeps the light on while events keep coming and puts it out 200 ms (to a poll) after the
// last one; meanwhile the meter itself stays off the timer.
TEST(MidiMeter, ArmedEventsLightItUntilThePollsFind200MsWithoutOne)
{
    CManualTimer timer;
    CMidiMeter meter(&timer);
    CMidiMeter other(&timer);
    for (int i = 0; i < 10; ++i)
    {
        meter.Arm();
        EXPECT_TRUE(meter.IsActive());
        timer.Advance(50);
        EXPECT_TRUE(meter.IsActive()) << i;
    }
    EXPECT_FALSE(meter.IsRegistered()) << "arming schedules nothing";
    EXPECT_FALSE(other.IsActive()) << "only the armed meter lights";
    timer.Advance(150);
    EXPECT_TRUE(meter.IsActive());
    timer.Advance(100);
    EXPECT_FALSE(meter.IsActive());
    // A trigger and an arming together: the later end counts.
    meter.Arm();
    ASSERT_EQ(S_OK, meter.Trigger());
    timer.Advance(300);
    EXPECT_FALSE(meter.IsActive());
}

TEST(MidiMeter, AMeterDeletedWhileArmedIsNeverPolled)
{
    CManualTimer timer;
    CMidiMeter kept(&timer);
    {
        CMidiMeter meter(&timer);
        meter.Arm();
        timer.Advance(60);
    }
    timer.Advance(400);   // ASan reports a poll of the freed meter
    kept.Arm();
    timer.Advance(60);
    EXPECT_TRUE(kept.IsActive());
    timer.Advance(300);
    EXPECT_FALSE(kept.IsActive());
}

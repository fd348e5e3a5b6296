// MIDI message patterns (matching, decoding, the messages they index under, persistence) and
// the listeners' value mapping.
#include "CMidiMsg.h"
#include "CMidiMsgListener.h"

#include "../model/MapChunkTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    // Records what a pattern reports, in the form the listener's receiver asks for.
    struct CRecordingListener : CMidiMsgListener
    {
        // nKind chooses the receiver that is tried first: 0 the normalized float, 1 the boolean, 2
        // the integer. The tests below expect the integer to follow the float and the boolean as
        // well, so ints fills up for each of the three.
        explicit CRecordingListener(DWORD dwMode = kAbsolute, int nKind = 0) : CMidiMsgListener(dwMode), nKind(nKind) {}
        HRESULT OnIntValue(CMidiMsg*, DWORD dwValue) override
        {
            ints.push_back(dwValue);
            return S_OK;
        }
        HRESULT OnBoolValue(CMidiMsg*, BOOL bOn) override
        {
            bools.push_back(bOn);
            return S_OK;
        }
        HRESULT OnNormalizedValue(CMidiMsg*, float f) override
        {
            floats.push_back(f);
            return S_OK;
        }
        int GetValueKind() override { return nKind; }
        int nKind;
        std::vector<DWORD> ints;
        std::vector<BOOL> bools;
        std::vector<float> floats;
    };

    // Status and channel sit in the lowest byte, the controller in the next and the value above
    // it: Cc(7, 100) is 0x6407B0. The parts are not masked, so they must be in range already.
    DWORD Cc(int c, int v, int ch = 0)
    {
        return 0xB0u | ch | static_cast<DWORD>(c) << 8 | static_cast<DWORD>(v) << 16;
    }

    // A pattern without an owner (bound nowhere) and a listener on it.
    struct Bound
    {
        // A range of 127 suits values of one data byte; tests of 14-bit kinds pass 16383 instead.
        Bound(DWORD dwType, DWORD dwRange = 127) : pattern(nullptr)
        {
            pattern.m_dwType = dwType;
            pattern.m_dwRange = dwRange;
            EXPECT_EQ(S_OK, pattern.AddListener(&listener));
        }
        // The listener is declared after the pattern and so is destroyed before it; it has to be
        // detached while both still exist.
        ~Bound() { pattern.RemoveListener(&listener); }
        CMidiMsg pattern;
        CRecordingListener listener{CMidiMsgListener::kAbsolute, 2};
        LONG serial = 0;
        // A pattern reacts once per serial, so each message needs a new one. Afterwards serial
        // holds the number last used, which lets a test offer the same serial again.
        int Feed(DWORD dwMessage, int nPort = 0) { return pattern.Match(++serial, dwMessage, nPort); }
    };
}

TEST(MidiMsg, DecodesEachKindOfShortMessage)
{
    struct Case
    {
        DWORD type;
        std::vector<DWORD> messages;
        std::vector<DWORD> reported;
    };
    // Messages that do not fit sit among those that do. The wheel message 0x407FE0 has LSB 127 and
    // MSB 64, giving 127 + 64 * 128 = 8319. For key 60, 0x403D90 is skipped as key 61, while both
    // velocity 0 and the note-off 0x103C80 report 0, whatever the release velocity. Channel
    // aftertouch carries its value in the first data byte, and 0x55A0 is ignored because its
    // status is that of key aftertouch.
    const Case cases[] = {
        {CMidiMsg::kController, {Cc(7, 100), Cc(8, 1), 0x403C90}, {100}},
        {CMidiMsg::kControllerNumber, {Cc(20, 127), Cc(21, 5)}, {20}},
        {CMidiMsg::kPitchWheel, {0x407FE0, 0x0001E0}, {0x7F + 0x40 * 128, 1}},
        {CMidiMsg::kNote, {0x403C90, 0x403D90, 0x003C90, 0x103C80}, {0x40, 0, 0}},
        {CMidiMsg::kAnyNote, {0x403C90, 0x203D80, Cc(1, 1)}, {0x40, 0}},
        {CMidiMsg::kChannelAftertouch, {0x0055D0, 0x55A0}, {0x55}},
    };
    for (const Case& c : cases)
    {
        // A new pattern for each row, so that no serial, value or half-received pair carries over.
        // Setting all three fields does no harm, as a kind reads only those it needs.
        Bound b(c.type);
        b.pattern.m_wNumber = 7;
        b.pattern.m_wFixedValue = 127;
        b.pattern.m_wNoteKey = 60;
        for (DWORD message : c.messages)
            b.Feed(message);
        EXPECT_EQ(c.reported, b.listener.ints) << "type " << c.type;
    }
}

TEST(MidiMsg, TwoMessageKindsNeedTheirFirstMessageRightBefore)
{
    Bound msb(CMidiMsg::kController14MsbFirst, 16383);
    msb.pattern.m_wNumber = 7;
    msb.pattern.m_wSecondNumber = 39;
    // The first half returns 0 and reports nothing; the second completes 2 * 128 + 3 = 259.
    // Controller 10 then breaks the sequence, so the next LSB finds no MSB right before it.
    EXPECT_EQ(0, msb.Feed(Cc(7, 2)));
    EXPECT_EQ(1, msb.Feed(Cc(39, 3)));
    EXPECT_EQ(0, msb.Feed(Cc(10, 0)));
    EXPECT_EQ(0, msb.Feed(Cc(39, 4))) << "an LSB after another controller only updates the value";
    ASSERT_EQ(1u, msb.listener.ints.size());
    EXPECT_EQ(2u * 128 + 3, msb.listener.ints[0]);

    Bound lsb(CMidiMsg::kController14LsbFirst, 16383);
    // m_wNumber is the controller that arrives first, whatever its weight: here 39 brings the low
    // 3 and 7 the high 2, which again makes 259.
    lsb.pattern.m_wNumber = 39;
    lsb.pattern.m_wSecondNumber = 7;
    lsb.Feed(Cc(39, 3));
    lsb.Feed(Cc(7, 2));
    EXPECT_EQ(std::vector<DWORD>({3 + 2 * 128}), lsb.listener.ints);

    Bound selected(CMidiMsg::kSelectedController);
    selected.pattern.m_wNumber = 6;
    selected.pattern.m_wSelectorController = 99;
    selected.pattern.m_wSelectorValue = 5;
    // No selector has come yet, so the 1 is lost. Controller 99 with value 5 arms the pattern for
    // exactly the next message: 42 is reported, but 43 follows a data message rather than the
    // selector and is not.
    selected.Feed(Cc(6, 1));
    selected.Feed(Cc(99, 5));
    selected.Feed(Cc(6, 42));
    selected.Feed(Cc(6, 43));
    EXPECT_EQ(std::vector<DWORD>({42}), selected.listener.ints);
}

TEST(MidiMsg, ChannelsPortsSerialsAndTheValueFilter)
{
    Bound b(CMidiMsg::kController);
    b.pattern.m_wNumber = 74;
    b.pattern.m_nChannel = 2;
    b.pattern.m_lPort = 1;
    EXPECT_EQ(0, b.Feed(Cc(74, 1, 1), 1)) << "another channel";
    EXPECT_EQ(0, b.Feed(Cc(74, 1, 2), 0)) << "another port";
    EXPECT_EQ(1, b.Feed(Cc(74, 1, 2), 1));
    // The message fits in every respect and differs in value; only the repeated serial keeps it
    // from being reported.
    EXPECT_EQ(0, b.pattern.Match(b.serial, Cc(74, 9, 2), 1)) << "once per serial";
    b.pattern.m_bValueFilter = TRUE;
    b.pattern.m_dwFilterValue = 127;
    // With the filter on, just the value 127 is reported. The 0 is refused but still stored in the
    // pattern, as the next line checks.
    EXPECT_EQ(0, b.Feed(Cc(74, 0, 2), 1));
    EXPECT_EQ(0u, b.pattern.m_dwValue) << "the value still follows";
    EXPECT_EQ(1, b.Feed(Cc(74, 127, 2), 1));

    Bound nrpn(CMidiMsg::kNrpn, 16383);
    nrpn.pattern.m_wNrpnNumber = 1000;
    nrpn.pattern.m_nChannel = -1;
    nrpn.pattern.m_lPort = 2;
    // Each call has a new serial, so a refusal can only come from what differs: the port in the
    // second call, the parameter kind (2 instead of 1) in the third. A channel of -1 accepts
    // channel 9.
    EXPECT_EQ(1, nrpn.pattern.MatchParam(1, 1, 1000, 9, 300, 2)) << "omni";
    EXPECT_EQ(0, nrpn.pattern.MatchParam(2, 1, 1000, 9, 300, 0)) << "port 0";
    EXPECT_EQ(0, nrpn.pattern.MatchParam(3, 2, 1000, 9, 300, 2)) << "an RPN";
    EXPECT_EQ(std::vector<DWORD>({300}), nrpn.listener.ints);

    Bound sysex(CMidiMsg::kSysEx2MsbFirst, 16383);
    const BYTE prefix[] = {0xF0, 0x43, 0x10};
    const BYTE suffix[] = {0xF7};
    ASSERT_EQ(S_OK, sysex.pattern.SetPrefix(prefix, 3));
    ASSERT_EQ(S_OK, sysex.pattern.SetSuffix(suffix, 1));
    // An empty suffix is answered with S_FALSE and a null prefix with E_POINTER. The matches below
    // run with both calls behind them.
    EXPECT_EQ(S_FALSE, sysex.pattern.SetSuffix(suffix, 0));
    EXPECT_EQ(E_POINTER, sysex.pattern.SetPrefix(nullptr, 3));
    const BYTE good[] = {0xF0, 0x43, 0x10, 0x01, 0x02, 0xF7};
    const BYTE shortOne[] = {0xF0, 0x43, 0x10, 0x01, 0xF7};
    const BYTE other[] = {0xF0, 0x44, 0x10, 0x01, 0x02, 0xF7};
    // This kind needs two data bytes between prefix and suffix, 3 + 2 + 1 = 6 bytes in all, and
    // this message has five. In the good one the data bytes 1 and 2 give 1 * 128 + 2 = 130.
    EXPECT_EQ(0, sysex.pattern.MatchSysEx(1, 5, shortOne, 0));
    EXPECT_EQ(0, sysex.pattern.MatchSysEx(2, 6, other, 0));
    EXPECT_EQ(1, sysex.pattern.MatchSysEx(3, 6, good, 0));
    EXPECT_EQ(std::vector<DWORD>({130}), sysex.listener.ints);
}

TEST(MidiMsg, BuildsTheMessagesOfItsParts)
{
    CMidiMsg pattern(nullptr);
    pattern.m_nChannel = 3;
    pattern.m_dwType = CMidiMsg::kController14MsbFirst;
    pattern.m_wNumber = 7;
    pattern.m_wSecondNumber = 39;
    // The second argument selects the part. 259 is 2 * 128 + 3, so part 0 carries 2 on the first
    // controller and part 1 carries 3 on the second. Past the last part the low byte is below
    // 0x80, which is no status byte; a caller can count up until it sees that.
    EXPECT_EQ(Cc(7, 2, 3), pattern.BuildShortMsg(259, 0));
    EXPECT_EQ(Cc(39, 3, 3), pattern.BuildShortMsg(259, 1));
    EXPECT_LT(pattern.BuildShortMsg(259, 2) & 0xFF, 0x80u);
    pattern.m_dwType = CMidiMsg::kPitchWheel;
    // The wheel fits both halves into one message, LSB 3 before MSB 2, with channel 3 in the
    // status; part 1 is already past the end.
    EXPECT_EQ(0x0203E3u, pattern.BuildShortMsg(259, 0));
    EXPECT_LT(pattern.BuildShortMsg(259, 1) & 0xFF, 0x80u);
    pattern.m_dwType = CMidiMsg::kControllerNumber;
    pattern.m_wFixedValue = 127;
    // The value becomes the controller number here, and the fixed value fills the value byte.
    EXPECT_EQ(Cc(20, 127, 3), pattern.BuildShortMsg(20, 0));
    pattern.m_dwType = CMidiMsg::kNrpn;
    EXPECT_LT(pattern.BuildShortMsg(1, 0) & 0xFF, 0x80u) << "not a short message";
}

TEST(MidiMsg, PersistsItsFieldsByType)
{
    CMidiMsg pattern(nullptr);
    pattern.m_dwType = CMidiMsg::kController14LsbFirst;
    pattern.m_dwRange = 16383;
    pattern.m_bValueFilter = TRUE;
    pattern.m_nChannel = -1;
    pattern.m_lPort = 3;
    pattern.m_wNumber = 38;
    pattern.m_wSecondNumber = 6;
    CTestMemStream stream;
    ASSERT_EQ(S_OK, pattern.Save(&stream, TRUE));
    const std::vector<BYTE> bytes = stream.Data();
    // Little-endian, in this order: type 4, range 0x3FFF, two single bytes, channel -1 as 16 bits,
    // port 3 as 32 bits, then the two controller numbers 38 and 6. That makes 20 bytes; the 12 in
    // front of them are only counted, not compared.
    const BYTE body[] = {4, 0, 0, 0, 0xFF, 0x3F, 0, 0, 1, 1, 0xFF, 0xFF, 3, 0, 0, 0, 38, 0, 6, 0};
    ASSERT_EQ(12 + sizeof(body), bytes.size());
    EXPECT_EQ(std::vector<BYTE>(body, body + sizeof(body)), std::vector<BYTE>(bytes.begin() + 12, bytes.end()));

    CMidiMsg loaded(nullptr);
    CTestMemStream in(bytes);
    ASSERT_EQ(S_OK, loaded.Load(&in));
    EXPECT_EQ(pattern.m_dwType, loaded.m_dwType);
    EXPECT_EQ(16383u, loaded.m_dwRange);
    EXPECT_EQ(-1, loaded.m_nChannel);
    EXPECT_EQ(3, loaded.m_lPort);
    EXPECT_EQ(38, loaded.m_wNumber);
    EXPECT_EQ(6, loaded.m_wSecondNumber);
    EXPECT_TRUE(loaded.m_bValueFilter);

    // System Exclusive patterns, unknown types, ranges past 14 bits and other versions are refused.
    for (DWORD type : {8u, 10u, 15u})
    {
        // Built by hand, because the chunk needs types that the test does not get from saving a
        // pattern. The lengths are passed explicitly since the literals contain zero bytes.
        CHandChunk chunk;
        const DWORD range = 127;
        chunk.Put(&type, 4);
        chunk.Put(&range, 4);
        chunk.Put("\0\1\0\0\xFF\xFF\xFF\xFF", 8);
        chunk.Put("\0\0", 2);
        CMidiMsg refused(nullptr);
        EXPECT_EQ(E_UNEXPECTED, LoadMapChunk(refused, chunk.Finish(CMidiMsg::kClassId))) << type;
        // A refused load must not leave a half-read pattern: the type is still the one the
        // constructor set.
        EXPECT_EQ(DWORD(CMidiMsg::kController), refused.m_dwType) << "left as it was";
    }
    CHandChunk wide;
    const DWORD type = 0;
    // One more than 16383, the largest value of 14 bits, so it is the smallest range that has to
    // be refused.
    const DWORD range = 16384;
    wide.Put(&type, 4);
    wide.Put(&range, 4);
    wide.Put("\0\1\0\0\xFF\xFF\xFF\xFF\x07\0", 10);
    CMidiMsg refused(nullptr);
    EXPECT_EQ(E_UNEXPECTED, LoadMapChunk(refused, wide.Finish(CMidiMsg::kClassId)));
}

TEST(MidiMsgListener, MapsValuesByMode)
{
    struct Case
    {
        const char* name;
        DWORD mode;
        DWORD start;
        DWORD trigger;
        std::vector<DWORD> incoming;
        std::vector<DWORD> reported;
    };
    // Two's complement reads 127 as -1 and 64 as -64, so 64 goes to 65, 64 and 0. With the sign
    // bit, 65 means one up and 1 means one down, while 64 has no magnitude and repeats the value.
    // 126 + 5 stops at 127. The plain toggle flips only on its trigger value 127, yet the 0
    // between still reports the unchanged state. The trigger and the switch work around half the
    // range: 64 of 127 lies just above it, 63 just below.
    const Case cases[] = {
        {"two's complement", CMidiMsgListener::kRelativeTwosComplement, 64, 0, {1, 127, 64}, {65, 64, 0}},
        {"sign bit", CMidiMsgListener::kRelativeSignBit, 64, 0, {65, 1, 64}, {65, 64, 64}},
        {"clamped", CMidiMsgListener::kRelativeTwosComplement, 126, 0, {5}, {127}},
        {"toggle", CMidiMsgListener::kToggle, 0, 127, {127, 0, 127}, {1, 1, 0}},
        {"toggle above threshold", CMidiMsgListener::kToggleAboveThreshold, 0, 0, {100, 0, 90}, {127, 0}},
        {"threshold switch", CMidiMsgListener::kThresholdSwitch, 0, 64, {100, 10}, {127, 0}},
        {"trigger: upward crossings only", CMidiMsgListener::kTrigger, 0, 0, {70, 100, 10, 64}, {1, 1}},
        {"switch: both crossings", CMidiMsgListener::kSwitch, 0, 0, {70, 63, 100, 20, 10}, {1, 0, 1, 0}},
    };
    for (const Case& c : cases)
    {
        CRecordingListener listener(c.mode, 2);
        // The mode works on the listener's current value, so the start and the trigger value must
        // be in place before the first message.
        listener.m_dwCurrent = c.start;
        listener.m_dwTriggerValue = c.trigger;
        for (DWORD b : c.incoming)
            listener.OnValue(nullptr, b, 127);
        EXPECT_EQ(c.reported, listener.ints) << c.name;
    }

    CRecordingListener half(CMidiMsgListener::kSwitch, 2);
    // Starts as on, so that switching off shows as a report: 64 of 128 is exactly one half, which
    // does not count as above it.
    half.m_dwCurrent = 1;
    half.OnValue(nullptr, 64, 128);
    EXPECT_EQ(std::vector<DWORD>({0}), half.ints) << "a switch at one half is off";

    CRecordingListener onOff(CMidiMsgListener::kOnOffValues, 1);
    onOff.m_dwOnValue = 10;
    onOff.m_dwOffValue = 20;
    // 10 is the on value and 20 the off value; 5 is neither and reports the state it finds, still
    // on.
    for (DWORD b : {10u, 5u, 20u})
        onOff.OnValue(nullptr, b, 127);
    EXPECT_EQ(std::vector<BOOL>({TRUE, TRUE, FALSE}), onOff.bools);
    EXPECT_EQ(std::vector<DWORD>({1, 1, 0}), onOff.ints) << "the integer after the boolean";
}

TEST(MidiMsgListener, PickUpWaitsUntilTheControlCrossesTheValue)
{
    CRecordingListener listener(CMidiMsgListener::kAbsolute, 0);
    listener.m_dwPickUp = 1;
    // The control starts below 64, and 10 and 20 stay there, so both are held back. The step from
    // 20 to 70 passes 64 and takes over; from then on even the far jump to 5 is accepted.
    listener.m_dwCurrent = 64;
    EXPECT_EQ(S_FALSE, listener.OnValue(nullptr, 10, 127));
    EXPECT_EQ(S_FALSE, listener.OnValue(nullptr, 20, 127));
    EXPECT_EQ(S_OK, listener.OnValue(nullptr, 70, 127));
    EXPECT_EQ(S_OK, listener.OnValue(nullptr, 5, 127)) << "picked up for good";
    ASSERT_EQ(2u, listener.floats.size());
    EXPECT_FLOAT_EQ(70.0f / 127.0f, listener.floats[0]);
    EXPECT_EQ(std::vector<DWORD>({70, 5}), listener.ints);

    // Disabled, range 0 and relative bounds without room report nothing that is not a number.
    listener.m_dwEnabled = 0;
    EXPECT_EQ(S_FALSE, listener.OnValue(nullptr, 10, 127));
    listener.m_dwEnabled = 1;
    // The range is what a value is divided by to normalize it, so 0 has to be turned away before
    // anything is reported.
    EXPECT_EQ(S_FALSE, listener.OnValue(nullptr, 10, 0));
    // With a maximum of 0, normalizing the current value would come to 0 / 0. The listener must
    // still report once, and with a real number.
    struct CNoRoom : CRecordingListener
    {
        CNoRoom() : CRecordingListener(kRelativeTwosComplement, 0) {}
        DWORD GetMaxValue() override { return 0; }
    } noRoom;
    noRoom.OnValue(nullptr, 1, 127);
    ASSERT_EQ(1u, noRoom.floats.size());
    EXPECT_FALSE(std::isnan(noRoom.floats[0]));

    // The base receivers are not there.
    CMidiMsgListener plain(CMidiMsgListener::kAbsolute);
    // Without overridden receivers the value has nowhere to go, and the caller learns that from
    // E_NOTIMPL.
    EXPECT_EQ(E_NOTIMPL, plain.OnValue(nullptr, 3, 127));
}

TEST(MidiMsgListener, PersistsItsBlock)
{
    CMidiMsgListener listener(CMidiMsgListener::kOnOffValues);
    listener.m_dwPickUp = 1;
    listener.m_dwOffValue = 2;
    listener.m_dwOnValue = 3;
    listener.m_dwTriggerValue = 4;
    CTestMemStream stream;
    {
        CPersistArchive archive(&stream, TRUE, TRUE);
        ASSERT_EQ(S_OK, listener.PersistListener(0, &archive));
    }
    // Two single bytes, then four little-endian 32-bit numbers: off value 2, on value 3, trigger
    // value 4 and mode 5, together 18 bytes. The test gives the fields different numbers so that a
    // swapped order shows up. There is no chunk header, as the block is part of its owner's data.
    const BYTE expected[] = {1, 1, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0};
    EXPECT_EQ(std::vector<BYTE>(expected, expected + sizeof(expected)), stream.Data());
    CMidiMsgListener loaded(CMidiMsgListener::kAbsolute);
    CTestMemStream in(stream.Data());
    CPersistArchive archive(&in, FALSE, FALSE);
    ASSERT_EQ(S_OK, loaded.PersistListener(0, &archive));
    EXPECT_EQ(DWORD(CMidiMsgListener::kOnOffValues), loaded.m_dwMode);
    EXPECT_EQ(3u, loaded.m_dwOnValue);
    // The first argument is the version of the block: 0 is read, 1 is refused.
    EXPECT_EQ(JOV_E_UNKNOWNVERSION, loaded.PersistListener(1, &archive));
}

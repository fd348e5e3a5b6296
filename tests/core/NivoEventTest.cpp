/*
 * Checks one event type from end to end: building it from short messages, converting and
 * offsetting values, ordering, copying payloads, persisting and dumping. The fields of a kind lie
 * over shared data bytes, so some tests fill abData directly. Ordering comes in two strengths: a
 * display order that leaves ties, and a stricter one for sorting that must agree with it.
 * Persistence runs through a memory stream that has to be rewound between saving and loading.
 */
#include "CNivoEvent.h"
#include "CNivoEventForCompare.h"
#include "TestMemStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace
{
    CNivoEvent Note(LONG t, DWORD duration, BYTE key = 60, BYTE velocity = 64)
    {
        CNivoEvent e;
        e.lTime = t;
        e.note.dwDuration = duration;
        e.note.bKey = key;
        e.note.bVelocity = velocity;
        return e;
    }

    CNivoEvent Make(LONG kind, LONG t)
    {
        CNivoEvent e(kind);
        e.lTime = t;
        return e;
    }
}

TEST(NivoEvent, DefaultsByKind)
{
    CNivoEvent note;
    // Unary plus passes the field's value, so the macro binds its reference to a copy and not to
    // the field.
    EXPECT_EQ(NIVO_NOTE, +note.lKind);
    EXPECT_EQ(60, note.note.bKey);
    EXPECT_EQ(64, note.note.bVelocity);
    EXPECT_EQ(120u, +note.note.dwDuration);
    EXPECT_EQ(240, note.note.bGate);
    EXPECT_EQ(0, note.note.bFlam);
    EXPECT_EQ(0, note.lTime);
    EXPECT_FALSE(note.IsSelected());

    EXPECT_EQ(1, CNivoEvent(NIVO_CONTROLLER).controller.bNumber);
    EXPECT_EQ(-1, CNivoEvent(NIVO_PATCH).patch.nBank);
    EXPECT_EQ(-1, +CNivoEvent(NIVO_AUTOMATION).automation.lParam);
}

TEST(NivoEvent, ShortMessages)
{
    struct Case
    {
        DWORD msg;
        LONG kind;
        int channel;
        int byte0;
        int byte1;
    };
    // A message holds the status in its low byte, then the two data bytes. 0x40B1B5 is status
    // 0xB5, so a controller on channel 5 with bytes 0xB1 and 0x40; 0xB1 shows that data bytes are
    // not cut to 7 bits. A byte1 of -1 marks messages with a single data byte, where the second is
    // not compared.
    const Case cases[] = {
        {0x007F93, NIVO_NOTE, 3, 0x7F, 0x00},          // note on with velocity 0 stays a note
        {0x40B1B5, NIVO_CONTROLLER, 5, 0xB1, 0x40},
        {0x0011C2, NIVO_PATCH, 2, 0x11, -1},
        {0x0055D0, NIVO_CHANAFTERTOUCH, 0, 0x55, -1},
        {0x2030AF, NIVO_KEYAFTERTOUCH, 15, 0x30, 0x20},
    };
    for (const Case& c : cases)
    {
        CNivoEvent e;
        ASSERT_EQ(S_OK, e.SetShortMsg(c.msg, 3));
        EXPECT_EQ(c.kind, +e.lKind);
        EXPECT_EQ(c.channel, e.bChannel);
        EXPECT_EQ(3, e.bPort);
        EXPECT_EQ(c.byte0, e.abData[0]);
        if (c.byte1 >= 0)
        {
            EXPECT_EQ(c.byte1, e.abData[1]);
        }
    }

    CNivoEvent off = Note(50, 480, 70, 90);
    // Note off, status 0x81: key, channel and port are taken over, while velocity, duration and
    // time stay as they were.
    ASSERT_EQ(S_OK, off.SetShortMsg(0x004081, 1));
    EXPECT_EQ(0x40, off.note.bKey);
    EXPECT_EQ(90, off.note.bVelocity);
    EXPECT_EQ(480u, +off.note.dwDuration);
    EXPECT_EQ(50, off.lTime);
    EXPECT_EQ(1, off.bChannel);

    CNivoEvent wheel;
    // The wheel value is 14 bits, low 7 first, less 8192: 0x40 in the high byte gives 64 * 128 -
    // 8192 = 0. The next two messages reach the ends, 8191 and -8192.
    ASSERT_EQ(S_OK, wheel.SetShortMsg(0x4000E0, 0));
    EXPECT_EQ(0, wheel.wheel.nValue);
    ASSERT_EQ(S_OK, wheel.SetShortMsg(0x7F7FE0, 0));
    EXPECT_EQ(8191, wheel.wheel.nValue);
    ASSERT_EQ(S_OK, wheel.SetShortMsg(0x0000E0, 0));
    EXPECT_EQ(-8192, wheel.wheel.nValue);

    CNivoEvent sys = Note(5, 10);
    // A system message is refused and leaves the event as it was, here with its kind and duration.
    EXPECT_EQ(E_INVALIDARG, sys.SetShortMsg(0xF8, 0));
    EXPECT_EQ(NIVO_NOTE, +sys.lKind);
    EXPECT_EQ(10u, +sys.note.dwDuration);
}

namespace
{
    // The short message an event stands for (the inverse of SetShortMsg for the channel kinds).
    DWORD ToShortMsg(const CNivoEvent& e)
    {
        DWORD status = 0, d1 = 0, d2 = 0;
        switch (e.lKind)
        {
        case NIVO_NOTE:
            status = 0x90, d1 = e.note.bKey, d2 = e.note.bVelocity;
            break;
        case NIVO_KEYAFTERTOUCH:
            status = 0xA0, d1 = e.keyAft.bKey, d2 = e.keyAft.bAmount;
            break;
        case NIVO_CONTROLLER:
            status = 0xB0, d1 = e.controller.bNumber, d2 = e.controller.bValue;
            break;
        case NIVO_PATCH:
            status = 0xC0, d1 = e.patch.bPatch;
            break;
        case NIVO_CHANAFTERTOUCH:
            status = 0xD0, d1 = e.chanAft.bAmount;
            break;
        // Whatever is not listed above is read as a wheel event, so pass channel kinds only.
        default:
        {
            // Undoes the centring: -8192 becomes 0 and 8191 becomes 16383, which then splits into
            // two 7-bit halves.
            const DWORD v = static_cast<DWORD>(e.wheel.nValue + 8192);
            status = 0xE0, d1 = v & 0x7F, d2 = v >> 7;
            break;
        }
        }
        return (status | e.bChannel) | (d1 << 8) | (d2 << 16);
    }
}

// Messages made into events, persisted, read back and made into messages again are unchanged.
TEST(NivoEvent, MessagesSurviveConversionAndPersistence)
{
    // One message per kind, and three for the wheel: lowest, highest and centre. Patch and channel
    // aftertouch have a zero third byte, because ToShortMsg leaves d2 at 0 for them.
    const DWORD messages[] = {0x7F3C95, 0x2040A1, 0x7F07B2, 0x0005C3, 0x0040D4, 0x0000E5, 0x7F7FE6, 0x4000EF};
    for (DWORD msg : messages)
    {
        CNivoEvent e;
        ASSERT_EQ(S_OK, e.SetShortMsg(msg, 1));
        CTestMemStream stream;
        ASSERT_EQ(S_OK, e.Save(&stream, TRUE));
        stream.Rewind();
        CNivoEvent loaded;
        ASSERT_EQ(S_OK, loaded.Load(&stream));
        EXPECT_EQ(msg, ToShortMsg(loaded)) << std::hex << msg;
        EXPECT_EQ(1, loaded.bPort);
    }
}

TEST(NivoEvent, ValueConversionAndOffset)
{
    // Conversion goes by position within the range: -8192..8191 for the wheel, 0..127 for a
    // controller, 0..16383 for an RPN and 0..1 for automation. Controller 64 therefore lands on
    // wheel 0, and RPN 16383 on controller 127.
    CNivoEvent wheel(NIVO_WHEEL), cc(NIVO_CONTROLLER), rpn(NIVO_RPN), automation(NIVO_AUTOMATION);
    wheel.wheel.nValue = -8192;
    ASSERT_TRUE(cc.ConvertValueFrom(wheel));
    EXPECT_EQ(0, cc.controller.bValue);
    cc.controller.bValue = 127;
    ASSERT_TRUE(automation.ConvertValueFrom(cc));
    EXPECT_FLOAT_EQ(1.0f, +automation.automation.fValue);
    cc.controller.bValue = 64;
    ASSERT_TRUE(wheel.ConvertValueFrom(cc));
    EXPECT_EQ(0, wheel.wheel.nValue);
    rpn.rpn.wValue = 16383;
    ASSERT_TRUE(cc.ConvertValueFrom(rpn));
    EXPECT_EQ(127, cc.controller.bValue);
    CNivoEvent note;
    EXPECT_FALSE(note.ConvertValueFrom(cc));
    EXPECT_FALSE(cc.ConvertValueFrom(note));

    // The offset acts on the distance from the centre, in parts of 8191: 0.5 is 4095 steps, so
    // -100 moves out to -4195. From 8000 the same step would give 12095 and is held at 8191.
    wheel.wheel.nValue = -100;
    ASSERT_TRUE(wheel.OffsetValue(0.5f));
    EXPECT_EQ(-4195, wheel.wheel.nValue);
    wheel.wheel.nValue = 8000;
    ASSERT_TRUE(wheel.OffsetValue(0.5f));
    EXPECT_EQ(8191, wheel.wheel.nValue);
    wheel.wheel.nValue = -100;
    ASSERT_TRUE(wheel.OffsetValue(-0.5f));
    EXPECT_EQ(0, wheel.wheel.nValue);   // never crosses the centre

    CNivoEvent loud = Note(0, 10, 60, 120);
    // A note's release velocity is reset along the way: 33 ends at 0 although the offset is
    // positive.
    loud.note.bReleaseVelocity = 33;
    ASSERT_TRUE(loud.OffsetValue(0.5f));
    EXPECT_EQ(127, loud.note.bVelocity);
    EXPECT_EQ(0, loud.note.bReleaseVelocity);
    EXPECT_FALSE(CNivoEvent(NIVO_PATCH).OffsetValue(0.1f));
}

TEST(NivoEvent, DisplayOrder)
{
    EXPECT_TRUE(CompareNivoEvents(Note(0, 480), Note(0, 240)));
    EXPECT_FALSE(CompareNivoEvents(Note(0, 240), Note(0, 480)));
    EXPECT_TRUE(CompareNivoEvents(Note(5, 10), Make(NIVO_CONTROLLER, 5)));
    EXPECT_FALSE(CompareNivoEvents(Make(NIVO_CONTROLLER, 5), Note(5, 10)));
    // Different non-note kinds at one time are equivalent in the display order...
    CNivoEvent c = Make(NIVO_CONTROLLER, 5), w = Make(NIVO_WHEEL, 5);
    CNivoEventForCompare key(&c);
    EXPECT_TRUE(key.Equal(w));
    // ...but not in the sorting order, which refines it.
    EXPECT_TRUE(CompareNivoEventsStrict(c, w));
    EXPECT_FALSE(CompareNivoEventsStrict(w, c));

    CNivoEvent p1 = Make(NIVO_PATCH, 0), p2 = Make(NIVO_PATCH, 0);
    // Neither patch has a bank set, so the second byte decides.
    p1.patch.bSecond = 2;
    p2.patch.bSecond = 1;
    EXPECT_TRUE(CompareNivoEvents(p1, p2));   // equal banks: the larger second byte first
}

// The sorting order is a strict weak order consistent with the display order, so sorting
// algorithms can use it on any mix of events.
TEST(NivoEvent, SortingOrderIsStrictWeakAndRefinesDisplayOrder)
{
    std::mt19937 rng(7);
    const LONG kinds[] = {NIVO_NOTE, NIVO_KEYAFTERTOUCH, NIVO_CONTROLLER, NIVO_PATCH, NIVO_CHANAFTERTOUCH, NIVO_WHEEL, NIVO_RPN, NIVO_AUTOMATION, 12};
    std::vector<CNivoEvent> events;
    for (int i = 0; i < 300; ++i)
    {
        CNivoEvent e(kinds[rng() % 9]);
        // Small ranges force ties: 9 kinds, 3 times, 2 channels and 2 x 2 data bytes make 216
        // combinations for 300 events, so some events must repeat.
        e.lTime = static_cast<LONG>(rng() % 3);
        e.bChannel = static_cast<BYTE>(rng() % 2);
        e.abData[0] = static_cast<BYTE>(rng() % 2);
        e.abData[1] = static_cast<BYTE>(rng() % 2);
        events.push_back(e);
    }
    for (const auto& a : events)
    {
        EXPECT_FALSE(CompareNivoEventsStrict(a, a));
        for (const auto& b : events)
        {
            // Refinement: where the display order decides, the sorting order must decide the same
            // way.
            if (CompareNivoEvents(a, b))
            {
                EXPECT_TRUE(CompareNivoEventsStrict(a, b));
            }
            if (CompareNivoEventsStrict(a, b))
            {
                EXPECT_FALSE(CompareNivoEventsStrict(b, a));
            }
        }
    }
    std::sort(events.begin(), events.end(), CompareNivoEventsStrict);
    EXPECT_TRUE(std::is_sorted(events.begin(), events.end(), CompareNivoEventsStrict));
    for (size_t i = 1; i < events.size(); ++i)
        EXPECT_FALSE(CompareNivoEvents(events[i], events[i - 1]));
}

TEST(NivoEvent, IdentityAndTargets)
{
    CNivoEvent a = Make(NIVO_CONTROLLER, 10), b = Make(NIVO_CONTROLLER, 10);
    // The value is no part of an event's identity; the channel is, though it does not affect the
    // target. The controller number does.
    b.controller.bValue = 99;
    EXPECT_TRUE(a.IsSameEvent(b));
    b.bChannel = 1;
    EXPECT_FALSE(a.IsSameEvent(b));
    EXPECT_TRUE(a.HasSameTarget(b));
    b.controller.bNumber = 7;
    EXPECT_FALSE(a.HasSameTarget(b));
    EXPECT_FALSE(Make(NIVO_PATCH, 0).IsSameEvent(Make(NIVO_PATCH, 0)));
}

TEST(NivoEvent, PayloadCopiesAreIndependent)
{
    CNivoEvent text(NIVO_TEXT1);
    ASSERT_EQ(S_OK, text.SetText(u"hello"));
    EXPECT_EQ(E_FAIL, CNivoEvent(NIVO_CONTROLLER).SetText(u"x"));
    EXPECT_EQ(E_POINTER, text.SetText(nullptr));
    ASSERT_EQ(S_OK, text.SetText(u"hello"));
    {
        CNivoEvent copy(text);
        // Holds a text already, so the assignment has to replace a payload and not just fill an
        // empty event.
        CNivoEvent assigned(NIVO_TEXT2);
        ASSERT_EQ(S_OK, assigned.SetText(u"old"));
        assigned = text;
        BYTE* p1 = nullptr;
        BYTE* p2 = nullptr;
        ULONG cb1 = 0, cb2 = 0;
        ASSERT_EQ(S_OK, text.GetBufferData(&p1, &cb1));
        ASSERT_EQ(S_OK, copy.GetBufferData(&p2, &cb2));
        EXPECT_NE(p1, p2);
        // "hello" plus its terminator is 6 characters of 2 bytes.
        EXPECT_EQ(12u, cb2);
        EXPECT_EQ(0, std::memcmp(p1, p2, cb1));
    }
    // Both copies are gone by now; the source must still own a readable block.
    BYTE* p = nullptr;
    ULONG cb = 0;
    ASSERT_EQ(S_OK, text.GetBufferData(&p, &cb));
    EXPECT_EQ(u'h', reinterpret_cast<WCHAR*>(p)[0]);
    // A payload event turned into a note gives its block back (no leak under the sanitizer).
    ASSERT_EQ(S_OK, text.SetShortMsg(0x404090, 0));
    EXPECT_FALSE(text.HasBuffer());
}

TEST(NivoEvent, PersistsNoteAsTwoVersions)
{
    CNivoEvent note = Note(1000, 480, 61, 100);
    note.bPort = 2;
    note.bChannel = 9;
    note.note.bFlam = 1;
    note.note.bGate = 200;
    note.note.abExtra[1] = 7;
    CTestMemStream stream;
    ASSERT_EQ(S_OK, note.Save(&stream, TRUE));
    // Outer 12 + version 0 (12 + 21) + version 1 (12 + 4).
    ASSERT_EQ(61u, stream.Data().size());
    // Skips the outer header and that of version 0, 12 bytes each, and takes its 21 data bytes. In
    // them 0x01E0 is the duration 480 and 0x03E8 the time 1000. Gate 200 and the extra 7 are
    // absent: version 1's four bytes carry them.
    const std::vector<BYTE> v0(stream.Data().begin() + 24, stream.Data().begin() + 45);
    const std::vector<BYTE> expected = {0, 0, 0, 0, 2, 9, 61, 100, 0, 0xE0, 0x01, 0, 0, 0xE8, 0x03, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(expected, v0);

    stream.Rewind();
    // Starts as another kind, so the kind must come from the stream.
    CNivoEvent loaded(NIVO_WHEEL);
    ASSERT_EQ(S_OK, loaded.Load(&stream));
    EXPECT_EQ(NIVO_NOTE, +loaded.lKind);
    EXPECT_EQ(1000, loaded.lTime);
    EXPECT_EQ(480u, +loaded.note.dwDuration);
    EXPECT_EQ(200, loaded.note.bGate);
    EXPECT_EQ(1, loaded.note.bFlam);
    EXPECT_EQ(7, loaded.note.abExtra[1]);
    EXPECT_EQ(9, loaded.bChannel);
}

TEST(NivoEvent, EveryPersistedKindRoundTrips)
{
    const LONG kinds[] = {NIVO_KEYAFTERTOUCH, NIVO_CONTROLLER, NIVO_PATCH, NIVO_CHANAFTERTOUCH, NIVO_WHEEL, NIVO_RPN, NIVO_NRPN, NIVO_AUTOMATION};
    for (LONG kind : kinds)
    {
        CNivoEvent e(kind);
        e.lTime = -5;
        // Distinct bytes, 0x21 to 0x28, so swapped fields can be told apart.
        for (int i = 0; i < 8; ++i)
            e.abData[i] = static_cast<BYTE>(0x21 + i);
        CTestMemStream stream;
        ASSERT_EQ(S_OK, e.Save(&stream, TRUE)) << kind;
        stream.Rewind();
        CNivoEvent loaded;
        ASSERT_EQ(S_OK, loaded.Load(&stream)) << kind;
        EXPECT_EQ(kind, +loaded.lKind);
        EXPECT_EQ(-5, loaded.lTime);
        EXPECT_FALSE(CompareNivoEvents(e, loaded) || CompareNivoEvents(loaded, e)) << kind;
    }
    CNivoEvent raw(NIVO_RAW);
    CTestMemStream stream;
    EXPECT_EQ(E_FAIL, raw.Save(&stream, TRUE));
}

TEST(NivoEvent, DumpTexts)
{
    EXPECT_EQ(CString(u"Note: t=5, d=480, k=60, v=64"), Note(5, 480).Dump());
    CNivoEvent a = Make(NIVO_AUTOMATION, 3);
    a.automation.lParam = 4;
    a.automation.fValue = 0.5f;
    EXPECT_EQ(CString(u"Automation: t=3, Param=4, v=0.50"), a.Dump());
    EXPECT_EQ(CString(u"???: t=2,"), Make(NIVO_RPN, 2).Dump());
}

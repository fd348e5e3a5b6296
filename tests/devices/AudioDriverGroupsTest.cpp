/*
 * Checks how BuildDriverChannelNames gathers output and input device records into named drivers.
 * Three tests feed it hand-written device tables: Records turns a table into AudioDeviceRecord
 * values, and the table-driven test flattens the result to text lines with Describe, so one string
 * covers a driver's name, its channel counts and the order of its devices. The last test takes its
 * records from a virtual card enumerated through CWDMAudio instead. That one changes process-wide
 * state (program folder, app config, installed card), and the card has to be installed and
 * profiled before the devices are enumerated.
 */
#include "AudioDriverGroups.h"
#include "AudioDevices.h"
#include "CAppConfig.h"
#include "CAudioDeviceList.h"
#include "CStoppedTransport.h"
#include "CVirtualSoundCard.h"
#include "CWDMAudio.h"
#include "FolderPaths.h"
#include "PathApi.h"
#include "TestEnvironment.h"
#include "VirtualCardRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    constexpr int kWdm = 0;
    constexpr int kDirectSound = 1;
    constexpr int kAsio = 2;

    // Both pointers are borrowed, so the literals or strings behind them must outlive the Device.
    struct Device
    {
        const char16_t* name;
        const char16_t* driverText;
    };

    // Stamps the same driver model on each record and keeps the order of the table; fields other
    // than these three stay as AudioDeviceRecord constructs them.
    std::vector<AudioDeviceRecord> Records(int driverModel, const std::vector<Device>& devices)
    {
        std::vector<AudioDeviceRecord> records;
        for (const Device& d : devices)
        {
            AudioDeviceRecord r;
            r.name = d.name;
            r.driverText = d.driverText;
            r.driverModel = driverModel;
            records.push_back(r);
        }
        return records;
    }

    // The drivers as "text: output names | input names", one line each.
    std::vector<std::u16string> Describe(const std::vector<AudioDriverEntry>& drivers)
    {
        std::vector<std::u16string> lines;
        for (const AudioDriverEntry& d : drivers)
        {
            // A side without devices adds nothing, so an input-only driver reads "Mic (2 in, 0
            // out): | Mic Line" and an output-only one ends in " |".
            std::u16string line = d.text.Str() + u":";
            for (const AudioDeviceRecord& r : d.outputs)
                line += u" " + r.name.Str();
            line += u" |";
            for (const AudioDeviceRecord& r : d.inputs)
                line += u" " + r.name.Str();
            lines.push_back(line);
        }
        return lines;
    }

    // The expected lines are compared by position, so the order in which drivers are listed is
    // part of each case.
    struct GroupingCase
    {
        const char* what;
        int driverModel;
        std::vector<Device> outputs;
        std::vector<Device> inputs;
        std::vector<std::u16string> expected;
    };

    // Keeps failure messages readable. Each UTF-16 unit is cut to one char, so this suits only
    // ASCII text: other characters could lose their high bits and compare equal when they differ.
    std::string Narrow(const std::u16string& s)
    {
        return std::string(s.begin(), s.end());
    }
}

TEST(AudioDriverGroupsTest, GroupsOutputsAndInputsIntoNamedDrivers)
{
    // The grouping cases for DirectSound texts turn on a weight of two. "Card one" and "Card two"
    // share one plain word and stay apart, "Card x ch" and "Card y ch" gain nothing from "ch",
    // while "usb2 left" and "usb2 right" share a single word that ends in a digit and so are
    // joined.
    const std::vector<GroupingCase> cases = {
        {"the pairs of one 8-channel WDM card form one driver",
         kWdm,
         {{u"Card: 8 ch.(1/2)", u"card0"}, {u"Card: 8 ch.(3/4)", u"card0"}, {u"Card: 8 ch.(5/6)", u"card0"},
          {u"Card: 8 ch.(7/8)", u"card0"}},
         {{u"Card", u"card0"}},
         {u"Card (1 in, 4 out): Card: 8 ch.(1/2) Card: 8 ch.(3/4) Card: 8 ch.(5/6) Card: 8 ch.(7/8) | Card"}},
        {"a WDM output whose key differs from the first input's is a driver of its own",
         kWdm,
         {{u"Speakers", u"card0"}},
         {{u"Mic", u"card1"}, {u"Line", u"card1"}},
         {u"Speakers (0 in, 1 out): Speakers |", u"Mic (2 in, 0 out): | Mic Line"}},
        {"an MLAN bus's input and output streams share a key",
         kAsio,
         {{u"Bus Out", u"MLAN_BUS OUTSTREAM"}},
         {{u"Bus In", u"MLAN_BUS INSTREAM"}},
         {u"Bus (1 in, 1 out): Bus Out | Bus In"}},
        {"DirectSound names merge on the words they share at the back",
         kDirectSound,
         {{u"Speakers (Card X)", u"cardx.sys"}},
         {{u"Line In (Card X)", u"cardx.sys"}},
         {u"Card X (1 in, 1 out): Speakers (Card X) | Line In (Card X)"}},
        {"DirectSound names merge at the front, numbers after a word",
         kDirectSound,
         {{u"Card [2] Out", u"a"}},
         {{u"Card [2] In", u"b"}},
         {u"Card 2 (1 in, 1 out): Card [2] Out | Card [2] In"}},
        {"a merged name does not begin with a number: with nothing else shared, the output's name",
         kDirectSound,
         {{u"1 Out", u"a"}},
         {{u"1 In", u"b"}},
         {u"1 Out (1 in, 1 out): 1 Out | 1 In"}},
        {"names that share nothing: the output's name",
         kDirectSound,
         {{u"Speakers", u"Speakers"}},
         {{u"Line In", u"Line In"}},
         {u"Speakers (1 in, 1 out): Speakers | Line In"}},
        {"DirectSound groups driver texts whose pair numbers follow on",
         kDirectSound,
         {{u"A", u"Card 1/2"}, {u"B", u"Card 3/4"}, {u"C", u"Card 5/6"}, {u"D", u"Other"}},
         {},
         {u"A (0 in, 3 out): A B C |", u"D (0 in, 1 out): D |"}},
        {"a single shared word is not enough to group DirectSound texts, nor \"ch\"",
         kDirectSound,
         {{u"A", u"Card one"}, {u"B", u"Card two"}, {u"C", u"Card x ch"}, {u"D", u"Card y ch"}},
         {},
         {u"A (0 in, 1 out): A |", u"B (0 in, 1 out): B |", u"C (0 in, 1 out): C |", u"D (0 in, 1 out): D |"}},
        {"a word ending in a digit weighs two",
         kDirectSound,
         {{u"A", u"usb2 left"}, {u"B", u"usb2 right"}},
         {},
         {u"A (0 in, 2 out): A B |"}},
        {"equal names are kept whole",
         kDirectSound,
         {{u"Card 7", u"a"}},
         {{u"Card 7", u"b"}},
         {u"Card 7 (1 in, 1 out): Card 7 | Card 7"}},
    };
    for (const GroupingCase& c : cases)
    {
        std::vector<AudioDriverEntry> drivers;
        ASSERT_EQ(S_OK, BuildDriverChannelNames(c.driverModel, Records(c.driverModel, c.outputs),
                                                Records(c.driverModel, c.inputs), drivers))
            << c.what;
        const std::vector<std::u16string> got = Describe(drivers);
        // Stops the test on a count mismatch, because the loop below indexes both vectors with the
        // same i.
        ASSERT_EQ(c.expected.size(), got.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(Narrow(c.expected[i]), Narrow(got[i])) << c.what;
    }
}

TEST(AudioDriverGroupsTest, The130thGroupIsNotListed)
{
    std::vector<Device> outputs;
    std::vector<std::u16string> names;
    // Makes 131 distinct names by running through A to Z and then moving the second letter on: 0
    // gives "Card Aa", 26 gives "Card Ab" and 130 gives "Card Af".
    for (int i = 0; i < 131; ++i)
        names.push_back(u"Card " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                        std::u16string(1, static_cast<char16_t>(u'a' + i / 26)));
    // Runs only once names is complete: growing that vector could move its strings and leave the
    // c_str pointers taken here dangling.
    for (const std::u16string& n : names)
        outputs.push_back({n.c_str(), n.c_str()});
    std::vector<AudioDriverEntry> drivers;
    // Too many groups is not an error: the call still has to return S_OK with a shortened list.
    ASSERT_EQ(S_OK, BuildDriverChannelNames(kWdm, Records(kWdm, outputs), {}, drivers));
    ASSERT_EQ(static_cast<size_t>(kMaxAudioDrivers), drivers.size());
    // "Card Ye" comes from i = 128 (128 % 26 = 24 is Y, 128 / 26 = 4 is e), so the last driver
    // kept is the 129th.
    EXPECT_EQ(CString(u"Card Ye (0 in, 1 out)"), drivers.back().text);
}

TEST(AudioDriverGroupsTest, ATextOfManyWordsIsComparedOnItsFirst63)
{
    // 70 words; the two texts differ only after the 63rd word, so their first 63 agree.
    std::u16string common;
    // The trailing space separates the 63rd "w" from the seven words appended next.
    for (int i = 0; i < 63; ++i)
        common += u"w ";
    const std::u16string a = common + u"p q r s t u v";
    const std::u16string b = common + u"h i j k l m n";
    std::vector<AudioDriverEntry> drivers;
    ASSERT_EQ(S_OK, BuildDriverChannelNames(kDirectSound, Records(kDirectSound, {{a.c_str(), a.c_str()}}),
                                            Records(kDirectSound, {{b.c_str(), b.c_str()}}), drivers));
    ASSERT_EQ(1u, drivers.size());
    // The merged name is the input's first 63 words, all matching at the front.
    std::u16string expected;
    for (int i = 0; i < 63; ++i)
        expected += i ? u" w" : u"w";
    EXPECT_EQ(Narrow(expected + u" (1 in, 1 out)"), Narrow(drivers[0].text.Str()));

    // Grouping on a long key keeps going past the 63rd word too.
    drivers.clear();
    ASSERT_EQ(S_OK, BuildDriverChannelNames(kDirectSound,
                                            Records(kDirectSound, {{u"A", a.c_str()}, {u"B", b.c_str()}}), {}, drivers));
    // The names A and B share no word, so only the long driver texts can have joined these two
    // outputs.
    ASSERT_EQ(1u, drivers.size());
    EXPECT_EQ(2u, drivers[0].outputs.size());
}

TEST(AudioDriverGroupsTest, AnEightChannelWdmCardIsOneDriverWithFourOutputs)
{
    // Static storage keeps the characters behind the pointer passed to SetProgramFolderPath valid
    // after the test returns.
    static const std::u16string s_strFolder = WindowsPathFromHost(TestEnvironment::ScratchDir().c_str());
    SetProgramFolderPath(s_strFolder.c_str());
    GetAppConfig()->SetWDMOutput(u"");
    GetAppConfig()->SetWDMInput(u"");

    CVirtualSoundCard card;
    VirtualCardEndpoint out;
    out.name = u"Card";
    out.driverText = u"card0";
    out.hasProfile = TRUE;
    // Eight channels are expected to come back as four stereo outputs, 1/2 to 7/8.
    out.profile.MaxChannels = 8;
    card.AddOutput(out);
    VirtualCardEndpoint in;
    in.name = u"Card";
    in.driverText = u"card0";
    card.AddInput(in);
    VirtualCardEndpoint other;
    other.name = u"USB [Mic]";
    // A key other than card0 keeps this input out of the card's driver.
    other.driverText = u"usb1";
    card.AddInput(other);
    InstallVirtualCard(kVirtualCardWdm, &card);

    CStoppedTransport transport;
    // What each filter takes comes from the profile.
    CWDMAudio::SetProfilerPauses(0, 0);
    {
        // Profiling gets an instance of its own, destroyed before the next is built, so the four
        // pairs checked below must reach a fresh CWDMAudio. DeleteProfile comes first so that an
        // earlier profile does not stand in for this one.
        CWDMAudio wdm(&transport, GetAppConfig());
        ASSERT_EQ(S_OK, wdm.Initialize());
        wdm.DeleteProfile();
        ASSERT_EQ(S_OK, wdm.Profile());
    }
    {
        CWDMAudio wdm(&transport, GetAppConfig());
        // Any success code will do here, whereas the first instance had to return exactly S_OK.
        ASSERT_TRUE(SUCCEEDED(wdm.Initialize()));
        CAudioDeviceList outputs(kWdm);
        CAudioDeviceList inputs(kWdm);
        // The second argument picks the direction: 0 lists outputs, 1 lists inputs.
        ASSERT_EQ(S_OK, wdm.EnumDevices(&outputs, 0));
        ASSERT_EQ(S_OK, wdm.EnumDevices(&inputs, 1));
        std::vector<AudioDriverEntry> drivers;
        ASSERT_EQ(S_OK, BuildDriverChannelNames(kWdm, outputs.Records(), inputs.Records(), drivers));
        const std::vector<std::u16string> got = Describe(drivers);
        ASSERT_EQ(2u, got.size());
        EXPECT_EQ("Card (1 in, 4 out): Card: 8 ch.(1/2) Card: 8 ch.(3/4) Card: 8 ch.(5/6) Card: 8 ch.(7/8) | Card",
                  Narrow(got[0]));
        // Square brackets become parentheses in the driver's text, while the device's own name
        // keeps them.
        EXPECT_EQ("USB (Mic) (1 in, 0 out): | USB [Mic]", Narrow(got[1]));
        // Index 2 is the third pair, channels 5/6, and its InterleaveChoice matches that
        // zero-based position.
        EXPECT_EQ(2, drivers[0].outputs[2].profile.InterleaveChoice);
        wdm.Shutdown(0);
    }
    // The installed card is a local variable, so null replaces its address while the object still
    // exists.
    InstallVirtualCard(kVirtualCardWdm, nullptr);
}

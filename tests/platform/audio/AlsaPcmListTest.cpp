// The ALSA PCMs offered as devices: which, in what order, under what names.

#include "AlsaPcmList.h"
#include "AlsaTestConfig.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
    class AlsaPcmListTest : public testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            AlsaTestConfig::Install();
        }
    };

    // The pointer leads into the caller's vector, so it is good only while that vector lives and
    // is not changed. A name that is not listed gives null, which has to be ruled out before
    // reading through it.
    const CAlsaPcm* Find(const std::vector<CAlsaPcm>& list, const std::string& name)
    {
        auto it = std::find_if(list.begin(), list.end(), [&](const CAlsaPcm& pcm) { return pcm.name == name; });
        return it == list.end() ? nullptr : &*it;
    }
}

TEST_F(AlsaPcmListTest, NamesAreOfferedAndRankedAsAUserExpects)
{
    struct SCase
    {
        const char* name;
        bool offered;
        int rank;
    };
    // Lower ranks sort first. Rank 5 is the common last one: "null" is offered with it and "upmix"
    // is refused with it, so a rank alone does not tell whether a name is offered.
    const SCase cases[] = {
        {"default", true, 0},
        {"pipewire", true, 1},
        {"pulse", true, 2},
        {"jack", true, 3},
        {"hw:CARD=PCH,DEV=0", true, 4},
        {"plughw:CARD=PCH,DEV=0", true, 4},
        {"dmix:CARD=PCH,DEV=0", true, 5},
        {"sysdefault:CARD=PCH", true, 5},
        {"null", true, 5},
        {"front:CARD=PCH,DEV=0", false, 5},
        {"surround51:CARD=PCH,DEV=0", false, 5},
        {"iec958:CARD=PCH,DEV=0", false, 5},
        {"hdmi:CARD=HDMI,DEV=0", false, 5},
        {"samplerate", false, 5},
        {"speexrate_best", false, 5},
        {"lavrate_high", false, 5},
        {"upmix", false, 5},
        {"vdownmix", false, 5},
        {"plug", false, 5},
    };
    for (const SCase& c : cases)
    {
        EXPECT_EQ(c.offered, CAlsaPcmList::IsOffered(c.name)) << c.name;
        EXPECT_EQ(c.rank, CAlsaPcmList::RankOf(c.name)) << c.name;
    }
    // With true the name is wrapped in ALSA's plug conversion. A name with a comma needs the
    // quotes, since ALSA would otherwise take the part after the comma as a second argument of
    // plug.
    EXPECT_EQ("plug:jack", CAlsaPcmList::OpenName("jack", true));
    EXPECT_EQ("plug:'hw:0,0'", CAlsaPcmList::OpenName("hw:0,0", true));
    EXPECT_EQ("jack", CAlsaPcmList::OpenName("jack", false));
}

TEST_F(AlsaPcmListTest, ListsTheConfiguredPcmsWithTheirNamesAndWhatTheyOffer)
{
    const std::vector<CAlsaPcm> list = CAlsaPcmList::Build();
    ASSERT_FALSE(list.empty());
    EXPECT_EQ("default", list.front().name);  // a new user's output comes first
    EXPECT_EQ(u"Test default output (default)", list.front().friendlyName);

    const CAlsaPcm* file = Find(list, "morvane_file");
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(u"Test file PCM (morvane_file)", file->friendlyName);
    EXPECT_EQ("morvane_file", file->hardwareId);  // no card: the PCM's own name
    EXPECT_FALSE(file->isHw);
    EXPECT_EQ("FILE", file->typeName);
    EXPECT_TRUE(file->render.present);
    EXPECT_TRUE(file->capture.present);
    EXPECT_FALSE(file->render.viaPlug);
    EXPECT_TRUE(file->render.formats & ALSA_FORMAT_S16);
    // The range has to enclose 44100 to 96000, so its lower end is checked from above and its
    // upper end from below.
    EXPECT_LE(file->render.rateMin, 44100u);
    EXPECT_GE(file->render.rateMax, 96000u);
    EXPECT_GE(file->render.channelsMax, 2u);

    const CAlsaPcm* fault = Find(list, "morvane_fault");
    ASSERT_NE(nullptr, fault);
    // An exact match, not a mask test as for the file PCM: one format more or less fails.
    EXPECT_EQ(ALSA_FORMAT_INTEGER, fault->render.formats);
    for (const CAlsaPcm& pcm : list)
    {
        EXPECT_TRUE(CAlsaPcmList::IsOffered(pcm.name)) << pcm.name;
        EXPECT_TRUE(pcm.render.present || pcm.capture.present) << pcm.name;
    }
    // The ranks never go down along the list.
    for (size_t i = 1; i < list.size(); ++i)
        EXPECT_LE(CAlsaPcmList::RankOf(list[i - 1].name), CAlsaPcmList::RankOf(list[i].name)) << list[i].name;
}

TEST_F(AlsaPcmListTest, APcmThatCannotBeOpenedIsLeftOut)
{
    AlsaTestConfig::SetFault("busy");
    const std::vector<CAlsaPcm> list = CAlsaPcmList::Build();
    // Cleared straight after the list is built, because this fixture has no TearDown to do it and
    // a fault left set would carry over into later tests.
    AlsaTestConfig::SetFault("");
    EXPECT_EQ(nullptr, Find(list, "morvane_fault"));
    EXPECT_NE(nullptr, Find(list, "morvane_file"));
}

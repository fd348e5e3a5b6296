/*
 * Checks the recently-used lists for patches, synths, effects and nivo entries, both in memory and
 * through the registry. Adding puts an entry at order 0, and the getters fill a map from order to
 * entry, which Patches flattens for comparison. The later tests save with one manager and load
 * with another, or write damaged values by hand before loading. The fixture calls ClearMakerKeys
 * around each test, so that lists do not carry over from one into the next.
 */
#include "CMRUManager.h"
#include "AppProfile.h"
#include "CRegKeyBase.h"
#include "CoreTestPaths.h"

#include <gtest/gtest.h>

#include <vector>

using namespace CoreTestPaths;

namespace
{
GUID MakeGuid(BYTE n)
{
    // The number goes into two fields, so ids from different n differ in both.
    return GUID{0x10000000u + n, 0x1234, 0x5678, {n, 2, 3, 4, 5, 6, 7, 8}};
}

// Also checks that the order keys run 0, 1, 2 without a gap, which the flattened vector could no
// longer show.
std::vector<CString> Patches(const CMRUManager& mru)
{
    std::map<LONG, CString> map;
    EXPECT_EQ(S_OK, mru.GetPatches(&map));
    std::vector<CString> names;
    LONG nExpected = 0;
    for (const auto& entry : map)
    {
        EXPECT_EQ(nExpected++, entry.first);
        names.push_back(entry.second);
    }
    return names;
}

std::vector<CString> Names(std::initializer_list<const char16_t*> names)
{
    std::vector<CString> result;
    for (const char16_t* name : names)
        result.emplace_back(name);
    return result;
}

class MruListsTest : public ::testing::Test
{
protected:
    void SetUp() override { ClearMakerKeys(); }
    void TearDown() override { ClearMakerKeys(); }
};
}  // namespace

TEST_F(MruListsTest, KeepsTheFiveMostRecentEntriesMostRecentFirst)
{
    CMRUManager mru;
    // Six names for five places: "A", the oldest, drops out.
    for (const char16_t* name : {u"A", u"B", u"C", u"D", u"E", u"F"})
        ASSERT_EQ(S_OK, mru.AddPatch(name));
    EXPECT_EQ(Names({u"F", u"E", u"D", u"C", u"B"}), Patches(mru));
    mru.AddPatch(u"C");
    EXPECT_EQ(Names({u"C", u"F", u"E", u"D", u"B"}), Patches(mru));
    mru.AddPatch(u"b");  // same entry regardless of case; the name stays as first written
    EXPECT_EQ(Names({u"B", u"C", u"F", u"E", u"D"}), Patches(mru));

    // Effects with different class ids are two entries although both names are empty.
    mru.AddFx(MakeGuid(1));
    mru.AddFx(MakeGuid(2));
    mru.AddFx(MakeGuid(1));
    std::map<LONG, CMRUManager::Entry> fx;
    // The list has effect 1 at order 0 and effect 2 at order 1; order 0 is taken beforehand, so
    // only effect 2 gets in.
    fx[0] = CMRUManager::Entry{CString(u"kept"), GUID_NULL};
    ASSERT_EQ(S_OK, mru.GetFx(&fx));
    ASSERT_EQ(2u, fx.size());
    EXPECT_EQ(CString(u"kept"), fx[0].strName);  // an order already present stays
    EXPECT_TRUE(IsEqualGUID(MakeGuid(2), fx[1].clsid));
    EXPECT_EQ(E_INVALIDARG, mru.GetSynths(nullptr));
    EXPECT_EQ(E_INVALIDARG, mru.GetPatches(nullptr));
}

TEST_F(MruListsTest, ListsSurviveARestart)
{
    {
        CMRUManager mru;
        ASSERT_EQ(S_OK, mru.Load());
        // A manager loads once; a second Load is refused.
        EXPECT_EQ(E_UNEXPECTED, mru.Load());
        mru.AddPatch(u"Old Chain");
        mru.AddPatch(u"Bass Chain");
        mru.AddSynth(MakeGuid(7), u"Groove Player");
        mru.AddSynth(MakeGuid(7), u"Other Name");  // same class, other name: a second entry
        mru.AddFx(MakeGuid(3));
        mru.AddNivo(MakeGuid(4));
        ASSERT_EQ(S_OK, mru.Save());
        // Nothing changed since the last Save, so there is nothing to write.
        EXPECT_EQ(S_FALSE, mru.Save());
    }
    CMRUManager mru;
    ASSERT_EQ(S_OK, mru.Load());
    EXPECT_EQ(Names({u"Bass Chain", u"Old Chain"}), Patches(mru));
    std::map<LONG, CMRUManager::Entry> synths, fx, nivo;
    mru.GetSynths(&synths);
    mru.GetFx(&fx);
    mru.GetNivo(&nivo);
    ASSERT_EQ(2u, synths.size());
    EXPECT_EQ(CString(u"Other Name"), synths[0].strName);
    EXPECT_EQ(CString(u"Groove Player"), synths[1].strName);
    EXPECT_TRUE(IsEqualGUID(MakeGuid(7), synths[1].clsid));
    ASSERT_EQ(1u, fx.size());
    EXPECT_TRUE(IsEqualGUID(MakeGuid(3), fx[0].clsid));
    ASSERT_EQ(1u, nivo.size());
    EXPECT_TRUE(IsEqualGUID(MakeGuid(4), nivo[0].clsid));
}

TEST_F(MruListsTest, DamagedStoredValuesAreSkippedOrEndTheirList)
{
    // Patches: a missing "1" ends the list after "0".
    WriteAppProfileString(u"MRUPatch", u"0", u"First");
    WriteAppProfileString(u"MRUPatch", u"2", u"Third");
    {
        CRegKeyBase key(GetAppRegistryKeyPath(), u"MRUSynth", TRUE, CRegKeyBase::kRootCurrentUser);
        // "0": a null class id (skipped); "1": a good entry; "2": a string (skipped);
        // "3": a name count larger than the data (ends the list); "4": a good entry, not read.
        BYTE nullEntry[16 + 4 + 2] = {};
        // Stored layout: 16 bytes of class id, a 4-byte name count with its low byte at 16, then
        // the name from byte 20. The count includes the terminator, so 2 means "N" plus zero.
        nullEntry[16] = 2;
        nullEntry[20] = 'N';
        key.WriteBinary(u"0", nullEntry, sizeof(nullEntry));
        GUID good = MakeGuid(9);
        BYTE goodEntry[16 + 4 + 3] = {};
        memcpy(goodEntry, &good, 16);
        goodEntry[16] = 3;
        goodEntry[20] = 'S';
        goodEntry[21] = 'y';
        key.WriteBinary(u"1", goodEntry, sizeof(goodEntry));
        key.WriteString(u"2", u"not binary");
        BYTE damaged[16 + 4 + 1] = {};
        // A nonzero id keeps this from being skipped as a null one; the count of 200 against one
        // name byte is what ends the list.
        damaged[0] = 1;
        damaged[16] = 200;
        key.WriteBinary(u"3", damaged, sizeof(damaged));
        GUID later = MakeGuid(10);
        memcpy(goodEntry, &later, 16);
        key.WriteBinary(u"4", goodEntry, sizeof(goodEntry));
    }
    CMRUManager mru;
    ASSERT_EQ(S_OK, mru.Load());
    EXPECT_EQ(Names({u"First"}), Patches(mru));
    std::map<LONG, CMRUManager::Entry> synths;
    mru.GetSynths(&synths);
    ASSERT_EQ(1u, synths.size());
    // The entry keeps the order of its value name, 1; the skipped "0" does not move it up.
    EXPECT_EQ(CString(u"Sy"), synths[1].strName);
    EXPECT_TRUE(IsEqualGUID(MakeGuid(9), synths[1].clsid));
}

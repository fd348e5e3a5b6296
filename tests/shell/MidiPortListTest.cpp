// The MIDI ports dialog's active list: insertion before the ReWire panel's virtual port, the
// moves that do nothing at the ends, removal, renumbered entry texts, and OK's check against
// the open ports.

#include "CMidiPortsDlg.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
const int kVirtual = 4;  // four devices: the virtual port is id 4

std::vector<CString> Texts(const std::vector<int>& active)
{
    const CString names[] = {u"In A", u"In B", u"", u"In D", u"ReWire MIDI Input"};
    std::vector<CString> texts;
    for (size_t i = 0; i < active.size(); ++i)
        texts.push_back(CMidiPortsDlg::FormatActiveEntry(static_cast<int>(i) + 1, names[active[i]]));
    return texts;
}
}  // namespace

TEST(MidiPortList, EntriesGoInBeforeTheVirtualPortWhichStaysLast)
{
    std::vector<int> active{kVirtual};
    EXPECT_EQ(0, CMidiPortsDlg::InsertActive(active, -1, 1, kVirtual));
    EXPECT_EQ(1, CMidiPortsDlg::InsertActive(active, 7, 3, kVirtual));
    EXPECT_EQ(0, CMidiPortsDlg::InsertActive(active, 0, 0, kVirtual));
    EXPECT_EQ((std::vector<int>{0, 1, 3, kVirtual}), active);
    // Without a virtual port the end is the end.
    std::vector<int> plain{2};
    EXPECT_EQ(1, CMidiPortsDlg::InsertActive(plain, -1, 0, -1));
    EXPECT_EQ((std::vector<int>{2, 0}), plain);
}

TEST(MidiPortList, MovesAtTheEndsAndPastTheVirtualPortDoNothing)
{
    std::vector<int> active{0, 1, 3, kVirtual};
    EXPECT_EQ(-1, CMidiPortsDlg::MoveUp(active, 0, kVirtual));
    EXPECT_EQ(-1, CMidiPortsDlg::MoveDown(active, 2, kVirtual));  // the last real entry
    EXPECT_EQ(-1, CMidiPortsDlg::MoveUp(active, 3, kVirtual));    // the virtual port itself
    EXPECT_EQ(-1, CMidiPortsDlg::MoveDown(active, 3, kVirtual));
    EXPECT_EQ((std::vector<int>{0, 1, 3, kVirtual}), active);
    EXPECT_EQ(1, CMidiPortsDlg::MoveUp(active, 2, kVirtual));
    EXPECT_EQ((std::vector<int>{0, 3, 1, kVirtual}), active);
    EXPECT_EQ(1, CMidiPortsDlg::MoveDown(active, 0, kVirtual));
    EXPECT_EQ((std::vector<int>{3, 0, 1, kVirtual}), active);
    std::vector<int> plain{0, 1};
    EXPECT_EQ(-1, CMidiPortsDlg::MoveDown(plain, 1, -1));
    EXPECT_EQ(0, CMidiPortsDlg::MoveUp(plain, 1, -1));
}

TEST(MidiPortList, RemovingTheSecondOfThreeRenumbersTheThird)
{
    std::vector<int> active{0, 1, 3, kVirtual};
    EXPECT_EQ((std::vector<CString>{u"Port 1 (In A)", u"Port 2 (In B)", u"Port 3 (In D)", u"Port 4 (ReWire MIDI Input)"}),
              Texts(active));
    ASSERT_TRUE(CMidiPortsDlg::CanRemove(active, 1, kVirtual));
    EXPECT_FALSE(CMidiPortsDlg::CanRemove(active, 3, kVirtual));
    EXPECT_FALSE(CMidiPortsDlg::CanRemove(active, 4, kVirtual));
    EXPECT_FALSE(CMidiPortsDlg::CanRemove(active, -1, kVirtual));
    active.erase(active.begin() + 1);
    EXPECT_EQ(u"Port 2 (In D)", Texts(active)[1]);
    // A device whose name cannot be read.
    EXPECT_EQ(u"Port 1 (Unavailable)", Texts({2})[0]);
}

TEST(MidiPortList, OkReopensOnlyWhenTheListDiffersFromTheOpenPorts)
{
    EXPECT_TRUE(CMidiPortsDlg::SameAsOpen({0, 1}, {0, 1}));
    EXPECT_FALSE(CMidiPortsDlg::SameAsOpen({1, 0}, {0, 1}));
    EXPECT_FALSE(CMidiPortsDlg::SameAsOpen({0}, {0, 1}));
    EXPECT_TRUE(CMidiPortsDlg::SameAsOpen({}, {}));
}

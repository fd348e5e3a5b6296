/*
 * Checks the address that CMvDocTemplate::BuildPlugInInfoAddress makes from parallel lists of
 * plug-in names and class ids. The fixture makes the resource library MFC's resource source around
 * each test. The tests then look for numbered CLSID_n and NAME_n pairs in the result, first for
 * the escaping of names and then for the limit on entries.
 */
#include "CMorvaApp.h"
#include "CMvDocTemplate.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    // {11111111-2222-3333-4444-555555555555} and the same with the last byte n.
    CLSID ClassId(BYTE n)
    {
        return {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, n}};
    }

    // The resources come from the resource library, as in the program.
    class PlugInReport : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_hResources = LoadLibrary(u"JovResMv2.dll");
            ASSERT_NE(nullptr, m_hResources);
            m_hPrevious = AfxGetResourceHandle();
            AfxSetResourceHandle(m_hResources);
        }
        void TearDown() override
        {
            // The previous handle goes back before the library is freed, so MFC is not left
            // holding the handle of an unloaded module.
            AfxSetResourceHandle(m_hPrevious);
            FreeLibrary(m_hResources);
        }
        HINSTANCE m_hResources = nullptr;
        HINSTANCE m_hPrevious = nullptr;
    };
}

TEST_F(PlugInReport, TheAddressNamesEachPlugInWithItsNamePercentEncoded)
{
    const CString strBase = u"https://www.quillane-music.example/Owners/GetPlugin.asp?";
    struct
    {
        std::vector<CString> names;
        CString query;
    } cases[] = {
        {{u"Reverb"}, u"CLSID_1=11111111-2222-3333-4444-555555555501&NAME_1=Reverb"},
        // A name cannot end its field, add a field or carry a space or quote into the address.
        {{u"A&B=C D", u"x\"y;rm -rf"},
         u"CLSID_1=11111111-2222-3333-4444-555555555501&NAME_1=A%26B%3DC%20D&"
         u"CLSID_2=11111111-2222-3333-4444-555555555502&NAME_2=x%22y%3Brm%20-rf"},
        // Beyond ASCII: the name's UTF-8 bytes.
        {{u"\u00C9cho"}, u"CLSID_1=11111111-2222-3333-4444-555555555501&NAME_1=%C3%89cho"},
        {{}, u""},
    };
    for (const auto& c : cases)
    {
        std::vector<CLSID> ids;
        // Ids count from 1 to match the field numbers: the second name gets the id ending in 02,
        // expected as CLSID_2.
        for (size_t i = 0; i < c.names.size(); ++i)
            ids.push_back(ClassId(static_cast<BYTE>(i + 1)));
        const CString strAddress = CMvDocTemplate::BuildPlugInInfoAddress(c.names, ids);
        // With no plug-ins the whole address must be empty, not the base with an empty query.
        EXPECT_EQ(c.query.IsEmpty() ? CString() : strBase + c.query, strAddress) << ToUtf8(strAddress);
    }
}

TEST_F(PlugInReport, AtMostTwentyFiveEntriesGoIntoTheAddress)
{
    std::vector<CString> names;
    std::vector<CLSID> ids;
    for (int i = 0; i < 30; ++i)
    {
        names.push_back(u"P");
        ids.push_back(ClassId(static_cast<BYTE>(i)));
    }
    const CString strAddress = CMvDocTemplate::BuildPlugInInfoAddress(names, ids);
    // Thirty entries go in, so both sides of the limit show: entry 25 has its NAME field, while
    // entry 26 lacks even the CLSID that starts a pair.
    EXPECT_NE(-1, strAddress.Find(u"NAME_25=P"));
    EXPECT_EQ(-1, strAddress.Find(u"CLSID_26="));
}

// The instruments and their name lists: named after the device's event channels when it opens,
// note lists filled from the library on first read.

#include "CTethraInstrument.h"
#include "CTethraNameList.h"
#include "ComApi.h"
#include "TethraStreamingTest.h"

#include <cstring>

using namespace tethratest;

namespace
{
// Reads names the way a host does, from instruments and from the lists they hand out, before a
// device is opened, while it is open and after the filter is gone. Opening the device picks an
// event bus and names the instruments after its channels; a note list stays unfilled until it is
// first read, which the test library's call counter makes visible. Lists are reference counted and
// can outlive the filter, so the tests release every list they obtain. The test library is
// declared before the filter in each test and is therefore destroyed after it.
std::string NameOf(INivoInstrument* pInstrument)
{
    char name[64] = {};
    pInstrument->GetName(name, 64);
    return name;
}

// Gets the list for bank 0, patch 0 and trades it for its second interface. The query adds a
// reference of its own, so the first one is released here and the caller has to release the one
// returned.
INivoNameList2* Notes(Tethra::CTethraFilter* pFilter, int channel)
{
    INivoNameList* pList = nullptr;
    pFilter->GetInstrument(channel)->GetNoteNames(0, 0, &pList);
    INivoNameList2* pList2 = nullptr;
    pList->QueryInterface(IID_INivoNameList2, reinterpret_cast<void**>(&pList2));
    pList->Release();
    return pList2;
}
} // namespace

TEST(TethraNames, BeforeADeviceOpensEveryInstrumentIsReWireWithEmptyLists)
{
    CTestReWire rewire;
    FilterRef filter;
    ASSERT_EQ(filter.hr, S_OK);
    for (int channel = 0; channel < 16; ++channel)
        EXPECT_EQ(NameOf(filter->GetInstrument(channel)), "ReWire") << channel;
    INivoInstrument* pInstrument = filter->GetInstrument(0);
    struct ListCase
    {
        const char* what;
        HRESULT (*get)(INivoInstrument*, INivoNameList**);
        LONG capacity;
    };
    const ListCase lists[] = {
        {"patches", [](INivoInstrument* p, INivoNameList** pp) { return p->GetPatchNames(0, pp); }, 128},
        {"notes", [](INivoInstrument* p, INivoNameList** pp) { return p->GetNoteNames(-1, 5, pp); }, 128},
        {"controllers", [](INivoInstrument* p, INivoNameList** pp) { return p->GetControllerNames(pp); }, 128},
        {"RPNs", [](INivoInstrument* p, INivoNameList** pp) { return p->GetRpnNames(pp); }, 16383},
        {"NRPNs", [](INivoInstrument* p, INivoNameList** pp) { return p->GetNrpnNames(pp); }, 16383},
    };
    for (const ListCase& c : lists)
    {
        INivoNameList* pList = nullptr;
        ASSERT_EQ(c.get(pInstrument, &pList), S_OK) << c.what;
        LONG capacity = 0;
        pList->GetSize(&capacity);
        EXPECT_EQ(capacity, c.capacity) << c.what;
        char title[64];
        ASSERT_EQ(pList->GetTitle(title, 64), S_OK);
        EXPECT_STREQ(title, "ReWire") << c.what; // the bare instrument name
        INivoNameList2* pList2 = nullptr;
        ASSERT_EQ(pList->QueryInterface(IID_INivoNameList2, reinterpret_cast<void**>(&pList2)), S_OK);
        // Starts at -1 so that the 0 expected below must have been written by the call.
        LONG count = -1;
        pList2->GetEntryCount(&count);
        EXPECT_EQ(count, 0) << c.what;
        pList2->Release();
        pList->Release();
    }
}

TEST(TethraNames, InstrumentQueriesCheckTheirRanges)
{
    CTestReWire rewire;
    FilterRef filter;
    INivoInstrument* p = filter->GetInstrument(0);
    // Banks run from -1 to 16383 and patches from -1 to 127. The first three rows are inside these
    // limits and get S_FALSE, a plain no; the other three are one step outside and get
    // E_INVALIDARG.
    struct Case
    {
        LONG bank, patch;
        HRESULT has, valid;
    };
    const Case cases[] = {
        {0, 0, S_FALSE, S_FALSE},         {-1, -1, S_FALSE, S_FALSE},        {16383, 127, S_FALSE, S_FALSE},
        {16384, 0, E_INVALIDARG, E_INVALIDARG}, {0, 128, E_INVALIDARG, E_INVALIDARG}, {-2, 0, E_INVALIDARG, E_INVALIDARG},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(p->HasPatch(c.bank, c.patch), c.has) << c.bank << " " << c.patch;
        EXPECT_EQ(p->IsPatchValid(c.bank, c.patch), c.valid) << c.bank << " " << c.patch;
    }
    INivoNameList* pList = nullptr;
    EXPECT_EQ(p->GetPatchNames(16384, &pList), E_INVALIDARG);
    EXPECT_EQ(p->GetNoteNames(-2, 0, &pList), E_INVALIDARG);
    EXPECT_EQ(p->GetControllerNames(nullptr), E_POINTER);
    // An instrument's name is never cut here: six letters and the terminator need 7, and a length
    // of 6 fails. The name lists further down shorten their text instead.
    char name[7];
    EXPECT_EQ(p->GetName(name, 6), E_POINTER); // "ReWire" needs 7
    EXPECT_EQ(p->GetName(nullptr, 64), E_POINTER);
    EXPECT_EQ(p->GetName(name, 7), S_OK);
    // The filter allocates the array and the caller frees it with CoTaskMemFree.
    LONG* pBanks = nullptr;
    LONG count = 0;
    ASSERT_EQ(filter->GetBanks(&pBanks, &count), S_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(pBanks[0], 0);
    CoTaskMemFree(pBanks);
    EXPECT_EQ(p->GetBanks(nullptr, &count), E_POINTER);
}

TEST(TethraNames, TheFirstEventBusNamesTheChannelsAndItsNotesComeOnFirstRead)
{
    CTestReWire rewire;
    FilterRef filter;
    ASSERT_EQ(filter->SelectDevice("Tethra Test Synth"), S_OK);
    ASSERT_EQ(filter->OpenDevice(), S_OK);
    EXPECT_EQ(filter->GetEventBus(), 2); // of buses 2 and 5
    EXPECT_EQ(NameOf(filter->GetInstrument(0)), "Drums");
    EXPECT_EQ(NameOf(filter->GetInstrument(1)), "Bass");
    EXPECT_EQ(NameOf(filter->GetInstrument(2)), ""); // a channel the bus does not use
    INivoNameList2* pNotes = Notes(filter.get(), 0);
    // Getting the list and its second interface must not query the library; the counter moves only
    // when entries are read.
    EXPECT_EQ(rewire.Counts(kTestSynth).lNoteInfo, 0); // not before the first read
    char title[64];
    pNotes->GetTitle(title, 64);
    EXPECT_STREQ(title, "Drums");
    LONG count = 0;
    ASSERT_EQ(pNotes->GetEntryCount(&count), S_OK);
    // The channel uses notes 36, 38 and 40, but 40 has no name and does not become an entry: three
    // queries, two entries.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(rewire.Counts(kTestSynth).lNoteInfo, 3); // the three notes the channel uses
    // GetName checks the range and gives an empty text for a note without a name. GetNameOf looks
    // for an entry and answers S_FALSE when there is none, even for 128 and -1.
    struct Case
    {
        LONG note;
        HRESULT at, find;
        const char* name;
    };
    const Case cases[] = {
        {36, S_OK, S_OK, "Kick"}, {38, S_OK, S_OK, "Snare"}, {40, S_OK, S_FALSE, ""}, // used without a name
        {0, S_OK, S_FALSE, ""},   {128, E_INVALIDARG, S_FALSE, nullptr},               {-1, E_INVALIDARG, S_FALSE, nullptr},
    };
    for (const Case& c : cases)
    {
        char name[32];
        // The mark shows that a note without a name really gets an empty text written, rather than
        // an untouched buffer.
        std::strcpy(name, "?");
        EXPECT_EQ(pNotes->GetName(c.note, name, 32), c.at) << c.note;
        if (c.name != nullptr)
        {
            EXPECT_STREQ(name, c.name) << c.note;
        }
        EXPECT_EQ(pNotes->GetNameOf(c.note, name, 32), c.find) << c.note;
    }
    // Enumeration in number order.
    POSITION position = nullptr;
    ASSERT_EQ(pNotes->GetFirst(&position), S_OK);
    std::vector<std::pair<LONG, std::string>> names;
    LONG number = 0;
    char name[32];
    // The loop ends at the first result other than S_OK. Note 40 is used but does not appear,
    // because only entries are walked.
    while (pNotes->GetNext(&position, &number, name, 32) == S_OK)
        names.emplace_back(number, name);
    EXPECT_EQ(names, (std::vector<std::pair<LONG, std::string>>{{36, "Kick"}, {38, "Snare"}}));
    // Copies are cut to the buffer; lengths of 0 or less are refused.
    EXPECT_EQ(pNotes->GetName(36, name, 3), S_OK);
    EXPECT_STREQ(name, "Ki");
    EXPECT_EQ(pNotes->GetName(36, name, 0), E_INVALIDARG);
    EXPECT_EQ(pNotes->GetNameOf(36, name, -1), E_INVALIDARG);
    EXPECT_EQ(pNotes->GetTitle(name, 0), E_INVALIDARG);
    EXPECT_EQ(pNotes->GetName(36, nullptr, 8), E_POINTER);
    EXPECT_EQ(rewire.Counts(kTestSynth).lNoteInfo, 3); // filled once
    // Controllers: the list is bound but no names are taken from the device.
    INivoNameList* pControllers = nullptr;
    filter->GetInstrument(0)->GetControllerNames(&pControllers);
    LONG size = 0;
    pControllers->GetSize(&size);
    EXPECT_EQ(size, 128);
    pControllers->GetName(7, name, 32);
    EXPECT_STREQ(name, "");
    pControllers->Release();

    // A list that outlives the system does not reach the library.
    filter->CloseDevice(0);
    filter.Reset();
    // The list is still alive through the reference held here. It is bound once more, so that the
    // read below is tried with the filter already gone; it must fail without a single library
    // call.
    static_cast<Tethra::CTethraNameList*>(pNotes)->BindToDevice(0x100, 2, 0);
    EXPECT_EQ(pNotes->GetEntryCount(&count), E_FAIL);
    EXPECT_EQ(rewire.CallsAfterClose(), 0);
    pNotes->Release();
}

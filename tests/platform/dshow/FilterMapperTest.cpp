// The filter mapper (registration through both interfaces, the search, the records in the
// registry store), the kit's filter setup and self-registration, a server's own kit state, and
// graph events and reconnections asked of a graph.

#include "KitTestFilters.h"
#include "CFilterRegistry.h"
#include "RecordingGraph.h"
#include "WinReg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kittest;

namespace
{
// {6B1D0C11-5E22-4A33-8B44-0C55D66E7F01}, ...02, ...03
DEFINE_GUID(CLSID_MapperTestA, 0x6B1D0C11, 0x5E22, 0x4A33, 0x8B, 0x44, 0x0C, 0x55, 0xD6, 0x6E, 0x7F, 0x01);
DEFINE_GUID(CLSID_MapperTestB, 0x6B1D0C11, 0x5E22, 0x4A33, 0x8B, 0x44, 0x0C, 0x55, 0xD6, 0x6E, 0x7F, 0x02);
DEFINE_GUID(CLSID_MapperTestC, 0x6B1D0C11, 0x5E22, 0x4A33, 0x8B, 0x44, 0x0C, 0x55, 0xD6, 0x6E, 0x7F, 0x03);
// A major type of its own keeps filter C out of every search for audio.
DEFINE_GUID(MEDIATYPE_Other, 0x6B1D0C11, 0x5E22, 0x4A33, 0x8B, 0x44, 0x0C, 0x55, 0xD6, 0x6E, 0x7F, 0x10);

const REGPINTYPES kAudioAny = {&MEDIATYPE_Audio, &GUID_NULL};
const REGPINTYPES kOther = {&MEDIATYPE_Other, &GUID_NULL};
// The four flags of each pin are, in order, rendered, output, zero instances allowed and many
// instances allowed.
const AMOVIESETUP_PIN kAudioPins[] = {
    {u"Input", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kAudioAny},
    {u"Output", FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kAudioAny},
};
// This input is the only pin in the setup data marked as rendered, which is what the search for
// rendered inputs relies on.
const AMOVIESETUP_PIN kOtherPins[] = {
    {u"In", TRUE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kOther},
    {u"Out", FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kOther},
};
const AMOVIESETUP_FILTER kSetupA = {&CLSID_MapperTestA, u"Mapper Test A", MERIT_NORMAL, 2, kAudioPins};
// The lowest merit of the three: a search with a floor of MERIT_UNLIKELY passes over this filter,
// while a floor of 0 lets it in.
const AMOVIESETUP_FILTER kSetupB = {&CLSID_MapperTestB, u"Mapper Test B", MERIT_DO_NOT_USE, 2, kAudioPins};
const AMOVIESETUP_FILTER kSetupC = {&CLSID_MapperTestC, u"Mapper Test C", MERIT_PREFERRED, 2, kOtherPins};

struct Found
{
    CLSID clsid;
    std::u16string name;
};

// Every filter the search gives, freeing each record and name as the caller must.
std::vector<Found> Search(IFilterMapper* pMapper, DWORD dwMerit, BOOL bInput, REFGUID inMajor, BOOL bRender, BOOL bOutput,
                          REFGUID outMajor)
{
    // The entries are copies, so they stay valid after the enumerator's memory is freed below.
    std::vector<Found> found;
    IEnumRegFilters* pEnum = nullptr;
    EXPECT_EQ(S_OK, pMapper->EnumMatchingFilters(&pEnum, dwMerit, bInput, inMajor, GUID_NULL, bRender, bOutput, outMajor,
                                                 GUID_NULL));
    // EXPECT does not stop the function, so a failed search returns an empty list here instead of
    // going on with a null enumerator.
    if (pEnum == nullptr)
        return found;
    // One call to Next fetches at most 16 records; a store with more matches would be cut off at
    // that number.
    REGFILTER* apFilters[16] = {};
    ULONG cFetched = 0;
    pEnum->Next(16, apFilters, &cFetched);
    for (ULONG i = 0; i < cFetched; ++i)
    {
        found.push_back({apFilters[i]->Clsid, apFilters[i]->Name});
        // The name is a block of its own and has to go first, while the record that points to it
        // still exists.
        CoTaskMemFree(apFilters[i]->Name);
        CoTaskMemFree(apFilters[i]);
    }
    EXPECT_EQ(0u, pEnum->Release());
    return found;
}

// Returns a reference the caller must release, or null on failure. ASSERT macros cannot be used in
// a function that returns a value, so each caller checks the pointer itself.
template <class T>
T* CreateMapper(REFCLSID clsid)
{
    T* p = nullptr;
    EXPECT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(T), reinterpret_cast<void**>(&p)));
    return p;
}

DWORD ReadDword(LPCWSTR pszKey, LPCWSTR pszValue)
{
    HKEY hKey = nullptr;
    // This value is returned when the key or the value is missing. It equals none of the numbers
    // the tests expect, so a missing entry fails the comparison.
    DWORD value = 0xFFFFFFFF;
    DWORD cb = sizeof(value);
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, pszKey, 0, KEY_READ, &hKey) == ERROR_SUCCESS)
    {
        RegQueryValueEx(hKey, pszValue, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &cb);
        RegCloseKey(hKey);
    }
    return value;
}
} // namespace

TEST(FilterMapper, RecordsFromBothInterfacesAreFoundByTypeAndMeritHighestFirst)
{
    IFilterMapper2* pMapper2 = CreateMapper<IFilterMapper2>(CLSID_FilterMapper2);
    IFilterMapper* pMapper = CreateMapper<IFilterMapper>(CLSID_FilterMapper);
    ASSERT_NE(nullptr, pMapper2);
    ASSERT_NE(nullptr, pMapper);
    // The filters are registered in rising order of merit, B, A, then C, so a highest-first result
    // cannot come from merely keeping the order of registration.
    ASSERT_EQ(S_OK, AMovieSetupRegisterFilter2(&kSetupB, pMapper2, TRUE));
    ASSERT_EQ(S_OK, AMovieSetupRegisterFilter2(&kSetupA, pMapper2, TRUE));
    // C goes in through the older interface and the other two through the newer one, yet the
    // searches below must find all three.
    ASSERT_EQ(S_OK, AMovieSetupRegisterFilter(&kSetupC, pMapper, TRUE));

    // The record in the store, as the layout says.
    EXPECT_EQ(DWORD(MERIT_NORMAL), ReadDword(u"Filter\\{6B1D0C11-5E22-4A33-8B44-0C55D66E7F01}", u"Merit"));
    // Pins are numbered from zero, so key 1 is the second entry of kAudioPins, the output, and its
    // direction is stored as 1.
    EXPECT_EQ(1u, ReadDword(u"Filter\\{6B1D0C11-5E22-4A33-8B44-0C55D66E7F01}\\Pins\\1", u"Direction"));
    CFilterRecord record;
    ASSERT_EQ(S_OK, CFilterRegistry::Read(CLSID_MapperTestA, &record));
    EXPECT_EQ(u"Mapper Test A", record.name);
    // The setup data names no category, and the record still carries the legacy one. A record made
    // through the older interface has GUID_NULL there instead, as the next test checks.
    EXPECT_EQ(CLSID_LegacyAmFilterCategory, record.category);
    ASSERT_EQ(2u, record.pins.size());
    EXPECT_EQ(u"Input", record.pins[0].name);
    EXPECT_FALSE(record.pins[0].bOutput);
    EXPECT_TRUE(record.pins[1].bOutput);
    ASSERT_EQ(1u, record.pins[1].types.size());
    EXPECT_EQ(MEDIATYPE_Audio, record.pins[1].types[0].major);
    EXPECT_EQ(GUID_NULL, record.pins[1].types[0].minor);

    // Audio in and out, any merit: A (normal) before B (do not use); C has other types.
    std::vector<Found> audio = Search(pMapper, 0, TRUE, MEDIATYPE_Audio, FALSE, TRUE, MEDIATYPE_Audio);
    ASSERT_EQ(2u, audio.size());
    EXPECT_EQ(CLSID_MapperTestA, audio[0].clsid);
    EXPECT_EQ(u"Mapper Test A", audio[0].name);
    EXPECT_EQ(CLSID_MapperTestB, audio[1].clsid);
    // A merit floor leaves B out; a rendered input only C; no conditions all three, C first.
    EXPECT_EQ(1u, Search(pMapper, MERIT_UNLIKELY, TRUE, MEDIATYPE_Audio, FALSE, TRUE, MEDIATYPE_Audio).size());
    // The input's major type is GUID_NULL, which sets no condition on the type, so the rendered
    // flag alone decides.
    std::vector<Found> rendered = Search(pMapper, 0, TRUE, GUID_NULL, TRUE, FALSE, GUID_NULL);
    ASSERT_EQ(1u, rendered.size());
    EXPECT_EQ(CLSID_MapperTestC, rendered[0].clsid);
    std::vector<Found> all = Search(pMapper, 0, FALSE, GUID_NULL, FALSE, FALSE, GUID_NULL);
    ASSERT_EQ(3u, all.size());
    EXPECT_EQ(CLSID_MapperTestC, all[0].clsid);

    // The enumerator: fewer left than asked, skip, clone at its position.
    IEnumRegFilters* pEnum = nullptr;
    ASSERT_EQ(S_OK, pMapper->EnumMatchingFilters(&pEnum, 0, FALSE, GUID_NULL, GUID_NULL, FALSE, FALSE, GUID_NULL, GUID_NULL));
    // The order is C, A, B, so skipping two leaves only B. The clone starts there as well: asked
    // for two records, it gives one and returns S_FALSE.
    EXPECT_EQ(S_OK, pEnum->Skip(2));
    IEnumRegFilters* pClone = nullptr;
    ASSERT_EQ(S_OK, pEnum->Clone(&pClone));
    REGFILTER* apFilters[2] = {};
    ULONG cFetched = 0;
    EXPECT_EQ(S_FALSE, pClone->Next(2, apFilters, &cFetched));
    ASSERT_EQ(1u, cFetched);
    EXPECT_EQ(CLSID_MapperTestB, apFilters[0]->Clsid);
    CoTaskMemFree(apFilters[0]->Name);
    CoTaskMemFree(apFilters[0]);
    // The count pointer may not be null when more than one record is asked for, since the caller
    // could not tell how many entries were filled.
    EXPECT_EQ(E_POINTER, pEnum->Next(2, apFilters, nullptr));
    pClone->Release();
    pEnum->Release();

    // Removal: found no more; a second removal is reported, and the kit's setup takes it calmly.
    EXPECT_EQ(S_OK, pMapper2->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, CLSID_MapperTestA));
    // A is already gone, so this fails with the registry's own "file not found" error, turned into
    // an HRESULT.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), pMapper2->UnregisterFilter(nullptr, nullptr, CLSID_MapperTestA));
    EXPECT_EQ(S_OK, AMovieSetupRegisterFilter2(&kSetupA, pMapper2, FALSE));
    EXPECT_EQ(S_OK, AMovieSetupRegisterFilter(&kSetupC, pMapper, FALSE));
    // A and C have been removed, so B is the one record left.
    EXPECT_EQ(1u, Search(pMapper, 0, FALSE, GUID_NULL, FALSE, FALSE, GUID_NULL).size());

    // Monikers do not exist here.
    IEnumMoniker* pMonikers = reinterpret_cast<IEnumMoniker*>(0x1);
    EXPECT_EQ(E_NOTIMPL, pMapper2->EnumMatchingFilters(&pMonikers, 0, FALSE, 0, TRUE, 0, nullptr, nullptr, nullptr, FALSE,
                                                      TRUE, 0, nullptr, nullptr, nullptr));
    // The pointer was set to 0x1 before the call, so null here proves that the call clears it even
    // when it fails.
    EXPECT_EQ(nullptr, pMonikers);
    IMoniker* pMoniker = nullptr;
    REGFILTER2 rf2{};
    rf2.dwVersion = 1;
    EXPECT_EQ(E_NOTIMPL, pMapper2->RegisterFilter(CLSID_MapperTestA, u"x", &pMoniker, nullptr, nullptr, &rf2));
    pMapper2->Release();
    pMapper->Release();
}

// The record grows call by call, and the order matters: a pin needs its filter's record, and a
// media type needs a pin already registered under that name.
TEST(FilterMapper, TheOlderInterfaceBuildsARecordPinByPin)
{
    IFilterMapper* pMapper = CreateMapper<IFilterMapper>(CLSID_FilterMapper);
    ASSERT_NE(nullptr, pMapper);
    // No record exists for this filter yet, which gives the registry's error; a missing pin in an
    // existing record gives VFW_E_NOT_FOUND instead.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
              pMapper->RegisterPin(CLSID_MapperTestA, u"In", FALSE, FALSE, FALSE, FALSE, GUID_NULL, nullptr));
    ASSERT_EQ(S_OK, pMapper->RegisterFilter(CLSID_MapperTestA, u"Pin by pin", MERIT_NORMAL));
    // The single TRUE is the flag for many instances, read back below as bMany. The last two
    // arguments name the filter and pin this one connects to.
    ASSERT_EQ(S_OK, pMapper->RegisterPin(CLSID_MapperTestA, u"In", FALSE, FALSE, FALSE, TRUE, CLSID_MapperTestB, u"Out"));
    ASSERT_EQ(S_OK, pMapper->RegisterPinType(CLSID_MapperTestA, u"In", MEDIATYPE_Audio, MEDIASUBTYPE_PCM));
    // Registering the same pair of types again succeeds but adds nothing: the record read below
    // has one type, not two.
    ASSERT_EQ(S_OK, pMapper->RegisterPinType(CLSID_MapperTestA, u"In", MEDIATYPE_Audio, MEDIASUBTYPE_PCM));
    EXPECT_EQ(VFW_E_NOT_FOUND, pMapper->RegisterPinType(CLSID_MapperTestA, u"Nowhere", MEDIATYPE_Audio, GUID_NULL));
    // A new name and merit keep the pins.
    ASSERT_EQ(S_OK, pMapper->RegisterFilter(CLSID_MapperTestA, u"Renamed", MERIT_UNLIKELY));

    // Read back from the store after the second RegisterFilter call, so it shows both the new name
    // and merit and the pin that was kept.
    CFilterRecord record;
    ASSERT_EQ(S_OK, CFilterRegistry::Read(CLSID_MapperTestA, &record));
    EXPECT_EQ(u"Renamed", record.name);
    EXPECT_EQ(DWORD(MERIT_UNLIKELY), record.dwMerit);
    EXPECT_EQ(GUID_NULL, record.category);
    ASSERT_EQ(1u, record.pins.size());
    EXPECT_TRUE(record.pins[0].bMany);
    EXPECT_EQ(CLSID_MapperTestB, record.pins[0].clsConnectsToFilter);
    EXPECT_EQ(u"Out", record.pins[0].connectsToPin);
    ASSERT_EQ(1u, record.pins[0].types.size());
    EXPECT_EQ(MEDIASUBTYPE_PCM, record.pins[0].types[0].minor);

    // The subtype counts when asked for: PCM matches, float does not.
    IEnumRegFilters* pEnum = nullptr;
    ASSERT_EQ(S_OK, pMapper->EnumMatchingFilters(&pEnum, 0, TRUE, MEDIATYPE_Audio, MEDIASUBTYPE_IEEE_FLOAT, FALSE, FALSE,
                                                 GUID_NULL, GUID_NULL));
    REGFILTER* pFound = nullptr;
    // Starts at 5 so that the 0 checked below must have been written by Next.
    ULONG cFetched = 5;
    EXPECT_EQ(S_FALSE, pEnum->Next(1, &pFound, &cFetched));
    EXPECT_EQ(0u, cFetched);
    pEnum->Release();
    // Search passes GUID_NULL as the subtype, which sets no condition, so the PCM pin that failed
    // the float search matches here.
    EXPECT_EQ(1u, Search(pMapper, 0, TRUE, MEDIATYPE_Audio, FALSE, FALSE, GUID_NULL).size());

    EXPECT_EQ(S_OK, pMapper->UnregisterPin(CLSID_MapperTestA, u"In"));
    EXPECT_EQ(VFW_E_NOT_FOUND, pMapper->UnregisterPin(CLSID_MapperTestA, u"In"));
    // The call needs somewhere to put an instance identifier, and record.clsid merely serves as
    // that place; the record is not used again.
    EXPECT_EQ(E_NOTIMPL, pMapper->RegisterFilterInstance(CLSID_MapperTestA, u"x", &record.clsid));
    EXPECT_EQ(S_OK, pMapper->UnregisterFilter(CLSID_MapperTestA));
    HKEY hKey = nullptr;
    // Removing the filter must delete its whole key, not just the values in it.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyEx(HKEY_CLASSES_ROOT, u"Filter\\{6B1D0C11-5E22-4A33-8B44-0C55D66E7F01}", 0,
                                                 KEY_READ, &hKey));
    pMapper->Release();
}

// Revokes the mapper's classes first and enters them again midway, so they are registered when the
// test ends and a mapper can be created afterwards.
TEST(FilterMapper, IsInTheClassTableOnlyWhileEntered)
{
    RevokeFilterMapperClasses();
    IFilterMapper2* pMapper2 = reinterpret_cast<IFilterMapper2*>(0x1);
    IFilterMapper* pMapper = reinterpret_cast<IFilterMapper*>(0x1);
    EXPECT_EQ(REGDB_E_CLASSNOTREG, AMovieCreateFilterMapper(&pMapper2, &pMapper));
    // Both pointers held 0x1 before the call, so the failure must have cleared them.
    EXPECT_EQ(nullptr, pMapper2);
    EXPECT_EQ(nullptr, pMapper);
    // Registering setup data has to create a mapper first, so it fails with the same error while
    // the classes are absent.
    EXPECT_EQ(REGDB_E_CLASSNOTREG, AMovieSetupRegister(&kSetupA, TRUE));
    ASSERT_EQ(S_OK, RegisterFilterMapperClasses());
    ASSERT_EQ(S_OK, RegisterFilterMapperClasses());  // once is enough
    ASSERT_EQ(S_OK, AMovieCreateFilterMapper(&pMapper2, &pMapper));
    EXPECT_NE(nullptr, pMapper2);
    // The caller gets one interface, not both: with the newer one available, the older pointer is
    // set to null.
    EXPECT_EQ(nullptr, pMapper);
    pMapper2->Release();
}

namespace
{
// A filter with setup data: its own registration goes to the mapper.
class CSetupFilter : public CKitFilter
{
public:
    CSetupFilter() : CKitFilter(true) {}
    const AMOVIESETUP_FILTER* GetSetupData() override { return &kSetupB; }
    // The creation function hands the object out without a reference.
    CSetupFilter* WithoutReference()
    {
        // A new filter starts with one reference, which its creator would normally release.
        // Lowering the count directly leaves the object alive at zero, where Release would destroy
        // it, and the reference taken by the class factory's query becomes the first.
        --m_cRef;
        return this;
    }
};

CUnknown* CreateSetupFilter(LPUNKNOWN, HRESULT*)
{
    return (new CSetupFilter())->WithoutReference();
}

// The first entry has setup data but no creation function, so it serves registration only. The
// second can create its filter but carries no setup data, because that filter supplies its own
// through GetSetupData.
const CFactoryTemplate g_setupTemplates[] = {
    {u"Mapper Test A", &CLSID_MapperTestA, nullptr, nullptr, &kSetupA},
    {u"Mapper Test B", &CLSID_MapperTestB, CreateSetupFilter, nullptr, nullptr},
};
// Not const, because the server is given its address and a test below changes the count while the
// server is in use.
int g_cSetupTemplates = 2;
} // namespace

TEST(KitSetup, ServerAndFilterRegistrationReachTheMapper)
{
    // A template's setup data: class keys and the mapper on registration, both gone on removal.
    ASSERT_EQ(S_OK, AMovieDllRegisterServer2(TRUE, g_setupTemplates, 1, u"/opt/morvane/libKitTest.so"));
    CFilterRecord record;
    // The count of 1 passed to the registration covers only the first template, so A is the record
    // to look for.
    ASSERT_EQ(S_OK, CFilterRegistry::Read(CLSID_MapperTestA, &record));
    EXPECT_EQ(DWORD(MERIT_NORMAL), record.dwMerit);
    ASSERT_EQ(S_OK, AMovieDllRegisterServer2(FALSE, g_setupTemplates, 1, nullptr));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), CFilterRegistry::Read(CLSID_MapperTestA, &record));

    // A filter's IAMovieSetup registers its own setup data; without any it has nothing to do.
    auto* pFilter = new CSetupFilter();
    IAMovieSetup* pSetup = nullptr;
    // The query adds a second reference, so both pSetup and pFilter must be released before the
    // count reaches zero.
    ASSERT_EQ(S_OK, pFilter->QueryInterface(IID_IAMovieSetup, reinterpret_cast<void**>(&pSetup)));
    EXPECT_EQ(S_OK, pSetup->Register());
    ASSERT_EQ(S_OK, CFilterRegistry::Read(CLSID_MapperTestB, &record));
    EXPECT_EQ(DWORD(MERIT_DO_NOT_USE), record.dwMerit);
    EXPECT_EQ(S_OK, pSetup->Unregister());
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), CFilterRegistry::Read(CLSID_MapperTestB, &record));
    pSetup->Release();
    EXPECT_EQ(0u, pFilter->Release());
    auto* pPlain = new CKitFilter(true);
    EXPECT_EQ(S_FALSE, pPlain->Register());
    EXPECT_EQ(0u, pPlain->Release());
}

TEST(KitServer, CountsItsOwnClassObjectsAndLocksAndReadsAGrowingTable)
{
    // Lives until the process ends and refers to the template table and its count, so both must
    // last as long; they are globals.
    static CKitServer s_server(g_setupTemplates, &g_cSetupTemplates);
    EXPECT_EQ(S_OK, s_server.CanUnloadNow());
    IClassFactory* pFactory = nullptr;
    ASSERT_EQ(S_OK, s_server.GetClassObject(CLSID_MapperTestB, IID_IClassFactory, reinterpret_cast<void**>(&pFactory)));
    // A class object that is still held is enough to keep the server from unloading, even with no
    // lock taken.
    EXPECT_EQ(S_FALSE, s_server.CanUnloadNow());
    EXPECT_EQ(S_OK, pFactory->LockServer(TRUE));
    EXPECT_EQ(1, s_server.GetLockCount());
    EXPECT_FALSE(CClassFactory::IsLocked());  // the kit's process-wide count is not touched
    IBaseFilter* pFilter = nullptr;
    ASSERT_EQ(S_OK, pFactory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&pFilter)));
    pFilter->Release();
    // The factory is destroyed here although its lock is still on, so the lock count has to live
    // in the server and not in the factory.
    EXPECT_EQ(0u, pFactory->Release());
    EXPECT_EQ(S_FALSE, s_server.CanUnloadNow());  // still locked
    // The lock is taken off through a newly obtained class object, which works because the count
    // belongs to the server. Once this object is released too, nothing is left to hold the server.
    ASSERT_EQ(S_OK, s_server.GetClassObject(CLSID_MapperTestB, IID_IUnknown, reinterpret_cast<void**>(&pFactory)));
    EXPECT_EQ(S_OK, pFactory->LockServer(FALSE));
    pFactory->Release();
    EXPECT_EQ(S_OK, s_server.CanUnloadNow());

    // With a count of 1 the server sees only A's entry and no longer knows B, so it must read the
    // count at each request and not keep a copy.
    g_cSetupTemplates = 1;
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, s_server.GetClassObject(CLSID_MapperTestB, IID_IClassFactory,
                                                                 reinterpret_cast<void**>(&pFactory)));
    g_cSetupTemplates = 2;
    // SetInstance returns the previous handle: first null, then the 0x10 just stored. The second
    // call also puts null back.
    EXPECT_EQ(nullptr, s_server.SetInstance(reinterpret_cast<HINSTANCE>(0x10)));
    EXPECT_EQ(reinterpret_cast<HINSTANCE>(0x10), s_server.SetInstance(nullptr));
}

TEST(KitEvents, GraphEventsAndReconnectionsGoThroughTheGraphThatAnswersThem)
{
    testsupport::CRecordingGraph graph;
    auto* pSource = new CKitFilter(true);
    auto* pSink = new CKitFilter(false);
    // Outside a graph an event has no receiver, so it is dropped with S_FALSE, while a
    // reconnection is refused with an error.
    EXPECT_EQ(S_FALSE, pSource->NotifyEvent(EC_ERRORABORT, E_FAIL, 0));
    EXPECT_EQ(VFW_E_NOT_IN_GRAPH, pSource->ReconnectPin(pSource->m_pOut.get(), nullptr));
    ASSERT_EQ(S_OK, pSource->JoinFilterGraph(&graph, u"Source"));
    EXPECT_EQ(S_OK, pSource->NotifyEvent(EC_ERRORABORT, E_FAIL, 0));
    EXPECT_EQ(S_OK, pSource->NotifyEvent(EC_COMPLETE, S_OK, 0));
    ASSERT_EQ(2u, graph.events.size());
    EXPECT_EQ(EC_ERRORABORT, graph.events[0].code);
    EXPECT_EQ(LONG_PTR(E_FAIL), graph.events[0].param1);
    // The event was sent with 0 as its second parameter, yet it arrives with the filter itself
    // there, as its IBaseFilter pointer; the filter fills it in for EC_COMPLETE.
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(pSource)), graph.events[1].param2);

    // Set before the reconnection so that the checks can cover the pins as well as the request:
    // one entry is recorded, and both ends must be connected afterwards.
    graph.carryOutReconnects = true;
    ASSERT_EQ(S_OK, pSource->m_pOut->Connect(pSink->m_pIn.get(), nullptr));
    EXPECT_EQ(S_OK, pSource->ReconnectPin(pSource->m_pOut.get(), nullptr));
    ASSERT_EQ(1u, graph.reconnected.size());
    EXPECT_TRUE(pSource->m_pOut->IsConnected());
    EXPECT_TRUE(pSink->m_pIn->IsConnected());

    // After leaving the graph the filter is back in its first state, and the same event is dropped
    // again.
    ASSERT_EQ(S_OK, pSource->JoinFilterGraph(nullptr, nullptr));
    EXPECT_EQ(S_FALSE, pSource->NotifyEvent(EC_ERRORABORT, E_FAIL, 0));
    // Connected pins hold references to each other, so both ends are disconnected before the
    // filters can be released down to zero.
    pSink->m_pIn->Disconnect();
    pSource->m_pOut->Disconnect();
    EXPECT_EQ(0u, pSource->Release());
    EXPECT_EQ(0u, pSink->Release());
}

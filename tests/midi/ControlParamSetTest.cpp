// Parameter sets: handle blocks kept for a source's whole life, plug-in parameters and name
// lists imported, edits and the change mask, the plug-in editor's callback, class assignments in
// the set and the registry, remote-control maps made, listed and persisted with the set's block,
// and damaged blocks refused.
#include "AppProfile.h"
#include "CControlParamSet.h"
#include "CCommandHistory.h"
#include "CMidiInputRouter.h"
#include "CMvRCParam.h"
#include "CRCParamMap.h"
#include "CoreShellHooks.h"
#include "CPersistArchive.h"
#include "CRegKeyBase.h"
#include "IMidiRouterHost.h"
#include "INivoInstrument.h"
#include "WinReg.h"

#include "../core/TestMemStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
    // A source is named by a class id and an identity together: built-in parameters use kOwnClass
    // with GUID_NULL, and plug-ins use kPlugClass with an Instance that differs in its last byte.
    const GUID kOwnClass = {0x11111111, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
    const GUID kPlugClass = {0x22222222, 0, 0, {0, 0, 0, 0, 0, 0, 0, 2}};
    GUID Instance(BYTE n) { return {0x33333333, 0, 0, {0, 0, 0, 0, 0, 0, 0, n}}; }

    // A name list that enumerates its names in key order.
    class CNames : public INivoNameList2
    {
    public:
        explicit CNames(std::map<LONG, std::string> names) : m_names(std::move(names)) {}
        HRESULT QueryInterface(REFIID riid, void** ppv) override
        {
            if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, __uuidof(INivoNameList)) ||
                IsEqualIID(riid, __uuidof(INivoNameList2)))
            {
                *ppv = static_cast<INivoNameList2*>(this);
                AddRef();
                return S_OK;
            }
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        // The count is kept for the tests to read and deletes nothing, because the object is a
        // member of the plug-in that hands it out.
        ULONG AddRef() override { return ++m_refs; }
        ULONG Release() override { return --m_refs; }
        HRESULT GetTitle(char* buffer, LONG) override { buffer[0] = 0; return S_OK; }
        HRESULT GetSize(LONG* p) override { *p = static_cast<LONG>(m_names.size()); return S_OK; }
        HRESULT GetName(LONG, char* buffer, LONG) override { buffer[0] = 0; return S_OK; }
        HRESULT GetEntryCount(LONG* p) override { *p = static_cast<LONG>(m_names.size()); return S_OK; }
        HRESULT GetFirst(POSITION* pPos) override
        {
            // The position lives in m_it, and the value given to the caller is just a non-null
            // token. A second GetFirst therefore restarts an enumeration that is still running.
            m_it = m_names.begin();
            *pPos = reinterpret_cast<POSITION>(1);
            return S_OK;
        }
        HRESULT GetNext(POSITION*, LONG* pKey, char* buffer, LONG length) override
        {
            if (m_it == m_names.end())
                return S_FALSE;
            *pKey = m_it->first;
            std::strncpy(buffer, m_it->second.c_str(), static_cast<size_t>(length));
            ++m_it;
            return S_OK;
        }
        HRESULT GetNameOf(LONG, char*, LONG) override { return S_FALSE; }
        ULONG m_refs = 1;

    private:
        std::map<LONG, std::string> m_names;
        // GetFirst has to set this before GetNext is called. Assigning another list to the object
        // replaces the map, so a position from before must not be used after it.
        std::map<LONG, std::string>::iterator m_it;
    };

    // A plug-in with media parameters (each optional) and, optionally, name lists.
    class CPlugIn : public IMediaParams, public IMediaParamInfo, public INivoInstrument
    {
    public:
        // The two switches decide which interfaces exist for the caller, so one class can act as a
        // plug-in with media parameters, with name lists, with both or with neither.
        HRESULT QueryInterface(REFIID riid, void** ppv) override
        {
            *ppv = nullptr;
            // IUnknown is always taken from the same base. The class has three IUnknown bases, and
            // COM tells objects apart by this pointer, so Unk uses the same cast.
            if (IsEqualIID(riid, IID_IUnknown))
                *ppv = static_cast<IMediaParams*>(this);
            else if (bMedia && IsEqualIID(riid, __uuidof(IMediaParams)))
                *ppv = static_cast<IMediaParams*>(this);
            else if (bMedia && IsEqualIID(riid, __uuidof(IMediaParamInfo)))
                *ppv = static_cast<IMediaParamInfo*>(this);
            else if (bNames && IsEqualIID(riid, __uuidof(INivoInstrument)))
                *ppv = static_cast<INivoInstrument*>(this);
            if (!*ppv)
                return E_NOINTERFACE;
            AddRef();
            return S_OK;
        }
        ULONG AddRef() override { return ++refs; }
        ULONG Release() override { return --refs; }
        IUnknown* Unk() { return static_cast<IMediaParams*>(this); }
        // IMediaParams
        HRESULT GetParam(DWORD i, MP_DATA* p) override { *p = values.at(i); return S_OK; }
        HRESULT SetParam(DWORD i, MP_DATA v) override { values.at(i) = v; return S_OK; }
        HRESULT AddEnvelope(DWORD, DWORD, MP_ENVELOPE_SEGMENT*) override { return S_OK; }
        HRESULT FlushEnvelope(DWORD, REFERENCE_TIME, REFERENCE_TIME) override { return S_OK; }
        HRESULT SetTimeFormat(GUID, MP_TIMEDATA) override { return S_OK; }
        // IMediaParamInfo
        HRESULT GetParamCount(DWORD* p) override { *p = static_cast<DWORD>(infos.size()); return S_OK; }
        HRESULT GetParamInfo(DWORD i, MP_PARAMINFO* p) override { *p = infos.at(i); return S_OK; }
        HRESULT GetParamText(DWORD, WCHAR**) override { return E_NOTIMPL; }
        HRESULT GetNumTimeFormats(DWORD*) override { return E_NOTIMPL; }
        HRESULT GetSupportedTimeFormat(DWORD, GUID*) override { return E_NOTIMPL; }
        HRESULT GetCurrentTimeFormat(GUID*, MP_TIMEDATA*) override { return E_NOTIMPL; }
        // INivoInstrument
        HRESULT GetName(char*, LONG) override { return E_NOTIMPL; }
        HRESULT GetBanks(LONG**, LONG*) override { return E_NOTIMPL; }
        HRESULT HasPatch(LONG, LONG) override { return S_FALSE; }
        HRESULT IsPatchValid(LONG, LONG) override { return S_FALSE; }
        HRESULT GetPatchNames(LONG, INivoNameList**) override { return E_NOTIMPL; }
        HRESULT GetNoteNames(LONG, LONG, INivoNameList**) override { return E_NOTIMPL; }
        HRESULT GetControllerNames(INivoNameList** pp) override { return Give(&controllers, pp); }
        HRESULT GetRpnNames(INivoNameList** pp) override { return Give(&rpns, pp); }
        HRESULT GetNrpnNames(INivoNameList** pp) override { return Give(&nrpns, pp); }

        void AddParam(LPCWSTR pszLabel, float fMin, float fMax, float fValue)
        {
            MP_PARAMINFO info = {};
            info.mpType = MPT_FLOAT;
            info.mpdMinValue = fMin;
            info.mpdMaxValue = fMax;
            info.mpdNeutralValue = fMin;
            // Stops after 31 characters and relies on the zeroed structure for the terminator.
            for (int i = 0; pszLabel[i] && i < 31; ++i)
                info.szLabel[i] = pszLabel[i];
            infos.push_back(info);
            values.push_back(fValue);
        }

        BOOL bMedia = TRUE;
        BOOL bNames = TRUE;
        std::vector<MP_PARAMINFO> infos;
        std::vector<MP_DATA> values;
        CNames controllers{{}};
        CNames rpns{{}};
        CNames nrpns{{}};
        ULONG refs = 1;

    private:
        static HRESULT Give(CNames* pNames, INivoNameList** pp)
        {
            // The caller receives its own reference and must release it, which the import test
            // checks by expecting the controller list's count to return to 1.
            pNames->AddRef();
            *pp = pNames;
            return S_OK;
        }
    };

    // A set whose applied values and label reads are those of the base.
    class CSet : public CControlParamSet
    {
    public:
        HRESULT ApplyNormalizedValue(DWORD dwHandle, double dValue) override
        {
            applied.push_back({dwHandle, dValue});
            return CControlParamSet::ApplyNormalizedValue(dwHandle, dValue);
        }
        CString GetSourceName(REFGUID source, REFGUID) override
        {
            // Binding names are built from this text, as in "Synth, Cutoff".
            return IsEqualGUID(source, kOwnClass) ? CString(u"Own") : CString(u"Synth");
        }
        std::vector<std::pair<DWORD, double>> applied;
    };

    std::vector<UINT> g_paramSetPosts;
    BOOL RecordParamSetPost(UINT uMessage, WPARAM, LPARAM)
    {
        g_paramSetPosts.push_back(uMessage);
        return TRUE;
    }

    struct CParamSetHost : IMidiRouterHost
    {
        CMidiInputRouter router;
        CMidiInputRouter* GetMidiInputRouter() override { return &router; }
    };

    std::vector<BYTE> Save(CControlParamSet& set)
    {
        CTestMemStream stream;
        {
            CPersistArchive archive(&stream, TRUE, TRUE);
            EXPECT_EQ(S_OK, set.Persist(0, &archive));
        }
        return stream.Data();
    }

    HRESULT Load(CControlParamSet& set, const std::vector<BYTE>& bytes)
    {
        CTestMemStream stream(bytes);
        CPersistArchive archive(&stream, FALSE, TRUE);
        // The loader needs an end to hold its counts against; the test with an oversized source
        // count depends on it.
        archive.SetReadBounds(0, bytes.size());   // the chunk's bounds
        return set.Persist(0, &archive);
    }

    HRESULT RegisterOwn(CControlParamSet& set, DWORD dwCount)
    {
        DWORD dwBase = 0;
        // Reserves the block first, because AddParam takes handles inside it: with base 0 and a
        // count of 3 they are 0, 1 and 2. The loop ends at the first failure and returns its code.
        HRESULT hr = set.GetParamHandle(kOwnClass, GUID_NULL, dwCount, &dwBase);
        // Zeroing gives a minimum of 0, so the range is 0 to 1 with the neutral value at a quarter
        // and the current value at a half.
        MP_PARAMINFO info = {};
        info.mpdMaxValue = 1.0f;
        info.mpdNeutralValue = 0.25f;
        info.szLabel[0] = u'P';
        for (DWORD i = 0; SUCCEEDED(hr) && i < dwCount; ++i)
            hr = set.AddParam(dwBase + i, info, 0.5f, TRUE);
        return hr;
    }
}

TEST(ControlParamSet, HandleBlocksStayReservedForTheirSource)
{
    CSet set;
    ASSERT_EQ(S_OK, RegisterOwn(set, 4));
    DWORD dwOwn = 99;
    ASSERT_EQ(S_OK, set.FindBlock(kOwnClass, GUID_NULL, &dwOwn));
    EXPECT_EQ(0u, dwOwn) << "built-in parameters take base 0";

    CPlugIn a, b, c;
    for (CPlugIn* p : {&a, &b, &c})
        p->AddParam(u"Cutoff", 0.0f, 100.0f, 25.0f);
    ASSERT_EQ(S_OK, set.AddPlugInParams(kPlugClass, Instance(1), a.Unk()));
    ASSERT_EQ(S_OK, set.AddPlugInParams(kPlugClass, Instance(2), b.Unk()));
    DWORD dwBase = 0;
    EXPECT_EQ(S_OK, set.FindSource(kPlugClass, Instance(1), 0, &dwBase));
    // Blocks are 0x10000 handles apart, so the part above the low 16 bits picks the block and the
    // low 16 bits are the index: 0x20000 is index 0 of the third block.
    EXPECT_EQ(0x10000u, dwBase);
    EXPECT_EQ(S_OK, set.FindSource(kPlugClass, Instance(2), 0, &dwBase));
    EXPECT_EQ(0x20000u, dwBase);

    // Removal takes the parameters away but not the reservation. If 0x10000 were given to the next
    // plug-in, anything stored under that handle would point at the wrong parameter.
    ASSERT_EQ(S_OK, set.RemoveSourceParams(kPlugClass, Instance(1)));
    EXPECT_FALSE(set.HasParam(0x10000));
    ASSERT_EQ(S_OK, set.AddPlugInParams(kPlugClass, Instance(3), c.Unk()));
    EXPECT_EQ(S_OK, set.FindSource(kPlugClass, Instance(3), 0, &dwBase));
    EXPECT_EQ(0x30000u, dwBase) << "a removed source keeps its block";
    ASSERT_EQ(S_OK, set.AddPlugInParams(kPlugClass, Instance(1), a.Unk()));
    EXPECT_EQ(S_OK, set.FindSource(kPlugClass, Instance(1), 0, &dwBase));
    EXPECT_EQ(0x10000u, dwBase) << "the same identity gets its block back";
    EXPECT_TRUE(set.HasParam(0x10000));

    // Lookups of a handle.
    DWORD dwIndex = 9;
    GUID cls = GUID_NULL, inst = GUID_NULL;
    EXPECT_EQ(S_OK, set.GetParamIdentity(0x30000, &dwIndex, &cls, &inst));
    EXPECT_EQ(0u, dwIndex);
    EXPECT_TRUE(IsEqualGUID(Instance(3), inst));
    // The handle is good here, so the refusal comes from the missing outputs; the next call has an
    // index output but a handle in no block.
    EXPECT_EQ(E_INVALIDARG, set.GetParamIdentity(0x30000, nullptr, nullptr, nullptr));
    EXPECT_EQ(E_INVALIDARG, set.GetParamIdentity(0x40000, &dwIndex, nullptr, nullptr));
    EXPECT_EQ(S_FALSE, set.RemoveSourceParams(kPlugClass, Instance(9)));

    std::vector<CControlParamSet::CSourceId> ids;
    std::vector<CString> names;
    ASSERT_EQ(S_OK, set.ListSources(&ids, &names));
    // The built-in source and three plug-in instances, listed by base: 0, 0x10000, 0x20000,
    // 0x30000. Instance 1 comes before 3 although it was added again later.
    ASSERT_EQ(4u, ids.size());
    EXPECT_EQ(CString(u"Own"), names[0]);
    EXPECT_TRUE(IsEqualGUID(Instance(2), ids[2].identity)) << "in handle order";
}

TEST(ControlParamSet, PlugInParametersAndNameListsAreImported)
{
    CSet set;
    CPlugIn synth;
    // Values are stored normalized: (45 - 20) / (120 - 20) = 0.25.
    synth.AddParam(u"Cutoff", 20.0f, 120.0f, 45.0f);
    synth.AddParam(u"Flat", 1.0f, 1.0f, 1.0f);   // no range: value 0
    // An entry without a name gets a label made of its kind and number, so controller 7 becomes
    // CC-7.
    synth.controllers = CNames({{7, ""}, {10, "Pan"}});
    synth.nrpns = CNames({{1000, ""}});
    synth.rpns = CNames({{0, "Bend Range"}});
    ASSERT_EQ(S_OK, set.AddPlugInParams(kPlugClass, Instance(1), synth.Unk()));
    DWORD range[2] = {};
    ASSERT_EQ(S_OK, set.ListSourceParams(kPlugClass, Instance(1), nullptr, nullptr, range));
    EXPECT_EQ(0x10000u, range[0]);
    EXPECT_EQ(6u, range[1]);

    struct Row
    {
        LPCWSTR label;
        LONG kind;
        SHORT number;
        float value;
        float max;
    };
    // Rows follow the import order: media parameters, controllers, NRPNs, RPNs. The kind is 0, 1,
    // 3 and 2 for these, and the number is -1 where no MIDI number applies. Controllers range to
    // 127, the 7-bit maximum, and the other two to 16383, the 14-bit one; name-list entries start
    // at the middle, 0.5.
    const Row rows[] = {
        {u"Cutoff", 0, -1, 0.25f, 120.0f},  {u"Flat", 0, -1, 0.0f, 1.0f},          {u"CC-7", 1, 7, 0.5f, 127.0f},
        {u"Pan", 1, 10, 0.5f, 127.0f},     {u"NRPN-1000", 3, 1000, 0.5f, 16383.0f}, {u"Bend Range", 2, 0, 0.5f, 16383.0f},
    };
    for (DWORD i = 0; i < 6; ++i)
    {
        const DWORD h = 0x10000 + i;
        CString label;
        LONG kind = -1;
        SHORT number = 0;
        float value = -1.0f;
        ASSERT_EQ(S_OK, set.GetParamLabel(h, &label)) << i;
        EXPECT_EQ(CString(rows[i].label), label) << i;
        ASSERT_EQ(S_OK, set.GetParamRangeInfo(h, &kind, &number));
        EXPECT_EQ(rows[i].kind, kind) << i;
        EXPECT_EQ(rows[i].number, number) << i;
        ASSERT_EQ(S_OK, set.GetParamValue(h, &value));
        EXPECT_FLOAT_EQ(rows[i].value, value) << i;
        EXPECT_FLOAT_EQ(rows[i].max, set.GetEntry(h)->info.mpdMaxValue) << i;
    }
    float neutral = 0.0f;
    ASSERT_EQ(S_OK, set.GetNeutralNormalized(0x10004, &neutral));
    EXPECT_FLOAT_EQ(0.5f, neutral);
    EXPECT_EQ(1u, synth.refs) << "every interface taken is released";
    EXPECT_EQ(1u, synth.controllers.m_refs);

    // Only the media parameters; refreshing reads their values again.
    CSet second;
    // ReadPlugInParams leaves the name lists out, so the same plug-in gives two parameters here
    // instead of six.
    ASSERT_EQ(S_OK, second.ReadPlugInParams(kPlugClass, Instance(1), synth.Unk()));
    ASSERT_EQ(S_OK, second.ListSourceParams(kPlugClass, Instance(1), nullptr, nullptr, range));
    EXPECT_EQ(2u, range[1]);
    // Changes the plug-in without telling the set; after the refresh (120 - 20) / 100 gives 1.0.
    synth.values[0] = 120.0f;
    EXPECT_EQ(E_UNEXPECTED, second.RefreshPlugInParams(kPlugClass, Instance(2), synth.Unk()));
    ASSERT_EQ(S_OK, second.RefreshPlugInParams(kPlugClass, Instance(1), synth.Unk()));
    float value = 0.0f;
    second.GetParamValue(0x10000, &value);
    EXPECT_FLOAT_EQ(1.0f, value);

    // Neither media parameters nor name lists: no block.
    CPlugIn empty;
    // The name lists stay switched on but are empty, which counts as having none.
    empty.bMedia = FALSE;
    EXPECT_EQ(S_OK, set.AddPlugInParams(kPlugClass, Instance(5), empty.Unk()));
    EXPECT_EQ(S_FALSE, set.FindBlock(kPlugClass, Instance(5), nullptr));
    EXPECT_EQ(S_FALSE, set.ReadPlugInParams(kPlugClass, Instance(5), empty.Unk()));
    EXPECT_EQ(E_INVALIDARG, set.AddPlugInParams(kPlugClass, Instance(5), nullptr));
}

TEST(ControlParamSet, EditsPostOnceAChangedValueClosesAndTheChangeMaskIsPolledPerBit)
{
    // A copy with one entry replaced keeps the other hooks as they were. It is static because the
    // shell is given a pointer to it.
    static CoreShellHooks s_hooks = GetCoreShellHooks();
    s_hooks.pfnPostMainWindowMessage = &RecordParamSetPost;
    SetCoreShellHooks(&s_hooks);
    g_paramSetPosts.clear();
    CSet set;
    ASSERT_EQ(S_OK, RegisterOwn(set, 2));

    EXPECT_EQ(S_OK, set.ClearChangeFlags(1)) << "all bits are set at construction";
    EXPECT_EQ(S_FALSE, set.ClearChangeFlags(1));
    EXPECT_EQ(S_OK, set.ClearChangeFlags(2)) << "each poller has its own bit";

    // Opening and closing leaves the value at 0.5, so there is nothing to tell the main window.
    ASSERT_EQ(S_OK, set.BeginParamEdit(0, 2));
    ASSERT_EQ(S_OK, set.EndParamEdit(0, 2));
    EXPECT_TRUE(g_paramSetPosts.empty()) << "no change, nothing posted";

    ASSERT_EQ(S_OK, set.BeginParamEdit(0, 2));
    // Bits 2 and 4 stand for two editors with the parameter open at the same time; the edit lasts
    // until both are closed.
    ASSERT_EQ(S_OK, set.BeginParamEdit(0, 4));
    BOOL bEditing = FALSE;
    float start = 0.0f;
    ASSERT_EQ(S_OK, set.SetParamValue(0, 0.75f));
    ASSERT_EQ(S_OK, set.GetParamEditState(0, &bEditing, nullptr, &start));
    EXPECT_TRUE(bEditing);
    EXPECT_FLOAT_EQ(0.5f, start);
    // Bit 1 was cleared above, so S_OK shows that the new value has set it again.
    EXPECT_EQ(S_OK, set.ClearChangeFlags(1));
    ASSERT_EQ(S_OK, set.EndParamEdit(0, 2));
    ASSERT_EQ(S_OK, set.EndParamEdit(0, 4));
    // The value moved from 0.5 to 0.75, so each of the two closes posts.
    EXPECT_EQ(2u, g_paramSetPosts.size()) << "once per close while a bit was open";
    EXPECT_EQ(0x8006u, g_paramSetPosts[0]);
    ASSERT_EQ(S_OK, set.GetParamEditState(0, &bEditing, nullptr, &start));
    EXPECT_FALSE(bEditing);
    EXPECT_FLOAT_EQ(-1.0f, start);
    ASSERT_EQ(S_OK, set.EndParamEdit(0, 2));
    EXPECT_EQ(2u, g_paramSetPosts.size()) << "nothing open";
    EXPECT_EQ(E_INVALIDARG, set.GetParamEditState(0, nullptr, nullptr, nullptr));
    EXPECT_EQ(E_INVALIDARG, set.BeginParamEdit(7, 2));
    SetCoreShellHooks(nullptr);
}

TEST(ControlParamSet, ThePlugInEditorsCallbackEditsAndAppliesThroughTheSet)
{
    CSet set;
    CPlugIn synth;
    // With the name lists off the source holds exactly two parameters, the limit that the capture
    // of three runs into below.
    synth.bNames = FALSE;
    synth.AddParam(u"A", 0.0f, 10.0f, 0.0f);
    synth.AddParam(u"B", 0.0f, 10.0f, 0.0f);
    ASSERT_EQ(S_OK, set.AddPlugInParams(kPlugClass, Instance(1), synth.Unk()));
    IMediaParamsUICallback* pCallback = nullptr;
    // The callback belongs to one source, so its calls pass plain indexes and the set adds the
    // base: index 1 becomes 0x10001.
    ASSERT_EQ(S_OK, set.AddParamSource(kPlugClass, Instance(1), &pCallback));
    ASSERT_NE(nullptr, pCallback);
    EXPECT_EQ(E_UNEXPECTED, set.AddParamSource(kPlugClass, Instance(1), nullptr));

    DWORD indices[2] = {1, 0};
    MP_DATA values[2] = {5.0f, 20.0f};
    ASSERT_EQ(S_OK, pCallback->ParamsBeginCapture(indices, 1));
    BOOL bEditing = FALSE;
    set.GetParamEditState(0x10001, &bEditing, nullptr, nullptr);
    EXPECT_TRUE(bEditing);
    // Edits made through the callback use the edit bit 4, which ParamsEndCapture clears again.
    EXPECT_EQ(0x4u, set.GetEntry(0x10001)->editMask);
    // The editor passes values in the plug-in's units: 5 of 0 to 10 is 0.5, and 20 would be 2.0,
    // which is cut to 1.0. Index 0 was not captured, yet its change is applied too.
    ASSERT_EQ(S_OK, pCallback->ParamsChanged(indices, 2, values));
    ASSERT_EQ(2u, set.applied.size());
    EXPECT_EQ(0x10001u, set.applied[0].first);
    EXPECT_DOUBLE_EQ(0.5, set.applied[0].second);
    EXPECT_DOUBLE_EQ(1.0, set.applied[1].second) << "clamped to the range";
    ASSERT_EQ(S_OK, pCallback->ParamsEndCapture(indices, 1));
    EXPECT_EQ(0u, set.GetEntry(0x10001)->editMask);
    // The indexes are all valid and one is repeated; the count of three alone is what exceeds the
    // source.
    DWORD three[3] = {0, 1, 0};
    EXPECT_EQ(E_UNEXPECTED, pCallback->ParamsBeginCapture(three, 3)) << "more than the source holds";
    DWORD unknown = 7;
    EXPECT_EQ(E_INVALIDARG, pCallback->ParamsChanged(&unknown, 1, values));
    pCallback->Release();
    EXPECT_EQ(S_OK, set.RemoveParamSource(kPlugClass, Instance(1)));
    EXPECT_EQ(E_UNEXPECTED, set.RemoveParamSource(kPlugClass, Instance(1)));
}

TEST(ControlParamSet, ClassAssignmentsLiveInTheSetTheClassTableAndTheRegistry)
{
    // The table is shared by all sets in the process, so lists left by another test would change
    // the results. It is cleared again at the end.
    CControlParamSet::GetClassAssignmentTable().clear();
    CSet set;
    const CControlParamSet::CSourceId id = {kPlugClass, Instance(1)};
    // The output list has to be empty on entry; one leftover element is enough for a refusal.
    std::vector<DWORD> out = {1};
    EXPECT_EQ(E_UNEXPECTED, set.GetClassAssignments(id, &out));
    out.clear();
    EXPECT_EQ(S_FALSE, set.GetClassAssignments(id, &out));
    EXPECT_EQ(E_UNEXPECTED, set.SetClassAssignments(id, {}));
    ASSERT_EQ(S_OK, set.SetClassAssignments(id, {3, 1, 4}));

    // Another set finds the class's list through the table.
    CSet other;
    // Instance 2 has no list of its own, so the answer comes from the class, in the order given
    // and not sorted.
    ASSERT_EQ(S_OK, other.GetClassAssignments({kPlugClass, Instance(2)}, &out));
    EXPECT_EQ((std::vector<DWORD>{3, 1, 4}), out);

    // The registry: written, then read into an empty table; a class already there keeps its
    // list, a name that is no class id is skipped and "Count" may exceed the classes.
    ASSERT_EQ(S_OK, CControlParamSet::SaveClassParamAssignments());
    {
        CRegKeyBase key(GetAppRegistryKeyPath(), u"ClassParamAssignments", TRUE, CRegKeyBase::kRootCurrentUser);
        ASSERT_TRUE(key.IsOpen());
        EXPECT_EQ(1u, key.ReadDword(u"Count", 0));
        key.WriteDword(u"Count", 5);
        CRegKeyBase junk(u"not a class", TRUE, key.GetKey());
        junk.WriteDword(u"ParamCount", 2);
    }
    // Without this the list would still be in memory and the load would prove nothing.
    CControlParamSet::GetClassAssignmentTable().clear();
    const GUID kFirst = {0x01010101, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
    // Stands in the table before the load, which must add to the table and not replace it.
    CControlParamSet::GetClassAssignmentTable()[{kFirst, GUID_NULL}] = {9};
    ASSERT_EQ(S_OK, CControlParamSet::LoadClassParamAssignments());
    auto& table = CControlParamSet::GetClassAssignmentTable();
    // The size is checked before the lookups because operator[] would add a missing key itself.
    // The stored keys pair the class with GUID_NULL, so they hold for each instance.
    ASSERT_EQ(2u, table.size());
    EXPECT_EQ((std::vector<DWORD>{3, 1, 4}), (table[{kPlugClass, GUID_NULL}]));
    EXPECT_EQ((std::vector<DWORD>{9}), (table[{kFirst, GUID_NULL}]));
    {
        CRegKeyBase app(GetAppRegistryKeyPath(), u"", FALSE, CRegKeyBase::kRootCurrentUser);
        app.DeleteSubKeyTree(u"ClassParamAssignments");
    }
    EXPECT_EQ(S_FALSE, CControlParamSet::LoadClassParamAssignments());
    table.clear();
}

TEST(ControlParamSet, TheBlockRoundTripsWithItsMapsAndListsAndRefusesDamage)
{
    CRCParamMap::InstallFactory();
    CParamSetHost host;
    // The host is local to this test, so the previous one is kept and put back at the end.
    IMidiRouterHost* pPrevious = SetRemoteControlHost(&host);
    CControlParamSet::GetClassAssignmentTable().clear();
    std::vector<BYTE> bytes;
    {
        CSet set;
        set.SetName(u"Lead");
        ASSERT_EQ(S_OK, RegisterOwn(set, 3));
        CPlugIn synth;
        synth.bNames = FALSE;
        synth.AddParam(u"Cutoff", 0.0f, 1.0f, 0.5f);
        ASSERT_EQ(S_OK, set.AddPlugInParams(kPlugClass, Instance(1), synth.Unk()));
        ASSERT_EQ(S_OK, set.SetClassAssignments({kPlugClass, Instance(1)}, {7, 8}));

        // A new target listens to the pitch wheel everywhere; assigned, it is bound and listed.
        CRCTarget* pTarget = nullptr;
        // Creating a target neither binds it nor puts it in a map. ModifyRCParam needs a map for
        // the source and fails, while AddRCParam makes one.
        ASSERT_EQ(S_OK, set.CreateRCParam(0x10000, &pTarget));
        EXPECT_EQ(CMidiMsg::kPitchWheel, pTarget->GetPattern().m_dwType);
        EXPECT_EQ(-1, pTarget->GetPattern().m_nChannel);
        EXPECT_EQ(16383u, pTarget->GetPattern().m_dwRange);
        EXPECT_FALSE(pTarget->IsBound());
        EXPECT_EQ(E_FAIL, set.ModifyRCParam(0x10000, pTarget, nullptr)) << "the source has no map yet";
        ASSERT_EQ(S_OK, set.AddRCParam(0x10000, pTarget, nullptr));
        EXPECT_TRUE(pTarget->IsBound());
        CRCTarget* pFound = nullptr;
        EXPECT_EQ(S_OK, set.GetRemoteControl(0x10000, &pFound));
        EXPECT_EQ(pTarget, pFound);
        // Handle 0 is a real parameter without a target, hence S_FALSE and not an error.
        EXPECT_EQ(S_FALSE, set.GetRemoteControl(0, &pFound));
        std::vector<CRCBinding> bindings;
        ASSERT_EQ(S_OK, set.ListRCBindings(&bindings));
        ASSERT_EQ(1u, bindings.size());
        EXPECT_EQ(CString(u"Synth, Cutoff"), bindings[0].name);
        EXPECT_EQ(static_cast<CRCContainer*>(&set), bindings[0].pContainer);

        // Removing the plug-in unbinds its targets; adding it again binds them.
        ASSERT_EQ(S_OK, set.RemoveSourceParams(kPlugClass, Instance(1)));
        // The set keeps the target while its parameter is gone, so pTarget stays valid and the
        // same object is bound again after the plug-in returns.
        EXPECT_FALSE(pTarget->IsBound());
        ASSERT_EQ(S_OK, set.AddPlugInParams(kPlugClass, Instance(1), synth.Unk()));
        EXPECT_TRUE(pTarget->IsBound());
        // Emptied while the set still exists, so that no recorded command outlives the objects it
        // was made for.
        GetCommandHistory()->Clear();
        bytes = Save(set);
    }
    // Layout: 2 sources, 1 map, 1 list, the name.
    ASSERT_GE(bytes.size(), 4u + 2 * 40);
    // The block starts with a 4-byte source count, followed by source records of 40 bytes. The
    // base sits at offset 32 of a record, so the second record's base is at 4 + 40 + 32 = 76.
    DWORD n = 0;
    std::memcpy(&n, bytes.data(), 4);
    EXPECT_EQ(2u, n);
    DWORD base = 0;
    std::memcpy(&base, bytes.data() + 4 + 40 + 32, 4);
    EXPECT_EQ(0x10000u, base);

    {
        CSet loaded;
        ASSERT_EQ(S_OK, Load(loaded, bytes));
        EXPECT_EQ(CString(u"Lead"), loaded.GetOwnName());
        // The parameters are registered again after the load, and since the block has restored the
        // reservations they get their old handles, which the binding at 0x10000 depends on.
        ASSERT_EQ(S_OK, RegisterOwn(loaded, 3));
        CPlugIn synth;
        synth.bNames = FALSE;
        synth.AddParam(u"Cutoff", 0.0f, 1.0f, 0.5f);
        ASSERT_EQ(S_OK, loaded.AddPlugInParams(kPlugClass, Instance(1), synth.Unk()));
        CRCTarget* pFound = nullptr;
        ASSERT_EQ(S_OK, loaded.GetRemoteControl(0x10000, &pFound));
        EXPECT_TRUE(pFound->IsBound());
        std::vector<DWORD> list;
        ASSERT_EQ(S_OK, loaded.GetClassAssignments({kPlugClass, Instance(1)}, &list));
        EXPECT_EQ((std::vector<DWORD>{7, 8}), list);
        EXPECT_EQ(bytes, Save(loaded)) << "byte for byte";
        EXPECT_EQ(S_OK, loaded.UnassignRCParam(0x10000, nullptr));
        EXPECT_EQ(S_FALSE, loaded.GetRemoteControl(0x10000, &pFound));
        GetCommandHistory()->Clear();
    }

    // Damage: a version, counts past the chunk, a block off its grid, two sources on one block.
    CSet set;
    // This set takes each damaged block in turn and has to stay empty through all of them, as the
    // last checks show.
    CTestMemStream empty;
    CPersistArchive archive(&empty, FALSE, TRUE);
    EXPECT_EQ(MORVANE_HR(0x8CA20007), set.Persist(1, &archive));
    std::vector<BYTE> damaged = bytes;
    // The highest byte of the little-endian count: 2 becomes 0x40000002, far more records than the
    // chunk can hold.
    damaged[3] = 0x40;
    EXPECT_EQ(STG_E_DOCFILECORRUPT, Load(set, damaged));
    damaged = bytes;
    // The second byte of the base, so 0 becomes 0x100, which is no multiple of 0x10000.
    damaged[4 + 32 + 1] = 0x01;   // the first base 0x100
    EXPECT_EQ(E_UNEXPECTED, Load(set, damaged));
    damaged = bytes;
    // Each base is on the grid by itself; the clash of the two sources is what has to be caught.
    std::memcpy(damaged.data() + 4 + 40 + 32, damaged.data() + 4 + 32, 4);   // both at base 0
    EXPECT_EQ(E_UNEXPECTED, Load(set, damaged));
    EXPECT_EQ(0, set.GetParamCount());
    EXPECT_EQ(S_FALSE, set.FindBlock(kOwnClass, GUID_NULL, nullptr)) << "nothing was entered";
    CControlParamSet::GetClassAssignmentTable().clear();
    SetRemoteControlHost(pPrevious);
}

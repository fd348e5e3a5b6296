/*
 * Holds the tables that link class objects to plug-in factories. Each kind gets 32 creation
 * functions fixed at compile time, while the factories behind them are filled in at run time, so
 * an entry finds its factory by slot number. SaveCounts and RestoreCounts bracket additions so
 * that they can be undone.
 */
#include "FactoryTables.h"

#include "PlugInCreators.h"

#include <utility>

namespace
{
// Creation entry n of a kind: the kind's creator with slot n.
template <PFNKindCreator Creator, int N>
CUnknown* CreationEntry(LPUNKNOWN pUnk, HRESULT* phr)
{
    // The creation signature has no room for a slot, so the slot is part of the function's type:
    // entry 5 calls Creator(5, pUnk, phr).
    return Creator(N, pUnk, phr);
}

template <PFNKindCreator Creator, int... N>
struct CEntries
{
    static constexpr LPFNNewCOMObject entries[sizeof...(N)] = {&CreationEntry<Creator, N>...};
};

template <PFNKindCreator Creator, int... N>
constexpr const LPFNNewCOMObject* EntriesOf(std::integer_sequence<int, N...>)
{
    return CEntries<Creator, N...>::entries;
}

template <PFNKindCreator Creator>
constexpr const LPFNNewCOMObject* KindEntries()
{
    return EntriesOf<Creator>(std::make_integer_sequence<int, kMaxFactoriesPerKind>());
}

// The order here gives the index into CTableCounts::kinds, for saving and restoring alike.
CFactoryKindTable* const g_kinds[4] = {&QlTables::g_InPlace, &QlTables::g_BufToBuf, &QlTables::g_Async,
                                       &QlTables::g_PropPage};
} // namespace

namespace QlTables
{
CFactoryTemplate g_Templates[kMaxTemplates];
int g_cTemplates;
CTemplateExtra g_Extras[kMaxTemplates];
CFactoryKindTable g_InPlace{KindEntries<CreateInPlaceFilter>(), 0, {}};
CFactoryKindTable g_BufToBuf{KindEntries<CreateBufToBufFilter>(), 0, {}};
CFactoryKindTable g_Async{KindEntries<CreateAsyncFilter>(), 0, {}};
CFactoryKindTable g_PropPage{KindEntries<CreatePlugInPropertyPage>(), 0, {}};

CKitServer& KitServer()
{
    // Built on the first call, with the address of the count rather than its value.
    static CKitServer s_server(g_Templates, &g_cTemplates);
    return s_server;
}

IPlugInFactory* FactoryInSlot(const CFactoryKindTable& table, int nSlot)
{
    if (nSlot < 0 || nSlot >= table.count)
        return nullptr;
    return table.factories[nSlot];
}

CTableCounts SaveCounts()
{
    CTableCounts counts{g_cTemplates, {}};
    for (int k = 0; k < 4; ++k)
        counts.kinds[k] = g_kinds[k]->count;
    return counts;
}

void RestoreCounts(const CTableCounts& counts)
{
    // Going from 5 templates back to 3 empties entries 3 and 4. Factory pointers are only cleared,
    // not released.
    for (int t = counts.templates; t < g_cTemplates; ++t)
    {
        g_Templates[t] = CFactoryTemplate{};
        g_Extras[t] = CTemplateExtra{};
    }
    g_cTemplates = counts.templates;
    for (int k = 0; k < 4; ++k)
    {
        for (int s = counts.kinds[k]; s < g_kinds[k]->count; ++s)
            g_kinds[k]->factories[s] = nullptr;
        g_kinds[k]->count = counts.kinds[k];
    }
}
} // namespace QlTables

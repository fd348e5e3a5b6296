/*
 * Keeps the filter mapper's two class ids registered with COM while the library is loaded, and
 * carries out the mapper's calls on stored filter records. Registering a filter builds a
 * CFilterRecord from the arguments, while the pin calls go through EditRecord, which reads the
 * whole record, changes it in memory and writes it back whole. A search loads the readable
 * records, sorts and filters them in memory and hands the matches to a CEnumRegFilters. The state
 * held between calls is the pair of class-object cookies, guarded by g_registrationLock.
 */
#include "CFilterMapper.h"

#include "CEnumRegFilters.h"
#include "CFilterRegistry.h"
#include "ComApi.h"
#include "Uuids.h"

#include <algorithm>
#include <mutex>
#include <new>

namespace
{
std::u16string Text(LPCWSTR psz)
{
    return psz != nullptr ? std::u16string(psz) : std::u16string();
}

std::u16string PinNumberName(size_t n)
{
    // Decimal digits are plain ASCII, so widening char by char is exact: 12 gives u"12".
    std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

// The pin's types from a setup list; FALSE for a list that is missing its entries.
bool CopyTypes(UINT nTypes, const REGPINTYPES* pTypes, CFilterPinRecord* pPin)
{
    // A zero count with a null list is accepted and leaves the pin without types.
    if (nTypes > 0 && pTypes == nullptr)
        return false;
    for (UINT t = 0; t < nTypes; ++t)
    {
        // A null type pointer is stored as GUID_NULL, which TypeMatches then treats as a wildcard.
        pPin->types.push_back({pTypes[t].clsMajorType != nullptr ? *pTypes[t].clsMajorType : GUID_NULL,
                               pTypes[t].clsMinorType != nullptr ? *pTypes[t].clsMinorType : GUID_NULL});
    }
    return true;
}

// Major and minor must both match within one entry. A registered {A, GUID_NULL} matches a request
// for {A, B}, but the two entries {A, X} and {C, B} together do not.
bool TypeMatches(const CFilterPinRecord& pin, REFGUID major, REFGUID minor)
{
    // A pin without types is found only by a request that leaves both GUIDs open.
    if (pin.types.empty())
        return major == GUID_NULL && minor == GUID_NULL;
    for (const CFilterPinRecord::Type& type : pin.types)
    {
        bool majorOk = major == GUID_NULL || type.major == GUID_NULL || type.major == major;
        bool minorOk = minor == GUID_NULL || type.minor == GUID_NULL || type.minor == minor;
        if (majorOk && minorOk)
            return true;
    }
    return false;
}

// One single pin has to meet all the conditions. The direction is compared with ==, which works
// because stored flags are normalised to 0 or 1 and callers pass TRUE or FALSE.
bool HasPin(const CFilterRecord& record, BOOL bOutput, REFGUID major, REFGUID minor, BOOL bRendered)
{
    for (const CFilterPinRecord& pin : record.pins)
        if (pin.bOutput == bOutput && (!bRendered || pin.bRendered) && TypeMatches(pin, major, minor))
            return true;
    return false;
}

// Reads the filter's record, lets the edit change it and writes it back; an edit answering
// S_FALSE changes nothing, a failure is returned.
template <class TEdit>
HRESULT EditRecord(REFCLSID clsid, TEdit edit)
{
    CFilterRecord record;
    HRESULT hr = CFilterRegistry::Read(clsid, &record);
    if (SUCCEEDED(hr))
        hr = edit(record);
    if (hr != S_OK)
        return hr == S_FALSE ? S_OK : hr;
    return CFilterRegistry::Write(record);
}

// Returns the first pin of that name, as a pointer into record.pins that is good only until the
// vector changes. The name must not be null; the callers check it before.
CFilterPinRecord* FindPin(CFilterRecord& record, LPCWSTR pszName)
{
    for (CFilterPinRecord& pin : record.pins)
        if (pin.name == pszName)
            return &pin;
    return nullptr;
}

// The class objects of both class ids: one static object, counting nothing.
class CFilterMapperFactory final : public IClassFactory
{
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IClassFactory)
            return E_NOINTERFACE;
        *ppv = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        // COM lets an outer object ask for nothing but IUnknown at creation, since it needs the
        // inner object's own, non-delegating one.
        if (pUnkOuter != nullptr && riid != IID_IUnknown)
            return CLASS_E_NOAGGREGATION;
        auto* pMapper = new (std::nothrow) CFilterMapper(pUnkOuter);
        if (pMapper == nullptr)
            return E_OUTOFMEMORY;
        // This reference holds the object through the query. After the release below, a successful
        // query's own reference is what the caller keeps.
        pMapper->NonDelegatingAddRef();
        HRESULT hr = pMapper->NonDelegatingQueryInterface(riid, ppv);
        pMapper->NonDelegatingRelease();
        return hr;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
};

CFilterMapperFactory g_factory;
std::mutex g_registrationLock;
// Index 0 belongs to CLSID_FilterMapper2 and 1 to CLSID_FilterMapper, following the array in
// RegisterFilterMapperClasses; 0 means not registered.
DWORD g_cookies[2] = {0, 0};  // guarded by g_registrationLock

// The mapper is there whenever this library is: entered at load, taken out at unload.
__attribute__((constructor)) void EnterMapperAtLoad()
{
    RegisterFilterMapperClasses();
}

__attribute__((destructor)) void RemoveMapperAtUnload()
{
    RevokeFilterMapperClasses();
}
} // namespace

// The class table's lock is never taken while g_registrationLock is held: a library load (which
// registers) runs under the class table's lock when COM loads a server, so holding both here
// would order them the other way round from an unload that revokes.
HRESULT RegisterFilterMapperClasses()
{
    const CLSID* classes[2] = {&CLSID_FilterMapper2, &CLSID_FilterMapper};
    for (int i = 0; i < 2; ++i)
    {
        {
            std::lock_guard<std::mutex> lock(g_registrationLock);
            // Makes repeated calls harmless: a class that already has its cookie is skipped. This
            // is only a first look, because the lock is dropped before the class is registered.
            if (g_cookies[i] != 0)
                continue;
        }
        DWORD cookie = 0;
        HRESULT hr = CoRegisterClassObject(*classes[i], &g_factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
        // If the second class fails, the first stays registered with its cookie kept, so a later
        // call retries just the missing one and a revoke still finds the other.
        if (FAILED(hr))
            return hr;
        bool kept = false;
        {
            std::lock_guard<std::mutex> lock(g_registrationLock);
            // Two threads can both have seen 0 above. The first to arrive here stores its cookie;
            // the other finds it set and revokes its own registration.
            if (g_cookies[i] == 0)
            {
                g_cookies[i] = cookie;
                kept = true;
            }
        }
        if (!kept)
            CoRevokeClassObject(cookie);  // another thread registered it meanwhile
    }
    return S_OK;
}

void RevokeFilterMapperClasses()
{
    DWORD cookies[2] = {0, 0};
    {
        std::lock_guard<std::mutex> lock(g_registrationLock);
        for (int i = 0; i < 2; ++i)
        {
            // Cookies are taken and zeroed in one locked step, so of two concurrent callers only
            // one gets a given cookie, and a second revoke finds nothing to do.
            cookies[i] = g_cookies[i];
            g_cookies[i] = 0;
        }
    }
    for (DWORD cookie : cookies)
    {
        if (cookie != 0)
            CoRevokeClassObject(cookie);
    }
}

CFilterMapper::CFilterMapper(LPUNKNOWN pUnk) : CUnknown(u"Filter mapper", pUnk)
{
}

HRESULT CFilterMapper::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    if (riid == IID_IFilterMapper2)
        return GetInterface(static_cast<IFilterMapper2*>(this), ppv);
    if (riid == IID_IFilterMapper)
        return GetInterface(static_cast<IFilterMapper*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CFilterMapper::CreateCategory(REFCLSID, DWORD, LPCWSTR)
{
    return E_NOTIMPL;
}

// Category and instance are ignored: the filter's whole record goes, whatever category it was
// registered in.
HRESULT CFilterMapper::UnregisterFilter(const CLSID*, LPCOLESTR, REFCLSID Filter)
{
    return CFilterRegistry::Remove(Filter);
}

// Builds the record from nothing, so pins from an earlier registration are dropped, unlike in the
// three-argument RegisterFilter. The store is touched only by the last line, so bad input leaves
// the old record in place.
HRESULT CFilterMapper::RegisterFilter(REFCLSID clsidFilter, LPCWSTR Name, IMoniker** ppMoniker, const CLSID* pclsidCategory,
                                      LPCOLESTR, const REGFILTER2* prf2)
{
    if (prf2 == nullptr || Name == nullptr)
        return E_POINTER;
    if (ppMoniker != nullptr)
        return E_NOTIMPL;
    if (prf2->dwVersion != 1 && prf2->dwVersion != 2)
        return E_INVALIDARG;
    CFilterRecord record;
    record.clsid = clsidFilter;
    record.name = Name;
    record.dwMerit = prf2->dwMerit;
    record.category = pclsidCategory != nullptr ? *pclsidCategory : CLSID_LegacyAmFilterCategory;
    if (prf2->dwVersion == 1)
    {
        if (prf2->cPins > 0 && prf2->rgPins == nullptr)
            return E_POINTER;
        for (ULONG i = 0; i < prf2->cPins; ++i)
        {
            const REGFILTERPINS& setup = prf2->rgPins[i];
            CFilterPinRecord pin;
            // An unnamed pin is named after its position, so the third pin, i = 2, becomes "2".
            pin.name = setup.strName != nullptr ? std::u16string(setup.strName) : PinNumberName(i);
            pin.bOutput = setup.bOutput != FALSE;
            pin.bRendered = setup.bRendered != FALSE;
            pin.bZero = setup.bZero != FALSE;
            pin.bMany = setup.bMany != FALSE;
            pin.clsConnectsToFilter = setup.clsConnectsToFilter != nullptr ? *setup.clsConnectsToFilter : GUID_NULL;
            pin.connectsToPin = Text(setup.strConnectsToPin);
            if (!CopyTypes(setup.nMediaTypes, setup.lpMediaType, &pin))
                return E_POINTER;
            record.pins.push_back(std::move(pin));
        }
    }
    else
    {
        if (prf2->cPins2 > 0 && prf2->rgPins2 == nullptr)
            return E_POINTER;
        for (ULONG i = 0; i < prf2->cPins2; ++i)
        {
            const REGFILTERPINS2& setup = prf2->rgPins2[i];
            CFilterPinRecord pin;
            // REGFILTERPINS2 carries no pin name, so the position always serves; the connects-to
            // fields keep their empty defaults.
            pin.name = PinNumberName(i);
            pin.bOutput = (setup.dwFlags & REG_PINFLAG_B_OUTPUT) != 0;
            pin.bRendered = (setup.dwFlags & REG_PINFLAG_B_RENDERER) != 0;
            pin.bZero = (setup.dwFlags & REG_PINFLAG_B_ZERO) != 0;
            pin.bMany = (setup.dwFlags & REG_PINFLAG_B_MANY) != 0;
            if (!CopyTypes(setup.nMediaTypes, setup.lpMediaType, &pin))
                return E_POINTER;
            record.pins.push_back(std::move(pin));
        }
    }
    return CFilterRegistry::Write(record);
}

HRESULT CFilterMapper::EnumMatchingFilters(IEnumMoniker** ppEnum, DWORD, BOOL, DWORD, BOOL, DWORD, const GUID*,
                                           const REGPINMEDIUM*, const CLSID*, BOOL, BOOL, DWORD, const GUID*,
                                           const REGPINMEDIUM*, const CLSID*)
{
    if (ppEnum == nullptr)
        return E_POINTER;
    *ppEnum = nullptr;
    return E_NOTIMPL;
}

HRESULT CFilterMapper::RegisterFilter(CLSID clsid, LPCWSTR Name, DWORD dwMerit)
{
    if (Name == nullptr)
        return E_POINTER;
    CFilterRecord record;
    HRESULT hr = CFilterRegistry::Read(clsid, &record);
    // A filter not yet registered is fine: Read leaves the record at its defaults and a new one
    // without pins is written. Other failures, such as a damaged key, are returned rather than
    // overwritten.
    if (FAILED(hr) && hr != HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))
        return hr;
    // Only these three fields change, so a category set earlier through IFilterMapper2 survives
    // along with the pins.
    record.clsid = clsid;
    record.name = Name;
    record.dwMerit = dwMerit;
    return CFilterRegistry::Write(record);
}

HRESULT CFilterMapper::RegisterFilterInstance(CLSID, LPCWSTR, CLSID* MRId)
{
    if (MRId != nullptr)
        *MRId = GUID_NULL;
    return E_NOTIMPL;
}

HRESULT CFilterMapper::RegisterPin(CLSID Filter, LPCWSTR Name, BOOL bRendered, BOOL bOutput, BOOL bZero, BOOL bMany,
                                   CLSID ConnectsToFilter, LPCWSTR ConnectsToPin)
{
    if (Name == nullptr)
        return E_POINTER;
    CFilterPinRecord pin;
    pin.name = Name;
    // Callers may pass a nonzero value other than 1 for true; 5 is stored as 1, which HasPin's
    // direction comparison relies on.
    pin.bRendered = bRendered != FALSE;
    pin.bOutput = bOutput != FALSE;
    pin.bZero = bZero != FALSE;
    pin.bMany = bMany != FALSE;
    pin.clsConnectsToFilter = ConnectsToFilter;
    pin.connectsToPin = Text(ConnectsToPin);
    // Moving the captured pin out is fine because EditRecord runs the edit at most once.
    return EditRecord(Filter, [&](CFilterRecord& record) {
        // A replaced pin keeps its place in the list, and so its key number; a new one goes last.
        if (CFilterPinRecord* pOld = FindPin(record, Name))
            *pOld = std::move(pin);
        else
            record.pins.push_back(std::move(pin));
        return S_OK;
    });
}

HRESULT CFilterMapper::RegisterPinType(CLSID clsFilter, LPCWSTR strName, CLSID clsMajorType, CLSID clsSubType)
{
    if (strName == nullptr)
        return E_POINTER;
    return EditRecord(clsFilter, [&](CFilterRecord& record) {
        CFilterPinRecord* pPin = FindPin(record, strName);
        if (pPin == nullptr)
            return VFW_E_NOT_FOUND;
        // The comparison is exact here, with GUID_NULL no wildcard, so {A, GUID_NULL} and {A, B}
        // can stand side by side. A duplicate answers S_FALSE, which EditRecord turns into S_OK
        // without writing.
        for (const CFilterPinRecord::Type& type : pPin->types)
            if (type.major == clsMajorType && type.minor == clsSubType)
                return S_FALSE;
        pPin->types.push_back({clsMajorType, clsSubType});
        return S_OK;
    });
}

HRESULT CFilterMapper::UnregisterFilter(CLSID Filter)
{
    return CFilterRegistry::Remove(Filter);
}

HRESULT CFilterMapper::UnregisterFilterInstance(CLSID)
{
    return E_NOTIMPL;
}

HRESULT CFilterMapper::UnregisterPin(CLSID Filter, LPCWSTR Name)
{
    if (Name == nullptr)
        return E_POINTER;
    return EditRecord(Filter, [&](CFilterRecord& record) {
        auto it = std::find_if(record.pins.begin(), record.pins.end(),
                               [Name](const CFilterPinRecord& pin) { return pin.name == Name; });
        if (it == record.pins.end())
            return VFW_E_NOT_FOUND;
        // Later pins move up and get new key numbers on the write: with pins 0, 1 and 2, removing
        // 1 stores the old 2 under key 1. Its name is kept, even if that name is "2".
        record.pins.erase(it);
        return S_OK;
    });
}

HRESULT CFilterMapper::EnumMatchingFilters(IEnumRegFilters** ppEnum, DWORD dwMerit, BOOL bInputNeeded, CLSID clsInMaj,
                                           CLSID clsInSub, BOOL bRender, BOOL bOututNeeded, CLSID clsOutMaj,
                                           CLSID clsOutSub)
{
    if (ppEnum == nullptr)
        return E_POINTER;
    *ppEnum = nullptr;
    std::vector<CFilterRecord> records;
    HRESULT hr = CFilterRegistry::Enumerate(&records);
    if (FAILED(hr))
        return hr;
    auto pEntries = std::make_shared<CEnumRegFilters::Entries>();
    // Stability matters: equal merits stay in the order Enumerate gave, so merits 5, 9, 5 become
    // 9, first 5, second 5.
    std::stable_sort(records.begin(), records.end(),
                     [](const CFilterRecord& a, const CFilterRecord& b) { return a.dwMerit > b.dwMerit; });
    for (const CFilterRecord& record : records)
    {
        if (record.dwMerit < dwMerit)
            continue;
        // bRender by itself also demands an input pin, one marked as rendered, and the input types
        // are then compared even when bInputNeeded is FALSE.
        if ((bInputNeeded || bRender) && !HasPin(record, FALSE, clsInMaj, clsInSub, bRender))
            continue;
        // The rendered flag plays no part for output pins, hence the FALSE.
        if (bOututNeeded && !HasPin(record, TRUE, clsOutMaj, clsOutSub, FALSE))
            continue;
        pEntries->push_back({record.clsid, record.name});
    }
    *ppEnum = new (std::nothrow) CEnumRegFilters(std::move(pEntries), 0);
    // No match is not an error: the caller gets S_OK and an enumerator without entries.
    return *ppEnum == nullptr ? E_OUTOFMEMORY : S_OK;
}

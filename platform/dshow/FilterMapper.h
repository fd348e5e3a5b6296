#pragma once

// The filter mapper: the machine's list of registered filters with their merit, pins and pin
// media types. Filters are registered through IFilterMapper2 (the kit's setup records,
// REGFILTER2) or the older IFilterMapper (one call per filter, pin and type), and found again
// through IFilterMapper::EnumMatchingFilters. Both interfaces are served by one class
// (CFilterMapper) under CLSID_FilterMapper2 and CLSID_FilterMapper, entered in the process's
// class table while this library is loaded. Registrations live in the registry store
// (CFilterRegistry.h gives the layout), so they outlast the process and every process sees them.
// Threads: [any] may block (registry I/O); never the render path.

#include "StrmIf.h"

// {CDA42200-BD88-11D0-BD4E-00A0C911CE86}
DEFINE_GUID(CLSID_FilterMapper2, 0xcda42200, 0xbd88, 0x11d0, 0xbd, 0x4e, 0x00, 0xa0, 0xc9, 0x11, 0xce, 0x86);
// {E436EBB2-524F-11CE-9F53-0020AF0BA770}
DEFINE_GUID(CLSID_FilterMapper, 0xe436ebb2, 0x524f, 0x11ce, 0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70);

// A pin of a REGFILTER2 record of version 1: the kit's setup pin.
typedef AMOVIESETUP_PIN REGFILTERPINS;

// A pin medium (kernel-streaming media; accepted and not kept).
struct REGPINMEDIUM
{
    CLSID clsMedium;
    DWORD dw1;
    DWORD dw2;
};

// Pin flags of a REGFILTER2 record of version 2.
#define REG_PINFLAG_B_ZERO 0x1
#define REG_PINFLAG_B_RENDERER 0x2
#define REG_PINFLAG_B_MANY 0x4
#define REG_PINFLAG_B_OUTPUT 0x8

// A pin of a REGFILTER2 record of version 2. Such pins have no names: the mapper names them
// by their position ("0", "1", ...).
struct REGFILTERPINS2
{
    DWORD dwFlags;
    UINT cInstances;
    UINT nMediaTypes;
    const REGPINTYPES* lpMediaType;
    UINT nMediums;
    const REGPINMEDIUM* lpMedium;
    const CLSID* clsPinCategory;
};

struct REGFILTER2
{
    DWORD dwVersion;  // 1: rgPins, 2: rgPins2
    DWORD dwMerit;
    union
    {
        struct
        {
            ULONG cPins;
            const REGFILTERPINS* rgPins;
        };
        struct
        {
            ULONG cPins2;
            const REGFILTERPINS2* rgPins2;
        };
    };
};

// One filter found by IFilterMapper::EnumMatchingFilters. The enumerator allocates the record
// and its name separately with the task allocator; the caller frees Name, then the record.
struct REGFILTER
{
    CLSID Clsid;
    LPWSTR Name;
};

struct IEnumRegFilters : public IUnknown
{
    // Up to cFilters records (each AddRef-free, task memory); S_FALSE when fewer were left.
    virtual HRESULT Next(ULONG cFilters, REGFILTER** apRegFilter, ULONG* pcFetched) = 0;
    virtual HRESULT Skip(ULONG cFilters) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumRegFilters** ppEnum) = 0;

protected:
    ~IEnumRegFilters() = default;
};
MORVANE_DEFINE_IID(IEnumRegFilters, 0x56a868a4, 0x0ad4, 0x11ce, 0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70);

struct IEnumMoniker;

struct IFilterMapper2 : public IUnknown
{
    // Categories are not kept (E_NOTIMPL): a registration names its category itself.
    virtual HRESULT CreateCategory(REFCLSID clsidCategory, DWORD dwCategoryMerit, LPCWSTR Description) = 0;
    // Removes the filter (the category and instance name are not needed to find it);
    // HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) when it is not registered.
    virtual HRESULT UnregisterFilter(const CLSID* pclsidCategory, LPCOLESTR szInstance, REFCLSID Filter) = 0;
    // Registers the filter with its record, replacing an earlier registration whole. Monikers
    // do not exist here: a non-null ppMoniker gives E_NOTIMPL and nothing is registered.
    virtual HRESULT RegisterFilter(REFCLSID clsidFilter, LPCWSTR Name, IMoniker** ppMoniker, const CLSID* pclsidCategory,
                                   LPCOLESTR szInstance, const REGFILTER2* prf2) = 0;
    // Monikers do not exist here: E_NOTIMPL. IFilterMapper::EnumMatchingFilters finds filters.
    virtual HRESULT EnumMatchingFilters(IEnumMoniker** ppEnum, DWORD dwFlags, BOOL bExactMatch, DWORD dwMerit,
                                        BOOL bInputNeeded, DWORD cInputTypes, const GUID* pInputTypes,
                                        const REGPINMEDIUM* pMedIn, const CLSID* pPinCategoryIn, BOOL bRender,
                                        BOOL bOutputNeeded, DWORD cOutputTypes, const GUID* pOutputTypes,
                                        const REGPINMEDIUM* pMedOut, const CLSID* pPinCategoryOut) = 0;

protected:
    ~IFilterMapper2() = default;
};
MORVANE_DEFINE_IID(IFilterMapper2, 0xb79bb0b0, 0x33c1, 0x11d1, 0xab, 0xe1, 0x00, 0xa0, 0xc9, 0x05, 0xf3, 0x75);

// [any] never blocks. Enters CFilterMapper in the process's class table under both class ids
// (done when this library is loaded; again after RevokeFilterMapperClasses). S_OK, or the
// class table's failure.
HRESULT RegisterFilterMapperClasses();
// [any] never blocks. Takes both classes out of the class table (done when the library is
// unloaded; tests use it to see a process without a mapper).
void RevokeFilterMapperClasses();

#pragma once

// DirectX Media Object enumeration and the DMO wrapper filter's identity. This machine has no
// DirectX Media Objects: DMOEnum hands out an empty enumerator, and the wrapper filter's class is
// not available (creating it answers REGDB_E_CLASSNOTREG, as for any class nobody registered).

#include "Unknwn.h"

struct DMO_PARTIAL_MEDIATYPE
{
    GUID type;
    GUID subtype;
};
static_assert(sizeof(DMO_PARTIAL_MEDIATYPE) == 32);

// DMOEnum flags.
#define DMO_ENUMF_INCLUDE_KEYED 0x00000001

DEFINE_GUID(DMOCATEGORY_AUDIO_EFFECT, 0xf3602b3f, 0x0592, 0x48df, 0xa4, 0xcd, 0x67, 0x47, 0x21, 0xe7, 0xeb, 0xeb);
DEFINE_GUID(CLSID_DMOWrapperFilter, 0x94297043, 0xbd82, 0x4dfd, 0xb0, 0xde, 0x81, 0x77, 0x73, 0x9c, 0x6d, 0x20);

struct IEnumDMO : public IUnknown
{
    // Names are CoTaskMemAlloc'd, one per fetched entry; the caller frees them.
    virtual HRESULT Next(DWORD cItemsToFetch, CLSID* pCLSID, WCHAR** Names, DWORD* pcItemsFetched) = 0;
    virtual HRESULT Skip(DWORD cItemsToSkip) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumDMO** ppEnum) = 0;

protected:
    ~IEnumDMO() = default;
};
MORVANE_DEFINE_IID(IEnumDMO, 0x2c3cd98a, 0x2bfa, 0x4a53, 0x9c, 0x27, 0x52, 0x49, 0xba, 0x64, 0xba, 0x0f);

// The wrapper filter's set-up interface: which DMO of which category it is to host.
struct IDMOWrapperFilter : public IUnknown
{
    virtual HRESULT Init(REFCLSID clsidDMO, REFCLSID catDMO) = 0;

protected:
    ~IDMOWrapperFilter() = default;
};
MORVANE_DEFINE_IID(IDMOWrapperFilter, 0x52d6f586, 0x9f0f, 0x4824, 0x8f, 0xc8, 0xe3, 0x2c, 0xa0, 0x49, 0x30, 0xc2);

// [any] may block. The DMOs of a category: always an empty enumerator here (S_OK, AddRef'd,
// caller releases); E_POINTER for a null out pointer, E_OUTOFMEMORY.
HRESULT DMOEnum(REFGUID guidCategory, DWORD dwFlags, DWORD cInTypes, const DMO_PARTIAL_MEDIATYPE* pInTypes,
                DWORD cOutTypes, const DMO_PARTIAL_MEDIATYPE* pOutTypes, IEnumDMO** ppEnum);

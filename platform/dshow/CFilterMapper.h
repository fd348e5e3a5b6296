#pragma once

// CFilterMapper: the filter mapper object, serving IFilterMapper2 and IFilterMapper over the
// records of CFilterRegistry. Every call reads or writes the store at once; the object keeps
// nothing itself, so any number of mappers in any processes agree.
// Ownership: COM-counted; made by the class objects of CLSID_FilterMapper2 and
// CLSID_FilterMapper (FilterMapper.h). Threads: [any] may block (registry I/O).

#include "CUnknown.h"
#include "FilterMapper.h"

class CFilterMapper : public CUnknown, public IFilterMapper2, public IFilterMapper
{
public:
    explicit CFilterMapper(LPUNKNOWN pUnk);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IFilterMapper2 (see FilterMapper.h).
    HRESULT CreateCategory(REFCLSID clsidCategory, DWORD dwCategoryMerit, LPCWSTR Description) override;
    HRESULT UnregisterFilter(const CLSID* pclsidCategory, LPCOLESTR szInstance, REFCLSID Filter) override;
    HRESULT RegisterFilter(REFCLSID clsidFilter, LPCWSTR Name, IMoniker** ppMoniker, const CLSID* pclsidCategory,
                           LPCOLESTR szInstance, const REGFILTER2* prf2) override;
    HRESULT EnumMatchingFilters(IEnumMoniker** ppEnum, DWORD dwFlags, BOOL bExactMatch, DWORD dwMerit, BOOL bInputNeeded,
                                DWORD cInputTypes, const GUID* pInputTypes, const REGPINMEDIUM* pMedIn,
                                const CLSID* pPinCategoryIn, BOOL bRender, BOOL bOutputNeeded, DWORD cOutputTypes,
                                const GUID* pOutputTypes, const REGPINMEDIUM* pMedOut, const CLSID* pPinCategoryOut) override;

    // IFilterMapper. RegisterFilter sets name and merit and keeps the pins registered before;
    // RegisterPin replaces a pin of the same name (without its types) or adds one;
    // RegisterPinType adds a type once. A filter or pin that is not registered gives
    // HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) or VFW_E_NOT_FOUND. Filter instances do not
    // exist here (E_NOTIMPL).
    HRESULT RegisterFilter(CLSID clsid, LPCWSTR Name, DWORD dwMerit) override;
    HRESULT RegisterFilterInstance(CLSID clsid, LPCWSTR Name, CLSID* MRId) override;
    HRESULT RegisterPin(CLSID Filter, LPCWSTR Name, BOOL bRendered, BOOL bOutput, BOOL bZero, BOOL bMany,
                        CLSID ConnectsToFilter, LPCWSTR ConnectsToPin) override;
    HRESULT RegisterPinType(CLSID clsFilter, LPCWSTR strName, CLSID clsMajorType, CLSID clsSubType) override;
    HRESULT UnregisterFilter(CLSID Filter) override;
    HRESULT UnregisterFilterInstance(CLSID MRId) override;
    HRESULT UnregisterPin(CLSID Filter, LPCWSTR Name) override;
    // The filters with at least dwMerit, highest merit first (registration order among equals).
    // A type GUID_NULL asked for or registered matches any. bInputNeeded: an input pin of the
    // input type must exist (rendered, with bRender); bOutputNeeded: an output pin of the
    // output type.
    HRESULT EnumMatchingFilters(IEnumRegFilters** ppEnum, DWORD dwMerit, BOOL bInputNeeded, CLSID clsInMaj,
                                CLSID clsInSub, BOOL bRender, BOOL bOututNeeded, CLSID clsOutMaj,
                                CLSID clsOutSub) override;
};

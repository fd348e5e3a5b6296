/*
 * Writes a filter's static setup record to the filter mapper, or takes it out again.
 * AMovieSetupRegister asks AMovieCreateFilterMapper for a mapper and uses whichever of the two
 * pointers came back non-null. The newer interface takes the whole record in one call; the older
 * one needs separate calls for the filter, each pin and each media type. Both removal paths pass
 * through Removed, so removing twice succeeds.
 */
#include "AMovieSetup.h"

#include "ComApi.h"
#include "Uuids.h"

namespace
{
// A removal of something that was never registered is no failure.
HRESULT Removed(HRESULT hr)
{
    // Only this one code (0x80070002) is turned into S_OK; an access failure, for example, still
    // reaches the caller.
    return hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ? S_OK : hr;
}
} // namespace

HRESULT AMovieSetupRegisterFilter2(const AMOVIESETUP_FILTER* const psetupdata, IFilterMapper2* pIFM2, BOOL bRegister)
{
    if (psetupdata == nullptr || psetupdata->clsID == nullptr || pIFM2 == nullptr)
        return E_POINTER;
    // Removal needs only the class id, so name and pins are not looked at.
    if (!bRegister)
        return Removed(pIFM2->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, *psetupdata->clsID));
    REGFILTER2 rf2{};
    // Version 1 is the form of REGFILTER2 whose pins are described by cPins and rgPins.
    rf2.dwVersion = 1;
    rf2.dwMerit = psetupdata->dwMerit;
    rf2.cPins = psetupdata->nPins;
    rf2.rgPins = psetupdata->lpPin;
    return pIFM2->RegisterFilter(*psetupdata->clsID, psetupdata->strName != nullptr ? psetupdata->strName : u"", nullptr,
                                 &CLSID_LegacyAmFilterCategory, nullptr, &rf2);
}

HRESULT AMovieSetupRegisterFilter(const AMOVIESETUP_FILTER* const psetupdata, IFilterMapper* pIFM, BOOL bRegister)
{
    if (psetupdata == nullptr || psetupdata->clsID == nullptr || pIFM == nullptr)
        return E_POINTER;
    const CLSID clsid = *psetupdata->clsID;
    // Registration starts from nothing, so that pins left from an older record go too.
    HRESULT hr = Removed(pIFM->UnregisterFilter(clsid));
    // A pure removal ends here, before the pin array is checked, so it works with a record that
    // has no usable pins.
    if (FAILED(hr) || !bRegister)
        return hr;
    if (psetupdata->nPins > 0 && psetupdata->lpPin == nullptr)
        return E_POINTER;
    hr = pIFM->RegisterFilter(clsid, psetupdata->strName != nullptr ? psetupdata->strName : u"", psetupdata->dwMerit);
    // Stops at the first failure and returns it; entries already written stay. Two pins with one
    // and two types give RegisterPin, RegisterPinType, RegisterPin, RegisterPinType,
    // RegisterPinType.
    for (UINT p = 0; p < psetupdata->nPins && SUCCEEDED(hr); ++p)
    {
        const AMOVIESETUP_PIN& pin = psetupdata->lpPin[p];
        // The same name goes to RegisterPin and RegisterPinType, since the older mapper ties types
        // to their pin by name.
        LPCWSTR pszPin = pin.strName != nullptr ? pin.strName : u"";
        hr = pIFM->RegisterPin(clsid, pszPin, pin.bRendered, pin.bOutput, pin.bZero, pin.bMany,
                               pin.clsConnectsToFilter != nullptr ? *pin.clsConnectsToFilter : GUID_NULL,
                               pin.strConnectsToPin);
        // Checked only while hr is good, so that a RegisterPin failure is not overwritten by
        // E_POINTER.
        if (pin.nMediaTypes > 0 && pin.lpMediaType == nullptr && SUCCEEDED(hr))
            hr = E_POINTER;
        for (UINT t = 0; t < pin.nMediaTypes && SUCCEEDED(hr); ++t)
        {
            const REGPINTYPES& type = pin.lpMediaType[t];
            hr = pIFM->RegisterPinType(clsid, pszPin, type.clsMajorType != nullptr ? *type.clsMajorType : GUID_NULL,
                                       type.clsMinorType != nullptr ? *type.clsMinorType : GUID_NULL);
        }
    }
    return hr;
}

HRESULT AMovieCreateFilterMapper(IFilterMapper2** ppIFM2, IFilterMapper** ppIFM)
{
    if (ppIFM2 == nullptr || ppIFM == nullptr)
        return E_POINTER;
    *ppIFM2 = nullptr;
    *ppIFM = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                  reinterpret_cast<void**>(ppIFM2));
    // *ppIFM is still null here, which is how the caller knows which interface it holds.
    if (SUCCEEDED(hr))
        return hr;
    return CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper,
                            reinterpret_cast<void**>(ppIFM));
}

HRESULT AMovieSetupRegister(const AMOVIESETUP_FILTER* const psetupdata, BOOL bRegister)
{
    IFilterMapper2* pIFM2 = nullptr;
    IFilterMapper* pIFM = nullptr;
    HRESULT hr = AMovieCreateFilterMapper(&pIFM2, &pIFM);
    if (FAILED(hr))
        return hr;
    if (pIFM2 != nullptr)
    {
        hr = AMovieSetupRegisterFilter2(psetupdata, pIFM2, bRegister);
        pIFM2->Release();
    }
    else
    {
        hr = AMovieSetupRegisterFilter(psetupdata, pIFM, bRegister);
        pIFM->Release();
    }
    return hr;
}

// GetControllerName: controller names from the instrument or the built-in table.

#include "ControllerNames.h"

#include "CMidiDoc.h"
#include "CPatternInstance.h"
#include "CTrack.h"
#include "INivoInstrument.h"
#include "StrmIf.h"
#include "TextApi.h"

namespace
{
    constexpr UINT kIdsUnnamed = 16468;  // "CC %d"
    constexpr UINT kIdsSlider = 16523;   // "General Purpose Slider #%d"

    // One row of the built-in table. The slider rows share one string and differ by nArgument, so
    // controller 16 gives slider 1 and controller 80 slider 5.
    struct BuiltInName
    {
        int nController;
        UINT nStringId;
        int nArgument;  // formatted into the string; 0: none
        LPCWSTR pszFallback;
    };

    // The General MIDI names (trailing blanks belong to the texts).
    constexpr BuiltInName kBuiltIn[] = {
        {0, 16524, 0, u"Bank Select "},
        {1, 16502, 0, u"Modulation Wheel "},
        {2, 16503, 0, u"Breath Controller "},
        {3, 16525, 0, u"Early DX7 Aftertouch "},
        {4, 16504, 0, u"Foot Controller "},
        {5, 16505, 0, u"Portamento Time"},
        {6, 16506, 0, u"Data Slider"},
        {7, 16507, 0, u"Master Volume"},
        {8, 16508, 0, u"Balance"},
        {10, 16509, 0, u"Pan"},
        {11, 16510, 0, u"Expression"},
        {12, 16521, 0, u"Effect Control #1"},
        {13, 16522, 0, u"Effect Control #2"},
        {16, kIdsSlider, 1, u"General Purpose Slider #%d"},
        {17, kIdsSlider, 2, u"General Purpose Slider #%d"},
        {18, kIdsSlider, 3, u"General Purpose Slider #%d"},
        {19, kIdsSlider, 4, u"General Purpose Slider #%d"},
        {64, 16511, 0, u"Sustain Pedal"},
        {65, 16512, 0, u"Portamento On/Off "},
        {66, 16513, 0, u"Sostenuto Pedal "},
        {67, 16514, 0, u"Soft Pedal"},
        {69, 16515, 0, u"Hold 2 "},
        {80, kIdsSlider, 5, u"General Purpose Slider #%d"},
        {81, kIdsSlider, 6, u"General Purpose Slider #%d"},
        {82, kIdsSlider, 7, u"General Purpose Slider #%d"},
        {83, kIdsSlider, 8, u"General Purpose Slider #%d"},
        {91, 16516, 0, u"Reverb Depth"},
        {92, 16517, 0, u"Tremolo Depth "},
        {93, 16518, 0, u"Chorus Depth "},
        {94, 16519, 0, u"Celeste Depth "},
        {95, 16520, 0, u"Phase Depth "},
        {96, 16526, 0, u"Data Increment "},
        {97, 16527, 0, u"Data Decrement "},
        {98, 16528, 0, u"Non-Registered Parameter MSB"},
        {99, 16529, 0, u"Non-Registered Parameter LSB "},
        {100, 16530, 0, u"Registered Parameter MSB "},
        {101, 16531, 0, u"Registered Parameter LSB "},
        {121, 16532, 0, u"Reset All Controllers "},
        {122, 16533, 0, u"Local Control On/Off "},
        {123, 16534, 0, u"All Notes Off "},
        {124, 16535, 0, u"Omni Off "},
        {125, 16536, 0, u"Omni On "},
        {126, 16537, 0, u"Mono On "},
        {127, 16538, 0, u"Poly On "},
    };

    // A string that loads but is empty counts as missing, so the result is the fallback in both
    // cases.
    CString ResText(UINT nId, LPCWSTR pszFallback)
    {
        CString text;
        if (!text.LoadString(nId) || text.IsEmpty())
            text = pszFallback;
        return text;
    }

    // Builds the number, a colon and the name without a blank between them. With the fallback
    // texts controller 7 gives "7:Master Volume", and controller 9, which has no row, gives "9:CC
    // 9".
    CString BuiltInText(int nController)
    {
        CString name;
        const BuiltInName* pEntry = nullptr;
        // The search runs to the end of the table; controller numbers are unique in it, so at most
        // one row matches.
        for (const BuiltInName& entry : kBuiltIn)
            if (entry.nController == nController)
                pEntry = &entry;
        if (pEntry == nullptr)
            name.Format(ResText(kIdsUnnamed, u"CC %d"), nController);
        else if (pEntry->nArgument != 0)
            name.Format(ResText(pEntry->nStringId, pEntry->pszFallback), pEntry->nArgument);
        else
            name = ResText(pEntry->nStringId, pEntry->pszFallback);
        CString text;
        text.Format(u"%d:", nController);
        return text + name;
    }

    // The instrument's controller-name list (AddRef'd), or null.
    INivoNameList* ControllerNameList(CTrack* pTrack, HRESULT* phr)
    {
        *phr = S_FALSE;
        IBaseFilter* pPlugIn = pTrack ? pTrack->GetSynthPlugIn(0) : nullptr;
        // No plug-in, or one without the instrument interface, is no error: the result code stays
        // S_FALSE and callers can turn to the built-in names.
        if (pPlugIn == nullptr)
            return nullptr;
        INivoInstrument* pInstrument = nullptr;
        if (FAILED(pPlugIn->QueryInterface(IID_INivoInstrument, reinterpret_cast<void**>(&pInstrument))) ||
            pInstrument == nullptr)
            return nullptr;
        INivoNameList* pList = nullptr;
        HRESULT hr = pInstrument->GetControllerNames(&pList);
        // The instrument was needed only to fetch the list, which carries its own reference, so it
        // is released on success and failure alike.
        pInstrument->Release();
        if (FAILED(hr) || pList == nullptr)
        {
            // A failed call may still have set the pointer, and that reference has to be given
            // back as well.
            if (pList)
                pList->Release();
            *phr = FAILED(hr) ? hr : S_FALSE;
            return nullptr;
        }
        *phr = S_OK;
        return pList;
    }
}

// Picks the track whose instrument names the controllers: the active pattern instance's track if
// there is one, otherwise the active container if it is a track. S_OK can come with a null track,
// so callers must test the pointer too.
HRESULT FindControllerNamingTrack(CMidiDoc* pDocument, CTrack** ppTrack)
{
    if (ppTrack == nullptr)
        return E_POINTER;
    *ppTrack = nullptr;
    if (pDocument == nullptr)
        return S_OK;
    const LONG lInstance = pDocument->GetActivePatternInstanceId();
    // An id of -1 means that no pattern instance is active. With any other id a failed lookup is
    // returned to the caller, unlike the container lookup below.
    if (lInstance != -1)
    {
        CPatternInstance* pInstance = nullptr;
        return pDocument->FindPatternInstance(lInstance, &pInstance, ppTrack);
    }
    // An active container that is not a track (a bus, or none) names nothing.
    if (FAILED(pDocument->GetTrack(pDocument->GetActiveContainerId(), ppTrack)))
        *ppTrack = nullptr;
    return S_OK;
}

// Asks only whether a list exists; single controllers may still have no name in it.
BOOL HasInstrumentControllerNames(CTrack* pTrack)
{
    HRESULT hr = S_FALSE;
    INivoNameList* pList = ControllerNameList(pTrack, &hr);
    if (pList == nullptr)
        return FALSE;
    pList->Release();
    return TRUE;
}

// S_OK means the text was set. S_FALSE means the instrument has no name for this controller, and a
// failure code comes from the instrument or the arguments. The text is left alone in the last two
// cases.
HRESULT GetInstrumentControllerName(CTrack* pTrack, int nController, CString* pText)
{
    if (pText == nullptr)
        return E_POINTER;
    if (nController < 0 || nController > 127)
        return E_INVALIDARG;
    HRESULT hr = S_FALSE;
    INivoNameList* pList = ControllerNameList(pTrack, &hr);
    if (pList == nullptr)
        return hr;
    char szName[128] = {};
    hr = pList->GetName(nController, szName, static_cast<LONG>(sizeof(szName)));
    pList->Release();
    if (FAILED(hr))
        return hr;
    // Ends the text even if the instrument filled all 128 bytes without a terminator.
    szName[sizeof(szName) - 1] = 0;
    // An empty name is treated like a missing one.
    if (szName[0] == 0)
        return S_FALSE;
    WCHAR szWide[129] = {};
    // The length of -1 converts the terminator along with the text, so the wide string is always
    // ended on success.
    if (MultiByteToWideChar(CP_ACP, 0, szName, -1, szWide, 129) <= 0)
        return S_FALSE;
    *pText = szWide;
    return S_OK;
}

// The instrument's name comes first and the built-in table second. An instrument name is returned
// as it is, while a built-in one starts with the controller number. Without a document only the
// table is used.
HRESULT GetControllerName(int nController, CString* pText, CMidiDoc* pDocument)
{
    if (pText == nullptr)
        return E_POINTER;
    if (nController < 0 || nController > 127)
        return E_INVALIDARG;
    if (pDocument != nullptr)
    {
        CTrack* pTrack = nullptr;
        HRESULT hr = FindControllerNamingTrack(pDocument, &pTrack);
        if (FAILED(hr))
            return hr;
        if (pTrack != nullptr)
        {
            // A local string keeps the caller's text unchanged until a name has really been found.
            CString name;
            hr = GetInstrumentControllerName(pTrack, nController, &name);
            // A real failure is passed on without falling back to the table; S_FALSE is not a
            // failure and goes on to the built-in name.
            if (FAILED(hr))
                return hr;
            if (hr == S_OK)
            {
                *pText = name;
                return S_OK;
            }
        }
    }
    *pText = BuiltInText(nController);
    return S_OK;
}

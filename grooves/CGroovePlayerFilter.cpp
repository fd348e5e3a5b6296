/*
 * Builds the groove player filter and ties its three parts together: the player base, the
 * soft-synth frame and the media parameters. COM reaches it through the class table and the engine
 * through CreateForEngine, and both end in CreateInstance. The constructor hands the player to the
 * frame, creates the parameters and then starts the frame; after that, interface queries are
 * shared out between the dispatch member, the parameters and the frame. Format changes pass
 * through SetMediaType, which keeps the parameters' rate and the clips in step with the pins.
 */
#include "CGroovePlayerFilter.h"

#include "CGPMediaParams.h"
#include "CGroovePlayerPropPage.h"
#include "CMediaParams.h"
#include "ComApi.h"
#include "EngineServices.h"
#include "GroovePlayerClassIds.h"

#include <atomic>
#include <new>

namespace
{
const REGPINTYPES kAudio = {&MEDIATYPE_Audio, &GUID_NULL};
// The second flag, bOutput, is the only one that differs between the pins. Both share the one
// media type entry.
const AMOVIESETUP_PIN kPins[2] = {
    {u"Input", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, u"Output", 1, &kAudio},
    {u"Output", FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, u"Input", 1, &kAudio},
};
const AMOVIESETUP_FILTER kSetup = {&CLSID_GroovePlayer, u"GroovePlayer", 0x200000, 2, kPins};

// The frame's own parameter table is empty: the player's parameters are CGPMediaParams.
const MediaParamEntry kNoParams[1] = {
    {{MPT_INT, 0, 0.0f, 0.0f, 0.0f, u"", u""}, 0.0f, 0.0f, nullptr},
};

// A free function, because the constructor needs the options for its base class, before the
// filter's own members exist.
SoftSynthFilterOptions GroovePlayerOptions()
{
    SoftSynthFilterOptions options{};
    options.synth.instrumentName = u"GroovePlayer";
    options.synth.requireMeterMap = TRUE;
    options.synth.callStopHook = TRUE;
    options.synth.defaultTempo = 120.0;
    options.clsid = &CLSID_GroovePlayer;
    // Has to be the id of the page entry in kClassTable, under which InstallEngineCreator
    // registers the page.
    options.pageClsid = &CLSID_GroovePlayerPropPage;
    options.deliverAllOutputs = FALSE;
    options.passOnWhenBusy = TRUE;
    options.rebaseOnEveryStartTime = TRUE;
    return options;
}
} // namespace

const AMOVIESETUP_FILTER* GetGroovePlayerSetupData()
{
    return &kSetup;
}

namespace
{
// The order matters: InstallEngineCreator takes entry 1 as the page. A new entry also changes the
// count that GetGroovePlayerClassTable reports.
const CFactoryTemplate kClassTable[2] = {
    {u"GroovePlayer", &CLSID_GroovePlayer, &CGroovePlayerFilter::CreateInstance, nullptr, &kSetup},
    {u"GroovePlayer Properties", &CLSID_GroovePlayerPropPage, &CGroovePlayerPropPage::CreateInstance, nullptr, nullptr},
};

// Whether the page's class object is registered in this process.
std::atomic<bool> g_bPageClassRegistered{false};
} // namespace

const CFactoryTemplate* GetGroovePlayerClassTable(int* pcTemplates)
{
    if (pcTemplates != nullptr)
        *pcTemplates = 2;
    return kClassTable;
}

namespace
{
HRESULT CreateForEngine(IBaseFilter** ppFilter)
{
    *ppFilter = nullptr;
    HRESULT hr = S_OK;
    CUnknown* pUnk = CGroovePlayerFilter::CreateInstance(nullptr, &hr);
    if (pUnk == nullptr)
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    // A base-class object starts with a count of 0, so this makes the caller's reference. On
    // failure the release below takes it from 1 back to 0, which deletes the half-built filter.
    pUnk->NonDelegatingAddRef();
    if (FAILED(hr))
    {
        pUnk->NonDelegatingRelease();
        return hr;
    }
    *ppFilter = static_cast<CBaseFilter*>(pUnk);
    return S_OK;
}
} // namespace

void CGroovePlayerFilter::InstallEngineCreator(BOOL bOn)
{
    // Set on each call, whereas the page's class object is registered or revoked only when the
    // flag changes.
    SetGroovePlayerCreator(bOn ? &CreateForEngine : nullptr);
    // The page's class object, from the filter's own table, for this process only: the property
    // window makes the page the filter names by its class id.
    if (bOn && !g_bPageClassRegistered.exchange(true))
    {
        // The exchange above lets only the first of several TRUE calls in here. Either failure
        // below clears the flag, so a later call tries again.
        IClassFactory* pFactory = nullptr;
        if (SUCCEEDED(AMovieGetClassObject(&kClassTable[1], 1, CLSID_GroovePlayerPropPage, IID_IClassFactory,
                                           reinterpret_cast<void**>(&pFactory))))
        {
            if (FAILED(MorvaneRegisterBuiltInClass(CLSID_GroovePlayerPropPage, pFactory)))
                g_bPageClassRegistered = false;
            // Gives back the reference from AMovieGetClassObject, whether or not the registration
            // worked.
            pFactory->Release();
        }
        else
            g_bPageClassRegistered = false;
    }
    else if (!bOn && g_bPageClassRegistered.exchange(false))
        MorvaneRevokeBuiltInClass(CLSID_GroovePlayerPropPage);
}

CUnknown* CGroovePlayerFilter::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr)
{
    // A failure inside the constructor still returns an object, with the error in *phr, so a
    // caller has to check both.
    CGroovePlayerFilter* pFilter = new (std::nothrow) CGroovePlayerFilter(u"GroovePlayer", pUnk, phr);
    if (pFilter == nullptr)
    {
        if (phr != nullptr)
            *phr = E_OUTOFMEMORY;
        return nullptr;
    }
    // Names the path to CUnknown through CBaseFilter; CreateForEngine casts back down the same
    // path.
    return static_cast<CBaseFilter*>(pFilter);
}

// Bases are built before members, in declaration order: the player exists when the frame receives
// it, and the frame's owner is set when m_dispatch asks for it.
CGroovePlayerFilter::CGroovePlayerFilter(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr)
    : CSoftSynthFilter(pName, pUnk, static_cast<CGroovePlayer*>(this), GroovePlayerOptions(), phr),
      m_dispatch(static_cast<CGroovePlayer*>(this), GetOwner())
{
    // Leaves m_pPlayerParams null, which the destructor and the interface query both allow for.
    if (phr != nullptr && FAILED(*phr))
        return;
    HRESULT hr = CGPMediaParams::Create(&m_pPlayerParams, static_cast<IBaseFilter*>(this));
    if (SUCCEEDED(hr))
    {
        SetGPMediaParams(m_pPlayerParams);
        hr = InitFrame(kNoParams, 0);
    }
    if (phr != nullptr)
        *phr = hr;
}

CGroovePlayerFilter::~CGroovePlayerFilter()
{
    // The player base outlives this body, so its pointer is cleared before the parameters are
    // released.
    SetGPMediaParams(nullptr);
    if (m_pPlayerParams != nullptr)
        m_pPlayerParams->Release();
}

HRESULT CGroovePlayerFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IGroovePlayer) || IsEqualIID(riid, IID_IDispatchSlots))
        return GetInterface(static_cast<IGroovePlayer*>(&m_dispatch), ppv);
    if (m_pPlayerParams != nullptr)
    {
        if (IsEqualIID(riid, IID_IMediaParams))
            return GetInterface(static_cast<IMediaParams*>(m_pPlayerParams), ppv);
        if (IsEqualIID(riid, IID_IMediaParamInfo))
            return GetInterface(static_cast<IMediaParamInfo*>(m_pPlayerParams), ppv);
        if (IsEqualIID(riid, IID_IMediaParamsSetUICallback))
            return GetInterface(static_cast<IMediaParamsSetUICallback*>(m_pPlayerParams), ppv);
        if (IsEqualIID(riid, IID_IMediaParamsUICallback))
            return GetInterface(static_cast<IMediaParamsUICallback*>(m_pPlayerParams), ppv);
    }
    // Also reached for the four parameter interfaces when the parameters were never created.
    return CSoftSynthFilter::NonDelegatingQueryInterface(riid, ppv);
}

const AMOVIESETUP_FILTER* CGroovePlayerFilter::GetSetupData()
{
    return &kSetup;
}

HRESULT CGroovePlayerFilter::SetMediaType(int pinIndex, const CMediaType* pmt)
{
    // The frame goes first: a type it refuses must change neither the rate nor the clips.
    HRESULT hr = CSoftSynthFilter::SetMediaType(pinIndex, pmt);
    if (FAILED(hr))
        return hr;
    const WAVEFORMATEX* pFormat = pinIndex == 0 ? GetInputFormat() : GetOutputFormat();
    // Only the input, pin 0, sets the parameters' rate, while a type set on either side converts
    // the clips to that side's format.
    if (pinIndex == 0 && m_pPlayerParams != nullptr)
        m_pPlayerParams->SetSampleRate(static_cast<LONG>(pFormat->nSamplesPerSec));
    return ConvertClips(pFormat);
}

void CGroovePlayerFilter::OnBufferSize(LONG cbBuffer)
{
    // A float takes 4 bytes, so a buffer of 17640 bytes gives 4410.
    SetScratchFrames(cbBuffer / 4);
}

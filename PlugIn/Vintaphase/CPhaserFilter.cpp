/*
 * Registers and builds the phaser's DirectShow filter and answers for its interfaces.
 * CreateInstance makes the object, whose constructor hands its CPhaser part and a set of options
 * to CSoftSynthFilter and then sets up the parameters. The base class handles the rest; this code
 * adds IPhaserInfo, which the property page asks for.
 */
#include "CPhaserFilter.h"

#include "VintaphaseClassIds.h"

#include <new>

namespace
{
const REGPINTYPES kAudio = {&MEDIATYPE_Audio, &GUID_NULL};
const AMOVIESETUP_PIN kPins[2] = {
    {u"Input", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, u"Output", 1, &kAudio},
    {u"Output", FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, u"Input", 1, &kAudio},
};
// MERIT_DO_NOT_USE keeps the graph builder from picking the filter by itself; it has to be added
// by name or CLSID.
const AMOVIESETUP_FILTER kSetup = {&CLSID_Vintaphase, u"Vintaphase", MERIT_DO_NOT_USE, 2, kPins};

SoftSynthFilterOptions PhaserOptions()
{
    SoftSynthFilterOptions options{};
    options.synth.instrumentName = u"Phaser";
    options.synth.requireMeterMap = FALSE;
    options.synth.callStopHook = FALSE;
    options.synth.defaultTempo = 120.0;
    options.clsid = &CLSID_Vintaphase;
    options.pageClsid = &CLSID_PhaserPropPage;
    options.deliverAllOutputs = TRUE;
    // The render pass never waits: a sample that arrives while another thread holds the lock
    // goes on dry.
    options.passOnWhenBusy = TRUE;
    return options;
}
} // namespace

const AMOVIESETUP_FILTER* GetVintaphaseSetupData()
{
    return &kSetup;
}

CUnknown* CPhaserFilter::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr)
{
    CPhaserFilter* pFilter = new (std::nothrow) CPhaserFilter(u"Vintaphase", pUnk, phr);
    if (pFilter == nullptr)
        return nullptr;
    return static_cast<CBaseFilter*>(pFilter);
}

// CPhaser stands first in the class's base list, so it is already built when its pointer goes to
// CSoftSynthFilter. The parameters are set up only if that base reported success, so its error
// code is not overwritten.
CPhaserFilter::CPhaserFilter(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr)
    : CSoftSynthFilter(pName, pUnk, static_cast<CPhaser*>(this), PhaserOptions(), phr)
{
    if (phr != nullptr && SUCCEEDED(*phr))
        *phr = InitFrame(g_PhaserParams, PHASER_PARAM_COUNT);
}

CPhaserFilter::~CPhaserFilter() = default;

HRESULT CPhaserFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IPhaserInfo))
        return GetInterface(static_cast<IPhaserInfo*>(this), ppv);
    return CSoftSynthFilter::NonDelegatingQueryInterface(riid, ppv);
}

const AMOVIESETUP_FILTER* CPhaserFilter::GetSetupData()
{
    return &kSetup;
}

HRESULT CPhaserFilter::SetMediaType(int pinIndex, const CMediaType* pmt)
{
    // The frame's storing is the phaser's: the processing object is not told (no sample rate
    // change until Pause).
    return CSoftSynthFilter::SetMediaType(pinIndex, pmt);
}

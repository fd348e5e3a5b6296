/*
 * Holds one plug-in filter for the audio graph, from creation by class id through its pins,
 * soft-synth link and saved state to its release. CreatePlugin makes the filter and fills the pin
 * and interface members; ReleasePlugin empties the pins and the filter again, while m_hState keeps
 * the plug-in's state as a memory block across that gap, so Recreate or PersistData can bring the
 * plug-in back. A class that cannot be created on load is replaced by a null synth under the
 * wrapper's own class id and entered in a process-wide missing list, which CreateNewPlugin
 * consults. Destroy is the ordered way out: property window, graph, teardown, then delete.
 */
#include "CFilterWrap.h"
#include "PlugInPageHost.h"

#include "CNullSynth.h"
#include "CPersistArchive.h"
#include "ComApi.h"
#include "ComStream.h"
#include "DmoReg.h"
#include "EngineServices.h"
#include "IGroovePlayer.h"
#include "ITethraDevice.h"
#include "InstrumentClassIds.h"
#include "MediaObj.h"
#include "PlugInExceptionGuard.h"
#include "PlugInRegistryLookup.h"
#include "PropertyPage.h"
#include "ReleaseAndClear.h"
#include "WinReg.h"

#include <algorithm>
#include <cstring>

namespace
{
// The wrapper block's fixed part: names, output count, reserved words, ids, state size.
const ULONG kAnsiNameBytes = 120;

// Index i here and in MissingClassIds describes the same plug-in, so both lists must be extended
// and cleared together. As function-local statics they are built on first use and do not depend on
// the initialisation order of other files.
std::vector<CString>& MissingNames()
{
    static std::vector<CString> names;
    return names;
}

std::vector<CLSID>& MissingClassIds()
{
    static std::vector<CLSID> ids;
    return ids;
}

// 1 makes LoadState skip handing the state to the plug-in, 0 lets it load.
int g_nNoPersistLoad = -1; // -1 not read yet

// Every floating-point exception masked, rounding to nearest.
void MaskFloatUnit()
{
    MaskFloatUnitRoundNearest();
}

// The name as ANSI text in a 120-byte field: NUL-terminated, byte 119 forced to 0, rest zero.
void ToAnsiField(const WCHAR* pszName, char* pField)
{
    std::memset(pField, 0, kAnsiNameBytes);
    WideCharToMultiByte(CP_ACP, 0, pszName, -1, pField, static_cast<int>(kAnsiNameBytes), nullptr, nullptr);
    pField[kAnsiNameBytes - 1] = 0;
}

// Works on a local copy so that the terminator can be forced even when the stored field has none;
// the input stays untouched.
void FromAnsiField(const char* pField, WCHAR* pszName)
{
    char field[kAnsiNameBytes];
    std::memcpy(field, pField, kAnsiNameBytes);
    field[kAnsiNameBytes - 1] = 0;
    std::fill(pszName, pszName + CFilterWrap::kNameChars, static_cast<WCHAR>(0));
    MultiByteToWideChar(CP_ACP, 0, field, -1, pszName, CFilterWrap::kNameChars);
    pszName[CFilterWrap::kNameChars - 1] = 0;
}
} // namespace

CFilterWrap::CFilterWrap(PlugInKind kind, CDxFilterGraph* pGraph) : m_pGraph(pGraph), m_kind(kind)
{
}

// ReleasePlugin covers pins, filter and media object only, so the remaining interfaces and the
// state block are freed separately. The graph pointer carries no reference and is simply dropped.
CFilterWrap::~CFilterWrap()
{
    // Teardown released the plug-in; whatever is left goes here.
    CFilterWrap::ReleasePlugin();
    ReleaseSoftSynth();
    ReleaseAndClear(m_pGroovePlayer);
    ReleaseAndClear(m_pHostSite);
    if (m_hState != nullptr)
        GlobalFree(m_hState);
    m_hState = nullptr;
}

HRESULT CFilterWrap::CopyForClipboard(LONG lBufferFrames, IClipboardDevice** ppCopy)
{
    UNREFERENCED_PARAMETER(lBufferFrames);
    if (ppCopy == nullptr)
        return E_POINTER;
    *ppCopy = nullptr;
    return E_NOTIMPL;
}

// The wrapper is deleted by the time this returns, whatever the result, so the caller must not
// touch it again. Of two failures the one from Shutdown is reported.
HRESULT CFilterWrap::ReleaseCopy()
{
    HRESULT hr = Shutdown();
    HRESULT hrDestroy = Destroy(this);
    return FAILED(hr) ? hr : hrDestroy;
}

// The wrapper is deleted even when Teardown fails; the result only reports that failure. Null is
// accepted and gives S_OK.
HRESULT CFilterWrap::Destroy(CFilterWrap* pWrap)
{
    if (pWrap == nullptr)
        return S_OK;
    // No property window outlives its wrapper.
    ClosePlugInPropertyPage(pWrap);
    // No filter of a deleted wrapper stays in the graph.
    pWrap->RetireFromGraph();
    HRESULT hr = pWrap->Teardown();
    delete pWrap;
    return hr;
}

// S_FALSE means there was nothing to take out: no graph, no plug-in, or a filter that is in no
// graph.
HRESULT CFilterWrap::RetireFromGraph()
{
    // A filter released while still in the graph would stay there, connected to its pads: the
    // connections hold each other's filters, so none of them would ever be freed.
    if (m_pGraph == nullptr || GetPlugInObject() == nullptr || !IsFilterInGraph())
        return S_FALSE;
    return ReleaseToGraph();
}

BOOL CFilterWrap::IsFilterInGraph()
{
    FILTER_INFO info{};
    if (m_pFilter == nullptr || FAILED(m_pFilter->QueryFilterInfo(&info)))
        return FALSE;
    // QueryFilterInfo adds a reference to the graph it returns, so it must be released here or the
    // graph would never be freed.
    const BOOL bIn = info.pGraph != nullptr;
    if (info.pGraph != nullptr)
        info.pGraph->Release();
    return bIn;
}

// The pin is borrowed: no reference is added, and it is valid only until the pins are collected
// again or the plug-in is released.
IPin* CFilterWrap::GetOutputPin(int nIndex)
{
    return (nIndex >= 0 && static_cast<ULONG>(nIndex) < m_nOutputs) ? m_apOutputPins[nIndex] : nullptr;
}

// The whole array is zeroed first and the copy stops at kNameChars - 1, so the name is terminated
// at any length; null gives an empty name.
void CFilterWrap::SetName(LPCWSTR pszName)
{
    std::fill(std::begin(m_szName), std::end(m_szName), static_cast<WCHAR>(0));
    for (int i = 0; pszName != nullptr && pszName[i] != 0 && i < kNameChars - 1; ++i)
        m_szName[i] = pszName[i];
}

void CFilterWrap::SetPresetName(const CString& name)
{
    std::fill(std::begin(m_szPresetName), std::end(m_szPresetName), static_cast<WCHAR>(0));
    LPCWSTR psz = name;
    for (int i = 0; psz != nullptr && psz[i] != 0 && i < kNameChars - 1; ++i)
        m_szPresetName[i] = psz[i];
}

CString CFilterWrap::GetDisplayName()
{
    // The plain name is for a plug-in that is present and enabled. A missing or disabled one is
    // shown in parentheses, and only that form is also copied to m_szDisplay.
    if (!m_bMissing && IsEnabled())
        return CString(m_szName);
    // A name too long for the parentheses is cut so that both fit.
    WCHAR szShort[kNameChars - 2] = {};
    // At most kNameChars - 3 characters are taken: with two parentheses and the terminator they
    // fill exactly kNameChars.
    for (int i = 0; m_szName[i] != 0 && i < kNameChars - 3; ++i)
        szShort[i] = m_szName[i];
    CString text;
    text.Format(u"(%s)", szShort);
    for (int i = 0; i < kNameChars; ++i)
        m_szDisplay[i] = i < text.GetLength() ? static_cast<LPCWSTR>(text)[i] : 0;
    return text;
}

// The text is left as the caller set it when the index is out of range or the plug-in is missing,
// so a default can be put there beforehand.
void CFilterWrap::GetOutputName(int nIndex, CString* pText)
{
    if (pText != nullptr && nIndex >= 0 && static_cast<size_t>(nIndex) < m_outputNames.size() && !m_bMissing)
        *pText = m_outputNames[nIndex];
}

BOOL CFilterWrap::IsRewireDevice()
{
    return IsEqualGUID(m_clsid, CLSID_Tethra) ? TRUE : FALSE;
}

// True only if the device count can be read and is not zero and the panel application has been
// launched; any failed query counts as closed.
BOOL CFilterWrap::IsRewirePanelOpen()
{
    if (!IsRewireDevice() || m_pFilter == nullptr)
        return FALSE;
    ITethraDevice* pDevice = nullptr;
    if (FAILED(m_pFilter->QueryInterface(IID_ITethraDevice, reinterpret_cast<void**>(&pDevice))) || pDevice == nullptr)
        return FALSE;
    int nOpen = 0;
    BOOL bOpen = SUCCEEDED(pDevice->GetDeviceOpenCount(nullptr, &nOpen)) && nOpen != 0 && pDevice->IsPanelAppLaunched() == S_OK;
    pDevice->Release();
    return bOpen;
}

// The names collected here make OpenRewireDevice refuse a device of that name. It empties the set
// when it runs, so they must be added again before a later creation.
HRESULT CFilterWrap::AddReservedDeviceName(LPCWSTR pszName)
{
    try
    {
        m_reservedDeviceNames.insert(std::u16string(pszName != nullptr ? pszName : u""));
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// The new site gets its reference before the old one is released; in the other order, passing the
// site already held could destroy it in between.
void CFilterWrap::SetHostSite(IUnknown* pHostSite)
{
    if (pHostSite != nullptr)
        pHostSite->AddRef();
    ReleaseAndClear(m_pHostSite);
    m_pHostSite = pHostSite;
}

HRESULT CFilterWrap::ReleaseHostSite()
{
    ReleaseAndClear(m_pHostSite);
    return S_OK;
}

// Fills in only what is absent: an existing site or graph is kept. S_FALSE tells that the wrapper
// already had a graph, though the site may still have been set by this call.
HRESULT CFilterWrap::AttachGraph(CDxFilterGraph* pGraph, IUnknown* pHostSite)
{
    if (m_pHostSite == nullptr)
        SetHostSite(pHostSite);
    if (m_pGraph != nullptr)
        return S_FALSE;
    m_pGraph = pGraph;
    return S_OK;
}

void CFilterWrap::NewInstanceId()
{
    GUID id = GUID_NULL;
    if (SUCCEEDED(CoCreateGuid(&id)))
        m_instanceId = id;
}

// A class on the missing list is refused without another attempt, until ClearMissingPlugins
// empties the list. The instance id is renewed only after success, and an exception from the
// creation is turned into E_FAIL.
HRESULT CFilterWrap::CreateNewPlugin(LONG lBufferFrames, BOOL bNoPads)
{
    if (IsMissingPluginListed(m_clsid))
        return E_FAIL;
    HRESULT hr = E_FAIL;
    try
    {
        hr = CreatePlugin(lBufferFrames, bNoPads);
    }
    catch (...)
    {
        hr = E_FAIL;
    }
    if (SUCCEEDED(hr))
        NewInstanceId();
    return hr;
}

HRESULT CFilterWrap::TeardownPlugin()
{
    HRESULT hr = ReleasePlugin();
    HRESULT hrSite = ReleaseHostSite();
    return FAILED(hr) ? hr : hrSite;
}

HRESULT CFilterWrap::PersistUserValue(CPersistArchive* pArchive)
{
    // Serialized through a local, so a failed read leaves the member as it was.
    LONG lValue = m_lUserValue;
    HRESULT hr = pArchive->Serialize(lValue);
    if (SUCCEEDED(hr))
        m_lUserValue = lValue;
    return hr;
}

// Last step of a duplication: hr is the outcome of the steps before it. On any failure pNew is
// destroyed here, so the caller must not use or free it afterwards. The state block must already
// be in pNew->m_hState; without one the copy keeps the plug-in's initial state.
HRESULT CFilterWrap::FinishDuplicate(CFilterWrap* pSource, CFilterWrap* pNew, HRESULT hr)
{
    if (SUCCEEDED(hr) && pNew->m_hState != nullptr)
        hr = pNew->LoadState(&pNew->m_hState);
    if (FAILED(hr))
    {
        Destroy(pNew);
        return hr;
    }
    pNew->SetPresetName(pSource->GetPresetName());
    return S_OK;
}

// With bSaveState the state goes to m_hState, from where Recreate loads it. A failed save does not
// stop the release, and the earlier block then stays. A placeholder is not saved, since that would
// replace the missing plug-in's own state with the null synth's.
HRESULT CFilterWrap::Unload(BOOL bSaveState)
{
    if (bSaveState && GetPlugInObject() != nullptr && !m_bMissing)
        SaveState(&m_hState);
    return ReleasePlugin();
}

// Counterpart of Unload: the plug-in must have been released before, otherwise E_UNEXPECTED.
HRESULT CFilterWrap::Recreate(LONG lBufferFrames)
{
    if (GetPlugInObject() != nullptr)
        return E_UNEXPECTED;
    if (m_pGraph == nullptr && m_kind != PlugInKind::MidiEffect)
        return E_UNEXPECTED;
    if (m_bMissing)
    {
        // CreatePlugin chooses by m_clsid, so the null synth's id is put there for the call and
        // the real id restored afterwards. The result is not passed on, and m_hState stays as it
        // is for the real plug-in.
        const CLSID own = m_clsid;
        m_clsid = CLSID_NullSynth;
        CreatePlugin(lBufferFrames, FALSE);
        m_clsid = own;
        return S_OK;
    }
    HRESULT hr = CreatePlugin(lBufferFrames, FALSE);
    if (FAILED(hr))
        return hr;
    // Goes past the registry switch that LoadState honours. S_FALSE, for example when there is no
    // state, is turned into S_OK.
    hr = LoadStateFrom(&m_hState);
    return FAILED(hr) ? hr : S_OK;
}

// S_FALSE, which is also the interface's answer for unchanged, is returned when there is no
// plug-in or it cannot persist itself.
HRESULT CFilterWrap::IsDirty()
{
    IUnknown* pObject = GetPlugInObject();
    if (pObject == nullptr)
        return S_FALSE;
    IPersistStream* pPersist = nullptr;
    if (FAILED(pObject->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&pPersist))) || pPersist == nullptr)
        return S_FALSE;
    HRESULT hr = PlugInGuardedCall("IsDirty", pPersist, [&] { return pPersist->IsDirty(); });
    pPersist->Release();
    return hr;
}

HRESULT CFilterWrap::LoadState(HGLOBAL* phState)
{
    if (IsNoPluginPersistLoad())
        return S_FALSE;
    return LoadStateFrom(phState);
}

// Replaces *phState, which must be null or a GlobalAlloc block, with the plug-in's current state.
// Three outcomes: S_OK with a new block, S_FALSE with the block freed and nulled because the
// plug-in cannot persist, or a failure with the old block unchanged.
HRESULT CFilterWrap::SaveState(HGLOBAL* phState)
{
    if (phState == nullptr)
        return E_POINTER;
    HGLOBAL hNew = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 0);
    if (hNew == nullptr)
        return E_OUTOFMEMORY;
    IPersistStream* pPersist = nullptr;
    IUnknown* pObject = GetPlugInObject();
    if (pObject == nullptr || FAILED(pObject->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&pPersist))) ||
        pPersist == nullptr)
    {
        GlobalFree(hNew);
        if (*phState != nullptr)
            GlobalFree(*phState);
        *phState = nullptr;
        return S_FALSE;
    }
    IStream* pStream = nullptr;
    // FALSE keeps the memory out of the stream's ownership, so it outlives the Release below and
    // can be handed to the caller.
    HRESULT hr = CreateStreamOnHGlobal(hNew, FALSE, &pStream);
    if (SUCCEEDED(hr))
    {
        SaveExceptionContext(m_clsid);
        hr = PlugInGuardedCall("SaveState", pPersist, [&] { return pPersist->Save(pStream, TRUE); });
        // The stream reallocates its memory as it grows, so the handle is asked for again instead
        // of relying on the one passed in.
        HGLOBAL hGrown = nullptr;
        if (SUCCEEDED(GetHGlobalFromStream(pStream, &hGrown)) && hGrown != nullptr)
            hNew = hGrown;
        pStream->Release();
    }
    pPersist->Release();
    if (FAILED(hr))
    {
        // The plug-in could not save: the earlier state stays.
        GlobalFree(hNew);
        return hr;
    }
    if (*phState != nullptr)
        GlobalFree(*phState);
    *phState = hNew;
    return S_OK;
}

// The block stays the caller's and is kept after a load, successful or not. The exception is a
// plug-in without IPersistStream, or none at all: then the block is freed and *phState nulled.
HRESULT CFilterWrap::LoadStateFrom(HGLOBAL* phState)
{
    if (phState == nullptr || *phState == nullptr)
        return S_FALSE;
    IPersistStream* pPersist = nullptr;
    IUnknown* pObject = GetPlugInObject();
    if (pObject == nullptr || FAILED(pObject->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&pPersist))) ||
        pPersist == nullptr)
    {
        GlobalFree(*phState);
        *phState = nullptr;
        return E_UNEXPECTED;
    }
    IStream* pStream = nullptr;
    HRESULT hr = CreateStreamOnHGlobal(*phState, FALSE, &pStream);
    if (FAILED(hr) || pStream == nullptr)
    {
        pPersist->Release();
        return S_FALSE;
    }
    SaveExceptionContext(m_clsid);
    hr = PlugInGuardedCall("LoadState", pPersist, [&] { return pPersist->Load(pStream); });
    pStream->Release();
    pPersist->Release();
    return hr;
}

void CFilterWrap::SetGrooveClipManager(CGrooveClipManager* pManager)
{
    m_pGrooveClipManager = pManager;
    if (m_pGroovePlayer != nullptr)
        m_pGroovePlayer->SetClipManager(pManager);
}

// Can be called repeatedly: the earlier pointer is released first. The clip manager is handed over
// here because SetGrooveClipManager may have run before there was a player.
void CFilterWrap::QueryGroovePlayer()
{
    ReleaseAndClear(m_pGroovePlayer);
    if (m_pFilter == nullptr ||
        FAILED(m_pFilter->QueryInterface(IID_IGroovePlayer, reinterpret_cast<void**>(&m_pGroovePlayer))))
        m_pGroovePlayer = nullptr;
    if (m_pGroovePlayer != nullptr)
        m_pGroovePlayer->SetClipManager(m_pGrooveClipManager);
}

// The groove player counts as creatable without registration, since the program has its own
// creator for it; any other class must be registered for this wrapper's kind.
BOOL CFilterWrap::IsCreatableClass(REFCLSID clsid) const
{
    if (m_kind == PlugInKind::Synth && IsEqualGUID(clsid, CLSID_GroovePlayer) && HasGroovePlayerCreator())
        return TRUE;
    return IsPlugInClassRegistered(m_kind, clsid);
}

// Tries the class as an ordinary filter, then as a media object inside the system's wrapper
// filter. On success m_pFilter holds one reference; m_pMediaObject is set only on the second
// route.
HRESULT CFilterWrap::CreateFilterByClassId(REFCLSID clsid)
{
    if (!IsCreatableClass(clsid))
        return REGDB_E_CLASSNOTREG;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&m_pFilter));
    if (FAILED(hr) && IsEqualGUID(clsid, CLSID_PlugInWithStandBy))
        hr = CoCreateInstance(CLSID_PlugInStandBy, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&m_pFilter));
    if (SUCCEEDED(hr) && m_pFilter != nullptr)
        return S_OK;
    m_pFilter = nullptr;
    // A DirectX Media Object through the system's DMO wrapper filter.
    IBaseFilter* pWrapper = nullptr;
    hr = CoCreateInstance(CLSID_DMOWrapperFilter, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, IID_IBaseFilter,
                          reinterpret_cast<void**>(&pWrapper));
    if (FAILED(hr))
        return hr;
    IDMOWrapperFilter* pDmo = nullptr;
    hr = pWrapper->QueryInterface(IID_IDMOWrapperFilter, reinterpret_cast<void**>(&pDmo));
    if (SUCCEEDED(hr))
    {
        // The wrapper filter has no media object until Init has loaded the class into it, so
        // IMediaObject can be queried only afterwards.
        hr = pDmo->Init(clsid, DMOCATEGORY_AUDIO_EFFECT);
        if (SUCCEEDED(hr))
            hr = pWrapper->QueryInterface(IID_IMediaObject, reinterpret_cast<void**>(&m_pMediaObject));
        pDmo->Release();
    }
    if (FAILED(hr))
    {
        pWrapper->Release();
        return hr;
    }
    // The local reference passes to the member, so it is not released here.
    m_pFilter = pWrapper;
    return S_OK;
}

HRESULT CFilterWrap::CollectPins()
{
    // The old pins go first, because the new ones are stored over the same slots from index 0.
    ReleaseAndClear(m_pInputPin);
    for (ULONG i = 0; i < m_nOutputs; ++i)
        ReleaseAndClear(m_apOutputPins[i]);
    m_nOutputs = 0;
    m_outputNames.clear();
    IEnumPins* pEnum = nullptr;
    HRESULT hr = m_pFilter->EnumPins(&pEnum);
    if (FAILED(hr))
        return hr;
    // One slot more than the outputs kept: with 64 outputs there is still room for one input pin.
    IPin* apPins[kMaxOutputs + 1] = {};
    ULONG cFetched = 0;
    hr = pEnum->Next(kMaxOutputs + 1, apPins, &cFetched);
    pEnum->Release();
    if (FAILED(hr))
        return hr;
    hr = S_OK;
    for (ULONG i = 0; i < cFetched; ++i)
    {
        IPin* pPin = apPins[i];
        PIN_DIRECTION dir = PINDIR_INPUT;
        if (SUCCEEDED(hr))
            hr = pPin->QueryDirection(&dir);
        // After a failed direction query the loop goes on only to release the pins not yet looked
        // at; the failure is still returned.
        if (FAILED(hr))
        {
            pPin->Release();
            continue;
        }
        if (dir == PINDIR_INPUT)
        {
            // If the filter has several input pins, the last one enumerated is kept.
            ReleaseAndClear(m_pInputPin);
            m_pInputPin = pPin; // the enumerator's reference
            continue;
        }
        if (m_nOutputs >= kMaxOutputs)
        {
            // More than 64 outputs: the first 64 are kept.
            pPin->Release();
            continue;
        }
        m_apOutputPins[m_nOutputs++] = pPin;
        PIN_INFO info{};
        if (SUCCEEDED(pPin->QueryPinInfo(&info)))
        {
            // QueryPinInfo adds a reference to the owning filter; left unreleased, it would keep
            // the plug-in alive.
            if (info.pFilter != nullptr)
                info.pFilter->Release();
            if (info.dir == PINDIR_OUTPUT && info.achName[0] != 0)
            {
                try
                {
                    m_outputNames.push_back(CString(info.achName));
                }
                catch (...)
                {
                }
            }
        }
    }
    return hr;
}

// Not being a soft synth is no error and gives S_OK. A soft synth does need the host site, so
// SetHostSite or AttachGraph must come before the creation, or it fails with E_POINTER.
HRESULT CFilterWrap::ConnectSoftSynth()
{
    ReleaseSoftSynth();
    if (FAILED(m_pFilter->QueryInterface(IID_INivoSoftSynth, reinterpret_cast<void**>(&m_pSoftSynth))))
        m_pSoftSynth = nullptr;
    if (m_pSoftSynth == nullptr)
        return S_OK;
    if (m_pHostSite == nullptr)
        return E_POINTER;
    m_pHostSite->AddRef();
    HRESULT hr = m_pSoftSynth->Connect(m_pHostSite);
    if (FAILED(hr))
        return hr;
    m_bHostAttached = TRUE;
    return S_OK;
}

void CFilterWrap::ReleaseSoftSynth()
{
    ReleaseAndClear(m_pSoftSynth);
}

// Creates the plug-in's first property page and gives it the filter, without showing a window.
// CreatePlugin does this for one class only and fails the creation if it does not work.
HRESULT CFilterWrap::AttachFirstPropertyPage()
{
    ISpecifyPropertyPages* pSpecify = nullptr;
    HRESULT hr = m_pFilter->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&pSpecify));
    if (FAILED(hr))
        return hr;
    CAUUID pages{};
    hr = pSpecify->GetPages(&pages);
    pSpecify->Release();
    if (FAILED(hr))
        return hr;
    if (pages.cElems == 0 || pages.pElems == nullptr)
    {
        // The array from GetPages belongs to the caller and is freed on this path too;
        // CoTaskMemFree accepts null.
        CoTaskMemFree(pages.pElems);
        return E_FAIL;
    }
    IPropertyPage* pPage = nullptr;
    hr = CoCreateInstance(pages.pElems[0], nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, reinterpret_cast<void**>(&pPage));
    CoTaskMemFree(pages.pElems);
    if (FAILED(hr) || pPage == nullptr)
        return E_FAIL;
    IUnknown* pObject = m_pFilter;
    hr = pPage->SetObjects(1, &pObject);
    pPage->Release();
    return FAILED(hr) ? E_FAIL : S_OK;
}

// Builds the plug-in for m_clsid; both parameters are ignored here. The two track classes without
// a synth of their own return S_FALSE, a success that leaves m_pFilter null, so callers must test
// for the plug-in separately. A failure after the filter exists releases it again.
HRESULT CFilterWrap::CreatePlugin(LONG, BOOL)
{
    MaskFloatUnit();
    if (m_pGraph == nullptr)
        return E_UNEXPECTED;
    HRESULT hr = S_OK;
    if (IsEqualGUID(m_clsid, CLSID_SynthlessTrack) || IsEqualGUID(m_clsid, CLSID_SlaveTrack))
        return S_FALSE;
    if (IsEqualGUID(m_clsid, CLSID_NullSynth))
    {
        CNullSynth* pSynth = nullptr;
        // A placeholder gets as many outputs as the project stored, for example 8 for an 8-output
        // synth, while a null synth chosen as such gets 1.
        hr = CNullSynth::Create(m_pGraph, m_bMissing ? static_cast<int>(m_nSavedOutputs) : 1, &pSynth);
        if (FAILED(hr))
            return hr;
        m_pFilter = pSynth;
    }
    else if (IsEqualGUID(m_clsid, CLSID_GroovePlayer) && HasGroovePlayerCreator())
    {
        // The groove player is built into the program (made by the grooves' creator).
        hr = CreateGroovePlayer(&m_pFilter);
        if (FAILED(hr))
            return hr;
    }
    else
    {
        hr = CreateFilterByClassId(m_clsid);
        if (FAILED(hr))
            return hr;
    }
    // Set again because plug-in code has run since the first call and may have changed the
    // floating-point control word.
    MaskFloatUnit();
    // Must come before CollectPins: on failure it releases m_pFilter, which CollectPins uses
    // without a check.
    hr = OpenRewireDevice();
    if (SUCCEEDED(hr))
        hr = CollectPins();
    if (SUCCEEDED(hr) && m_nOutputs > 0 && m_pInputPin != nullptr)
    {
        // Probes the input with the graph's float type; the answer is not used.
        CMediaType mt;
        if (SUCCEEDED(m_pGraph->BuildFloatMediaType(&mt, 2)) && m_pInputPin->QueryAccept(&mt) != S_OK &&
            SUCCEEDED(m_pGraph->BuildFloatMediaType(&mt, 1)))
            m_pInputPin->QueryAccept(&mt);
    }
    if (SUCCEEDED(hr))
    {
        QueryGroovePlayer();
        hr = ConnectSoftSynth();
    }
    if (SUCCEEDED(hr) && IsEqualGUID(m_clsid, CLSID_PlugInNeedsPage))
        hr = AttachFirstPropertyPage();
    if (FAILED(hr))
        CFilterWrap::ReleasePlugin();
    return hr;
}

// A filter without the device interface passes with S_OK. For a device, the wrapper's name selects
// it, so m_szName must be set before the creation.
HRESULT CFilterWrap::OpenRewireDevice()
{
    HRESULT hr = S_OK;
    ITethraDevice* pDevice = nullptr;
    if (m_pFilter != nullptr && SUCCEEDED(m_pFilter->QueryInterface(IID_ITethraDevice, reinterpret_cast<void**>(&pDevice))) &&
        pDevice != nullptr)
    {
        const BOOL bReserved = m_reservedDeviceNames.count(std::u16string(m_szName)) != 0;
        char szName[256] = {};
        WideCharToMultiByte(CP_ACP, 0, m_szName, -1, szName, 255, nullptr, nullptr);
        szName[255] = 0;
        // The order of the tests matters: a reserved name fails before the device is touched, and
        // a device is opened only once it has been selected.
        if (bReserved || FAILED(pDevice->SelectDevice(szName)) || FAILED(pDevice->OpenDevice()))
            hr = E_FAIL;
        pDevice->Release();
        if (FAILED(hr))
            ReleaseAndClear(m_pFilter);
    }
    m_reservedDeviceNames.clear();
    return hr;
}

HRESULT CFilterWrap::LaunchPendingRewirePanel()
{
    ITethraDevice* pDevice = nullptr;
    if (m_pFilter == nullptr || FAILED(m_pFilter->QueryInterface(IID_ITethraDevice, reinterpret_cast<void**>(&pDevice))) ||
        pDevice == nullptr)
        return S_FALSE;
    // The pending mark is cleared only after a successful launch, so a failed one is tried again
    // on the next call. The result is S_OK either way; S_FALSE means there is no such device.
    if (pDevice->IsPanelLaunchPending() == S_OK && SUCCEEDED(pDevice->LaunchPanelApp()))
        pDevice->SetPanelLaunchPending(FALSE);
    pDevice->Release();
    return S_OK;
}

HRESULT CFilterWrap::SetRewireHostPlayState(int nState)
{
    if (m_pFilter == nullptr)
        return S_FALSE;
    ITethraDevice2* pDevice = nullptr;
    if (SUCCEEDED(m_pFilter->QueryInterface(IID_ITethraDevice2, reinterpret_cast<void**>(&pDevice))) && pDevice != nullptr)
    {
        pDevice->SetHostPlayState(nState);
        pDevice->Release();
    }
    return S_OK;
}

// Can be called when nothing is loaded. m_hState, the class id and the names are left alone, which
// is what lets Recreate work afterwards.
HRESULT CFilterWrap::ReleasePlugin()
{
    ReleaseAndClear(m_pInputPin);
    for (ULONG i = 0; i < m_nOutputs; ++i)
        ReleaseAndClear(m_apOutputPins[i]);
    m_nOutputs = 0;
    ReleaseAndClear(m_pFilter);
    ReleaseAndClear(m_pMediaObject);
    return S_OK;
}

HRESULT CFilterWrap::CreatePlaceholder()
{
    // Set before CreatePlugin, which reads it to choose the placeholder's output count.
    m_bMissing = TRUE;
    const CLSID own = m_clsid;
    CFilterWrap::ReleasePlugin();
    m_clsid = CLSID_NullSynth;
    HRESULT hr = CreatePlugin(-1, FALSE);
    // The real id must be back before AddToMissingList, which would otherwise list the null synth;
    // it is also the id a later save writes.
    m_clsid = own;
    AddToMissingList();
    return hr;
}

void CFilterWrap::AddToMissingList()
{
    // Each class is listed once, under the name of the first wrapper that lacked it. The Tethra
    // class is left out, so CreateNewPlugin goes on trying it.
    if (IsMissingPluginListed(m_clsid) || IsEqualGUID(m_clsid, CLSID_Tethra))
        return;
    try
    {
        MissingNames().push_back(CString(m_szName));
        MissingClassIds().push_back(m_clsid);
    }
    catch (...)
    {
    }
}

void CFilterWrap::GetMissingPlugins(int* pnNonEmpty, std::vector<CString>* pNames, std::vector<CLSID>* pClassIds)
{
    if (pnNonEmpty != nullptr)
        *pnNonEmpty = MissingNames().empty() ? 0 : 1;
    if (pNames != nullptr)
        *pNames = MissingNames();
    if (pClassIds != nullptr)
        *pClassIds = MissingClassIds();
}

void CFilterWrap::ClearMissingPlugins()
{
    MissingNames().clear();
    MissingClassIds().clear();
}

BOOL CFilterWrap::IsMissingPluginListed() const
{
    return IsMissingPluginListed(m_clsid);
}

BOOL CFilterWrap::IsMissingPluginListed(REFCLSID clsid)
{
    const std::vector<CLSID>& ids = MissingClassIds();
    return std::find_if(ids.begin(), ids.end(), [&](const CLSID& id) { return IsEqualGUID(id, clsid); }) != ids.end();
}

// Reads the registry once per process and keeps the answer. The mere presence of the value
// switches loading off; its data and type are not looked at.
BOOL CFilterWrap::IsNoPluginPersistLoad()
{
    if (g_nNoPersistLoad < 0)
    {
        g_nNoPersistLoad = 0;
        HKEY hKey = nullptr;
        if (RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\Quillane Music Software\\Dev", 0, KEY_READ, &hKey) == ERROR_SUCCESS)
        {
            DWORD type = 0;
            DWORD cb = 0;
            if (RegQueryValueEx(hKey, u"Mv-NoPluginPersistLoad", nullptr, &type, nullptr, &cb) == ERROR_SUCCESS)
                g_nNoPersistLoad = 1;
            RegCloseKey(hKey);
        }
    }
    return g_nNoPersistLoad > 0 ? TRUE : FALSE;
}

void CFilterWrap::SetNoPluginPersistLoadForTest(BOOL bOn)
{
    g_nNoPersistLoad = bOn ? 1 : 0;
}

// Several stored ids stand for the one groove player used in memory. StoredFormOf goes the other
// way but writes a single form: a project read with CLSID_GroovePlayerStored3 is saved with
// CLSID_GroovePlayerStored.
CLSID CFilterWrap::MapStoredClassId(REFCLSID clsid)
{
    if (IsEqualGUID(clsid, CLSID_GroovePlayerStored) || IsEqualGUID(clsid, CLSID_GroovePlayerStored2) ||
        IsEqualGUID(clsid, CLSID_GroovePlayerStored3))
        return CLSID_GroovePlayer;
    return clsid;
}

CLSID CFilterWrap::StoredFormOf(REFCLSID clsid)
{
    return IsEqualGUID(MapStoredClassId(clsid), CLSID_GroovePlayer) ? CLSID_GroovePlayerStored : clsid;
}

// One routine for both directions, so the order of the Serialize calls is the file layout and must
// not change for version 0. Loading also replaces the current plug-in and creates the stored one;
// if that fails, a placeholder takes its place and the load still succeeds.
HRESULT CFilterWrap::PersistData(DWORD dwVersion, CPersistArchive* pArchive)
{
    if (dwVersion != 0)
        return E_FAIL;
    if (pArchive == nullptr)
        return E_POINTER;
    const BOOL bSaving = pArchive->IsSaving();
    char field[kAnsiNameBytes];

    // Names: converted to ANSI and back, so that after a save they hold what was written.
    ToAnsiField(m_szName, field);
    HRESULT hr = pArchive->SerializeBytes(kAnsiNameBytes, field);
    if (FAILED(hr))
        return hr;
    FromAnsiField(field, m_szName);
    ToAnsiField(m_szPresetName, field);
    hr = pArchive->SerializeBytes(kAnsiNameBytes, field);
    if (FAILED(hr))
        return hr;
    FromAnsiField(field, m_szPresetName);

    // Without a filter the count read earlier is written back, so saving an unloaded plug-in does
    // not lose it.
    DWORD dwOutputs = bSaving ? (m_pFilter != nullptr ? m_nOutputs : m_nSavedOutputs) : 0;
    if (bSaving && dwOutputs == 0)
        dwOutputs = 1;
    hr = pArchive->Serialize(dwOutputs);
    if (FAILED(hr))
        return hr;
    // Only 1 to 64 is accepted: 64 is kept, while 0 or 65 becomes 1.
    if (!bSaving)
        m_nSavedOutputs = (dwOutputs == 0 || dwOutputs > kMaxOutputs) ? 1 : dwOutputs;
    DWORD adwReserved[3] = {0, 0, 0};
    hr = pArchive->SerializeBytes(sizeof(adwReserved), adwReserved);
    if (FAILED(hr))
        return hr;
    CLSID clsid = StoredFormOf(m_clsid);
    hr = pArchive->Serialize(clsid);
    if (FAILED(hr))
        return hr;
    if (!bSaving)
        m_clsid = MapStoredClassId(clsid);
    hr = pArchive->Serialize(m_instanceId);
    if (FAILED(hr))
        return hr;

    if (bSaving)
    {
        // For a missing plug-in this is skipped, so the state block read from the project is
        // written back unchanged and is there again once the plug-in is installed.
        if (!m_bMissing && GetPlugInObject() != nullptr)
        {
            hr = SaveState(&m_hState);
            if (FAILED(hr))
                return hr;
        }
        DWORD cbState = m_hState != nullptr ? static_cast<DWORD>(GlobalSize(m_hState)) : 0;
        hr = pArchive->Serialize(cbState);
        // A size of zero ends the block; no state bytes follow it.
        if (FAILED(hr) || cbState == 0)
            return hr;
        void* pData = GlobalLock(m_hState);
        if (pData == nullptr)
            return E_UNEXPECTED;
        hr = pArchive->SerializeBytes(cbState, pData);
        GlobalUnlock(m_hState);
        return hr;
    }

    DWORD cbState = 0;
    hr = pArchive->Serialize(cbState);
    if (FAILED(hr))
        return hr;
    // The stored size is checked against what the chunk holds before anything is allocated.
    if (cbState > pArchive->GetBytesLeft())
        return STG_E_READFAULT;
    if (m_hState != nullptr)
        GlobalFree(m_hState);
    m_hState = nullptr;
    if (cbState > 0)
    {
        m_hState = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, cbState);
        if (m_hState == nullptr)
            return E_OUTOFMEMORY;
        void* pData = GlobalLock(m_hState);
        if (pData == nullptr)
            return E_OUTOFMEMORY;
        hr = pArchive->SerializeBytes(cbState, pData);
        GlobalUnlock(m_hState);
        if (FAILED(hr))
            return hr;
    }

    if (IsEqualGUID(m_clsid, CLSID_SlaveTrack))
        return S_OK;
    // FALSE matters: m_hState already holds the state just read, and saving the old plug-in would
    // overwrite it.
    Unload(FALSE);
    if (m_pGraph == nullptr && m_kind != PlugInKind::MidiEffect)
    {
        // No engine: the plug-in is created once the wrapper gets a graph; a class that could
        // never be created is a placeholder (and listed) already.
        const BOOL bSpecial = IsEqualGUID(m_clsid, CLSID_NullSynth) || IsEqualGUID(m_clsid, CLSID_SynthlessTrack);
        m_bMissing = (!bSpecial && !IsCreatableClass(m_clsid)) ? TRUE : FALSE;
        if (m_bMissing)
            AddToMissingList();
        return S_OK;
    }
    HRESULT hrCreate = E_FAIL;
    try
    {
        hrCreate = CreatePlugin(-1, FALSE);
    }
    catch (...)
    {
        hrCreate = E_FAIL;
    }
    if (FAILED(hrCreate))
    {
        hr = CreatePlaceholder();
        if (FAILED(hr))
            return hr;
    }
    else
    {
        m_bMissing = FALSE;
        // The result is not checked: a plug-in that rejects its state stays in place and the load
        // goes on.
        if (GetPlugInObject() != nullptr)
            LoadState(&m_hState);
    }
    QueryGroovePlayer();
    return S_OK;
}

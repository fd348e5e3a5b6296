/*
 * Carries what the buses have in common: parameters, saved state, automation and the reaction to
 * the transport. A parameter lives as a normalized value in the parameter set and is converted to
 * the plug-in's range on its way to the gain/pan filter or to an effect of the chain. During song
 * play, RenderAutomation turns pattern events into envelopes for those plug-ins. Start, loop and
 * stop first drop envelopes already sent, then inform the effects. InitBus must run before the
 * automation can be used, since it creates the pattern and its instance.
 */
#include "CBus.h"

#include "BusValueTexts.h"
#include "CAudioMixerIPin.h"
#include "CBaseAudioMixer.h"
#include "CDxFilterGraph.h"
#include "CMidiDoc.h"
#include "CPattern.h"
#include "CPatternInstance.h"
#include "CPersistArchive.h"
#include "CStereoSumMixer.h"
#include "DShow.h"
#include "IAudioTransport.h"
#include "IBufMatcherControl.h"
#include "IVUMeterHost.h"
#include "MediaParams.h"
#include "PatternInstanceHooks.h"
#include "ReleaseAndClear.h"
#include "ResStrings.h"

#include <cmath>
#include <cstring>
#include <new>

namespace
{
    // The dB range of the volume's text; the lowest stands for silence.
    constexpr double kFaderDbMin = -144.0;
    constexpr double kFaderDbMax = 18.0;
    // The events of one automation window the bus keeps room for (the render never grows the
    // list: more events in one window are dropped).
    constexpr size_t kWindowEvents = 64;
    // The most (index, value) pairs of a gain/pan state the bus keeps while it has no gain/pan.
    constexpr ULONGLONG kMaxGainPanPairs = 4096;

    // Maps a normalized value linearly to the parameter's own range: with a range of 0 to 180, 0.5
    // becomes 90.
    float Plain(const MP_PARAMINFO& info, float fValue)
    {
        return info.mpdMinValue + (info.mpdMaxValue - info.mpdMinValue) * fValue;
    }
}

// The chase arena works on one fixed buffer with no upstream resource. When it is full it throws
// std::bad_alloc instead of going to the heap, and ChaseAutomation turns that into E_OUTOFMEMORY.
CBus::CBus(WORD wClassId, WORD wCurrentVersion, REFGUID ownGuid)
    : CChainHost(&m_lock),
      m_ownGuid(ownGuid),
      m_chunk(this, wClassId, wCurrentVersion),
      m_pChaseBuffer(new std::byte[kChaseBytes]),
      m_chaseArena(m_pChaseBuffer.get(), kChaseBytes, std::pmr::null_memory_resource())
{
    m_lock.Create();
    m_events.reserve(kWindowEvents);
}

CBus::~CBus()
{
    DestroyAutomation();
    SetStructureLock(nullptr);
    m_lock.Destroy();
}

void CBus::DestroyAutomation()
{
    // The instance was built on the pattern, so it goes first. Clearing both pointers lets the
    // destructor call this again after an earlier call.
    delete m_pInstance;
    m_pInstance = nullptr;
    CPattern::Destroy(m_pAutomation);
    m_pAutomation = nullptr;
}

HRESULT CBus::InitBus(CMidiDoc* pDocument, short nId)
{
    m_pDocument = pDocument;
    m_nId = nId;
    // The chain's structure is guarded by the document's graph lock; a bus without a document gets
    // none. The destructor takes the lock away again before m_lock is destroyed.
    SetStructureLock(pDocument != nullptr ? pDocument->GetGraphLock().GetSection() : nullptr);
    // The quick assignment of a bus parameter goes through the document.
    SetParamSetDocument(pDocument);
    return CreateAutomation();
}

HRESULT CBus::CreateAutomation()
{
    // An existing instance means the automation is already made, so a repeated InitBus keeps the
    // pattern and its events.
    if (m_pInstance != nullptr)
        return S_OK;
    HRESULT hr = CPattern::Create(-1, 0, &m_pAutomation);
    if (FAILED(hr))
        return hr;
    // The pattern has no end of its own, so the automation can run the whole length of the song.
    // Its lane starts out on the bus's volume.
    m_pAutomation->SetDuration(CPattern::kUnbounded);
    m_pAutomation->SetName(LoadResText(16628, u"Automation"));
    m_pAutomation->SetLaneKind(m_nId, 1);
    m_pAutomation->SetLaneParam(m_nId, kVolume);
    m_pInstance = new (std::nothrow) CPatternInstance(m_pAutomation);
    return m_pInstance != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT CBus::PersistOwnState(CPersistArchive* pArchive)
{
    if (!pArchive->IsSaving() && pArchive->GetBytesLeft() == sizeof(DWORD))
    {
        // The chunk of a build that kept bus chunks unread: nothing stored, the bus keeps its
        // values.
        DWORD dwReserved = 0;
        HRESULT hr = pArchive->Serialize(dwReserved);
        if (FAILED(hr))
            return hr;
        return dwReserved == 0 ? S_FALSE : STG_E_DOCFILECORRUPT;
    }
    // The order is the chunk's format: first the parameter set, then the gain/pan's state. Reading
    // and writing share this path, so a change of order makes existing chunks unreadable.
    HRESULT hr = CControlParamSet::Persist(0, pArchive);
    if (FAILED(hr))
        return hr;
    CDxFilterGraph* pGraph = GetChain()->GetGraph();
    // Without the filter or the graph that stores its state, the bytes are still consumed or
    // written, so that whatever follows in the chunk stays in place.
    if (m_pGainPan == nullptr || pGraph == nullptr)
        return PersistKeptGainPanState(pArchive);
    hr = pGraph->PersistFilterState(m_pGainPan, pArchive);
    if (FAILED(hr) || pArchive->IsSaving())
        return hr;
    // The state just loaded went into the filter, so the bus's entries for it are refreshed from
    // there. Success codes are folded to S_OK because S_FALSE from this method means that nothing
    // was stored.
    hr = RefreshPlugInParams(m_ownGuid, GUID_NULL, m_pGainPan);
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CBus::PersistKeptGainPanState(CPersistArchive* pArchive)
{
    // The gain/pan filter's own stream: its version as twelve wide characters, a count, then
    // (index, value) pairs of 32 bits each. Without a filter to hand it to, the bus keeps it as
    // read and writes it back unchanged.
    constexpr ULONG cbVersion = 12 * sizeof(WCHAR);
    if (pArchive->IsSaving())
    {
        if (m_gainPanState.empty())
        {
            // Nothing was read: an empty state in the filter's own form.
            BYTE empty[cbVersion + sizeof(DWORD)] = {};
            const char* pszVersion = "00000000000 ";
            for (ULONG i = 0; i < 12; ++i)
                empty[i * sizeof(WCHAR)] = static_cast<BYTE>(pszVersion[i]);
            return pArchive->SerializeBytes(sizeof(empty), empty);
        }
        return pArchive->SerializeBytes(static_cast<ULONG>(m_gainPanState.size()), m_gainPanState.data());
    }
    std::vector<BYTE> state(cbVersion + sizeof(DWORD));
    HRESULT hr = pArchive->SerializeBytes(static_cast<ULONG>(state.size()), state.data());
    if (FAILED(hr))
        return hr;
    // The twelfth character must be a space, low byte first; the eleven before it are kept without
    // being examined.
    if (state[11 * sizeof(WCHAR)] != ' ' || state[11 * sizeof(WCHAR) + 1] != 0)
        return VFW_E_INVALID_FILE_FORMAT;
    DWORD dwCount = 0;
    std::memcpy(&dwCount, state.data() + cbVersion, sizeof(DWORD));
    // The product is formed in 64 bits, because a count of 0x20000000 times 8 would wrap to 0 in
    // 32 bits and pass the test. Both limits are checked before the buffer grows, so a damaged
    // count can't cause a huge allocation; 4096 pairs allow 32768 bytes.
    const ULONGLONG cbPairs = static_cast<ULONGLONG>(dwCount) * 8;
    if (cbPairs > pArchive->GetBytesLeft() || cbPairs > kMaxGainPanPairs * 8)
        return STG_E_DOCFILECORRUPT;
    if (cbPairs != 0)
    {
        state.resize(state.size() + static_cast<size_t>(cbPairs));
        hr = pArchive->SerializeBytes(static_cast<ULONG>(cbPairs), state.data() + cbVersion + sizeof(DWORD));
        if (FAILED(hr))
            return hr;
    }
    // The kept state is replaced only after everything was read, so a failed load leaves the
    // earlier one intact.
    m_gainPanState.swap(state);
    return S_OK;
}

HRESULT CBus::PersistChain(CPersistArchive* pArchive)
{
    HRESULT hr = pArchive->SerializeObject(GetChain()->AsPersistStreamInit());
    if (FAILED(hr) || pArchive->IsSaving())
        return hr;
    // Loading may have changed the effects, so their parameters are read from the chain as it now
    // stands.
    return ReadEffectParams();
}

HRESULT CBus::ReadEffectParams()
{
    CFxChain* pChain = GetChain();
    for (int e = 0; e < pChain->GetEffectCount(); ++e)
    {
        IBaseFilter* pEffect = pChain->GetEffectFilter(e);
        // A chain position may have no filter; it is passed over and the other effects are still
        // read.
        if (pEffect == nullptr)
            continue;
        HRESULT hr = ReadPlugInParams(pChain->GetEffectClsid(e), pChain->GetEffectInstanceGuid(e), pEffect);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CBus::PersistAutomation(CPersistArchive* pArchive)
{
    if (m_pAutomation == nullptr || m_pInstance == nullptr)
        return E_UNEXPECTED;
    HRESULT hr = pArchive->SerializeObject(m_pAutomation->AsPersistStreamInit());
    if (FAILED(hr) || pArchive->IsSaving())
        return hr;
    // The render cursor belongs to the events held before the load, so it is reset once the new
    // pattern is in.
    return ResetAutomation(-1);
}

HRESULT CBus::GetMixerPin(IPin** ppPin)
{
    if (ppPin == nullptr)
        return E_POINTER;
    *ppPin = nullptr;
    if (m_pMixer == nullptr)
        return E_UNEXPECTED;
    *ppPin = GetFreeMixerInput();
    // A missing mixer gives E_UNEXPECTED above; a mixer that has no input to offer gives
    // E_OUTOFMEMORY.
    return *ppPin != nullptr ? S_OK : E_OUTOFMEMORY;
}

IPin* CBus::GetFreeMixerInput()
{
    return m_pMixer != nullptr ? m_pMixer->GetFreeInputPin() : nullptr;
}

int CBus::CountConnectedMixerInputs()
{
    int nCount = 0;
    // This overload folds failure into 0, so a bus without a mixer counts as one with no connected
    // inputs. Use the other overload to tell them apart.
    return SUCCEEDED(CountConnectedMixerInputs(&nCount)) ? nCount : 0;
}

HRESULT CBus::CountConnectedMixerInputs(int* pnCount)
{
    if (pnCount == nullptr)
        return E_POINTER;
    *pnCount = 0;
    if (m_pMixer == nullptr)
        return E_UNEXPECTED;
    *pnCount = m_pMixer->CountConnectedInputs();
    return S_OK;
}

IUnknown* CBus::GetChainBufMatcherControl()
{
    return GetChain()->GetBufMatcherControl();
}

// ---------------------------------------------------------------------------------------------
// Parameters

HRESULT CBus::ReadParams()
{
    if (m_pGainPan == nullptr)
        return E_UNEXPECTED;
    HRESULT hr = ReadPlugInParams(m_ownGuid, GUID_NULL, m_pGainPan);
    if (FAILED(hr))
        return hr;
    // The gain/pan's parameters occupy one block of handles, so a parameter's handle is the
    // block's first handle plus its index. The block exists only after the read above, which is
    // why the flags are cleared here.
    DWORD dwFirst = 0;
    if (FindBlock(m_ownGuid, GUID_NULL, &dwFirst) != S_OK)
        return E_UNEXPECTED;
    // Kept out of the parameter lists.
    for (DWORD i : {kMuteForSolo, kEnabled, kPan})
    {
        if (FAILED(SetParamFlag(dwFirst + i, FALSE)))
            return E_UNEXPECTED;
    }
    return ReadEffectParams();
}

HRESULT CBus::AdoptGainPan()
{
    // Without a block this is the first gain/pan, and its parameters are read from it. Otherwise
    // the direction is reversed and the stored values are written to the new filter.
    DWORD dwFirst = 0;
    if (FindBlock(m_ownGuid, GUID_NULL, &dwFirst) != S_OK || !HasParam(dwFirst))
        return ReadParams();
    // A gain/pan made again (a device change) takes the values the bus holds.
    const CBlock* pBlock = BlockOf(dwFirst);
    HRESULT hrFirst = S_OK;
    for (DWORD i = 0; pBlock != nullptr && i < pBlock->count; ++i)
    {
        if (!HasParam(dwFirst + i))
            continue;
        // A failure doesn't stop the loop: the remaining parameters still reach the filter, and
        // the first error is what the caller gets.
        HRESULT hr = ApplyToPlugIn(dwFirst + i);
        if (FAILED(hr) && SUCCEEDED(hrFirst))
            hrFirst = hr;
    }
    return hrFirst;
}

BOOL CBus::IsOwnParam(DWORD dwHandle) const
{
    DWORD dwFirst = 0;
    if (FindBlock(m_ownGuid, GUID_NULL, &dwFirst) != S_OK)
        return FALSE;
    const CBlock* pBlock = BlockOf(dwFirst);
    // The lower bound is tested before the unsigned subtraction, which would otherwise wrap. With
    // first handle 10 and count 5, handle 14 belongs to the bus and 15 does not.
    return pBlock != nullptr && dwHandle >= dwFirst && dwHandle - dwFirst < pBlock->count;
}

HRESULT CBus::GetParamUndoValue(DWORD dwHandle, float* pfValue)
{
    if (pfValue == nullptr)
        return E_POINTER;
    // A negative editStart means that no edit is open. During an edit from 0.25 to 0.8 the undo
    // value is 0.25, the value before the gesture; otherwise it is the current one.
    const CParamEntry* pEntry = GetEntry(dwHandle);
    if (pEntry == nullptr)
        return E_INVALIDARG;
    *pfValue = pEntry->editStart >= 0.0f ? pEntry->editStart : pEntry->value;
    return S_OK;
}

HRESULT CBus::SetParamValue(DWORD dwHandle, float fValue)
{
    // The value is stored before the plug-in hears of it, because ApplyToPlugIn sends what the
    // entry holds. If the plug-in refuses, the stored value stays and the error is returned.
    HRESULT hr = StoreParamValue(dwHandle, fValue);
    if (FAILED(hr))
        return hr;
    const CParamEntry* pEntry = GetEntry(dwHandle);
    if (pEntry == nullptr)
        return E_INVALIDARG;
    // The plug-in's own editor set it: the plug-in has it already.
    if ((pEntry->editMask & kPlugInEditorBit) != 0)
        return S_OK;
    return ApplyToPlugIn(dwHandle);
}

HRESULT CBus::ApplyToPlugIn(DWORD dwHandle)
{
    const CParamEntry* pEntry = GetEntry(dwHandle);
    DWORD dwIndex = 0;
    GUID source = GUID_NULL;
    GUID identity = GUID_NULL;
    if (pEntry == nullptr || FAILED(GetParamIdentity(dwHandle, &dwIndex, &source, &identity)))
        return E_INVALIDARG;
    const float fPlain = Plain(pEntry->info, pEntry->value);
    IBaseFilter* pTarget = nullptr;
    const BOOL bOwn = IsEqualGUID(source, m_ownGuid);
    if (bOwn)
    {
        if (m_pGainPan == nullptr)
            return E_UNEXPECTED;
        pTarget = m_pGainPan;
        // FindEffect returns its filter with a reference, so the gain/pan gets one too and the
        // single Release below fits both cases.
        pTarget->AddRef();
    }
    else if (FindEffect(source, identity, &pTarget) != S_OK)
    {
        // The effect is not in the chain or has no filter: the value stays stored and the call
        // succeeds.
        return S_OK;
    }
    HRESULT hr = SetPlugInParam(pTarget, dwIndex, fPlain, bOwn && dwIndex == kMute);
    pTarget->Release();
    return hr;
}

HRESULT CBus::FindEffect(REFGUID clsid, REFGUID instance, IBaseFilter** ppFilter)
{
    *ppFilter = nullptr;
    CFxChain* pChain = GetChain();
    for (int e = 0; e < pChain->GetEffectCount(); ++e)
    {
        // Both ids must match, since two copies of one effect share the class id and differ only
        // in the instance id.
        if (!IsEqualGUID(pChain->GetEffectClsid(e), clsid) || !IsEqualGUID(pChain->GetEffectInstanceGuid(e), instance))
            continue;
        IBaseFilter* pEffect = pChain->GetEffectFilter(e);
        if (pEffect == nullptr)
            return S_FALSE;
        pEffect->AddRef();
        *ppFilter = pEffect;
        return S_OK;
    }
    return S_FALSE;
}

// S_OK comes with a reference the caller must release. S_FALSE means that the handle is valid but
// its effect can't be found, and *ppTarget is then null.
HRESULT CBus::FindParamTarget(DWORD dwHandle, DWORD* pdwIndex, IUnknown** ppTarget)
{
    if (pdwIndex == nullptr || ppTarget == nullptr)
        return E_POINTER;
    *pdwIndex = 0;
    *ppTarget = nullptr;
    GUID source = GUID_NULL;
    GUID identity = GUID_NULL;
    if (!HasParam(dwHandle) || FAILED(GetParamIdentity(dwHandle, pdwIndex, &source, &identity)))
        return E_INVALIDARG;
    if (IsEqualGUID(source, m_ownGuid))
    {
        if (m_pGainPan == nullptr)
            return E_UNEXPECTED;
        m_pGainPan->AddRef();
        *ppTarget = m_pGainPan;
        return S_OK;
    }
    IBaseFilter* pEffect = nullptr;
    if (FindEffect(source, identity, &pEffect) != S_OK)
        return S_FALSE;
    *ppTarget = pEffect;
    return S_OK;
}

HRESULT CBus::GetParamTarget(DWORD dwHandle, DWORD* pdwIndex, GUID* pOwner, GUID* pParam, IMediaParams** ppParams)
{
    if (pOwner == nullptr || pParam == nullptr || pdwIndex == nullptr || ppParams == nullptr)
        return E_POINTER;
    *ppParams = nullptr;
    DWORD dwIndex = 0;
    HRESULT hr = GetParamIdentity(dwHandle, &dwIndex, pOwner, pParam);
    if (FAILED(hr))
        return hr;
    if (!HasParam(dwHandle))
        return E_INVALIDARG;
    IUnknown* pTarget = nullptr;
    hr = FindParamTarget(dwHandle, &dwIndex, &pTarget);
    if (FAILED(hr))
        return hr;
    // A parameter whose effect is absent still succeeds, with its ids and index filled in but
    // *ppParams null, so callers must test that pointer.
    if (pTarget != nullptr)
    {
        hr = pTarget->QueryInterface(IID_IMediaParams, reinterpret_cast<void**>(ppParams));
        pTarget->Release();
        if (FAILED(hr))
            return hr;
    }
    *pdwIndex = dwIndex;
    return S_OK;
}

HRESULT CBus::FormatParamValue(DWORD dwHandle, float fValue, CString* pText)
{
    if (pText == nullptr)
        return E_POINTER;
    const CParamEntry* pEntry = GetEntry(dwHandle);
    if (pEntry == nullptr)
        return E_INVALIDARG;
    DWORD dwFirst = 0;
    if (FindBlock(m_ownGuid, GUID_NULL, &dwFirst) != S_OK)
        return E_UNEXPECTED;
    // NaN would pass through the arithmetic into the casts to int below, where the result is
    // undefined; it is shown as 0 instead.
    if (std::isnan(fValue))
        fValue = 0.0f;
    const float fMin = pEntry->info.mpdMinValue;
    const float fMax = pEntry->info.mpdMaxValue;
    const double dPlain = fMin + static_cast<double>(fValue) * (fMax - fMin);
    const CString strOn = LoadResText(16424, u"On");
    const CString strOff = LoadResText(16425, u"Off");
    // Only the bus's own parameters have an index here. Those of effects get the largest DWORD and
    // so end in the default case, even when their own index equals kVolume or another constant.
    const DWORD dwIndex = IsOwnParam(dwHandle) ? dwHandle - dwFirst : DWORD(-1);
    const BusValueTexts* pTexts = GetBusValueTexts();
    switch (dwIndex)
    {
    case kVolume:
        if (pTexts == nullptr)
            return E_NOTIMPL;
        // The volume's text is made from the normalized value and the dB limits; the balance below
        // uses the plain value and the parameter's own range.
        pTexts->pfnFormatFaderDb(fValue, kFaderDbMin, kFaderDbMax, pText);
        // "dB" follows a level, not silence.
        if (*pText != u"-INF")
            *pText += u"dB";
        return S_OK;
    case kBalance:
        if (pTexts == nullptr)
            return E_NOTIMPL;
        pTexts->pfnFormatPan(dPlain, fMin, fMax, pText);
        return S_OK;
    case kWidth:
        // Adding 0.5 before the cut rounds to the nearest whole number: 89.6 is shown as 90.
        pText->Format(u"%d%c", static_cast<int>(dPlain + 0.5), static_cast<WCHAR>(0x00BA));
        return S_OK;
    case kMute:
        *pText = dPlain >= 0.5 ? strOn : strOff;
        return S_OK;
    default:
        // A parameter without a special form is shown as On or Off if it is a switch, else as a
        // percentage of its travel: 0.756 gives 76%.
        if (pEntry->info.mpType == MPT_BOOL)
            *pText = fValue >= 0.5f ? strOn : strOff;
        else
            pText->Format(u"%d%%", static_cast<int>(fValue * 100.0f + 0.5f));
        return S_OK;
    }
}

BOOL CBus::IsMuted()
{
    DWORD dwHandle = 0;
    float fValue = 0.0f;
    // Before the mute parameter is known the bus counts as not muted, whereas SetMuted reports
    // E_UNEXPECTED in that state.
    if (FindSource(m_ownGuid, GUID_NULL, kMute, &dwHandle) != S_OK || FAILED(CControlParamSet::GetParamValue(dwHandle, &fValue)))
        return FALSE;
    return fValue >= 0.5f ? TRUE : FALSE;
}

HRESULT CBus::SetMuted(BOOL bOn)
{
    DWORD dwHandle = 0;
    if (FindSource(m_ownGuid, GUID_NULL, kMute, &dwHandle) != S_OK)
        return E_UNEXPECTED;
    return SetParamValue(dwHandle, bOn ? 1.0f : 0.0f);
}

HRESULT CBus::SetParamValueRecorded(DWORD dwHandle, double dValue)
{
    HRESULT hr = SetParamValue(dwHandle, static_cast<float>(dValue));
    if (FAILED(hr))
        return hr;
    // Only a value that was accepted is passed to the recorder, and it goes there in the caller's
    // double precision.
    GetPatternInstanceHooks().pfnRecordParamValue(dwHandle, m_nId, dValue);
    return hr;
}

HRESULT CBus::BeginParamEdit(DWORD dwHandle, int nSource)
{
    if (!HasParam(dwHandle))
        return E_INVALIDARG;
    GetPatternInstanceHooks().pfnBeginParamRecord(dwHandle, m_nId);
    return CControlParamSet::BeginParamEdit(dwHandle, nSource);
}

HRESULT CBus::EndParamEdit(DWORD dwHandle, int nSource)
{
    BOOL bEditing = FALSE;
    float fValue = 0.0f;
    float fStart = 0.0f;
    // The start value is fetched while the edit is still open, before the base class ends it
    // below. Equal values, as after a touch without movement, make no undo step.
    HRESULT hr = GetParamEditState(dwHandle, &bEditing, &fValue, &fStart);
    if (FAILED(hr))
        return hr;
    // A changed value becomes one undoable step (the document records it on the UI thread).
    // While another command is open (a recording holds one) the step is not made: the document
    // answers so (E_FAIL for an aux bus, S_FALSE for the main bus), the value stays set, and the
    // edit ends as every other, as a track's does; the recorder still hears of the end.
    if (bEditing && fValue != fStart)
        RecordParamCommand(dwHandle, fStart, fValue);
    GetPatternInstanceHooks().pfnEndParamRecord(dwHandle, m_nId);
    return CControlParamSet::EndParamEdit(dwHandle, nSource);
}

CString CBus::GetSourceName(REFGUID source, REFGUID identity)
{
    if (IsEqualGUID(source, m_ownGuid))
        return GetOwnSourceName();
    CFxChain* pChain = GetChain();
    for (int e = 0; e < pChain->GetEffectCount(); ++e)
    {
        if (IsEqualGUID(pChain->GetEffectClsid(e), source) && IsEqualGUID(pChain->GetEffectInstanceGuid(e), identity))
            return pChain->GetEffectName(e);
    }
    return CString(u"unknown");
}

HRESULT CBus::GetVUMeter(IVUMeter** ppMeter, int nIndex)
{
    if (ppMeter == nullptr)
        return E_POINTER;
    *ppMeter = nullptr;
    if (m_pMeterHost == nullptr)
        return E_UNEXPECTED;
    return m_pMeterHost->GetVUMeter(nIndex, ppMeter);
}

// ---------------------------------------------------------------------------------------------
// Automation and the transport

HRESULT CBus::FlushEnvelopes()
{
    HRESULT hrFirst = m_pGainPan != nullptr ? FlushPlugInEnvelopes(m_pGainPan) : S_OK;
    // S_FALSE from the gain/pan is no failure, so it isn't passed on. The effects are flushed even
    // after an error, and the first error is returned.
    if (hrFirst == S_FALSE)
        hrFirst = S_OK;
    CFxChain* pChain = GetChain();
    for (int e = 0; e < pChain->GetEffectCount(); ++e)
    {
        IBaseFilter* pEffect = pChain->GetEffectFilter(e);
        HRESULT hr = pEffect != nullptr ? FlushPlugInEnvelopes(pEffect) : S_OK;
        if (FAILED(hr) && SUCCEEDED(hrFirst))
            hrFirst = hr;
    }
    return hrFirst;
}

// Renders the automation events of the window t0 to t1 in two passes: the events are collected
// from the pattern, then turned into envelope points and sent to the plug-ins together. S_FALSE
// means there was nothing to play.
HRESULT CBus::RenderAutomation(LONG t0, LONG t1)
{
    if (m_pInstance == nullptr)
        return E_UNEXPECTED;
    if (m_pInstance->IsPatternEmpty())
        return S_FALSE;
    ClearEnvelopePoints();
    // In pattern or groove preview the bus automation is not played.
    if (!GetAudioTransport()->IsSongPlay())
        return S_FALSE;
    m_events.clear();
    LONG lDropped = 0;
    HRESULT hr = m_pInstance->RenderEvents(t0, t1, m_events, 0.0f, &lDropped);
    if (FAILED(hr))
        return hr;
    for (const CNivoEvent& event : m_events)
    {
        if (event.GetKind() != NIVO_AUTOMATION)
        {
            hr = E_UNEXPECTED;
            break;
        }
        const DWORD dwHandle = static_cast<DWORD>(event.automation.lParam);
        // The pattern may hold events for parameters that no longer exist, such as those of a
        // removed effect; they are skipped and the rest still plays.
        if (!HasParam(dwHandle))
            continue;
        hr = AddAutomationPoint(event);
        if (FAILED(hr))
            break;
        // The base class's setter is named on purpose: it updates the stored value without the
        // direct write to the plug-in that CBus::SetParamValue makes. The plug-in gets the change
        // from the envelope.
        CControlParamSet::SetParamValue(dwHandle, event.automation.fValue);
    }
    if (SUCCEEDED(hr) && !GetEnvelopeTargets().empty())
    {
        // The flag is set before sending, so that envelopes which reached some plug-ins before a
        // failure are still flushed at the next locate, start or stop.
        m_bEnvelopesSent = TRUE;
        hr = SendEnvelopes(t0, t1);
    }
    m_events.clear();
    return hr;
}

HRESULT CBus::FlushSentEnvelopes()
{
    // Flushing is limited to buses that have sent envelopes since the last flush, so the others
    // don't call into their plug-ins here.
    if (!m_bEnvelopesSent)
        return S_OK;
    m_bEnvelopesSent = FALSE;
    return FlushEnvelopes();
}

HRESULT CBus::Locate(LONG lTick)
{
    if (m_pInstance == nullptr)
        return E_UNEXPECTED;
    // The cursor moves first, so the next window is rendered from the new position; the envelopes
    // sent for the old one are then dropped.
    HRESULT hr = m_pInstance->SeekRenderCursor(lTick);
    if (FAILED(hr))
        return hr;
    return FlushSentEnvelopes();
}

HRESULT CBus::ResetAutomation(short nPatternId)
{
    if (m_pInstance == nullptr)
        return E_UNEXPECTED;
    // Only -1 resets the cursor. Any other pattern id leaves it where it is and still succeeds.
    if (nPatternId == -1)
        m_pInstance->ResetRenderCursor();
    return S_OK;
}

HRESULT CBus::ChaseAutomation(LONG lTick)
{
    // The early returns below leave the arena filled, so each chase starts by emptying it.
    m_chaseArena.release();
    HRESULT hr = S_OK;
    try
    {
        CChaseSet chase(&m_chaseArena);
        hr = m_pInstance->ChaseEvents(lTick, chase);
        if (FAILED(hr))
            return hr;
        // The plug-ins jump to the value each parameter had at the tick.
        for (const CNivoEvent& event : chase)
        {
            if (event.GetKind() != NIVO_AUTOMATION)
                return E_UNEXPECTED;
            // This goes through the bus's own setter, so the value reaches the plug-in at once.
            // Its result is not looked at: an event for a vanished parameter doesn't stop the
            // others.
            SetParamValue(static_cast<DWORD>(event.automation.lParam), event.automation.fValue);
        }
    }
    catch (const std::bad_alloc&)
    {
        hr = E_OUTOFMEMORY;
    }
    // The chase set ended with the try block, so nothing uses the arena's memory any more.
    m_chaseArena.release();
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CBus::OnTransportStart(LONG lTick)
{
    HRESULT hr = FlushSentEnvelopes();
    if (FAILED(hr))
        return hr;
    // The flush has to come before the chase, or envelope points left from the last run could
    // override the chased values. ChaseAutomation uses the instance without a test, so this check
    // must stay.
    if (m_pInstance != nullptr && !m_pInstance->IsPatternEmpty())
    {
        hr = ChaseAutomation(lTick);
        if (FAILED(hr))
            return hr;
    }
    return NotifyEffectsStart(lTick);
}

HRESULT CBus::OnTransportLoop(LONG lRestart, LONG lEnd)
{
    // A loop moves the cursor back and flushes but does not chase: parameters keep their values
    // from the loop's end until an event changes them.
    HRESULT hr = Locate(lRestart);
    if (FAILED(hr))
        return hr;
    return NotifyEffectsLoop(lRestart, lEnd);
}

HRESULT CBus::OnTransportStop(LONG lTick)
{
    // Envelopes may reach beyond the stop position, so they are dropped before the effects are
    // told. If that fails, the effects are not notified.
    HRESULT hr = FlushSentEnvelopes();
    if (FAILED(hr))
        return hr;
    return NotifyEffectsStop(lTick);
}

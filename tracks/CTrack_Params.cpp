// The track's parameters: the output block, the layer blocks, value texts, mute and solo.
#include "CTrack.h"

#include "PatternInstanceHooks.h"

#include "CMidiDoc.h"
#include "FaderTaper.h"
#include "IArpeggiator.h"
#include "DShow.h"
#include "IFxChain.h"
#include "IOutputBranch.h"
#include "ISynthWrap.h"
#include "MediaParams.h"
#include "ResStrings.h"

#include <cmath>
#include <cstring>

namespace
{
    // The dB range of a gain text; the lowest stands for silence.
    constexpr double kFaderDbMin = -144.0;
    // Both limits go to GainToDbInRange in FormatValue, which then compares the result with the
    // lower one to pick the text for silence.
    constexpr double kFaderDbMax = 18.0;

    // Given to the aux switches and Solo when RegisterOutputParams makes their entries; the Pad
    // handles get no curve at all.
    const MP_CAPS kAllCaps = MP_CAPS_CURVE_JUMP | MP_CAPS_CURVE_LINEAR | MP_CAPS_CURVE_SQUARE |
                             MP_CAPS_CURVE_INVSQUARE | MP_CAPS_CURVE_SINE;

    // Copies at most 31 characters and always writes a terminator, so pDest needs room for 32, the
    // size of MP_PARAMINFO's label. A longer text is cut, and a null source gives an empty one.
    void CopyText(WCHAR* pDest, LPCWSTR pszSource)
    {
        size_t n = 0;
        for (; pszSource && pszSource[n] && n < 31; ++n)
            pDest[n] = pszSource[n];
        pDest[n] = 0;
    }

    // Fields not set here stay zero through the empty initialiser, so the unit text is empty.
    MP_PARAMINFO MakeInfo(MP_TYPE type, MP_CAPS caps, float fMin, float fMax, float fNeutral, LPCWSTR pszLabel)
    {
        MP_PARAMINFO info = {};
        info.mpType = type;
        info.mopCaps = caps;
        info.mpdMinValue = fMin;
        info.mpdMaxValue = fMax;
        info.mpdNeutralValue = fNeutral;
        CopyText(info.szLabel, pszLabel);
        return info;
    }

    // Turns a plug-in's plain value into the 0 to 1 form the parameter set stores; ApplyParamValue
    // does the reverse. With a range of -100 to 100, a value of 50 gives 150 / 200 = 0.75. Values
    // outside the range are clamped.
    float Normalise(float fValue, const MP_PARAMINFO& info)
    {
        float fRange = info.mpdMaxValue - info.mpdMinValue;
        // Written as a negated test so that a NaN range is caught along with an empty or reversed
        // one; the division below then has a positive divisor.
        if (!(fRange > 0.0f) || std::isnan(fValue))
            return 0.0f;
        float v = (fValue - info.mpdMinValue) / fRange;
        return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    }

    // Registers parameter j of a plug-in (its description and normalised current value) at the
    // handle, unless the handle is known. E_FAIL when the entry cannot be added.
    HRESULT AddPlugInParam(CControlParamSet* pSet, IMediaParamInfo* pInfo, IMediaParams* pParams, DWORD j,
                           DWORD dwHandle, BOOL bListed)
    {
        // Leaving a known entry alone lets registration run again without replacing the value the
        // set already holds by the one the plug-in reports now.
        if (pSet->HasParam(dwHandle))
            return S_OK;
        MP_PARAMINFO info = {};
        MP_DATA value = 0;
        HRESULT hr = pInfo->GetParamInfo(j, &info);
        if (SUCCEEDED(hr))
            hr = pParams->GetParam(j, &value);
        if (SUCCEEDED(hr) && FAILED(pSet->AddParam(dwHandle, info, Normalise(value, info), bListed)))
            hr = E_FAIL;
        return hr;
    }

    // The output is cleared first and a null source counts as a missing interface, so callers can
    // pass a getter's result straight in and later release whatever is not null. On success the
    // caller owns the reference.
    template <typename I>
    HRESULT QueryFrom(IUnknown* pUnknown, I** ppOut)
    {
        *ppOut = nullptr;
        if (!pUnknown)
            return E_NOINTERFACE;
        return pUnknown->QueryInterface(__uuidof(I), reinterpret_cast<void**>(ppOut));
    }
}

// A layer's parameters are kept in its root's set, so handles from a layer have to be looked up
// there. The result is null when a layer has no root, and callers must test for it.
CControlParamSet* CTrack::GetParamView()
{
    if (!IsLayer())
        return this;
    return GetRootTrack();
}

// Callers that have not yet checked the handle compare the result with S_OK exactly; a mere
// SUCCEEDED test would not tell them that the block was found.
HRESULT CTrack::GetOutputBlock(DWORD* pdwFirst)
{
    return FindBlock(GUID_TrackOutputsSource, GUID_NULL, pdwFirst);
}

HRESULT CTrack::GetParamValueOf(DWORD dwHandle, float* pfValue)
{
    CControlParamSet* pView = GetParamView();
    if (!pView)
        return E_UNEXPECTED;
    return pView->GetParamValue(dwHandle, pfValue);
}

// Builds the whole output block in one pass: the gain/pan parameters, the aux sends, the switches
// and pads, then each output's effects. Descriptions and starting values come from the first
// output's filters and serve all outputs. Handles already present are skipped, so it can run again
// after outputs or effects are added.
HRESULT CTrack::RegisterOutputParams()
{
    if (IsLayer())
        return S_OK;
    // 1 is S_FALSE: with no output or no gain/pan filter there is nothing to register, which is
    // not an error.
    if (m_outputs.empty() || !m_outputs[0]->GetGainPanFilter())
        return 1;
    IMediaParams* pParams = nullptr;
    IMediaParamInfo* pInfo = nullptr;
    HRESULT hr = QueryFrom(m_outputs[0]->GetGainPanFilter(), &pParams);
    if (SUCCEEDED(hr))
        hr = QueryFrom(m_outputs[0]->GetGainPanFilter(), &pInfo);
    IMediaParams* pSendParams = nullptr;
    IMediaParamInfo* pSendInfo = nullptr;
    // Send 0 of the first output describes the parameters of all sends. Without it the aux entries
    // are left out and the rest is still registered.
    if (SUCCEEDED(hr) && m_outputs[0]->GetSendFilter(0))
    {
        QueryFrom(m_outputs[0]->GetSendFilter(0), &pSendParams);
        QueryFrom(m_outputs[0]->GetSendFilter(0), &pSendInfo);
    }
    DWORD dwFirst = 0;
    DWORD n = 0;
    const DWORD dwOutputs = static_cast<DWORD>(m_outputs.size());
    // One contiguous run of handles for all outputs. The other methods rely on this layout: they
    // find the output by dividing the offset by TRACK_OUTPUT_HANDLES and the parameter by taking
    // the remainder.
    if (SUCCEEDED(hr))
        hr = GetParamHandle(GUID_TrackOutputsSource, GUID_NULL, TRACK_OUTPUT_HANDLES * dwOutputs, &dwFirst);
    if (SUCCEEDED(hr))
        hr = pInfo->GetParamCount(&n);
    for (DWORD b = 0; SUCCEEDED(hr) && b < dwOutputs; ++b)
    {
        const DWORD dwBase = dwFirst + TRACK_OUTPUT_HANDLES * b;
        // Parameters 0, 4 and 7 go in unlisted, which keeps ApplyNormalizedValue from recording
        // their changes as automation. The upper bound keeps a plug-in with many parameters from
        // running into the switches.
        for (DWORD j = 0; SUCCEEDED(hr) && j < n && j < TRACK_PARAM_ENABLE_AUX; ++j)
            hr = AddPlugInParam(this, pInfo, pParams, j, dwBase + j, (j == 0 || j == 4 || j == 7) ? FALSE : TRUE);
        // The aux sends: parameter j of send a at j + n * (a + 1), below the switches.
        for (DWORD a = 0; SUCCEEDED(hr) && pSendInfo && a < OUTPUT_BRANCH_SEND_COUNT; ++a)
        {
            for (DWORD j = 0; SUCCEEDED(hr) && j < n; ++j)
            {
                // With n = 8, parameter 3 of the first send gets index 3 + 8 = 11 and that of the
                // second 3 + 16 = 19. FindParamTarget takes the index apart again with
                // TRACK_GAINPAN_PARAMS, so n has to equal that constant for the two to agree.
                DWORD i = j + n * (a + 1);
                if (i >= TRACK_PARAM_ENABLE_AUX || HasParam(dwBase + i))
                    continue;
                MP_PARAMINFO info = {};
                MP_DATA value = 0;
                hr = pSendInfo->GetParamInfo(j, &info);
                if (SUCCEEDED(hr))
                    hr = pSendParams->GetParam(j, &value);
                if (SUCCEEDED(hr))
                {
                    // The plug-in's own label is put behind the send's number, counted from 1, and
                    // the result is cut to the label's 31 characters.
                    CString label;
                    label.Format(u"Aux%d Send %s", static_cast<int>(a + 1), static_cast<LPCWSTR>(info.szLabel));
                    CopyText(info.szLabel, label);
                    BOOL bListed = (j == 0 || j == 4 || j == 7) ? FALSE : TRUE;
                    if (FAILED(AddParam(dwBase + i, info, Normalise(value, info), bListed)))
                        hr = E_FAIL;
                }
            }
        }
        // The handles from here to the end of the output's run have no plug-in parameter behind
        // them, so their descriptions are made here instead of being read from a filter.
        for (DWORD i = TRACK_PARAM_ENABLE_AUX; SUCCEEDED(hr) && i < TRACK_OUTPUT_HANDLES; ++i)
        {
            if (HasParam(dwBase + i))
                continue;
            CString label;
            if (i < TRACK_PARAM_SOLO)
                label.Format(u"Enable Aux %d", static_cast<int>(i - TRACK_PARAM_ENABLE_AUX + 1));
            else if (i == TRACK_PARAM_SOLO)
                label = u"Solo";
            else
                label = u"Pad";
            MP_CAPS caps = i <= TRACK_PARAM_SOLO ? kAllCaps : 0;
            // A new output plays once, through its fader to the main bus: its aux sends start
            // (and reset to) off, below the switch's 0.5 threshold. A loaded track keeps the
            // values it stored, which are set after this registration.
            const float fStart = i < TRACK_PARAM_SOLO ? 0.0f : 0.5f;
            if (FAILED(AddParam(dwBase + i, MakeInfo(MPT_FLOAT, caps, 0.0f, 1.0f, fStart, label), fStart, FALSE)))
                hr = E_FAIL;
        }
        // The parameters of the output's effects, each under its class id and instance GUID.
        IFxChain* pChain = m_outputs[b]->GetEffectChain();
        // A failure in one effect ends the loop and, through hr, the outer one. An output without
        // a chain, or an effect without a filter, is passed over.
        for (int e = 0; SUCCEEDED(hr) && pChain && e < pChain->GetEffectCount(); ++e)
        {
            if (IBaseFilter* pEffect = pChain->GetEffectFilter(e))
                hr = ReadPlugInParams(pChain->GetEffectClsid(e), pChain->GetEffectInstanceGuid(e), pEffect);
        }
    }
    // Reached on failure too, since the loops above end through hr instead of returning; each
    // interface that was obtained is released here.
    if (pParams)
        pParams->Release();
    if (pInfo)
        pInfo->Release();
    if (pSendParams)
        pSendParams->Release();
    if (pSendInfo)
        pSendInfo->Release();
    return hr;
}

// Registers the arpeggiator's parameters as a block of their own in the track's set and connects
// its panel to the set. A layer, or a track without an arpeggiator of its own, gets S_FALSE and no
// block.
HRESULT CTrack::RegisterArpeggiatorParams()
{
    IArpeggiator* pArpeggiator = IsLayer() ? nullptr : m_arpeggiator.GetOwn();
    if (!pArpeggiator)
        return S_FALSE;
    IMediaParams* pParams = nullptr;
    IMediaParamInfo* pInfo = nullptr;
    HRESULT hr = QueryFrom(pArpeggiator, &pParams);
    if (SUCCEEDED(hr))
        hr = QueryFrom(pArpeggiator, &pInfo);
    DWORD n = 0;
    if (SUCCEEDED(hr))
        hr = pInfo->GetParamCount(&n);
    DWORD dwFirst = 0;
    if (SUCCEEDED(hr))
        hr = GetParamHandle(GUID_ArpeggiatorSource, GUID_NULL, n, &dwFirst);
    // All of them are listed, so changes to them can be recorded as automation, unlike the
    // output's switches.
    for (DWORD j = 0; SUCCEEDED(hr) && j < n; ++j)
        hr = AddPlugInParam(this, pInfo, pParams, j, dwFirst + j, TRUE);
    if (pParams)
        pParams->Release();
    if (pInfo)
        pInfo->Release();
    // The arpeggiator's panel reports its changes to the set through the source's callback (set
    // once: a second registration finds the source holding it).
    IMediaParamsSetUICallback* pSetCallback = nullptr;
    // An arpeggiator that does not offer this interface is still registered; its panel is just not
    // connected.
    if (SUCCEEDED(hr) && SUCCEEDED(QueryFrom(pArpeggiator, &pSetCallback)))
    {
        IMediaParamsUICallback* pCallback = nullptr;
        // E_UNEXPECTED is the one failure let through, for a source that is already registered.
        // Any other failure becomes the method's result, although the parameters themselves are in
        // the set by then.
        HRESULT hrSource = AddParamSource(GUID_ArpeggiatorSource, GUID_NULL, &pCallback);
        if (SUCCEEDED(hrSource) && pCallback)
        {
            hr = pSetCallback->SetUICallback(pCallback);
            // The reference from AddParamSource is given up here, whether or not the arpeggiator
            // accepted the callback.
            pCallback->Release();
        }
        else if (hrSource != E_UNEXPECTED)
            hr = hrSource;
        pSetCallback->Release();
    }
    return hr;
}

HRESULT CTrack::GetArpeggiatorBlock(DWORD* pdwFirst)
{
    return FindBlock(GUID_ArpeggiatorSource, GUID_NULL, pdwFirst);
}

// Brings the set up to date with the arpeggiator, the opposite direction to ApplyArpeggiatorParam.
// Values are stored without being applied, since applying them would send them straight back to
// the plug-in they came from.
HRESULT CTrack::ReadArpeggiatorParams()
{
    IArpeggiator* pArpeggiator = IsLayer() ? nullptr : m_arpeggiator.GetOwn();
    DWORD dwFirst = 0;
    if (!pArpeggiator || GetArpeggiatorBlock(&dwFirst) != S_OK)
        return S_FALSE;
    IMediaParams* pParams = nullptr;
    HRESULT hr = QueryFrom(pArpeggiator, &pParams);
    if (FAILED(hr))
        return hr;
    // The block was found just above, so the lookup by its first handle needs no null test.
    const DWORD dwCount = BlockOf(dwFirst)->count;
    for (DWORD j = 0; j < dwCount; ++j)
    {
        const CParamEntry* pEntry = GetEntry(dwFirst + j);
        MP_DATA value = 0;
        // A parameter the plug-in cannot report keeps the value the set had, and the loop goes on
        // with the next.
        if (pEntry && SUCCEEDED(pParams->GetParam(j, &value)))
            StoreParamValue(dwFirst + j, Normalise(value, pEntry->info));
    }
    pParams->Release();
    return S_OK;
}

// Takes the plain value, not the normalised one; ApplyParamValue has converted it. The parameter's
// index in the plug-in is its distance from the block's first handle, so the test against dwFirst
// keeps the unsigned subtraction from wrapping.
HRESULT CTrack::ApplyArpeggiatorParam(DWORD dwHandle, float fPlain)
{
    IArpeggiator* pArpeggiator = m_arpeggiator.GetOwn();
    DWORD dwFirst = 0;
    if (!pArpeggiator || GetArpeggiatorBlock(&dwFirst) != S_OK || dwHandle < dwFirst)
        return E_UNEXPECTED;
    return SetPlugInParam(pArpeggiator, dwHandle - dwFirst, fPlain, FALSE);
}

// With no arpeggiator QueryFrom fails on the null pointer, so that case and a missing interface
// both end as S_FALSE, which FlushEnvelopes does not treat as a failure.
HRESULT CTrack::FlushArpeggiatorEnvelopes()
{
    IMediaParams* pParams = nullptr;
    if (FAILED(QueryFrom(m_arpeggiator.GetOwn(), &pParams)))
        return S_FALSE;
    // DWORD(-1) addresses all parameters, and the times run from 0 to the largest 64-bit value, so
    // the whole envelope is dropped.
    HRESULT hr = pParams->FlushEnvelope(DWORD(-1), 0, 0x7FFFFFFFFFFFFFFFLL);
    pParams->Release();
    return hr;
}

// A layer owns no Mute or Solo entry itself; both are added to its root's set. A layer that has no
// root, or is its own, is refused because there is no other set to hold them.
HRESULT CTrack::RegisterLayerParams()
{
    if (!IsLayer())
        return S_FALSE;
    CTrack* pMaster = GetRootTrack();
    if (!pMaster || pMaster == this)
        return E_UNEXPECTED;
    return RegisterLayerParamsIn(pMaster);
}

// Reserves three handles under the layer's identity: 0 is Mute, 1 is Solo, and 2 has no label and
// no effect in ApplyParamValue. LayerHandle counts on this order. All start at 0 and unlisted, and
// an entry that already exists keeps its value.
HRESULT CTrack::RegisterLayerParamsIn(CTrack* pMaster)
{
    DWORD dwFirst = 0;
    HRESULT hr = pMaster->GetParamHandle(GUID_DocumentSource, GetIdentity(), 3, &dwFirst);
    static const LPCWSTR s_labels[3] = {u"Mute", u"Solo", u""};
    for (DWORD i = 0; SUCCEEDED(hr) && i < 3; ++i)
    {
        if (pMaster->HasParam(dwFirst + i))
            continue;
        hr = pMaster->AddParam(dwFirst + i, MakeInfo(MPT_BOOL, MP_CAPS_CURVE_JUMP, 0.0f, 1.0f, 0.0f, s_labels[i]), 0.0f,
                               FALSE);
    }
    return hr;
}

// Sends the stored values to the filters and switches again, for instance to an output that
// ignored its send switches while it was not connected. One failure does not stop the rest; the
// first error is returned at the end.
HRESULT CTrack::ReapplyOutputParams()
{
    DWORD dwFirst = 0;
    if (GetOutputBlock(&dwFirst) != S_OK)
        return S_FALSE;
    HRESULT hr = S_OK;
    for (int b = 0; b < GetOwnOutputCount(); ++b)
    {
        // Stops at Solo because SetParamValue refuses the Pad handles above it, which would turn
        // the result into an error.
        for (DWORD i = 0; i <= TRACK_PARAM_SOLO; ++i)
        {
            DWORD dwHandle = dwFirst + TRACK_OUTPUT_HANDLES * b + i;
            float v = 0.0f;
            if (FAILED(GetParamValue(dwHandle, &v)))
                continue;
            HRESULT hrSet = SetParamValue(dwHandle, v);
            if (FAILED(hrSet) && SUCCEEDED(hr))
                hr = hrSet;
        }
    }
    return hr;
}

// The block covers TRACK_OUTPUT_HANDLES handles per output: with dwFirst at 100 and two outputs,
// 100 is the first handle accepted and 100 + 2 * TRACK_OUTPUT_HANDLES the first refused. The
// comparison with dwFirst comes before the subtraction, which is unsigned and would wrap for a
// smaller handle.
BOOL CTrack::IsOutputParam(DWORD dwHandle)
{
    CTrack* pRoot = IsLayer() ? GetRootTrack() : this;
    DWORD dwFirst = 0;
    if (!pRoot || pRoot->GetOutputBlock(&dwFirst) != S_OK)
        return FALSE;
    return dwHandle >= dwFirst && dwHandle - dwFirst < TRACK_OUTPUT_HANDLES * static_cast<DWORD>(pRoot->GetOwnOutputCount());
}

BOOL CTrack::IsListedOutputParam(DWORD dwHandle)
{
    if (!IsOutputParam(dwHandle))
        return FALSE;
    CControlParamSet* pView = GetParamView();
    const CParamEntry* pEntry = pView ? pView->GetEntry(dwHandle) : nullptr;
    return pEntry && pEntry->listed;
}

// Compares blocks instead of handle ranges: the handle belongs to the instrument when its block
// starts at the same handle as the one registered for the instrument's class and instance ids.
BOOL CTrack::IsInstrumentParam(DWORD dwHandle)
{
    CTrack* pRoot = IsLayer() ? GetRootTrack() : this;
    ISynthWrap* pSynth = pRoot ? pRoot->GetSynth(0) : nullptr;
    DWORD dwFirst = 0;
    if (!pSynth || pRoot->FindBlock(pSynth->GetClassId(), pSynth->GetInstanceId(), &dwFirst) != S_OK)
        return FALSE;
    const CBlock* pBlock = pRoot->BlockOf(dwHandle);
    return pBlock && pBlock->first == dwFirst;
}

// Finds the plug-in behind a handle and the parameter's index within it. A target that is returned
// carries a reference the caller must release. Success does not promise a target: the switches and
// plug-ins that are not there give S_FALSE, and a Pad handle or a missing filter gives S_OK, in
// each case with a null pointer. Callers have to test the pointer.
HRESULT CTrack::FindParamTarget(DWORD dwHandle, DWORD* pdwIndex, IUnknown** ppTarget)
{
    if (!pdwIndex || !ppTarget)
        return E_POINTER;
    *pdwIndex = 0;
    *ppTarget = nullptr;
    if (IsLayer())
    {
        CTrack* pRoot = GetRootTrack();
        return pRoot ? pRoot->FindParamTarget(dwHandle, pdwIndex, ppTarget) : E_UNEXPECTED;
    }
    // This test also guarantees that the entry read below is not null.
    if (!HasParam(dwHandle))
        return E_INVALIDARG;
    if (!IsOutputParam(dwHandle))
    {
        // The arpeggiator's, the instrument's or an effect's parameter: its plug-in, and the
        // index within the source's block. A parameter the instrument takes as MIDI has none.
        const CParamEntry* pEntry = GetEntry(dwHandle);
        const CBlock* pBlock = BlockOf(dwHandle);
        IUnknown* pTarget = nullptr;
        if (IsEqualGUID(pEntry->source, GUID_ArpeggiatorSource))
            pTarget = m_arpeggiator.GetOwn();
        else if (IsInstrumentParam(dwHandle))
        {
            // Also asked by the render path's envelopes: the instrument is read without the
            // vector lock.
            ISynthWrap* pSynth = pEntry->kind == 0 ? GetRenderSynth() : nullptr;
            pTarget = pSynth ? pSynth->GetFilter() : nullptr;
        }
        else
            FindEffect(pEntry->source, pEntry->identity, &pTarget, nullptr, nullptr);
        if (!pTarget || !pBlock)
            return S_FALSE;
        *pdwIndex = dwHandle - pBlock->first;
        *ppTarget = pTarget;
        // FindEffect hands out its pointer without adding a reference, so the one the caller will
        // release is added here.
        pTarget->AddRef();
        return S_OK;
    }
    DWORD dwFirst = 0;
    // The result needs no test, since IsOutputParam has already found this block.
    GetOutputBlock(&dwFirst);
    // Undoes the layout made in RegisterOutputParams: dwFirst + TRACK_OUTPUT_HANDLES + 2 gives
    // output 1, parameter 2.
    DWORD b = (dwHandle - dwFirst) / TRACK_OUTPUT_HANDLES;
    DWORD i = (dwHandle - dwFirst) % TRACK_OUTPUT_HANDLES;
    IOutputBranch* pBranch = m_outputs[b];
    // Indexes below TRACK_GAINPAN_PARAMS belong to the gain/pan filter, and each further group of
    // that size to the next send. With groups of 8, index 19 leaves 11 after the first group: send
    // 11 / 8 = 1, parameter 11 % 8 = 3.
    if (i < TRACK_GAINPAN_PARAMS)
    {
        *pdwIndex = i;
        *ppTarget = pBranch->GetGainPanFilter();
    }
    else if (i < TRACK_PARAM_ENABLE_AUX)
    {
        *pdwIndex = (i - TRACK_GAINPAN_PARAMS) % TRACK_GAINPAN_PARAMS;
        *ppTarget = pBranch->GetSendFilter(static_cast<int>((i - TRACK_GAINPAN_PARAMS) / TRACK_GAINPAN_PARAMS));
    }
    else if (i <= TRACK_PARAM_SOLO)
    {
        *pdwIndex = dwHandle;
        // A switch has no filter behind it, so the index returned is the handle itself;
        // ApplyParamValue carries out the switch on its own.
        return S_FALSE;
    }
    else
        return S_OK;
    if (*ppTarget)
        (*ppTarget)->AddRef();
    return S_OK;
}

// Makes a value take effect without storing it; SetParamValue stores first and then calls this.
// The entry's source decides the way: layer flags, output block, arpeggiator, instrument by MIDI,
// or a plug-in parameter. fValue is normalised, and nChannel matters just for the MIDI case.
HRESULT CTrack::ApplyParamValue(DWORD dwHandle, float fValue, int nChannel)
{
    if (IsLayer())
    {
        CTrack* pRoot = GetRootTrack();
        return pRoot ? pRoot->ApplyParamValue(dwHandle, fValue, nChannel) : E_UNEXPECTED;
    }
    const CParamEntry* pEntry = GetEntry(dwHandle);
    if (!pEntry)
        return E_INVALIDARG;
    // The reverse of Normalise: with a range of -100 to 100, 0.75 becomes -100 + 200 * 0.75 = 50.
    const float fPlain = pEntry->info.mpdMinValue + (pEntry->info.mpdMaxValue - pEntry->info.mpdMinValue) * fValue;

    // A layer's block: Mute and Solo.
    if (IsEqualGUID(pEntry->source, GUID_DocumentSource))
    {
        const CBlock* pBlock = BlockOf(dwHandle);
        DWORD dwIndex = pBlock ? dwHandle - pBlock->first : 0;
        CTrack* pLayer = nullptr;
        // The block's identity holds the layer's track id. pLayer stays null when the document has
        // no such track, and both branches below allow for that.
        if (m_pDocument)
            m_pDocument->GetTrack(IdFromIdentity(pEntry->identity), &pLayer);
        if (dwIndex == 0)
        {
            if (pLayer)
                pLayer->m_bLayerMuted.store(fPlain >= 0.5f ? TRUE : FALSE, std::memory_order_relaxed);
            if (m_pDocument)
                m_pDocument->InvalidateSoloCache();
        }
        else if (dwIndex == 1)
        {
            // Marked before the recalculation, because AnyLayerSoloed goes on giving its cached
            // answer until this flag is set.
            m_bSoloCacheDirty = TRUE;
            if (m_pDocument)
                return m_pDocument->RecalcTrackStatesFor(pLayer ? pLayer : this);
        }
        return S_OK;
    }

    // The output block.
    if (IsOutputParam(dwHandle))
    {
        DWORD dwIndex = 0;
        IUnknown* pTarget = nullptr;
        HRESULT hr = FindParamTarget(dwHandle, &dwIndex, &pTarget);
        if (FAILED(hr))
            return hr;
        if (pTarget)
        {
            // The index is the one within the filter, so the last argument is TRUE for a send's
            // parameter at the Mute index as well as for the output's own Mute.
            hr = SetPlugInParam(pTarget, dwIndex, fPlain, dwIndex == TRACK_PARAM_MUTE);
            pTarget->Release();
            return hr;
        }
        // No target means a switch, a Pad handle or a filter that is not there; the first is
        // handled below, the other two end in E_INVALIDARG.
        DWORD dwFirst = 0;
        GetOutputBlock(&dwFirst);
        DWORD b = (dwHandle - dwFirst) / TRACK_OUTPUT_HANDLES;
        DWORD i = (dwHandle - dwFirst) % TRACK_OUTPUT_HANDLES;
        if (i >= TRACK_PARAM_ENABLE_AUX && i < TRACK_PARAM_SOLO)
        {
            IOutputBranch* pBranch = m_outputs[b];
            // An output that is not connected takes nothing yet, but the call succeeds; the value
            // stays in the set, and ReapplyOutputParams can deliver it later.
            if (pBranch->IsConnected())
                pBranch->SetSendEnabled(static_cast<int>(i - TRACK_PARAM_ENABLE_AUX), fValue >= 0.5f);
            return S_OK;
        }
        if (i == TRACK_PARAM_SOLO)
        {
            m_bSoloCacheDirty = TRUE;
            return m_pDocument ? m_pDocument->RecalcTrackStatesFor(this) : S_OK;
        }
        return E_INVALIDARG;
    }
    if (IsEqualGUID(pEntry->source, GUID_ArpeggiatorSource))
        return ApplyArpeggiatorParam(dwHandle, fPlain);
    // The instrument's controllers and parameter numbers reach it as MIDI.
    if (pEntry->kind != CControlParamSet::kMediaParam && IsInstrumentParam(dwHandle))
    {
        // The fraction is dropped, not rounded: 64.7 is sent as 64.
        const int nPlain = static_cast<int>(fPlain);
        // A control change: on channel 2, controller 7 with value 100 goes out as B2 07 64 in hex.
        // The masks keep both data bytes within MIDI's seven bits.
        if (pEntry->kind == CControlParamSet::kControllerParam)
            return SendMessage3(static_cast<BYTE>(0xB0 | (nChannel & 0x0F)), static_cast<BYTE>(pEntry->number & 0x7F),
                                static_cast<BYTE>(nPlain & 0x7F));
        return SendRpnNrpn(nChannel, pEntry->number, nPlain, pEntry->kind == CControlParamSet::kRpnParam);
    }
    // The instrument's or an effect's plug-in parameter takes the plain value; a plug-in that
    // is not there (not created, or missing) takes nothing.
    DWORD dwIndex = 0;
    IUnknown* pTarget = nullptr;
    HRESULT hr = FindParamTarget(dwHandle, &dwIndex, &pTarget);
    if (FAILED(hr))
        return hr;
    if (!pTarget)
        return S_FALSE;
    hr = SetPlugInParam(pTarget, dwIndex, fPlain, FALSE);
    pTarget->Release();
    return hr;
}

// Searches all outputs of the root for an effect with both the class id and the instance id, as
// the same effect can be loaded more than once. Null output arguments are skipped. On a match the
// plug-in pointer carries no reference and may be null when the effect has no filter; without one
// nothing is written.
BOOL CTrack::FindEffect(REFGUID clsid, REFGUID instance, IUnknown** ppPlugIn, CString* pName, int* pnOutput)
{
    CTrack* pRoot = IsLayer() ? GetRootTrack() : this;
    if (!pRoot || pRoot->IsLayer())
        return FALSE;
    for (int b = 0; b < pRoot->GetOwnOutputCount(); ++b)
    {
        IFxChain* pChain = pRoot->m_outputs[static_cast<size_t>(b)]->GetEffectChain();
        for (int e = 0; pChain && e < pChain->GetEffectCount(); ++e)
        {
            if (!IsEqualGUID(pChain->GetEffectClsid(e), clsid) || !IsEqualGUID(pChain->GetEffectInstanceGuid(e), instance))
                continue;
            if (ppPlugIn)
                *ppPlugIn = pChain->GetEffectFilter(e);
            if (pName)
                *pName = pChain->GetEffectName(e);
            if (pnOutput)
                *pnOutput = b;
            return TRUE;
        }
    }
    return FALSE;
}

// Sends a 14-bit parameter number and value as four controller messages. NRPN 300 with value 8192
// becomes 99 = 2, 98 = 44, 6 = 64, 38 = 0, since 300 = 2 * 128 + 44 and 8192 = 64 * 128. The
// number has to go first, because the data entry controllers 6 and 38 act on the parameter
// selected last.
HRESULT CTrack::SendRpnNrpn(int nChannel, LONG lNumber, LONG lValue, BOOL bRpn)
{
    // 16383 is the largest number two seven-bit halves can hold; anything above would lose bits in
    // the split below.
    if (nChannel < 0 || nChannel > 15 || lNumber < 0 || lNumber > 16383 || lValue < 0 || lValue > 16383)
        return E_INVALIDARG;
    const BYTE bStatus = static_cast<BYTE>(0xB0 | nChannel);
    const BYTE messages[4][2] = {{static_cast<BYTE>(bRpn ? 101 : 99), static_cast<BYTE>(lNumber >> 7)},
                                 {static_cast<BYTE>(bRpn ? 100 : 98), static_cast<BYTE>(lNumber & 0x7F)},
                                 {6, static_cast<BYTE>(lValue >> 7)},
                                 {38, static_cast<BYTE>(lValue & 0x7F)}};
    for (const auto& message : messages)
    {
        // The first failure ends the sequence, so the messages already sent stay in effect and the
        // instrument may have the parameter selected without its new value.
        HRESULT hr = SendMessage3(bStatus, message[0], message[1]);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// The common way to change a parameter: store it in the root's set, then apply it. If applying
// fails the new value stays stored, and the caller sees the error.
HRESULT CTrack::SetParamValue(DWORD dwHandle, float fValue)
{
    CTrack* pRoot = IsLayer() ? GetRootTrack() : this;
    if (!pRoot)
        return E_UNEXPECTED;
    const CParamEntry* pEntry = pRoot->GetEntry(dwHandle);
    if (!pEntry)
        return E_INVALIDARG;
    // The Pad handles carry nothing: refused before anything is stored.
    if (pRoot->IsOutputParam(dwHandle))
    {
        DWORD dwFirst = 0;
        pRoot->GetOutputBlock(&dwFirst);
        if ((dwHandle - dwFirst) % TRACK_OUTPUT_HANDLES > TRACK_PARAM_SOLO)
            return E_INVALIDARG;
    }
    HRESULT hr = pRoot->StoreParamValue(dwHandle, fValue);
    if (FAILED(hr))
        return hr;
    // The value is read back so that what is applied is what the set holds, whatever
    // StoreParamValue made of the argument.
    float fStored = 0.0f;
    pRoot->GetParamValue(dwHandle, &fStored);
    // The channel is that of the track this was called on, so a call through a layer reaches the
    // instrument on the layer's channel. A setting of -1 is sent as channel 0.
    return pRoot->ApplyParamValue(dwHandle, fStored, m_nMidiChannel == -1 ? 0 : m_nMidiChannel);
}

// Sets a value and, if live input is on, records it as automation. An error from setting it ends
// the call before anything is recorded.
HRESULT CTrack::ApplyNormalizedValue(DWORD dwHandle, double dValue)
{
    CTrack* pRoot = IsLayer() ? GetRootTrack() : this;
    if (!pRoot)
        return E_UNEXPECTED;
    HRESULT hr = SetParamValue(dwHandle, static_cast<float>(dValue));
    if (FAILED(hr))
        return hr;
    // A listed parameter is recorded as automation for the track playing live input: the
    // track itself, else its first layer that does.
    const CParamEntry* pEntry = pRoot->GetEntry(dwHandle);
    if (!pEntry || !pEntry->listed)
        return hr;
    short nRecordFor = -1;
    // The root has precedence over its layers. nRecordFor stays -1 when none of them plays live
    // input, and then nothing is recorded.
    if (pRoot->IsMidiInputActive())
        nRecordFor = pRoot->m_nId;
    else if (pRoot->HasLiveInputInLayers())
    {
        for (short nLayer : pRoot->m_layers)
        {
            CTrack* pLayer = nullptr;
            if (m_pDocument && SUCCEEDED(m_pDocument->GetTrack(nLayer, &pLayer)) && pLayer && pLayer->IsMidiInputActive())
            {
                nRecordFor = nLayer;
                break;
            }
        }
    }
    // The handle is from the root's set even when the change is recorded for a layer, and the
    // value is the caller's own, in double precision.
    if (nRecordFor != -1)
        GetPatternInstanceHooks().pfnRecordParamValue(dwHandle, nRecordFor, dValue);
    return hr;
}

// Recording is opened before the edit itself begins, under the root's id, whichever layer the call
// came through.
HRESULT CTrack::BeginParamEdit(DWORD dwHandle, int nSource)
{
    CTrack* pRoot = IsLayer() ? GetRootTrack() : this;
    if (!pRoot)
        return E_UNEXPECTED;
    if (pRoot->HasLiveInputInLayers())
        GetPatternInstanceHooks().pfnBeginParamRecord(dwHandle, pRoot->m_nId);
    // The call names the base class because a plain one would enter this method again without end;
    // EndParamEdit and GetParamLabel do the same.
    return pRoot->CControlParamSet::BeginParamEdit(dwHandle, nSource);
}

HRESULT CTrack::EndParamEdit(DWORD dwHandle, int nSource)
{
    CTrack* pRoot = IsLayer() ? GetRootTrack() : this;
    if (!pRoot)
        return E_UNEXPECTED;
    // A negative editStart means no start value is known. Such an edit, or one that came back to
    // its starting value, adds no undo step.
    const CParamEntry* pEntry = pRoot->GetEntry(dwHandle);
    if (!pEntry)
        return E_INVALIDARG;
    // A changed value becomes one undoable step: recorded now on the UI thread, while the edit
    // still knows its start; from another thread the document keeps it for the UI thread.
    if (pEntry->editStart >= 0.0f && pEntry->value != pEntry->editStart && m_pDocument)
        m_pDocument->RecordParamEdit(CMidiDoc::kTrackParamEdit, m_nId, dwHandle, pEntry->editStart, pEntry->value);
    // Called without asking for live input, unlike the start, so a recording opened while input
    // was on is also closed after it has gone off.
    GetPatternInstanceHooks().pfnEndParamRecord(dwHandle, pRoot->m_nId);
    return pRoot->CControlParamSet::EndParamEdit(dwHandle, nSource);
}

// Drops the automation envelopes of the instrument, the arpeggiator and the filters of each
// output. It carries on after a failure and returns the first one.
HRESULT CTrack::FlushEnvelopes()
{
    // Also run by the render path (under the document's graph lock): the instrument is read
    // without the vector lock.
    CTrack* pRoot = IsLayer() ? GetRootTrack() : this;
    ISynthWrap* pSynth = pRoot ? pRoot->GetRenderSynth() : nullptr;
    // A track without an instrument stops here, before its outputs are reached.
    if (!pSynth)
        return E_UNEXPECTED;
    // The instrument's plug-in first, then the arpeggiator.
    HRESULT hr = (pSynth && pSynth->GetFilter()) ? FlushPlugInEnvelopes(pSynth->GetFilter()) : S_OK;
    HRESULT hrArpeggiator = pRoot->FlushArpeggiatorEnvelopes();
    if (FAILED(hrArpeggiator) && SUCCEEDED(hr))
        hr = hrArpeggiator;
    // S_FALSE from the instrument means there was nothing to flush and is reported as plain
    // success.
    if (hr == S_FALSE)
        hr = S_OK;
    // A null filter, or one without media parameters, is passed over and does not count as a
    // failure.
    auto flushFilter = [&hr](IUnknown* pFilter) {
        IMediaParams* pParams = nullptr;
        if (FAILED(QueryFrom(pFilter, &pParams)))
            return;
        HRESULT hrFlush = pParams->FlushEnvelope(DWORD(-1), 0, 0x7FFFFFFFFFFFFFFFLL);
        pParams->Release();
        if (FAILED(hrFlush) && SUCCEEDED(hr))
            hr = hrFlush;
    };
    // Per output: the gain/pan filter, the effects, the aux-send filters.
    for (IOutputBranch* pBranch : pRoot->m_outputs)
    {
        flushFilter(pBranch->GetGainPanFilter());
        IFxChain* pChain = pBranch->GetEffectChain();
        for (int e = 0; pChain && e < pChain->GetEffectCount(); ++e)
        {
            IBaseFilter* pEffect = pChain->GetEffectFilter(e);
            HRESULT hrEffect = pEffect ? FlushPlugInEnvelopes(pEffect) : S_OK;
            if (FAILED(hrEffect) && SUCCEEDED(hr))
                hr = hrEffect;
        }
        for (int a = 0; a < OUTPUT_BRANCH_SEND_COUNT; ++a)
            flushFilter(pBranch->GetSendFilter(a));
    }
    return hr;
}

// Adds the output's number, counted from 1, to the base label when there are several outputs, as
// their parameters otherwise have identical names. A handle in the second output's run gets "(Out
// 2)".
HRESULT CTrack::GetParamLabel(DWORD dwHandle, CString* pText)
{
    if (!pText)
        return E_POINTER;
    CTrack* pRoot = IsLayer() ? GetRootTrack() : this;
    if (!pRoot)
        return E_UNEXPECTED;
    HRESULT hr = pRoot->CControlParamSet::GetParamLabel(dwHandle, pText);
    if (SUCCEEDED(hr) && pRoot->IsOutputParam(dwHandle) && pRoot->GetOwnOutputCount() > 1)
    {
        DWORD dwFirst = 0;
        pRoot->GetOutputBlock(&dwFirst);
        CString suffix;
        suffix.Format(LoadResText(16587, u"(Out %d)"),
                      static_cast<int>((dwHandle - dwFirst) / TRACK_OUTPUT_HANDLES + 1));
        *pText += suffix;
    }
    return hr;
}

// Writes the text for a normalised value, which need not be the one stored, so a value can be
// shown before it is set. The output block must exist even when the handle belongs to another
// source.
HRESULT CTrack::FormatValue(DWORD dwHandle, float fValue, CString* pText)
{
    if (!pText)
        return E_POINTER;
    CTrack* pRoot = IsLayer() ? GetRootTrack() : this;
    if (!pRoot)
        return E_UNEXPECTED;
    DWORD dwFirst = 0;
    if (pRoot->GetOutputBlock(&dwFirst) != S_OK)
        return E_UNEXPECTED;
    const CParamEntry* pEntry = pRoot->GetEntry(dwHandle);
    if (!pEntry)
        return E_INVALIDARG;
    // Needed before the roundings below, because lround has no defined result for NaN.
    if (std::isnan(fValue))
        fValue = 0.0f;
    const CString strOn = LoadResText(16424, u"On");
    const CString strOff = LoadResText(16425, u"Off");
    // Other sources show the share of the range, not the plain value: 0.256 gives 26%.
    if (!pRoot->IsOutputParam(dwHandle))
    {
        if (pEntry->info.mpType == MPT_BOOL)
            *pText = fValue >= 0.5f ? strOn : strOff;
        else
            pText->Format(u"%d%%", static_cast<int>(std::lround(fValue * 100.0f)));
        return S_OK;
    }
    const DWORD i = (dwHandle - dwFirst) % TRACK_OUTPUT_HANDLES;
    const float fPlain = pEntry->info.mpdMinValue + (pEntry->info.mpdMaxValue - pEntry->info.mpdMinValue) * fValue;
    if (i >= TRACK_PARAM_ENABLE_AUX)
    {
        // The switches show On/Off; the Pad handles their percentage.
        if (i <= TRACK_PARAM_SOLO)
            *pText = fValue >= 0.5f ? strOn : strOff;
        else
            pText->Format(u"%d%%", static_cast<int>(std::lround(fValue * 100.0f)));
        return S_OK;
    }
    // The remainder lets the gain/pan parameters and those of each send share the same cases, as
    // both groups have the same order.
    switch (i % TRACK_GAINPAN_PARAMS)
    {
    case 1:
    {
        // The fader value's gain through the fader taper, in dB from -144 (silence) to 18.
        double dDb = kFaderDbMin;
        // dDb starts at the lower limit, so a gain for which the call writes nothing is shown as
        // silence too.
        GainToDbInRange(FaderTaper(fValue), kFaderDbMin, kFaderDbMax, &dDb);
        if (dDb == kFaderDbMin)
            *pText = u"-INF";
        else
            pText->Format(u"%.1fdB", dDb);
        break;
    }
    case 2:
    {
        // Rounded before the side is chosen, so -0.3 shows C and not 0L; -30.4 shows 30L.
        int nPan = static_cast<int>(std::lround(fPlain));
        if (nPan == 0)
            *pText = u"C";
        else
            pText->Format(u"%d%c", nPan < 0 ? -nPan : nPan, nPan < 0 ? u'L' : u'R');
        break;
    }
    case 3:
        // Character 186 is the raised º, so a plain value of 90 is shown as 90º.
        pText->Format(u"%d%c", static_cast<int>(std::lround(fPlain)), static_cast<WCHAR>(186));
        break;
    case 5:
        *pText = fPlain >= 0.5f ? strOn : strOff;
        break;
    default:
        if (pEntry->info.mpType == MPT_BOOL)
            *pText = fValue >= 0.5f ? strOn : strOff;
        else
            pText->Format(u"%d%%", static_cast<int>(std::lround(fValue * 100.0f)));
        break;
    }
    return S_OK;
}

// The track's own name wins, then the instrument's display name, then a fixed text. The default is
// worked out on each call, so it follows a change of instrument.
CString CTrack::GetName()
{
    if (!GetOwnName().IsEmpty())
        return GetOwnName();
    ISynthWrap* pSynth = GetSynth(0);
    if (pSynth && !pSynth->GetName().IsEmpty())
        m_strDefaultName = pSynth->GetDisplayName();
    else
        m_strDefaultName = LoadResText(16416, u"Audio Track");
    return m_strDefaultName;
}

// Tries the fixed sources first, then the instrument's class id, then the effects; a source that
// matches none of them gets the text for unknown.
CString CTrack::GetSourceName(REFGUID source, REFGUID identity)
{
    CString text;
    if (IsEqualGUID(source, GUID_TrackOutputsSource))
        return LoadResText(16427, u"Track");
    if (IsEqualGUID(source, GUID_DocumentSource))
    {
        text = LoadResText(17014, u"Layer");
        text += u" ";
        CTrack* pLayer = nullptr;
        // If the layer can't be found, the text ends after the space, without a number.
        if (m_pDocument && SUCCEEDED(m_pDocument->GetTrack(IdFromIdentity(identity), &pLayer)) && pLayer)
        {
            CString number;
            number.Format(u"%d", pLayer->GetLayerIndex());
            text += number;
        }
        return text;
    }
    if (IsEqualGUID(source, GUID_ArpeggiatorSource))
    {
        text.Format(LoadResText(16902, u"Track %d Arpeggiator"), m_nMasterIndex + 1);
        return text;
    }
    ISynthWrap* pSynth = GetSynth(0);
    if (pSynth && IsEqualGUID(source, pSynth->GetClassId()))
        return pSynth->GetDisplayName();
    // An effect: its name, with its output when the track has more than one.
    int nOutput = 0;
    if (FindEffect(source, identity, nullptr, &text, &nOutput))
    {
        CTrack* pRoot = IsLayer() ? GetRootTrack() : this;
        if (pRoot && pRoot->GetOwnOutputCount() > 1)
        {
            CString suffix;
            suffix.Format(LoadResText(16587, u"(Out %d)"), nOutput + 1);
            text += suffix;
        }
        return text;
    }
    return LoadResText(16708, u"unknown");
}

// TRUE when the track itself or one of its layers has live input. The track's own flag is read
// afresh each time; the layers' answer is cached until m_bLayerInputDirty is set.
BOOL CTrack::HasLiveInputInLayers()
{
    if (m_bLiveInput)
        return TRUE;
    // The flag is taken before the layers are read: a change made while they are read marks
    // the cache again, and the next call reads them afresh.
    if (m_bLayerInputDirty.exchange(FALSE))
    {
        BOOL bLayerInput = FALSE;
        for (short nLayer : m_layers)
        {
            CTrack* pLayer = nullptr;
            if (m_pDocument && SUCCEEDED(m_pDocument->GetTrack(nLayer, &pLayer)) && pLayer && pLayer->m_bLiveInput)
            {
                bLayerInput = TRUE;
                break;
            }
        }
        m_bLayerInput = bLayerInput;
    }
    return m_bLayerInput;
}

// ---------------------------------------------------------------------------------------------
// Mute and solo

namespace
{
    // The handle of a layer's Mute (0) or Solo (1) in its master's set; FALSE when absent.
    BOOL LayerHandle(CTrack* pLayer, DWORD dwIndex, CTrack** ppMaster, DWORD* pdwHandle)
    {
        // A layer with no root, or whose root is itself, has no master's set to look in, and
        // neither has one whose block was not registered yet.
        CTrack* pMaster = pLayer->GetRootTrack();
        DWORD dwFirst = 0;
        if (!pMaster || pMaster == pLayer ||
            pMaster->FindBlock(GUID_DocumentSource, pLayer->GetIdentity(), &dwFirst) != S_OK)
            return FALSE;
        *ppMaster = pMaster;
        *pdwHandle = dwFirst + dwIndex;
        return pMaster->HasParam(*pdwHandle);
    }

    // The handle of a track's Mute or Solo flag: a layer's in its master's set (dwLayerIndex,
    // whatever the output), else the output's own (dwParam); FALSE when there is none.
    BOOL FlagHandle(CTrack* pTrack, int nOutput, DWORD dwLayerIndex, DWORD dwParam, CTrack** ppOwner, DWORD* pdwHandle)
    {
        if (pTrack->IsLayer())
            return LayerHandle(pTrack, dwLayerIndex, ppOwner, pdwHandle);
        DWORD dwFirst = 0;
        // The output number is checked before it enters the handle arithmetic, where a wrong one
        // would reach another output's or source's entries.
        if (nOutput < 0 || nOutput >= pTrack->GetOwnOutputCount() || pTrack->GetOutputBlock(&dwFirst) != S_OK)
            return FALSE;
        *ppOwner = pTrack;
        *pdwHandle = dwFirst + TRACK_OUTPUT_HANDLES * nOutput + dwParam;
        return TRUE;
    }
}

// Reports the user's Mute alone, not silence caused by another track's solo, which has its own
// parameter. A flag that can't be found or read counts as not muted.
BOOL CTrack::IsMuted(int nOutput)
{
    CTrack* pOwner = nullptr;
    DWORD dwHandle = 0;
    float v = 0.0f;
    return FlagHandle(this, nOutput, 0, TRACK_PARAM_MUTE, &pOwner, &dwHandle) &&
           SUCCEEDED(pOwner->GetParamValue(dwHandle, &v)) && v >= 0.5f;
}

// The change goes through the owner's SetParamValue, so it is stored and applied in one go.
// Without a Mute entry to set, the result is S_FALSE.
HRESULT CTrack::SetMuted(int nOutput, BOOL bOn)
{
    CTrack* pOwner = nullptr;
    DWORD dwHandle = 0;
    if (!FlagHandle(this, nOutput, 0, TRACK_PARAM_MUTE, &pOwner, &dwHandle))
        return S_FALSE;
    return pOwner->SetParamValue(dwHandle, bOn ? 1.0f : 0.0f);
}

// The comparison is strict, unlike the one in IsMuted: an output's Solo is registered with a value
// of 0.5, which has to read as off, or each new output would count as soloed.
BOOL CTrack::IsSoloed(int nOutput)
{
    CTrack* pOwner = nullptr;
    DWORD dwHandle = 0;
    float v = 0.0f;
    return FlagHandle(this, nOutput, 1, TRACK_PARAM_SOLO, &pOwner, &dwHandle) &&
           SUCCEEDED(pOwner->GetParamValue(dwHandle, &v)) && v > 0.5f;
}

HRESULT CTrack::SetSoloed(int nOutput, BOOL bOn)
{
    CTrack* pOwner = nullptr;
    DWORD dwHandle = 0;
    if (!FlagHandle(this, nOutput, 1, TRACK_PARAM_SOLO, &pOwner, &dwHandle))
        return S_FALSE;
    pOwner->m_bSoloCacheDirty = TRUE;
    return pOwner->SetParamValue(dwHandle, bOn ? 1.0f : 0.0f);
}

// Looks at the layers alone, not at the track's own outputs. The answer is kept until
// m_bSoloCacheDirty is set, so code that changes a layer's solo or the list of layers has to set
// it.
BOOL CTrack::AnyLayerSoloed()
{
    if (m_bSoloCacheDirty)
    {
        m_bSoloCache = FALSE;
        for (short nLayer : m_layers)
        {
            CTrack* pLayer = nullptr;
            if (m_pDocument && SUCCEEDED(m_pDocument->GetTrack(nLayer, &pLayer)) && pLayer && pLayer->IsSoloed(0))
            {
                m_bSoloCache = TRUE;
                break;
            }
        }
        m_bSoloCacheDirty = FALSE;
    }
    return m_bSoloCache;
}

// Works out who is silenced by solo. The result goes into a parameter separate from Mute, so the
// user's own mute comes back unchanged when solo ends.
HRESULT CTrack::UpdateMuteForSolo()
{
    const BOOL bNothingSoloed = m_pDocument ? m_pDocument->IsNoTrackSoloed() : TRUE;
    if (IsLayer())
    {
        // A layer is silenced when something is soloed and it is not; with nothing soloed it
        // plays.
        m_bMutedBySolo.store(IsSoloed(0) ? FALSE : (bNothingSoloed ? FALSE : TRUE), std::memory_order_relaxed);
        return S_OK;
    }
    DWORD dwFirst = 0;
    if (GetOutputBlock(&dwFirst) != S_OK)
        return S_FALSE;
    const BOOL bLayerSoloed = AnyLayerSoloed();
    BOOL bAnyOutputSoloed = FALSE;
    HRESULT hr = S_OK;
    for (int b = 0; b < GetOwnOutputCount(); ++b)
    {
        const BOOL bSoloed = IsSoloed(b);
        bAnyOutputSoloed = bAnyOutputSoloed || bSoloed;
        // An output stays open if it is soloed, if one of the track's layers is, or if nothing is.
        // With two outputs and just the second soloed, the first gets 1 and the second 0.
        const float fMute = (bSoloed || bLayerSoloed || bNothingSoloed) ? 0.0f : 1.0f;
        const DWORD dwHandle = dwFirst + TRACK_OUTPUT_HANDLES * b + TRACK_PARAM_MUTEFORSOLO;
        if (!HasParam(dwHandle))
            continue;
        StoreParamValue(dwHandle, fMute);
        HRESULT hrApply = ApplyParamValue(dwHandle, fMute, 0);
        if (FAILED(hrApply) && SUCCEEDED(hr))
            hr = hrApply;
    }
    // A soloed layer still needs the outputs, so they stay open, and this flag marks the track
    // itself as silenced instead. It is cleared when one of the track's own outputs is soloed.
    // Solo on another track leaves it FALSE, as the outputs were already muted above.
    m_bMutedBySolo.store(bAnyOutputSoloed ? FALSE : bLayerSoloed, std::memory_order_relaxed);
    return hr;
}

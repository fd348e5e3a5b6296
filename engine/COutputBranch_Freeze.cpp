// The output branch's frozen audio: the freeze render, the frozen patterns and their timeline,
// the player that plays them while the track is frozen, and the branch's chunk.
#include "COutputBranch.h"

#include "AudioEventHooks.h"
#include "CAppConfig.h"
#include "CDxFilterGraph.h"
#include "CDxSource.h"
#include "CMergeSwitch.h"
#include "CMergeSwitchInputPin.h"
#include "CMidiDoc.h"
#include "CPattern.h"
#include "CPatternInstance.h"
#include "CPersistArchive.h"
#include "CTimeline.h"
#include "CTrack.h"
#include "CommonHelpers.h"
#include "FreezeRender.h"
#include "IAudioTransport.h"
#include "IJovPersist.h"
#include "ResStrings.h"

#include <algorithm>
#include <climits>

namespace
{
    // Pattern type of an audio pattern.
    constexpr LONG kAudioPattern = 3;
    // Patterns a branch chunk may hold (pattern ids are 16-bit).
    constexpr DWORD kMaxFrozenPatterns = SHRT_MAX + 1;

    // The smallest start and the largest end of the track's timeline, joined into the range.
    void WidenRange(CTrack* pTrack, LONG* plFirst, LONG* plLast)
    {
        CTimeline* pTimeline = pTrack ? pTrack->GetTimeline() : nullptr;
        LONG lStart = 0;
        LONG lEnd = 0;
        if (!pTimeline || FAILED(pTimeline->GetExtent(&lStart, &lEnd)))
            return;
        *plFirst = std::min(*plFirst, lStart);
        *plLast = std::max(*plLast, lEnd);
    }
}

BOOL COutputBranch::IsPlayerActive()
{
    return m_pTrack && m_pTrack->IsFrozen();
}

BOOL COutputBranch::IsSourceActive()
{
    if (IsPlayerActive())
        return TRUE;
    IPin* pChainIn = m_pTrack ? GetChainInputPin() : nullptr;
    return pChainIn && !IsPinConnected(pChainIn);
}

CPattern* COutputBranch::GetPatternById(short nId)
{
    CPattern* pPattern = nullptr;
    return SUCCEEDED(GetPattern(nId, &pPattern)) ? pPattern : nullptr;
}

HRESULT COutputBranch::GetPattern(short nId, CPattern** ppPattern)
{
    if (!ppPattern)
        return E_POINTER;
    *ppPattern = nullptr;
    auto it = m_patterns.find(nId);
    if (it == m_patterns.end() || !it->second)
        return E_INVALIDARG;
    *ppPattern = it->second;
    return S_OK;
}

HRESULT COutputBranch::GetPatternForLoad(short nPatternId, CPattern** ppPattern)
{
    return GetPattern(nPatternId, ppPattern);
}

HRESULT COutputBranch::OnInstanceAdded(DWORD)
{
    MarkRenderCursorChanged();
    MarkReadCursorChanged();
    return S_OK;
}

HRESULT COutputBranch::OnInstanceRemoved(DWORD, LONG)
{
    MarkRenderCursorChanged();
    MarkReadCursorChanged();
    return S_OK;
}

BOOL COutputBranch::HasAudioPatterns()
{
    for (const auto& entry : m_patterns)
    {
        if (entry.second && entry.second->GetType() == kAudioPattern)
            return TRUE;
    }
    return FALSE;
}

HRESULT COutputBranch::GetAudioPatterns(std::vector<CPattern*>* pList)
{
    if (!pList)
        return E_POINTER;
    try
    {
        for (const auto& entry : m_patterns)
        {
            if (!entry.second || entry.second->GetType() != kAudioPattern)
                return E_FAIL;
            pList->push_back(entry.second);
        }
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT COutputBranch::ConnectFrozenSource()
{
    IPin* pFrozenIn = m_pAudioInsert ? m_pAudioInsert->GetInputPin(1) : nullptr;
    if (!pFrozenIn)
        return E_UNEXPECTED;
    if (IsPinConnected(pFrozenIn))
        return S_OK;
    CDxSource* pSource = m_pDocument->AcquireSourceFilter();
    if (!pSource)
        return E_FAIL;
    m_pDocument->AttachSourcePlayer(pSource, this);
    IPin* pSourceOut = ::GetOutputPin(pSource, 0);
    if (!pSourceOut)
    {
        m_pDocument->AttachSourcePlayer(pSource, nullptr);
        return E_FAIL;
    }
    HRESULT hr = Graph()->ConnectPins(pSourceOut, pFrozenIn);
    if (FAILED(hr))
        m_pDocument->AttachSourcePlayer(pSource, nullptr);
    return hr;
}

HRESULT COutputBranch::Freeze()
{
    // Nothing is rendered for a branch that is not one of its track's outputs.
    if (!m_pDocument || !m_pTrack || !m_pTimeline)
        return E_UNEXPECTED;
    const int nOutput = m_pTrack->IndexOfOutputBranch(this);
    if (nOutput < 0)
        return E_UNEXPECTED;
    if (!m_pAudioInsert)
        return E_UNEXPECTED;
    const PFN_FREEZE_RENDER pfnRender = GetFreezeRenderer();
    if (!pfnRender)
        return E_NOTIMPL;

    // The document's format, stereo.
    FreezeRenderRequest request;
    request.pDocument = m_pDocument;
    request.pBranch = this;
    request.pTapHost = m_pAudioInsert;   // after the chain, as the insert hands it to the gain/pan
    IAudDocument* pAudio = m_pDocument;
    request.nSampleRate = pAudio->GetSampleRate();
    request.nBitDepth = GetBitDepth();
    request.nChannels = 2;
    const CString caption = LoadResText(283, u"Freezing Track");
    request.pszCaption = caption;

    // The range: every instance of the track and of its layers.
    LONG lFirst = 0x7FFFFFFF;
    LONG lLast = 0;
    WidenRange(m_pTrack, &lFirst, &lLast);
    for (short nLayer : m_pTrack->GetLayerSet())
    {
        CTrack* pLayer = nullptr;
        if (SUCCEEDED(m_pDocument->GetTrack(nLayer, &pLayer)) && pLayer)
            WidenRange(pLayer, &lFirst, &lLast);
    }
    if (lLast < lFirst)
        lFirst = lLast = 0;
    request.lStart = lFirst;
    request.lEnd = lLast;

    // The effects' tail (the setting counts hundredths of a second).
    CAppConfig* pConfig = GetAppConfig();
    request.lTailMs = pConfig ? pConfig->GetFreezeTailLength100() * 10 : 3000;

    // "<track name>(ID<id>) Out<output>" in the project's audio folder; the document adds
    // the running number and the wave file's extension.
    CString name;
    name.Format(u"%s(ID%d) Out%d", static_cast<LPCWSTR>(m_pTrack->GetName()), static_cast<int>(m_pTrack->GetId()),
                nOutput);
    WCHAR szPath[MAX_PATH] = {};
    HRESULT hr = m_pDocument->MakeAudioFilePath(name, szPath, MAX_PATH);
    if (FAILED(hr))
        return hr;
    request.pszPath = szPath;

    // The render, the other instruments silent meanwhile.
    FreezeRenderResult result;
    hr = pfnRender(request, &result);
    if (FAILED(hr))
        return hr;

    // The frames of the range and the tail, placed as the frozen pattern.
    const LONGLONG llFrames = (result.llEndSample - result.llStartSample) +
                              MulDivTrunc(static_cast<int>(request.lTailMs), request.nSampleRate, 1000);
    return AddFrozenPattern(szPath, llFrames, request.lStart);
}

HRESULT COutputBranch::AddFrozenPattern(LPCWSTR pszPath, LONGLONG llFrames, LONG lStart)
{
    // The file as an audio pattern.
    const short nId = CPattern::GetNextFreeId();
    if (nId < 0)
        return E_OUTOFMEMORY;
    CPattern* pPattern = nullptr;
    HRESULT hr = CPattern::Create(nId, kAudioPattern, &pPattern);
    if (FAILED(hr))
        return hr;
    hr = pPattern->LoadAudioFile(pszPath);
    const AudioEventHooks& events = GetAudioEventHooks();
    CAudEvent* pEvent = pPattern->GetAudioEvent();
    if (SUCCEEDED(hr) && !pEvent)
        hr = E_UNEXPECTED;
    if (SUCCEEDED(hr))
    {
        pPattern->SetName(pszPath);
        // The program made the file: it goes with its last reference unless a saved project
        // keeps it.
        if (events.pfnMarkFirstFile)
            events.pfnMarkFirstFile(pEvent, -1, 1, nullptr);
        // A render ends on whole buffers: what lies beyond the range and the tail is cut.
        const LONGLONG llLength = events.pfnGetLength(pEvent);
        if (llLength > llFrames)
        {
            hr = events.pfnDeleteRange(pEvent, llFrames, llLength);
            LONG lTicks = 0;
            if (SUCCEEDED(hr))
                hr = GetAudioTransport()->SampleToTick(llFrames, &lTicks);
            if (SUCCEEDED(hr))
                hr = pPattern->SetDuration(lTicks);
        }
    }
    // Into the branch's patterns.
    if (SUCCEEDED(hr))
        hr = m_patterns.Insert(nId, pPattern);
    if (FAILED(hr))
    {
        CPattern::Destroy(pPattern);
        return hr;
    }
    hr = m_patternIds.Insert(static_cast<int>(m_patternIds.size()), nId);
    if (FAILED(hr))
        return hr;
    // One instance at the start of the range.
    CPatternInstance instance(pPattern);
    hr = instance.MoveTo(lStart);
    if (FAILED(hr))
        return hr;
    return m_pTimeline->Insert(m_pTimeline->FindInsertIndex(instance), instance);
}

HRESULT COutputBranch::ClearFrozenAudio()
{
    if (m_pTimeline)
    {
        // The render path skips the timeline while its write lock is held.
        m_pTimeline->GetLock().LockWrite();
        while (!m_pTimeline->empty())
            m_pTimeline->Remove(static_cast<int>(m_pTimeline->size()) - 1);
        m_pTimeline->GetLock().UnlockWrite();
    }
    return ReleasePatterns();
}

HRESULT COutputBranch::ReleasePatterns()
{
    const AudioEventHooks& events = GetAudioEventHooks();
    HRESULT hr = S_OK;
    for (auto& entry : m_patterns)
    {
        CPattern* pPattern = entry.second;
        CAudEvent* pEvent = pPattern ? pPattern->GetAudioEvent() : nullptr;
        if (!pPattern || pPattern->GetType() != kAudioPattern || !pEvent)
        {
            hr = E_UNEXPECTED;
            break;
        }
        BOOL bKept = FALSE;
        if (events.pfnMarkFirstFile && events.pfnMarkFirstFile(pEvent, -1, -1, &bKept) != S_OK)
        {
            hr = E_UNEXPECTED;
            break;
        }
        entry.second = nullptr;
        if (bKept && m_pDocument)
        {
            // A saved project refers to the file: the document keeps the pattern, and with it
            // the file.
            events.pfnMarkFirstFile(pEvent, 0, -1, nullptr);
            m_pDocument->RegisterPatternUser(pPattern);
        }
        else
        {
            CPattern::Destroy(pPattern);
        }
    }
    // What a failed walk left is destroyed with the map.
    for (auto& entry : m_patterns)
        CPattern::Destroy(entry.second);
    m_patterns.clear();
    m_patternIds.clear();
    return hr;
}

HRESULT COutputBranch::PersistData(DWORD dwTag, CPersistArchive* pArchive)
{
    if (PersistTagVersion(dwTag) != 0)
        return JOV_E_UNKNOWNVERSION;
    if (!pArchive || !m_pTimeline)
        return E_UNEXPECTED;
    const BOOL bSaving = pArchive->IsSaving();
    const AudioEventHooks& events = GetAudioEventHooks();
    DWORD dwCount = bSaving ? static_cast<DWORD>(m_patternIds.size()) : 0;
    HRESULT hr = pArchive->Serialize(dwCount);
    if (FAILED(hr))
        return hr;
    if (bSaving)
    {
        for (short nId : m_patternIds)
        {
            auto it = m_patterns.find(nId);
            if (it == m_patterns.end() || !it->second)
                return E_UNEXPECTED;
            WORD wId = static_cast<WORD>(nId);
            hr = pArchive->Serialize(wId);
            if (SUCCEEDED(hr))
                hr = pArchive->SerializeObject(it->second->AsPersistStreamInit());
            if (FAILED(hr))
                return hr;
            CAudEvent* pEvent = it->second->GetAudioEvent();
            if (pEvent && it->second->GetType() == kAudioPattern && events.pfnMarkFirstFile)
                events.pfnMarkFirstFile(pEvent, -1, 1, nullptr);
        }
    }
    else
    {
        if (dwCount > kMaxFrozenPatterns)
            return STG_E_READFAULT;
        for (DWORD i = 0; i < dwCount; ++i)
        {
            WORD wId = 0xFFFF;
            hr = pArchive->Serialize(wId);
            if (FAILED(hr))
                return hr;
            const short nId = static_cast<short>(wId);
            if (m_patterns.find(nId) != m_patterns.end())
                return STG_E_READFAULT;   // one id twice: the chunk is damaged
            hr = m_patternIds.Insert(static_cast<int>(m_patternIds.size()), nId);
            CPattern* pPattern = nullptr;
            if (SUCCEEDED(hr))
                hr = CPattern::Create(nId, 2, &pPattern);
            if (SUCCEEDED(hr))
                hr = pArchive->SerializeObject(pPattern->AsPersistStreamInit());
            if (SUCCEEDED(hr))
                hr = m_patterns.Insert(nId, pPattern);
            if (FAILED(hr))
            {
                CPattern::Destroy(pPattern);
                return hr;
            }
            CAudEvent* pEvent = pPattern->GetAudioEvent();
            BOOL bKept = FALSE;
            if (pEvent && events.pfnMarkFirstFile && events.pfnMarkFirstFile(pEvent, -1, -1, &bKept) == S_OK && bKept)
                events.pfnMarkFirstFile(pEvent, -1, 1, nullptr);
        }
    }
    return pArchive->SerializeObject(m_pTimeline->AsPersistStreamInit());
}

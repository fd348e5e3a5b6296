// CMidiDoc: the engine's share of the document: the graph's source filters and chain matchers,
// the topology flags, the live tempo map as the engine uses it, and the project's audio files.
#include "CMidiDoc.h"

#include "CAppConfig.h"
#include "CCommand.h"
#include "CCritSecLock.h"
#include "CDxSource.h"
#include "CTrack.h"
#include "CUndoInsertPtrStep.h"
#include "CUndoInsertStep.h"
#include "CUndoSetStep.h"
#include "FileApi.h"
#include "IAudioTransport.h"
#include "PathHelpers.h"
#include "UndoRecord.h"

#include <algorithm>
#include <new>

void CMidiDoc::SetLoneSource(CDxSource* pSource)
{
    if (pSource)
        pSource->AddRef();
    if (m_pLoneSource)
        m_pLoneSource->Release();
    m_pLoneSource = pSource;
}

void CMidiDoc::ReleaseEngineFilters()
{
    for (CDxSource* pSource : m_sourcePool)
    {
        if (pSource)
            pSource->Release();
    }
    m_sourcePool.clear();
    SetLoneSource(nullptr);
    for (IUnknown* pControl : m_chainBufMatchers)
    {
        if (pControl)
            pControl->Release();
    }
    m_chainBufMatchers.clear();
}

HRESULT CMidiDoc::InvalidateTopologyAndStop()
{
    m_bStopAndRestart = TRUE;
    return InvalidateTopology();
}

HRESULT CMidiDoc::RebuildTopology()
{
    if (!m_bTopologyDirty)
        return S_FALSE;
    // Stand-in: no segment can connect itself yet (the graph topology, issue 13); the flags are
    // cleared so that the engine goes on, and nothing was rebuilt.
    CCritSecLock graph(m_csGraph);
    m_bStopAndRestart = FALSE;
    ClearTopologyDirty();
    return S_FALSE;
}

HRESULT CMidiDoc::RestartGraph()
{
    return GetAudioTransport()->RestartGraph();
}

HRESULT CMidiDoc::SnapshotTempoForEngine()
{
    m_liveTempo = m_songTempo;
    m_liveTempo.SetDocument(this);
    return S_OK;
}

HRESULT CMidiDoc::ResetLiveTempoMap(LONG lTick)
{
    if (GetAudioTransport()->IsPlaying())
        return E_UNEXPECTED;
    m_liveTempo = m_songTempo;
    m_liveTempo.SetDocument(this);
    const int nTempo = m_songTempo.TempoAtTick(lTick < 0 ? 0 : static_cast<int>(lTick));
    // The song's tempo at the tick, alone, from tick 0.
    while (m_liveTempo.size() > 1)
        m_liveTempo.pop_back();
    if (!m_liveTempo.empty())
    {
        m_liveTempo[0].m_nTempo = nTempo;
        m_liveTempo.RecalcStartTimes(0);
    }
    return S_OK;
}

HRESULT CMidiDoc::OnTransportStopped()
{
    return ResetLiveTempoMap(GetAudioTransport()->GetCurrentTick());
}

HRESULT CMidiDoc::SetLiveTempo(LONG, LONG)
{
    return E_NOTIMPL;  // waits for the tempo edits and live tempo (issue 10)
}

LONG CMidiDoc::GetSampleRate() const
{
    return m_lSampleRate != -1 ? m_lSampleRate : GetAppConfig()->GetSampleRate();
}

LONG CMidiDoc::GetBitDepth() const
{
    return m_lBitDepth != -1 ? m_lBitDepth : GetAppConfig()->GetDefaultBitDepth();
}

void CMidiDoc::SetPathName(LPCWSTR pszPath)
{
    m_strProjectPath = pszPath ? pszPath : u"";
}

HRESULT CMidiDoc::MakeUniqueAudioFileName(CString* pPath, LPCWSTR pszFirst, int nKind, LPCWSTR pszSecond, LPCWSTR pszFolder)
{
    if (!pPath)
        return E_POINTER;
    UNREFERENCED_PARAMETER(nKind);
    CString strName = pszFirst ? pszFirst : u"";
    if (pszSecond && *pszSecond)
        strName += strName.IsEmpty() ? CString(pszSecond) : CString(u", ") + pszSecond;
    MakeSafeFileName(strName, FALSE);
    strName.Trim();
    CString strBase = pszFolder && *pszFolder ? CString(pszFolder) : m_strProjectPath;
    if (strBase.IsEmpty())
        return E_UNEXPECTED;
    if (strBase[strBase.GetLength() - 1] != u'\\')
        strBase += u"\\";
    strBase += strName;
    for (int nTries = 0; nTries < 100000; ++nTries)
    {
        CString strPath;
        strPath.Format(u"%s (%lu).wav", static_cast<LPCWSTR>(strBase), static_cast<unsigned long>(++m_ulAudioFileNumber));
        if (GetFileAttributes(strPath) == INVALID_FILE_ATTRIBUTES)
        {
            *pPath = strPath;
            return S_OK;
        }
    }
    return E_FAIL;
}

HRESULT CMidiDoc::AddLayer(short nAfterId, short* pnNewId, int nFlag, CCommand* pCommand)
{
    UNREFERENCED_PARAMETER(nFlag);
    if (!pnNewId)
        return E_POINTER;
    *pnNewId = -1;
    CTrack* pAfter = nullptr;
    if (FAILED(GetTrack(nAfterId, &pAfter)) || !pAfter)
        return E_INVALIDARG;
    CTrack* pMaster = pAfter->IsLayer() ? pAfter->GetMasterTrack() : pAfter;
    if (!pMaster || m_trackMap.size() >= MIDIDOC_MAX_TRACKS)
        return E_UNEXPECTED;
    const short nId = NextTrackId();
    if (nId == -1)
        return E_UNEXPECTED;
    CTrack* pLayer = nullptr;
    HRESULT hr = CTrack::CreateLayerTrack(this, nId, pMaster, &pLayer);
    if (FAILED(hr))
        return hr;
    auto it = std::find(m_trackIds.begin(), m_trackIds.end(), nAfterId);
    const int nIndex = it == m_trackIds.end() ? static_cast<int>(m_trackIds.size()) : static_cast<int>(it - m_trackIds.begin()) + 1;
    try
    {
        UndoRecord::Record(pCommand, new (std::nothrow) CUndoInsertPtrStep<short, CTrack>(&m_trackMap, nId, pLayer));
    }
    catch (long hrStep)
    {
        CTrack::Delete(&pLayer);
        return hrStep;
    }
    try
    {
        UndoRecord::Record(pCommand, new (std::nothrow) CUndoInsertStep<int, short>(&m_trackIds, nIndex, nId));
    }
    catch (long hrStep)
    {
        return hrStep;
    }
    *pnNewId = nId;
    return S_OK;
}

HRESULT CMidiDoc::SetActivePatternInstance(LONG lId, CCommand* pCommand)
{
    try
    {
        UndoRecord::Record(pCommand, new (std::nothrow) CUndoSetStep<int, LONG>(&m_activeInstance, 0, lId));
    }
    catch (long hr)
    {
        return hr;
    }
    return S_OK;
}

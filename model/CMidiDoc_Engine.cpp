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

LONG CMidiDoc::GetAudioSampleRate() const
{
    return m_lSampleRate != -1 ? m_lSampleRate : GetAppConfig()->GetSampleRate();
}

LONG CMidiDoc::GetAudioBitDepth() const
{
    return m_lBitDepth != -1 ? m_lBitDepth : GetAppConfig()->GetDefaultBitDepth();
}

void CMidiDoc::SetPathName(LPCWSTR pszPath)
{
    m_strProjectPath = pszPath ? pszPath : u"";
}

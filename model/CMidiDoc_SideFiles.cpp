// The document's side of the clipboard, the pattern cache and the side files: the selected
// patterns and groove cells, the first track that may be edited, the patterns queued for
// preview, the content of pattern files and the project folder.

#include "CMidiDoc.h"
#include "IGroovePatternClips.h"

#include "CPattern.h"
#include "CPatternCache.h"
#include "CPatternInstanceGroove.h"
#include "CTrack.h"
#include "CTrackRenderer.h"
#include "FileApi.h"

#include <new>

HRESULT CMidiDoc::GetEditableTrack(CTrack** ppTrack)
{
    if (!ppTrack)
        return E_INVALIDARG;
    CTrack* pStart = *ppTrack;
    if (!pStart && FAILED(GetTrackByIndex(0, &pStart)))
        pStart = nullptr;
    if (!pStart)
    {
        *ppTrack = nullptr;
        return E_FAIL;
    }
    const int nCount = GetTrackCount();
    int nIndex = -1;
    for (int i = 0; i < nCount; ++i)
    {
        if (m_trackIds[static_cast<size_t>(i)] == pStart->GetId())
            nIndex = i;
    }
    CTrack* pTrack = pStart;
    for (int nStep = 0; pTrack && pTrack->IsFrozen(); ++nStep)
    {
        if (nIndex < 0 || nStep >= nCount)
        {
            pTrack = nullptr;
            break;
        }
        nIndex = (nIndex + 1) % nCount;
        CTrack* pNext = nullptr;
        if (FAILED(GetTrack(m_trackIds[static_cast<size_t>(nIndex)], &pNext)) || !pNext || pNext == pStart)
            pTrack = nullptr;
        else
            pTrack = pNext;
    }
    *ppTrack = pTrack;
    return pTrack ? S_OK : E_FAIL;
}

BOOL CMidiDoc::IsPatternInPreview(const CPattern* pPattern)
{
    for (auto& [id, pTrack] : m_trackMap)
    {
        if (pTrack && pTrack->GetRenderer() && pTrack->GetRenderer()->PreviewsPattern(pPattern))
            return TRUE;
    }
    return FALSE;
}

HRESULT CMidiDoc::StreamPattern(CPattern* pPattern, IStream* pStream, BOOL bSave)
{
    if (!pPattern || !pStream)
        return E_INVALIDARG;
    // A groove pattern's file also holds its clip with the audio, after the pattern's chunk.
    IGroovePatternClips* pClips = GetGroovePatternClips();
    if (bSave)
    {
        if (pPattern->GetType() == PATTERN_GROOVE && !pClips)
            return E_UNEXPECTED;
        HRESULT hr = pPattern->Save(pStream, TRUE);
        if (FAILED(hr) || pPattern->GetType() != PATTERN_GROOVE)
            return hr;
        return pClips->SaveClipStream(pPattern->GetId(), pStream);
    }
    HRESULT hr = pPattern->Load(pStream);
    if (FAILED(hr) || pPattern->GetType() != PATTERN_GROOVE)
        return hr;
    if (!pClips)
        return E_UNEXPECTED;
    hr = pClips->LoadClipStream(pPattern->GetId(), pStream, FALSE);
    return FAILED(hr) ? hr : S_OK;
}

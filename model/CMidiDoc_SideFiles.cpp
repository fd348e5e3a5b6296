// The document's side of the clipboard, the pattern cache and the side files: the selected
// patterns and groove cells, the first track that may be edited, the patterns queued for
// preview, the content of pattern files and the project folder.

#include "CMidiDoc.h"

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
    // Stand-in: a groove pattern's file also holds its clip with the audio, which the groove-clip
    // manager writes and reads once it is within the document's reach (issue 24): such a
    // pattern is neither saved nor taken from a file until then.
    if (bSave)
        return pPattern->GetType() == PATTERN_GROOVE ? E_NOTIMPL : pPattern->Save(pStream, TRUE);
    HRESULT hr = pPattern->Load(pStream);
    if (FAILED(hr))
        return hr;
    return pPattern->GetType() == PATTERN_GROOVE ? E_NOTIMPL : hr;
}

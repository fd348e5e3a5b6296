// The document's audio files: the files its audio patterns play, moved elsewhere.
#include "CMidiDoc.h"

#include "AudioEventHooks.h"
#include "CPattern.h"
#include "IAudioTransport.h"
#include "PathApi.h"

#include <algorithm>

namespace
{
    // The audio events of the pattern list, in its order; E_UNEXPECTED for a null entry.
    template <typename TFn>
    HRESULT ForEachAudioEvent(CMidiDoc* pDocument, TFn fn)
    {
        for (short nId : pDocument->GetPatternIds())
        {
            CPattern* pPattern = nullptr;
            // A lookup that fails ends the walk here, and its own error code is replaced by
            // E_UNEXPECTED.
            if (FAILED(pDocument->GetPattern(nId, &pPattern)) || !pPattern)
                return E_UNEXPECTED;
            if (pPattern->GetType() != PATTERN_AUDIO || !pPattern->GetAudioEvent())
                continue;
            const HRESULT hr = fn(pPattern->GetAudioEvent());
            // The first failing callback stops the walk; a success code such as S_FALSE lets it go
            // on and is not passed back.
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    }
}

// Appends to the caller's list without clearing it, so paths already there stay and count as
// duplicates.
HRESULT CMidiDoc::GatherAudioFileRefs(std::vector<CString>* pPaths)
{
    if (!pPaths)
        return E_POINTER;
    const AudioEventHooks& hooks = GetAudioEventHooks();
    return ForEachAudioEvent(this, [&](CAudEvent* pEvent) -> HRESULT {
        const int nCount = hooks.pfnGetSegmentCount(pEvent);
        for (int i = 0; i < nCount; ++i)
        {
            LPCWSTR pszPath = hooks.pfnGetSegmentFilePath(pEvent, i);
            if (!pszPath || !*pszPath)
                continue;
            WCHAR szCanonical[MAX_PATH] = {};
            // Dot segments are folded so that one file gets one spelling:
            // C:\Songs\Takes\..\kick.wav is listed as C:\Songs\kick.wav. A path that cannot be
            // folded is kept as it stands.
            CString path = PathCanonicalize(szCanonical, pszPath) ? CString(szCanonical) : CString(pszPath);
            if (std::find(pPaths->begin(), pPaths->end(), path) == pPaths->end())
                pPaths->push_back(path);
        }
        return S_OK;
    });
}

// The lists are paired by index, and each pair walks the whole pattern list before the next. A
// failure returns at once, with no rollback of earlier pairs.
HRESULT CMidiDoc::RelocateAudioFiles(const std::vector<CString>& newPaths, const std::vector<CString>& oldPaths)
{
    if (newPaths.size() != oldPaths.size())
        return E_INVALIDARG;
    const AudioEventHooks& hooks = GetAudioEventHooks();
    for (size_t i = 0; i < oldPaths.size(); ++i)
    {
        // Skipping keeps the index, so later pairs still match.
        if (oldPaths[i].IsEmpty())
            continue;
        const HRESULT hr = ForEachAudioEvent(this, [&](CAudEvent* pEvent) {
            return hooks.pfnRelocateFile(pEvent, oldPaths[i], newPaths[i]);
        });
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CMidiDoc::KickDiskReader()
{
    return GetAudioTransport()->KickDiskReader();
}

// The document's project folder: where new audio files go, handed over by the project file
// when a project is saved or loaded, and removed at close when nothing was put into it.

#include "CMidiDoc.h"
#include "CTrack.h"
#include "IOutputBranch.h"

#include "CPattern.h"
#include "FileApi.h"

#include <string>

// Works with the folder in m_strProjectPath and gathers the audio events that the project's
// patterns and frozen outputs refer to. Removal leans on RemoveDirectoryW refusing a folder that
// still has contents, so a folder with files in it survives. The containment test compares path
// text and does not touch the disk, while new file names come from the document's unique-name
// routine and are copied into the caller's buffer.
BOOL CMidiDoc::RemoveProjectFolder()
{
    if (m_strProjectPath.IsEmpty())
        return FALSE;
    return RemoveDirectoryW(m_strProjectPath);
}

BOOL CMidiDoc::IsOutsideProjectFolder(LPCWSTR pszPath) const
{
    const int nLength = m_strProjectPath.GetLength();
    CString path(pszPath ? pszPath : u"");
    if (path.GetLength() < nLength)
        return TRUE;
    // Case is ignored, as Windows paths need. With no project folder the length is 0, two empty
    // strings compare equal, and no path counts as outside.
    return path.Left(nLength).CompareNoCase(m_strProjectPath) == 0 ? FALSE : TRUE;
}

HRESULT CMidiDoc::MakeAudioFilePath(LPCWSTR pszBaseName, LPWSTR pszPath, int cch)
{
    if (!pszBaseName || !pszPath || cch <= 0)
        return E_POINTER;
    pszPath[0] = 0;
    CString path;
    const HRESULT hr = MakeUniqueAudioFileName(&path, pszBaseName, 0, nullptr, nullptr, 1, FALSE);
    if (FAILED(hr))
        return hr;
    // GetLength leaves out the terminator, so a path of 259 characters needs cch of 260; at cch
    // 259 the buffer stays an empty string.
    if (path.GetLength() >= cch)
        return HRESULT_FROM_WIN32(ERROR_BUFFER_OVERFLOW);
    std::char_traits<WCHAR>::copy(pszPath, path.GetString(), static_cast<size_t>(path.GetLength()) + 1);
    return S_OK;
}

HRESULT CMidiDoc::CollectAudioEvents(std::vector<CAudEvent*>* pEvents)
{
    if (!pEvents)
        return E_POINTER;
    // Earlier contents are dropped first; a failure later on leaves the events gathered so far in
    // the list.
    pEvents->clear();
    for (short nId : GetPatternIds())
    {
        CPattern* pPattern = nullptr;
        if (GetPattern(nId, &pPattern) != S_OK || !pPattern)
            return E_UNEXPECTED;
        if (CAudEvent* pEvent = pPattern->GetAudioEvent())
            pEvents->push_back(pEvent);
    }
    // Then the tracks' frozen audio, track by track, output by output.
    for (int i = 0; i < GetTrackCount(); ++i)
    {
        CTrack* pTrack = nullptr;
        if (FAILED(GetTrackByIndex(i, &pTrack)) || !pTrack)
            return E_UNEXPECTED;
        std::vector<IOutputBranch*> frozen;
        HRESULT hr = pTrack->CollectFrozenAudio(&frozen);
        if (FAILED(hr))
            return hr;
        for (IOutputBranch* pBranch : frozen)
        {
            std::vector<CPattern*> patterns;
            hr = pBranch->GetAudioPatterns(&patterns);
            if (FAILED(hr))
                return hr;
            for (CPattern* pPattern : patterns)
            {
                if (CAudEvent* pEvent = pPattern->GetAudioEvent())
                    pEvents->push_back(pEvent);
            }
        }
    }
    return S_OK;
}

// The document's project folder: where new audio files go, handed over by the project file
// when a project is saved or loaded, and removed at close when nothing was put into it.

#include "CMidiDoc.h"

#include "FileApi.h"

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
    return path.Left(nLength).CompareNoCase(m_strProjectPath) == 0 ? FALSE : TRUE;
}

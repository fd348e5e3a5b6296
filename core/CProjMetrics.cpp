/*
 * Holds the metrics of a project file and decides whether this program can use the file. For a
 * save, the project path has to be set before Capture, which resets the object and fills it from
 * the document through the hooks; PersistData then writes the fields. For a load, PersistData
 * fills the same fields, EndPersist runs the version check, and ApplyAudioFolder passes the folder
 * on to the document. Reset replaces the compatibility record, so a pointer from GetCompatibility
 * does not outlive it.
 */
#include "CProjMetrics.h"

#include "PathHelpers.h"
#include "ProjectFileHooks.h"
#include "ResStrings.h"

#include <new>

namespace
{
    CProjMetrics* g_pMetrics = nullptr;

    // Plays two parts: Reset stores it in the record for saving, and CheckCompatibility compares
    // it with the versions a file brings.
    const WCHAR kDocumentVersion[] = u"2.0.0";

    // A string resource, or the program's own text when the resource library has none.
    CString ResText(UINT nId, LPCWSTR pszFallback)
    {
        CString strText(LoadResString(nId));
        if (strText.IsEmpty())
            strText = pszFallback;
        return strText;
    }

    CString ProductName()
    {
        return ResText(57344, u"Morvane");
    }

    // A path with each '/' turned into a backslash (both separate names to the program), so that
    // the folder of a project path in either form is found and compared alike.
    CString WithBackslashes(const CString& strPath)
    {
        CString strOut(strPath);
        strOut.Replace(u'/', u'\\');
        return strOut;
    }

    CString ProgramVersion()
    {
        CString strVersion;
        GetVersionInfoString(nullptr, u"FileVersion", strVersion);
        return strVersion;
    }
}

CProjMetrics* CProjMetrics::GetInstance()
{
    if (!g_pMetrics)
        g_pMetrics = new (std::nothrow) CProjMetrics;
    return g_pMetrics;
}

void DeleteProjMetrics()
{
    delete g_pMetrics;
    // Cleared so that a second call does nothing and a later GetInstance makes a new object
    // instead of returning a deleted one.
    g_pMetrics = nullptr;
}

CProjMetrics::CProjMetrics() : CJovPersistObject(2, kClassId, nullptr, 0)
{
    Reset();
}

CProjMetrics::~CProjMetrics()
{
    delete m_pCompatibility;
}

HRESULT CProjMetrics::Reset()
{
    m_dwPatternCount = 0;
    m_dwTrackCount = 0;
    m_dwReserved0 = 0;
    m_dwReserved1 = 0;
    m_bPrepared = FALSE;
    m_strText0.Empty();
    m_strAudioFolder.Empty();
    m_strIncompatibility.Empty();
    m_strWarning.Empty();
    delete m_pCompatibility;
    m_pCompatibility = new (std::nothrow) CDocCompatibility;
    // The record stays null here, which is why PersistData and CheckCompatibility test for it; the
    // constructor does not pass this failure on.
    if (!m_pCompatibility)
        return E_OUTOFMEMORY;
    m_pCompatibility->SetValues(3, ProductName(), ProgramVersion(), kDocumentVersion, kDocumentVersion, kDocumentVersion);
    return S_OK;
}

CString CProjMetrics::GetProjectFolder() const
{
    CString strFolder(WithBackslashes(m_strProjectPath));
    PathRemoveFileSpecCStr(&strFolder);
    // Lower case to match the folder Capture compares; ApplyAudioFolder builds its path from the
    // original spelling instead.
    strFolder.MakeLower();
    return strFolder;
}

HRESULT CProjMetrics::Capture(CMidiDoc* pDocument)
{
    HRESULT hr = Reset();
    if (FAILED(hr))
        return hr;
    const ProjectFileHooks& hooks = GetProjectFileHooks();
    m_dwPatternCount = hooks.pfnGetPatternCount(pDocument);
    m_dwTrackCount = hooks.pfnGetTrackCount(pDocument);
    m_dwReserved1 = hooks.pfnGetReservedWord(pDocument);
    CString strFolder;
    hooks.pfnGetAudioFolder(pDocument, &strFolder);
    strFolder = WithBackslashes(strFolder);
    strFolder.MakeLower();

    // Inside the project file's folder: kept relative to it, so the project can move.
    CString strPrefix;
    const int nPrefix = PathCommonPrefixCStr(WithBackslashes(m_strProjectPath), strFolder, &strPrefix);
    const CString strProjectFolder = GetProjectFolder();
    // The common part must be the whole project folder. For C:\Songs\Demo.prj and C:\Songs\Audio
    // it is c:\songs, 8 characters like the folder, and "audio" is stored. For C:\Songs2 only the
    // root is shared, so the path stays absolute.
    if (nPrefix > 0 && strPrefix.GetLength() > 0 && strPrefix.GetLength() == strProjectFolder.GetLength())
    {
        strFolder.Delete(0, strPrefix.GetLength());
        if (strFolder.GetLength() > 0 && strFolder[0] == u'\\')
            strFolder.Delete(0, 1);
    }
    m_strAudioFolder = strFolder;
    m_bPrepared = TRUE;
    return S_OK;
}

HRESULT CProjMetrics::ApplyAudioFolder(CMidiDoc* pDocument)
{
    if (m_strProjectPath.IsEmpty())
        return E_UNEXPECTED;
    CString strFolder(WithBackslashes(m_strAudioFolder));
    // An absolute folder, stored when it lay outside the project's, is passed on without the
    // project path.
    if (PathIsRelative(strFolder))
    {
        CString strProjectFolder(WithBackslashes(m_strProjectPath));
        PathRemoveFileSpecCStr(&strProjectFolder);
        strFolder = strProjectFolder + u"\\" + strFolder;
    }
    return GetProjectFileHooks().pfnSetPathName(pDocument, strFolder);
}

HRESULT CProjMetrics::PersistData(DWORD dwTag, CPersistArchive* pArchive)
{
    if (!pArchive)
        return E_POINTER;
    HRESULT hr;
    // Each version holds only its own fields, and the same calls save and load them. Their order
    // is the file's layout, so changing it would make existing files unreadable.
    switch (PersistTagVersion(dwTag))
    {
    case 0:
        hr = pArchive->Serialize(m_dwPatternCount);
        if (SUCCEEDED(hr))
            hr = pArchive->Serialize(m_dwTrackCount);
        if (SUCCEEDED(hr))
            hr = pArchive->SerializeString(&m_strText0);
        if (SUCCEEDED(hr))
            hr = pArchive->Serialize(m_dwReserved0);
        return hr;
    case 1:
        hr = pArchive->Serialize(m_dwReserved1);
        if (SUCCEEDED(hr))
            hr = pArchive->SerializeString(&m_strAudioFolder);
        return hr;
    case 2:
        if (!m_pCompatibility)
            return E_UNEXPECTED;
        return pArchive->SerializeObject(m_pCompatibility->AsPersistStreamInit());
    default:
        return E_INVALIDARG;
    }
}

HRESULT CProjMetrics::EndPersist(CPersistArchive* pArchive)
{
    if (!pArchive || pArchive->IsSaving())
        return S_OK;
    HRESULT hr = CheckCompatibility();
    // S_FALSE means a warning only: the load succeeds and the text waits in m_strWarning. An
    // incompatible file keeps its E_FAIL and so fails the load.
    return hr == S_FALSE ? S_OK : hr;
}

void CProjMetrics::ParseVersionString(LPCWSTR pszVersion, int anNumbers[4])
{
    for (int i = 0; i < 4; ++i)
        anNumbers[i] = -1;
    CString strRest(pszVersion ? pszVersion : u"");
    for (int i = 0; i < 3; ++i)
    {
        // A comma is looked for only when no point is left in the rest. "2.0.0" gives 2, 0, -1, 0:
        // its last number has no separator after it and so lands in the fourth place.
        int nSep = strRest.Find(u'.');
        if (nSep < 0)
            nSep = strRest.Find(u',');
        if (nSep < 0)
            continue;   // the number stays -1 and the text goes on unchanged
        anNumbers[i] = _wtoi(strRest.Left(nSep));
        strRest = strRest.Mid(nSep + 1);
    }
    anNumbers[3] = _wtoi(strRest);
}

int CProjMetrics::CompareVersionStrings(LPCWSTR pszA, LPCWSTR pszB)
{
    int a[4];
    int b[4];
    ParseVersionString(pszA, a);
    ParseVersionString(pszB, b);
    // Equality looks at all four places, but texts that differ are ranked by two numbers only, so
    // "2.0.0" and "2.0.5" also end in 0.
    if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3])
        return 0;
    // The first two numbers the texts hold decide. A number without a separator after it
    // ("1" of "2.1") is parsed into the fourth place; taken in its order, 2.1 is above 2.0.0.
    auto components = [](const int n[4], int out[2])
    {
        int k = 0;
        for (int i = 0; i < 4 && k < 2; ++i)
        {
            // Skipping the -1 places moves the numbers together: "2" is parsed as -1, -1, -1, 2
            // and becomes 2, 0 after filling up, which ranks level with "2.0.0".
            if (n[i] != -1)
                out[k++] = n[i];
        }
        while (k < 2)
            out[k++] = 0;
    };
    int ca[2];
    int cb[2];
    components(a, ca);
    components(b, cb);
    for (int i = 0; i < 2; ++i)
    {
        if (ca[i] > cb[i])
            return 1;
        if (ca[i] < cb[i])
            return -1;
    }
    return 0;
}

HRESULT CProjMetrics::CheckCompatibility()
{
    // Emptied first, so a file that passes does not show the texts of an earlier one.
    m_strIncompatibility.Empty();
    m_strWarning.Empty();
    if (!m_pCompatibility || !m_pCompatibility->IsLoaded())
        return S_OK;
    const CDocCompatibility& file = *m_pCompatibility;
    // The stricter test comes first. A file whose minimum is "3.0" is refused, since 2 is below 3;
    // a minimum of "2.0.9" passes, because the third number does not count.
    if (CompareVersionStrings(kDocumentVersion, file.m_strMinimumVersion) < 0)
    {
        const CString strFormat = ResText(17050, u"This file was saved from %s version %s (document version %s).\n\n"
                                                 u"It is incompatible with this version of %s.");
        // The arguments fill the %s marks by position, so a text from the resource library needs
        // the same four in the same order.
        m_strIncompatibility.Format(strFormat.GetString(), file.m_strName, file.m_strVersion, file.m_strDocVersion,
                                    ProductName());
        return E_FAIL;
    }
    // Reached only when the minimum is met, so the file can be loaded and newer features merely
    // earn a warning.
    if (CompareVersionStrings(kDocumentVersion, file.m_strFeatureVersion) < 0)
    {
        const CString strFormat =
            ResText(17051, u"This file was saved from %s version %s (document version %s).\n\nIt may sound different "
                           u"from the original, if new features were used while authoring it. Overwriting this file "
                           u"with the same name will cause loss of these features.");
        m_strWarning.Format(strFormat.GetString(), file.m_strName, file.m_strVersion, file.m_strDocVersion);
        return S_FALSE;
    }
    return S_OK;
}

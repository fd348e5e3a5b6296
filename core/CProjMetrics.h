#pragma once

#include "CDocCompatibility.h"
#include "CJovPersistObject.h"
#include "PersistClassIds.h"
#include "CString.h"

class CMidiDoc;

// CProjMetrics: the project metrics chunk of a project file (class 0x6001, versions 0 to 2):
// pattern and track counts, the project's audio folder (relative to the project file's folder
// when it lies inside it) and the version-compatibility record. One process-wide object,
// reset by every save and load, so its texts describe the last file handled.
// Ownership: the singleton is created on first use and deleted at application exit
// (DeleteProjMetrics); it owns its compatibility record.
// Threads: [ui], the thread that saves or loads.
class CProjMetrics : public CJovPersistObject
{
public:
    static constexpr WORD kClassId = PersistClassId::ProjMetrics;

    // [ui] The singleton, created on first use (null only when out of memory).
    static CProjMetrics* GetInstance();

    CProjMetrics();
    ~CProjMetrics() override;
    CProjMetrics(const CProjMetrics&) = delete;
    CProjMetrics& operator=(const CProjMetrics&) = delete;

    // [ui] Counts, words and the prepared flag to 0, texts emptied (the project path stays),
    // and a new compatibility record with this program's values.
    HRESULT Reset();
    // [ui] Reset, then the document's counts and audio folder (made relative to the project
    // file's folder when it lies inside it).
    HRESULT Capture(CMidiDoc* pDocument);
    // [ui] Hands the stored audio folder (made absolute again) to the document as its project
    // path. E_UNEXPECTED without a project path.
    HRESULT ApplyAudioFolder(CMidiDoc* pDocument);

    // [any] Versions 0 to 2; E_UNEXPECTED for a missing record in version 2; E_INVALIDARG
    // for any other version.
    HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override;
    // [any] Loading: the compatibility check (its failure fails the load).
    HRESULT EndPersist(CPersistArchive* pArchive) override;

    // [ui] Compares this program's document version with the loaded record's minimum and
    // feature versions and prepares the message texts. E_FAIL: incompatible; S_FALSE: a
    // warning; S_OK.
    HRESULT CheckCompatibility();

    // Version texts: three numbers each ended by '.' (or ',' where there is no '.'; a missing
    // separator leaves the number at -1), then the fourth from the rest.
    static void ParseVersionString(LPCWSTR pszVersion, int anNumbers[4]);
    // 0 when all four numbers are equal; otherwise the first, then the second number of each
    // text decide (1: a is greater, -1: smaller, 0: both equal).
    static int CompareVersionStrings(LPCWSTR pszA, LPCWSTR pszB);

    void SetProjectPath(LPCWSTR pszPath) { m_strProjectPath = pszPath ? pszPath : u""; }
    const CString& GetProjectPath() const { return m_strProjectPath; }
    const CString& GetAudioFolder() const { return m_strAudioFolder; }
    const CString& GetIncompatibilityText() const { return m_strIncompatibility; }
    const CString& GetWarningText() const { return m_strWarning; }
    // The document word of version 1 as the last file stored it.
    DWORD GetReservedWord() const { return m_dwReserved1; }
    DWORD GetPatternCount() const { return m_dwPatternCount; }
    DWORD GetTrackCount() const { return m_dwTrackCount; }
    BOOL IsPrepared() const { return m_bPrepared; }
    CDocCompatibility* GetCompatibility() const { return m_pCompatibility; }

private:
    // The project file's folder (the path without its file name), lower case.
    CString GetProjectFolder() const;

    CString m_strText0;             // version 0 text, written empty
    DWORD m_dwPatternCount = 0;
    DWORD m_dwTrackCount = 0;
    DWORD m_dwReserved0 = 0;        // version 0 word, written 0
    DWORD m_dwReserved1 = 0;        // version 1 word: the document's field
    CString m_strAudioFolder;
    BOOL m_bPrepared = FALSE;
    CString m_strProjectPath;
    CDocCompatibility* m_pCompatibility = nullptr;   // owned
    CString m_strIncompatibility;
    CString m_strWarning;
};

// [ui] Deletes the metrics singleton (application exit).
void DeleteProjMetrics();

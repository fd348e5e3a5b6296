#pragma once

#include "CJovPersistObject.h"
#include "PersistClassIds.h"
#include "CString.h"

// CDocCompatibility: the version-compatibility record of a project file (class 0x602B,
// version 0, TOC-indexed): flags, the writing program's name and version, and the document,
// feature and minimum versions that decide whether another program version can open the file.
// Ownership: owned by the project metrics. Threads: the saving or loading thread.
class CDocCompatibility : public CJovPersistObject
{
public:
    static constexpr WORD kClassId = PersistClassId::DocCompatibility;

    CDocCompatibility() : CJovPersistObject(0, kClassId) {}
    ~CDocCompatibility() override = default;

    void SetValues(DWORD dwFlags, LPCWSTR pszName, LPCWSTR pszVersion, LPCWSTR pszDocVersion, LPCWSTR pszFeatureVersion,
                   LPCWSTR pszMinimumVersion);
    // Flags 0, texts empty, not loaded.
    void Clear();

    // [any] Version 0: flags and the five texts; E_UNEXPECTED for any other version.
    HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override;
    // [any] Marks the record loaded.
    HRESULT EndPersist(CPersistArchive* pArchive) override;
    BOOL IsSequential() override { return 0; }

    BOOL IsLoaded() const { return m_bLoaded; }

    DWORD m_dwFlags = 0;
    CString m_strName;
    CString m_strVersion;
    CString m_strDocVersion;
    CString m_strFeatureVersion;
    CString m_strMinimumVersion;

private:
    BOOL m_bLoaded = FALSE;
};

#pragma once

// CRegPlugIn: one installed plug-in as its manager lists it: class id, kind, name and label
// (after grouping the group's name and the rest of the full name), description, help file and
// topic, and the excluded flag. A manager never creates a plug-in: a record only says which
// class id to create and under which name to show it.
// Ownership: owned by its manager's list, deleted through the virtual destructor.
// Threads: [ui] only; no lock.

#include "CString.h"
#include "Guid.h"

class CRegPlugIn
{
public:
    CRegPlugIn(REFCLSID clsid, REFGUID kindId, LPCWSTR pszName, LPCWSTR pszLabel, LPCWSTR pszDescription,
               LPCWSTR pszHelpFilePath, LONG lHelpTopic);
    virtual ~CRegPlugIn() = default;
    CRegPlugIn(const CRegPlugIn&) = delete;
    CRegPlugIn& operator=(const CRegPlugIn&) = delete;

    const CLSID& GetClassId() const { return m_clsid; }
    const GUID& GetKindId() const { return m_kindId; }
    const CString& GetName() const { return m_strName; }
    const CString& GetLabel() const { return m_strLabel; }
    const CString& GetDescription() const { return m_strDescription; }
    const CString& GetHelpFilePath() const { return m_strHelpFilePath; }
    // -1 when none.
    LONG GetHelpTopic() const { return m_lHelpTopic; }
    BOOL IsExcluded() const { return m_bExcluded; }
    void SetExcluded(BOOL bExcluded) { m_bExcluded = bExcluded ? 1 : 0; }

    // The group the grouping pass put the record in: every member of one group carries the
    // same group name and the same nonzero group number (0 = not grouped). Two records are in
    // one group only when their numbers agree, not merely their names.
    ULONG GetGroup() const { return m_ulGroup; }
    void SetGroup(ULONG ulGroup, const CString& strGroupName, const CString& strLabel);

private:
    CLSID m_clsid;
    GUID m_kindId;
    CString m_strName;
    CString m_strLabel;
    CString m_strDescription;
    CString m_strHelpFilePath;
    LONG m_lHelpTopic;
    BOOL m_bExcluded = 0;
    ULONG m_ulGroup = 0;
};

/*
 * Keeps one plug-in's record data; a null text argument becomes an empty string, so the getters
 * need no null case.
 */
#include "CRegPlugIn.h"

CRegPlugIn::CRegPlugIn(REFCLSID clsid, REFGUID kindId, LPCWSTR pszName, LPCWSTR pszLabel, LPCWSTR pszDescription,
                       LPCWSTR pszHelpFilePath, LONG lHelpTopic)
    : m_clsid(clsid),
      m_kindId(kindId),
      m_strName(pszName != nullptr ? pszName : u""),
      m_strLabel(pszLabel != nullptr ? pszLabel : u""),
      m_strDescription(pszDescription != nullptr ? pszDescription : u""),
      m_strHelpFilePath(pszHelpFilePath != nullptr ? pszHelpFilePath : u""),
      m_lHelpTopic(lHelpTopic)
{
}

void CRegPlugIn::SetGroup(ULONG ulGroup, const CString& strGroupName, const CString& strLabel)
{
    // strLabel must not be this record's own GetName(): the name is overwritten before the label
    // is copied.
    m_ulGroup = ulGroup;
    m_strName = strGroupName;
    m_strLabel = strLabel;
}

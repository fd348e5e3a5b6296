#include "CRecentFileList.h"

#include "AfxRes.h"
#include "CCmdUI.h"
#include "CMenu.h"
#include "CWinApp.h"
#include "PathApi.h"

CRecentFileList::CRecentFileList(UINT nStart, LPCTSTR lpszSection, LPCTSTR lpszEntryFormat, int nSize, int nMaxDispLen)
    : m_nSize(nSize > 0 ? nSize : 1),
      m_arrNames(static_cast<size_t>(nSize > 0 ? nSize : 1)),
      m_strSectionName(lpszSection),
      m_strEntryFormat(lpszEntryFormat),
      m_nStart(nStart),
      m_nMaxDisplayLength(nMaxDispLen)
{
}

void CRecentFileList::Add(LPCTSTR lpszPathName)
{
    if (lpszPathName == nullptr || *lpszPathName == 0)
        return;
    // The full path, so that the same file reached two ways is listed once.
    WCHAR szFull[MAX_PATH] = {};
    CString strPath;
    DWORD nLen = ::GetFullPathName(lpszPathName, MAX_PATH, szFull, nullptr);
    strPath = (nLen > 0 && nLen < MAX_PATH) ? CString(szFull) : CString(lpszPathName);

    int iMRU;
    for (iMRU = 0; iMRU < m_nSize - 1; ++iMRU)
    {
        if (m_arrNames[static_cast<size_t>(iMRU)].CompareNoCase(strPath) == 0)
            break;
    }
    // Everything above the old place (or the last slot) moves down one.
    for (; iMRU > 0; --iMRU)
        m_arrNames[static_cast<size_t>(iMRU)] = m_arrNames[static_cast<size_t>(iMRU - 1)];
    m_arrNames[0] = strPath;
}

void CRecentFileList::Remove(int nIndex)
{
    if (nIndex < 0 || nIndex >= m_nSize)
        return;
    for (int iMRU = nIndex; iMRU < m_nSize - 1; ++iMRU)
        m_arrNames[static_cast<size_t>(iMRU)] = m_arrNames[static_cast<size_t>(iMRU + 1)];
    m_arrNames[static_cast<size_t>(m_nSize - 1)].Empty();
}

void CRecentFileList::ReadList()
{
    CWinApp* pApp = AfxGetApp();
    if (pApp == nullptr)
        return;
    int nOut = 0;
    for (int iMRU = 0; iMRU < m_nSize; ++iMRU)
    {
        CString strEntry;
        strEntry.Format(m_strEntryFormat, iMRU + 1);
        CString strName = pApp->GetProfileString(m_strSectionName, strEntry, nullptr);
        // Gaps close up: the list keeps its order without empty slots.
        if (!strName.IsEmpty())
            m_arrNames[static_cast<size_t>(nOut++)] = strName;
    }
    for (; nOut < m_nSize; ++nOut)
        m_arrNames[static_cast<size_t>(nOut)].Empty();
}

void CRecentFileList::WriteList()
{
    CWinApp* pApp = AfxGetApp();
    if (pApp == nullptr)
        return;
    // The section is written afresh so that no stale entry survives.
    pApp->WriteProfileString(m_strSectionName, nullptr, nullptr);
    for (int iMRU = 0; iMRU < m_nSize; ++iMRU)
    {
        const CString& strName = m_arrNames[static_cast<size_t>(iMRU)];
        if (strName.IsEmpty())
            continue;
        CString strEntry;
        strEntry.Format(m_strEntryFormat, iMRU + 1);
        pApp->WriteProfileString(m_strSectionName, strEntry, strName);
    }
}

BOOL CRecentFileList::GetDisplayName(CString& strName, int nIndex, LPCTSTR lpszCurDir, int nCurDir,
                                     BOOL bAtLeastName) const
{
    strName.Empty();
    if (nIndex < 0 || nIndex >= m_nSize)
        return FALSE;
    const CString& strPath = m_arrNames[static_cast<size_t>(nIndex)];
    if (strPath.IsEmpty())
        return FALSE;
    // A file in the current folder is shown by its name only.
    CString strCurDir(lpszCurDir != nullptr ? lpszCurDir : _T(""));
    if (nCurDir > 0 && strCurDir.GetLength() > nCurDir)
        strCurDir = strCurDir.Left(nCurDir);
    int nSlash = strPath.ReverseFind('/');
    int nBackslash = strPath.ReverseFind('\\');
    int nSep = nSlash > nBackslash ? nSlash : nBackslash;
    CString strFolder = nSep >= 0 ? strPath.Left(nSep) : CString();
    CString strFile = strPath.Mid(nSep + 1);
    if (!strCurDir.IsEmpty() && strFolder.CompareNoCase(strCurDir) == 0)
    {
        strName = strFile;
        return TRUE;
    }
    if (strPath.GetLength() <= m_nMaxDisplayLength || m_nMaxDisplayLength <= 0)
    {
        strName = strPath;
        return TRUE;
    }
    // Too long: the start of the path, an ellipsis, and the file name.
    if (bAtLeastName && strFile.GetLength() + 4 >= m_nMaxDisplayLength)
    {
        strName = strFile;
        return TRUE;
    }
    int nKeep = m_nMaxDisplayLength - strFile.GetLength() - 4;
    strName = strPath.Left(nKeep > 0 ? nKeep : 0) + _T("...\\") + strFile;
    return TRUE;
}

void CRecentFileList::UpdateMenu(CCmdUI* pCmdUI)
{
    CMenu* pMenu = pCmdUI->m_pMenu;
    if (m_strOriginal.IsEmpty() && pMenu != nullptr)
        pMenu->GetMenuString(pCmdUI->m_nID, m_strOriginal, MF_BYCOMMAND);

    if (m_arrNames[0].IsEmpty())
    {
        // No recent files: the first item stays, disabled, with its original text.
        if (!m_strOriginal.IsEmpty())
            pCmdUI->SetText(m_strOriginal);
        pCmdUI->Enable(FALSE);
        return;
    }
    if (pMenu == nullptr)
        return;

    // One item per file, numbered for the keyboard ("&1 name").
    for (int iMRU = 0; iMRU < m_nSize; ++iMRU)
        pMenu->DeleteMenu(pCmdUI->m_nID + static_cast<UINT>(iMRU), MF_BYCOMMAND);
    for (int iMRU = 0; iMRU < m_nSize; ++iMRU)
    {
        CString strName;
        if (!GetDisplayName(strName, iMRU, nullptr, 0))
            break;
        strName.Replace(_T("&"), _T("&&"));
        CString strText;
        strText.Format(_T("&%d %s"), (iMRU + 1 + static_cast<int>(m_nStart)) % 10, strName.GetString());
        pMenu->InsertMenu(pCmdUI->m_nIndex++, MF_STRING | MF_BYPOSITION, pCmdUI->m_nID++, strText);
    }
    // The items added are done; the menu's loop goes on after them.
    pCmdUI->m_nIndex--;
    pCmdUI->m_nIndexMax = static_cast<UINT>(pMenu->GetMenuItemCount());
    pCmdUI->m_bEnableChanged = TRUE;
}

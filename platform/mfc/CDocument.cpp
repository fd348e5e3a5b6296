/*
 * Ties a document to the views that show it and takes it through new, save and close. AddView and
 * RemoveView keep the list and each view's back pointer in step, then call OnChangedViewList,
 * which retitles the frames or closes an auto-deleting document that has lost its last view. The
 * save commands meet in DoSave, which leaves the writing to OnSaveDocument. RemoveView and
 * OnCloseDocument can delete the object, so callers must not use it afterwards unless
 * m_bAutoDelete is off.
 */
#include "CDocument.h"

#include "AfxMessageBox.h"
#include "AfxRes.h"
#include "CDocTemplate.h"
#include "CFrameWnd.h"
#include "CView.h"
#include "CWaitCursor.h"
#include "CWinApp.h"
#include "PathApi.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

BEGIN_MESSAGE_MAP(CDocument, CCmdTarget)
    ON_COMMAND(ID_FILE_CLOSE, OnFileClose)
    ON_COMMAND(ID_FILE_SAVE, OnFileSave)
    ON_COMMAND(ID_FILE_SAVE_AS, OnFileSaveAs)
END_MESSAGE_MAP()

CDocument::~CDocument()
{
    // Views still listed no longer point here.
    for (CView* pView : m_viewList)
        pView->m_pDocument = nullptr;
    // Cleared by hand, since RemoveView on the last view could reach OnCloseDocument and delete
    // the object a second time.
    m_viewList.clear();
    if (m_pDocTemplate != nullptr)
        m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetTitle(LPCTSTR lpszTitle)
{
    m_strTitle = lpszTitle != nullptr ? lpszTitle : _T("");
    UpdateFrameCounts();
}

void CDocument::SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU)
{
    if (lpszPathName == nullptr)
        return;
    WCHAR szFull[MAX_PATH] = {};
    DWORD nLen = ::GetFullPathName(lpszPathName, MAX_PATH, szFull, nullptr);
    // GetFullPathName returns 0 on failure and the needed size when the buffer is too small; in
    // both cases the path is kept as given.
    m_strPathName = (nLen > 0 && nLen < MAX_PATH) ? CString(szFull) : CString(lpszPathName);

    // The title is the file name.
    int nSlash = m_strPathName.ReverseFind('/');
    int nBackslash = m_strPathName.ReverseFind('\\');
    // A separator that is not found gives -1, so a bare name is taken from index 0. In
    // C:\docs\a.txt the last backslash is at 7, and Mid(8) yields a.txt.
    SetTitle(m_strPathName.Mid((nSlash > nBackslash ? nSlash : nBackslash) + 1));

    if (bAddToMRU)
    {
        CWinApp* pApp = AfxGetApp();
        if (pApp != nullptr)
            pApp->AddToRecentFileList(m_strPathName);
    }
}

POSITION CDocument::GetFirstViewPosition() const
{
    // A position is the index plus one.
    return m_viewList.empty() ? nullptr : reinterpret_cast<POSITION>(static_cast<uintptr_t>(1));
}

CView* CDocument::GetNextView(POSITION& rPosition) const
{
    // A null position wraps to the largest size_t here and is caught by the test below. With two
    // views, position 1 returns index 0 and becomes 2; position 2 returns index 1 and becomes
    // null.
    size_t nIndex = reinterpret_cast<uintptr_t>(rPosition) - 1;
    if (rPosition == nullptr || nIndex >= m_viewList.size())
    {
        rPosition = nullptr;
        return nullptr;
    }
    rPosition = nIndex + 1 < m_viewList.size() ? reinterpret_cast<POSITION>(static_cast<uintptr_t>(nIndex + 2)) : nullptr;
    return m_viewList[nIndex];
}

void CDocument::AddView(CView* pView)
{
    if (pView == nullptr || pView->m_pDocument != nullptr)
        return;
    m_viewList.push_back(pView);
    pView->m_pDocument = this;
    OnChangedViewList();
}

void CDocument::RemoveView(CView* pView)
{
    if (pView == nullptr || pView->m_pDocument != this)
        return;
    m_viewList.erase(std::remove(m_viewList.begin(), m_viewList.end(), pView), m_viewList.end());
    pView->m_pDocument = nullptr;
    OnChangedViewList();
}

void CDocument::OnChangedViewList()
{
    // The last view gone: an auto-deleting document closes.
    if (m_viewList.empty() && m_bAutoDelete)
    {
        OnCloseDocument();
        return;
    }
    UpdateFrameCounts();
}

void CDocument::UpdateAllViews(CView* pSender, LPARAM lHint, CObject* pHint)
{
    // A copy: a view may close itself while it updates.
    std::vector<CView*> views = m_viewList;
    for (CView* pView : views)
    {
        // Only the pointer's value is compared until it is found in the live list, so a view
        // removed since the copy is not called.
        if (pView != pSender && std::find(m_viewList.begin(), m_viewList.end(), pView) != m_viewList.end())
            pView->OnUpdate(pSender, lHint, pHint);
    }
}

void CDocument::UpdateFrameCounts()
{
    for (CView* pView : m_viewList)
    {
        CFrameWnd* pFrame = pView->GetParentFrame();
        if (pFrame != nullptr && pFrame->m_hWnd != nullptr)
            pFrame->OnUpdateFrameTitle(TRUE);
    }
}

BOOL CDocument::OnNewDocument()
{
    DeleteContents();
    m_strPathName.Empty();
    SetModifiedFlag(FALSE);
    return TRUE;
}

// The base document has no file format: opening or saving one says so and fails.
static BOOL NoFileFormat(LPCTSTR lpszPathName, LPCTSTR lpszDone)
{
    CString strMessage;
    strMessage.Format(_T("%s cannot be %s: this kind of document has no file format."),
                      lpszPathName != nullptr ? lpszPathName : _T(""), lpszDone);
    AfxMessageBox(strMessage, 0x30 /* MB_ICONEXCLAMATION */);
    return FALSE;
}

BOOL CDocument::OnOpenDocument(LPCTSTR lpszPathName)
{
    return NoFileFormat(lpszPathName, _T("opened"));
}

BOOL CDocument::OnSaveDocument(LPCTSTR lpszPathName)
{
    return NoFileFormat(lpszPathName, _T("saved"));
}

void CDocument::OnCloseDocument()
{
    // Frames first; the document must not delete itself while its views go.
    BOOL bAutoDelete = m_bAutoDelete;
    // Views leave through RemoveView while their frames are destroyed; with the flag still set,
    // the last one would make OnChangedViewList start a second close and delete the object inside
    // this loop.
    m_bAutoDelete = FALSE;
    while (!m_viewList.empty())
    {
        CView* pView = m_viewList.front();
        CFrameWnd* pFrame = pView->GetParentFrame();
        if (pFrame != nullptr)
        {
            PreCloseFrame(pFrame);
            pFrame->DestroyWindow();
        }
        else
        {
            pView->DestroyWindow();
        }
        // The address alone tells whether the view is still listed; removing it then lets the loop
        // move on and end.
        if (!m_viewList.empty() && m_viewList.front() == pView)
            RemoveView(pView);  // a view whose window did not go
    }
    m_bAutoDelete = bAutoDelete;
    // Called before the delete, because a virtual call from the base destructor would no longer
    // reach a derived override.
    DeleteContents();
    if (m_bAutoDelete)
        delete this;
}

BOOL CDocument::CanCloseFrame(CFrameWnd* pFrameArg)
{
    // Another frame still shows the document: nothing to ask.
    for (CView* pView : m_viewList)
    {
        CFrameWnd* pFrame = pView->GetParentFrame();
        if (pFrame != nullptr && pFrame != pFrameArg)
            return TRUE;
    }
    return SaveModified();
}

BOOL CDocument::SaveModified()
{
    if (!IsModified())
        return TRUE;
    CString strName = m_strPathName.IsEmpty() ? m_strTitle : m_strPathName;
    CString strPrompt;
    strPrompt.Format(_T("Save changes to %s?"), strName.GetString());
    switch (AfxMessageBox(strPrompt, 3 /* MB_YESNOCANCEL */ | 0x30 /* MB_ICONEXCLAMATION */))
    {
    case 2:  // IDCANCEL
        return FALSE;
    case 6:  // IDYES
        // A failed or cancelled save returns FALSE, which also stops OnFileClose, so the changes
        // stay in memory.
        return DoFileSave();
    default:  // IDNO
        return TRUE;
    }
}

BOOL CDocument::DoSave(LPCTSTR lpszPathName, BOOL bReplace)
{
    CString strNewName(lpszPathName != nullptr ? lpszPathName : _T(""));
    if (strNewName.IsEmpty())
    {
        // Ask for a name, starting from the current path (or the title).
        strNewName = m_strPathName.IsEmpty() ? m_strTitle : m_strPathName;
        CWinApp* pApp = AfxGetApp();
        if (pApp == nullptr || !pApp->DoPromptFileName(strNewName, 0, 0, FALSE, m_pDocTemplate))
            return FALSE;  // cancelled
    }
    CWaitCursor wait;
    if (!OnSaveDocument(strNewName))
        return FALSE;
    // The path changes only after the write succeeded. With bReplace FALSE the document keeps its
    // own path, as when saving a copy.
    if (bReplace)
        SetPathName(strNewName);
    return TRUE;
}

BOOL CDocument::DoFileSave()
{
    // DoSave copies the text before SetPathName rewrites m_strPathName, so a pointer into that
    // member can be passed.
    return DoSave(m_strPathName.IsEmpty() ? nullptr : m_strPathName.GetString());
}

BOOL CDocument::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    if (m_pDocTemplate != nullptr && m_pDocTemplate->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return FALSE;
}

void CDocument::OnFileClose()
{
    if (!SaveModified())
        return;
    OnCloseDocument();
}

void CDocument::OnFileSave()
{
    DoFileSave();
}

void CDocument::OnFileSaveAs()
{
    // A null path makes DoSave ask for a name even when the document already has one.
    DoSave(nullptr);
}

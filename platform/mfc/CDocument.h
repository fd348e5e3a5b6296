#pragma once

// CDocument: the data of a document with its views. UpdateAllViews tells every view (but
// the sender) of a change; the modified flag drives the "save changes?" question; closing
// the last view of an auto-deleting document deletes it. Commands a view does not handle
// come here, then go to the document's template.
// Ownership: made by its template, listed there; deletes itself on close when m_bAutoDelete.
// Borrows its views (they remove themselves when destroyed). Threads: [ui]. No locks.

#include "CCmdTarget.h"

#include <vector>

class CDocTemplate;
class CView;
class CFrameWnd;

class CDocument : public CCmdTarget
{
    DECLARE_DYNAMIC(CDocument)
public:
    CDocument() = default;
    ~CDocument() override;

    const CString& GetTitle() const { return m_strTitle; }
    virtual void SetTitle(LPCTSTR lpszTitle);
    const CString& GetPathName() const { return m_strPathName; }
    // The full path; the title becomes the file name; bAddToMRU puts it in the recent files.
    virtual void SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU = TRUE);
    void ClearPathName() { m_strPathName.Empty(); }
    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }
    virtual BOOL IsModified() { return m_bModified; }
    virtual void SetModifiedFlag(BOOL bModified = TRUE) { m_bModified = bModified; }

    // Views.
    virtual POSITION GetFirstViewPosition() const;
    virtual CView* GetNextView(POSITION& rPosition) const;
    void AddView(CView* pView);
    void RemoveView(CView* pView);
    // [ui] Calls OnUpdate of every view but pSender.
    void UpdateAllViews(CView* pSender, LPARAM lHint = 0, CObject* pHint = nullptr);
    // Recounts the frames that show this document and retitles them.
    virtual void UpdateFrameCounts();

    // Life cycle. [ui] may block (file access).
    virtual void DeleteContents() {}
    virtual BOOL OnNewDocument();
    // The archive-based defaults need CArchive: a document class overrides these to read and
    // write its file. The defaults fail with a message.
    virtual BOOL OnOpenDocument(LPCTSTR lpszPathName);
    virtual BOOL OnSaveDocument(LPCTSTR lpszPathName);
    // Closes every frame showing the document, then the document itself.
    virtual void OnCloseDocument();
    virtual BOOL CanCloseFrame(CFrameWnd* pFrame);
    // Asks to save a modified document: FALSE when the user cancelled or saving failed.
    virtual BOOL SaveModified();
    virtual void PreCloseFrame(CFrameWnd*) {}
    // Saves under lpszPathName (nullptr: a name the user gives through the application's
    // DoPromptFileName, starting from the current path). bReplace makes it the document's path.
    // FALSE when cancelled or saving failed.
    virtual BOOL DoSave(LPCTSTR lpszPathName, BOOL bReplace = TRUE);
    virtual BOOL DoFileSave();
    virtual void OnChangedViewList();
    virtual void OnIdle() {}

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    BOOL m_bAutoDelete = TRUE;  // deleted when its last view goes
    BOOL m_bEmbedded = FALSE;

    afx_msg void OnFileClose();
    afx_msg void OnFileSave();
    afx_msg void OnFileSaveAs();

protected:
    CString m_strTitle;
    CString m_strPathName;
    CDocTemplate* m_pDocTemplate = nullptr;
    std::vector<CView*> m_viewList;
    BOOL m_bModified = FALSE;

    friend class CDocTemplate;
    DECLARE_MESSAGE_MAP()
};

/*
 * Builds documents and their frames from runtime classes and runs match, save, close and idle work
 * over the documents a template holds. The base class reaches those documents through
 * GetFirstDocPosition and GetNextDoc, so this work does not depend on how a derived template
 * stores them. In the single-document template OpenDocumentFile drives the rest: it takes the held
 * document or makes one, finds or makes a frame, loads or starts the contents and ends with the
 * initial update. These steps share m_pOnlyDoc, which must be null before another document is
 * added.
 */
#include "CDocTemplate.h"

#include "AfxMessageBox.h"
#include "AfxRes.h"
#include "CCreateContext.h"
#include "CDocument.h"
#include "CFrameWnd.h"
#include "CView.h"
#include "CWaitCursor.h"
#include "CWinApp.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CSingleDocTemplate, CDocTemplate)

CDocTemplate::CDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                           CRuntimeClass* pViewClass)
    : m_nIDResource(nIDResource), m_pDocClass(pDocClass), m_pFrameClass(pFrameClass), m_pViewClass(pViewClass)
{
}

void CDocTemplate::LoadTemplate()
{
    // Strings already present are kept, so a second call neither reloads nor overwrites them. Id 0
    // means there is no resource to read.
    if (m_strDocStrings.IsEmpty() && m_nIDResource != 0)
        m_strDocStrings.LoadString(m_nIDResource);
}

void CDocTemplate::AddDocument(CDocument* pDoc)
{
    // The base sets only the back pointer; a derived template overrides this to record the
    // document as well.
    pDoc->m_pDocTemplate = this;
}

void CDocTemplate::RemoveDocument(CDocument* pDoc)
{
    pDoc->m_pDocTemplate = nullptr;
}

BOOL CDocTemplate::GetDocString(CString& rString, DocStringIndex index) const
{
    // The enum value is the zero-based field number: with "\nNotes\n", docName (1) gives "Notes"
    // and windowTitle (0) gives an empty string.
    return AfxExtractSubString(rString, m_strDocStrings, static_cast<int>(index));
}

// Answers from strongest to weakest: a document already open under this path, then a matching
// extension, then a foreign file. It does not answer noAttempt, so an unknown extension is still
// accepted.
CDocTemplate::Confidence CDocTemplate::MatchDocType(LPCTSTR lpszPathName, CDocument*& rpDocMatch)
{
    rpDocMatch = nullptr;
    CString strPath(lpszPathName);
    POSITION pos = GetFirstDocPosition();
    while (pos != nullptr)
    {
        CDocument* pDoc = GetNextDoc(pos);
        if (pDoc->GetPathName().CompareNoCase(strPath) == 0)
        {
            rpDocMatch = pDoc;
            return yesAlreadyOpen;
        }
    }
    CString strFilterExt;
    if (GetDocString(strFilterExt, filterExt) && !strFilterExt.IsEmpty())
    {
        int nDot = strPath.ReverseFind('.');
        // Mid keeps the dot, so the filter string must hold it too: "plan.txt" yields ".txt" and
        // matches ".TXT", but not "txt".
        if (nDot >= 0 && strPath.Mid(nDot).CompareNoCase(strFilterExt) == 0)
            return yesAttemptNative;
    }
    return yesAttemptForeign;
}

CDocument* CDocTemplate::CreateNewDocument()
{
    if (m_pDocClass == nullptr)
        return nullptr;
    CObject* pObject = m_pDocClass->CreateObject();
    // The kind check makes the static_cast below valid; an object of another class is deleted, and
    // deleting null does nothing.
    if (pObject == nullptr || !pObject->IsKindOf(RUNTIME_CLASS(CDocument)))
    {
        delete pObject;
        return nullptr;
    }
    CDocument* pDocument = static_cast<CDocument*>(pObject);
    // The call is virtual, so a derived template has recorded the document before the caller sees
    // it.
    AddDocument(pDocument);
    return pDocument;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther)
{
    // The context travels through LoadFrame, so that the view can be made and joined to pDoc while
    // the frame is being created.
    CCreateContext context;
    context.m_pCurrentFrame = pOther;
    context.m_pCurrentDoc = pDoc;
    context.m_pNewViewClass = m_pViewClass;
    context.m_pNewDocTemplate = this;
    if (m_pFrameClass == nullptr)
        return nullptr;
    CObject* pObject = m_pFrameClass->CreateObject();
    if (pObject == nullptr || !pObject->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
    {
        delete pObject;
        return nullptr;
    }
    CFrameWnd* pFrame = static_cast<CFrameWnd*>(pObject);
    // A frame that fails to load has deleted itself (PostNcDestroy).
    if (!pFrame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context))
        return nullptr;
    return pFrame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible)
{
    pFrame->InitialUpdateFrame(pDoc, bMakeVisible);
}

BOOL CDocTemplate::SaveAllModified()
{
    POSITION pos = GetFirstDocPosition();
    while (pos != nullptr)
    {
        CDocument* pDoc = GetNextDoc(pos);
        // Stops at the first refusal; documents earlier in the walk may already have been saved by
        // then.
        if (!pDoc->SaveModified())
            return FALSE;
    }
    return TRUE;
}

void CDocTemplate::CloseAllDocuments(BOOL)
{
    for (;;)
    {
        // The walk restarts each time because closing may delete the document, which would leave
        // an older position stale.
        POSITION pos = GetFirstDocPosition();
        if (pos == nullptr)
            break;
        CDocument* pDoc = GetNextDoc(pos);
        pDoc->OnCloseDocument();
        // A document that is still listed (it does not delete itself) stops the loop.
        pos = GetFirstDocPosition();
        // Here pDoc is only compared, not followed, since it may have been deleted.
        if (pos != nullptr && GetNextDoc(pos) == pDoc)
            break;
    }
}

void CDocTemplate::OnIdle()
{
    POSITION pos = GetFirstDocPosition();
    while (pos != nullptr)
        GetNextDoc(pos)->OnIdle();
}

// The single-document template.

CSingleDocTemplate::CSingleDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                                       CRuntimeClass* pViewClass)
    : CDocTemplate(nIDResource, pDocClass, pFrameClass, pViewClass)
{
}

CSingleDocTemplate::~CSingleDocTemplate()
{
    if (m_pOnlyDoc != nullptr)
    {
        // The document outlives its frame only at shut-down: it goes with the template.
        CDocument* pDoc = m_pOnlyDoc;
        // Clears the back pointer and m_pOnlyDoc first, so the dying document no longer refers to
        // a template that is itself being destroyed.
        RemoveDocument(pDoc);
        delete pDoc;
    }
}

void CSingleDocTemplate::AddDocument(CDocument* pDoc)
{
    ASSERT(m_pOnlyDoc == nullptr);
    CDocTemplate::AddDocument(pDoc);
    m_pOnlyDoc = pDoc;
}

void CSingleDocTemplate::RemoveDocument(CDocument* pDoc)
{
    // A document that is not the held one is ignored, and its back pointer stays as it is.
    if (m_pOnlyDoc != pDoc)
        return;
    CDocTemplate::RemoveDocument(pDoc);
    m_pOnlyDoc = nullptr;
}

POSITION CSingleDocTemplate::GetFirstDocPosition() const
{
    // BEFORE_START_POSITION is a marker for "one document to come", not the address of a list
    // node.
    return m_pOnlyDoc == nullptr ? nullptr : BEFORE_START_POSITION;
}

CDocument* CSingleDocTemplate::GetNextDoc(POSITION& rPos) const
{
    CDocument* pDoc = nullptr;
    if (rPos == BEFORE_START_POSITION)
        pDoc = m_pOnlyDoc;
    // One step ends the walk, whatever position came in.
    rPos = nullptr;
    return pDoc;
}

void CSingleDocTemplate::SetDefaultTitle(CDocument* pDocument)
{
    CString strDocName;
    if (!GetDocString(strDocName, docName) || strDocName.IsEmpty())
    {
        if (!strDocName.LoadString(AFX_IDS_UNTITLED))
            strDocName = _T("Untitled");
    }
    pDocument->SetTitle(strDocName);
}

CDocument* CSingleDocTemplate::OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible)
{
    CDocument* pDocument = nullptr;
    CFrameWnd* pFrame = nullptr;
    BOOL bCreated = FALSE;
    if (m_pOnlyDoc != nullptr)
    {
        // One document at a time: the current one is reused after saving its changes.
        pDocument = m_pOnlyDoc;
        // A refused save leaves the current document, its frame and its contents untouched.
        if (!pDocument->SaveModified())
            return nullptr;
        CWnd* pMainWnd = AfxGetMainWnd();
        // If the main window is not a frame, pFrame stays null and a new frame is made for the
        // reused document.
        if (pMainWnd != nullptr && pMainWnd->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
            pFrame = static_cast<CFrameWnd*>(pMainWnd);
    }
    else
    {
        pDocument = CreateNewDocument();
        bCreated = TRUE;
    }
    if (pDocument == nullptr)
        return nullptr;

    if (pFrame == nullptr)
    {
        // The document must survive a frame that fails half-way.
        BOOL bAutoDelete = pDocument->m_bAutoDelete;
        // With automatic deletion on, the failing frame's last view could delete the document, and
        // the delete below would then free it a second time.
        pDocument->m_bAutoDelete = FALSE;
        pFrame = CreateNewFrame(pDocument, nullptr);
        pDocument->m_bAutoDelete = bAutoDelete;
        if (pFrame == nullptr)
        {
            if (bCreated)
                delete pDocument;
            return nullptr;
        }
    }

    if (lpszPathName == nullptr)
    {
        SetDefaultTitle(pDocument);
        if (!bMakeVisible)
            pDocument->m_bEmbedded = TRUE;
        if (!pDocument->OnNewDocument())
        {
            if (bCreated)
                pFrame->DestroyWindow();
            return nullptr;
        }
    }
    else
    {
        CWaitCursor wait;
        BOOL bWasModified = pDocument->IsModified();
        // Cleared so that after a failed load IsModified tells whether the load touched the
        // contents; the earlier value waits in bWasModified.
        pDocument->SetModifiedFlag(FALSE);
        if (!pDocument->OnOpenDocument(lpszPathName))
        {
            if (bCreated)
            {
                pFrame->DestroyWindow();
            }
            else if (!pDocument->IsModified())
            {
                // The old contents are intact.
                pDocument->SetModifiedFlag(bWasModified);
            }
            else
            {
                // The failed load changed the old contents: start a clean new document
                // rather than show damaged data as if it were the old one.
                SetDefaultTitle(pDocument);
                // The caller still gets nullptr, even when the fresh document starts well, because
                // the requested file was not opened.
                if (!pDocument->OnNewDocument())
                    pFrame->DestroyWindow();
            }
            return nullptr;
        }
        pDocument->SetPathName(lpszPathName);
    }

    CWinThread* pThread = AfxGetThread();
    // The first frame becomes the main window, which is where the next call looks for a frame to
    // reuse. This comes before the initial update, so views can already find it.
    if (bCreated && pThread != nullptr && pThread->m_pMainWnd == nullptr)
        pThread->m_pMainWnd = pFrame;
    InitialUpdateFrame(pFrame, pDocument, bMakeVisible);
    return pDocument;
}

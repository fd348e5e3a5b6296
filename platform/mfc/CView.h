#pragma once

// CView: a window that shows a document. Made by its frame through dynamic creation (the
// frame's CCreateContext names the class and the document), it adds itself to the document
// and paints through OnDraw. Commands it does not handle go on to its document.
// Ownership: owned by its window: deletes itself in PostNcDestroy. Borrows its document.
// Threads: [ui]. No locks.

#include "AfxOleTypes.h"
#include "CWnd.h"

class COleDataObject;
class CDocument;
class CFrameWnd;
class CPrintInfo;

#define AFX_WS_DEFAULT_VIEW (WS_CHILD | WS_VISIBLE | WS_BORDER)

class CView : public CWnd
{
    DECLARE_DYNAMIC(CView)
public:
    ~CView() override;

    CDocument* GetDocument() const { return m_pDocument; }
    virtual BOOL IsSelected(const CObject*) const { return FALSE; }

    // [ui] Drawing: OnPaint prepares the DC (OnPrepareDC) and calls OnDraw.
    virtual void OnDraw(CDC* pDC) = 0;
    virtual void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr);
    // The first update after the frame is made (WM_INITIALUPDATE): OnUpdate(nullptr, 0, nullptr).
    virtual void OnInitialUpdate();
    // The document changed: repaints everything unless overridden.
    virtual void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint);
    virtual void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView);
    virtual void OnActivateFrame(UINT, CFrameWnd*) {}

    // [ui] Drag and drop over the view, through a COleDropTarget registered for it (points in
    // client coordinates). The defaults accept nothing; OnDropEx's -1 lets OnDrop decide.
    virtual DROPEFFECT OnDragEnter(COleDataObject*, DWORD, CPoint) { return DROPEFFECT_NONE; }
    virtual DROPEFFECT OnDragOver(COleDataObject*, DWORD, CPoint) { return DROPEFFECT_NONE; }
    virtual void OnDragLeave() {}
    virtual BOOL OnDrop(COleDataObject*, DROPEFFECT, CPoint) { return FALSE; }
    virtual DROPEFFECT OnDropEx(COleDataObject*, DROPEFFECT, DROPEFFECT, CPoint) { return static_cast<DROPEFFECT>(-1); }
    virtual DROPEFFECT OnDragScroll(DWORD, CPoint) { return DROPEFFECT_NONE; }

    // [ui] Scrolls the view by the codes (low byte the horizontal SB_ code, high byte the
    // vertical one, 0xFF for none), as a splitter asks when one of its panes scrolls. The
    // default hands each code to the view's own WM_HSCROLL / WM_VSCROLL handling, with its
    // scroll bar; TRUE when a code was handed on.
    virtual BOOL OnScroll(UINT nScrollCode, UINT nPos, BOOL bDoScroll = TRUE);
    // [ui] Scrolls by a distance in pixels; the default scrolls nothing (FALSE).
    virtual BOOL OnScrollBy(CSize sizeScroll, BOOL bDoScroll = TRUE);
    // A pane of a splitter with shared scroll bars scrolls through them.
    CScrollBar* GetScrollBarCtrl(int nBar) const override;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    void PostNcDestroy() override;

    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message);

protected:
    CView() = default;

    CDocument* m_pDocument = nullptr;

    friend class CDocument;
    DECLARE_MESSAGE_MAP()
};

#pragma once

// CViewBar: a resizable docking bar hosting an ordinary document view in a small frame of its
// own, so that views can float, dock and be resized like tool windows while they take part in
// the document/view machinery. CSplitterViewBar hosts a static splitter instead (in a
// CSplitBarFrame, whose client creation does nothing). The hosted views send the bar
// "vb_toggledocking" and "vb_startdragging" (lParam: a client point of the bar) to dock, float
// or drag it from their own caption areas; a floating bar ignores both.
// COurDockState is the dock state over the whole virtual screen; CEmptyView a blank view.
// Ownership: a member of the main frame; the hosted frame deletes itself with its window.
// Threads: [ui].

#include "AfxWin.h"
#include "CSizingControlBar.h"

// The registered messages the hosted views send their bar.
extern const UINT g_uViewBarToggleDockingMsg;
extern const UINT g_uViewBarStartDraggingMsg;

class CViewBar : public CSizingControlBarCF
{
    DECLARE_DYNAMIC(CViewBar)
public:
    CViewBar();
    ~CViewBar() override;

    // [ui] The bar as child nID of pParent hosting a view of pViewClass; pContext copied, or the
    // main window's active document and the main window when null.
    virtual BOOL Create(CWnd* pParent, CRuntimeClass* pViewClass, CCreateContext* pContext, LPCTSTR lpszTitle,
                        DWORD dwStyle, UINT nID);
    using CSizingControlBarCF::Create;

    void InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible);
    CFrameWnd* GetHostedFrame() const { return m_pFrame; }
    const CCreateContext& GetContext() const { return m_context; }

    // The kit's bars drag with the program's tracker.
    CDockContext* CreateDockContext() override;

protected:
    explicit CViewBar(CRuntimeClass* pFrameClass);

    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message);
    afx_msg LRESULT OnToggleDocking(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnStartDragging(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

    CFrameWnd* m_pFrame = nullptr;
    BOOL m_bFrameCreated = FALSE;  // the frame's window was asked for: it owns itself
    CCreateContext m_context;
};

// The frame a splitter view bar hosts: its client creation makes nothing.
class CSplitBarFrame : public CFrameWnd
{
    DECLARE_DYNCREATE(CSplitBarFrame)
public:
    CSplitBarFrame() = default;

protected:
    BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext) override;
};

class CSplitterViewBar : public CViewBar
{
    DECLARE_DYNAMIC(CSplitterViewBar)
public:
    CSplitterViewBar();

    // [ui] The bar, then the static splitter of nRows x nCols in its frame, then the view in
    // pane (0, 0). TRUE only when all three succeed.
    virtual BOOL Create(CWnd* pParent, CRuntimeClass* pViewClass, int nRows, int nCols, CCreateContext* pContext,
                        LPCTSTR lpszTitle, DWORD dwStyle, UINT nID);
    using CViewBar::Create;

    CSplitterWnd m_wndSplitter;
};

// The dock state over the whole virtual screen, so bar positions on any monitor survive.
class COurDockState : public CDockState
{
public:
    COurDockState();
};

// A view that draws nothing and erases nothing; so the document's updates (the UI tick's too)
// give it nothing to paint again.
class CEmptyView : public CView
{
    DECLARE_DYNCREATE(CEmptyView)
public:
    CEmptyView() = default;
    void OnDraw(CDC*) override {}
    // [ui] never blocks. Nothing: what the view shows never changes.
    void OnUpdate(CView*, LPARAM, CObject*) override {}

protected:
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()
};

#pragma once

// CBaseStripView: the view that stacks control-hosting strips (CNWHostStrip) as rows from top to
// bottom beside the arrangement's lanes: it scrolls and zooms them with a vertical scroll manager
// shared with the lanes, highlights one row, lets the user drag a row to another place, routes
// the keyboard's edit commands to the active strip's controls, and takes part in the program's
// edit-focus cycling. The bus view and the track view derive from it.
// Ownership: made by the splitter through dynamic creation; deletes itself with its window; owns
//   its strips.
// Threads: [ui] only; no lock.

#include "AfxWin.h"
#include "CArrangeFramePane.h"
#include "CEditContextTarget.h"

#include <vector>

class CMidiDoc;
class CNWHostStrip;
class CVScrollMgr;

class CBaseStripView : public CView, public CEditContextTarget, public CArrangeFramePane
{
    DECLARE_DYNCREATE(CBaseStripView)
public:
    // Drag states.
    enum : int
    {
        kDragIdle = 0,
        kDragStarted = 1,
        kDragMoved = 2,
    };

    CBaseStripView() = default;
    ~CBaseStripView() override;

    // Virtual operations of the strip views.
    // [ui] Lets only the given strip show its focused control; the base does nothing.
    virtual void ShowFocusInStrip(CNWHostStrip*) {}
    // [ui] The rows' scroll manager: one shared by all base views (rows of 10 pixels).
    virtual CVScrollMgr* GetScrollMgr();
    // [ui] Starts dragging the row (a track's strip): the cursor, the capture, the highlight.
    virtual void BeginStripDrag(int nRow);
    // [ui] Makes the strips; the base makes none.
    virtual void CreateStrips() {}
    virtual void DestroyAllStrips();
    virtual void DestroyStrip(CNWHostStrip* pStrip);
    // [ui] Places every row at its scrolled position, as wide as given; 0.
    virtual int LayoutStrips(int nWidth, int nHeight);
    virtual int LayoutToClient();
    // [ui] The number of rows the scroll manager scrolls; the base has none.
    virtual int GetStripCount() { return 0; }
    // [ui] The hint to every strip in order; the last answer (the hint without strips).
    virtual int BroadcastHint(int nHint);
    // [ui] The row at a client y.
    virtual int StripIndexFromY(int y);
    // [ui] The active container's strip and row: E_NOTIMPL in the base.
    virtual HRESULT GetActiveStrip(CNWHostStrip** ppStrip, int* pnRow);
    // [ui] Moves a dragged row: E_NOTIMPL in the base.
    virtual HRESULT MoveStrip(int, int) { return E_NOTIMPL; }
    // [ui] Scrolls the least that shows the row.
    virtual void EnsureStripVisible(int nRow);
    virtual void SetDragSource(int nRow) { m_nDragSource = nRow; }
    // [ui] Moves the highlight to the row (-1: none).
    virtual void SelectStrip(int nRow);

    // [ui] The wheel at a screen point: one row a notch; 0 when the point is outside the view.
    int HandleMouseWheel(UINT nFlags, short zDelta, CPoint ptScreen);
    // [ui] The edit commands of the keyboard (arrows, +, -, Enter, [, ], N, T); whether handled.
    BOOL OnEditCommandBase(UINT nID);

    const std::vector<CNWHostStrip*>& GetStrips() const { return m_strips; }
    int GetSelectedRow() const { return m_nSelectedRow; }
    int GetDragState() const { return m_nDragState; }
    // [ui] Whether the view sits in the application's main frame.
    BOOL HasMainFrame() const { return m_bMainFrame; }
    // [ui] The project model of the view's document; null without a document or a model.
    CMidiDoc* GetModel() const;
    // [ui] Whether this view holds the document's edit focus.
    BOOL IsActiveEditTarget();
    // [ui] This view takes the document's edit focus.
    void TakeEditFocus();
    // [ui] Makes the kind (a CClipboard target kind) the program clipboard's paste target, as
    // a press in a strip view or one of its strips does; nothing without a clipboard.
    static void SetClipboardTarget(CMidiDoc* pModel, int nKind);
    // [ui] Pastes the program clipboard at the transport's play position (0 before the
    // start); whether something was pasted.
    BOOL PasteAtPlayPosition();

    // The edit target.
    int OnUpdateEditCommand(UINT, CCmdUI*) override { return 0; }
    int OnEditCommand(UINT nID) override { return OnEditCommandBase(nID); }
    void OnActivateEditTarget() override;
    void OnDeactivateEditTarget() override;
    void CloseEditTarget() override {}
    int IsEditTargetVisible() override;
    int CanCloseEditTarget() override { return 0; }

    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;

protected:
    void OnDraw(CDC* pDC) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    // [ui] The window class's name ("CBaseStripView", "CBusView", ...).
    virtual LPCTSTR GetWindowClassName() const { return u"CBaseStripView"; }
    // [ui] The first visible row of the scroll manager.
    int GetFirstRow();
    // [ui] The thumb-track scroll to the row (clamped by the manager); the rows laid out again.
    void ScrollToRow(int nRow);
    // [ui] Leaves the scroll manager the view joined (a manager outlives the views it scrolls).
    void UnlinkScrollMgr();

    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    afx_msg void OnContextMenu(CWnd*, CPoint) {}
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

    int m_nDragState = kDragIdle;
    int m_nDragSource = -1;
    int m_nSelectedRow = -1;
    short m_nDraggedMasterId = -1;
    BOOL m_bMainFrame = FALSE;
    CVScrollMgr* m_pLinkedMgr = nullptr;   // the manager the view joined (borrowed); left on destroy
    std::vector<CNWHostStrip*> m_strips;   // owned, top to bottom
    CPoint m_ptPress;
};

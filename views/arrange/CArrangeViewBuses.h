#pragma once

// CArrangeViewBuses: the arrangement's bus lanes (row 2, column 2) in the main window's
// arrangement splitter: one lane per aux bus in the document's order, one for the main bus and,
// last, the tempo lane. Bus lanes hold no pattern instances, only their bus's automation
// envelopes (drawn and painted by the lane base and the automation tool); the tempo lane shows
// the song's tempo map as a translucent step area with a tempo scale and is painted by the
// tempo tool, which the view owns and hands the tempo lane's mouse to itself. Delete removes
// the selected bus automation as one command. The view scrolls the arrangement column's time
// axis from its horizontal bar and keeps the groove matrix's bus pane in step with its rows.
// Select All and the process commands (Retrograde, Quantize, Groove Quantize, Slide) work on
// the bus automation.
// A right click on a bus lane offers the edit items and the lane's reassignment to another
// parameter. Patterns are never dropped on the bus lanes.
// Ownership: made by the splitter through dynamic creation; deletes itself with its window; it
// owns its tempo tool.
// Threads: [ui].

#include "CArrangeViewBase.h"
#include "CGdiObject.h"
#include "CTempoToolHandler.h"

#include <vector>

class CTempoTool;

class CArrangeViewBuses : public CArrangeViewBase, public CTempoToolHandler
{
    DECLARE_DYNCREATE(CArrangeViewBuses)
public:
    // The tempo lane's scale: 8 to 1000 BPM (x 100).
    static constexpr int kMinTempo = 800;
    static constexpr int kDefaultZoom = 100000;
    static constexpr int kScaleCount = 11;
    static const float s_scale[kScaleCount];
    static constexpr UINT kIdsDeleteAutomation = 16989;
    // The context menu's own items are base + 1 (Cut) to base + 4 (Delete); every id below the
    // base is a parameter of the reassignment popup.
    static constexpr UINT kMenuBase = 0x50000000;

    CArrangeViewBuses();
    ~CArrangeViewBuses() override;

    // [ui] Whether the lanes are set up: the frame's managers and a model are there.
    BOOL IsSetUp();
    // [ui] The screen rows of the active bus's lane, clipped to the client area; FALSE when the
    // active container is not a bus or nothing of its lane shows.
    BOOL GetSelectedLaneSpan(int* pTop, int* pBottom);

    // The lanes. [ui]
    int GetTempoLaneIndex();
    BOOL IsTempoLane(int nLane) { return nLane == GetTempoLaneIndex(); }
    BOOL IsPointInTempoLane(CPoint pt);
    int GetTempoZoom();
    CTempoTool* GetTempoTool() const { return m_pTempoTool; }

    // The lane base's operations.
    void GetAutomationRect(CRect* pRect, int nLane) override;
    int GetLaneCount() override;
    int GetScrollRowCount() override;
    short GetLaneContainerId(int nLane) override;
    int GetContainerLane(short nId) override;
    HRESULT CollectSelectedAutomation(std::vector<CMidiDoc::CSelectedAutomation>* pList) override;
    CPatternInstance* GetInstanceAtPoint(CPoint) override { return nullptr; }
    HRESULT CollectInstancesAtPoint(CPoint, UINT, std::vector<CPatternInstance*>*) override { return 1; }
    BOOL IsAutomationShown(int) override { return FALSE; }
    BOOL HasAutomationArea(int nLane) override { return GetLaneContainerId(nLane) != -1; }
    CVScrollMgr* GetRowScrollManager() override;
    BOOL CanDropOnContainer(short) override { return FALSE; }
    int GetClipboardKind() const override;

    // [ui] Selects the bus automation events shown inside the rectangle (toggling against the
    // previous rectangle with bToggle); events of other kinds and lanes keep their selection.
    int SetLassoRect(BOOL bOn, const RECT* pRect, BOOL bToggle) override;

    // The tempo lane's drawing. [ui]
    void DrawTempoLane(CDC* pDC);
    void DrawTempoCurve(CDC* pDC, const CTempoMap& map, COLORREF crColor);
    void DrawTempoGridLine(CDC* pDC, const CRect& rcLane, int nLabelWidth, int nLabelHeight, int nTempo, int nSpacing);
    void DrawTempoScale(CDC* pDC);

    // CTempoToolHandler.
    int YToTempo(int y) override;
    int TempoToY(int nTempo) override;
    void GetTempoLaneRect(RECT* pRect) override;
    int ClampTempo(int nTempo) override;
    LONG SnapTempoTime(LONG lTick, int nMode) override;
    void SetTempoLinePreview(int nLane, BOOL bOn, int x1, int y1, int x2, int y2) override;
    LONG GetGridTicksAt(LONG lTick) override { return CArrangeViewBase::GetGridTicksAt(lTick); }
    void InvalidateTempoLane(BOOL bErase) override;

    // The edit target.
    int OnUpdateEditCommand(UINT nId, CCmdUI* pCmdUI) override;
    int OnEditCommand(UINT nId) override;
    // [ui] Deletes the selected bus automation as one command; with none, cancels the tool
    // action in progress. 1 when handled.
    HRESULT DeleteSelectedAutomation();

    void OnInitialUpdate() override;
    void OnDraw(CDC* pDC) override;

protected:
    // [ui] Whether the tempo tool takes a message at the point.
    BOOL TempoToolTakes(CPoint pt);

    afx_msg void OnDestroy();
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint point);
    DECLARE_MESSAGE_MAP()

    CTempoTool* m_pTempoTool = nullptr;  // owned
    CPen m_scalePen;
    BOOL m_bTempoHover = FALSE;
    // The tempo areas of the paint in progress, kept between paints for their storage.
    std::vector<RECT> m_tempoAreas;

    // The row zoom, top lane and height seen at the last paint (for every bus view).
    static int s_nLastZoom;
    static int s_nLastTop;
    static int s_nLastHeight;
};

#pragma once

// CNWHostStrip: the base of the mixer strips (bus, main, tempo and track strips): a child window
// that hosts windowless controls. It turns the window's mouse messages into the control protocol
// (capture, focus, hot tracking, tooltips), answers the site's host operations, and adds what
// every strip shares: its row index and highlight given by its strip view, its document, the
// reaction to document hints, the parameter controls (their values read from the container's
// parameter set, each gesture edited through it with the begin / set / end protocol as one
// undoable step that marks the document modified, a pan control that edits the width for a
// gesture started with Ctrl held), the remote-control and latch menu of a parameter control, the
// menu choosing the parameter of the container's automation lane, the marker at its left edge
// while the track inspector is open, and the meters' colours.
// Ownership: made and owned by its strip view (CBaseStripView); the site (and with it every
//   control, the tooltip and the mouse tip) and the drop target go with the strip; the document
//   is borrowed.
// Threads: [ui] only; no lock.

#include "AfxWin.h"
#include "CNWWindowHost.h"
#include "CNWDropTarget.h"

class CBitmapDropDownCtrl;
class CControlParamSet;
class CMidiDoc;
class CNWMeterCtrl;

class CNWHostStrip : public CNWWindowHost<CWnd>
{
public:
    // The insets by which every strip deflates its client area before it draws its background
    // and places its controls.
    static constexpr int kMarginLeft = 5;
    static constexpr int kMarginTop = 1;
    static constexpr int kMarginRight = 4;
    static constexpr int kMarginBottom = 1;
    // The main window's message that refreshes every view with the hint in wParam.
    static constexpr UINT kMsgUpdateViews = WM_APP + 7;

    explicit CNWHostStrip(CDocument* pDocument);
    ~CNWHostStrip() override;

    // Virtual operations of the strips.
    // [ui] Stores the row index.
    virtual void SetStripIndex(int nIndex);
    // [ui] Reacts to a document hint (bit flags); the base does nothing and answers 0.
    virtual int OnUpdateHint(int nHint);
    // [ui] A double click: the control under the point takes the focus and gets the double
    // click; whether a control was hit.
    virtual BOOL OnLButtonDblClk(UINT nFlags, CPoint point);
    // [ui] Stores the flag; a change repaints the whole strip.
    virtual void SetHighlight(BOOL bOn);
    // [ui] The tooltip's text: the control's display text, at most 79 characters.
    virtual BOOL OnToolTipNeedText(UINT nId, NMHDR* pNMHDR, LRESULT* pResult);
    // [ui] Brings the controls' values up to date; the base does nothing.
    virtual void RefreshControls() {}
    // [ui] The parameter set of the strip's container (borrowed); null when none.
    virtual CControlParamSet* GetParamSet() = 0;
    // [ui] The strip's own context menu at a screen point.
    virtual void OnStripContextMenu(UINT nFlags, POINT* pScreenPoint) = 0;
    // [ui] Lets the user choose the parameter the container's automation lane shows: E_FAIL
    // without a project model or automation pattern, S_FALSE when nothing was chosen, S_OK.
    virtual HRESULT ShowLaneParamMenu(CNWControl* pControl, CMenu* pMenu);
    // [ui] Appends "MIDI Remote Control..." (1) and "Latch %s in "%s"" (2) for a parameter
    // control; how far it went (0 nothing or no container, 1 no edit target, 2 both items).
    virtual int BuildRemoteControlMenu(CNWControl* pControl, CMenu* pMenu);
    // [ui] Carries out command 1 (the remote-control learn) or 2 (latch the control's value).
    virtual int OnControlMenuCommand(int nCommand, CNWControl* pControl);
    // [ui] The 16-bit id of the strip's container; -1 for none.
    virtual short GetContainerId() { return -1; }
    // [ui] Whether the strip's container is the document's active container.
    virtual BOOL IsActiveContainer() = 0;
    // [ui] A value control of a parameter of the strip's container (its user id is the handle,
    // -1 while unbound); the base has none.
    virtual BOOL IsParamControl(CNWControl*) const { return FALSE; }
    // [ui] The set the parameter controls' values and edit states are read from (borrowed): the
    // container's own (GetParamSet) unless the strip says otherwise.
    virtual CControlParamSet* GetParamValueSet() { return GetParamSet(); }
    // [ui] The pan control and the width control it turns into for a gesture that started with
    // Ctrl held; null (the base) for a strip without them.
    virtual CNWControl* GetPanControl() { return nullptr; }
    virtual CNWControl* GetWidthControl() { return nullptr; }

    // [ui] The site's context menu of a control: the parameter items appended, the menu run
    // below the control (or at its press point), the choice carried out; its result.
    int SiteContextMenu(CNWControl* pControl, CMenu* pMenu);
    // [ui] The meters' four colours: 17, 18, 19, 20 for the selected look, else 21 to 24.
    static void SetMeterColors(CNWMeterCtrl* pMeter, BOOL bSelected);
    // [ui] The colour record of the strips' parameter controls and buttons.
    static NWAppearance StripColors();
    // [ui] A level meter's first look: the strip colours' frame and style without the face
    // parts, then the unselected meter colours.
    static void InitMeterLook(CNWMeterCtrl* pMeter, const NWAppearance& colors);
    // [ui] The look of the drop-down naming the parameter of the container's automation lane:
    // every colour and the text inset set, stretched in three parts.
    static void InitLaneLook(CBitmapDropDownCtrl* pLane);
    // [ui] The small triangle at the left edge, drawn without a main frame or while the track
    // inspector is open.
    void PaintSelectionMarker(CDC* pDC);
    // [ui] The client area deflated by the margins (normalised and clipped when inverted).
    CRect GetDeflatedClient();

    int GetStripIndex() const { return m_nStripIndex; }
    BOOL GetHighlight() const { return m_bHighlight; }
    CDocument* GetDocument() const { return m_pDocument; }
    // [ui] The project model of the strip's document; null without a document or a model.
    CMidiDoc* GetModel() const;

    // The site's host operations.
    void LayoutControls() override {}
    int GetHostState() override { return -1; }
    int GetIndex() override { return -1; }
    BOOL EditControlValue(CNWControl*, UINT, int*) override { return FALSE; }
    void OnControlContextMenu(CNWControl* pControl, UINT nFlags, CMenu* pMenu) override;
    // The parameter controls' edit protocol, through the container's set (GetParamSet): a press
    // begins an edit of the control's handle, each value is applied, the release ends the edit
    // (one undoable step; the document is modified when the value changed, since the project
    // saves it). Other controls are the strip's own.
    void OnBeginEdit(CNWControl* pControl) override;
    void OnValueChanged(CNWControl* pControl) override;
    void OnEndEdit(CNWControl* pControl) override;
    // The control at an id or point; the width control in place of the pan control for a
    // gesture started with Ctrl held (Ctrl read again while the strip has no capture).
    CNWControl* ControlFromId(int nId) override;
    CNWControl* ControlFromPoint(POINT pt) override;

    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    // [ui] A strip lays its controls and background out over its whole width and height: its
    // class repaints all of it after a size change (CS_HREDRAW, CS_VREDRAW).
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnContextMenu(CWnd*, CPoint) {}
    afx_msg void OnCaptureChanged(CWnd* pWnd);
    DECLARE_MESSAGE_MAP()

    // [ui] Marks the document modified (a change the project saves).
    void SetDocumentModified();
    // [ui] The site's recalculation, then every control brought up to date (the recalculation
    // does not ask the host for the values).
    void RecalcAndRead();
    // [ui] The value text of a parameter control's handle, from the value set; empty for an
    // unbound control (-1) or without the set.
    void FormatParamValue(int nUserId, float fValue, CString* pText);
    // [ui] The value of a parameter control's handle in the value set; FALSE (the value left
    // alone) for an unbound control, without the set, or when the set has no such value.
    BOOL ReadParamValue(CNWControl* pControl, float* pfValue);
    // [ui] The control found at an id or point, or the width control in its place when it is the
    // pan control (or the width control) and the gesture started with Ctrl held.
    CNWControl* PanOrWidth(CNWControl* pControl);

    BOOL m_bCtrlHeld = FALSE;     // Ctrl was held at the press of the current gesture
    int m_nStripIndex = -1;
    CDocument* m_pDocument;       // borrowed
    BOOL m_bHighlight = FALSE;
    CNWDropTarget m_dropTarget;   // not registered: no strip takes drops
};

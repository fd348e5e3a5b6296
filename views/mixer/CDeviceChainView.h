#pragma once

// CDeviceChainView: the container inspector's pane that shows the devices of the document's
// active container as a column of panels in signal order: for a track its MIDI effects, the
// "Add NIVO" bar, the arpeggiator and instrument panels (or the "Add Instrument" bar when the
// track has no instrument), its audio effects and the "Add FX" bar; for a bus its effects and
// the "Add FX" bar. The view hosts every panel's controls on its site, routes each control event
// to the panel that owns the control, paints, hit-tests and lays out the panels, selects them,
// reorders effects by dragging, and answers the edit commands while it is the edit target.
// Ownership: made by the framework (dynamic creation); owns its panels (deleted on each rebuild
//   and at destruction) and, through its site, all their controls and its bars.
// Threads: [ui] only; no lock.

#include "CEditContextTarget.h"
#include "CNWView.h"
#include "CPersistSettings.h"
#include "CBorderSkin.h"
#include "CTiler.h"
#include "CVScrollMgr.h"

#include <memory>
#include <vector>

class CChainHost;
class CControlGroupNivo;
class CControlGroupSynth;
class CDeviceChainArpeggiatorView;
class CDeviceChainControlGroupBase;
class CFxWrap;
class CMidiDoc;
class CNivoFilterWrap;
class COurFlatScrollBar;
class CSynthWrap;
class CTrack;

class CDeviceChainView : public CNWView, public CEditContextTarget, public CPersistSettings
{
    DECLARE_DYNCREATE(CDeviceChainView)
public:
    // Geometry, in pixels.
    static constexpr int kPanelLeft = 18;
    static constexpr int kPanelGap = 12;
    static constexpr int kTrackContentTop = 42;
    static constexpr int kBusContentTop = 15;
    static constexpr int kBarWidth = 110;
    static constexpr int kDragThreshold = 4;
    // Hints: rebuild the panels; refresh every control.
    static constexpr LPARAM kHintRebuild = 0x4428;
    static constexpr LPARAM kHintRefresh = 0x211;
    static constexpr LPARAM kHintMoved = 0x400;
    static constexpr LPARAM kHintTimer = 0x800;

    CDeviceChainView();
    ~CDeviceChainView() override;

    // [ui] The model of the view's document (borrowed); null without one.
    CMidiDoc* GetModel() const;

    // [ui] The engine's chain of the active container: the master track's selected output, an
    // aux bus, or the main bus; null when the active container has none.
    CChainHost* GetActiveChainHost();
    // [ui] The active container as a track, or null.
    CTrack* GetActiveTrack();

    // [ui] Every panel and control deleted, then a panel per device of the active container
    // and the "Add" bars made, and the view laid out. E_FAIL without a project model.
    virtual HRESULT RebuildPanels();
    // [ui] The view takes a panel as the last of its effect panels and makes its controls
    // (the rebuild, and tests of panel kinds).
    HRESULT AdoptPanel(CDeviceChainControlGroupBase* pPanel);
    // [ui] Every panel's controls cleared, the panels deleted, then every control of the site.
    void DeletePanels();
    void DeleteAllControls() override;

    // All panels: MIDI effects, arpeggiator, instrument, effects; *pnSelected (when given) the
    // index of the last selected one or -1.
    std::vector<CDeviceChainControlGroupBase*> GetPanels(int* pnSelected = nullptr) const;
    const std::vector<CDeviceChainControlGroupBase*>& GetEffectPanels() const { return m_fxPanels; }
    const std::vector<CDeviceChainControlGroupBase*>& GetMidiEffectPanels() const { return m_nivoPanels; }
    CDeviceChainControlGroupBase* GetInstrumentPanel() const;
    CDeviceChainControlGroupBase* GetArpeggiatorPanel() const;
    CDeviceChainControlGroupBase* PanelOfControl(CNWControl* pControl) const;
    CDeviceChainControlGroupBase* PanelFromPoint(POINT pt) const;
    CDeviceChainControlGroupBase* GetSelectedPanel() const;
    // [ui] The program clipboard's target kind: on, a track's chain (10) or a bus's (11); off,
    // back to none when it was one of those.
    void SetClipboardTarget(BOOL bOn);

    // [ui] Exactly this panel selected (null clears); every control refreshed. Whether found.
    BOOL SelectPanel(CDeviceChainControlGroupBase* pPanel);
    BOOL SelectNextPanel();
    BOOL SelectPreviousPanel();
    // 1 + the index of the last panel whose vertical centre lies above the point, or 0.
    static int InsertIndexAt(const std::vector<CDeviceChainControlGroupBase*>& panels, POINT pt);
    // The same, the dragged panel (and null entries) never found.
    static int DropIndexAt(const std::vector<CDeviceChainControlGroupBase*>& panels, POINT pt,
                           const CDeviceChainControlGroupBase* pDragged);
    int GetEffectCount();
    int GetPanelWidth();
    int GetContentTop();
    int GetContentHeight() const { return m_nContentHeight; }
    // [ui] The control refreshed by the panel that owns it.
    void UpdatePanelControl(CNWControl* pControl);
    CNWControl* GetAddFxBar() const { return m_pAddFx; }
    CNWControl* GetChainButton() const { return m_pChainButton; }
    CNWControl* GetSaveChainButton() const { return m_pSaveChain; }
    // The chain button's text: empty unless the active container is a track; else the track's
    // device-chain folder's name, or "Presets..." when it has none.
    CString GetDeviceChainName();
    CNWControl* GetAddNivoBar() const { return m_pAddNivo; }
    CNWControl* GetAddInstrumentBar() const { return m_pAddInstrument; }

    // The tooltip's text: a panel's control asks its panel (the standard buttons' fixed texts);
    // nothing in the footer, nor in the header but for the chain buttons; at most 79 characters.
    BOOL OnToolTipNeedText(UINT nId, NMHDR* pNMHDR, LRESULT* pResult) override;

    // The site's host operations and notifications, routed to the owning panel.
    void LayoutControls() override;
    void OnControlClicked(CNWControl* pControl, UINT nFlags) override;
    void OnControlContextMenu(CNWControl* pControl, UINT nFlags, CMenu* pMenu) override;
    void OnValueChanged(CNWControl* pControl) override;
    void OnBeginEdit(CNWControl* pControl) override;
    void OnEndEdit(CNWControl* pControl) override;
    void FormatValueText(CNWControl* pControl, CString* pText) override;
    // The background, the panels, then the controls.
    void Paint(CDC* pDC) override;

    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;

    // [ui] A wheel message at a screen point: inside the view the content scrolls by 8 pixels a
    // notch (never past its ends) and the result is 1; elsewhere 0, the wheel not consumed.
    BOOL HandleMouseWheel(UINT nFlags, short zDelta, POINT ptScreen);
    // [ui] The content scrolled the least that shows the content position dy pixels from the
    // current top; at most once per 100 ms across the program (0 and nothing done otherwise).
    BOOL ScrollBy(int dy);
    // The scroll position in pixels (a multiple of the 8-pixel unit).
    int GetScrollTop();
    CVScrollMgr* GetScrollMgr() { return &m_scrollMgr; }
    // The flat scroll bar at the right edge, shown while the content is taller than the view.
    COurFlatScrollBar* GetScrollBar() const { return m_pScrollBar.get(); }
    // The width the scroll bar takes from the panels.
    int GetScrollBarWidth() const;
    // [ui] The device-chain view whose window exists (the last made), or null: the main frame
    // offers it the wheel.
    static CDeviceChainView* FindLiveView();

    // [ui] The popup plug-in browser: hidden when it shows; otherwise shown in the mode (0 device
    // chains, 1 instruments, 3 audio effects, 4 MIDI effects) with its top-left corner at the
    // client point, kept inside the monitor's work area.
    void ShowBrowserPopup(int x, int y, int nMode);

    // [ui] The empty-space menu (Paste, Insert > Audio Effect) or, over a panel, the panel's
    // menu (Replace Audio Effect, Cut, Copy, Paste, Delete), at the client point.
    virtual void ShowContextMenu(POINT pt);
    void ShowPanelMenu(POINT pt);
    // [ui] The copied device pasted at the index (-1: the end): an audio effect into the active
    // chain; 0 when nothing fits, else 1.
    int PasteDevice(int nIndex);
    int PasteEffect(CFxWrap* pWrap, int nIndex);
    // [ui] A copied MIDI effect into the active track's MIDI-effect chain at the index (-1: the
    // end); a copied instrument as the active track's instrument. 0 when there is nowhere to
    // paste or the copy cannot be made, else 1 (a failed insert shows its message).
    int PasteMidiEffect(CNivoFilterWrap* pWrap, int nIndex);
    int PasteInstrument(CSynthWrap* pWrap);

    // The settings record: the view's GUID and two 32-bit zeros (24 bytes). Loading a record
    // with another GUID seeks back to where it started and fails with E_FAIL.
    HRESULT Load(int nVersion, CPersistArchive* pArchive, int nFlags) override;
    HRESULT Save(CPersistArchive* pArchive, int nFlags) override;

    // The edit target: Delete, Enter, Up, Down, P, Shift+P, Y, Copy, Cut, Paste.
    int OnUpdateEditCommand(UINT nID, CCmdUI* pCmdUI) override;
    int OnEditCommand(UINT nID) override;
    void OnActivateEditTarget() override;
    void OnDeactivateEditTarget() override;
    void CloseEditTarget() override;
    int IsEditTargetVisible() override;

protected:
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnDestroy();
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint point);
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    afx_msg void OnKillFocus(CWnd* pNewWnd);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    DECLARE_MESSAGE_MAP()

    CNWControl* MakeBar(int nBitmapId, UINT nNameId);
    BOOL IsTrackFrozen();
    // Whether the mouse ignores the client point: a frozen track, the footer, or the header but
    // for its two buttons.
    BOOL IsMouseBlocked(POINT pt);
    // The scroll bar placed and shown while the content is taller than the view.
    void PlaceScrollBar();
    // Scrolls just enough to show the panel's top edge when it lies above the view, else its
    // bottom edge (at most once per 100 ms, as ScrollBy).
    void ScrollToPanel(CDeviceChainControlGroupBase* pPanel);
    void BecomeEditTarget();
    void ResetDrag();

    CNWControl* m_pAddFx = nullptr;
    CNWControl* m_pAddNivo = nullptr;
    CNWControl* m_pAddInstrument = nullptr;
    CNWControl* m_pChainButton = nullptr;
    CNWControl* m_pSaveChain = nullptr;
    std::vector<CDeviceChainControlGroupBase*> m_fxPanels;
    std::vector<CDeviceChainControlGroupBase*> m_nivoPanels;
    CControlGroupSynth* m_pSynthPanel = nullptr;
    CDeviceChainArpeggiatorView* m_pArpPanel = nullptr;
    int m_nContentHeight = 0;
    CDeviceChainControlGroupBase* m_pDraggedFx = nullptr;
    int m_nFxDropIndex = -1;
    int m_nStartIndex = -1;
    CDeviceChainControlGroupBase* m_pDraggedNivo = nullptr;
    int m_nNivoDropIndex = -1;
    CPoint m_ptPress{0, 0};
    BOOL m_bDragging = FALSE;
    CVScrollMgr m_scrollMgr{8, 10, 10, 10};  // 8-pixel units, fixed zoom
    std::unique_ptr<COurFlatScrollBar> m_pScrollBar;  // from WM_CREATE to WM_DESTROY
    CBorderSkin m_skin;
    CTiler m_background;
    HCURSOR m_hDragCursor = nullptr;
    DWORD m_dwLastRefresh = 0;  // tick count of the last timer refresh
};

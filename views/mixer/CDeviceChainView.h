#pragma once

// CDeviceChainView: the container inspector's pane that shows the devices of the document's
// active container as a column of panels in signal order (a track's MIDI effects, arpeggiator,
// instrument and audio effects; a bus's effects). The view hosts every panel's controls on its
// site, routes each control event to the panel that owns the control, and paints, hit-tests and
// lays out the panels itself.
// Ownership: made by the framework (dynamic creation); owns its panels (deleted on each rebuild
//   and at destruction) and, through its site, all their controls.
// Threads: [ui] only; no lock.

#include "CNWView.h"

#include <vector>

class CChainHost;
class CDeviceChainControlGroupBase;

class CDeviceChainView : public CNWView
{
    DECLARE_DYNCREATE(CDeviceChainView)
public:
    // Geometry, in pixels.
    static constexpr int kPanelLeft = 18;
    static constexpr int kPanelGap = 12;
    static constexpr int kTrackContentTop = 42;
    static constexpr int kBusContentTop = 15;

    CDeviceChainView();
    ~CDeviceChainView() override;

    // [ui] The engine's chain of the active container: the master track's selected output, an
    // aux bus, or the main bus; null when the active container has none.
    CChainHost* GetActiveChainHost();

    // [ui] The view takes the panel, appended in signal order; its controls are made.
    HRESULT AdoptPanel(CDeviceChainControlGroupBase* pPanel);
    // [ui] Every panel's controls cleared, the panels deleted, then every control of the site.
    void DeletePanels();
    const std::vector<CDeviceChainControlGroupBase*>& GetPanels() const { return m_panels; }
    CDeviceChainControlGroupBase* PanelFromControl(CNWControl* pControl) const;
    CDeviceChainControlGroupBase* PanelFromPoint(POINT pt) const;
    // [ui] The control refreshed by the panel that owns it.
    void UpdatePanelControl(CNWControl* pControl);
    int GetContentTop();
    int GetContentHeight() const { return m_nContentHeight; }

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

protected:
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()

    std::vector<CDeviceChainControlGroupBase*> m_panels;
    int m_nContentHeight = 0;
};

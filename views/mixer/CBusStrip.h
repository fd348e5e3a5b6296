#pragma once

// CBusStrip: the row of the bus view that shows one aux bus: its number and name, volume, a
// balance control that edits the stereo width while Ctrl is held at the press, mute and arm
// buttons, the button that opens or closes the bus rows' automation lanes, the drop-down naming
// the parameter the bus's automation lane shows, and the level meter. The controls edit the
// bus's own mix parameters through its parameter set with the begin / set / end protocol, so
// each gesture is one undoable step that also marks the document modified. The main strip
// (CMainStrip) is built the same way and changes what differs through the protected hooks.
// Ownership: made and owned by the bus view; owns its controls (deleted before the site goes);
//   the bus and the document are borrowed (the bus is looked up again for every edit).
// Threads: [ui] only; no lock.

#include "CBitmapDropDownCtrl.h"
#include "CFlatHorizCtrl.h"
#include "CNWHostStrip.h"
#include "CNWMultiBtn.h"
#include "COneBorderSkin.h"
#include "CTiler.h"
#include "CTrackMeterCtrl.h"

class CBusView;
struct IBus;

class CBusStrip : public CNWHostStrip, public INWValueFormatter
{
public:
    // Offsets of the controls' handles from the first handle of the bus's own parameters.
    enum : DWORD
    {
        kVolumeOffset = 1,
        kWidthOffset = 3,
        kBalanceOffset = 4,
        kMuteOffset = 5,
        kPhaseOffset = 6,
    };
    // The phase item of the strip's menu.
    static constexpr UINT kCmdPhaseInvert = 33084;

    CBusStrip(short nBusId, IBus* pBus, CDocument* pDocument, CBusView* pView);
    ~CBusStrip() override;

    // [ui] Rebinds a kept strip to a bus.
    void SetBus(short nBusId, IBus* pBus);
    IBus* GetBus() const { return m_pBus; }

    // Added virtual operations.
    virtual void PaintBackground(CDC* pDC);
    virtual void PaintHighlight(CDC* pDC);
    virtual void CreateControls();

    // [ui] The look of the active or inactive strip (colours, button states, meter, lane).
    void SetSelectedLook(BOOL bActive);

    // The strip.
    void SetStripIndex(int nIndex) override;
    int OnUpdateHint(int nHint) override;
    BOOL OnToolTipNeedText(UINT nId, NMHDR* pNMHDR, LRESULT* pResult) override;
    void RefreshControls() override;
    CControlParamSet* GetParamSet() override;
    void OnStripContextMenu(UINT nFlags, POINT* pScreenPoint) override;
    short GetContainerId() override { return m_nBusId; }
    BOOL IsActiveContainer() override;
    // A value control of a bus parameter (volume, balance, width, mute).
    BOOL IsParamControl(CNWControl* pControl) const override;
    CNWControl* GetPanControl() override { return &m_balance; }
    CNWControl* GetWidthControl() override { return &m_width; }

    // The site.
    int GetHostState() override { return -1; }
    void LayoutControls() override;
    void OnControlClicked(CNWControl* pControl, UINT nFlags) override;
    void OnControlLayout(CNWControl* pControl) override;
    void OnValueChanged(CNWControl* pControl) override;
    void OnControlContextMenu(CNWControl* pControl, UINT nFlags, CMenu* pMenu) override;

    // The value texts of the faders: the bus's own.
    void FormatValue(int nUserId, float fValue, CString* pText) override;

    // The controls and the last layout, for the views' tests and the track strip.
    CFlatHorizCtrl& GetVolume() { return m_volume; }
    CFlatHorizCtrl& GetBalance() { return m_balance; }
    CFlatHorizCtrl& GetWidth() { return m_width; }
    CNWMultiBtn& GetMute() { return m_mute; }
    CNWMultiBtn& GetArm() { return m_arm; }
    CNWMultiBtn& GetAutomationButton() { return m_automation; }
    CBitmapDropDownCtrl& GetLaneDropDown() { return m_lane; }
    CTrackMeterCtrl& GetMeter() { return m_meter; }
    const CRect& GetNumberRect() const { return m_rcNumber; }
    const CRect& GetNameRect() const { return m_rcName; }
    const CRect& GetMeterRect() const { return m_rcMeter; }
    // [ui] The first handle of the bus's own parameters (0xFFFFFFFF without the bus).
    DWORD GetFirstHandle();

protected:
    // What the main strip changes.
    // [ui] The bus looked up in the project model (null without it).
    virtual IBus* LookUpBus();
    // [ui] The identity of the bus's own parameters.
    virtual REFGUID GetOwnGroup() const;
    // [ui] Whether the strip number is drawn.
    virtual BOOL DrawsNumber() const { return TRUE; }
    // [ui] Whether the name can be edited in place by a double click.
    virtual BOOL CanRename() const { return TRUE; }
    // [ui] Whether an idle bus's meter is cleared on the timer.
    virtual BOOL ClearsIdleMeter() const { return TRUE; }
    // [ui] Whether hint 0x80 brings the lane drop-down up to date.
    virtual BOOL FollowsLaneHint() const { return TRUE; }
    // [ui] The lane drop-down's value while the lane shows a parameter.
    virtual double LaneValue() { return IsActiveContainer() ? 1.0 : 0.0; }
    // [ui] Makes the strip's container the active container and refreshes the views.
    virtual void Activate();

    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    BOOL OnLButtonDblClk(UINT nFlags, CPoint point) override;
    DECLARE_MESSAGE_MAP()

    // [ui] The lane drop-down's name and value from the bus's automation pattern.
    void UpdateLaneDropDown();

    COneBorderSkin m_inactiveBorder;
    COneBorderSkin m_activeBorder;
    CTiler m_inactiveTile;
    CTiler m_activeTile;
    COneBorderSkin m_meterSkin;
    short m_nBusId;
    CBusView* m_pView;
    IBus* m_pBus;
    CFlatHorizCtrl m_volume;
    CFlatHorizCtrl m_balance;
    CFlatHorizCtrl m_width;
    CNWMultiBtn m_mute;
    CNWMultiBtn m_arm;
    CNWMultiBtn m_automation;
    CTrackMeterCtrl m_meter;
    CBitmapDropDownCtrl m_lane;
    CRect m_rcNumber;
    CRect m_rcName;
    CRect m_rcLeftHalf;
    CRect m_rcRightHalf;
    CRect m_rcMeter;
    DWORD m_dwLastCheck = 0;   // tick count of the last 100-millisecond check
    BOOL m_bActiveLook = FALSE;
};

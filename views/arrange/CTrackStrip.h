#pragma once

// CTrackStrip: the row of the track view that shows one track beside its arrangement lane: its
// number (n.m for a layer), name and source (the instrument's current preset, or the input of a
// track without instrument), the MIDI activity lamp, the automation-lanes button, the input
// monitoring (audio track) or MIDI routing override (instrument track) button, arm, mute, solo,
// volume, pan and width (width while Ctrl is held at the press), the output chooser of a
// multi-output instrument, the automation-parameter drop-down and the level meter. The controls
// edit the track's parameters through its parameter set with the begin / set / end protocol, so
// each gesture is one undoable step. A strip is reused for another track through Rebind, which
// lets go of the old track's meter source and preset manager before it takes the new track's.
// Ownership: made and owned by the track view; owns its controls (out of the site before it
//   goes), holds one reference on the preset manager and one on the meter source; the track,
//   the document and the view are borrowed (the track is looked up by id for every use).
// Threads: [ui] only; no lock.

#include "CBitmapDropDownCtrl.h"
#include "CMenuCommandTable.h"
#include "CFlatHorizCtrl.h"
#include "CNWHostStrip.h"
#include "CNWMultiBtn.h"
#include "CNWSpinner.h"
#include "CNWTooltipArea.h"
#include "COneBorderSkin.h"
#include "CTiler.h"
#include "CTrackMeterCtrl.h"
#include "IAdviseNewPreset.h"

class CPresetMgr;
class CTrack;
class CTrackView;

class CTrackStrip : public CNWHostStrip, public INWValueFormatter, public IAdviseNewPreset
{
public:
    // Offsets of the controls' handles in one output's block of the track's output group.
    enum : DWORD
    {
        kVolumeOffset = 1,
        kPanOffset = 2,
        kWidthOffset = 3,
        kMuteOffset = 5,
        kPhaseOffset = 6,
        kSoloOffset = 44,
        kHandlesPerOutput = 64,
    };
    // meterSourceIndex: the track's live input, or none.
    static constexpr int kMeterInput = -2;
    static constexpr int kMeterNone = -1;

    CTrackStrip(short nTrackId, CTrack* pTrack, CDocument* pDocument, CTrackView* pView);
    ~CTrackStrip() override;

    // The strip's own virtual operations.
    // [ui] Shows another track: the old track's meter source and preset manager are let go at
    // once, the new track's taken, the value controls bound to the new track's parameters.
    virtual void Rebind(short nTrackId, CTrack* pTrack);
    virtual void PaintBackground(CDC* pDC);
    virtual void PaintHighlight(CDC* pDC);
    // [ui] Not a layer, and the active container is one of this track's layers.
    virtual BOOL IsMasterOfActive();
    virtual void InitControls();

    // [ui] The numbers the view gives (written into the track's display fields too).
    void SetDisplayNumber(int nNumber, int nLayerNumber);
    // [ui] The first output channel in ReWire panel mode (written into the track too).
    void SetFirstOutputChannel(int nChannel);
    // [ui] The track looked up by id in the project (null when it has gone).
    CTrack* GetTrack();
    short GetTrackId() const { return m_nTrackId; }

    // The strip.
    void SetStripIndex(int nIndex) override;
    int OnUpdateHint(int nHint) override;
    BOOL OnToolTipNeedText(UINT nId, NMHDR* pNMHDR, LRESULT* pResult) override;
    void RefreshControls() override;
    CControlParamSet* GetParamSet() override;
    void OnStripContextMenu(UINT nFlags, POINT* pScreenPoint) override;
    int BuildRemoteControlMenu(CNWControl* pControl, CMenu* pMenu) override;
    short GetContainerId() override { return m_nTrackId; }
    BOOL IsActiveContainer() override;
    // A value control of a track parameter (volume, pan, width, mute, solo).
    BOOL IsParamControl(CNWControl* pControl) const override;
    // The set the controls' handles belong to: the master's for a layer (borrowed).
    CControlParamSet* GetParamValueSet() override;
    CNWControl* GetPanControl() override { return &m_pan; }
    CNWControl* GetWidthControl() override { return &m_width; }

    // The site.
    void LayoutControls() override;
    void OnControlClicked(CNWControl* pControl, UINT nFlags) override;
    void OnControlLayout(CNWControl* pControl) override;
    void OnValueChanged(CNWControl* pControl) override;
    void OnControlContextMenu(CNWControl* pControl, UINT nFlags, CMenu* pMenu) override;

    // The value texts of the faders: the track's own.
    void FormatValue(int nUserId, float fValue, CString* pText) override;

    // IAdviseNewPreset: nothing to do; the source label follows the preset through the hints
    // and the periodic recalculation.
    HRESULT OnNewPreset() override { return 0; }
    HRESULT OnPresetsChanged() override { return 0; }

    // The strip's menus and commands.
    // The actions of the strip menu's table of ids.
    enum StripMenuKind : int
    {
        kMenuDelete = 1,
        kMenuFreeze,
        kMenuNoPorts,
        kMenuSaveChain,
        kMenuAllPorts,      // index 0 any channel, n channel n
        kMenuPort,          // index port x 17 + (0 any channel, n channel n)
        kMenuOutput,        // index: the output
        kMenuPhase,
        kMenuBypassToggle,
        kMenuBypassAll,
        kMenuEnableAll,
        kMenuFirstOnly,
        kMenuBypassOutput,  // index: the output
        kMenuReplaceSynth,  // index: the soft synth's record
        kMenuReplaceReWire, // index: the ReWire device's record
        kMenuInsertSynth,
        kMenuInsertReWire,
        kMenuInsertChain,   // index: the item's offset in the device-chain menu
        kMenuReplaceChain,
    };
    // Where the table's ids end: the menu resource's own items have ids above.
    static constexpr UINT kMenuIdLimit = 30000;
    // [ui] Builds the strip menu from the track's state into the loaded menu resource; the
    // popup to run (owned by the menu), or null when the menu must not open (the track is gone,
    // no instrument menu, no device-chain folder menu).
    CMenu* BuildStripMenu(CMenu* pMenu);
    // [ui] The strip menu's command: a fixed id of the resource or one of the table.
    void OnContextCommand(UINT nCommand);
    const CMenuCommandTable& GetMenuIds() const { return m_menuIds; }
    // [ui] Builds the preset menu ("Show Instrument", the instrument's presets) into the new
    // popup; FALSE when the track has no instrument with a filter (no menu then).
    BOOL BuildPresetMenu(CMenu* pMenu);
    // [ui] The preset menu and the audio-input menu under the source label.
    void ShowPresetMenu();
    void ShowAudioInputMenu();
    // [ui] Opens the instrument's window (the lookup page for a missing instrument).
    void ShowInstrument();
    // [ui] Edits the track name in place over the name.
    void EditTrackName();

    // [ui] The source label: the audio input, or the instrument's current preset; empty else.
    CString GetSourceLabel();
    BOOL IsLayer() const { return m_bLayer; }
    BOOL HasShowInstrumentButton();
    BOOL HasOutputChooser();
    // [ui] never blocks. A track without instrument: its first synth is the null synth itself,
    // not the stand-in of an instrument that did not load (whose track keeps the instrument's
    // controls and menus, and whose Show Instrument opens the instrument's lookup page).
    static BOOL IsAudioTrack(CTrack* pTrack);
    // [ui] The strip is active, or of the same master group as the active track.
    BOOL IsRelatedToActive();

    // The controls and the last layout, for the views' tests.
    CNWMultiBtn& GetInputMonitoring() { return m_inputMonitoring; }
    CNWMultiBtn& GetRoutingOverride() { return m_routingOverride; }
    CNWMultiBtn& GetShowInstrumentButton() { return m_showInstrument; }
    CNWMultiBtn& GetAutomationButton() { return m_automation; }
    CNWMultiBtn& GetArm() { return m_arm; }
    CNWMultiBtn& GetMute() { return m_mute; }
    CNWMultiBtn& GetSolo() { return m_solo; }
    CFlatHorizCtrl& GetVolume() { return m_volume; }
    CFlatHorizCtrl& GetPan() { return m_pan; }
    CFlatHorizCtrl& GetWidth() { return m_width; }
    CNWSpinner& GetOutputChooser() { return m_outputChooser; }
    CNWMultiBtn& GetMidiActivity() { return m_midiActivity; }
    CBitmapDropDownCtrl& GetLaneDropDown() { return m_lane; }
    CTrackMeterCtrl& GetMeter() { return m_meter; }
    CPresetMgr* GetPresetMgr() const { return m_pPresetMgr; }
    int GetMeterSourceIndex() const { return m_nMeterSourceIndex; }
    int GetDisplayNumber() const { return m_nDisplayNumber; }
    int GetLayerNumber() const { return m_nLayerNumber; }
    const CRect& GetNumberRect() const { return m_rcNumber; }
    const CRect& GetNameRect() const { return m_rcName; }
    const CRect& GetSourceRect() const { return m_rcSource; }
    const CRect& GetMeterRect() const { return m_rcMeter; }

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    BOOL OnLButtonDblClk(UINT nFlags, CPoint point) override;
    DECLARE_MESSAGE_MAP()

    // [ui] The set the controls' handles belong to: the master's for a layer (borrowed).
    CTrack* GetParamOwner();
    // [ui] The first handle of the output group (0xFFFFFFFF without it).
    DWORD GetFirstOutputHandle();
    void BindParamHandles();
    void UpdateLayerState();
    void UpdateInputButtons();
    void UpdateOutputChooserBitmap();
    void SetActiveLook(BOOL bRelated);
    // [ui] The meter's source: the live input of an armed audio track, else the selected
    // output's meter. E_UNEXPECTED when that output has no branch.
    HRESULT AttachMeterSource();
    // [ui] Lets go of the meter source (the meter forgets its index).
    void DetachMeterSource();
    void AttachPresetMgr();
    void DetachPresetMgr();
    // [ui] The lane drop-down's name and value from the track's automation pattern.
    void UpdateLaneDropDown();
    // [ui] Makes the track the active container (hint 32) unless it is.
    void Activate();
    // [ui] The press's handling shared by both buttons: activation and the source label's menus;
    // TRUE when a menu ended it.
    BOOL HandleSourcePress(CPoint point, BOOL bOnControl);

    COneBorderSkin m_frameSkin;
    COneBorderSkin m_frameSkinRelated;
    CTiler m_backTiler;
    CTiler m_backTilerRelated;
    COneBorderSkin m_meterSkin;
    short m_nTrackId;
    CTrackView* m_pView;                 // borrowed
    CTrack* m_pTrack;                    // borrowed; looked up again before use
    CPresetMgr* m_pPresetMgr = nullptr;  // one reference (GetPresetMgr / ReleasePresetMgr)
    CNWMultiBtn m_showInstrument;
    CNWMultiBtn m_inputMonitoring;
    CNWMultiBtn m_routingOverride;
    CNWMultiBtn m_automation;
    CNWMultiBtn m_arm;
    CNWMultiBtn m_mute;
    CNWMultiBtn m_solo;
    CFlatHorizCtrl m_volume;
    CFlatHorizCtrl m_pan;
    CFlatHorizCtrl m_width;
    CNWTooltipArea m_sourceTip;
    CNWSpinner m_outputChooser;
    CNWMultiBtn m_midiActivity;
    CTrackMeterCtrl m_meter;
    CBitmapDropDownCtrl m_lane;
    int m_nMeterSourceIndex = kMeterNone;
    int m_nFirstOutputChannel = -1;
    CRect m_rcNumber;
    CPoint m_ptShowInstrument;
    CRect m_rcName;
    CRect m_rcSource;
    CRect m_rcVolume;
    CRect m_rcPan;
    CRect m_rcMeter;
    BOOL m_bLayer = FALSE;
    int m_nDisplayNumber = 0;
    int m_nLayerNumber = 0;
    DWORD m_dwLastCheck = 0;   // tick count of the last 100-millisecond check
    BOOL m_bRelatedLook = FALSE;
    int m_nOutputChooserBitmap = 0;
    CMenuCommandTable m_menuIds{1, kMenuIdLimit};
    CString m_strTipText;   // the last tooltip's text, which the tooltip reads
};

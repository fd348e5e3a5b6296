#pragma once

// CDeviceChainControlGroupBase: the abstract root of every panel of the device-chain view (the
// common panel and its device kinds, and the arpeggiator panel). A panel is not a window: its
// controls are windowless controls on the view's site, and the view routes their events, paints
// and lays out the panels. The selected flag marks the view's selected panel; the preset
// manager tells the panel through IAdviseNewPreset that a new preset took effect. The root keeps
// what every panel has: its view, its rectangle, its colours and its two control lists (the
// fixed controls and the parameter controls), and answers the operations those decide.
// Ownership: made and deleted by the view on each rebuild of its panels.
// Threads: [ui] only; no lock.

#include "AfxWin.h"
#include "CSelectableObject.h"
#include "IAdviseNewPreset.h"
#include "NWAppearance.h"

#include <vector>

class CControlParamSet;
class CDeviceChainView;
class CMidiDoc;
class CNWControl;

class CDeviceChainControlGroupBase : public CSelectableObject, public IAdviseNewPreset
{
public:
    // [ui] A panel of the view (borrowed) framed in crFrame over the panels' body colours; with
    // bMoveToolRects a move carries the controls' tooltip rectangles along.
    CDeviceChainControlGroupBase(CDeviceChainView* pView, COLORREF crFrame, BOOL bMoveToolRects);
    CDeviceChainControlGroupBase(const CDeviceChainControlGroupBase&) = delete;
    CDeviceChainControlGroupBase& operator=(const CDeviceChainControlGroupBase&) = delete;

    // The panel's operations, in their order. [ui] all.
    virtual ~CDeviceChainControlGroupBase() = default;
    virtual void GetRect(RECT* pRect);
    virtual void Draw(CDC* pDC) = 0;
    virtual RECT* GetRectRef() { return &m_rect; }
    // The panel and its controls moved so that its top-left corner lies at the point.
    virtual void MoveTo(POINT pt);
    virtual BOOL HitTest(POINT pt);
    // Whether the control is one of the panel's fixed or parameter controls.
    virtual BOOL OwnsControl(CNWControl* pControl);
    virtual HRESULT ClearControls() = 0;
    virtual HRESULT CreateControls() = 0;
    // Returns the panel's height.
    virtual int Layout(POINT origin, int nWidth) = 0;
    // Every control shown or hidden (the low byte of bShow).
    virtual void ShowControls(BOOL bShow);
    virtual HRESULT DeleteDevice() = 0;
    virtual HRESULT CutDevice() = 0;
    virtual HRESULT CopyDevice() = 0;
    virtual void OnParamContextMenu(CNWControl* pControl, UINT nFlags, CMenu* pMenu) = 0;
    virtual void OnParamBeginEdit(CNWControl* pControl) = 0;
    virtual void OnParamChange(CNWControl* pControl) = 0;
    virtual void OnParamEndEdit(CNWControl* pControl) = 0;
    // The tooltip text into an 80-character buffer (at most 79 characters and the terminator).
    virtual BOOL GetToolTipText(CNWControl* pControl, WCHAR* pszBuffer) = 0;
    virtual BOOL HasPropertyPage() = 0;
    virtual HRESULT ShowPropertyPage() = 0;
    virtual HRESULT ToggleBypass() = 0;
    // The settings area opened or closed, the settings button updated, the view laid out and
    // redrawn at once. 0.
    virtual HRESULT ToggleSettings();
    virtual BOOL IsBypassed() = 0;
    virtual BOOL CanBypass() = 0;
    virtual BOOL HasSettings() = 0;
    virtual BOOL IsExpanded() = 0;
    virtual void SetExpanded(BOOL bExpanded) = 0;
    virtual void UpdateControl(CNWControl* pControl) = 0;
    virtual void OnControlClicked(CNWControl* pControl, UINT nFlags) = 0;
    virtual void FormatParamValue(CNWControl* pControl, CString* pText) = 0;
    virtual void OnLButtonDblClk(UINT nFlags, POINT pt) = 0;
    virtual void OnRButtonUp(CNWControl* pControl, UINT nFlags, POINT pt) = 0;
    virtual void NextPreset() {}
    virtual void PreviousPreset() {}
    // Asks every control of the panel to refresh itself through the view.
    virtual void UpdateControls();

    BOOL IsParamControl(CNWControl* pControl) const { return IsListed(m_paramControls, pControl); }
    BOOL IsFixedControl(CNWControl* pControl) const { return IsListed(m_fixedControls, pControl); }
    CDeviceChainView* GetView() const { return m_pView; }
    // [ui] The model of the view's document; null without a view or a model.
    CMidiDoc* GetModel() const;
    const std::vector<CNWControl*>& GetFixedControls() const { return m_fixedControls; }
    const std::vector<CNWControl*>& GetParamControls() const { return m_paramControls; }
    CNWControl* GetSettingsButton() const { return m_pSettings; }

    // Layout constants every panel shares, in pixels.
    static constexpr int kMargin = 2;
    static constexpr int kTitleHeight = 17;
    static constexpr int kTitleTextGap = 4;
    static constexpr int kToolTipChars = 80;

    // IAdviseNewPreset: the root answers nothing; the common panel passes the first on.
    HRESULT OnNewPreset() override { return E_NOTIMPL; }
    HRESULT OnPresetsChanged() override { return E_NOTIMPL; }

protected:
    // [ui] The panel's frame and title bar in its colours (the selected body while selected);
    // the body colour drawn.
    COLORREF DrawPanelFrame(CDC* pDC);
    // [ui] The panel's frame (a pen of kMargin in the frame colour) over its body, and the
    // title bar (the top kTitleHeight pixels) filled with the frame colour.
    static void DrawFrameAndTitleBar(CDC* pDC, const RECT& rect, COLORREF crFrame, COLORREF crBody);
    // [ui] The title text in the small UI font, single line and vertically centred; in crText
    // unless that reads poorly on crBack (ReadableOn).
    static void DrawTitleText(CDC* pDC, const CString& text, const RECT& rect, COLORREF crText, COLORREF crBack);
    // A panel colour used for text on crBack: itself when it stands out from crBack by a
    // luminance ratio of 3 or more (the panels' frame colours mostly do), else the dark panel
    // text colour or white, whichever stands out more (a light frame colour, as the MIDI
    // effects' panels have, under or on light faces).
    static COLORREF ReadableOn(COLORREF crText, COLORREF crBack);
    // [ui] The flow arrow under the panel: rows of 5, 3 and 1 pixels, 4 pixels below the edge.
    static void DrawFlowArrow(CDC* pDC, const RECT& rect, COLORREF crColor);
    // The text into an 80-character tooltip buffer: at most 79 characters and the terminator.
    static void CopyToolTipText(const CString& text, WCHAR* pszBuffer);
    // The colour record of a panel's controls: the face in the selected body colour, the
    // disabled face in the body colour, every text colour crText, left-aligned text with a
    // margin of 3, the control's own font; no name drawn, no hover look, not editable.
    static NWAppearance PanelColorRecord(COLORREF crSelectedBody, COLORREF crBody, COLORREF crText);
    // The colour record of a parameter slider: its name centred over the track in the dark
    // panel text colour (a lighter grey while disabled), no value text, a margin of 0.95 of the
    // bold UI font's average character width, hover look, editable, the bold style under the
    // slider's own font, an indicator of 8 x 55.
    static NWAppearance ParamSliderColorRecord();
    // [ui] A slider's bar in the colour (a gradient fader's bar colour); nothing for other controls.
    static void SetSliderBarColor(CNWControl* pControl, COLORREF crBar);
    // Whether the control is one of the list (a null control is none).
    static BOOL IsListed(const std::vector<CNWControl*>& controls, CNWControl* pControl);
    // [ui] Every control of the list moved by the offset, and with bToolRects its tooltip
    // rectangle after it.
    static void MoveControls(const std::vector<CNWControl*>& controls, int dx, int dy, BOOL bToolRects);
    // [ui] may block (runs the menu). The popup at the control's bottom-left corner; the chosen
    // command or 0.
    static UINT TrackMenuAtControl(CDeviceChainView* pView, CNWControl* pControl, CMenu* pMenu);

    // A parameter control's edit through a parameter set, edit source 1: begin, the control's
    // value applied, end (the set records a changed value as one undoable step). Nothing for
    // a null set or a control without a parameter.
    static void BeginControlEdit(CControlParamSet* pSet, CNWControl* pControl);
    static void ApplyControlValue(CControlParamSet* pSet, CNWControl* pControl);
    static void EndControlEdit(CControlParamSet* pSet, CNWControl* pControl);

    // The remote-control items of a parameter's menu: "MIDI Remote Control..." (command 1) and,
    // when the model gives the container an edit target, "Latch <label> in "<target>""
    // (command 2) with the parameter's label from pLabels. The highest command appended.
    static constexpr UINT kCmdRemoteLearn = 1;
    static constexpr UINT kCmdRemoteLatch = 2;
    static UINT AppendRemoteControlItems(CMenu* pMenu, CMidiDoc* pModel, CControlParamSet* pLabels, DWORD dwHandle,
                                         short nContainer);
    // A chosen remote-control item: the learn opened on pSet for the handle's source, or the
    // control's value latched into the container's edit target. Whether the command was one.
    static BOOL ApplyRemoteControlChoice(UINT nCommand, UINT nHighest, CMidiDoc* pModel, CControlParamSet* pSet,
                                         CNWControl* pControl, short nContainer);

    CDeviceChainView* m_pView;
    RECT m_rect{0, 0, 0, 0};
    COLORREF m_crFrame;
    COLORREF m_crBody;
    COLORREF m_crSelectedBody;
    std::vector<CNWControl*> m_fixedControls;
    std::vector<CNWControl*> m_paramControls;
    CNWControl* m_pSettings = nullptr;

private:
    BOOL m_bMoveToolRects;
};

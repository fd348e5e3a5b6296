#pragma once

// CControlGroupSynth: the panel of the active track's instrument in the device-chain view (a
// soft synth, a ReWire device shown as one, or the groove player): the bank and patch of the
// track's channel, the active output and the bypass of a multi-output instrument's outputs, a
// grid of faders bound to the instrument's parameters (each showing the parameter its handle
// names; the choice is stored for the instrument's class), remote control and latch from a
// fader, delete, cut and copy, the property page (or, for an instrument that failed to load,
// its maker's lookup page) and the preset manager. A layer's instrument is its master track's:
// every operation works on the master.
// Ownership: made and deleted by the view; the two own buttons belong to the view's site like
//   the common ones; never keeps the instrument's wrapper.
// Threads: [ui] only; no lock.

#include "CDeviceChainControlGroup.h"
#include "CMenuCommandTable.h"

class CNWMultiBtn;
class CTrack;
struct ISynthWrap;

class CControlGroupSynth : public CDeviceChainControlGroup
{
public:
    CControlGroupSynth(CDeviceChainView* pView, REFCLSID clsid, REFGUID instance, LPCWSTR pszName);

    // The bank/patch and active-output buttons, then the common controls with the
    // instrument's settings and page pictures.
    HRESULT CreateControls() override;
    HRESULT ClearControls() override;
    // The title row, the preset row (not for a ReWire device), the bank/patch button, the fader
    // grid while expanded and the active-output button of a multi-output instrument; the height.
    int Layout(POINT origin, int nWidth) override;
    // The master track's instrument becomes the null synth (one undoable step): 1 when done.
    HRESULT DeleteDevice() override;
    // The instrument copied to the program clipboard (then, for cut, deleted): 1 when done.
    HRESULT CutDevice() override;
    HRESULT CopyDevice() override;
    void OnParamContextMenu(CNWControl* pControl, UINT nFlags, CMenu* pMenu) override;
    BOOL GetToolTipText(CNWControl* pControl, WCHAR* pszBuffer) override;
    BOOL HasPropertyPage() override;
    // The property page titled "<track> : <panel title>"; for an instrument that failed to load,
    // its maker's lookup page through the desktop's handler. E_FAIL when neither can be shown.
    HRESULT ShowPropertyPage() override;
    // Nothing to bypass: 1 without an instrument, else 0; E_FAIL without a view or track.
    HRESULT ToggleBypass() override;
    BOOL IsBypassed() override { return 0; }
    BOOL CanBypass() override { return 0; }
    // Not for a ReWire device.
    BOOL HasSettings() override;
    BOOL IsExpanded() override;
    void SetExpanded(BOOL bExpanded) override;
    void UpdateControl(CNWControl* pControl) override;
    void OnControlClicked(CNWControl* pControl, UINT nFlags) override;
    // The fader grid: as many faders as the setting NumSynthControls allows and the instrument
    // has parameters. E_UNEXPECTED without a track.
    HRESULT CreateParamControls() override;
    // The faders edit the master track's parameters.
    CControlParamSet* GetParamOwner() override;
    // 1 without an instrument.
    HRESULT AttachPresetMgr() override;
    // The current preset's name on the preset button; E_UNEXPECTED without a preset manager.
    HRESULT OnNewPreset() override;

    CNWMultiBtn* GetBankPatchButton() const { return m_pBankPatch; }
    CNWMultiBtn* GetActiveOutputButton() const { return m_pActiveOutput; }
    // [ui] may block (runs the menus). The bank/patch button's patch menu and the
    // active-output button's output menu.
    void RunPatchMenu();
    void RunOutputMenu();

    // The output menu's kinds (its ids come from a dense table, so any number of outputs fits).
    enum OutputMenuKind : int
    {
        kOutputSelect = 1,
        kOutputFirstOnly,
        kOutputBypassAll,
        kOutputEnableAll,
        kOutputBypassOne,
    };
    const CMenuCommandTable& GetOutputMenuIds() const { return m_outputIds; }

private:
    // The track the view shows, its master (the instrument's owner), and the instrument.
    CTrack* GetTrack();
    CTrack* GetMaster();
    ISynthWrap* GetSynth();
    BOOL IsRewire();
    BOOL HasMultipleOutputs();

    CNWMultiBtn* m_pBankPatch = nullptr;      // the site deletes it
    CNWMultiBtn* m_pActiveOutput = nullptr;   // the site deletes it
    CMenuCommandTable m_outputIds{1, 0x7FFF};
};

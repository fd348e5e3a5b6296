#pragma once

// CControlGroupSynth: an instrument's panel in the device-chain view, with the common panel's look only.
// Stand-in: waits for the device kind's own panel (its buttons, sliders and device operations);
// until then it shows no slider, offers no bypass, settings or page, and every device operation
// fails with E_NOTIMPL.
// Ownership: made and deleted by the view. Threads: [ui] only.

#include "CDeviceChainControlGroup.h"

class CControlGroupSynth : public CDeviceChainControlGroup
{
public:
    using CDeviceChainControlGroup::CDeviceChainControlGroup;

    HRESULT DeleteDevice() override { return E_NOTIMPL; }
    HRESULT CutDevice() override { return E_NOTIMPL; }
    HRESULT CopyDevice() override { return E_NOTIMPL; }
    void OnParamContextMenu(CNWControl*, UINT, CMenu*) override {}
    void OnParamBeginEdit(CNWControl*) override {}
    void OnParamChange(CNWControl*) override {}
    void OnParamEndEdit(CNWControl*) override {}
    BOOL HasPropertyPage() override { return 0; }
    HRESULT ShowPropertyPage() override { return E_NOTIMPL; }
    HRESULT ToggleBypass() override { return E_NOTIMPL; }
    BOOL IsBypassed() override { return 0; }
    BOOL CanBypass() override { return 0; }
    BOOL HasSettings() override { return 0; }
    BOOL IsExpanded() override { return 0; }
    HRESULT CreateParamControls() override { return S_OK; }
    // No preset manager: the preset button reads "Presets Unavailable".
    HRESULT AttachPresetMgr() override { return S_FALSE; }
    HRESULT OnNewPreset() override { return S_OK; }
};

#pragma once

// CControlGroupFx: the panel of one audio effect in the effect chain of the active container (a
// track's output, an aux bus or the main bus): bypass, the expanded state (kept in the effect's
// wrapper), delete, cut and copy, the property page with its window title, the preset manager
// and a grid of parameter sliders bound to the owner container's parameters (the user id of a
// slider is the parameter's handle).
// Ownership: made and deleted by the view; never keeps the effect's wrapper: every operation
//   finds the effect again by class and instance.
// Threads: [ui] only; no lock.

#include "CDeviceChainControlGroup.h"

class CChainHost;
class CControlParamSet;
class CFxChain;

class CControlGroupFx : public CDeviceChainControlGroup
{
public:
    CControlGroupFx(CDeviceChainView* pView, REFCLSID clsid, REFGUID instance, LPCWSTR pszName);

    // Without a host: 0; else the chain's undoable removal and 1.
    HRESULT DeleteDevice() override;
    HRESULT CutDevice() override;
    HRESULT CopyDevice() override;
    void OnParamContextMenu(CNWControl* pControl, UINT nFlags, CMenu* pMenu) override;
    BOOL HasPropertyPage() override;
    HRESULT ShowPropertyPage() override;
    HRESULT ToggleBypass() override;
    BOOL IsBypassed() override;
    BOOL CanBypass() override { return 1; }
    BOOL HasSettings() override { return 1; }
    BOOL IsExpanded() override;
    void SetExpanded(BOOL bExpanded) override;
    HRESULT CreateParamControls() override;
    // The sliders edit the owner container's parameters.
    CControlParamSet* GetParamOwner() override { return GetOwner(); }
    HRESULT AttachPresetMgr() override;
    HRESULT OnNewPreset() override;

    // The effect's position in the host's chain, or -1.
    int FindEffectIndex();
    // The property page's window title: container name, effect name and the effect's number
    // among the chain's effects of the same class ("Bus 1 : Gain : 2").
    CString BuildPageTitle();

    // [ui] The slider bound to the parameter (name, neutral and current value); the choice of
    // every slider of this plug-in stored for the plug-in, the document marked modified.
    void RebindSlider(CNWControl* pControl, DWORD dwHandle, DWORD dwFirst, DWORD dwCount);

private:
    CChainHost* GetHost();
    CControlParamSet* GetOwner();
};

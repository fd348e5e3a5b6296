#pragma once

// CControlGroupNivo: the panel of one MIDI effect in the device-chain view of the active track:
// its look (frame colour, title icon, settings and page pictures), delete, cut and copy, the
// property page with its window title, the preset manager and the expanded state (kept in the
// effect's wrapper). A MIDI effect has no parameter sliders, no bypass and no settings.
// Ownership: made and deleted by the view; never keeps the effect's wrapper: every operation
//   finds the effect again in the track's chain by class and instance.
// Threads: [ui] only; no lock.

#include "CDeviceChainControlGroup.h"

class CNivoChain;
class CNivoFilterWrap;

class CControlGroupNivo : public CDeviceChainControlGroup
{
public:
    CControlGroupNivo(CDeviceChainView* pView, REFCLSID clsid, REFGUID instance, LPCWSTR pszName);

    // The common controls, with the MIDI effect's settings and page pictures.
    HRESULT CreateControls() override;
    // 1 when the effect was removed (one undoable command), 0 when nothing was done.
    HRESULT DeleteDevice() override;
    // 1 when the effect was copied to the program clipboard (and, for cut, removed), else 0.
    HRESULT CutDevice() override;
    HRESULT CopyDevice() override;
    void OnParamContextMenu(CNWControl*, UINT, CMenu*) override {}
    // 1 when the effect exists in the chain and its plug-in could be made.
    BOOL HasPropertyPage() override;
    // E_FAIL without a document, track, effect or wrapper, or when the chain refuses.
    HRESULT ShowPropertyPage() override;
    HRESULT ToggleBypass() override { return 0; }
    BOOL IsBypassed() override { return 0; }
    BOOL CanBypass() override { return 0; }
    BOOL HasSettings() override { return 0; }
    // The wrapper's owner value; 0 when the effect is not found.
    BOOL IsExpanded() override;
    void SetExpanded(BOOL bExpanded) override;
    HRESULT CreateParamControls() override { return 0; }
    // E_FAIL when the effect is not found.
    HRESULT AttachPresetMgr() override;
    // The panel does not follow preset advice.
    HRESULT OnNewPreset() override { return E_NOTIMPL; }

    // The effect's position in the active track's chain, or -1 (no track, a null class, or no
    // entry with both the class and the instance).
    int FindPlugInIndex();
    // The property page's window title: the track ("Track ID %d" of a layer's master first), the
    // effect's display name and its number among the chain's effects of the same class
    // ("Lead : Transpose : 2").
    CString BuildPageTitle();

private:
    CNivoChain* GetChain();
    CNivoFilterWrap* FindWrap();
};

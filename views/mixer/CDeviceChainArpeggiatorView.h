#pragma once

// CDeviceChainArpeggiatorView: the panel of the device-chain view for the active track's built-in
// arpeggiator. Eighteen windowless controls: the on/off button, the preset drop-down, rate and
// octave-range drop-downs with step buttons, latch and swing buttons, five faders (velocity,
// gate, pitch offset, flam, chord mix), the MIDI-channel drop-down and the shape drop-down.
// Eleven of them edit the arpeggiator's parameters through the track's parameter set (so they
// take part in remote control, latching and automation, and each edit is one undoable step);
// the channel filter and the expanded state belong to the arpeggiator itself. The preset
// drop-down saves and opens ".ARP" preset files (the arpeggiator's persisted image) and opens
// ".PTN" pattern files as its step pattern; loading is all or nothing: a file that is damaged,
// truncated, of another kind or of a newer version is refused with a message before the
// arpeggiator is touched.
// Every step reading (rate, octave range, shape) rounds to the nearest step, so that a stored
// value k / 21 never reads a step low.
// Ownership: made and deleted by the view; the controls belong to the view's site (the panel
//   keeps pointers; ClearControls empties its lists); the arpeggiator is borrowed from the
//   track's holder for the panel's life (the view rebuilds its panels when the track changes).
// Threads: [ui] only; no lock.

#include "CDeviceChainControlGroupBase.h"

#include <vector>

class CArpeggiator;
class CControlParamSet;
class CDeviceChainView;
class CNWMultiBtn;
class CTrack;

class CDeviceChainArpeggiatorView : public CDeviceChainControlGroupBase
{
public:
    // Layout constants, in pixels.
    static constexpr int kRowGap = 2;
    static constexpr int kFaderRowGap = 3;
    static constexpr int kFaderWidth = 62;
    static constexpr int kFaderHeight = 13;
    static constexpr int kFaderColumnGap = 1;
    // The steps of the stepped parameters (the highest step).
    static constexpr int kRateSteps = 21;
    static constexpr int kOctaveSteps = 7;
    static constexpr int kShapeSteps = 13;
    // The flags OnRButtonUp hands to OnParamContextMenu: a right-button request.
    static constexpr UINT kRightButtonMarker = 11223344;
    // The channel menu's "All Channels" command.
    static constexpr UINT kCmdAllChannels = 1234;
    // The preset menu's commands; the folder's files from kFirstPresetFileId.
    static constexpr UINT kCmdOpenPreset = 16910;
    static constexpr UINT kCmdSavePreset = 16911;
    static constexpr UINT kFirstPresetFileId = 100000;
    // Results of the preset-file operations besides S_OK and the failures: cancelled or
    // nothing to do.
    static constexpr HRESULT kNothingDone = 1;

    // [ui] Makes no control; the view calls CreateControls next. The arpeggiator may be null.
    CDeviceChainArpeggiatorView(CDeviceChainView* pView, CArpeggiator* pArpeggiator);
    ~CDeviceChainArpeggiatorView() override = default;

    void Draw(CDC* pDC) override;
    HRESULT ClearControls() override;
    // The eighteen controls on the view's site; the track looked up; the parameter controls'
    // user ids (the first handle of the arpeggiator's block plus the parameter's index, -1 while
    // the track lists no such block) and the faders' defaults. E_UNEXPECTED without a view.
    HRESULT CreateControls() override;
    // Returns the height: 39 collapsed, 176 expanded with the standard pictures.
    int Layout(POINT origin, int nWidth) override;
    // The arpeggiator cannot be removed, cut or copied: 0, nothing done.
    HRESULT DeleteDevice() override { return 0; }
    HRESULT CutDevice() override { return 0; }
    HRESULT CopyDevice() override { return 0; }
    // [ui] may block (runs a menu). The menu of a drop-down's click or of a control's
    // context-menu request; nFlags kRightButtonMarker marks a right-button release.
    void OnParamContextMenu(CNWControl* pControl, UINT nFlags, CMenu* pMenu) override;
    void OnParamBeginEdit(CNWControl* pControl) override;
    void OnParamChange(CNWControl* pControl) override;
    void OnParamEndEdit(CNWControl* pControl) override;
    BOOL GetToolTipText(CNWControl* pControl, WCHAR* pszBuffer) override;
    BOOL HasPropertyPage() override { return 0; }
    HRESULT ShowPropertyPage() override { return E_NOTIMPL; }
    // The bypass key: the arpeggiator switched on or off as one undoable step (the on/off
    // button's value flipped with notification). E_FAIL without arpeggiator or track.
    HRESULT ToggleBypass() override;
    // 1 without arpeggiator; else whether it is switched off.
    BOOL IsBypassed() override;
    BOOL CanBypass() override { return 1; }
    BOOL HasSettings() override { return 1; }
    // The arpeggiator's stored expanded flag; 1 without arpeggiator.
    BOOL IsExpanded() override;
    void SetExpanded(BOOL bExpanded) override;
    void UpdateControl(CNWControl* pControl) override;
    void OnControlClicked(CNWControl* pControl, UINT nFlags) override;
    void FormatParamValue(CNWControl* pControl, CString* pText) override;
    void OnLButtonDblClk(UINT nFlags, POINT pt) override;
    void OnRButtonUp(CNWControl* pControl, UINT nFlags, POINT pt) override;

    // ---- preset files. [ui] may block (dialogs, files, menus).
    // The preset menu: "Open Preset...", "Save Preset..." and "Load Preset:" with the preset
    // folder's files as they are at the opening (the folder made when missing); no menu when
    // the folder menu cannot be built. A
    // successful choice marks the document modified and names the preset on the drop-down.
    void ShowPresetFileMenu(CNWControl* pControl, CMenu* pMenu);
    // The open dialog, then the ".ARP" preset or ".PTN" pattern file loaded; its title into
    // *pName. S_OK; kNothingDone when cancelled; E_FAIL (a message shown) when the file cannot
    // be opened or read, and nothing changed; E_FAIL without view, arpeggiator, track or model.
    HRESULT OpenPresetFile(CString* pName);
    // The save dialog, then the arpeggiator's image written to the chosen ".ARP" file (a
    // temporary file that replaces it only when complete); the file's title names the preset
    // and goes into *pName. S_OK; kNothingDone when cancelled or without a pattern;
    // E_UNEXPECTED when the file cannot be created, E_FAIL when the write fails, each told with
    // the file and its cause: the old file and the preset's name stay. After a save the document's
    // views are updated, which rebuilds the device-chain view's panels: this panel is deleted
    // by then, and the caller must not touch it again.
    HRESULT SavePresetFile(CString* pName);
    // A preset file of the folder menu loaded under the menu's name, the panel's expanded
    // state kept. S_OK; E_FAIL (a message shown) when it cannot be opened or read.
    HRESULT LoadPresetFile(LPCWSTR pszPath, LPCWSTR pszName);
    // [ui] The preset image of a file checked and loaded into the arpeggiator, or refused
    // (E_FAIL) without any change: a length that is not the file's, another class, a newer
    // version, sub-chunks that do not fit, more than 16 channels, or data the arpeggiator
    // itself refuses (tried on a scratch arpeggiator first).
    static HRESULT LoadPresetImage(CArpeggiator* pArpeggiator, const std::vector<BYTE>& image);
    // The folder path cut so that the whole path stays within 258 characters: its file name
    // shortened, never its folders (FALSE when the folder alone is too long).
    static BOOL CutLongPresetPath(CString* pPath);

    // Texts of the stepped parameters (also the labels of the menus' tests).
    static CString RateName(int nStep);
    // The nearest step of a normalised value, 0..nSteps.
    static int StepOf(double dValue, int nSteps);

    CArpeggiator* GetArpeggiator() const { return m_pArpeggiator; }
    CTrack* GetTrack() const { return m_pTrack; }
    CNWControl* GetPresetDropDown() const { return m_pPreset; }
    CNWControl* GetRateDropDown() const { return m_pRate; }
    CNWControl* GetOctaveDropDown() const { return m_pOctave; }
    CNWControl* GetShapeDropDown() const { return m_pShape; }
    CNWControl* GetChannelDropDown() const { return m_pChannel; }
    CNWControl* GetEnableButton() const { return m_pEnable; }
    CNWControl* GetRateDownButton() const { return m_pRateDown; }
    CNWControl* GetRateUpButton() const { return m_pRateUp; }
    CNWControl* GetOctaveDownButton() const { return m_pOctaveDown; }
    CNWControl* GetOctaveUpButton() const { return m_pOctaveUp; }
    CNWControl* GetLatchButton() const { return m_pLatch; }
    CNWControl* GetSwingButton() const { return m_pSwing; }
    CNWControl* GetVelocityFader() const { return m_pVelocity; }
    CNWControl* GetGateFader() const { return m_pGate; }
    CNWControl* GetPitchFader() const { return m_pPitch; }
    CNWControl* GetFlamFader() const { return m_pFlam; }
    CNWControl* GetChordMixFader() const { return m_pChordMix; }

private:
    // The set the panel reads from and lists in: the track's master (a layer shares its
    // master's arpeggiator), or null without a track.
    CControlParamSet* GetParamSet() const;
    // The set the panel's edits go to: the owner of the view's active chain host.
    CControlParamSet* GetEditSet() const;
    BOOL ReadValue(CNWControl* pControl, float* pfValue) const;
    // The step reading of a stepped control from the set; -1 when it cannot be read.
    int ReadStep(CNWControl* pControl, int nSteps) const;
    void SetStep(CNWControl* pControl, int nStep, int nSteps);
    void RunRateMenu(CNWControl* pControl);
    void RunListMenu(CNWControl* pControl, UINT nMenuId, int nSteps);
    void RunChannelMenu(CNWControl* pControl, CMenu* pMenu);
    void RunRemoteControlMenu(CNWControl* pControl, CMenu* pMenu);
    void RefreshAll();
    void MarkDocumentModified();
    // The name the preset drop-down shows, or empty when there is no pattern.
    CString PresetName() const;
    // Reads a file whole (at most the size a preset can have); FALSE when it cannot be read.
    static BOOL ReadWholeFile(LPCWSTR pszPath, std::vector<BYTE>* pBytes);
    HRESULT LoadPatternFile(LPCWSTR pszPath, const CString& title);
    // SavePresetFile but for the views' update: on S_OK the document to update (or null), for
    // the caller to update when it is done with the panel.
    HRESULT WritePresetFile(CString* pName, CDocument** ppUpdate);

    CNWControl* m_pPreset = nullptr;
    CNWControl* m_pRate = nullptr;
    CNWControl* m_pOctave = nullptr;
    CNWControl* m_pShape = nullptr;
    CNWControl* m_pChannel = nullptr;
    CNWControl* m_pEnable = nullptr;
    CNWControl* m_pRateDown = nullptr;
    CNWControl* m_pRateUp = nullptr;
    CNWControl* m_pOctaveDown = nullptr;
    CNWControl* m_pOctaveUp = nullptr;
    CNWControl* m_pLatch = nullptr;
    CNWControl* m_pSwing = nullptr;
    CNWControl* m_pVelocity = nullptr;
    CNWControl* m_pGate = nullptr;
    CNWControl* m_pPitch = nullptr;
    CNWControl* m_pFlam = nullptr;
    CNWControl* m_pChordMix = nullptr;
    CArpeggiator* m_pArpeggiator;
    CTrack* m_pTrack = nullptr;
};

#pragma once

// CPSEQControlsView2: the pattern editor's second control strip, 25 pixels high under the first.
// It shows the settings of the active pattern instance (transpose, MIDI output channel) and, by
// the kind of the active pattern, the step-record size and snap grid with their lock (MIDI), the
// step settings (step duration, flam, gate, swing) or the groove-clip settings (transient
// sensitivity, slice division, re-slice, beats and the snap grid), as windowless controls on a
// tiled background. The snap grid belongs to the editor window's note and groove snappers and
// the step-record size to the MIDI recorder: the strip only shows and sets them; the lock keeps
// the note snapper at the recorder's step size and the other way round.
// Ownership: made by the editor's splitter through dynamic creation; deletes itself with its
// window; the site deletes the controls; the editor window, the document and the recorder are
// borrowed. Threads: [ui] only; a pattern's direct changes during a gesture go through the
// pattern's own lock, a groove clip's through the document's edit (which write-locks the tracks
// that play it), its steps kept by the strip until the gesture ends.

#include "CNWView.h"
#include "CPersistSettings.h"

class CBitmapDropDownCtrl;
class CMidiDoc;
class CMvEditControl;
class CNWMultiBtn;
class CNWBitmapButton;
class CPattern;
class CPatternEditorSplitter;
class CPatternInstance;
class CSnapper;
class CTrack;
class CUndoMultiStep;

class CPSEQControlsView2 : public CNWView, public CPersistSettings
{
    DECLARE_DYNCREATE(CPSEQControlsView2)
public:
    // User ids of the controls (the two labels have none of their own).
    enum : int
    {
        kChannel = 0,
        kSwing = 4,
        kTranspose = 5,
        kGate = 6,
        kStepDuration = 7,
        kFlam = 8,
        kLock = 9,
        kStepSize = 10,
        kSnapGrid = 13,
        kSnapOn = 14,
        kStepSizeDown = 15,
        kStepSizeUp = 16,
        kSnapCoarser = 17,
        kSnapFiner = 18,
        kNoteSizeUp = 19,
        kNoteSizeDown = 20,
        kTransient = 21,
        kSliceDivision = 22,
        kSliceDown = 23,
        kSliceUp = 24,
        kBeats = 25,
        kReslice = 26,
        kThisPatternLabel = 100,
        kNotesLabel = 101
    };
    // The snap menu (menu 133's first submenu) and the step-size menu (menu 457's).
    enum : UINT
    {
        kMenuSnap = 133,
        kMenuStepSize = 457,
        kCmdSnapSlice = 32774,
        kCmdSnapMeasure = 32894,
        kCmdSnapHalf = 32895,
        kCmdSnapQuarter = 32896,
        kCmdSnapEighth = 32897,
        kCmdSnapSixteenth = 32898,
        kCmdSnapThirtySecond = 32899,
        kCmdSnapSixtyFourth = 32900,
        kCmdSnapDotted = 32901,
        kCmdSnapTriplet = 32902,
        kCmdSnapOneTwentyEighth = 32918,
        kCmdStepMeasure = 32842,
        kCmdStepDotted = 32848,
        kCmdStepTriplet = 32849,
        kCmdStepSixtyFourth = 32919,
        kCmdStepOneTwentyEighth = 32920
    };
    // The recorder's step modifiers, and the codes that toggle them.
    enum : int
    {
        kModPlain = 0,
        kModDotted = 1,
        kModTriplet = 2,
        kCodeDotted = 11,
        kCodeTriplet = 12
    };

    CPSEQControlsView2();
    ~CPSEQControlsView2() override;

    // ---- The grid table: kinds, snap-menu items, recorder step sizes and the arrows ----
    // The kind the finer arrow goes to (-1: disabled there); Slice follows "1/128T" only for a
    // groove-clip pattern.
    static LONG FinerKind(LONG lKind, BOOL bGroove);
    // The kind the coarser arrow goes to (-1: disabled at a measure).
    static LONG CoarserKind(LONG lKind);
    // The recorder step size of a kind; FALSE for Slice (and kinds outside the table), which
    // leave the recorder as it is.
    static BOOL StepSizeOfKind(LONG lKind, int* pnIndex, int* pnModifier);
    // The kind of a recorder step size: 0 for an index outside 0..7.
    static LONG KindOfStepSize(int nIndex, int nModifier);
    // The snap menu's item of a kind, and whether its dotted and triplet marks are checked.
    static UINT SnapMenuItemOfKind(LONG lKind, BOOL* pbDotted, BOOL* pbTriplet);
    // The kind of a snap menu item with its marks (triplet wins); 0 for anything else.
    static LONG KindOfSnapMenuItem(UINT nItem, BOOL bDotted, BOOL bTriplet);
    // The step size a step back (coarser) or on (finer); FALSE at the end, nothing changed.
    static BOOL StepSizeCoarser(int* pnIndex, int* pnModifier);
    static BOOL StepSizeFiner(int* pnIndex, int* pnModifier);
    // The name of a recorder step size: "1/4", "1/8D", "1/16T", "Meas".
    static CString GetStepSizeText(int nIndex, int nModifier);
    // A step pattern's step duration: the grid label of its multiplier (5 to 12), "D" for its
    // modifier 2 and "T" for 1; the slice division's name (0 "Transient" to 6 "1/32"); a
    // transpose as "+3", "0", "-2".
    static CString GetStepDurationText(LONG lMultiplier, LONG lModifier, BOOL bStepPattern);
    static CString GetSliceDivisionText(LONG lDivision);
    static CString GetTransposeText(LONG lTranspose);

    // ---- The step-record size and the snap grid ----
    // [ui] Sets the recorder's step size (a measure drops its modifier first); with bApplyLock
    // the note snapper follows while the lock is on. E_INVALIDARG outside 0..7, nothing changed.
    HRESULT SetRecordStepSize(int nSize, BOOL bApplyLock = FALSE);
    // [ui] Code 11 toggles dotted, 12 triplet (refused at a step size of a measure: S_FALSE);
    // other codes change nothing (E_INVALIDARG). The document is marked modified on a change.
    HRESULT SetRecordStepModifier(int nCode, BOOL bApplyLock = FALSE);
    int GetRecordStepSize() const;
    int GetRecordStepModifier() const;
    // [ui] The settings block's values: the size, then the modifier toggled to its saved value.
    void LoadStepSettings(int nSize, int nModifier, BOOL bLock);
    // [ui] The lock's two directions; each acts only while the lock is on.
    void ApplyStepSizeToSnap(int nIndex, int nModifier);
    void ApplySnapToStepSize(LONG lKind);
    // [ui] The step snapper for a step pattern, the groove snapper for a groove-clip pattern, the
    // note snapper otherwise; before the strip is bound to its window one default snapper.
    CSnapper* GetCurrentSnapper();
    // [ui] The name of the snap grid control.
    CString GetSnapGridText();
    // [ui] may block (runs the menu's loop). The menus of the step-size and snap grid controls.
    void ShowStepSizeMenu();
    void ShowSnapMenu();
    // [ui] The menus' items checked and greyed as they open.
    void PrepareStepSizeMenu(CMenu* pPopup);
    void PrepareSnapMenu(CMenu* pPopup);
    // [ui] The lock control's value (0.0 or 1.0; 1.0 at start).
    void SetLock(double dValue);
    double GetLock() const { return m_dLock; }
    BOOL IsLocked() const { return m_dLock > 0.5; }

    // ---- Pattern and instance commands ----
    // [ui] The editor's Shift+T: places the active pattern on the active track (else the
    // first) from the now time (modulo the pattern in preview) to that plus its duration, in
    // the track's own command, and makes it the active instance: 0; 1 without tracks or an
    // active pattern, or when the track refuses; E_FAIL without a model.
    HRESULT SendPatternToTrack();
    // [ui] A step-duration command of the strip's menu on the active step pattern, undoable:
    // 32842 to 32847, 32919 and 32920 set the step multiplier 12 down to 5, 32848 toggles
    // dotted, 32849 triplet. S_FALSE without an active pattern; E_INVALIDARG for other ids.
    HRESULT SetStepDuration(int nCommand);

    // ---- The controls ----
    // [ui] The control with the user id (the labels: kThisPatternLabel, kNotesLabel), or null.
    CNWControl* GetControl(int nUserId) const;
    // [ui] Every control's own refresh (each asks for its layout notification).
    void RefreshControls();
    // [ui] The tooltip text of a control (cut to 79 characters).
    CString GetToolTipText(CNWControl* pControl);
    CPatternEditorSplitter* GetEditorWindow() const { return m_pEditor; }

    // ---- The site ----
    void LayoutControls() override;
    void OnControlContextMenu(CNWControl* pControl, UINT nFlags, CMenu* pMenu) override;
    void OnControlClicked(CNWControl* pControl, UINT nFlags) override;
    void OnControlLayout(CNWControl* pControl) override;
    void OnValueChanged(CNWControl* pControl) override;
    void OnBeginEdit(CNWControl* pControl) override;
    void OnEndEdit(CNWControl* pControl) override;
    void FormatValueText(CNWControl* pControl, CString* pText) override;
    BOOL OnToolTipNeedText(UINT nId, NMHDR* pNMHDR, LRESULT* pResult) override;

    // ---- The view ----
    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;

    // ---- The settings: the identifier and one value written as 0 ----
    HRESULT Load(int nVersion, CPersistArchive* pArchive, int nFlags) override;
    HRESULT Save(CPersistArchive* pArchive, int nFlags) override;

protected:
    void OnDraw(CDC* pDC) override;

    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    // Idle time: the child windows with a command id are updated, those without a handler
    // disabled.
    afx_msg LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    // The strings of a step size's dotted ("D") and triplet ("T") marks.
    static constexpr UINT kIdsStepDotted = 16638;
    static constexpr UINT kIdsStepTriplet = 16639;

    void CreateControls();
    CMidiDoc* GetModel() const;
    // The kind of the active pattern as the editor window sees it (0 none .. 4 audio).
    int GetKind() const;
    void MarkModified();
    void RepaintEditorView();
    // The recorder's step size and modifier, set directly (the lock not applied).
    void PutStepSize(int nIndex, int nModifier);
    // The active pattern and instance (null without them); the instance's track.
    CPattern* GetActivePattern() const;
    CPatternInstance* GetActiveInstance(CTrack** ppTrack = nullptr) const;
    // The transpose range of the active instance: 24 for a groove-clip pattern, else 127.
    LONG GetTransposeRange() const;
    void UpdatePatternControl(CNWControl* pControl, int nUserId, int nKind);
    // A click or a menu of a pattern control; FALSE for other controls.
    BOOL OnPatternControlClicked(CNWControl* pControl);
    BOOL OnPatternControlMenu(CNWControl* pControl);
    // may block (runs the edit box's loop). A number edited in place over the control, within
    // its limits; TRUE when a changed value was committed.
    BOOL EditInPlace(CNWControl* pControl, int* pnValue, int nMin, int nMax);
    void ShowChannelMenu(CNWControl* pControl);
    void ShowSwingMenu(CNWControl* pControl);
    void ShowStepDurationMenu(CNWControl* pControl);
    void ShowSliceDivisionMenu(CNWControl* pControl);
    // The tracked choice of a menu under its control (0 when dismissed).
    UINT TrackUnder(CMenu* pPopup, CNWControl* pControl);
    void RepaintEditorAndRuler();
    // A groove-clip pattern's beats or transient setting changed while a gesture goes on: the
    // clip's slices rebuilt for it at once, their steps kept here, not in the history.
    void PreviewGrooveSetting(CPattern* pPattern, const LONG* plBeats, const LONG* plTransient);
    // The changes of the gesture taken back: the clip as it was when the gesture began.
    void EndGroovePreview();
    // The snap arrows: the kind moved along the table, given to both snappers.
    void MoveSnapGrid(BOOL bFiner);
    void UpdateSnapControl(CNWControl* pControl, int nUserId, int nKind);

    CPatternEditorSplitter* m_pEditor = nullptr;  // borrowed; null until the initial update
    double m_dLock = 1.0;
    // Values saved when a gesture begins, put back before its change is made undoable.
    LONG m_lSavedTranspose = 0;
    BYTE m_bSavedGate = 0;
    BYTE m_bSavedFlam = 0;
    LONG m_lSavedTransient = 0;
    LONG m_lSavedBeats = 0;
    // The steps of a gesture's changes to a groove clip (owned; null outside such a gesture).
    CUndoMultiStep* m_pGroovePreview = nullptr;
    // The step size kept here while the program has no recorder.
    int m_nStepSize = 4;
    int m_nStepModifier = 0;

    CMvEditControl* m_pThisPatternLabel = nullptr;
    CMvEditControl* m_pNotesLabel = nullptr;
    CNWMultiBtn* m_pLock = nullptr;
    CBitmapDropDownCtrl* m_pStepSize = nullptr;
    CNWMultiBtn* m_pStepSizeDown = nullptr;
    CNWMultiBtn* m_pStepSizeUp = nullptr;
    CNWBitmapButton* m_pSnapOn = nullptr;
    CBitmapDropDownCtrl* m_pSnapGrid = nullptr;
    CNWMultiBtn* m_pSnapCoarser = nullptr;
    CNWMultiBtn* m_pSnapFiner = nullptr;
    CRect m_rcBand;
};

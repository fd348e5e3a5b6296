#pragma once

// CPatternLaneSelector: the lane selector of the pattern editor's first strip, the drop-down
// that names the parameter the editor view's controller lane shows (a track or bus parameter,
// an instrument parameter, an effect parameter, MIDI data or a groove-clip slice property) and
// whose menu lists what the active container offers and sets the lane to the choice. The strip
// owns one, hands it its drop-down for the display and the menu, and asks it for the remembered
// lane parameter, which the display uses while the editor view has no lane kind.
// Ownership: a member of the strip; the control, the editor view and the document are borrowed
// for each call. Threads: [ui] only.

#include "AfxWin.h"

class CMidiDoc;
class CNWControl;
class CPatternEditorView;

class CPatternLaneSelector
{
public:
    // Lane kinds of the editor view, and the parameters of the MIDI and slice lanes.
    enum : LONG
    {
        kKindOutputs = 1,
        kKindSynth = 2,
        kKindEffects = 3,
        kKindMidi = 4,
        kKindSlices = 5,
        kVelocity = 128,
        kWheel = 129,
        kSliceGain = 512,
        kSlicePan = 513,
        kSlicePitch = 514
    };

    // The remembered lane parameter (128 at start), set by every choice in the menu.
    LONG GetLaneParam() const { return m_lLaneParam; }
    void SetLaneParam(LONG lParam) { m_lLaneParam = lParam; }

    // [ui] The name of a lane of the edited pattern's container: "MIDI : Velocity",
    // "Slice : Pan", "Orbi : Cutoff", "Effects : Delay - Time", a track or bus parameter's name,
    // or "Unassigned" for a parameter none of them lists. FALSE for another kind (no name).
    static BOOL GetLaneName(CMidiDoc* pModel, LONG lKind, LONG lParam, CString* pName);
    // [ui] The control's value for the view's model (1.0 while the view's tool is the automation tool) and name (the
    // lane's, left as it is for a lane of no kind). Nothing without a model.
    void UpdateLaneDisplay(CMidiDoc* pModel, CNWControl* pControl, CPatternEditorView* pView);
    // [ui] may block (runs the menu's loop). Fills the empty popup with the parameters of the
    // active container and tracks it under the control of the host window: a choice becomes the
    // view's lane and the remembered parameter and all views get hint 2 from the sender: 0; a
    // dismissed menu changes nothing: 1; E_FAIL without a model or an active pattern.
    HRESULT RunLaneMenu(CMidiDoc* pModel, CNWControl* pControl, CMenu* pMenu, CWnd* pHost, CPatternEditorView* pView,
                        CView* pSender);
    // [ui] Fills the popup as the menu opens; E_FAIL without a model or an active pattern.
    static HRESULT FillLaneMenu(CMenu* pMenu, CMidiDoc* pModel);
    // The tooltip: "Display: " and the control's display text, or "Midi Controller Events".
    static CString GetToolTipText(CNWControl* pControl);

private:
    LONG m_lLaneParam = kVelocity;
};

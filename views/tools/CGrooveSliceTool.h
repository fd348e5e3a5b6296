#pragma once

// CGrooveSliceTool: paints the gain, pan or pitch of the slices of a groove-clip pattern in the
// pattern editor's slice lane: every slice the pointer's horizontal sweep passes gets the value
// of the straight line between the previous and the current pointer position, shown live; the
// release makes the gesture one command ("Adjust pattern slice properties"), Esc puts every
// slice back as it was at the press. The right button paints the neutral value (unity gain,
// centre pan, no transposition).
// Ownership: owned by the pattern editor's grid view; owns its cursors and, during a gesture, a
// copy of the clip's events taken at the press; the document, the view and the pattern are
// borrowed. Threads: [ui]. Locks: each change of the clip's slices is made under the pattern's
// users lock, which the render path only tries.

#include "CMouseTool.h"
#include "CString.h"

class CGrooveClip;
class CMidiDoc;
class CPattern;
class IPatternToolView;

class CGrooveSliceTool : public CMouseTool
{
public:
    static constexpr LONG kSliceLaneKind = 5;
    static constexpr LONG kGainParam = 512;
    static constexpr LONG kPanParam = 513;
    static constexpr LONG kPitchParam = 514;

    CGrooveSliceTool(CMidiDoc* pDocument, CToolView* pView, IPatternToolView* pEditor);
    ~CGrooveSliceTool() override;

    int OnSetCursor(HWND hWnd, UINT nHitTest, UINT uMsg) override;
    int OnLButtonDown(UINT nFlags, int x, int y) override;
    int OnLButtonUp(UINT nFlags, int x, int y) override;
    int OnRButtonDown(UINT nFlags, int x, int y) override;
    int OnRButtonUp(UINT nFlags, int x, int y) override;
    int OnMouseMove(UINT nFlags, int x, int y) override;
    int Cancel() override;
    BOOL WantsVerticalAutoScroll() const override { return FALSE; }

    void SetDocument(CMidiDoc* pDocument) { m_pDocument = pDocument; }
    // [ui] The normalised value at a client y: 1 at the top of the view down to 0 at its bottom
    // (0 on a view of no height); 0.5 while resetting.
    float ValueAtY(int y);
    // [ui] The slices the press lies inside take the value of the press.
    void SetAtPress();
    // [ui] The value as the lane's parameter reads (gain in dB of its amplitude, pan -100..100,
    // semitones) in the message strip, with the time.
    void ShowSliceValue(float fValue, LONG lTime);
    // [any] The text of a normalised value of a slice parameter (512 gain, 513 pan, 514 pitch):
    // gain as the level of its amplitude 2v in dB (at least -120), pan -100..100, semitones;
    // a sign before positive values. FALSE for another parameter.
    static BOOL FormatSliceValue(LONG lParam, float fValue, CString* pText);
    int GetState() const { return m_nState; }
    BOOL IsResetMode() const { return m_bResetMode; }

private:
    // The lane's parameter (512 gain, 513 pan, 514 pitch) or 0 outside a slice lane.
    LONG SliceParam();
    // The edited pattern's clip, when it is a groove clip the manager knows.
    CGrooveClip* FindClip();
    // Sets the lane's parameter of a slice from a normalised value, under the users lock.
    void SetSliceValue(CGrooveClip* pClip, int nIndex, float fValue);
    void ReleaseBackup();
    int BeginPaint(int x, int y);
    int EndPaint();

    int m_nState = 0;             // 0 idle, 1 painting
    BOOL m_bResetMode = FALSE;
    HCURSOR m_hEraseCursor = nullptr;        // owned
    LONG m_lLastTime = 0;
    int m_nLastY = 0;
    CPattern* m_pPattern = nullptr;          // borrowed
    IPatternToolView* m_pEditor = nullptr;   // borrowed
    CGrooveClip* m_pBackup = nullptr;        // owned (one reference) during a gesture
    CMidiDoc* m_pDocument = nullptr;         // borrowed
};

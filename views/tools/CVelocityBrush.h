#pragma once

// CVelocityBrush: paints note velocities over time in the pattern editor's velocity lane: every
// note the pointer's horizontal sweep passes gets the velocity of the straight line between
// the previous and the current pointer position. Either button paints. One gesture is one
// command ("Reshape Velocities"), opened at the first change.
// Ownership: owned by the pattern editor's grid view; owns its cursor; the document, the view
// and the pattern are borrowed; owns the gesture's command until it is submitted.
// Threads: [ui].

#include "CMouseTool.h"

class CMidiDoc;
class CMvCommand;
class CPattern;
class CUndoMultiStep;
class IPatternToolView;

class CVelocityBrush : public CMouseTool
{
public:
    CVelocityBrush(CMidiDoc* pDocument, CToolView* pView, IPatternToolView* pEditor);
    ~CVelocityBrush() override;

    int OnSetCursor(HWND hWnd, UINT nHitTest, UINT uMsg) override;
    int OnLButtonDown(UINT nFlags, int x, int y) override;
    int OnLButtonUp(UINT nFlags, int x, int y) override;
    int OnRButtonDown(UINT nFlags, int x, int y) override { return OnLButtonDown(nFlags, x, y); }
    int OnRButtonUp(UINT nFlags, int x, int y) override { return OnLButtonUp(nFlags, x, y); }
    int OnMouseMove(UINT nFlags, int x, int y) override;
    int Cancel() override;
    BOOL WantsVerticalAutoScroll() const override { return FALSE; }

    void SetDocument(CMidiDoc* pDocument) { m_pDocument = pDocument; }
    // [ui] 127 at the top of the view down to 0 at its bottom (0 on a view of no height).
    int VelocityAtY(int y);
    void PaintAtPress();
    void ShowVelocity(int nVelocity, LONG lTime);
    int GetState() const { return m_nState; }

private:
    BOOL IsVelocityLane();
    // Changes one note's velocity within the gesture's command (opened at the first change).
    HRESULT SetVelocity(int nIndex, int nVelocity);
    void FinishCommand(BOOL bSubmit);

    int m_nState = 0;
    LONG m_lLastTime = 0;
    int m_nLastY = 0;
    CPattern* m_pPattern = nullptr;         // borrowed
    IPatternToolView* m_pEditor = nullptr;  // borrowed
    CMvCommand* m_pCommand = nullptr;       // owned until submitted
    CUndoMultiStep* m_pSteps = nullptr;     // owned: the pattern's steps of the command
    CMidiDoc* m_pDocument = nullptr;        // borrowed
};

#pragma once

// CAutomationTool: draws and erases the events of an automation lane with the mouse: the left
// button paints values along the pointer's path (a point every 50 ticks, or one per grid step on
// a grid of 2 ticks or more), the right button erases, and Shift previews a straight line from
// the last point that the release writes. Every press-to-release gesture is one undoable command;
// Esc or the loss of focus cancels it and leaves the automation unchanged.
// Ownership: owned by the hosting view; owns its erase cursor; the view, the handler and the
// model are borrowed. Threads: [ui].

#include "CMouseTool.h"

class CAutomationToolHandler;
class CMidiDoc;
class CMvCommand;
class CNivoEvent;
class CPattern;
class CUndoMultiStep;

class CAutomationTool : public CMouseTool
{
public:
    static constexpr LONG kPointSpacing = 50;
    static constexpr float kMinValueChange = 1.0f / 2048.0f;

    // pModel may be null (the tool then starts no gesture).
    CAutomationTool(CMidiDoc* pModel, CToolView* pView, CAutomationToolHandler* pHandler);
    ~CAutomationTool() override;

    int OnSetCursor(HWND hWnd, UINT nHitTest, UINT uMsg) override;
    int OnLButtonDblClk(UINT nFlags, int x, int y) override;
    int OnLButtonDown(UINT nFlags, int x, int y) override;
    int OnLButtonUp(UINT nFlags, int x, int y) override;
    int OnRButtonDown(UINT nFlags, int x, int y) override;
    int OnRButtonUp(UINT nFlags, int x, int y) override;
    int ResetPositions(UINT nFlags, int x, int y) override;
    int OnMouseMove(UINT nFlags, int x, int y) override;
    int Cancel() override;
    BOOL WantsVerticalAutoScroll() const override { return FALSE; }

    int BeginGesture(UINT nFlags, int x, int y);
    int EndGesture(UINT nFlags, int x, int y);
    HRESULT WritePoint(int x, int y);
    HRESULT PaintFree(int x, int y);
    // [ui] One grid step's painting; the groove-slice variant paints on the slices instead.
    virtual HRESULT PaintOnGrid(int x, int y);
    void ShowValue(const CNivoEvent& event);
    POINT GetLastPointClient();

    void SetModel(CMidiDoc* pModel) { m_pModel = pModel; }
    int GetState() const { return m_nState; }
    BOOL IsPaintMode() const { return m_bPaintMode; }
    BOOL HasOpenCommand() const { return m_pCommand != nullptr; }

protected:
    LONG TimeUnderX(int x) const;
    // The filter event of the lane's kind (for ClearRange).
    HRESULT MakeFilter(CNivoEvent* pFilter);
    HRESULT InsertPoint(LONG lTime, float fValue);
    void RestorePaintMode();
    void FinishCommand(HRESULT hr);

    int m_nState = 0;            // 0 idle, 1 pressed, 2 painting
    LONG m_lStartTime = 0;
    LONG m_lLastTime = 0;
    float m_fStartValue = 0.0f;
    float m_fLastValue = 0.0f;
    CPattern* m_pAutomation = nullptr;           // borrowed, fetched at the press
    CAutomationToolHandler* m_pHandler = nullptr;  // borrowed
    CMvCommand* m_pCommand = nullptr;            // owned while a gesture is open
    CUndoMultiStep* m_pSteps = nullptr;          // owned until handed to the command
    HCURSOR m_hEraseCursor = nullptr;            // owned
    BOOL m_bPaintMode = TRUE;
    BOOL m_bLinePending = FALSE;
    CMidiDoc* m_pModel = nullptr;                // borrowed
    short m_nLaneId = -1;
};

#pragma once

// CNoteTool: draws notes into the pattern editor's pattern with the left button and erases them
// with the right button, one note per grid cell, previewing the pitch under the pointer. One
// press-to-release gesture is one undoable command ("Draw Notes" or "Erase Notes"), opened at
// the first change and submitted at the release; a cancel takes everything back.
// Ownership: owned by the pattern editor's grid view; owns its two cursors; the document, the
// view and the pattern are borrowed; owns the gesture's command until it is submitted.
// Threads: [ui].

#include "CMouseTool.h"

class CMidiDoc;
class CMvCommand;
class CPattern;
class CUndoMultiStep;
class IPatternToolView;

class CNoteTool : public CMouseTool
{
public:
    enum State
    {
        kIdle = 0,
        kPressed = 1,
        kPainting = 2,
    };
    // The pointer must move more than this many pixels before a press paints.
    static constexpr int kPaintThreshold = 5;

    CNoteTool(CMidiDoc* pDocument, CToolView* pView, IPatternToolView* pEditor);
    ~CNoteTool() override;

    int OnSetCursor(HWND hWnd, UINT nHitTest, UINT uMsg) override;
    int OnLButtonDblClk(UINT nFlags, int x, int y) override;
    int OnLButtonDown(UINT nFlags, int x, int y) override;
    int OnLButtonUp(UINT nFlags, int x, int y) override;
    int OnRButtonDown(UINT nFlags, int x, int y) override;
    int OnRButtonUp(UINT nFlags, int x, int y) override;
    int OnMouseMove(UINT nFlags, int x, int y) override;
    int Cancel() override;
    // The tool paints into the pattern itself: no scrolling of rows under the pointer.
    BOOL WantsVerticalAutoScroll() const override { return FALSE; }

    // [ui] The document whose commands the gestures open (null: the tool takes nothing).
    void SetDocument(CMidiDoc* pDocument) { m_pDocument = pDocument; }

    // [ui] The gesture's steps, public for the tests.
    int BeginGesture(UINT nFlags, int x, int y);
    int EndGesture(UINT nFlags, int x, int y);
    void PaintAt(int x, int nKey);
    int KeyAtY(int y);
    LONG CellTimeAtX(int x);
    // The note with the key starting exactly at the time (draw) or covering it (erase); -1.
    int FindNote(LONG lTime, int nKey);
    HRESULT OpenCommand();
    void ShowNoteInfo(int nKey, LONG lTime);

    int GetState() const { return m_nState; }
    BOOL IsEraseMode() const { return m_bEraseMode; }
    CMvCommand* GetCommand() const { return m_pCommand; }

private:
    // Ends the gesture's command: the steps go into it, then it is submitted (or, with
    // bSubmit clear, it is cancelled and deleted).
    void FinishCommand(BOOL bSubmit);
    void StopAudition();

    int m_nState = kIdle;
    BOOL m_bEraseMode = FALSE;
    HCURSOR m_hEraseCursor = nullptr;  // owned
    LONG m_lPressTime = 0;
    int m_nPressX = 0;
    int m_nPressY = 0;
    LONG m_lLastCellTime = -1;
    int m_nLastKey = -1;
    int m_nAuditionKey = -1;
    CPattern* m_pPattern = nullptr;        // borrowed
    IPatternToolView* m_pEditor = nullptr; // borrowed
    CMvCommand* m_pCommand = nullptr;      // owned until submitted
    CUndoMultiStep* m_pSteps = nullptr;    // owned: the pattern's steps of the open command
    CMidiDoc* m_pDocument = nullptr;       // borrowed
};

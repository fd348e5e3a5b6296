#pragma once

// CTempoTool: paints and erases the song's tempo changes in the tempo lane of the bus lanes.
// The left button writes tempos along the pointer's path (one every 250 ticks where the tempo
// changes, or one per grid step on a grid), the right button erases the changes it passes
// over (never the one at time 0). One press-to-release gesture is one tempo command; Escape
// or a lost capture cancels it and leaves the map as it was. Nothing happens while the
// transport plays or the MIDI recorder runs. After a gesture the running tempo is set again
// from the map at the play position, inside the gesture's command (undone with it).
// The bus lanes own it, leave it out of their tool list and hand it the tempo lane's mouse.
// Ownership: owned by its view; the view, the handler and the document are borrowed; the open
// command is the tool's until it is submitted or cancelled.
// Threads: [ui].

#include "CMouseTool.h"

class CCommand;
class CMidiDoc;
class CTempoCommand;
class CTempoToolHandler;

class CTempoTool : public CMouseTool
{
public:
    static constexpr LONG kFreeStep = 250;
    static constexpr int kCommandHint = 0x1102;
    static constexpr UINT kIdsDrawAutomation = 16807;
    static constexpr UINT kIdsEraseAutomation = 16806;

    CTempoTool(CMidiDoc* pDocument, CToolView* pView, CTempoToolHandler* pHandler);
    ~CTempoTool() override;

    int OnSetCursor(HWND hWnd, UINT nHitTest, UINT uMsg) override;
    int OnLButtonDown(UINT nFlags, int x, int y) override;
    int OnLButtonUp(UINT nFlags, int x, int y) override;
    int OnRButtonDown(UINT nFlags, int x, int y) override;
    int OnRButtonUp(UINT nFlags, int x, int y) override;
    int OnMouseMove(UINT nFlags, int x, int y) override;
    int Cancel() override;
    BOOL WantsVerticalAutoScroll() const override { return FALSE; }

    // [ui] TRUE while the transport plays or the MIDI recorder records.
    static BOOL IsTempoLocked();
    // [ui] The gesture: opened at the press, closed (submitted, or cancelled on a failure) at
    // the release.
    void BeginGesture(UINT nFlags, int x, int y);
    void EndGesture(UINT nFlags, int x, int y);
    // [ui] One tempo at the pointer (nothing in erase mode).
    HRESULT WritePoint(int x, int y);
    // [ui] The stretch from the last point to the pointer: cleared, then painted every 250
    // ticks (free) or on each grid point.
    HRESULT PaintFree(int x, int y);
    HRESULT PaintOnGrid(int x, int y);
    void ShowTempo(int nTempo, LONG lTime);
    // [ui] The last tempo written, in client pixels (its time snapped to the grid): where the
    // Shift line starts.
    POINT GetLastPointClient();
    BOOL IsLinePending() const { return m_bLinePending; }

    // [ui] The document the tool edits (the view hands it the open one at each press).
    void SetDocument(CMidiDoc* pDocument) { if (m_nState == 0) m_pDocument = pDocument; }
    int GetState() const { return m_nState; }
    BOOL IsPaintMode() const { return m_bPaintMode; }

private:
    LONG TimeUnderX(int x) const;
    // The integer tempo on the line from the last point to (lTime, nTempo) at lAt.
    int LineTempo(LONG lAt, LONG lTime, int nTempo) const;
    HRESULT ClearRange(LONG lFrom, LONG lTo);
    HRESULT SetTempo(LONG lTime, int nTempo);
    // The running tempo set again from the map at the play position; while stopped its change
    // of the song map goes into the command (null: without an undo record).
    HRESULT FollowRunningTempo(CCommand* pCommand);

    int m_nState = 0;           // 0 idle, 1 pressed, 2 painting
    LONG m_lStartTime = 0;
    LONG m_lLastTime = 0;
    int m_nStartTempo = 0;
    int m_nLastTempo = 0;
    CTempoToolHandler* m_pHandler;  // borrowed
    CTempoCommand* m_pCommand = nullptr;
    HRESULT m_hrGesture = S_OK;     // the first failure of the gesture's steps
    HCURSOR m_hEraseCursor = nullptr;
    BOOL m_bPaintMode = TRUE;
    BOOL m_bLinePending = FALSE;    // a Shift line is previewed and not yet written
    CMidiDoc* m_pDocument;          // borrowed
};

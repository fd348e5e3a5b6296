#pragma once

// CGrooveColumns: the groove views' side of the groove matrix: the column scroll manager the
// header, the cell grid and the bus area share (one unit per groove, one cell width per unit),
// the three views as they are made and go, and the listener through which the model has them
// repaint (IGrooveMatrixListener). The model keeps the first visible groove and the cell width
// as project settings; the scroll manager takes its position from the model before each scroll
// and gives it back before any linked window redraws.
// Ownership: one per program, made by the first GetGrooveColumns (a groove view being made),
// which installs it as the model's listener; ReleaseGrooveColumns (the shell's exit) removes it
// and deletes it. The views and the model are borrowed.
// Threads: [ui] only.
// Locks: none.

#include "CHScrollZoomMgr.h"
#include "IGrooveMatrixListener.h"
#include "Win32.h"

class CGroovePane;
class CGrooveHeaderView;
class CGrooveViewBuses;
class CGrooveViewTracks;
class CWnd;

class CGrooveColumns final : private CHScrollZoomMgr<LONG>, public IGrooveMatrixListener
{
public:
    CGrooveColumns();
    ~CGrooveColumns() override;
    CGrooveColumns(const CGrooveColumns&) = delete;
    CGrooveColumns& operator=(const CGrooveColumns&) = delete;

    // [ui] The scroll manager the groove views' columns share. The header sets one unit per step
    // and links itself; the cell grid links itself; the bus area passes its scroll messages to
    // OnGrooveViewHScroll.
    CHScrollZoomMgr<LONG>& GetColumnScrollMgr() { return *this; }
    // [ui] The groove whose column holds the view's x (limited to the grooves), and the
    // unlimited groove position of x without the scroll.
    int GrooveAtX(int x);
    LONGLONG GroovePositionAtX(int x);
    // [ui] Scrolls the columns so that the groove shows in the window (its client width less the
    // 32 pixels right of the columns). 1 when it scrolled; 0 when it showed already, for a
    // groove outside the grooves or without a document.
    BOOL ScrollGrooveIntoView(int nGroove, HWND hWnd);
    // [ui] A groove view's WM_HSCROLL (pCode null: only the page and range follow the client
    // rectangle); nExtra is not used.
    void OnGrooveScroll(const BYTE* pCode, int nThumb, int nExtra, RECT client);
    // [ui] A groove view's WM_HSCROLL as it arrives: the thumb is the window's tracking position
    // while the thumb is dragged, else the message's; the view's client rectangle.
    void OnGrooveViewHScroll(CWnd* pView, UINT nSBCode, UINT nPos);
    // [ui] Repaints the groove in the header, the cell grid and the bus area, each when present.
    void InvalidateGroove(int nGroove);

    // [ui] The cell grid, the bus area and the header (borrowed; each sets itself when it is made
    // and clears itself when it goes), or null.
    void SetCellGrid(CGrooveViewTracks* pGrid) { m_pCellGrid = pGrid; }
    CGrooveViewTracks* GetCellGrid() const { return m_pCellGrid; }
    void SetBusArea(CGrooveViewBuses* pBusArea) { m_pBusArea = pBusArea; }
    CGrooveViewBuses* GetBusArea() const { return m_pBusArea; }
    void SetHeaderView(CGrooveHeaderView* pHeader) { m_pHeaderView = pHeader; }
    CGrooveHeaderView* GetHeaderView() const { return m_pHeaderView; }
    // [ui] While the header drags a groove: TRUE, and the groove it would land on (-1 none).
    BOOL IsHeaderDraggingGroove() const;
    int GetHeaderDropGroove() const;

    // IGrooveMatrixListener
    void OnGrooveCellChanged(LONG lInstanceId) override;
    void OnGrooveChanged(int nGroove) override;
    void OnGrooveColumnsChanged(BOOL bWidth) override;

private:
    // The linked windows redraw: the model has the new position first, which they paint from.
    void RedrawAll() override;
    // The columns' scroll state: range (the groove count), unit width (the cell width) and the
    // limited position, pushed to the linked windows when any changed (the position against
    // lOldPos); the position goes back to the model.
    void UpdateColumnScroll(LONG lOldPos);
    // The model's first visible groove into the scroll manager, and back.
    void TakePosition(CGroovePane* pPane);
    void GivePosition(CGroovePane* pPane);

    CGrooveViewTracks* m_pCellGrid = nullptr;    // borrowed
    CGrooveViewBuses* m_pBusArea = nullptr;      // borrowed
    CGrooveHeaderView* m_pHeaderView = nullptr;  // borrowed
};

// [ui] The groove views' column state: the first call makes it and installs it as the model's
// listener (GetGroovePane); every later call returns the same object.
CGrooveColumns* GetGrooveColumns();
// [ui] The column state when it exists, else null (makes none).
CGrooveColumns* FindGrooveColumns();
// [ui] At exit, before the model goes: removes the listener and deletes the column state.
void ReleaseGrooveColumns();

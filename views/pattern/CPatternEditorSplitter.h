#pragma once

// CPatternEditorSplitter: the pattern editor window. A static 3 x 1 splitter: the two control
// strips above an inner 2 x 2 splitter of the message strip, the time ruler, the keyboard
// column and the note grid (CPatternEditorView), which shows the document's active pattern.
// Besides its panes it owns what they share: the horizontal zoom and scroll state in ticks, the
// vertical row scroll state (128 rows, note 127 at the top) and the note, groove and step
// snappers, and the window's tooltip control (a window of the parent).
// Ownership: a member of the tabbed inspector's splitter, living as long as it; its panes
// delete themselves with their windows.
// Threads: [ui].

#include "CHScrollZoomMgr.h"
#include "COurToolTipCtrl.h"
#include "CPSEQBlackSplitterWnd.h"
#include "CPSEQSplitterWnd.h"
#include "CPersistSettings.h"
#include "CTiler.h"
#include "CTimeGrid.h"
#include "CVScrollMgr.h"

#include <memory>

class CDocument;
class CMessageView;
class CMidiDoc;
class CPattern;
class CPSEQControlsView;
class CPSEQControlsView2;
class CPatternEditorView;
class CPatternKbdView;
class CPatternTimeScaleView;

// The editor's kinds of the active pattern: 0 none, 1 step, 2 MIDI, 3 groove clip, 4 audio.
int GetActivePatternKind(CMidiDoc* pModel);
// 1 when there is no model or no active pattern, else 0.
int IsPatternEditorEmpty(CMidiDoc* pModel);
// E_POINTER for a null out or model; else the model's active pattern.
HRESULT GetActivePatternOf(CPattern** ppPattern, CMidiDoc* pModel);
// The defaults of a new step pattern from the settings DefaultStepSize and DefaultStepCount
// and, when DefaultStepSize is 0, the snap grid kind: its step modifier (0 straight,
// 1 triplet, 2 dotted), its step multiplier (8: a sixteenth per step) and its step count.
LONG GetDefaultStepModifier(LONG lGridKind);
LONG GetDefaultStepSnap(LONG lGridKind);
LONG GetDefaultStepCount();

class CPatternEditorSplitter : public CPSEQSplitterWnd, public CPersistSettings
{
    DECLARE_DYNAMIC(CPatternEditorSplitter)
public:
    static constexpr int kRowCount = 128;
    static constexpr int kStripRowHeight = 35;
    static constexpr int kStrip2RowHeight = 25;
    static constexpr int kRulerRowHeight = 18;

    CPatternEditorSplitter();
    ~CPatternEditorSplitter() override;

    // [ui] Creates the window as child nID of pParent with every pane; FALSE on any failure.
    BOOL Create(CWnd* pParent, UINT nID, CCreateContext* pContext);
    using CPSEQSplitterWnd::Create;

    // [ui] The panes; null when missing or of another class.
    CPSEQControlsView* GetControlsView() const;
    CPSEQControlsView2* GetControlsView2() const;
    CMessageView* GetMessageView() const;
    CPatternKbdView* GetKbdView() const;
    CPatternEditorView* GetEditorView() const;
    CPatternTimeScaleView* GetTimeRuler() const { return m_pTimeRuler; }
    CPSEQBlackSplitterWnd& GetInnerSplitter() { return m_inner; }
    // The window's tooltip control, made on the parent when the window is created.
    COurToolTipCtrl& GetToolTip() { return m_toolTip; }

    CHScrollZoomMgr<LONG>& GetHScrollMgr() { return m_hMgr; }
    CVScrollMgr& GetVScrollMgr() { return m_vMgr; }
    CSnapper* GetNoteSnapper() { return &m_noteSnapper; }
    CSnapper* GetStepSnapper() { return &m_stepSnapper; }
    // [ui] The groove snapper, made for the document given (it snaps to the slices of that
    // document's active groove clip); its grid and switch carry over.
    CSnapper* GetGrooveSnapper(CMidiDoc* pModel);

    // [ui] Both texts to the message strip.
    void SetMessageText(LPCWSTR pszFirst, LPCWSTR pszSecond);
    // [ui] The second strip's row: 0 for an audio pattern, else 25; then a new layout.
    void UpdateControlStripLayout();
    void InvalidateControlStrips(BOOL bErase);
    // [ui] Shows or hides the inner splitter's flat bar: 0 the one under the grid, 1 the one
    // beside it; whether it shows (FALSE for another bar).
    void ShowPaneScrollBar(int nBar, BOOL bShow);
    BOOL IsPaneScrollBarVisible(int nBar) const;
    // [ui] Fills the rectangle with the editor's background tile from its top-left corner.
    void PaintTiledBackground(CDC* pDC, const RECT& rect);
    // [ui] The layout, after which the inner splitter's corner under the keyboard column (where
    // its hidden bar lies, tiled while a pattern shows) is painted again.
    void RecalcLayout() override;

    // The horizontal mapping and scrolling (ticks).
    LONG GetScrollOriginX() const { return m_hMgr.GetPosition(); }
    LONG GetScrollOriginXPixels() { return m_hMgr.UnitsToPixels(m_hMgr.GetPosition()); }
    LONG PixelsToTicks(LONG lPixels) { return m_hMgr.PixelsToUnits(lPixels); }
    LONG TicksToPixels(LONG lTicks) { return m_hMgr.UnitsToPixels(lTicks); }
    void SetHorizontalFreeScroll(BOOL bOn) { m_hMgr.SetTracking(bOn); }
    // [ui] Scrolls so that the tick shows: 0 when it showed already, else 1.
    int KeepTimeVisible(LONG lTick, BOOL bGrow);
    // [ui] During playback: pages so that the tick stays within the first 80% of the width.
    void FollowPlayPosition(LONG lTick, BOOL bGrow);

    // The settings block in the window layout: zoom, origins, the grid view's and the control
    // strips' blocks, the note snapper. Loading checks every value and applies them only when the
    // whole block was read; a block of another identifier leaves the stream where it began
    // (E_FAIL).
    HRESULT Load(int nVersion, CPersistArchive* pArchive, int nFlags) override;
    HRESULT Save(CPersistArchive* pArchive, int nFlags) override;

private:
    void PushScroll(LONG lOrigin, LONG lRange);

    COurToolTipCtrl m_toolTip;
    CHScrollZoomMgr<LONG> m_hMgr{0.015, 0.00000001, 7680.0};
    CVScrollMgr m_vMgr{4, 20, 18, 40};
    CSnapper m_noteSnapper;
    std::unique_ptr<CGrooveClipSnapper> m_pGrooveSnapper;
    CMidiDoc* m_pGrooveSnapperModel = nullptr;  // borrowed
    CDocument* m_pDocument = nullptr;  // borrowed: the document its views were made for
    CSnapper m_stepSnapper;
    CPatternTimeScaleView* m_pTimeRuler = nullptr;  // a pane: deletes itself
    CPSEQBlackSplitterWnd m_inner;
    CTiler m_tiler;
};

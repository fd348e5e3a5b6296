#pragma once

// IViewHost: what the views (the arrangement, the strips and inspectors, the pattern editor and
// the groove matrix) ask of the application above them. The views are libraries below the shell,
// so they never name its main window, frame or document classes; each view adds here the calls
// it needs, and the shell answers them.
// Installed by the shell's start-up (InstallProgramServices, which installs CShellViewHost) and
// removed at exit; tests of the views install a fake of their own.
// Threads: [ui].

#include "Win32.h"

class CDocument;
class CEditContext;
class CEditContextTarget;
class CMeterKey;
class CVScrollMgr;
class CSnapper;
class CWnd;
template <class T> class CHScrollZoomMgr;

class IViewHost
{
public:
    virtual ~IViewHost() = default;

    // [ui] The application's main window; null before it exists and after it is destroyed.
    virtual CWnd* GetMainWnd() = 0;

    // ---- The mixer strips, the strip views and the inspector panes ----
    // Each answer below is the one without a main frame unless the host overrides it, so a
    // host that does not show the strips needs none of them.
    // [ui] Whether the main frame exists (the operations below then act on it).
    virtual BOOL HasMainFrame() { return FALSE; }
    // [ui] Whether the main frame's track inspector is open; FALSE without a main frame.
    virtual BOOL IsTrackInspectorOpen() { return FALSE; }
    // [ui] Whether the bus rows are zoomed; FALSE without a main frame.
    virtual BOOL AreBusLanesZoomed() { return FALSE; }
    // [ui] Switches the bus rows between their unzoomed and saved zoom and makes the row the
    // first visible one; nothing without a main frame.
    virtual void ToggleBusLaneZoom(int) {}
    // [ui] The tempo lane's zoom (20000 to 100000); nothing without a main frame.
    virtual void SetTempoLaneZoom(int) {}
    // [ui] The number of bus lanes (aux buses + main buses + 1); 0 without a main frame.
    virtual int GetBusLaneCount() { return 0; }
    // [ui] The main frame's bus-row scroll manager (borrowed); null without a main frame.
    virtual CVScrollMgr* GetBusRowsMgr() { return nullptr; }
    // [ui] Toggles the main frame's snap to grid: FALSE (nothing done) without a main frame.
    virtual BOOL ToggleSnap() { return FALSE; }
    // [ui] The main frame's automation display toggled: FALSE (nothing done) without one.
    virtual BOOL ToggleAutomationMode() { return FALSE; }
    // [ui] The edit context of the document (borrowed); null when it has none.
    virtual CEditContext* GetEditContext(CDocument*) { return nullptr; }

    // The arrangement lanes' calls. Each answers null, FALSE or E_NOTIMPL while the
    // application has no main frame (or a fake host leaves the call out).
    // [ui] The main frame's managers: the arrangement's shared horizontal scroll and zoom, the
    // track rows' and the bus rows' vertical managers, and the arrangement's snapper (borrowed).
    virtual CHScrollZoomMgr<LONG>* GetArrangeHScrollMgr() { return nullptr; }
    virtual CVScrollMgr* GetTrackRowsMgr() { return nullptr; }
    virtual CSnapper* GetArrangeSnapper() { return nullptr; }
    // [ui] The lanes' automation display (on or off) and its toggle (T).
    virtual BOOL IsAutomationDisplayOn() { return FALSE; }
    virtual void ToggleAutomationDisplay() {}
    // [ui] The track (bus) rows are zoomed: their row zoom is not the default.
    virtual BOOL AreTrackLanesZoomed() { return FALSE; }
    // [ui] Toggles the track rows' zoom (their automation lanes shown), keeping the row at the
    // position in view; nothing without a main frame.
    virtual void ToggleTrackLaneZoom(int) {}
    // [ui] The groove matrix's column is wide (the matrix shown); FALSE without a main frame.
    virtual BOOL IsGrooveMatrixWide() { return FALSE; }
    // [ui] Repaints the strips left of the arrangement's track panes.
    virtual void InvalidateColumnEdges() {}
    // [ui] View > Show Editor.
    virtual void ShowEditor() {}
    // [ui] may block. Imports a file into the document (its own messages on failure).
    virtual HRESULT ImportFile(CDocument*, LPCTSTR, int, BOOL, BOOL) { return E_NOTIMPL; }
    // [ui] The arrangement's time ruler pane (a CArrangeTimeScaleView), or null.
    virtual CWnd* GetArrangeTimeRuler() { return nullptr; }

    // ---- The loops-and-patterns browser ----
    // [ui] The application's count of document operations in progress (above 0 while a project
    // is being opened or an import runs); 0 without an application.
    virtual LONG GetLoadDepth() { return 0; }
    // ---- The arrangement's ruler, bus lanes and tempo lane ----
    // [ui] may block. Runs the time-signature dialog on the caller's copy of a meter change
    // (mode 0 inserts it at the measure, 1 changes the first change, 2 another); the dialog
    // makes the edit. IDOK or IDCANCEL; -1 (nothing shown) without a main frame.
    virtual INT_PTR RunTimeSignatureDialog(CMeterKey*, int, int) { return -1; }
    // [ui] The arrangement's track lanes as an edit target (borrowed); null without them.
    virtual CEditContextTarget* GetArrangeTrackLanes() { return nullptr; }
    // [ui] The top of the tempo lane's scale (BPM x 100); 100000 without a main frame.
    virtual int GetTempoLaneZoom() { return 100000; }
    // [ui] Redraws the groove matrix's bus pane at once; nothing without a main frame.
    virtual void RedrawGrooveBusPane() {}
    // [ui] The screen y-range of the arrangement's selected bus lane; FALSE when none is
    // selected or it is not in view (and without a main frame).
    virtual BOOL GetSelectedBusLaneSpan(int*, int*) { return FALSE; }

    // ---- The container inspector's panes ----
    // [ui] Sizes the inspector's rows to their panes again; nothing without a main frame.
    virtual void UpdateInspectorLayout() {}
    // [ui] may block. A device chain was saved: the menus of device-chain files and the patch
    // browser read their folder again; nothing without a main frame.
    virtual void RescanPresetMenus() {}
};

// [ui] The installed host; null when none is installed (a view then does without it).
IViewHost* GetViewHost();
// [ui] Installs the host (null removes it); the caller keeps it alive while installed.
void SetViewHost(IViewHost* pHost);

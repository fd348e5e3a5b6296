#pragma once

// IViewHost: what the views (the arrangement, the strips and inspectors, the pattern editor and
// the groove matrix) ask of the application above them: its main window, the document's edit
// context, the editor and inspector panes, the dialogs and imports the shell runs. The views are
// libraries below the shell, so they never name its main window, frame or document classes.
// What the arrangement frame offers its panes (managers, snapper, lane zoom) is not here: the
// panes are given it when they are made (IArrangeFrame).
// Installed by the shell's start-up (InstallProgramServices, which installs CShellViewHost) and
// removed at exit; tests of the views install a fake of their own.
// Threads: [ui].

#include "Win32.h"

class CDocument;
class CEditContext;
class CMeterKey;
class CMidiDoc;
class CWnd;

class IViewHost
{
public:
    virtual ~IViewHost() = default;

    // [ui] The application's main window; null before it exists and after it is destroyed.
    virtual CWnd* GetMainWnd() = 0;

    // Each answer below is the one without a main frame unless the host overrides it, so a
    // host that does not show the panes needs none of them.
    // [ui] Whether the main frame exists (the operations below then act on it).
    virtual BOOL HasMainFrame() { return FALSE; }
    // [ui] The edit context of the document (borrowed); null when it has none.
    virtual CEditContext* GetEditContext(CDocument*) { return nullptr; }

    // ---- The main frame's panes ----
    // [ui] Whether the main frame's track inspector is open; FALSE without a main frame.
    virtual BOOL IsTrackInspectorOpen() { return FALSE; }
    // [ui] Sizes the inspector's rows to their panes again; nothing without a main frame.
    virtual void UpdateInspectorLayout() {}
    // [ui] View > Show Editor.
    virtual void ShowEditor() {}
    // [ui] may block. A device chain was saved: the menus of device-chain files and the patch
    // browser read their folder again; nothing without a main frame.
    virtual void RescanPresetMenus() {}

    // ---- The document's operations ----
    // [ui] may block. Imports a file into the document (its own messages on failure).
    virtual HRESULT ImportFile(CDocument*, LPCTSTR, int, BOOL, BOOL) { return E_NOTIMPL; }
    // [ui] The application's count of document operations in progress (above 0 while a project
    // is being opened or an import runs); 0 without an application.
    virtual LONG GetLoadDepth() { return 0; }
    // [ui] may block. Runs the time-signature dialog on the model and the caller's copy of a
    // meter change (mode 0 inserts it at the measure, 1 changes the first change, 2 another);
    // the dialog makes the edit. IDOK or IDCANCEL; -1 (nothing shown) without a main frame or
    // a model.
    virtual INT_PTR RunTimeSignatureDialog(CMidiDoc*, CMeterKey*, int, int) { return -1; }
};

// [ui] The installed host; null when none is installed (a view then does without it).
IViewHost* GetViewHost();
// [ui] Installs the host (null removes it); the caller keeps it alive while installed.
void SetViewHost(IViewHost* pHost);

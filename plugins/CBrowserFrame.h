#pragma once

// CBrowserFrame: the frame inside the popup patch browser holding its three panes: the track
// patch view (made from the class the views install, see IPatchView.h), the plug-in browser and
// the insert-instrument strip (made by its class name); a pane whose class the program lacks is
// left out.
// Ownership: made by the popup; deletes itself with its window; its panes are its child windows.
// Threads: [ui] only; no lock.

#include "AfxWin.h"

class CPluginBrowserView;
class IPatchView;

class CBrowserFrame : public CFrameWnd
{
    DECLARE_DYNCREATE(CBrowserFrame)
public:
    // The window id of every pane.
    static constexpr UINT kPaneId = 0xE900;
    // The commands a key becomes while the patch view has the edit focus.
    static constexpr UINT kCmdRight = 32807;
    static constexpr UINT kCmdLeft = 32808;
    static constexpr UINT kCmdRefresh = 33002;

    CBrowserFrame();
    ~CBrowserFrame() override;

    CWnd* GetPatchView() const { return m_pPatchView; }
    // The patch view as the popup drives it, or null without one.
    IPatchView* GetPatchPane() const;
    CPluginBrowserView* GetPluginBrowser() const { return m_pPluginBrowser; }
    CWnd* GetInsertView() const { return m_pInsertView; }

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext) override;

private:
    // The pane of the class, made with the document and re-parented to the frame; null when the
    // program has no such class or the window cannot be made.
    CWnd* MakePane(CRuntimeClass* pClass, CCreateContext* pContext);

    CWnd* m_pPatchView = nullptr;                 // the track patch view (a child window)
    CPluginBrowserView* m_pPluginBrowser = nullptr;  // a child window
    CWnd* m_pInsertView = nullptr;                // the insert-instrument strip (a child window)
};

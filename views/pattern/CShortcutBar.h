#pragma once

// CShortcutBar: the column of folder shortcuts left of the browser's pages: one button per
// shortcut (a disc for a folder on a CD-ROM, a folder with a link arrow otherwise) in rows of
// 19 pixels, with a flat scroll bar when they do not fit. A click on a button hands its
// folder to the host (the browser panel); a right click offers Rename and Delete. The list is
// read from "Shortcuts.INI" when the bar is made (the program's "Patterns" folder when none
// is read) and written back when it goes; a failed write keeps the file written before and
// shows an error.
// Ownership: made by run-time class by the browser panel; deletes itself with its window.
//   Owns its list, its scroll bar and scroll manager; the buttons belong to the control site.
//   The host is borrowed.
// Threads: [ui] only; no lock.

#include "AfxWin.h"
#include "CNWView.h"
#include "CShortcutList.h"
#include "CTiler.h"
#include "CVScrollMgr.h"
#include "NWAppearance.h"

#include <memory>
#include <vector>

class CNWBitmapButton;
class COurFlatScrollBar;

class CShortcutBar : public CNWView
{
    DECLARE_DYNCREATE(CShortcutBar)
public:
    // The host: told the folder of a chosen shortcut.
    class IHost
    {
    public:
        virtual void OnShortcut(const CString& path) = 0;

    protected:
        ~IHost() = default;
    };

    enum : UINT
    {
        kCmdRename = 33044,
        kCmdDelete = 33045,
        kScrollBarId = 100,
    };
    static constexpr int kRowHeight = 19;
    static constexpr int kButtonHeight = 16;

    CShortcutBar();
    ~CShortcutBar() override;

    void SetHost(IHost* pHost) { m_pHost = pHost; }
    // [ui] Appends a shortcut and rebuilds the buttons.
    void AddFolder(const CString& path, const CString& name);
    // [ui] Recreates every button, lays them out and repaints.
    void Rebuild();
    // [ui] may block. Reads the list again from the file (the default shortcut when none is
    // read) and rebuilds the buttons.
    void Reload();

    const CShortcutList& GetList() const { return m_list; }
    const std::vector<CNWBitmapButton*>& GetButtons() const { return m_buttons; }
    COurFlatScrollBar* GetScrollBar() const { return m_pScrollBar.get(); }
    int GetScrollOffset() { return m_scrollMgr.UnitsToPixels(m_scrollMgr.GetTop()); }
    // The button text of a display name: every "&" doubled, so none underlines a letter.
    static CString ButtonText(const CString& name);

    // The control site.
    void LayoutControls() override;

    void OnInitialUpdate() override;
    CScrollBar* GetScrollBarCtrl(int nBar) const override;

protected:
    void OnDraw(CDC* pDC) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnDestroy();
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnNcCalcSize(BOOL bCalcValidRects, NCCALCSIZE_PARAMS* lpncsp);
    DECLARE_MESSAGE_MAP()

private:
    void LoadList();
    void SaveList();
    void CreateButtons();
    void RemoveButtons();
    // Whether the rows are taller than the client area.
    bool Overflows() const;
    int ScrollBarWidth() const;
    void RenameShortcut(int nIndex);
    void DeleteShortcut(int nIndex);

    IHost* m_pHost = nullptr;
    CShortcutList m_list;
    std::vector<CNWBitmapButton*> m_buttons;  // owned by the site
    NWAppearance m_look = {};
    CTiler m_tiler;
    COLORREF m_crText;
    COLORREF m_crBack;
    std::unique_ptr<COurFlatScrollBar> m_pScrollBar;
    CVScrollMgr m_scrollMgr{kRowHeight, 10, 10, 10};
    BOOL m_bAttached = FALSE;
};

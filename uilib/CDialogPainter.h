#pragma once

// CDialogPainter: skins a dialog, property page or sheet: a tiled background inside a border
// skin (or a plain face with a shaded bottom band), coloured header bands for pairs of a title
// label and an etched line, and its own caption and close button.
// Stand-in: only the interface the dialog bases call; it installs nothing yet (the dialogs keep
// the window layer's look) until the dialog painter is built over COneBorderSkin and CTiler.
// Ownership: owned by the dialog it paints; the skin and the tiler are borrowed.
// Threads: [ui].

#include "AfxWin.h"

class COneBorderSkin;
class CTiler;

class CDialogPainter
{
public:
    CDialogPainter() = default;
    virtual ~CDialogPainter() = default;
    CDialogPainter(const CDialogPainter&) = delete;
    CDialogPainter& operator=(const CDialogPainter&) = delete;

    // Both given: stores them and marks the painter skinned.
    void SetSkin(COneBorderSkin* pBorderSkin, CTiler* pTiler)
    {
        if (pBorderSkin == nullptr || pTiler == nullptr)
            return;
        m_pBorderSkin = pBorderSkin;
        m_pTiler = pTiler;
        m_bSkinned = TRUE;
    }
    // [ui] Notes the window (and whether it is a tool window); hooks nothing yet.
    void Install(CWnd* pDialog)
    {
        m_pWnd = pDialog;
        m_bToolWindow = pDialog != nullptr && (pDialog->GetExStyle() & WS_EX_TOOLWINDOW) != 0;
    }

    CWnd* GetWindow() const { return m_pWnd; }
    BOOL IsSkinned() const { return m_bSkinned; }

private:
    CWnd* m_pWnd = nullptr;
    BOOL m_bTrackingClose = FALSE;
    BOOL m_bClosePressed = FALSE;
    BOOL m_bToolWindow = FALSE;
    BOOL m_bSkinned = FALSE;
    COneBorderSkin* m_pBorderSkin = nullptr;
    CTiler* m_pTiler = nullptr;
};

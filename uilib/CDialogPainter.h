#pragma once

// CDialogPainter: skins a dialog, property page or sheet. It hooks the window's messages and
// paints its background (a tiled picture inside a border skin when skinned, else the face
// colour with a shaded bottom band), turns each pair of a title label and an etched line into
// a coloured header band, and, when "NoCaptionDraw" of the INI file is 0, draws the window's
// caption and close button itself. Property pages keep the system's caption and background.
// Ownership: owned by the dialog it paints; the skin and the tiler are borrowed.
// Threads: [ui].

#include "CJSubclassWnd.h"

class COneBorderSkin;
class CTiler;

class CDialogPainter : public CJSubclassWnd
{
public:
    CDialogPainter() = default;
    ~CDialogPainter() override = default;

    // Both given: stores them and marks the painter skinned.
    void SetSkin(COneBorderSkin* pBorderSkin, CTiler* pTiler);
    // [ui] Hooks the window, reads the caption switch, and makes the header bands.
    void Install(CWnd* pDialog);

    CWnd* GetWindow() const { return m_pWnd; }
    BOOL IsSkinned() const { return m_bSkinned; }
    // The close button of the own caption, in window coordinates.
    CRect GetCloseButtonRect() const;

    // "NoCaptionDraw" as last read (1: the system draws the caption).
    static int GetNoCaptionDraw();

protected:
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

private:
    BOOL IsPropertyPage() const;
    void MakeHeaderBands();
    void PaintBackground(CDC* pDC);
    void PaintCaption();
    void DrawCloseButton(CDC* pDC);
    // The pressed or normal look, drawn at once.
    void SetClosePressed(BOOL bPressed);
    BOOL PointInCloseButton(CPoint ptScreen) const;

    CWnd* m_pWnd = nullptr;
    BOOL m_bTrackingClose = FALSE;
    BOOL m_bClosePressed = FALSE;
    BOOL m_bToolWindow = FALSE;
    BOOL m_bSkinned = FALSE;
    COneBorderSkin* m_pBorderSkin = nullptr;
    CTiler* m_pTiler = nullptr;
};

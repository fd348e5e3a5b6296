#pragma once

// CMvDialogSkin: the look the skinned dialog bases add to a bound dialog, page or sheet: a
// frame skin cut from one bitmap, a tiled background and a brush for static controls. Skin and
// tiler exist together or not at all: when either bitmap cannot be loaded both are dropped and
// the window keeps the unskinned look.
// Ownership: a member of its dialog, owns the three objects. Threads: [ui].

#include "AfxWin.h"
#include "COneBorderSkin.h"
#include "CTiler.h"

#include <memory>

class CDialogPainter;

class CMvDialogSkin
{
public:
    // The frame skin from nFrameBitmap (borders 8, 8, 4, 4), the tiler from nTileBitmap, the
    // brush in skin colour 211.
    CMvDialogSkin(int nFrameBitmap, int nTileBitmap);
    ~CMvDialogSkin();
    CMvDialogSkin(const CMvDialogSkin&) = delete;
    CMvDialogSkin& operator=(const CMvDialogSkin&) = delete;

    COneBorderSkin* GetSkin() const { return m_pSkin.get(); }
    CTiler* GetTiler() const { return m_pTiler.get(); }
    CBrush* GetStaticBrush() const { return m_pBrush.get(); }

    // [ui] Hands skin and tiler to the painter when there are both.
    void ApplyTo(CDialogPainter* pPainter);
    // [ui] The answer to WM_CTLCOLOR: static controls are drawn transparently on the brush,
    // the others keep hbrDefault.
    HBRUSH CtlColor(CDC* pDC, UINT nCtlColor, HBRUSH hbrDefault);
    // [ui] Tiles the window's client area; FALSE without a tiler.
    BOOL TileBackground(CWnd* pWnd, CDC* pDC);

private:
    std::unique_ptr<COneBorderSkin> m_pSkin;
    std::unique_ptr<CTiler> m_pTiler;
    std::unique_ptr<CBrush> m_pBrush;
};

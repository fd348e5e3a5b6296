// CMvDialogSkin: the frame skin, tiled background and static-control brush of a skinned dialog.

#include "CMvDialogSkin.h"

#include "CBitmapCache.h"
#include "CDialogPainter.h"
#include "SkinColors.h"

namespace
{
bool Loaded(int nBitmapId)
{
    // The cache can answer with an object that holds no bitmap, so the handle is tested as well.
    CBitmap* pBitmap = CBitmapCache::GetInstance()->Lookup(nBitmapId);
    return pBitmap != nullptr && pBitmap->GetSafeHandle() != nullptr;
}
}  // namespace

CMvDialogSkin::CMvDialogSkin(int nFrameBitmap, int nTileBitmap)
{
    m_pSkin = std::make_unique<COneBorderSkin>();
    m_pSkin->SetBitmap(nFrameBitmap, 8, 8, 4, 4);
    m_pTiler = std::make_unique<CTiler>();
    m_pTiler->SetBitmap(nTileBitmap);
    // One missing bitmap drops both objects, which is why ApplyTo and TileBackground test for
    // null. The brush below needs no bitmap and is made either way.
    if (!Loaded(nFrameBitmap) || !Loaded(nTileBitmap))
    {
        m_pSkin.reset();
        m_pTiler.reset();
    }
    m_pBrush = std::make_unique<CBrush>();
    if (!m_pBrush->CreateSolidBrush(GetSkinColor(211)))
        m_pBrush.reset();
}

CMvDialogSkin::~CMvDialogSkin() = default;

void CMvDialogSkin::ApplyTo(CDialogPainter* pPainter)
{
    // The painter gets plain pointers; this object keeps ownership.
    if (pPainter != nullptr && m_pSkin != nullptr && m_pTiler != nullptr)
        pPainter->SetSkin(m_pSkin.get(), m_pTiler.get());
}

HBRUSH CMvDialogSkin::CtlColor(CDC* pDC, UINT nCtlColor, HBRUSH hbrDefault)
{
    // nCtlColor counts from WM_CTLCOLORMSGBOX, so a static control arrives as 0x138 - 0x132 = 6.
    if (nCtlColor != WM_CTLCOLORSTATIC - WM_CTLCOLORMSGBOX || m_pBrush == nullptr)
        return hbrDefault;
    if (pDC != nullptr)
        pDC->SetBkMode(TRANSPARENT);
    // The brush stays owned here; the receiver must not delete it.
    return static_cast<HBRUSH>(m_pBrush->GetSafeHandle());
}

BOOL CMvDialogSkin::TileBackground(CWnd* pWnd, CDC* pDC)
{
    if (m_pTiler == nullptr || pWnd == nullptr || pDC == nullptr)
        return FALSE;
    CRect client;
    pWnd->GetClientRect(&client);
    m_pTiler->Tile(pDC, client);
    return TRUE;
}

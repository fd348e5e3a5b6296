/*
 * Creates, looks up and releases GDI objects through typed wrappers. The creation methods share
 * one path: a GDI call makes a handle, and Attach stores it and enters it in a per-thread map, or
 * returns FALSE when the call gave null. FromHandle asks that map for the wrapper of a handle, and
 * the map has a temporary one made when no object is attached. Release runs the other way, from
 * the destructor through DeleteObject and Detach, so the map entry goes before the handle does.
 * The remaining methods pass the stored handle straight to GDI and need an object created first.
 */
#include "CGdiObject.h"

#include "AfxHandleMap.h"
#include "CDC.h"
#include "UiResources.h"

// Only the base class can be created through its runtime class; the derived kinds get type
// information alone.
IMPLEMENT_DYNCREATE(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)
IMPLEMENT_DYNAMIC(CPalette, CGdiObject)

namespace
{
// The wrapper's class follows the handle's real type, because the typed FromHandle methods use
// static_cast and rely on it. An unrecognised handle gets a plain CGdiObject. The handle is stored
// directly and not through Attach, which would register the wrapper as permanent.
CGdiObject* CreateTempGdiObject(HGDIOBJ h)
{
    CGdiObject* p;
    switch (::GetObjectType(h))
    {
    case OBJ_PEN:
    case OBJ_EXTPEN:
        p = new CPen;
        break;
    case OBJ_BRUSH:
        p = new CBrush;
        break;
    case OBJ_FONT:
        p = new CFont;
        break;
    case OBJ_BITMAP:
        p = new CBitmap;
        break;
    case OBJ_REGION:
        p = new CRgn;
        break;
    case OBJ_PAL:
        p = new CPalette;
        break;
    default:
        p = new CGdiObject;
        break;
    }
    p->m_hObject = h;
    return p;
}

// A temporary wrapper does not own its handle. Emptying it first makes its destructor's
// DeleteObject a no-op; otherwise someone else's GDI object would be deleted.
void ClearTempGdiObject(CGdiObject* p)
{
    p->m_hObject = nullptr;
}

CAfxHandleMap<CGdiObject, HGDIOBJ>& GdiMap()
{
    // Each thread builds its own map on first use, so an object attached on one thread is not
    // found by FromHandle on another, which gets a temporary wrapper there.
    static thread_local CAfxHandleMap<CGdiObject, HGDIOBJ> map(CreateTempGdiObject, ClearTempGdiObject);
    return map;
}
} // namespace

CGdiObject::~CGdiObject()
{
    DeleteObject();
}

CGdiObject* CGdiObject::FromHandle(HGDIOBJ hObject)
{
    return GdiMap().FromHandle(hObject);
}

void CGdiObject::DeleteTempMap()
{
    GdiMap().DeleteTemp();
}

// The object must be empty: storing over a handle would lose it without deleting it. A null handle
// is refused, which is how the creation methods report a failed GDI call.
BOOL CGdiObject::Attach(HGDIOBJ hObject)
{
    ASSERT(m_hObject == nullptr);
    if (hObject == nullptr)
        return FALSE;
    m_hObject = hObject;
    GdiMap().SetPermanent(hObject, this);
    return TRUE;
}

HGDIOBJ CGdiObject::Detach()
{
    HGDIOBJ hObject = m_hObject;
    if (hObject != nullptr)
    {
        // Two objects can hold the same handle, for instance after both ask for the same stock
        // pen. The map entry is removed only if it names this object, so the other one's entry
        // survives.
        if (GdiMap().LookupPermanent(hObject) == this)
            GdiMap().RemoveHandle(hObject);
    }
    m_hObject = nullptr;
    return hObject;
}

BOOL CGdiObject::DeleteObject()
{
    if (m_hObject == nullptr)
        return FALSE;
    // Detaching first empties the object and the map before the handle dies. Windows may reuse a
    // handle value, and an entry left behind would tie the new object to this wrapper. The object
    // ends up empty even if GDI refuses the deletion.
    return ::DeleteObject(Detach());
}

int CGdiObject::GetObject(int nCount, LPVOID lpObject) const
{
    return ::GetObject(m_hObject, nCount, lpObject);
}

UINT CGdiObject::GetObjectType() const
{
    return static_cast<UINT>(::GetObjectType(m_hObject));
}

BOOL CGdiObject::CreateStockObject(int nIndex)
{
    // Stock objects belong to the system, and GDI ignores a request to delete one, so the usual
    // release path can run on them.
    return Attach(::GetStockObject(nIndex));
}

BOOL CGdiObject::UnrealizeObject()
{
    return ::UnrealizeObject(m_hObject);
}

// Pens.

CPen::CPen(int nPenStyle, int nWidth, COLORREF crColor)
{
    // A constructor has no result to return, so a failure shows only as a null m_hObject. The
    // brush constructors behave the same way.
    CreatePen(nPenStyle, nWidth, crColor);
}

BOOL CPen::CreatePen(int nPenStyle, int nWidth, COLORREF crColor)
{
    return Attach(::CreatePen(nPenStyle, nWidth, crColor));
}

// Here nPenStyle also carries the pen type, cosmetic or geometric, and lpStyle with its count
// serves only user-defined dash patterns.
BOOL CPen::CreatePen(int nPenStyle, int nWidth, const LOGBRUSH* pLogBrush, int nStyleCount, const DWORD* lpStyle)
{
    return Attach(::ExtCreatePen(static_cast<DWORD>(nPenStyle), static_cast<DWORD>(nWidth), pLogBrush,
                                 static_cast<DWORD>(nStyleCount), lpStyle));
}

BOOL CPen::CreatePenIndirect(LPLOGPEN lpLogPen)
{
    return Attach(::CreatePenIndirect(lpLogPen));
}

// Brushes.

CBrush::CBrush(COLORREF crColor)
{
    CreateSolidBrush(crColor);
}

CBrush::CBrush(int nIndex, COLORREF crColor)
{
    CreateHatchBrush(nIndex, crColor);
}

CBrush::CBrush(CBitmap* pBitmap)
{
    CreatePatternBrush(pBitmap);
}

BOOL CBrush::CreateSolidBrush(COLORREF crColor)
{
    return Attach(::CreateSolidBrush(crColor));
}

BOOL CBrush::CreateHatchBrush(int nIndex, COLORREF crColor)
{
    return Attach(::CreateHatchBrush(nIndex, crColor));
}

BOOL CBrush::CreateBrushIndirect(const LOGBRUSH* lpLogBrush)
{
    return Attach(::CreateBrushIndirect(lpLogBrush));
}

BOOL CBrush::CreatePatternBrush(CBitmap* pBitmap)
{
    // A null bitmap pointer fails here. A bitmap object without a handle passes null on to GDI,
    // and Attach then returns FALSE.
    if (pBitmap == nullptr)
        return FALSE;
    return Attach(::CreatePatternBrush(static_cast<HBITMAP>(AfxSafeHandle(pBitmap))));
}

// The colour is read once, so the brush keeps it when the system colours change later; it must be
// created again to follow them.
BOOL CBrush::CreateSysColorBrush(int nIndex)
{
    // A brush of its own in the colour of the system brush, so that deleting it is harmless.
    return Attach(::CreateSolidBrush(::GetSysColor(nIndex)));
}

// Fonts.

BOOL CFont::CreateFontIndirect(const LOGFONT* lpLogFont)
{
    return Attach(::CreateFontIndirect(lpLogFont));
}

BOOL CFont::CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
                       BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet, BYTE nOutPrecision, BYTE nClipPrecision,
                       BYTE nQuality, BYTE nPitchAndFamily, LPCTSTR lpszFacename)
{
    return Attach(::CreateFont(nHeight, nWidth, nEscapement, nOrientation, nWeight, bItalic, bUnderline, cStrikeOut,
                               nCharSet, nOutPrecision, nClipPrecision, nQuality, nPitchAndFamily, lpszFacename));
}

BOOL CFont::CreatePointFont(int nPointSize, LPCTSTR lpszFaceName, CDC* pDC)
{
    LOGFONT logFont = {};
    logFont.lfCharSet = DEFAULT_CHARSET;
    // The height holds tenths of a point only for now; CreatePointFontIndirect turns it into
    // pixels.
    logFont.lfHeight = nPointSize;
    if (lpszFaceName != nullptr)
    {
        // Copies at most LF_FACESIZE - 1 characters, cutting longer names. The structure was
        // zeroed, so the name stays terminated, and a null name leaves it empty for GDI to choose
        // a face.
        for (int i = 0; i < LF_FACESIZE - 1 && lpszFaceName[i] != 0; ++i)
            logFont.lfFaceName[i] = lpszFaceName[i];
    }
    return CreatePointFontIndirect(&logFont, pDC);
}

BOOL CFont::CreatePointFontIndirect(const LOGFONT* lpLogFont, CDC* pDC)
{
    if (lpLogFont == nullptr)
        return FALSE;
    // The attribute DC is the one to ask for device measurements. The screen DC is fetched only
    // when no pDC is given, and only that one is released below.
    HDC hDC = pDC != nullptr ? pDC->m_hAttribDC : ::GetDC(nullptr);
    int nLogPixelsY = hDC != nullptr ? ::GetDeviceCaps(hDC, LOGPIXELSY) : 96;
    if (pDC == nullptr && hDC != nullptr)
        ::ReleaseDC(nullptr, hDC);
    if (nLogPixelsY <= 0)
        nLogPixelsY = 96;
    // Works on a copy, so the caller's structure keeps its tenths of a point. At 96 pixels per
    // inch a size of 80 gives (7680 + 360) / 720 = 11, stored as -11; the negative sign asks for
    // character height, not cell height. The 64-bit product cannot overflow for large sizes.
    LOGFONT logFont = *lpLogFont;
    // Tenths of a point to a character height in pixels, rounded.
    logFont.lfHeight = -static_cast<LONG>((static_cast<int64_t>(lpLogFont->lfHeight) * nLogPixelsY + 360) / 720);
    return CreateFontIndirect(&logFont);
}

// Bitmaps.

BOOL CBitmap::LoadBitmap(LPCTSTR lpszResourceName)
{
    return Attach(::LoadBitmap(AfxGetResourceHandle(), lpszResourceName));
}

BOOL CBitmap::CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount, const void* lpBits)
{
    return Attach(::CreateBitmap(nWidth, nHeight, nPlanes, nBitcount, lpBits));
}

BOOL CBitmap::CreateBitmapIndirect(LPBITMAP lpBitmap)
{
    return Attach(::CreateBitmapIndirect(lpBitmap));
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight)
{
    // The colour format comes from the bitmap selected in a memory DC, so one still holding its
    // initial one-bit bitmap yields a monochrome result.
    return Attach(::CreateCompatibleBitmap(pDC != nullptr ? pDC->m_hDC : nullptr, nWidth, nHeight));
}

DWORD CBitmap::SetBitmapBits(DWORD dwCount, const void* lpBits)
{
    return static_cast<DWORD>(::SetBitmapBits(static_cast<HBITMAP>(m_hObject), dwCount, lpBits));
}

DWORD CBitmap::GetBitmapBits(DWORD dwCount, LPVOID lpBits) const
{
    return static_cast<DWORD>(::GetBitmapBits(static_cast<HBITMAP>(m_hObject), static_cast<LONG>(dwCount), lpBits));
}

// This is the optional size in tenths of a millimetre set on the bitmap, not its size in pixels,
// and it is (0, 0) if none was set. GetBitmap gives the pixels.
CSize CBitmap::GetBitmapDimension() const
{
    SIZE size = {0, 0};
    ::GetBitmapDimensionEx(static_cast<HBITMAP>(m_hObject), &size);
    return size;
}

// Regions.

BOOL CRgn::CreateRectRgn(int x1, int y1, int x2, int y2)
{
    return Attach(::CreateRectRgn(x1, y1, x2, y2));
}

BOOL CRgn::CreateRectRgnIndirect(LPCRECT lpRect)
{
    return Attach(::CreateRectRgnIndirect(lpRect));
}

BOOL CRgn::CreateEllipticRgn(int x1, int y1, int x2, int y2)
{
    return Attach(::CreateEllipticRgn(x1, y1, x2, y2));
}

BOOL CRgn::CreateEllipticRgnIndirect(LPCRECT lpRect)
{
    return Attach(::CreateEllipticRgnIndirect(lpRect));
}

BOOL CRgn::CreateRoundRectRgn(int x1, int y1, int x2, int y2, int x3, int y3)
{
    return Attach(::CreateRoundRectRgn(x1, y1, x2, y2, x3, y3));
}

BOOL CRgn::CreatePolygonRgn(const POINT* lpPoints, int nCount, int nMode)
{
    return Attach(::CreatePolygonRgn(lpPoints, nCount, nMode));
}

// Reshapes the existing region in place, so the handle and its map entry stay the same. The region
// must have been created before.
void CRgn::SetRectRgn(int x1, int y1, int x2, int y2)
{
    ::SetRectRgn(static_cast<HRGN>(m_hObject), x1, y1, x2, y2);
}

void CRgn::SetRectRgn(LPCRECT lpRect)
{
    ::SetRectRgn(static_cast<HRGN>(m_hObject), lpRect->left, lpRect->top, lpRect->right, lpRect->bottom);
}

// The result goes into this object's own region, which must already exist, even if empty such as
// CreateRectRgn(0, 0, 0, 0). A null argument passes a null handle, which suits RGN_COPY as it
// reads only the first source.
int CRgn::CombineRgn(const CRgn* pRgn1, const CRgn* pRgn2, int nCombineMode)
{
    return ::CombineRgn(static_cast<HRGN>(m_hObject), pRgn1 != nullptr ? static_cast<HRGN>(pRgn1->m_hObject) : nullptr,
                        pRgn2 != nullptr ? static_cast<HRGN>(pRgn2->m_hObject) : nullptr, nCombineMode);
}

int CRgn::CopyRgn(const CRgn* pRgnSrc)
{
    return CombineRgn(pRgnSrc, nullptr, RGN_COPY);
}

BOOL CRgn::EqualRgn(const CRgn* pRgn) const
{
    return pRgn != nullptr && ::EqualRgn(static_cast<HRGN>(m_hObject), static_cast<HRGN>(pRgn->m_hObject));
}

int CRgn::OffsetRgn(int x, int y)
{
    return ::OffsetRgn(static_cast<HRGN>(m_hObject), x, y);
}

int CRgn::GetRgnBox(LPRECT lpRect) const
{
    return ::GetRgnBox(static_cast<HRGN>(m_hObject), lpRect);
}

BOOL CRgn::PtInRegion(int x, int y) const
{
    return ::PtInRegion(static_cast<HRGN>(m_hObject), x, y);
}

BOOL CRgn::RectInRegion(LPCRECT lpRect) const
{
    return ::RectInRegion(static_cast<HRGN>(m_hObject), lpRect);
}

// Palettes.

BOOL CPalette::CreatePalette(LPLOGPALETTE lpLogPalette)
{
    return Attach(::CreatePalette(lpLogPalette));
}

BOOL CPalette::CreateHalftonePalette(CDC* pDC)
{
    return Attach(::CreateHalftonePalette(pDC != nullptr ? pDC->m_hDC : nullptr));
}

int CPalette::GetEntryCount()
{
    // For a palette GDI writes just a 16-bit entry count; if the call fails, the initial 0 is
    // returned.
    WORD nEntries = 0;
    ::GetObject(m_hObject, sizeof(WORD), &nEntries);
    return nEntries;
}

UINT CPalette::GetPaletteEntries(UINT nStartIndex, UINT nNumEntries, LPPALETTEENTRY lpPaletteColors) const
{
    return ::GetPaletteEntries(static_cast<HPALETTE>(m_hObject), nStartIndex, nNumEntries, lpPaletteColors);
}

// Changes the logical palette only; the screen follows once the palette is realized again.
UINT CPalette::SetPaletteEntries(UINT nStartIndex, UINT nNumEntries, LPPALETTEENTRY lpPaletteColors)
{
    return ::SetPaletteEntries(static_cast<HPALETTE>(m_hObject), nStartIndex, nNumEntries, lpPaletteColors);
}

UINT CPalette::GetNearestPaletteIndex(COLORREF crColor) const
{
    return ::GetNearestPaletteIndex(static_cast<HPALETTE>(m_hObject), crColor);
}

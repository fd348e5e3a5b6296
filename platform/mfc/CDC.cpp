/*
 * Forwards drawing and state calls to GDI and ties HDC handles to CDC objects through a handle map
 * kept per thread. The Create calls and the window DC constructors enter a handle through Attach;
 * DeleteDC and the window DC destructors take it out through Detach. Drawing and state changes go
 * to m_hDC, while the mapping, position and text-measuring getters read m_hAttribDC. A handle
 * still in m_hDC when the base destructor runs is deleted, so code that only borrows a DC has to
 * clear that field first.
 */
#include "CDC.h"

#include "AfxHandleMap.h"
#include "CWnd.h"

IMPLEMENT_DYNCREATE(CDC, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CWindowDC, CDC)

namespace
{
// Fills the fields directly instead of calling Attach, which would register the wrapper as the
// permanent owner of a DC it only borrows.
CDC* CreateTempDC(HDC hDC)
{
    CDC* p = new CDC;
    p->m_hDC = hDC;
    p->m_hAttribDC = hDC;
    return p;
}

// With the handles cleared, the base destructor finds nothing to delete, so a temporary wrapper
// can go while its DC lives on.
void ClearTempDC(CDC* p)
{
    p->m_hDC = nullptr;
    p->m_hAttribDC = nullptr;
}

CAfxHandleMap<CDC, HDC>& DCMap()
{
    // Being thread_local, the map does not know objects attached on another thread; FromHandle
    // there makes its own temporary wrapper.
    static thread_local CAfxHandleMap<CDC, HDC> map(CreateTempDC, ClearTempDC);
    return map;
}

// The cast is unchecked: T has to match the kind of object that the GDI call returned.
template <class T>
T* Wrap(HGDIOBJ h)
{
    return static_cast<T*>(CGdiObject::FromHandle(h));
}
} // namespace

// Derived destructors run before this one, so the window DCs have already detached their handle
// and only a DC still held is deleted.
CDC::~CDC()
{
    if (m_hDC != nullptr)
        DeleteDC();
}

CWnd* CDC::GetWindow() const
{
    return CWnd::FromHandle(::WindowFromDC(m_hDC));
}

CDC* CDC::FromHandle(HDC hDC)
{
    return DCMap().FromHandle(hDC);
}

void CDC::DeleteTempMap()
{
    DCMap().DeleteTemp();
}

// The object must not hold a DC yet. A null handle gives FALSE and leaves the fields alone, which
// is how the Create calls below report a failed GDI call.
BOOL CDC::Attach(HDC hDC)
{
    ASSERT(m_hDC == nullptr);
    if (hDC == nullptr)
        return FALSE;
    m_hDC = hDC;
    m_hAttribDC = hDC;
    DCMap().SetPermanent(hDC, this);
    return TRUE;
}

// Hands the DC to the caller, who must now free it. The map entry goes only when it names this
// object, so detaching a temporary wrapper cannot unregister the permanent one.
HDC CDC::Detach()
{
    HDC hDC = m_hDC;
    if (hDC != nullptr && DCMap().LookupPermanent(hDC) == this)
        DCMap().RemoveHandle(hDC);
    m_hDC = nullptr;
    m_hAttribDC = nullptr;
    return hDC;
}

BOOL CDC::CreateDC(LPCTSTR lpszDriverName, LPCTSTR lpszDeviceName, LPCTSTR lpszOutput, const void* lpInitData)
{
    return Attach(::CreateDC(lpszDriverName, lpszDeviceName, lpszOutput, lpInitData));
}

BOOL CDC::CreateIC(LPCTSTR lpszDriverName, LPCTSTR lpszDeviceName, LPCTSTR lpszOutput, const void* lpInitData)
{
    return Attach(::CreateIC(lpszDriverName, lpszDeviceName, lpszOutput, lpInitData));
}

// A null pDC asks GDI for a memory DC that is compatible with the screen.
BOOL CDC::CreateCompatibleDC(CDC* pDC)
{
    return Attach(::CreateCompatibleDC(pDC != nullptr ? pDC->m_hDC : nullptr));
}

BOOL CDC::DeleteDC()
{
    if (m_hDC == nullptr)
        return FALSE;
    // Detach runs first, so the map and both fields have dropped the handle before GDI destroys
    // it. A second call then returns FALSE above, and the destructor has nothing left to do.
    return ::DeleteDC(Detach());
}

int CDC::SaveDC()
{
    return ::SaveDC(m_hDC);
}

BOOL CDC::RestoreDC(int nSavedDC)
{
    return ::RestoreDC(m_hDC, nSavedDC);
}

// The point is zeroed beforehand, so a failed call gives (0, 0); the other getters and setters
// that return a point or size work the same way.
CPoint CDC::GetBrushOrg() const
{
    POINT point = {0, 0};
    ::GetBrushOrgEx(m_hDC, &point);
    return point;
}

// Returns the previous origin, which the caller can pass back later to restore it.
CPoint CDC::SetBrushOrg(int x, int y)
{
    POINT point = {0, 0};
    ::SetBrushOrgEx(m_hDC, x, y, &point);
    return point;
}

CGdiObject* CDC::SelectStockObject(int nIndex)
{
    return CGdiObject::FromHandle(::SelectObject(m_hDC, ::GetStockObject(nIndex)));
}

CPen* CDC::SelectObject(CPen* pPen)
{
    return Wrap<CPen>(::SelectObject(m_hDC, AfxSafeHandle(pPen)));
}

CBrush* CDC::SelectObject(CBrush* pBrush)
{
    return Wrap<CBrush>(::SelectObject(m_hDC, AfxSafeHandle(pBrush)));
}

CFont* CDC::SelectObject(CFont* pFont)
{
    return Wrap<CFont>(::SelectObject(m_hDC, AfxSafeHandle(pFont)));
}

CBitmap* CDC::SelectObject(CBitmap* pBitmap)
{
    return Wrap<CBitmap>(::SelectObject(m_hDC, AfxSafeHandle(pBitmap)));
}

// GDI answers a region with a complexity code instead of the old object, so there is nothing to
// wrap or to select back.
int CDC::SelectObject(CRgn* pRgn)
{
    HGDIOBJ hResult = ::SelectObject(m_hDC, AfxSafeHandle(pRgn));
    // The step through intptr_t lets the pointer-sized result narrow to int where pointers are
    // wider.
    return static_cast<int>(reinterpret_cast<intptr_t>(hResult));
}

CGdiObject* CDC::SelectObject(CGdiObject* pObject)
{
    return CGdiObject::FromHandle(::SelectObject(m_hDC, AfxSafeHandle(pObject)));
}

// Works on raw handles and makes no wrapper, so the caller compares and restores plain HGDIOBJ
// values.
HGDIOBJ CDC::SelectObject(HGDIOBJ hObject)
{
    return ::SelectObject(m_hDC, hObject);
}

CPen* CDC::GetCurrentPen() const
{
    return Wrap<CPen>(::GetCurrentObject(m_hDC, OBJ_PEN));
}

CBrush* CDC::GetCurrentBrush() const
{
    return Wrap<CBrush>(::GetCurrentObject(m_hDC, OBJ_BRUSH));
}

CPalette* CDC::GetCurrentPalette() const
{
    return Wrap<CPalette>(::GetCurrentObject(m_hDC, OBJ_PAL));
}

CFont* CDC::GetCurrentFont() const
{
    return Wrap<CFont>(::GetCurrentObject(m_hDC, OBJ_FONT));
}

CBitmap* CDC::GetCurrentBitmap() const
{
    return Wrap<CBitmap>(::GetCurrentObject(m_hDC, OBJ_BITMAP));
}

// Palettes have their own GDI call because SelectObject does not accept them; the colours take
// effect with RealizePalette.
CPalette* CDC::SelectPalette(CPalette* pPalette, BOOL bForceBackground)
{
    return Wrap<CPalette>(::SelectPalette(m_hDC, static_cast<HPALETTE>(AfxSafeHandle(pPalette)), bForceBackground));
}

UINT CDC::RealizePalette()
{
    return ::RealizePalette(m_hDC);
}

CPoint CDC::GetViewportOrg() const
{
    POINT point = {0, 0};
    ::GetViewportOrgEx(m_hAttribDC, &point);
    return point;
}

CPoint CDC::SetViewportOrg(int x, int y)
{
    POINT point = {0, 0};
    ::SetViewportOrgEx(m_hDC, x, y, &point);
    return point;
}

CPoint CDC::OffsetViewportOrg(int nWidth, int nHeight)
{
    POINT point = {0, 0};
    ::OffsetViewportOrgEx(m_hDC, nWidth, nHeight, &point);
    return point;
}

CSize CDC::GetViewportExt() const
{
    SIZE size = {0, 0};
    ::GetViewportExtEx(m_hAttribDC, &size);
    return size;
}

CSize CDC::SetViewportExt(int cx, int cy)
{
    SIZE size = {0, 0};
    ::SetViewportExtEx(m_hDC, cx, cy, &size);
    return size;
}

CPoint CDC::GetWindowOrg() const
{
    POINT point = {0, 0};
    ::GetWindowOrgEx(m_hAttribDC, &point);
    return point;
}

CPoint CDC::SetWindowOrg(int x, int y)
{
    POINT point = {0, 0};
    ::SetWindowOrgEx(m_hDC, x, y, &point);
    return point;
}

CPoint CDC::OffsetWindowOrg(int nWidth, int nHeight)
{
    POINT point = {0, 0};
    ::OffsetWindowOrgEx(m_hDC, nWidth, nHeight, &point);
    return point;
}

CSize CDC::GetWindowExt() const
{
    SIZE size = {0, 0};
    ::GetWindowExtEx(m_hAttribDC, &size);
    return size;
}

CSize CDC::SetWindowExt(int cx, int cy)
{
    SIZE size = {0, 0};
    ::SetWindowExtEx(m_hDC, cx, cy, &size);
    return size;
}

int CDC::SelectClipRgn(CRgn* pRgn)
{
    return ::SelectClipRgn(m_hDC, static_cast<HRGN>(AfxSafeHandle(pRgn)));
}

int CDC::SelectClipRgn(CRgn* pRgn, int nMode)
{
    return ::ExtSelectClipRgn(m_hDC, static_cast<HRGN>(AfxSafeHandle(pRgn)), nMode);
}

CPoint CDC::GetCurrentPosition() const
{
    POINT point = {0, 0};
    ::GetCurrentPositionEx(m_hAttribDC, &point);
    return point;
}

CPoint CDC::MoveTo(int x, int y)
{
    POINT point = {0, 0};
    ::MoveToEx(m_hDC, x, y, &point);
    return point;
}

// With no characters and ETO_OPAQUE, ExtTextOut paints just the rectangle in the background
// colour, so no brush has to be created.
void CDC::FillSolidRect(LPCRECT lpRect, COLORREF clr)
{
    ::SetBkColor(m_hDC, clr);
    ::ExtTextOut(m_hDC, 0, 0, ETO_OPAQUE, lpRect, nullptr, 0, nullptr);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF clr)
{
    CRect rect(x, y, x + cx, y + cy);
    FillSolidRect(&rect, clr);
}

void CDC::Draw3dRect(LPCRECT lpRect, COLORREF clrTopLeft, COLORREF clrBottomRight)
{
    Draw3dRect(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top, clrTopLeft,
               clrBottomRight);
}

// For x=10, y=10, cx=20, cy=10 the top line covers columns 10 to 28 and the left line rows 10 to
// 18. The right line fills column 29 and the bottom line row 19 in full, so the top right and
// bottom left corners take the bottom-right colour.
void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF clrTopLeft, COLORREF clrBottomRight)
{
    FillSolidRect(x, y, cx - 1, 1, clrTopLeft);
    FillSolidRect(x, y, 1, cy - 1, clrTopLeft);
    // A negative width reaches back from the far edge: x + cx = 30 with width -1 spans 30 to 29,
    // which is column 29.
    FillSolidRect(x + cx, y, -1, cy, clrBottomRight);
    FillSolidRect(x, y + cy, cx, -1, clrBottomRight);
}

BOOL CDC::FillRgn(CRgn* pRgn, CBrush* pBrush)
{
    return ::FillRgn(m_hDC, static_cast<HRGN>(AfxSafeHandle(pRgn)), static_cast<HBRUSH>(AfxSafeHandle(pBrush)));
}

BOOL CDC::FrameRgn(CRgn* pRgn, CBrush* pBrush, int nWidth, int nHeight)
{
    return ::FrameRgn(m_hDC, static_cast<HRGN>(AfxSafeHandle(pRgn)), static_cast<HBRUSH>(AfxSafeHandle(pBrush)),
                      nWidth, nHeight);
}

BOOL CDC::InvertRgn(CRgn* pRgn)
{
    return ::InvertRgn(m_hDC, static_cast<HRGN>(AfxSafeHandle(pRgn)));
}

BOOL CDC::PaintRgn(CRgn* pRgn)
{
    return ::PaintRgn(m_hDC, static_cast<HRGN>(AfxSafeHandle(pRgn)));
}

// Each thread makes its brush on the first call and keeps it. If the bitmap cannot be made, the
// brush stays without a handle and the next call tries again.
CBrush* CDC::GetHalftoneBrush()
{
    static thread_local CBrush s_brush;
    if (s_brush.m_hObject == nullptr)
    {
        // 8 x 8 monochrome checkerboard; rows are WORD-aligned.
        WORD grayPattern[8];
        // Even rows hold 0x5555 and odd rows 0x5555 << 1 = 0xAAAA, so set bits alternate in both
        // directions. Both bytes of a row are equal, so it does not matter which one supplies the
        // 8 pixels.
        for (int i = 0; i < 8; ++i)
            grayPattern[i] = static_cast<WORD>(0x5555 << (i & 1));
        HBITMAP hBitmap = ::CreateBitmap(8, 8, 1, 1, grayPattern);
        if (hBitmap != nullptr)
        {
            // The pattern brush does not need the bitmap once it is made, so the bitmap is deleted
            // straight after.
            s_brush.Attach(::CreatePatternBrush(hBitmap));
            ::DeleteObject(hBitmap);
        }
    }
    return &s_brush;
}

namespace
{
// The frame of a drag rectangle: its outline less its inside.
void MakeDragFrame(CRgn& rgn, LPCRECT lpRect, SIZE size)
{
    CRect inside(lpRect);
    // Negative amounts shrink the rectangle on each side: (0, 0, 100, 50) with size 3 x 3 becomes
    // (3, 3, 97, 47), leaving a frame 3 thick.
    inside.InflateRect(-size.cx, -size.cy);
    // When the frame is thicker than half the rectangle, the shrunken one is inside out; the
    // intersection is then empty and the frame becomes the whole rectangle.
    inside.IntersectRect(&inside, lpRect);
    CRgn rgnOutside;
    CRgn rgnInside;
    rgnOutside.CreateRectRgnIndirect(lpRect);
    rgnInside.CreateRectRgnIndirect(&inside);
    // CombineRgn needs an existing destination region, so an empty one is created first.
    rgn.CreateRectRgn(0, 0, 0, 0);
    // As the inside lies within the outside, XOR leaves exactly the border between them.
    rgn.CombineRgn(&rgnOutside, &rgnInside, RGN_XOR);
}
} // namespace

// Relies on PATINVERT undoing itself: inverting the same pixels again with the same brush brings
// back what was there. The caller must therefore pass the rectangle, size and brush of the
// previous call as the last ones.
void CDC::DrawDragRect(LPCRECT lpRect, SIZE size, LPCRECT lpRectLast, SIZE sizeLast, CBrush* pBrush, CBrush* pBrushLast)
{
    if (pBrush == nullptr)
        pBrush = GetHalftoneBrush();
    // Comes after the default for pBrush, so two null brushes end up as the same pointer and take
    // the single pass below.
    if (pBrushLast == nullptr)
        pBrushLast = pBrush;
    CRgn rgnNew;
    CRgn rgnLast;
    if (lpRect != nullptr)
        MakeDragFrame(rgnNew, lpRect, size);
    if (lpRectLast != nullptr)
        MakeDragFrame(rgnLast, lpRectLast, sizeLast);

    auto invert = [this](CRgn& rgn, CBrush* pInvertBrush) {
        CRect rect;
        // The clip region must be set before GetClipBox, which then gives its bounding box. PatBlt
        // covers that whole box, and the clipping keeps it to the frame.
        SelectClipRgn(&rgn);
        GetClipBox(&rect);
        CBrush* pBrushOld = SelectObject(pInvertBrush);
        PatBlt(rect.left, rect.top, rect.Width(), rect.Height(), PATINVERT);
        if (pBrushOld != nullptr)
            SelectObject(pBrushOld);
    };
    if (lpRect != nullptr && lpRectLast != nullptr && pBrush == pBrushLast)
    {
        // One pass over what changed, so that the unchanged parts do not flicker.
        CRgn rgnUpdate;
        rgnUpdate.CreateRectRgn(0, 0, 0, 0);
        // Pixels in both frames would be inverted twice and end unchanged, so XOR leaves them out.
        rgnUpdate.CombineRgn(&rgnNew, &rgnLast, RGN_XOR);
        invert(rgnUpdate, pBrush);
    }
    else
    {
        // With different brushes the old frame must be erased with its own brush before the new
        // one is drawn; this path also serves the first draw and the final erase.
        if (lpRectLast != nullptr)
            invert(rgnLast, pBrushLast);
        if (lpRect != nullptr)
            invert(rgnNew, pBrush);
    }
    // Leaves the DC without a clip region, so a caller that had its own must select it again.
    SelectClipRgn(nullptr);
}

// A null pSrcDC suits raster operations that use no source, such as PATCOPY.
BOOL CDC::BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop)
{
    return ::BitBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC != nullptr ? pSrcDC->m_hDC : nullptr, xSrc, ySrc, dwRop);
}

BOOL CDC::StretchBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, int nSrcWidth,
                     int nSrcHeight, DWORD dwRop)
{
    return ::StretchBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC != nullptr ? pSrcDC->m_hDC : nullptr, xSrc, ySrc,
                        nSrcWidth, nSrcHeight, dwRop);
}

BOOL CDC::TransparentBlt(int xDest, int yDest, int nDestWidth, int nDestHeight, CDC* pSrcDC, int xSrc, int ySrc,
                         int nSrcWidth, int nSrcHeight, UINT clrTransparent)
{
    return ::TransparentBlt(m_hDC, xDest, yDest, nDestWidth, nDestHeight, pSrcDC != nullptr ? pSrcDC->m_hDC : nullptr,
                            xSrc, ySrc, nSrcWidth, nSrcHeight, clrTransparent);
}

BOOL CDC::AlphaBlend(int xDest, int yDest, int nDestWidth, int nDestHeight, CDC* pSrcDC, int xSrc, int ySrc,
                     int nSrcWidth, int nSrcHeight, BLENDFUNCTION blend)
{
    return ::AlphaBlend(m_hDC, xDest, yDest, nDestWidth, nDestHeight, pSrcDC != nullptr ? pSrcDC->m_hDC : nullptr,
                        xSrc, ySrc, nSrcWidth, nSrcHeight, blend);
}

BOOL CDC::TextOut(int x, int y, LPCTSTR lpszString, int nCount)
{
    return ::TextOut(m_hDC, x, y, lpszString, nCount);
}

BOOL CDC::ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, LPCTSTR lpszString, UINT nCount, LPINT lpDxWidths)
{
    return ::ExtTextOut(m_hDC, x, y, nOptions, lpRect, lpszString, nCount, lpDxWidths);
}

int CDC::DrawText(LPCTSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat)
{
    return ::DrawText(m_hDC, lpszString, nCount, lpRect, nFormat);
}

CSize CDC::GetTextExtent(LPCTSTR lpszString, int nCount) const
{
    SIZE size = {0, 0};
    ::GetTextExtentPoint32(m_hAttribDC, lpszString, nCount, &size);
    return size;
}

int CDC::GetTextFace(CString& rString) const
{
    // The zeroed buffer makes rString empty when GDI fails to supply a name.
    WCHAR szFace[LF_FACESIZE] = {};
    int nResult = ::GetTextFace(m_hAttribDC, LF_FACESIZE, szFace);
    rString = szFace;
    return nResult;
}

// Window DCs.

CPaintDC::CPaintDC(CWnd* pWnd)
{
    m_hWnd = AfxSafeHwnd(pWnd);
    // If BeginPaint returns null, m_hDC stays null and the destructor skips EndPaint.
    Attach(::BeginPaint(m_hWnd, &m_ps));
}

CPaintDC::~CPaintDC()
{
    if (m_hDC != nullptr)
    {
        ::EndPaint(m_hWnd, &m_ps);
        // EndPaint has already given the DC back, so m_hDC is cleared to keep the base destructor
        // from calling DeleteDC on it.
        Detach();
    }
}

CClientDC::CClientDC(CWnd* pWnd)
{
    m_hWnd = AfxSafeHwnd(pWnd);
    Attach(::GetDC(m_hWnd));
}

// Detach yields the handle for ReleaseDC and clears m_hDC in one step, because a DC from GetDC
// must be released and not deleted.
CClientDC::~CClientDC()
{
    if (m_hDC != nullptr)
        ::ReleaseDC(m_hWnd, Detach());
}

CWindowDC::CWindowDC(CWnd* pWnd)
{
    m_hWnd = AfxSafeHwnd(pWnd);
    Attach(::GetWindowDC(m_hWnd));
}

// Follows the same rule as CClientDC: GetWindowDC pairs with ReleaseDC, and the base destructor
// must find m_hDC null.
CWindowDC::~CWindowDC()
{
    if (m_hDC != nullptr)
        ::ReleaseDC(m_hWnd, Detach());
}

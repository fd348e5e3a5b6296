/*
 * Gives GDI's device-context functions an object form, most of it inline forwarding to the call of
 * the same name. Two handles split the work: output and changes use m_hDC, and most state queries
 * use m_hAttribDC. Overloads that take a POINT, SIZE, RECT or CString unpack it and call the plain
 * form, so overriding a virtual plain form also changes what they do. The window DC classes add
 * only how the handle is obtained and given back, each remembering its window for the destructor.
 */
#pragma once

// CDC: a device context with the drawing, text, blit, clipping and mapping calls, and the
// window DCs CPaintDC (BeginPaint/EndPaint), CClientDC (GetDC) and CWindowDC (GetWindowDC).
// Ownership: a CDC made by CreateCompatibleDC/CreateDC deletes its DC in its destructor; a
// window DC releases its DC; FromHandle wrappers are temporary. Objects selected with
// SelectObject stay owned by the caller, who must select the old ones back before deleting
// them. Threads: [ui] (a DC is used by one thread at a time). No locks of its own.

#include "CGdiObject.h"
#include "WinUser.h"

class CWnd;

// The rule to keep is that a non-null m_hDC at destruction gets deleted. An object that only
// borrows a handle must call Detach or clear the field before then.
class CDC : public CObject
{
    DECLARE_DYNCREATE(CDC)
public:
    HDC m_hDC = nullptr;        // the output DC
    // Attach and Detach set both handles together; the four Set and Release methods below each
    // change one alone.
    HDC m_hAttribDC = nullptr;  // the DC attributes are read from (the same DC here)

    CDC() = default;
    ~CDC() override;

    // Lets a CDC be passed straight to GDI functions; ownership stays with the object.
    operator HDC() const { return m_hDC; }
    HDC GetSafeHdc() const { return m_hDC; }
    CWnd* GetWindow() const;

    // [ui] never blocks. The wrapper of hDC (temporary when no object attached it).
    static CDC* FromHandle(HDC hDC);
    // Drops the calling thread's temporary wrappers, so a pointer from FromHandle must not be kept
    // beyond this call.
    static void DeleteTempMap();
    // The object takes over the DC and will delete it in its destructor unless Detach is called
    // first.
    BOOL Attach(HDC hDC);
    HDC Detach();
    virtual void SetAttribDC(HDC hDC) { m_hAttribDC = hDC; }
    // Swaps the field without touching the handle map or freeing the old handle. The destructor
    // will act on the new value, so the caller has to keep track of who owns which DC.
    virtual void SetOutputDC(HDC hDC) { m_hDC = hDC; }
    virtual void ReleaseAttribDC() { m_hAttribDC = nullptr; }
    // Only forgets the handle; nothing is released in GDI, and the destructor then has nothing to
    // delete.
    virtual void ReleaseOutputDC() { m_hDC = nullptr; }

    BOOL CreateDC(LPCTSTR lpszDriverName, LPCTSTR lpszDeviceName, LPCTSTR lpszOutput, const void* lpInitData);
    // An information context answers queries about a device but is not meant for drawing on it.
    BOOL CreateIC(LPCTSTR lpszDriverName, LPCTSTR lpszDeviceName, LPCTSTR lpszOutput, const void* lpInitData);
    // The object must be empty beforehand. Select a bitmap before drawing, since a new memory DC
    // starts with a single monochrome pixel.
    BOOL CreateCompatibleDC(CDC* pDC);
    BOOL DeleteDC();

    // Device state.
    virtual int SaveDC();
    // Takes the number that SaveDC returned, or a negative count back from the present, where -1
    // is the latest save. States saved after the restored one are discarded.
    virtual BOOL RestoreDC(int nSavedDC);
    int GetDeviceCaps(int nIndex) const { return ::GetDeviceCaps(m_hAttribDC, nIndex); }
    CPoint GetBrushOrg() const;
    CPoint SetBrushOrg(int x, int y);
    CPoint SetBrushOrg(POINT point) { return SetBrushOrg(point.x, point.y); }

    // Selection: the previously selected object (a temporary wrapper when the DC's default).
    CGdiObject* SelectStockObject(int nIndex);
    CPen* SelectObject(CPen* pPen);
    CBrush* SelectObject(CBrush* pBrush);
    // The font overload is the only virtual one in this group, so a derived class can react to
    // font changes.
    virtual CFont* SelectObject(CFont* pFont);
    CBitmap* SelectObject(CBitmap* pBitmap);
    int SelectObject(CRgn* pRgn);  // the region's complexity
    // Returns a plain CGdiObject because the kind of the old object is not known here.
    CGdiObject* SelectObject(CGdiObject* pObject);
    HGDIOBJ SelectObject(HGDIOBJ hObject);
    CPen* GetCurrentPen() const;
    CBrush* GetCurrentBrush() const;
    CPalette* GetCurrentPalette() const;
    CFont* GetCurrentFont() const;
    CBitmap* GetCurrentBitmap() const;
    CPalette* SelectPalette(CPalette* pPalette, BOOL bForceBackground);
    UINT RealizePalette();

    // Colours and modes.
    COLORREF GetNearestColor(COLORREF crColor) const { return ::GetNearestColor(m_hAttribDC, crColor); }
    // Reads the attribute DC while SetBkColor writes to the output DC. If the two differ, a value
    // just set does not show up here; the other get and set pairs for colours and modes behave
    // alike.
    COLORREF GetBkColor() const { return ::GetBkColor(m_hAttribDC); }
    int GetBkMode() const { return ::GetBkMode(m_hAttribDC); }
    int GetROP2() const { return ::GetROP2(m_hAttribDC); }
    int GetStretchBltMode() const { return ::GetStretchBltMode(m_hAttribDC); }
    int GetPolyFillMode() const { return ::GetPolyFillMode(m_hAttribDC); }
    COLORREF GetTextColor() const { return ::GetTextColor(m_hAttribDC); }
    // Returns the previous colour, to be set again when the caller is done.
    virtual COLORREF SetBkColor(COLORREF crColor) { return ::SetBkColor(m_hDC, crColor); }
    int SetBkMode(int nBkMode) { return ::SetBkMode(m_hDC, nBkMode); }
    int SetROP2(int nDrawMode) { return ::SetROP2(m_hDC, nDrawMode); }
    int SetStretchBltMode(int nStretchMode) { return ::SetStretchBltMode(m_hDC, nStretchMode); }
    int SetPolyFillMode(int nPolyFillMode) { return ::SetPolyFillMode(m_hDC, nPolyFillMode); }
    virtual COLORREF SetTextColor(COLORREF crColor) { return ::SetTextColor(m_hDC, crColor); }

    // Mapping.
    int GetMapMode() const { return ::GetMapMode(m_hAttribDC); }
    virtual int SetMapMode(int nMapMode) { return ::SetMapMode(m_hDC, nMapMode); }
    CPoint GetViewportOrg() const;
    virtual CPoint SetViewportOrg(int x, int y);
    // Goes through the virtual form, so an override of that form sees this call too.
    CPoint SetViewportOrg(POINT point) { return SetViewportOrg(point.x, point.y); }
    virtual CPoint OffsetViewportOrg(int nWidth, int nHeight);
    CSize GetViewportExt() const;
    // GDI ignores extents unless the mapping mode is MM_ISOTROPIC or MM_ANISOTROPIC, so SetMapMode
    // has to come first.
    virtual CSize SetViewportExt(int cx, int cy);
    CSize SetViewportExt(SIZE size) { return SetViewportExt(size.cx, size.cy); }
    CPoint GetWindowOrg() const;
    CPoint SetWindowOrg(int x, int y);
    CPoint SetWindowOrg(POINT point) { return SetWindowOrg(point.x, point.y); }
    CPoint OffsetWindowOrg(int nWidth, int nHeight);
    CSize GetWindowExt() const;
    virtual CSize SetWindowExt(int cx, int cy);
    CSize SetWindowExt(SIZE size) { return SetWindowExt(size.cx, size.cy); }
    // Converts the points in place with the mapping of the attribute DC.
    void DPtoLP(LPPOINT lpPoints, int nCount = 1) const { ::DPtoLP(m_hAttribDC, lpPoints, nCount); }
    // A RECT is laid out as two POINTs, (left, top) and (right, bottom), so a count of 2 converts
    // both corners. Under a mapping that flips an axis, top may end up greater than bottom.
    void DPtoLP(LPRECT lpRect) const { ::DPtoLP(m_hAttribDC, reinterpret_cast<LPPOINT>(lpRect), 2); }
    void LPtoDP(LPPOINT lpPoints, int nCount = 1) const { ::LPtoDP(m_hAttribDC, lpPoints, nCount); }
    void LPtoDP(LPRECT lpRect) const { ::LPtoDP(m_hAttribDC, reinterpret_cast<LPPOINT>(lpRect), 2); }

    // Clipping.
    virtual int GetClipBox(LPRECT lpRect) const { return ::GetClipBox(m_hDC, lpRect); }
    virtual BOOL PtVisible(int x, int y) const { return ::PtVisible(m_hDC, x, y); }
    BOOL PtVisible(POINT point) const { return PtVisible(point.x, point.y); }
    virtual BOOL RectVisible(LPCRECT lpRect) const { return ::RectVisible(m_hDC, lpRect); }
    // GDI works with a copy of the region, so the caller may change or delete pRgn afterwards. A
    // null pRgn removes the clipping.
    int SelectClipRgn(CRgn* pRgn);
    // nMode says how the region combines with the current clipping, for example RGN_AND to narrow
    // it or RGN_DIFF to cut a hole.
    int SelectClipRgn(CRgn* pRgn, int nMode);
    // Can only shrink the clipping area, as IntersectClipRect does; wrap it in SaveDC and
    // RestoreDC to get the old area back.
    int ExcludeClipRect(int x1, int y1, int x2, int y2) { return ::ExcludeClipRect(m_hDC, x1, y1, x2, y2); }
    int ExcludeClipRect(LPCRECT lpRect) { return ExcludeClipRect(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom); }
    int IntersectClipRect(int x1, int y1, int x2, int y2) { return ::IntersectClipRect(m_hDC, x1, y1, x2, y2); }
    int IntersectClipRect(LPCRECT lpRect) { return IntersectClipRect(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom); }
    int OffsetClipRgn(int x, int y) { return ::OffsetClipRgn(m_hDC, x, y); }
    int OffsetClipRgn(SIZE size) { return OffsetClipRgn(size.cx, size.cy); }
    // pRgn must already hold a region, which GDI overwrites. The result is 1 when there is a clip
    // region, 0 when there is none and -1 on error.
    int GetClipRgn(CRgn* pRgn) { return ::GetClipRgn(m_hDC, static_cast<HRGN>(AfxSafeHandle(pRgn))); }

    // Lines and shapes.
    CPoint GetCurrentPosition() const;
    // Returns the old position and draws nothing.
    CPoint MoveTo(int x, int y);
    CPoint MoveTo(POINT point) { return MoveTo(point.x, point.y); }
    // Draws from the current position up to, but not including, the end point, which becomes the
    // new current position.
    BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
    BOOL LineTo(POINT point) { return LineTo(point.x, point.y); }
    BOOL Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) { return ::Arc(m_hDC, x1, y1, x2, y2, x3, y3, x4, y4); }
    BOOL Polyline(const POINT* lpPoints, int nCount) { return ::Polyline(m_hDC, lpPoints, nCount); }
    // Starts at the current position and moves it to the last point; Polyline neither uses nor
    // moves it.
    BOOL PolylineTo(const POINT* lpPoints, int nCount) { return ::PolylineTo(m_hDC, lpPoints, static_cast<DWORD>(nCount)); }
    // lpPolyPoints gives the length of each line: with {3, 2} and nCount 2, the first three points
    // form one line and the next two another.
    BOOL PolyPolyline(const POINT* lpPoints, const DWORD* lpPolyPoints, int nCount)
    {
        return ::PolyPolyline(m_hDC, lpPoints, lpPolyPoints, static_cast<DWORD>(nCount));
    }
    // Closes the figure from the last point to the first by itself and fills it with the current
    // brush.
    BOOL Polygon(const POINT* lpPoints, int nCount) { return ::Polygon(m_hDC, lpPoints, nCount); }
    // The right and bottom edges are excluded: with a one-pixel pen, (0, 0, 10, 10) covers pixels
    // 0 to 9.
    BOOL Rectangle(int x1, int y1, int x2, int y2) { return ::Rectangle(m_hDC, x1, y1, x2, y2); }
    BOOL Rectangle(LPCRECT lpRect) { return Rectangle(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom); }
    BOOL RoundRect(int x1, int y1, int x2, int y2, int x3, int y3) { return ::RoundRect(m_hDC, x1, y1, x2, y2, x3, y3); }
    // The point carries the width and height of the corner ellipse, not a position.
    BOOL RoundRect(LPCRECT lpRect, POINT point)
    {
        return RoundRect(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom, point.x, point.y);
    }
    BOOL Ellipse(int x1, int y1, int x2, int y2) { return ::Ellipse(m_hDC, x1, y1, x2, y2); }
    BOOL Ellipse(LPCRECT lpRect) { return Ellipse(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom); }
    BOOL Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) { return ::Pie(m_hDC, x1, y1, x2, y2, x3, y3, x4, y4); }
    COLORREF SetPixel(int x, int y, COLORREF crColor) { return ::SetPixel(m_hDC, x, y, crColor); }
    COLORREF SetPixel(POINT point, COLORREF crColor) { return SetPixel(point.x, point.y, crColor); }
    // Reports only success and not the colour painted, which spares GDI work compared with
    // SetPixel.
    BOOL SetPixelV(int x, int y, COLORREF crColor) { return ::SetPixelV(m_hDC, x, y, crColor); }
    // Reads the output DC, since that is where the pixels are. A point outside the clipping area
    // gives CLR_INVALID.
    COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
    COLORREF GetPixel(POINT point) const { return GetPixel(point.x, point.y); }

    // Fills and frames.
    void FillRect(LPCRECT lpRect, CBrush* pBrush) { ::FillRect(m_hDC, lpRect, static_cast<HBRUSH>(AfxSafeHandle(pBrush))); }
    void FrameRect(LPCRECT lpRect, CBrush* pBrush) { ::FrameRect(m_hDC, lpRect, static_cast<HBRUSH>(AfxSafeHandle(pBrush))); }
    // A second call with the same rectangle restores the pixels.
    void InvertRect(LPCRECT lpRect) { ::InvertRect(m_hDC, lpRect); }
    // Fills with a solid colour through the background colour (which it changes), as MFC does.
    void FillSolidRect(LPCRECT lpRect, COLORREF clr);
    // Accepts a negative cx or cy, which extends the fill left or up from (x, y); Draw3dRect
    // depends on this for its far edges.
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF clr);
    void Draw3dRect(LPCRECT lpRect, COLORREF clrTopLeft, COLORREF clrBottomRight);
    void Draw3dRect(int x, int y, int cx, int cy, COLORREF clrTopLeft, COLORREF clrBottomRight);
    BOOL DrawEdge(LPRECT lpRect, UINT nEdge, UINT nFlags) { return ::DrawEdge(m_hDC, lpRect, nEdge, nFlags); }
    // Drawn with XOR, so calling it again with the same rectangle removes the focus mark.
    void DrawFocusRect(LPCRECT lpRect) { ::DrawFocusRect(m_hDC, lpRect); }
    BOOL DrawFrameControl(LPRECT lpRect, UINT nType, UINT nState) { return ::DrawFrameControl(m_hDC, lpRect, nType, nState); }
    BOOL FillRgn(CRgn* pRgn, CBrush* pBrush);
    BOOL FrameRgn(CRgn* pRgn, CBrush* pBrush, int nWidth, int nHeight);
    BOOL InvertRgn(CRgn* pRgn);
    BOOL PaintRgn(CRgn* pRgn);
    // The outline of a tracking rectangle drawn with XOR (the halftone brush by default):
    // erases the previous one (lpRectLast) and draws the new one, so that only the changed
    // parts flicker. lpRect nullptr only erases.
    void DrawDragRect(LPCRECT lpRect, SIZE size, LPCRECT lpRectLast, SIZE sizeLast, CBrush* pBrush = nullptr,
                      CBrush* pBrushLast = nullptr);
    // [ui] never blocks. A 50% grey pattern brush, shared (never delete it).
    static CBrush* GetHalftoneBrush();

    // Blits.
    BOOL PatBlt(int x, int y, int nWidth, int nHeight, DWORD dwRop) { return ::PatBlt(m_hDC, x, y, nWidth, nHeight, dwRop); }
    BOOL BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop);
    BOOL StretchBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, int nSrcWidth,
                    int nSrcHeight, DWORD dwRop);
    // Source pixels of the colour clrTransparent are skipped, leaving the destination visible
    // there.
    BOOL TransparentBlt(int xDest, int yDest, int nDestWidth, int nDestHeight, CDC* pSrcDC, int xSrc, int ySrc,
                        int nSrcWidth, int nSrcHeight, UINT clrTransparent);
    // For per-pixel alpha the source's colour values must already be multiplied by their alpha.
    BOOL AlphaBlend(int xDest, int yDest, int nDestWidth, int nDestHeight, CDC* pSrcDC, int xSrc, int ySrc,
                    int nSrcWidth, int nSrcHeight, BLENDFUNCTION blend);

    // Text.
    virtual BOOL TextOut(int x, int y, LPCTSTR lpszString, int nCount);
    // Passes the string's own length, so no terminating null is searched for.
    BOOL TextOut(int x, int y, const CString& str) { return TextOut(x, y, str, str.GetLength()); }
    virtual BOOL ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, LPCTSTR lpszString, UINT nCount, LPINT lpDxWidths);
    BOOL ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, const CString& str, LPINT lpDxWidths)
    {
        return ExtTextOut(x, y, nOptions, lpRect, str, static_cast<UINT>(str.GetLength()), lpDxWidths);
    }
    // With DT_CALCRECT in nFormat nothing is drawn and lpRect receives the size needed, which is
    // why the rectangle is not const.
    virtual int DrawText(LPCTSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat);
    int DrawText(const CString& str, LPRECT lpRect, UINT nFormat) { return DrawText(str, str.GetLength(), lpRect, nFormat); }
    CSize GetTextExtent(LPCTSTR lpszString, int nCount) const;
    CSize GetTextExtent(const CString& str) const { return GetTextExtent(str, str.GetLength()); }
    CSize GetOutputTextExtent(LPCTSTR lpszString, int nCount) const { return GetTextExtent(lpszString, nCount); }
    CSize GetOutputTextExtent(const CString& str) const { return GetTextExtent(str); }
    // Describes the font selected in the attribute DC; GetOutputTextMetrics asks the output DC
    // instead.
    BOOL GetTextMetrics(LPTEXTMETRIC lpMetrics) const { return ::GetTextMetrics(m_hAttribDC, lpMetrics); }
    BOOL GetOutputTextMetrics(LPTEXTMETRIC lpMetrics) const { return ::GetTextMetrics(m_hDC, lpMetrics); }
    int GetTextFace(CString& rString) const;
    UINT SetTextAlign(UINT nFlags) { return ::SetTextAlign(m_hDC, nFlags); }
    UINT GetTextAlign() const { return ::GetTextAlign(m_hAttribDC); }
    int SetTextCharacterExtra(int nCharExtra) { return ::SetTextCharacterExtra(m_hDC, nCharExtra); }
    // lpBuffer needs room for nLastChar - nFirstChar + 1 integers: 'A' to 'Z' takes 26.
    BOOL GetCharWidth(UINT nFirstChar, UINT nLastChar, LPINT lpBuffer) const
    {
        return ::GetCharWidth32(m_hAttribDC, nFirstChar, nLastChar, lpBuffer);
    }
};

// Meant for a WM_PAINT handler, one object per message. BeginPaint validates the update region,
// and without that Windows would keep sending WM_PAINT.
class CPaintDC : public CDC
{
    DECLARE_DYNAMIC(CPaintDC)
public:
    // Filled by BeginPaint and needed unchanged by EndPaint; rcPaint in it bounds the area to
    // redraw.
    PAINTSTRUCT m_ps = {};

    // [ui] Begins painting pWnd (BeginPaint); the destructor ends it.
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC() override;

protected:
    // Kept because EndPaint has to name the same window as BeginPaint.
    HWND m_hWnd = nullptr;
};

// Usually a local variable: its scope sets how long the DC is held, and the destructor must run on
// the thread that called GetDC.
class CClientDC : public CDC
{
    DECLARE_DYNAMIC(CClientDC)
public:
    // [ui] The client area of pWnd (the screen when nullptr); released by the destructor.
    explicit CClientDC(CWnd* pWnd);
    ~CClientDC() override;

protected:
    // The handle given to GetDC, null for the screen, which ReleaseDC needs again.
    HWND m_hWnd = nullptr;
};

// The origin is the window's top left corner and not that of the client area, so client
// coordinates have to be shifted before drawing.
class CWindowDC : public CDC
{
    DECLARE_DYNAMIC(CWindowDC)
public:
    // [ui] The whole window of pWnd, frame included; released by the destructor.
    explicit CWindowDC(CWnd* pWnd);
    ~CWindowDC() override;

protected:
    // Stored for the matching ReleaseDC in the destructor.
    HWND m_hWnd = nullptr;
};

#pragma once

// CBaseApp: the UI library's application class; the program's application object derives
// from it. Here so far: the base font size and the font faces, and the creation of the global
// UI fonts and the halftone palette (UiFonts.h) at start-up.
// Ownership: the one application object, constructed statically. Threads: [ui].

#include "Win32.h"
#include "CWinApp.h"

class CBaseApp : public CWinApp
{
public:
    // The base font size starts at 8 points.
    explicit CBaseApp(LPCTSTR lpszAppName = nullptr);

    // [ui] Language hooks: non-zero when the UI fonts need one point more (default 0); the
    // character set of the UI fonts in the low byte (default 1, DEFAULT_CHARSET).
    virtual int NeedsLargerFont();
    virtual DWORD GetFontCharSet();

    // [ui] Creates the eight UI fonts and the two metrics (CreateUiFonts), and keeps nPoints
    // as the base font size and the two faces; a null face is string 16201 (normal) or 16202
    // (small).
    void CreateFonts(int nPoints, BYTE nCharSet, int nBoldWeight, LPCTSTR pszFaceName, LPCTSTR pszSmallFaceName);
    // [ui] The second form (CreateUiFontsDefault): faces from strings 16201 and 16202.
    void CreateFontsDefault(int nPoints, BYTE nCharSet, int nBoldWeight);
    // [ui] Creates g_palHalftone for the desktop.
    void CreatePalette();

    int m_nBaseFontSize = 8;
    CString m_strFaceName;
    CString m_strSmallFaceName;
};

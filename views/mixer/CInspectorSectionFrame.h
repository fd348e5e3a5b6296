#pragma once

// CInspectorSectionFrame: what a section of the track inspector (the MIDI input, the aux sends)
// draws around its controls: the tiled background, the side edges of the border skin and the
// header line, the section's title after the expander with a rule to its right; the paint goes
// through an off-screen copy of the clip box (CMemDC; straight to the window when none can be
// made).
// Ownership: a member of its section view. Threads: [ui].

#include "AfxWin.h"
#include "CBorderSkin.h"
#include "CTiler.h"

#include <functional>

class CNWControl;

class CInspectorSectionFrame
{
public:
    CInspectorSectionFrame();

    // The header's place in a client area: 15 pixels in from either side, 14 high, 2 down.
    static CRect HeaderRect(const CRect& client);

    // [ui] Paints the window's clip box: the background, the edges, the title (string nTitle;
    // none for 0) in the header after the expander (may be null), then fnContent with the
    // drawing DC and the client area (the controls and what lies over them). Nothing when the
    // clip box is empty.
    void Paint(CDC* pDC, CWnd* pWnd, const CRect& rcHeader, CNWControl* pExpander, UINT nTitle,
               const std::function<void(CDC* pMemDC, const CRect& client)>& fnContent);

private:
    void DrawTitle(CDC* pDC, const CRect& rcHeader, CNWControl* pExpander, UINT nTitle);

    CBorderSkin m_skin;
    CTiler m_background;
};

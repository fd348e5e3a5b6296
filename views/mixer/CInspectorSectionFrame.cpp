// CInspectorSectionFrame: the frame and header of a track inspector section.

#include "CInspectorSectionFrame.h"

#include "CAutoDCRestorer.h"
#include "CMemDC.h"
#include "CNWControl.h"
#include "ResStrings.h"
#include "SkinColors.h"

namespace
{
    // The two edge pieces are given to the border skin and the background to the tiler in the
    // constructor, so they must exist as resources before a frame is made.
    constexpr UINT kLeftEdge = 17023;
    constexpr UINT kRightEdge = 17016;
    constexpr int kBackground = 17093;
    constexpr UINT kSideEdges = 0x18;
    constexpr int kTitleColour = 205;
}

CInspectorSectionFrame::CInspectorSectionFrame()
{
    m_skin.SetPiece(CBorderSkin::LeftEdge, kLeftEdge);
    m_skin.SetPiece(CBorderSkin::RightEdge, kRightEdge);
    m_background.SetBitmap(kBackground);
}

// A client area from 0 to 200 across and starting at 0 down gives a header of 15 to 185 by 2 to
// 16.
CRect CInspectorSectionFrame::HeaderRect(const CRect& client)
{
    return CRect(client.left + 15, client.top + 2, client.right - 15, client.top + 2 + 14);
}

void CInspectorSectionFrame::Paint(CDC* pDC, CWnd* pWnd, const CRect& rcHeader, CNWControl* pExpander, UINT nTitle,
                                   const std::function<void(CDC* pMemDC, const CRect& client)>& fnContent)
{
    CMemDC memDC(pDC);
    if (memDC.GetClipBox().IsRectEmpty())
        return;
    CAutoDCRestorer restore(&memDC, 255);
    memDC.SetBkMode(TRANSPARENT);
    CRect client;
    pWnd->GetClientRect(&client);
    // The background has to come first: the edges, the title and the content are all laid over it.
    m_background.Tile(&memDC, client);
    m_skin.Draw(&memDC, client, kSideEdges);
    if (nTitle != 0)
        DrawTitle(&memDC, rcHeader, pExpander, nTitle);
    fnContent(&memDC, client);
}

void CInspectorSectionFrame::DrawTitle(CDC* pDC, const CRect& rcHeader, CNWControl* pExpander, UINT nTitle)
{
    CRect rcText = rcHeader;
    if (pExpander != nullptr)
        rcText.left += pExpander->GetRect().Width();
    // The bold font must stay selected until the title has been measured, since the rule's start
    // depends on the title's width in that font.
    CFont* pOldFont = pDC->SelectObject(CNWControl::GetBoldFont());
    pDC->SetTextColor(GetSkinColor(kTitleColour));
    const CString title = LoadResString(nTitle);
    pDC->DrawText(title, &rcText, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    // The whole title is measured, even if it was drawn with an ellipsis, so a title that is too
    // long gets no rule. With the header at 15 to 185, the text starting at 24 and a title 60
    // wide, the rule starts at 88 and is 97 long.
    const int xLine = rcText.left + pDC->GetTextExtent(title).cx + 4;
    pDC->SelectObject(pOldFont);
    if (xLine < rcHeader.right)
        pDC->FillSolidRect(xLine, (rcHeader.top + rcHeader.bottom) / 2, rcHeader.right - xLine, 1,
                           GetSkinColor(kTitleColour));
}

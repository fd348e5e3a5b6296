// CContainerInspEdgeView: the container inspector's header row.

#include "CContainerInspEdgeView.h"

#include "CAppConfig.h"
#include "CAutoDCRestorer.h"
#include "CCellPropEditCtrl.h"
#include "CMidiDoc.h"
#include "CNWControl.h"
#include "CPropText.h"
#include "CTrack.h"
#include "IBus.h"
#include "IModelDocument.h"
#include "SkinColors.h"

IMPLEMENT_DYNCREATE(CContainerInspEdgeView, CNWView)

BEGIN_MESSAGE_MAP(CContainerInspEdgeView, CNWView)
    ON_WM_SIZE()
    ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

namespace
{
    // The name's rectangle in the client area, and the editor's.
    CRect TextRect(const CRect& client)
    {
        // A client area of 200 x 24 gives x from 15 to 184 and y from 1 to 24.
        return CRect(client.left + 15, client.top + 1, client.right - 16, client.bottom);
    }
    CRect EditRect(const CRect& client)
    {
        // Same left and right insets as the text, but lower at the top and clear of the bottom
        // edge: 200 x 24 gives y from 2 to 22.
        return CRect(client.left + 15, client.top + 2, client.right - 16, client.bottom - 2);
    }
}

CContainerInspEdgeView::CContainerInspEdgeView()
{
    m_skin.SetPiece(CBorderSkin::TopEdge, 17017);
    m_skin.SetPiece(CBorderSkin::LeftEdge, 17023);
    m_skin.SetPiece(CBorderSkin::RightEdge, 17016);
    m_skin.SetPiece(CBorderSkin::TopLeft, 17019);
    m_skin.SetPiece(CBorderSkin::TopRight, 17018);
}

CContainerInspEdgeView::~CContainerInspEdgeView() = default;

// The id is tried as an aux bus, then as the main bus, then as a track, and the first match
// decides the text.
CString CContainerInspEdgeView::GetHeaderText(CMidiDoc* pModel)
{
    CString text;
    if (pModel == nullptr)
        return text;
    const short nId = pModel->GetActiveContainerId();
    auto& auxBuses = pModel->GetAuxBusMap();
    if (auto it = auxBuses.find(nId); it != auxBuses.end())
    {
        // A map entry without a bus gives an empty header; the id is not tried as a track
        // afterwards.
        if (it->second != nullptr)
            text = it->second->GetName();
        return text;
    }
    if (pModel->IsMainBusId(nId))
    {
        IBus* pBus = nullptr;
        // The name shown is that of the main bus at index 0, whichever main bus id is active.
        if (SUCCEEDED(pModel->GetMainBusByIndex(0, &pBus)) && pBus != nullptr)
            text = pBus->GetName();
        return text;
    }
    auto& tracks = pModel->GetTrackMap();
    if (tracks.find(nId) == tracks.end())
        return text;
    CTrack* pTrack = nullptr;
    if (FAILED(pModel->GetTrack(nId, &pTrack)) || pTrack == nullptr)
        return text;
    // Number text "3" and name "Bass" give "3   Bass"; in ReWire panel mode a blank and the
    // track's label follow.
    text = pModel->GetTrackNumberText(nId) + u"   " + pTrack->GetName();
    if (GetAppConfig()->IsReWirePanelMode())
        text += u" " + pModel->GetTrackLabel(nId);
    return text;
}

void CContainerInspEdgeView::OnInitialUpdate()
{
    PaintNow();
    LayoutControls();
}

void CContainerInspEdgeView::OnUpdate(CView*, LPARAM lHint, CObject*)
{
    // One shared bit is enough: the mask holds 0x8, 0x10, 0x20, 0x100, 0x200 and 0x2000. A plain
    // update with hint 0 therefore does not repaint the header.
    if ((lHint & kRepaintHints) != 0)
        PaintNow();
}

void CContainerInspEdgeView::PaintNow()
{
    if (m_hWnd == nullptr)
        return;
    // Draws at once through a client DC instead of invalidating and waiting for WM_PAINT. OnDraw
    // therefore has to work with either kind of DC, and takes its area from the clip box.
    CClientDC dc(this);
    OnDraw(&dc);
}

void CContainerInspEdgeView::OnSize(UINT nType, int cx, int cy)
{
    CNWView::OnSize(nType, cx, cy);
    LayoutControls();
}

void CContainerInspEdgeView::OnDraw(CDC* pDC)
{
    CRect clip;
    pDC->GetClipBox(&clip);
    if (clip.IsRectEmpty())
        return;
    CDC memDC;
    CBitmap bitmap;
    if (!memDC.CreateCompatibleDC(pDC) || !bitmap.CreateCompatibleBitmap(pDC, clip.Width(), clip.Height()))
        return;
    CBitmap* pOld = memDC.SelectObject(&bitmap);
    // The bitmap is only as large as the clip box. Moving the origin lets the code below draw in
    // client coordinates: with clip.left at 40, client column 40 lands in bitmap column 0.
    memDC.SetWindowOrg(clip.left, clip.top);
    {
        CAutoDCRestorer restore(&memDC, 255);
        CRect client;
        // Skin and text are laid out on the whole client area, not on the clip, so a partial
        // repaint puts the name and its ellipsis in the same place.
        GetClientRect(&client);
        m_skin.Draw(&memDC, client, 0x7A);
        const CString text = GetHeaderText(ModelOf(GetDocument()));
        if (!text.IsEmpty())
        {
            CRect rcText = TextRect(client);
            CFont* pOldFont = memDC.SelectObject(CNWControl::GetBoldFont());
            memDC.SetTextColor(GetSkinColor(205));
            memDC.SetBkMode(TRANSPARENT);
            memDC.DrawText(text, &rcText, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
            memDC.SelectObject(pOldFont);
        }
        // Runs after the skin and the name, so what it draws lies on top of them. The block's end
        // then destroys the restorer before the finished picture is copied.
        Paint(&memDC);
    }
    pDC->BitBlt(clip.left, clip.top, clip.Width(), clip.Height(), &memDC, clip.left, clip.top, SRCCOPY);
    // GDI can't delete a bitmap that is still selected into a DC, and the bitmap is destroyed
    // before memDC, so it has to be taken out here.
    memDC.SelectObject(pOld);
}

void CContainerInspEdgeView::OnLButtonDblClk(UINT, CPoint point)
{
    CRect client;
    GetClientRect(&client);
    const CRect inner(client.left + 15, client.top + 2, client.right - 16, client.bottom - 2);
    // These are EditRect's insets, so the area that reacts is the one the editor will cover.
    // PtInRect leaves out the right and bottom edges: in 200 x 24, x runs from 15 to 183 and y
    // from 2 to 21.
    if (inner.PtInRect(point))
        Rename();
}

void CContainerInspEdgeView::Rename()
{
    CMidiDoc* pModel = ModelOf(GetDocument());
    if (pModel == nullptr)
        return;
    const short nId = pModel->GetActiveContainerId();
    if (pModel->IsMainBusId(nId))
        return;
    // Decides which list nPos counts in, tracks or aux buses; the same flag must pick the setter
    // at the end.
    const BOOL bTrack = pModel->GetTrackMap().find(nId) != pModel->GetTrackMap().end();
    int nPos = -1;
    CString current;
    if (bTrack)
    {
        nPos = pModel->IndexOfTrack(nId);
        CTrack* pTrack = nullptr;
        if (SUCCEEDED(pModel->GetTrack(nId, &pTrack)) && pTrack != nullptr)
            current = pTrack->GetName();
    }
    else
    {
        nPos = pModel->IndexOfAuxBus(nId);
        IBus* pBus = nullptr;
        if (nPos >= 0 && SUCCEEDED(pModel->GetAuxBusByIndex(nPos, &pBus)) && pBus != nullptr)
            current = pBus->GetName();
    }
    // An id that is neither a track nor an aux bus ends here, before an editor opens.
    if (nPos == -1)
        return;
    CPropText name(current, 120);
    CCellPropEditCtrl editor(&name, 120);
    CRect client;
    GetClientRect(&client);
    // The editor works on the text object. When it returns false the model is not touched;
    // otherwise the new name is read back from that object.
    if (!editor.Edit(this, EditRect(client), WS_BORDER | ES_AUTOHSCROLL, 0, 0, CNWControl::GetBoldFont(), 0, nullptr))
        return;
    CString text;
    name.Format(&text);
    if (bTrack)
        pModel->SetTrackName(nPos, text, TRUE);
    else
        pModel->SetAuxBusName(nPos, text, TRUE);
}

/*
 * Keeps one strip per row in m_strips and ties the row order to the document's active container.
 * Aux bus strips come first, then the main strips, and the tempo strip closes the list, so row
 * arithmetic such as "size minus 2" depends on that order. OnUpdate is the driver: hint 0x8 builds
 * or rebinds the strips, and hint 0x20 scrolls to the active row and repaints. Key commands go the
 * other way: they change the active container in the model and then send hint 0x20 to the
 * document's views, which brings control back to OnUpdate.
 */
#include "CBusView.h"

#include "CBusStrip.h"
#include "CClipboard.h"
#include "CMainStrip.h"
#include "CMidiDoc.h"
#include "CTempoStrip.h"
#include "CVScrollMgr.h"
#include "IArrangeFrame.h"
#include "IBus.h"

IMPLEMENT_DYNCREATE(CBusView, CBaseStripView)

BEGIN_MESSAGE_MAP(CBusView, CBaseStripView)
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

namespace
{
    enum : UINT
    {
        kCmdNextBus = 32812,
        kCmdPrevBus = 32813,
        kCmdPaste = 57637,
    };
    constexpr DWORD kStripStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
}

CBusView::~CBusView()
{
    // The bus rows' manager is the main frame's: the view leaves it (the base does so for the
    // manager it joined, as early as its window goes).
    UnlinkScrollMgr();
}

CVScrollMgr* CBusView::GetScrollMgr()
{
    IArrangeFrame* pFrame = GetArrangeFrame();
    // The conditional covers the whole "main frame and frame present" test, so a view outside the
    // main frame, or one whose frame gives no manager, falls through to the base's manager.
    if (CVScrollMgr* pMgr = m_bMainFrame && pFrame != nullptr ? pFrame->GetBusRowsMgr() : nullptr)
        return pMgr;
    return CBaseStripView::GetScrollMgr();
}

int CBusView::GetStripCount()
{
    IArrangeFrame* pFrame = GetArrangeFrame();
    // The count comes from the frame's bus lanes, not from m_strips, so it can be asked before any
    // strip exists.
    return m_bMainFrame && pFrame != nullptr ? pFrame->GetBusLaneCount() : 0;
}

void CBusView::CreateStrips()
{
    CMidiDoc* pModel = GetModel();
    if (pModel == nullptr)
    {
        // Strips are bound to the model's buses, so none may stay once there is no model.
        DestroyAllStrips();
        return;
    }
    const int nAux = pModel->GetAuxBusCount();
    const int nMain = static_cast<int>(pModel->GetMainBuses().size());
    // The 1 is the tempo strip: 3 aux buses and 1 main bus need 5 strips. An empty list goes to
    // the full build below.
    if (!m_strips.empty() && static_cast<int>(m_strips.size()) == nAux + nMain + 1)
    {
        // The same number of rows: the strips stay and take their buses again.
        for (int i = 0; i < nAux; ++i)
        {
            IBus* pBus = nullptr;
            if (SUCCEEDED(pModel->GetAuxBusByIndex(i, &pBus)) && pBus != nullptr)
                if (auto* pStrip = dynamic_cast<CBusStrip*>(m_strips[i]))
                    pStrip->SetBus(pBus->GetId(), pBus);
        }
        for (int j = 0; j < nMain; ++j)
        {
            IBus* pBus = nullptr;
            // Main strips start right after the aux strips, so with 3 aux buses main bus 0 is
            // found at row 3.
            if (SUCCEEDED(pModel->GetMainBusByIndex(j, &pBus)) && pBus != nullptr)
                if (auto* pStrip = dynamic_cast<CBusStrip*>(m_strips[nAux + j]))
                    pStrip->SetBus(pBus->GetId(), pBus);
        }
        return;
    }
    DestroyAllStrips();
    auto add = [this](CNWHostStrip* pStrip, LPCTSTR pszName) {
        // The index is set before the push, while the size still equals the strip's own position:
        // the first strip gets 0. The strip's window is made only if this view already has one.
        pStrip->SetStripIndex(static_cast<int>(m_strips.size()));
        m_strips.push_back(pStrip);
        if (m_hWnd != nullptr)
            pStrip->Create(nullptr, pszName, kStripStyle, CRect(0, 0, 0, 0), this, 0);
    };
    for (int i = 0;; ++i)
    {
        IBus* pBus = nullptr;
        // The first index that yields no bus ends the aux rows, whereas a main bus that can't be
        // fetched is merely skipped below. Either way a short list fails the size test above, and
        // the next call builds it anew.
        if (FAILED(pModel->GetAuxBusByIndex(i, &pBus)) || pBus == nullptr)
            break;
        add(new CBusStrip(pBus->GetId(), pBus, GetDocument(), this), u"_busstrip_");
    }
    for (int j = 0; j < nMain; ++j)
    {
        IBus* pBus = nullptr;
        if (FAILED(pModel->GetMainBusByIndex(j, &pBus)) || pBus == nullptr)
            continue;
        add(new CMainStrip(pBus->GetId(), pBus, GetDocument(), this), u"_mainstrip_");
    }
    // Must stay the last strip added: GetActiveRow, GetActiveStrip and OnEditCommand treat the row
    // before it as the main bus's.
    add(new CTempoStrip(-1, GetDocument(), this), u"_tempostrip_");
}

int CBusView::GetActiveRow()
{
    CMidiDoc* pModel = GetModel();
    if (pModel == nullptr)
        return -1;
    const short nActive = pModel->GetActiveContainerId();
    const int n = static_cast<int>(m_strips.size());
    const int nAuxRow = pModel->IndexOfAuxBus(nActive);
    if (nAuxRow >= 0)
        return nAuxRow;
    if (pModel->IsMainBusId(nActive))
        return n - 2;
    return -1;
}

HRESULT CBusView::GetActiveStrip(CNWHostStrip** ppStrip, int* pnRow)
{
    if (GetModel() == nullptr || ppStrip == nullptr)
        return E_FAIL;
    *ppStrip = nullptr;
    const int nRow = GetActiveRow();
    const int n = static_cast<int>(m_strips.size());
    // The upper bound leaves out the tempo strip and guards the index. With 5 strips, rows 0 to 3
    // qualify. Without an active row the call still returns S_OK with a null strip, so callers
    // must test the pointer.
    if (nRow >= 0 && nRow <= n - 2)
        *ppStrip = m_strips[nRow];
    if (pnRow != nullptr)
        *pnRow = nRow;
    return S_OK;
}

void CBusView::ShowFocusInStrip(CNWHostStrip* pStrip)
{
    const int nActive = GetActiveRow();
    // A strip shows focus only if it is both the given one and the active row; the others are
    // cleared, and a null pStrip clears the whole column.
    for (size_t i = 0; i < m_strips.size(); ++i)
        m_strips[i]->UpdateFocusState(m_strips[i] == pStrip && static_cast<int>(i) == nActive ? 1 : 0);
}

void CBusView::EnsureActiveStripVisible()
{
    CMidiDoc* pModel = GetModel();
    if (pModel == nullptr)
        return;
    const short nActive = pModel->GetActiveContainerId();
    const int nAuxRow = pModel->IndexOfAuxBus(nActive);
    // An active container that is neither an aux bus nor the main bus, such as a track, leaves the
    // scroll position alone.
    if (nAuxRow >= 0)
        EnsureStripVisible(nAuxRow);
    else if (pModel->IsMainBusId(nActive))
        EnsureStripVisible(static_cast<int>(m_strips.size()) - 2);
}

void CBusView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint)
{
    // The bits can arrive together. Rows are rebuilt and laid out first, so that the 0x20 step
    // scrolls to and repaints the new strips.
    if (lHint & 0x8)
    {
        CreateStrips();
        LayoutToClient();
    }
    if (lHint & 0x20)
    {
        EnsureActiveStripVisible();
        for (CNWHostStrip* pStrip : m_strips)
            if (pStrip->m_hWnd != nullptr)
                pStrip->Invalidate(TRUE);
    }
    if (lHint & 0x200)
        BroadcastHint(0x200);
    CBaseStripView::OnUpdate(pSender, lHint, pHint);
}

void CBusView::OnLButtonDown(UINT nFlags, CPoint point)
{
    CBaseStripView::OnLButtonDown(nFlags, point);
    // The bus area takes the track-data kind; its strips set the bus-strip kind.
    SetClipboardTarget(GetModel(), CClipboard::KIND_TRACK_STRIP);
}

int CBusView::OnEditCommand(UINT nID)
{
    // The base gets the command first; only what it declines is handled here.
    if (OnEditCommandBase(nID))
        return TRUE;
    CMidiDoc* pModel = GetModel();
    if (pModel == nullptr)
        return FALSE;
    if (nID != kCmdNextBus && nID != kCmdPrevBus && nID != kCmdPaste)
        return FALSE;
    CNWHostStrip* pStrip = nullptr;
    int nRow = -1;
    GetActiveStrip(&pStrip, &nRow);
    // Past this test nRow lies between 0 and the main row, which the stepping below relies on.
    // Paste needs an active strip too.
    if (pStrip == nullptr)
        return FALSE;
    if (nID == kCmdPaste)
        return PasteAtPlayPosition();
    const int n = static_cast<int>(m_strips.size());
    const int nMainRow = n - 2;
    int nNew = nID == kCmdNextBus ? nRow + 1 : nRow - 1;
    // Stepping wraps over the bus rows and passes over the tempo strip. With 5 strips the main row
    // is 3: next from 3 gives 4 and wraps to 0, previous from 0 gives -1 and wraps to 3.
    if (nNew > nMainRow)
        nNew = 0;
    if (nNew < 0)
        nNew = nMainRow;
    // The old strip's focus index is handed on, so the keys move between rows without changing the
    // position within the strip.
    m_strips[nNew]->FocusIndex(pStrip->GetFocusIndex());
    if (nNew == nMainRow)
        pModel->ActivateMainBus(0, nullptr);
    else
        pModel->ActivateAuxBusAt(nNew, nullptr);
    // A null sender means that no view is left out, so this one gets the hint as well and scrolls
    // to the new row in OnUpdate.
    if (CDocument* pDoc = GetDocument())
        pDoc->UpdateAllViews(nullptr, 0x20, nullptr);
    return TRUE;
}

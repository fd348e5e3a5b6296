// CMainCtrlView: the transport bar's window, its geometry and the loop a selection gives.

#include "CMainCtrlView.h"

#include "CMainCtrlFrame.h"
#include "SkinColors.h"

#include <algorithm>

IMPLEMENT_DYNCREATE(CMainCtrlView, CView)

BEGIN_MESSAGE_MAP(CMainCtrlView, CView)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CMainCtrlView::CMainCtrlView() = default;

CMainCtrlView::~CMainCtrlView() = default;

int CMainCtrlView::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CView::OnCreate(lpcs) == -1)
        return -1;
    if (auto* pFrame = dynamic_cast<CMainCtrlFrame*>(GetParentFrame()))
        pFrame->SetView(this);
    return 0;
}

void CMainCtrlView::OnDestroy()
{
    if (auto* pFrame = dynamic_cast<CMainCtrlFrame*>(GetParentFrame()); pFrame && pFrame->GetView() == this)
        pFrame->SetView(nullptr);
    CView::OnDestroy();
}

BOOL CMainCtrlView::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

void CMainCtrlView::OnDraw(CDC* pDC)
{
    CRect client;
    GetClientRect(&client);
    pDC->FillSolidRect(&client, GetSkinColor(146));
}

CMainCtrlView::CPanels CMainCtrlView::LayoutPanels(int cxClient, CSize leftPanel, int cxGroup, int cyGroup, CSize rightPanel,
                                                   BOOL bAtLeft)
{
    CPanels panels;
    panels.left = CRect(0, 0, leftPanel.cx, leftPanel.cy);
    int nFree = (cxClient - rightPanel.cx - cxGroup - leftPanel.cx) / 2;
    int xGroup, xRight;
    if (nFree < 10)
    {
        xGroup = leftPanel.cx + 10;
        xRight = xGroup + cxGroup + 10;
    }
    else
    {
        xRight = cxClient - rightPanel.cx;
        xGroup = leftPanel.cx + (bAtLeft ? 10 : nFree);
    }
    panels.group = CRect(xGroup, 0, xGroup + cxGroup, cyGroup);
    panels.right = CRect(xRight, 0, xRight + rightPanel.cx, rightPanel.cy);
    return panels;
}

CPoint CMainCtrlView::GetControlOrigin(int nUserId, const CPanels& panels)
{
    struct Place
    {
        int nUserId;
        int x;
        int y;
    };
    // From the client's left edge.
    static const Place kLeft[] = {{kTempo, 6, 13},       {kTap, 85, 13},         {kSwing, 122, 13},      {kMetronome, 177, 13},
                                  {kTimeField1, 196, 13}, {kTimeField2, 231, 13}, {kTimeField3, 255, 13}, {kGlobalArm, 291, 13},
                                  {kGlobalSolo, 309, 13}, {kGlobalMute, 327, 13}};
    // From the right panel's left edge.
    static const Place kRight[] = {{kSelectionTool, 3, 13}, {kAutomationTool, 32, 13}, {kSnap, 63, 13},
                                   {kSnapSize, 81, 13},     {kLoop, 133, 13},          {kLoopToSelection, 161, 13},
                                   {kMasterFader, 193, 15}, {kMasterMeter, 300, 13},   {kCpu, 312, 13}};
    for (const Place& p : kLeft)
        if (p.nUserId == nUserId)
            return CPoint(p.x, p.y);
    for (const Place& p : kRight)
        if (p.nUserId == nUserId)
            return CPoint(panels.right.left + p.x, p.y);
    return CPoint(-1, -1);
}

BOOL CMainCtrlView::ControlFits(const CRect& control, const CRect& client)
{
    return control.right <= client.right && control.bottom <= client.bottom;
}

void CMainCtrlView::LoopRangeForSelection(int nStart, int nEnd, int* pnLoopStart, int* pnLoopEnd)
{
    if (pnLoopStart == nullptr || pnLoopEnd == nullptr)
        return;
    *pnLoopStart = nStart;
    // Compared as a length, so a start near the largest tick cannot overflow.
    *pnLoopEnd = static_cast<long long>(nEnd) - nStart < 960 ? nStart + std::min(960, 0x7FFFFFFF - nStart) : nEnd;
}

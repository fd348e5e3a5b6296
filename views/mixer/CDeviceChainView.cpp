#include "CDeviceChainView.h"

#include "CBus.h"
#include "CDeviceChainControlGroupBase.h"
#include "CMidiDoc.h"
#include "COutputBranch.h"
#include "CNWControl.h"
#include "CTrack.h"
#include "IBus.h"
#include "SkinColors.h"

#include <algorithm>

IMPLEMENT_DYNCREATE(CDeviceChainView, CNWView)

BEGIN_MESSAGE_MAP(CDeviceChainView, CNWView)
    ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

CDeviceChainView::CDeviceChainView() = default;

CDeviceChainView::~CDeviceChainView()
{
    DeletePanels();
}

CChainHost* CDeviceChainView::GetActiveChainHost()
{
    CMidiDoc* pModel = CMidiDoc::GetOpenDocument();
    if (pModel == nullptr)
        return nullptr;
    const short nId = pModel->GetActiveContainerId();
    if (nId == -1)
        return nullptr;
    CTrack* pTrack = nullptr;
    if (SUCCEEDED(pModel->GetTrack(nId, &pTrack)) && pTrack != nullptr)
    {
        CTrack* pMaster = pTrack->GetMasterTrack();
        if (pMaster == nullptr)
            pMaster = pTrack;
        IOutputBranch* pBranch = pMaster->GetOutputBranch(static_cast<int>(pMaster->GetSelectedOutput()));
        return dynamic_cast<CChainHost*>(pBranch);
    }
    IBus* pBus = nullptr;
    if (SUCCEEDED(pModel->GetAuxBus(nId, &pBus)) && pBus != nullptr)
        return dynamic_cast<CChainHost*>(pBus);
    if (pModel->IsMainBusId(nId))
    {
        for (int i = 0;; ++i)
        {
            IBus* pMain = nullptr;
            if (FAILED(pModel->GetMainBusByIndex(i, &pMain)) || pMain == nullptr)
                break;
            if (CChainHost* pHost = dynamic_cast<CChainHost*>(pMain); pHost != nullptr && pHost->GetContainerId() == nId)
                return pHost;
        }
    }
    return nullptr;
}

HRESULT CDeviceChainView::AdoptPanel(CDeviceChainControlGroupBase* pPanel)
{
    if (pPanel == nullptr)
        return E_POINTER;
    m_panels.push_back(pPanel);
    return pPanel->CreateControls();
}

void CDeviceChainView::DeletePanels()
{
    for (CDeviceChainControlGroupBase* pPanel : m_panels)
    {
        pPanel->ClearControls();
        delete pPanel;
    }
    m_panels.clear();
    DeleteAllControls();
}

CDeviceChainControlGroupBase* CDeviceChainView::PanelFromControl(CNWControl* pControl) const
{
    for (CDeviceChainControlGroupBase* pPanel : m_panels)
        if (pPanel->OwnsControl(pControl))
            return pPanel;
    return nullptr;
}

CDeviceChainControlGroupBase* CDeviceChainView::PanelFromPoint(POINT pt) const
{
    for (CDeviceChainControlGroupBase* pPanel : m_panels)
        if (pPanel->HitTest(pt))
            return pPanel;
    return nullptr;
}

void CDeviceChainView::UpdatePanelControl(CNWControl* pControl)
{
    if (CDeviceChainControlGroupBase* pPanel = PanelFromControl(pControl))
        pPanel->UpdateControl(pControl);
}

int CDeviceChainView::GetContentTop()
{
    CMidiDoc* pModel = CMidiDoc::GetOpenDocument();
    CTrack* pTrack = nullptr;
    if (pModel != nullptr && SUCCEEDED(pModel->GetTrack(pModel->GetActiveContainerId(), &pTrack)) && pTrack != nullptr)
        return kTrackContentTop;
    return kBusContentTop;
}

void CDeviceChainView::LayoutControls()
{
    if (GetSafeHwnd() == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    const int nWidth = client.Width() - GetSystemMetrics(SM_CXVSCROLL) - 32;
    const int top = GetContentTop();
    int y = top + kPanelGap;
    for (CDeviceChainControlGroupBase* pPanel : m_panels)
        y += pPanel->Layout(CPoint(kPanelLeft, y), nWidth) + kPanelGap;
    m_nContentHeight = y - top;
    Invalidate(FALSE);
}

void CDeviceChainView::OnControlClicked(CNWControl* pControl, UINT nFlags)
{
    if (CDeviceChainControlGroupBase* pPanel = PanelFromControl(pControl))
        pPanel->OnControlClicked(pControl, nFlags);
}

void CDeviceChainView::OnControlContextMenu(CNWControl* pControl, UINT nFlags, CMenu* pMenu)
{
    if (CDeviceChainControlGroupBase* pPanel = PanelFromControl(pControl))
        pPanel->OnParamContextMenu(pControl, nFlags, pMenu);
}

void CDeviceChainView::OnValueChanged(CNWControl* pControl)
{
    if (CDeviceChainControlGroupBase* pPanel = PanelFromControl(pControl))
        pPanel->OnParamChange(pControl);
}

void CDeviceChainView::OnBeginEdit(CNWControl* pControl)
{
    if (CDeviceChainControlGroupBase* pPanel = PanelFromControl(pControl))
        pPanel->OnParamBeginEdit(pControl);
}

void CDeviceChainView::OnEndEdit(CNWControl* pControl)
{
    if (CDeviceChainControlGroupBase* pPanel = PanelFromControl(pControl))
        pPanel->OnParamEndEdit(pControl);
}

void CDeviceChainView::FormatValueText(CNWControl* pControl, CString* pText)
{
    if (CDeviceChainControlGroupBase* pPanel = PanelFromControl(pControl))
        pPanel->FormatParamValue(pControl, pText);
}

void CDeviceChainView::Paint(CDC* pDC)
{
    CRect client;
    GetClientRect(&client);
    pDC->FillSolidRect(&client, GetSkinColor(146));
    for (CDeviceChainControlGroupBase* pPanel : m_panels)
        pPanel->Draw(pDC);
    CNWControlSite::Paint(pDC);
}

void CDeviceChainView::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    if (CDeviceChainControlGroupBase* pPanel = PanelFromPoint(point))
        pPanel->OnLButtonDblClk(nFlags, point);
    else
        CNWView::OnLButtonDblClk(nFlags, point);
    ReleaseCapture();
}

/*
 * Mouse messages first let the pane take the edit focus, then go to the mouse host, which hands
 * them to the controls. Tooltip requests arrive through OnNotify, where the tool's id leads back
 * to a control whose display text fills the tip. A context menu is built, run modally and carried
 * out in one call of SiteContextMenu, so the numbers given to the items while building must match
 * those tested when the choice is carried out. The parameter set and the container id come from
 * the derived pane and are asked for again at each step.
 */
#include "CBaseInspectorView.h"

#include "CControlParamSet.h"
#include "CMidiDoc.h"
#include "CNWControl.h"
#include "COurToolTipCtrl.h"
#include "ResStrings.h"

#include <algorithm>
#include <vector>

IMPLEMENT_DYNAMIC(CBaseInspectorView, CView)

BEGIN_MESSAGE_MAP(CBaseInspectorView, CView)
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_MOUSEMOVE()
    ON_WM_CAPTURECHANGED()
    ON_MESSAGE(WM_MOUSELEAVE, OnMouseLeaveMessage)
END_MESSAGE_MAP()

void CBaseInspectorView::OnControlContextMenu(CNWControl* pControl, UINT, CMenu* pMenu)
{
    SiteContextMenu(pControl, pMenu);
}

void CBaseInspectorView::OnLButtonDown(UINT nFlags, CPoint point)
{
    TakeEditFocus();
    CNWMouseHost::OnLButtonDown(nFlags, point);
}

void CBaseInspectorView::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    TakeEditFocus();
    CNWMouseHost::OnLButtonDblClk(nFlags, point);
}

void CBaseInspectorView::OnRButtonDown(UINT, CPoint point)
{
    TakeEditFocus();
    FocusControlAt(point);
}

void CBaseInspectorView::OnCaptureChanged(CWnd*)
{
    CancelMouseTracking();
}

LRESULT CBaseInspectorView::OnMouseLeaveMessage(WPARAM, LPARAM)
{
    OnMouseLeave();
    return 0;
}

BOOL CBaseInspectorView::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    auto* pHeader = reinterpret_cast<NMHDR*>(lParam);
    COurToolTipCtrl* pTip = GetToolTipPtr();
    // Only text requests from the pane's own tooltip window are answered here; the sender check
    // leaves those of other tooltips to the framework's routing.
    if (pHeader != nullptr && pHeader->code == TTN_GETDISPINFO && pTip != nullptr && pTip->m_hWnd != nullptr &&
        pHeader->hwndFrom == pTip->m_hWnd)
        return OnToolTipNeedText(static_cast<UINT>(pHeader->idFrom), pHeader, pResult);
    return CView::OnNotify(wParam, lParam, pResult);
}

BOOL CBaseInspectorView::OnToolTipNeedText(UINT nId, NMHDR* pNMHDR, LRESULT*)
{
    // The tool's id is taken as the control's id. When no control has it, the request counts as
    // handled and the structure stays as it came.
    CNWControl* pControl = ControlFromId(static_cast<int>(nId));
    if (pControl == nullptr || pNMHDR == nullptr)
        return TRUE;
    CString text;
    pControl->GetDisplayText(&text);
    auto* pInfo = reinterpret_cast<NMTTDISPINFO*>(pNMHDR);
    // At most 80 characters are taken and the buffer's last one ends the text: 79 show.
    const int nCount = std::min(text.GetLength(), 80);
    // The buffer holds 80 characters. A text of 10 is copied and ended at index 10; one of 100
    // fills all 80 places, so the last copied character is then overwritten by the terminator at
    // index 79.
    std::copy_n(static_cast<LPCWSTR>(text), nCount, pInfo->szText);
    if (nCount < 80)
        pInfo->szText[nCount] = 0;
    pInfo->szText[79] = 0;
    pInfo->lpszText = pInfo->szText;
    return TRUE;
}

UINT CBaseInspectorView::TrackControlMenu(CNWControl* pControl, CMenu* pMenu)
{
    if (pControl == nullptr || pMenu == nullptr)
        return 0;
    const CRect rc = pControl->GetRect();
    // The control's rectangle is in the pane's client coordinates, while TrackPopupMenu expects
    // screen coordinates, hence the conversion.
    POINT pt = {rc.left, rc.top + rc.Height()};
    ClientToScreen(&pt);
    // TPM_RETURNCMD makes the call return the chosen item's id instead of the id of a BOOL result,
    // and no WM_COMMAND is sent for it.
    return static_cast<UINT>(pMenu->TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, pt.x, pt.y, this));
}

void CBaseInspectorView::SiteContextMenu(CNWControl* pControl, CMenu* pMenu)
{
    if (pControl == nullptr || pMenu == nullptr)
        return;
    // The items are appended to whatever the caller already put in the menu; the menu runs even
    // when nothing is added here.
    BuildRemoteControlMenu(pControl, pMenu);
    const UINT nCommand = TrackControlMenu(pControl, pMenu);
    if (nCommand != 0)
        OnControlMenuCommand(static_cast<int>(nCommand), pControl);
}

int CBaseInspectorView::BuildRemoteControlMenu(CNWControl* pControl, CMenu* pMenu)
{
    // A user id of -1 marks a control without a parameter, which gets no items.
    if (pControl == nullptr || pMenu == nullptr || pControl->GetUserId() == -1)
        return 0;
    pMenu->AppendMenu(MF_STRING, 1, LoadResString(16501));
    const short nContainer = GetContainerId();
    if (nContainer == -1)
        return 0;
    CMidiDoc* pModel = CMidiDoc::GetOpenDocument();
    CString target;
    // Without an open document, or when it names no edit target for the container, the menu keeps
    // only the remote-control item.
    if (pModel == nullptr || FAILED(pModel->GetEditTarget(nContainer, nullptr, &target)))
        return 1;
    CString label;
    // Without a parameter set the label stays empty and the latch item is still offered.
    if (CControlParamSet* pSet = GetParamSet())
        pSet->GetParamLabel(static_cast<DWORD>(pControl->GetUserId()), &label);
    CString item;
    item.Format(LoadResString(16841), static_cast<LPCWSTR>(label), static_cast<LPCWSTR>(target));
    pMenu->AppendMenu(MF_STRING, 2, item);
    return 2;
}

void CBaseInspectorView::OnControlMenuCommand(int nCommand, CNWControl* pControl)
{
    if (pControl == nullptr)
        return;
    const DWORD dwHandle = static_cast<DWORD>(pControl->GetUserId());
    if (nCommand == 1)
    {
        // The program's learn of remote control for the control's parameter.
        CControlParamSet* pSet = GetParamSet();
        GUID clsid = GUID_NULL;
        GUID instance = GUID_NULL;
        // The learn starts only when the set can name the parameter's owner; otherwise the command
        // does nothing.
        if (pSet != nullptr && SUCCEEDED(pSet->GetParamIdentity(dwHandle, nullptr, &clsid, &instance)))
            pSet->QuickAssign(clsid, instance, dwHandle);
        return;
    }
    if (nCommand == 2 && GetContainerId() != -1)
    {
        // The document is fetched again because the menu ran in between. The two vectors run in
        // parallel: one parameter handle, one value.
        if (CMidiDoc* pModel = CMidiDoc::GetOpenDocument())
            pModel->SetAutomationValues(GetContainerId(), std::vector<DWORD>{dwHandle},
                                        std::vector<float>{static_cast<float>(pControl->GetValue())});
    }
}

/*
 * Implements what device-chain panels have in common: hit testing, moving and showing their
 * controls, painting the frame and title, building control colour records, and passing slider
 * edits and remote-control menu choices on to a parameter set. State is the panel rectangle plus
 * two lists of borrowed control pointers, and the view is called for layout, redraw and coordinate
 * conversion. A control is tied to its parameter only by its user id, which the edit and menu
 * helpers read anew on each call. An edit runs begin, apply, end. The remote-control menu takes
 * two steps: the append helper returns the highest command it used, and that number must be handed
 * to the apply helper along with the user's choice.
 */
#include "CDeviceChainControlGroupBase.h"

#include "CControlParamSet.h"
#include "CDeviceChainView.h"
#include "CMidiDoc.h"
#include "CNWControl.h"
#include "CNWHorizGradientCtrl.h"
#include "ColorUtils.h"
#include "DropDownArrow.h"
#include "ResStrings.h"
#include "SkinColors.h"
#include "UiFonts.h"

#include <algorithm>

namespace
{
    constexpr int kParamEditSource = 1;
    constexpr UINT kIdsRemoteControl = 16501;
    constexpr UINT kIdsLatch = 16841;
    constexpr int kFlowArrowOffset = 4;
    constexpr int kFlowArrowWidth = 5;
    constexpr int kSkinSliderText = 193;
    constexpr int kSkinSliderGreyText = 194;
    constexpr double kSliderMarginPerChar = 0.95;
    constexpr int kSliderIndicatorWidth = 8;
    constexpr int kSliderIndicatorHeight = 55;
    constexpr double kSliderBarShade = 0.1;

    constexpr int kSkinBody = 174;
    constexpr int kSkinSelectedBody = 134;

    BOOL HasParam(CControlParamSet* pSet, CNWControl* pControl)
    {
        // A user id of -1 marks a control that shows no parameter. Testing it here keeps -1 from
        // being cast to a DWORD handle of 0xFFFFFFFF in the callers.
        return pSet != nullptr && pControl != nullptr && pControl->GetUserId() != -1;
    }
}

CMidiDoc* CDeviceChainControlGroupBase::GetModel() const
{
    return m_pView != nullptr ? m_pView->GetModel() : nullptr;
}

// The two body colours are looked up in the skin once, here, and nothing else in this class reads
// them again, so a later skin change does not reach an existing panel by itself.
CDeviceChainControlGroupBase::CDeviceChainControlGroupBase(CDeviceChainView* pView, COLORREF crFrame, BOOL bMoveToolRects)
    : m_pView(pView),
      m_crFrame(crFrame),
      m_crBody(GetSkinColor(kSkinBody)),
      m_crSelectedBody(GetSkinColor(kSkinSelectedBody)),
      m_bMoveToolRects(bMoveToolRects)
{
}

void CDeviceChainControlGroupBase::GetRect(RECT* pRect)
{
    if (pRect != nullptr)
        *pRect = m_rect;
}

void CDeviceChainControlGroupBase::MoveTo(POINT pt)
{
    // The offset comes from the old rectangle, so m_rect is shifted last. With the corner at (10,
    // 20) and a target of (30, 25), the controls and the rectangle each move by (20, 5).
    const int dx = pt.x - m_rect.left;
    const int dy = pt.y - m_rect.top;
    MoveControls(m_fixedControls, dx, dy, m_bMoveToolRects);
    MoveControls(m_paramControls, dx, dy, m_bMoveToolRects);
    OffsetRect(&m_rect, dx, dy);
}

BOOL CDeviceChainControlGroupBase::HitTest(POINT pt)
{
    return PtInRect(&m_rect, pt) ? TRUE : FALSE;
}

BOOL CDeviceChainControlGroupBase::OwnsControl(CNWControl* pControl)
{
    return IsFixedControl(pControl) || IsParamControl(pControl) ? 1 : 0;
}

void CDeviceChainControlGroupBase::ShowControls(BOOL bShow)
{
    // Only the low byte counts: 1 shows the controls, while 0x100 hides them although it is a
    // nonzero BOOL.
    const BOOL bVisible = (bShow & 0xFF) != 0;
    for (CNWControl* pControl : m_fixedControls)
        pControl->SetVisible(bVisible);
    for (CNWControl* pControl : m_paramControls)
        pControl->SetVisible(bVisible);
}

HRESULT CDeviceChainControlGroupBase::ToggleSettings()
{
    // The new state is set first, so that the button update and the layout after it can already
    // see it. The repaint follows the layout, because it must show the controls at their new
    // places.
    SetExpanded(IsExpanded() == 0);
    if (m_pSettings != nullptr)
        UpdateControl(m_pSettings);
    if (m_pView != nullptr)
    {
        m_pView->LayoutControls();
        // The view object can exist without a window, and then there is nothing to redraw.
        if (m_pView->GetSafeHwnd() != nullptr)
            m_pView->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
    return 0;
}

void CDeviceChainControlGroupBase::UpdateControls()
{
    if (m_pView == nullptr)
        return;
    for (CNWControl* pControl : m_fixedControls)
        m_pView->UpdatePanelControl(pControl);
    for (CNWControl* pControl : m_paramControls)
        m_pView->UpdatePanelControl(pControl);
}

COLORREF CDeviceChainControlGroupBase::DrawPanelFrame(CDC* pDC)
{
    const COLORREF crBody = IsSelected() ? m_crSelectedBody : m_crBody;
    DrawFrameAndTitleBar(pDC, m_rect, m_crFrame, crBody);
    return crBody;
}

void CDeviceChainControlGroupBase::DrawFrameAndTitleBar(CDC* pDC, const RECT& rect, COLORREF crFrame, COLORREF crBody)
{
    // Pen and brush are declared before they are selected and the old objects are put back before
    // the function ends, because GDI cannot delete an object that is still selected into a device
    // context.
    CPen pen;
    pen.CreatePen(PS_SOLID, kMargin, crFrame);
    CBrush brush;
    brush.CreateSolidBrush(crBody);
    CPen* pOldPen = pDC->SelectObject(&pen);
    CBrush* pOldBrush = pDC->SelectObject(&brush);
    pDC->Rectangle(&rect);
    pDC->SelectObject(pOldBrush);
    pDC->SelectObject(pOldPen);
    // Filled after the rectangle, so the bar covers the body colour and the top edge of the frame.
    CRect title(rect.left, rect.top, rect.right, rect.top + kTitleHeight);
    pDC->FillSolidRect(&title, crFrame);
}

void CDeviceChainControlGroupBase::DrawTitleText(CDC* pDC, const CString& text, const RECT& rect, COLORREF crText,
                                                 COLORREF crBack)
{
    CRect rc(rect);
    CFont* pOldFont = pDC->SelectObject(CNWControl::GetSmallFont());
    // Only the font is restored at the end. The text colour, background colour and opaque mode
    // stay set on the device context for whatever is drawn next.
    pDC->SetTextColor(ReadableOn(crText, crBack));
    pDC->SetBkColor(crBack);
    pDC->SetBkMode(OPAQUE);
    pDC->DrawText(text, &rc, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
    pDC->SelectObject(pOldFont);
}

void CDeviceChainControlGroupBase::DrawFlowArrow(CDC* pDC, const RECT& rect, COLORREF crColor)
{
    DrawDropDownArrow(pDC, CRect(rect), kFlowArrowOffset, kFlowArrowWidth, crColor);
}

void CDeviceChainControlGroupBase::CopyToolTipText(const CString& text, WCHAR* pszBuffer)
{
    if (pszBuffer == nullptr)
        return;
    // One place is kept for the terminator: a text of 100 characters is cut to 79 and the zero
    // goes to index 79, the last of the 80.
    const int n = std::min(text.GetLength(), kToolTipChars - 1);
    for (int i = 0; i < n; ++i)
        pszBuffer[i] = text[i];
    pszBuffer[n] = 0;
}

NWAppearance CDeviceChainControlGroupBase::PanelColorRecord(COLORREF crSelectedBody, COLORREF crBody, COLORREF crText)
{
    NWAppearance colors{};
    colors.crFace = crSelectedBody;
    colors.crFaceOn = crSelectedBody;
    colors.crFaceDisabled = crBody;
    colors.crText = crText;
    colors.crTextOn = crText;
    colors.crTextDisabled = crText;
    colors.nTextAlign = 0;
    colors.nTextMargin = 3;
    // The style word holds only the own-font bit. The name, hover and editable bits named in the
    // mask below are zero here, which is how the record turns those features off.
    colors.dwStyle = NWSetField(0, NWS_OWNFONT, 1);
    colors.dwMask = NWM_FACE | NWM_FACEDISABLED | NWM_TEXT | NWM_TEXTON | NWM_TEXTDISABLED | NWM_NAME | NWM_HOTTRACK |
                    NWM_TEXTALIGN | NWM_TEXTMARGIN | NWM_EDITABLE | NWM_OWNFONT;
    return colors;
}

COLORREF CDeviceChainControlGroupBase::ReadableOn(COLORREF crText, COLORREF crBack)
{
    constexpr double kReadable = 3.0;
    if (LuminanceRatio(crText, crBack) >= kReadable)
        return crText;
    // The fallback picks the better of two colours but does not promise a ratio of 3. A tie goes
    // to the dark one.
    const COLORREF crDark = GetSkinColor(kSkinSliderText);
    const COLORREF crLight = RGB(255, 255, 255);
    return LuminanceRatio(crDark, crBack) >= LuminanceRatio(crLight, crBack) ? crDark : crLight;
}

NWAppearance CDeviceChainControlGroupBase::ParamSliderColorRecord()
{
    NWAppearance colors{};
    colors.crFace = RGB(0, 0, 0);
    colors.crText = GetSkinColor(kSkinSliderText);
    colors.crTextDisabled = GetSkinColor(kSkinSliderGreyText);
    colors.nTextAlign = 1;
    // The cast drops the fraction: an average width of 7 gives 6.65 and so a margin of 6.
    colors.nTextMargin = static_cast<int>(kSliderMarginPerChar * g_nAveCharWidth);
    // In this record the two name-length fields carry the size of the slider's indicator, width
    // first and then height.
    colors.nShortNameLength = kSliderIndicatorWidth;
    colors.nLongNameLimit = kSliderIndicatorHeight;
    DWORD dwStyle = 0;
    for (int nShift : {NWS_NAME, NWS_HOTTRACK, NWS_BOLD, NWS_EDITABLE, NWS_OWNFONT})
        dwStyle = NWSetField(dwStyle, nShift, 1);
    colors.dwStyle = dwStyle;
    // The mask also names the value text, whose style bit the loop above leaves at zero, so the
    // slider shows no value.
    colors.dwMask = NWM_FACE | NWM_TEXT | NWM_TEXTDISABLED | NWM_NAME | NWM_VALUE | NWM_HOTTRACK | NWM_FOCUSBORDER | NWM_BOLD |
                    NWM_TEXTALIGN | NWM_TEXTMARGIN | NWM_TRANSPARENT | NWM_EDITABLE | NWM_OWNFONT;
    return colors;
}

void CDeviceChainControlGroupBase::SetSliderBarColor(CNWControl* pControl, COLORREF crBar)
{
    // The cast lets other control types, and null, pass through untouched. The comparison skips
    // the call when the bar already has the colour.
    if (auto* pSlider = dynamic_cast<CNWHorizGradientCtrl*>(pControl); pSlider != nullptr && pSlider->m_parts.crBar != crBar)
        pSlider->SetColor(crBar, kSliderBarShade);
}

BOOL CDeviceChainControlGroupBase::IsListed(const std::vector<CNWControl*>& controls, CNWControl* pControl)
{
    return pControl != nullptr && std::find(controls.begin(), controls.end(), pControl) != controls.end() ? TRUE : FALSE;
}

void CDeviceChainControlGroupBase::MoveControls(const std::vector<CNWControl*>& controls, int dx, int dy, BOOL bToolRects)
{
    for (CNWControl* pControl : controls)
    {
        // The tooltip rectangle is refreshed after the move, since it has to follow the control's
        // new position.
        const CRect rc = pControl->GetRect();
        pControl->SetPosition(CPoint(rc.left + dx, rc.top + dy), FALSE);
        if (bToolRects)
            pControl->UpdateToolRect();
    }
}

UINT CDeviceChainControlGroupBase::TrackMenuAtControl(CDeviceChainView* pView, CNWControl* pControl, CMenu* pMenu)
{
    if (pControl == nullptr || pMenu == nullptr || pView == nullptr)
        return 0;
    // The control's rectangle is in the view's client coordinates, while TrackPopupMenu expects
    // screen coordinates. TPM_RETURNCMD makes it return the chosen command, or 0 if the menu is
    // dismissed.
    const CRect rc = pControl->GetRect();
    POINT pt{rc.left, rc.bottom};
    pView->ClientToScreen(&pt);
    return static_cast<UINT>(pMenu->TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, pt.x, pt.y, pView->GetWnd()));
}

void CDeviceChainControlGroupBase::BeginControlEdit(CControlParamSet* pSet, CNWControl* pControl)
{
    // The control must keep the same user id until EndControlEdit, or the begin and the end would
    // name different parameters.
    if (HasParam(pSet, pControl))
        pSet->BeginParamEdit(static_cast<DWORD>(pControl->GetUserId()), kParamEditSource);
}

void CDeviceChainControlGroupBase::ApplyControlValue(CControlParamSet* pSet, CNWControl* pControl)
{
    if (HasParam(pSet, pControl))
        pSet->ApplyNormalizedValue(static_cast<DWORD>(pControl->GetUserId()), pControl->GetValue());
}

void CDeviceChainControlGroupBase::EndControlEdit(CControlParamSet* pSet, CNWControl* pControl)
{
    if (HasParam(pSet, pControl))
        pSet->EndParamEdit(static_cast<DWORD>(pControl->GetUserId()), kParamEditSource);
}

UINT CDeviceChainControlGroupBase::AppendRemoteControlItems(CMenu* pMenu, CMidiDoc* pModel, CControlParamSet* pLabels,
                                                            DWORD dwHandle, short nContainer)
{
    pMenu->AppendMenu(MF_STRING, kCmdRemoteLearn, LoadResString(kIdsRemoteControl));
    CString targetName;
    // Without a model or an edit target the latch item is left out, and the returned 1 tells the
    // caller that command 2 is still free.
    if (pModel == nullptr || FAILED(pModel->GetEditTarget(nContainer, nullptr, &targetName)))
        return kCmdRemoteLearn;
    CString label;
    if (pLabels != nullptr)
        pLabels->GetParamLabel(dwHandle, &label);
    CString latch;
    latch.Format(LoadResString(kIdsLatch), label.GetString(), targetName.GetString());
    pMenu->AppendMenu(MF_STRING, kCmdRemoteLatch, latch);
    return kCmdRemoteLatch;
}

BOOL CDeviceChainControlGroupBase::ApplyRemoteControlChoice(UINT nCommand, UINT nHighest, CMidiDoc* pModel,
                                                            CControlParamSet* pSet, CNWControl* pControl, short nContainer)
{
    if (!HasParam(pSet, pControl))
        return FALSE;
    const DWORD dwHandle = static_cast<DWORD>(pControl->GetUserId());
    if (nCommand == kCmdRemoteLearn)
    {
        GUID clsid = GUID_NULL;
        GUID instance = GUID_NULL;
        // A failed lookup opens nothing, yet the command still counts as handled, so the caller
        // does not take it for one of its own.
        if (SUCCEEDED(pSet->GetParamIdentity(dwHandle, nullptr, &clsid, &instance)))
            pSet->QuickAssign(clsid, instance, dwHandle);
        return TRUE;
    }
    // Command 2 means latch only if that item was appended. With a highest command of 1, a caller
    // may have given 2 to its own first item, so the choice is refused here and left to the
    // caller.
    if (nCommand == kCmdRemoteLatch && nHighest == kCmdRemoteLatch)
    {
        if (pModel != nullptr)
            pModel->SetAutomationValues(nContainer, {dwHandle}, {static_cast<float>(pControl->GetValue())});
        return TRUE;
    }
    return FALSE;
}

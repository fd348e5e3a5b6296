/*
 * Builds, lays out, draws and serves one device's panel in the device-chain view: a title row, a
 * preset row and a grid of parameter sliders. CreateControls makes the fixed buttons, attaches the
 * preset manager and then asks CreateParamControls for the sliders; Layout has to run next, since
 * Draw and the parameter menu work from the rectangle it stores. A slider carries its parameter's
 * handle as its user id, and that id links the control to the parameter set for reading, editing,
 * menus and tooltips. Which parameter a slider shows is kept in the parameter set as offsets from
 * the device's first handle: CreateParamSliders reads that choice and RebindParamControl rewrites
 * it. Preset changes go through the preset manager and are then announced to the document's views.
 */
#include "CDeviceChainControlGroup.h"

#include "CChainHost.h"
#include "CControlParamSet.h"
#include "CDeviceChainView.h"
#include "CMidiDoc.h"
#include "CNWBitmapButton.h"
#include "CNWHorizGradientCtrl.h"
#include "CNWMultiBtn.h"
#include "CPresetMgr.h"
#include "PopupMenuBuilders.h"
#include "ResStrings.h"
#include "SkinColors.h"

#include <algorithm>
#include <cwchar>

namespace
{
    // The standard buttons' bitmaps and tooltip texts.
    constexpr UINT kBmpSettings = 17157;
    constexpr UINT kBmpBypass = 17161;
    constexpr UINT kBmpSave = 16965;
    constexpr UINT kBmpSaveOn = 16968;
    constexpr UINT kBmpPage = 17163;
    constexpr UINT kBmpPreset = 16966;
    constexpr UINT kIdsSettings = 345;
    constexpr UINT kIdsBypass = 16856;
    constexpr UINT kIdsSave = 16719;
    constexpr UINT kIdsPage = 16743;
    constexpr UINT kIdsPreset = 16793;
    constexpr UINT kIdsPresetsUnavailable = 16499;
    constexpr int kPresetTextInsetRight = 12;

    // Skin colours: frame, body, selected body, a parameter slider unselected and selected.
    constexpr int kSkinFrame = 180;
    constexpr int kSkinParam = 175;
    constexpr int kSkinParamSelected = 197;

    // The hint sent to the views after a preset change. RebindParamControl sends the same number
    // as a literal, so a change made here alone would not reach that call.
    constexpr LPARAM kHintPreset = 0x10;

    // A string that cannot be loaded becomes an empty text, so callers can pass the result on
    // without a null check.
    CString ResText(UINT nId)
    {
        LPCWSTR psz = LoadResString(nId);
        return CString(psz != nullptr ? psz : u"");
    }
}

// Makes no controls and attaches no preset manager; both happen in CreateControls. A null name is
// stored as an empty title.
CDeviceChainControlGroup::CDeviceChainControlGroup(CDeviceChainView* pView, REFCLSID clsidDevice, REFGUID guidInstance, LPCWSTR pszName)
    : CDeviceChainControlGroupBase(pView, GetSkinColor(kSkinFrame), FALSE),
      m_clsidDevice(clsidDevice),
      m_guidInstance(guidInstance),
      m_strName(pszName != nullptr ? pszName : u"")
{
}

CDeviceChainControlGroup::~CDeviceChainControlGroup()
{
    // The panel owns this bitmap, made by LoadTitleBitmap. It is null when none was loaded, which
    // delete accepts.
    delete m_pTitleIcon;
}

// Gives the preset manager back, naming this panel as its holder. Having none counts as success.
// When the release fails the pointer is kept, so a later call can try again.
HRESULT CDeviceChainControlGroup::DetachPresetMgr()
{
    if (m_pPresetMgr == nullptr)
        return S_OK;
    const HRESULT hr = ReleasePresetMgr(m_pPresetMgr, this);
    if (FAILED(hr))
        return hr;
    m_pPresetMgr = nullptr;
    return S_OK;
}

HRESULT CDeviceChainControlGroup::ClearControls()
{
    // The controls are only forgotten here, not deleted. The lists and pointers are emptied before
    // the preset manager is released, so they are gone even when the returned result is a failure.
    m_fixedControls.clear();
    m_paramControls.clear();
    m_pBypass = m_pSettings = m_pSave = m_pPreset = m_pPage = nullptr;
    return DetachPresetMgr();
}

HRESULT CDeviceChainControlGroup::CreateControls()
{
    if (m_pView == nullptr)
        return E_UNEXPECTED;
    // A set m_pSettings marks an earlier run. Clearing first keeps m_fixedControls and
    // m_paramControls from holding old entries beside the new ones, and gives the old preset
    // manager back before another is attached.
    if (m_pSettings != nullptr)
        ClearControls();

    LOGFONT lf{};
    if (CFont* pSmall = CNWControl::GetSmallFont())
        pSmall->GetLogFont(&lf);

    const NWAppearance colors = PanelColorRecord(m_crSelectedBody, m_crBody, ReadableOn(m_crFrame, m_crBody));

    // The steps the plain buttons share: colours, handing over to the view, the tooltip text as
    // name, and an entry in m_fixedControls. The preset button repeats them by hand further down
    // because it needs its own colour record and a font.
    auto add = [this, &colors](CNWControl* pControl, UINT nTip) {
        pControl->SetColors(colors);
        m_pView->AddControl(pControl, TRUE, FALSE);
        pControl->SetName(ResText(nTip));
        m_fixedControls.push_back(pControl);
        return pControl;
    };

    auto* pSettings = new CNWMultiBtn(m_pView, FALSE);
    pSettings->SetBitmap(kBmpSettings, 9, 1, 0);
    m_pSettings = add(pSettings, kIdsSettings);
    m_pSettings->SetVisible(TRUE);

    auto* pBypass = new CNWMultiBtn(m_pView, FALSE);
    pBypass->SetBitmap(kBmpBypass, 9, 2, 0);
    m_pBypass = add(pBypass, kIdsBypass);
    // Starts hidden; Layout and UpdateControl show it when CanBypass allows it.
    m_pBypass->SetVisible(FALSE);

    m_pSave = add(new CNWBitmapButton(m_pView, kBmpSave, kBmpSaveOn, 0, FALSE, 0), kIdsSave);

    auto* pPage = new CNWMultiBtn(m_pView, FALSE);
    pPage->SetBitmap(kBmpPage, 1, 1, 0);
    m_pPage = add(pPage, kIdsPage);

    auto* pPreset = new CNWMultiBtn(m_pView, FALSE);
    pPreset->SetBitmap(kBmpPreset, 9, 2, 0);
    pPreset->m_nTextMarginRight = kPresetTextInsetRight;
    // Worked on as a copy, because the style field changed next is meant for the preset button
    // alone and the shared record has gone to the other buttons.
    NWAppearance presetColors = colors;
    presetColors.dwStyle = NWSetField(presetColors.dwStyle, 0, 1);
    pPreset->SetColors(presetColors);
    m_pView->AddControl(pPreset, TRUE, FALSE);
    pPreset->SetName(ResText(kIdsPreset));
    pPreset->SetFont(lf);
    m_fixedControls.push_back(pPreset);
    m_pPreset = pPreset;

    // The caption comes from the manager and is written to m_pPreset, so the button has to exist
    // and the manager has to be attached before ShowCurrentPresetName runs.
    AttachPresetMgr();
    ShowCurrentPresetName();

    const HRESULT hr = CreateParamControls();
    // Success codes other than S_OK are folded into S_OK; only a failure from the sliders is
    // passed on, and the fixed buttons stay in place then.
    return hr < 0 ? hr : S_OK;
}

// Without a preset manager the button shows the "unavailable" text instead of a name. The cast
// relies on m_pPreset being the CNWMultiBtn made in CreateControls.
void CDeviceChainControlGroup::ShowCurrentPresetName()
{
    auto* pPreset = static_cast<CNWToggleControl*>(m_pPreset);
    if (pPreset == nullptr)
        return;
    CString name;
    if (m_pPresetMgr == nullptr)
        name = ResText(kIdsPresetsUnavailable);
    else
        m_pPresetMgr->GetCurrentPresetName(&name);
    pPreset->SetCaption(name);
}

// Places the controls from the top down and returns the height used. The title row comes first,
// then the preset row, then the sliders when expanded. Controls that do not apply are hidden
// rather than removed, so a later call can show them again.
int CDeviceChainControlGroup::Layout(POINT origin, int nWidth)
{
    const int x = origin.x;
    const int y = origin.y;
    if (m_pBypass != nullptr)
    {
        m_pBypass->SetPosition(CPoint(x - 1, y - 1), FALSE);
        m_pBypass->SetVisible(CanBypass() != 0);
    }
    // Runs leftwards from the panel's right edge: each visible button takes its width off before
    // it is placed. With no settings button shown, the page button moves out to the edge.
    int right = x + nWidth;
    if (m_pSettings != nullptr)
    {
        if (HasSettings())
        {
            right -= m_pSettings->GetSize().cx;
            m_pSettings->SetPosition(CPoint(right, y - 1), FALSE);
            m_pSettings->SetVisible(TRUE);
        }
        else
            m_pSettings->SetVisible(FALSE);
    }
    if (m_pPage != nullptr)
    {
        if (HasPropertyPage())
        {
            right -= m_pPage->GetSize().cx;
            m_pPage->SetPosition(CPoint(right, y - 1), FALSE);
            m_pPage->SetVisible(TRUE);
        }
        else
            m_pPage->SetVisible(FALSE);
    }
    // Stands in for the preset row's height when there is no preset button, so the sliders still
    // start below an empty row.
    int nPresetHeight = kTitleHeight;
    if (m_pPreset != nullptr)
    {
        m_pPreset->SetPosition(CPoint(x + kMargin, y + kTitleHeight + 1), FALSE);
        m_pPreset->SetVisible(TRUE);
        nPresetHeight = m_pPreset->GetSize().cy;
        if (m_pSave != nullptr)
        {
            m_pSave->SetPosition(CPoint(x + kMargin + m_pPreset->GetSize().cx, y + kTitleHeight + 1), FALSE);
            m_pSave->SetVisible(TRUE);
        }
    }
    const int top = y + kTitleHeight + 1 + nPresetHeight + 1;
    // The largest n for which n sliders and n - 1 gaps fit between the side margins. With sliders
    // of 60, gaps of 4, margins of 3 and a width of 200 it gives (200 + 4 - 6) / 64 = 3, which
    // need 188 of the 194 pixels. A panel too narrow for one slider gives 0 or less, and the
    // sliders are hidden as if collapsed.
    int nColumns = (nWidth + kSliderColumnGap - 2 * kSliderSideMargin) / (kSliderColumnGap + kSliderWidth);
    int bottom = top;
    const int n = static_cast<int>(m_paramControls.size());
    if (nColumns > 0 && IsExpanded())
    {
        // Fewer sliders than columns are centred as one short row. With no sliders this becomes 0,
        // but the loop that divides by it then does not run.
        nColumns = std::min(nColumns, n);
        // Centres a full row: with the same numbers and 3 columns, (200 - 8 - 180) / 2 = 6 pixels
        // on the left. A last row that is not full starts at the same x0.
        const int x0 = x + (nWidth - (nColumns - 1) * kSliderColumnGap - nColumns * kSliderWidth) / 2;
        for (int i = 0; i < n; ++i)
        {
            CNWControl* pControl = m_paramControls[static_cast<size_t>(i)];
            pControl->SetVisible(TRUE);
            pControl->SetSize(CSize(kSliderWidth, kSliderHeight), FALSE);
            // Fills row by row: with 3 columns, slider 4 lands in column 1 of row 1.
            pControl->SetPosition(CPoint(x0 + (i % nColumns) * (kSliderWidth + kSliderColumnGap),
                                         top + (i / nColumns) * (kSliderHeight + kSliderRowGap)),
                                  FALSE);
            pControl->UpdateToolRect();
            // Sliders are placed in row order, so the last one leaves the lowest edge here.
            bottom = pControl->GetRect().bottom;
        }
    }
    else
    {
        for (CNWControl* pControl : m_paramControls)
            pControl->SetVisible(FALSE);
    }
    // Kept for Draw and for the position check in RunParamMenu. When collapsed, bottom is still
    // the top of the slider area, so the panel ends just below the preset row.
    m_rect = CRect(x, y, x + nWidth, bottom + kSliderRowGap);
    return m_rect.bottom - m_rect.top;
}

// Paints only the frame, title icon, title text and flow arrow. It uses the rectangles left by
// Layout, which therefore has to come first.
void CDeviceChainControlGroup::Draw(CDC* pDC)
{
    if (pDC == nullptr)
        return;
    const COLORREF crBody = DrawPanelFrame(pDC);
    const CRect title(m_rect.left, m_rect.top, m_rect.right, m_rect.top + kTitleHeight);

    if (m_pTitleIcon != nullptr && m_pTitleIcon->GetSafeHandle() != nullptr)
    {
        BITMAP bm{};
        m_pTitleIcon->GetBitmap(&bm);
        CDC memDC;
        if (memDC.CreateCompatibleDC(pDC))
        {
            CBitmap* pOld = memDC.SelectObject(m_pTitleIcon);
            // Drawn one pixel up and left of the panel, the same offset Layout gives the bypass
            // button.
            pDC->BitBlt(m_rect.left - 1, m_rect.top - 1, bm.bmWidth, bm.bmHeight, &memDC, 0, 0, SRCCOPY);
            // The old bitmap goes back before memDC is destroyed, so the icon is not left selected
            // in a device context and can be selected again at the next paint or deleted.
            memDC.SelectObject(pOld);
        }
    }

    // The title runs between the bypass button's right edge and the save button's left edge. A
    // hidden bypass button still counts, since Layout positions it either way, so the text starts
    // at the same place whether or not the device can be bypassed.
    CRect text = title;
    if (m_pBypass != nullptr)
        text.left = m_pBypass->GetRect().right + kTitleTextGap;
    if (m_pSave != nullptr)
        text.right = m_pSave->GetRect().left - kTitleTextGap;
    DrawTitleText(pDC, m_strName, text, crBody, m_crFrame);
    DrawFlowArrow(pDC, m_rect, m_crFrame);
}

BOOL CDeviceChainControlGroup::GetToolTipText(CNWControl* pControl, WCHAR* pszBuffer)
{
    if (pszBuffer == nullptr)
        return 1;
    CString text;
    // The null tests matter before CreateControls and after ClearControls: the members are null
    // then, and a null pControl would otherwise match the first one.
    if (pControl == m_pBypass && pControl != nullptr)
        text = ResText(kIdsBypass);
    else if (pControl == m_pSettings && pControl != nullptr)
        text = ResText(kIdsSettings);
    else if (pControl == m_pPage && pControl != nullptr)
        text = ResText(kIdsPage);
    else if (pControl == m_pSave && pControl != nullptr)
        text = ResText(kIdsSave);
    else if (pControl == m_pPreset && pControl != nullptr)
        text = ResText(kIdsPreset);
    else if (pControl != nullptr)
        pControl->GetDisplayText(&text);
    CopyToolTipText(text, pszBuffer);
    return 1;
}

// The argument is ignored: this only lays the view out again, and Layout asks IsExpanded for the
// state. An override that stores the flag has to store it before calling this.
void CDeviceChainControlGroup::SetExpanded(BOOL)
{
    if (m_pView != nullptr)
        m_pView->LayoutControls();
}

// Brings one control up to date with the panel's state. A control that is none of the five fixed
// buttons is taken for a parameter slider, whose user id is its parameter handle.
void CDeviceChainControlGroup::UpdateControl(CNWControl* pControl)
{
    if (pControl == nullptr)
        return;
    const BOOL bSelected = IsSelected();
    if (pControl == m_pPreset)
    {
        if (m_pPresetMgr == nullptr)
            return;
        ShowCurrentPresetName();
        pControl->SetCheck(!bSelected, FALSE);
    }
    else if (pControl == m_pSettings)
    {
        pControl->SetCheck(IsExpanded() != 0, FALSE);
        if (m_pView != nullptr)
            m_pView->InvalidateControl(pControl, nullptr);
    }
    else if (pControl == m_pBypass)
    {
        pControl->SetCheck(IsBypassed() != 0, FALSE);
        static_cast<CNWMultiBtn*>(pControl)->SetState(bSelected ? 1 : 0);
        pControl->SetVisible(CanBypass() != 0);
        if (m_pView != nullptr)
            m_pView->InvalidateControl(pControl, nullptr);
    }
    else if (pControl == m_pSave)
    {
        pControl->SetCheck(!bSelected, FALSE);
        pControl->SetEnabled(m_pPresetMgr != nullptr);
    }
    else if (pControl == m_pPage)
    {
        pControl->SetCheck(!bSelected, FALSE);
    }
    else if (m_pView != nullptr)
    {
        // Values are read from the owner of the view's active chain host. Without an owner the
        // slider keeps both value and colour; when only the reading fails, the value stays and the
        // bar colour is still set.
        CChainHost* pHost = m_pView->GetActiveChainHost();
        CControlParamSet* pOwner = pHost != nullptr ? pHost->GetOwner() : nullptr;
        if (pOwner == nullptr)
            return;
        float fValue = 0.0f;
        if (SUCCEEDED(pOwner->GetParamValue(static_cast<DWORD>(pControl->GetUserId()), &fValue)))
            pControl->SetValue(fValue, FALSE);
        SetSliderBarColor(pControl, GetSkinColor(bSelected ? kSkinParamSelected : kSkinParam));
    }
}

void CDeviceChainControlGroup::OnControlClicked(CNWControl* pControl, UINT)
{
    if (m_pView == nullptr || pControl == nullptr)
        return;
    if (pControl == m_pSettings)
        ToggleSettings();
    else if (pControl == m_pBypass)
        ToggleBypass();
    else if (pControl == m_pSave)
        SaveCurrentPreset();
    else if (pControl == m_pPreset)
    {
        // Built anew for each click, so the menu lists the presets as the manager has them at that
        // moment.
        CMenu menu;
        if (menu.CreatePopupMenu())
        {
            ShowPresetMenu(pControl, &menu);
            menu.DestroyMenu();
        }
    }
    else if (pControl == m_pPage)
        ShowPropertyPage();
}

// The button's caption is the name handed to SavePreset, so the caption has to match the current
// preset; ShowCurrentPresetName and ShowPresetMenu keep it so.
void CDeviceChainControlGroup::SaveCurrentPreset()
{
    if (m_pPreset == nullptr || m_pPresetMgr == nullptr)
        return;
    m_pPresetMgr->SavePreset(static_cast<CNWToggleControl*>(m_pPreset)->GetCaption());
}

// The null sender makes the update reach this panel's own view too. The document is held in a
// local, so no member of the panel is read once the views have been updated.
void CDeviceChainControlGroup::NotifyPresetChanged()
{
    CDocument* pDocument = m_pView != nullptr ? m_pView->GetDocument() : nullptr;
    if (pDocument == nullptr)
        return;
    pDocument->UpdateAllViews(nullptr, kHintPreset, nullptr);
    pDocument->SetModifiedFlag(TRUE);
}

void CDeviceChainControlGroup::ShowPresetMenu(CNWControl* pControl, CMenu* pMenu)
{
    if (m_pPresetMgr == nullptr || pMenu == nullptr || pControl == nullptr)
        return;
    // Commands are preset index plus one, because a result of 0 means that nothing was chosen.
    // Preset 0 is command 1, and the load subtracts the one again. The same shift applies to the
    // check mark.
    const int nCount = m_pPresetMgr->GetPresetCount();
    std::vector<int> ids;
    std::vector<CString> names;
    for (int i = 0; i < nCount; ++i)
    {
        CString name;
        LONG id = 0;
        m_pPresetMgr->GetPresetName(i, &name, &id);
        ids.push_back(i);
        names.push_back(name);
    }
    AppendMenuItemsGrouped(pMenu, ids, names, 1);
    const int nCurrent = m_pPresetMgr->GetCurrentPresetIndex();
    // An index of -1 means no current preset; an index beyond the list is skipped too, leaving the
    // menu without a check mark.
    if (nCurrent != -1 && nCurrent < nCount)
        pMenu->CheckMenuItem(static_cast<UINT>(nCurrent + 1), MF_BYCOMMAND | MF_CHECKED);
    const UINT nCommand = TrackMenuAtControl(pControl, pMenu);
    if (nCommand == 0)
        return;
    // The button names what took effect: the chosen preset when the load worked, else the
    // preset that is still current.
    if (m_pPresetMgr->LoadPreset(static_cast<int>(nCommand) - 1))
    {
        CString text;
        pMenu->GetMenuString(nCommand, text, MF_BYCOMMAND);
        // The caption is set before the views are told, and the control is not used after that.
        static_cast<CNWToggleControl*>(pControl)->SetCaption(text);
        NotifyPresetChanged();
    }
    else
    {
        ShowCurrentPresetName();
    }
}

// Supplies this panel's view to the base class's function of the same name, which has to be named
// in full because this method hides it.
UINT CDeviceChainControlGroup::TrackMenuAtControl(CNWControl* pControl, CMenu* pMenu)
{
    return CDeviceChainControlGroupBase::TrackMenuAtControl(m_pView, pControl, pMenu);
}

// Shows the normalised value as a percentage with one decimal: 0.256 becomes "25.6". For a control
// that is no parameter slider, or a value that cannot be read, *pText is left as it came.
void CDeviceChainControlGroup::FormatParamValue(CNWControl* pControl, CString* pText)
{
    if (pText == nullptr || !IsParamControl(pControl) || m_pView == nullptr)
        return;
    CChainHost* pHost = m_pView->GetActiveChainHost();
    CControlParamSet* pOwner = pHost != nullptr ? pHost->GetOwner() : nullptr;
    float fValue = 0.0f;
    if (pOwner == nullptr || FAILED(pOwner->GetParamValue(static_cast<DWORD>(pControl->GetUserId()), &fValue)))
        return;
    pText->Format(u"%.1f", static_cast<double>(fValue) * 100.0);
}

// A control under the pointer gets the double click itself; only the bare panel opens the property
// page, and only for a device that has one.
void CDeviceChainControlGroup::OnLButtonDblClk(UINT nFlags, POINT pt)
{
    CNWControl* pControl = m_pView != nullptr ? m_pView->ControlFromPoint(pt) : nullptr;
    if (pControl != nullptr)
        pControl->OnLButtonDblClk(nFlags, pt);
    else if (HasPropertyPage())
        ShowPropertyPage();
}

void CDeviceChainControlGroup::OnRButtonUp(CNWControl* pControl, UINT nFlags, POINT pt)
{
    if (pControl != nullptr)
        pControl->OnRButtonUp(nFlags, pt);
}

// Nothing is announced unless the manager reports that it switched. The caption is not set here;
// UpdateControl rereads it from the manager.
void CDeviceChainControlGroup::NextPreset()
{
    if (m_pPresetMgr != nullptr && m_pPresetMgr->SelectNextPreset())
        NotifyPresetChanged();
}

void CDeviceChainControlGroup::PreviousPreset()
{
    if (m_pPresetMgr != nullptr && m_pPresetMgr->SelectPreviousPreset())
        NotifyPresetChanged();
}

// Replaces an earlier icon. When loading fails the pointer goes back to null, and Draw then leaves
// the icon out.
void CDeviceChainControlGroup::LoadTitleBitmap(UINT nBitmapId)
{
    delete m_pTitleIcon;
    m_pTitleIcon = new CBitmap;
    if (!m_pTitleIcon->LoadBitmap(nBitmapId))
    {
        delete m_pTitleIcon;
        m_pTitleIcon = nullptr;
    }
}

// ---- parameter sliders ----

void CDeviceChainControlGroup::OnParamBeginEdit(CNWControl* pControl)
{
    // The IsParamControl test here and in the two methods below keeps the fixed buttons from being
    // treated as parameters, as they carry no parameter handle.
    if (IsParamControl(pControl))
        BeginControlEdit(GetParamOwner(), pControl);
}

void CDeviceChainControlGroup::OnParamChange(CNWControl* pControl)
{
    if (IsParamControl(pControl))
        ApplyControlValue(GetParamOwner(), pControl);
}

void CDeviceChainControlGroup::OnParamEndEdit(CNWControl* pControl)
{
    if (IsParamControl(pControl))
        EndControlEdit(GetParamOwner(), pControl);
}

namespace
{
    constexpr int kBmpParamSlider = 17003;
    constexpr int kParamSliderEdge = 7;
    constexpr UINT kIdsParamAssigned = 16651;
    constexpr UINT kIdsDxAutomation = 16800;
    constexpr UINT kIdsNivoAutomation = 16826;
}

// Makes at most lSetting sliders for this device from its block in the parameter set, where range
// holds the first handle and the count. A device without listed parameters is no error: the panel
// just gets no sliders.
HRESULT CDeviceChainControlGroup::CreateParamSliders(CControlParamSet* pOwner, LONG lSetting)
{
    if (pOwner == nullptr)
        return E_UNEXPECTED;
    DWORD range[2] = {0, 0};
    if (pOwner->ListSourceParams(m_clsidDevice, m_guidInstance, nullptr, nullptr, range) != S_OK || range[1] == 0)
        return 0;
    const DWORD dwFirst = range[0];
    const DWORD dwCount = range[1];
    std::vector<DWORD> choice;
    pOwner->GetClassAssignments(CControlParamSet::CSourceId{m_clsidDevice, m_guidInstance}, &choice);
    // Keeps the count between 0 and what the device has: a setting of -1 gives 0 sliders, and 16
    // with 10 parameters gives 10.
    const int n = std::min<int>(static_cast<int>(std::max<LONG>(0, lSetting)), static_cast<int>(dwCount));
    LOGFONT lf{};
    if (CFont* pSmall = CNWControl::GetSmallFont())
        pSmall->GetLogFont(&lf);
    for (int i = 0; i < n; ++i)
    {
        // Slider i shows parameter i unless a valid stored choice says otherwise. With first
        // handle 40, 10 parameters and the choice {7, 12}, slider 0 gets 47, slider 1 falls back
        // to 41 because 12 is out of range, and slider 2 gets 42.
        DWORD dwHandle = dwFirst + static_cast<DWORD>(i);
        if (static_cast<size_t>(i) < choice.size() && choice[static_cast<size_t>(i)] < dwCount)
            dwHandle = dwFirst + choice[static_cast<size_t>(i)];
        auto* pSlider = new CNWHorizGradientCtrl(m_pView, kBmpParamSlider, kParamSliderEdge, 0);
        pSlider->SetColors(ParamSliderColorRecord());
        // The record is still all zero when there was no small font to read; the slider then keeps
        // the font it has.
        if (lf.lfHeight != 0 || lf.lfFaceName[0] != 0)
            pSlider->SetFont(lf);
        SetSliderBarColor(pSlider, GetSkinColor(kSkinParamSelected));
        m_pView->AddControl(pSlider, TRUE, FALSE);
        // UpdateControl, FormatParamValue and the parameter menu find the parameter by this id.
        pSlider->SetUserId(static_cast<int>(dwHandle));
        pSlider->SetIdentity(m_guidInstance);
        pSlider->SetClassIdentity(m_clsidDevice);
        CString label;
        pOwner->GetParamLabel(dwHandle, &label);
        pSlider->SetName(label);
        float fNeutral = 0.0f;
        if (SUCCEEDED(pOwner->GetNeutralNormalized(dwHandle, &fNeutral)))
            pSlider->SetDefaultValue(fNeutral);
        float fValue = 0.0f;
        if (SUCCEEDED(pOwner->GetParamValue(dwHandle, &fValue)))
            pSlider->SetValue(fValue, FALSE);
        // Stays hidden until Layout gives it a place.
        pSlider->SetVisible(FALSE);
        m_paramControls.push_back(pSlider);
    }
    return 0;
}

// Runs a slider's context menu: remote-control items first, then the parameters the slider could
// show instead. Both groups share one range of command ids, split at nHighest, which decides how
// the result is read. With bSplitByKind the unassigned parameters are sorted by kind.
void CDeviceChainControlGroup::RunParamMenu(CNWControl* pControl, CMenu* pMenu, CControlParamSet* pOwner, short nContainer,
                                            BOOL bSplitByKind)
{
    CMidiDoc* pModel = GetModel();
    if (pControl == nullptr || pMenu == nullptr || pOwner == nullptr || pModel == nullptr || nContainer == -1 ||
        pControl->GetUserId() == -1 || !PtInRect(&m_rect, pControl->GetRect().TopLeft()))
        return;
    const DWORD dwHandle = static_cast<DWORD>(pControl->GetUserId());
    const UINT nHighest = AppendRemoteControlItems(pMenu, pModel, pOwner, dwHandle, nContainer);
    pMenu->AppendMenu(MF_SEPARATOR);

    // The choice of parameter: the assigned ones in "Assigned" (this slider's checked), the
    // others after the separator; ids handle + highest + 1.
    DWORD dwFirst = 0;
    DWORD dwCount = 0;
    GUID clsid = GUID_NULL;
    GUID instance = GUID_NULL;
    if (FAILED(pOwner->GetParamIdentity(dwHandle, nullptr, &clsid, &instance)))
        return;
    // The panel takes over the identity the handle has in the set, because the lookups below and
    // the choice stored by RebindParamControl go by these two members.
    m_clsidDevice = clsid;
    m_guidInstance = instance;
    std::vector<CControlParamSet::CSourceId> sources;
    pOwner->ListSources(&sources, nullptr);
    const CControlParamSet::CSourceId self{m_clsidDevice, m_guidInstance};
    // When the set does not list the device, the menu holds only the remote-control items, and the
    // later bFound test stops any rebinding.
    const bool bFound = std::find(sources.begin(), sources.end(), self) != sources.end();
    CMenu assigned;
    if (bFound && assigned.CreatePopupMenu())
    {
        std::vector<DWORD> choice;
        pOwner->GetClassAssignments(self, &choice);
        std::vector<CString> labels;
        std::vector<DWORD> handles;
        DWORD range[2] = {0, 0};
        pOwner->ListSourceParams(m_clsidDevice, m_guidInstance, &labels, &handles, range);
        dwFirst = range[0];
        dwCount = range[1];
        // The others, by kind: 0 the device's own automation, else its MIDI controllers.
        std::vector<int> otherIds[2];
        std::vector<CString> otherNames[2];
        // Puts the parameter ids above the remote-control ids, even for handle 0. With nHighest
        // 500, handle 47 becomes command 548, and 548 - 500 - 1 gives 47 back at the end.
        const UINT nBase = nHighest + 1;
        for (size_t j = 0; j < handles.size(); ++j)
        {
            const DWORD dwRelative = handles[j] - dwFirst;
            // Without a stored choice the first parameters count as assigned, one for each slider,
            // which matches the order CreateParamSliders falls back to.
            const bool bAssigned = choice.empty() ? dwRelative < m_paramControls.size()
                                                  : std::find(choice.begin(), choice.end(), dwRelative) != choice.end();
            const UINT nId = static_cast<UINT>(handles[j]) + nBase;
            // The slider's own parameter is checked; those of the other sliders are greyed, so the
            // menu cannot put one parameter on two sliders.
            if (bAssigned)
                assigned.AppendMenu(MF_STRING | (handles[j] == dwHandle ? MF_CHECKED : MF_GRAYED), nId, labels[j]);
            else
            {
                // The kind is asked for only when splitting; otherwise everything lands in group 0
                // and forms a single list. If a query fails, no menu is shown.
                LONG lKind = CControlParamSet::kMediaParam;
                if (bSplitByKind && FAILED(pOwner->GetParamRangeInfo(handles[j], &lKind, nullptr)))
                    return;
                const size_t k = lKind == CControlParamSet::kMediaParam ? 0 : 1;
                otherIds[k].push_back(static_cast<int>(handles[j]));
                otherNames[k].push_back(labels[j]);
            }
        }
        // Detach passes the popup to pMenu, which destroys it along with itself. Without it, the
        // destructor of assigned would destroy a popup that is still part of the menu.
        pMenu->AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(assigned.Detach()), LoadResString(kIdsParamAssigned));
        pMenu->AppendMenu(MF_SEPARATOR);
        // Submenus are worth having only when both kinds occur; a single kind is listed directly
        // in the main menu.
        if (!otherIds[0].empty() && !otherIds[1].empty())
        {
            const UINT names[2] = {kIdsDxAutomation, kIdsNivoAutomation};
            for (size_t k = 0; k < 2; ++k)
            {
                CMenu popup;
                if (!popup.CreatePopupMenu())
                    return;
                AppendMenuItemsGrouped(&popup, otherIds[k], otherNames[k], static_cast<int>(nBase));
                pMenu->AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(popup.Detach()), LoadResString(names[k]));
            }
        }
        else
        {
            const size_t k = otherIds[0].empty() ? 1 : 0;
            AppendMenuItemsGrouped(pMenu, otherIds[k], otherNames[k], static_cast<int>(nBase));
        }
    }

    const UINT nCommand = TrackMenuAtControl(pControl, pMenu);
    if (nCommand == 0)
        return;
    // Remote-control commands are tried first. Only an id above nHighest may be turned back into a
    // handle, since the subtraction would wrap around for a lower one.
    if (ApplyRemoteControlChoice(nCommand, nHighest, pModel, pOwner, pControl, nContainer))
        return;
    if (!bFound || nCommand <= nHighest)
        return;
    RebindParamControl(pOwner, pControl, nCommand - nHighest - 1, dwFirst, dwCount);
}

// Points the slider at another parameter, then stores the device's whole choice anew. The new id
// has to be set before the controls are gathered, because the choice is read back from their ids.
void CDeviceChainControlGroup::RebindParamControl(CControlParamSet* pOwner, CNWControl* pControl, DWORD dwHandle, DWORD dwFirst,
                                                  DWORD dwCount)
{
    if (pOwner == nullptr || m_pView == nullptr || pControl == nullptr)
        return;
    CString label;
    pOwner->GetParamLabel(dwHandle, &label);
    pControl->SetUserId(static_cast<int>(dwHandle));
    pControl->SetName(label);
    float fNeutral = 0.0f;
    if (SUCCEEDED(pOwner->GetNeutralNormalized(dwHandle, &fNeutral)))
        pControl->SetDefaultValue(fNeutral);
    float fValue = 0.0f;
    if (SUCCEEDED(pOwner->GetParamValue(dwHandle, &fValue)))
        pControl->SetValue(fValue, FALSE);
    // The new choice: every slider of this device on the view, in the site's order.
    std::vector<DWORD> choice;
    for (CNWControl* pOther : m_pView->GetControls())
    {
        // Compared as signed numbers, so a control with id -1 falls below the range. With first
        // handle 40 and 10 parameters, the ids 47, 41 and 42 give the choice {7, 1, 2}, which
        // CreateParamSliders later reads by slider index.
        const int nId = pOther->GetUserId();
        if (IsParamControl(pOther) && nId >= static_cast<int>(dwFirst) && nId < static_cast<int>(dwFirst + dwCount))
            choice.push_back(static_cast<DWORD>(nId) - dwFirst);
    }
    // An empty choice is read elsewhere as "the first parameters in order", so nothing is stored
    // or announced in that case.
    if (choice.empty())
        return;
    // Stored before the views are updated, so that a view reading the choice during the update
    // finds the new one.
    pOwner->SetClassAssignments(CControlParamSet::CSourceId{m_clsidDevice, m_guidInstance}, choice);
    if (CDocument* pDocument = m_pView->GetDocument())
    {
        pDocument->UpdateAllViews(nullptr, 0x10, nullptr);
        pDocument->SetModifiedFlag(TRUE);
    }
}

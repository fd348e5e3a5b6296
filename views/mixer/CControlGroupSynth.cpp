/*
 * Builds and runs the instrument panel around one rule: the shown track supplies the name, the
 * channel and the id, while the instrument and its parameters come from GetMaster, which resolves
 * a layer to its master. CreateControls makes two buttons of its own beside the common ones,
 * UpdateControl fills them from the instrument, and Layout stacks the rows and measures the
 * height. Clicks arrive in OnControlClicked, which opens the patch or output menu; the choice is
 * applied to the track and the button is then refreshed. The instrument is looked up anew for each
 * operation, so a null result has to be expected throughout.
 */
#include "CControlGroupSynth.h"

#include "CAppConfig.h"
#include "CChainHost.h"
#include "CClipboard.h"
#include "CDeviceChainView.h"
#include "CFilterWrap.h"
#include "CMidiDoc.h"
#include "CNWHorizGradientCtrl.h"
#include "CNWMultiBtn.h"
#include "CPresetMgr.h"
#include "CSynthWrap.h"
#include "CTrack.h"
#include "INivoSoftSynth.h"
#include "IViewHost.h"
#include "InstrumentClassIds.h"
#include "InstrumentOutputMenus.h"
#include "PopupMenuBuilders.h"
#include "ResStrings.h"
#include "ShellApi.h"
#include "SkinColors.h"

#include <algorithm>

namespace
{
    constexpr int kSkinSynthFrame = 131;
    constexpr UINT kBmpSynthTitle = 17167;
    constexpr UINT kBmpSynthSettings = 17159;
    constexpr UINT kBmpSynthPage = 17165;
    constexpr UINT kBmpWideButton = 17193;
    constexpr UINT kIdsSelectBankPatch = 16590;
    constexpr UINT kIdsBankPatchTip = 16794;
    constexpr UINT kIdsActiveOutputTip = 16589;
    constexpr UINT kIdsChannelPrefix = 17026;
    constexpr UINT kIdsBypassPopup = 16873;
    constexpr int kDefaultSynthControls = 8;
    constexpr int kMaxSynthControls = 64;
    constexpr UINT kMsgUpdateViews = WM_APP + 7;
    constexpr WPARAM kHintOutputs = 0x4000;

    // One table serves both the building of the output menus and the reading of a choice, so the
    // kinds stored with the menu ids are the ones RunOutputMenu and ApplyOutputBypassChoice
    // compare with.
    const InstrumentOutputMenuKinds kOutputKinds{CControlGroupSynth::kOutputSelect, CControlGroupSynth::kOutputFirstOnly,
                                                 CControlGroupSynth::kOutputBypassAll, CControlGroupSynth::kOutputEnableAll,
                                                 CControlGroupSynth::kOutputBypassOne};

    // The track's MIDI channel, "any" (-1) read as the first.
    int ChannelOf(CTrack* pTrack)
    {
        // The result is an index from 0. A channel of -1 gives 0, which the patch button's prefix
        // shows as 1.
        return std::max<int>(0, pTrack->GetMidiChannel());
    }
}

CControlGroupSynth::CControlGroupSynth(CDeviceChainView* pView, REFCLSID clsid, REFGUID instance, LPCWSTR pszName)
    : CDeviceChainControlGroup(pView, clsid, instance, pszName)
{
    m_crFrame = GetSkinColor(kSkinSynthFrame);
    LoadTitleBitmap(kBmpSynthTitle);
}

CTrack* CControlGroupSynth::GetTrack()
{
    return m_pView != nullptr ? m_pView->GetActiveTrack() : nullptr;
}

// Falls back to the track itself when a layer has no master, so the result is null only when there
// is no track at all.
CTrack* CControlGroupSynth::GetMaster()
{
    CTrack* pTrack = GetTrack();
    if (pTrack != nullptr && pTrack->IsLayer() && pTrack->GetMasterTrack() != nullptr)
        return pTrack->GetMasterTrack();
    return pTrack;
}

ISynthWrap* CControlGroupSynth::GetSynth()
{
    CTrack* pMaster = GetMaster();
    return pMaster != nullptr ? pMaster->GetSynth(0) : nullptr;
}

BOOL CControlGroupSynth::IsRewire()
{
    ISynthWrap* pSynth = GetSynth();
    return pSynth != nullptr && pSynth->IsRewireDevice() ? TRUE : FALSE;
}

// The null synth is ruled out first, so an empty instrument slot never counts as having several
// outputs, whatever its output count says.
BOOL CControlGroupSynth::HasMultipleOutputs()
{
    CTrack* pMaster = GetMaster();
    return pMaster != nullptr && !pMaster->HasNullSynth() && pMaster->GetOutputCount() > 1 ? TRUE : FALSE;
}

// ---- controls and layout ----

HRESULT CControlGroupSynth::CreateControls()
{
    if (m_pView == nullptr)
        return E_UNEXPECTED;
    // A set m_pSettings means that the panel has been built before. The old controls are dropped
    // first, or the new buttons would join them in the lists.
    if (m_pSettings != nullptr)
        ClearControls();
    LOGFONT lf{};
    if (CFont* pSmall = CNWControl::GetSmallFont())
        pSmall->GetLogFont(&lf);
    // The two buttons show their texts (captions) in the panel's colours, as its other buttons.
    NWAppearance colors = PanelColorRecord(m_crSelectedBody, m_crBody, ReadableOn(m_crFrame, m_crBody));
    colors.dwStyle = NWSetField(colors.dwStyle, NWS_VALUE, 1);
    colors.dwMask |= NWM_VALUE;
    // Makes one wide text button, hands it to the view's site and records it in m_fixedControls.
    // The panel keeps a plain pointer, since the site deletes the control.
    auto makeButton = [&](UINT nText, BOOL bVisible) {
        auto* pButton = new CNWMultiBtn(m_pView, FALSE);
        pButton->SetBitmap(kBmpWideButton, 9, 2, 0);
        pButton->SetColors(colors);
        m_pView->AddControl(pButton, TRUE, FALSE);
        pButton->SetName(LoadResString(nText));
        pButton->SetCaption(LoadResString(nText));
        pButton->SetFont(lf);
        pButton->SetVisible(bVisible);
        m_fixedControls.push_back(pButton);
        return pButton;
    };
    m_pBankPatch = makeButton(kIdsSelectBankPatch, TRUE);
    // Starts hidden. UpdateControl shows it at the end of this method if the instrument has more
    // than one output.
    m_pActiveOutput = makeButton(kIdsActiveOutput, FALSE);
    // The common controls keep the two buttons in the panel's list.
    CNWMultiBtn* pBankPatch = m_pBankPatch;
    CNWMultiBtn* pActiveOutput = m_pActiveOutput;
    const HRESULT hr = CDeviceChainControlGroup::CreateControls();
    // The base call may have refilled the list. If the buttons are gone they are put back at the
    // front; the search keeps them from being listed twice. Looking for one is enough, as the two
    // were pushed together.
    if (std::find(m_fixedControls.begin(), m_fixedControls.end(), pBankPatch) == m_fixedControls.end())
        m_fixedControls.insert(m_fixedControls.begin(), {pBankPatch, pActiveOutput});
    if (auto* pSettings = dynamic_cast<CNWMultiBtn*>(m_pSettings))
        pSettings->SetBitmap(kBmpSynthSettings, 9, 1, 0);
    if (auto* pPage = dynamic_cast<CNWMultiBtn*>(m_pPage))
        pPage->SetBitmap(kBmpSynthPage, 1, 1, 0);
    // Both captions still hold their general texts here. These calls put in the current patch and
    // output and settle whether the output button is seen.
    UpdateControl(m_pBankPatch);
    UpdateControl(m_pActiveOutput);
    return hr;
}

HRESULT CControlGroupSynth::ClearControls()
{
    // The members are compared with the clicked control in UpdateControl, OnControlClicked and
    // GetToolTipText, so they must not outlive the controls. They are nulled, not deleted, because
    // the site owns the buttons.
    m_pBankPatch = nullptr;
    m_pActiveOutput = nullptr;
    return CDeviceChainControlGroup::ClearControls();
}

// Works from top to bottom with y as the next free line. A hidden row adds nothing to y, so the
// rows below move up, and the final y gives the height that is returned.
int CControlGroupSynth::Layout(POINT origin, int nWidth)
{
    const int x0 = origin.x;
    const int y0 = origin.y;
    if (m_pBypass != nullptr)
    {
        // An instrument panel has no bypass (CanBypass returns 0), so the common bypass button is
        // placed but kept hidden.
        m_pBypass->SetPosition(CPoint(x0 - 1, y0 - 1), FALSE);
        m_pBypass->SetVisible(FALSE);
    }
    // x runs from the right edge to the left. The settings button comes first and so stands
    // rightmost, with the page button to its left. A button that is not shown takes no width, so
    // the page button moves to the edge for a ReWire device.
    int x = x0 + nWidth;
    for (auto [pButton, bShown] : {std::pair{m_pSettings, HasSettings()}, std::pair{m_pPage, HasPropertyPage()}})
    {
        if (pButton == nullptr)
            continue;
        if (bShown)
        {
            x -= pButton->GetSize().cx;
            pButton->SetPosition(CPoint(x, y0 - 1), FALSE);
        }
        pButton->SetVisible(bShown ? TRUE : FALSE);
    }
    // A ReWire device keeps its presets itself: no preset row.
    const BOOL bRewire = IsRewire();
    int y = y0 + kTitleHeight + 1;
    if (m_pPreset != nullptr)
    {
        m_pPreset->SetPosition(CPoint(x0 + kMargin, y), FALSE);
        m_pPreset->SetVisible(!bRewire);
        if (m_pSave != nullptr)
        {
            m_pSave->SetPosition(CPoint(x0 + kMargin + m_pPreset->GetSize().cx, y), FALSE);
            m_pSave->SetVisible(!bRewire);
        }
        // The preset row moves y on only when it is seen. For a ReWire device the bank/patch
        // button takes its place directly below the title.
        if (!bRewire)
            y += m_pPreset->GetSize().cy + 1;
    }
    if (m_pBankPatch != nullptr)
    {
        m_pBankPatch->SetPosition(CPoint(x0 + kMargin, y), FALSE);
        m_pBankPatch->SetVisible(TRUE);
        y = m_pBankPatch->GetRect().bottom;
    }
    // n faders need n widths and n - 1 gaps, so one gap is added to the room before dividing by
    // width plus gap. Taking a width of 60, a gap of 4, side margins of 6 and a panel of 200 as an
    // example: (200 + 4 - 12) / 64 = 3, and 3 * 60 + 2 * 4 = 188 just fits between the margins.
    int nColumns = (nWidth + kSliderColumnGap - 2 * kSliderSideMargin) / (kSliderColumnGap + kSliderWidth);
    const int n = static_cast<int>(m_paramControls.size());
    if (nColumns > 0 && IsExpanded())
    {
        // With fewer faders than columns the grid shrinks to the faders, so a short row is still
        // centred. With no faders nColumns becomes 0, but then the loop that divides by it does
        // not run.
        nColumns = std::min(nColumns, n);
        y += 1;
        const int xStart = x0 + (nWidth - (nColumns - 1) * kSliderColumnGap - nColumns * kSliderWidth) / 2;
        int bottom = y;
        for (int i = 0; i < n; ++i)
        {
            CNWControl* pControl = m_paramControls[static_cast<size_t>(i)];
            pControl->SetSize(CSize(kSliderWidth, kSliderHeight), FALSE);
            pControl->SetPosition(CPoint(xStart + (i % nColumns) * (kSliderWidth + kSliderColumnGap),
                                         y + (i / nColumns) * (kSliderHeight + kSliderRowGap)),
                                  FALSE);
            pControl->SetVisible(TRUE);
            pControl->UpdateToolRect();
            // The last fader lies in the lowest row, so the value left after the loop is the
            // bottom of the grid. Without faders it stays at y.
            bottom = pControl->GetRect().bottom;
        }
        y = bottom;
    }
    else
    {
        for (CNWControl* pControl : m_paramControls)
            pControl->SetVisible(FALSE);
    }
    if (m_pActiveOutput != nullptr)
    {
        if (HasMultipleOutputs())
        {
            m_pActiveOutput->SetPosition(CPoint(x0 + kMargin, y + 1), FALSE);
            m_pActiveOutput->SetVisible(TRUE);
            y = m_pActiveOutput->GetRect().bottom;
        }
        else
            m_pActiveOutput->SetVisible(FALSE);
    }
    // The panel ends 3 pixels below the last row shown, and the returned height is taken from this
    // rectangle.
    m_rect = CRect(x0, y0, x0 + nWidth, y + 3);
    return m_rect.bottom - m_rect.top;
}

// ---- the device ----

HRESULT CControlGroupSynth::DeleteDevice()
{
    CTrack* pMaster = GetMaster();
    if (pMaster == nullptr)
        return 0;
    // The instrument is replaced by the null synth and not taken away, which is why other methods
    // ask HasNullSynth besides testing for a null wrapper.
    return pMaster->SetInstrument(CLSID_NullSynth, u"") == S_OK ? 1 : 0;
}

HRESULT CControlGroupSynth::CopyDevice()
{
    auto* pWrap = dynamic_cast<CSynthWrap*>(GetSynth());
    CMidiDoc* pModel = GetModel();
    CClipboard* pClipboard = pModel != nullptr ? pModel->GetClipboard() : nullptr;
    if (pWrap == nullptr || pClipboard == nullptr)
        return 0;
    return SUCCEEDED(pClipboard->CopySynth(pWrap)) ? 1 : 0;
}

HRESULT CControlGroupSynth::CutDevice()
{
    // Deletes only after a copy that returned 1. If the clipboard refuses, the instrument stays on
    // the track.
    return CopyDevice() == 1 ? DeleteDevice() : 0;
}

BOOL CControlGroupSynth::HasPropertyPage()
{
    ISynthWrap* pSynth = GetSynth();
    return pSynth != nullptr && pSynth->GetSoftSynth() != nullptr ? 1 : 0;
}

HRESULT CControlGroupSynth::ShowPropertyPage()
{
    ISynthWrap* pSynth = GetSynth();
    CTrack* pTrack = GetTrack();
    if (pSynth == nullptr || pTrack == nullptr)
        return E_FAIL;
    // Tested before the soft synth is asked for: the lookup address needs just the class id and
    // the name, which the wrapper of a failed instrument can still give.
    if (pSynth->IsMissing())
    {
        // The maker's lookup page for the plug-in that failed to load, by the desktop's handler.
        const CString address = CChainHost::GetLookupAddress(pSynth->GetClassId(), pSynth->GetName());
        IViewHost* pHost = ::GetViewHost();
        CWnd* pMain = pHost != nullptr ? pHost->GetMainWnd() : nullptr;
        ShellExecute(pMain != nullptr ? pMain->m_hWnd : nullptr, nullptr, address, nullptr, nullptr, SW_HIDE);
        return 0;
    }
    if (pSynth->GetSoftSynth() == nullptr)
        return E_FAIL;
    // The name is that of the shown track, so a layer's page carries the layer's name although the
    // instrument belongs to its master.
    CString title = pTrack->GetName();
    title += u" : ";
    title += m_strName;
    return SUCCEEDED(pSynth->ShowPropertyPage(title)) ? 0 : E_FAIL;
}

HRESULT CControlGroupSynth::ToggleBypass()
{
    CTrack* pTrack = GetTrack();
    if (m_pView == nullptr || pTrack == nullptr)
        return E_FAIL;
    return GetSynth() == nullptr ? 1 : 0;
}

BOOL CControlGroupSynth::HasSettings()
{
    return IsRewire() ? 0 : 1;
}

BOOL CControlGroupSynth::IsExpanded()
{
    // The state is held by the instrument's wrapper and not by the panel, so a panel made later
    // for the same wrapper finds it again. Without a wrapper of this type the panel counts as
    // collapsed.
    auto* pWrap = dynamic_cast<CFilterWrap*>(GetSynth());
    return pWrap != nullptr ? static_cast<BOOL>(pWrap->GetUserValue()) : 0;
}

void CControlGroupSynth::SetExpanded(BOOL bExpanded)
{
    if (auto* pWrap = dynamic_cast<CFilterWrap*>(GetSynth()))
        pWrap->SetUserValue(bExpanded);
}

HRESULT CControlGroupSynth::AttachPresetMgr()
{
    auto* pWrap = dynamic_cast<CFilterWrap*>(GetSynth());
    // No wrapper is no failure here: 1 passes a SUCCEEDED test, and m_pPresetMgr is left as it
    // was, so OnNewPreset has to test it.
    if (pWrap == nullptr)
        return 1;
    return ::GetPresetMgr(this, pWrap, &m_pPresetMgr);
}

HRESULT CControlGroupSynth::OnNewPreset()
{
    if (m_pPresetMgr == nullptr)
        return E_UNEXPECTED;
    CString name;
    m_pPresetMgr->GetPresetName(m_pPresetMgr->GetCurrentPresetIndex(), &name, nullptr);
    if (m_pPreset != nullptr)
        static_cast<CNWToggleControl*>(m_pPreset)->SetCaption(name);
    return 0;
}

// ---- the faders ----

HRESULT CControlGroupSynth::CreateParamControls()
{
    CTrack* pMaster = GetMaster();
    if (pMaster == nullptr)
        return E_UNEXPECTED;
    LONG lSetting = kDefaultSynthControls;
    if (CAppConfig* pConfig = GetAppConfig())
        lSetting = pConfig->GetNumSynthControls();
    // The setting is forced into 0 to 64: 100 gives 64 and -5 gives 0. Without a configuration 8
    // is used.
    return CreateParamSliders(pMaster, std::clamp<LONG>(lSetting, 0, kMaxSynthControls));
}

CControlParamSet* CControlGroupSynth::GetParamOwner()
{
    return GetMaster();
}

void CControlGroupSynth::OnParamContextMenu(CNWControl* pControl, UINT, CMenu* pMenu)
{
    CTrack* pTrack = GetTrack();
    // The parameters are the master's, but the id passed on is the shown track's, so the two
    // differ for a layer.
    if (pTrack != nullptr)
        RunParamMenu(pControl, pMenu, GetMaster(), pTrack->GetId(), TRUE);
}

// ---- the two buttons ----

BOOL CControlGroupSynth::GetToolTipText(CNWControl* pControl, WCHAR* pszBuffer)
{
    if (pszBuffer == nullptr || pControl == nullptr || (pControl != m_pBankPatch && pControl != m_pActiveOutput))
        return CDeviceChainControlGroup::GetToolTipText(pControl, pszBuffer);
    const CString text = LoadResString(pControl == m_pBankPatch ? kIdsBankPatchTip : kIdsActiveOutputTip);
    // One place is kept for the closing zero: a text longer than kToolTipChars - 1 characters is
    // cut there and still ends properly.
    const int n = std::min(text.GetLength(), kToolTipChars - 1);
    for (int i = 0; i < n; ++i)
        pszBuffer[i] = text[i];
    pszBuffer[n] = 0;
    return 1;
}

void CControlGroupSynth::UpdateControl(CNWControl* pControl)
{
    // Other controls, and a null one, go to the base class. The null test must come first, because
    // the two members are null themselves before the controls are made.
    if (pControl == nullptr || (pControl != m_pBankPatch && pControl != m_pActiveOutput))
    {
        CDeviceChainControlGroup::UpdateControl(pControl);
        return;
    }
    const BOOL bSelected = IsSelected();
    CTrack* pMaster = GetMaster();
    ISynthWrap* pSynth = GetSynth();
    const BOOL bInstrument = pMaster != nullptr && pSynth != nullptr && !pMaster->HasNullSynth();
    if (pControl == m_pBankPatch)
    {
        CString text = LoadResString(kIdsSelectBankPatch);
        m_pBankPatch->SetCheck(!bSelected, FALSE);
        if (bInstrument && pSynth->GetSoftSynth() != nullptr)
        {
            CTrack* pTrack = GetTrack();
            // The channel comes from the shown track, because a layer can play another channel of
            // its master's instrument. The master stands in only when there is no shown track.
            const int nChannel = ChannelOf(pTrack != nullptr ? pTrack : pMaster);
            CString bank;
            CString patch;
            // An empty patch name counts like a failed call: the button keeps its general text.
            if (pSynth->FormatChannelPatch(nChannel, &bank, &patch) == S_OK && !patch.IsEmpty())
            {
                text = patch;
                // The interface is asked for only to learn whether the instrument has it, and the
                // reference is given back at once. If it does, the channel number is put before
                // the patch: channel index 2 is shown as 3.
                INivoSoftSynth2* pSynth2 = nullptr;
                if (SUCCEEDED(pSynth->GetSoftSynth()->QueryInterface(IID_INivoSoftSynth2, reinterpret_cast<void**>(&pSynth2))) &&
                    pSynth2 != nullptr)
                {
                    pSynth2->Release();
                    CString prefix;
                    prefix.Format(LoadResString(kIdsChannelPrefix), nChannel + 1);
                    text = prefix + text;
                }
            }
        }
        m_pBankPatch->SetCaption(text);
    }
    else
    {
        m_pActiveOutput->SetCheck(!bSelected, FALSE);
        // Hidden first and shown again only in the branch below, so the button disappears when the
        // instrument is removed or replaced by one with a single output.
        m_pActiveOutput->SetVisible(FALSE);
        if (bInstrument && HasMultipleOutputs())
        {
            const int nSelectedOutput = static_cast<int>(pMaster->GetSelectedOutput());
            CString text;
            // Outputs are counted from 0 inside and from 1 on the button: selected output 0 reads
            // as 1. The same index from 0 is used to ask for the bypass state.
            text.Format(u"%s: %d", LoadResString(kIdsActiveOutput), nSelectedOutput + 1);
            m_pActiveOutput->SetCaption(text);
            m_pActiveOutput->SetState(pMaster->IsInstrumentBypassed(nSelectedOutput) ? 1 : 0);
            m_pActiveOutput->SetVisible(TRUE);
        }
    }
    if (m_pView != nullptr)
        m_pView->InvalidateControl(pControl, nullptr);
}

void CControlGroupSynth::OnControlClicked(CNWControl* pControl, UINT nFlags)
{
    // Both tests check pControl for null because the members can be null too; a null control would
    // otherwise match a button that does not exist and open its menu.
    if (pControl != nullptr && pControl == m_pBankPatch)
        RunPatchMenu();
    else if (pControl != nullptr && pControl == m_pActiveOutput)
        RunOutputMenu();
    else
        CDeviceChainControlGroup::OnControlClicked(pControl, nFlags);
}

void CControlGroupSynth::RunPatchMenu()
{
    CTrack* pTrack = GetTrack();
    if (pTrack == nullptr || m_pBankPatch == nullptr)
        return;
    const int nChannel = ChannelOf(pTrack);
    CMenu menu;
    // The same track and channel are given to the builder and to ApplySynthPatchMenuChoice. They
    // must agree, as the ids mean something only for the menu that was built from them.
    if (!menu.CreatePopupMenu() || FAILED(AppendSynthPatchMenu(&menu, pTrack, nChannel)))
        return;
    const UINT nChoice = TrackMenuAtControl(m_pBankPatch, &menu);
    // 0 means that the menu was closed without a choice. In that case, and when the choice cannot
    // be applied, the document is not marked as modified.
    if (nChoice == 0 || FAILED(ApplySynthPatchMenuChoice(nChoice, pTrack, nChannel)))
        return;
    if (CDocument* pDocument = m_pView->GetDocument())
    {
        pDocument->UpdateAllViews(nullptr, 0x10, nullptr);
        pDocument->SetModifiedFlag(TRUE);
    }
    UpdateControl(m_pBankPatch);
}

void CControlGroupSynth::RunOutputMenu()
{
    CTrack* pMaster = GetMaster();
    if (pMaster == nullptr || pMaster->HasNullSynth() || m_pActiveOutput == nullptr)
        return;
    CMenu menu;
    if (!menu.CreatePopupMenu())
        return;
    // Emptied before each build, so that ids from an earlier menu, perhaps for an instrument with
    // more outputs, cannot be found again.
    m_outputIds.Reset();
    if (pMaster->GetOutputCount() > 1)
    {
        menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(BuildActiveOutputPopup(pMaster, &m_outputIds, kOutputKinds)),
                        LoadResString(kIdsActiveOutput));
        // For a frozen track the bypass popup is greyed while the output popup stays open to use.
        // Both popups become part of the menu and are destroyed with it.
        menu.AppendMenu(MF_POPUP | (pMaster->IsFrozen() ? MF_GRAYED : 0),
                        reinterpret_cast<UINT_PTR>(BuildOutputBypassPopup(pMaster, &m_outputIds, kOutputKinds)),
                        LoadResString(kIdsBypassPopup));
    }
    const UINT nChoice = TrackMenuAtControl(m_pActiveOutput, &menu);
    const CMenuCommandTable::CAction* pAction = m_outputIds.Find(nChoice);
    if (pAction == nullptr)
        return;
    if (pAction->nKind == kOutputSelect)
    {
        // The index is checked against the output count as it is now, after the menu has closed.
        if (pAction->nIndex >= 0 && pAction->nIndex < pMaster->GetOutputCount())
            pMaster->SetSelectedOutput(static_cast<UINT>(pAction->nIndex));
    }
    else if (ApplyOutputBypassChoice(pMaster, kOutputKinds, pAction->nKind, pAction->nIndex))
    {
        if (CDocument* pDocument = m_pView->GetDocument())
            pDocument->SetModifiedFlag(TRUE);
    }
    IViewHost* pHost = ::GetViewHost();
    // Posted and not sent, so the main window handles it after this method has returned and the
    // button below has been refreshed.
    if (CWnd* pMain = pHost != nullptr ? pHost->GetMainWnd() : nullptr)
        pMain->PostMessage(kMsgUpdateViews, kHintOutputs, 0);
    UpdateControl(m_pActiveOutput);
}

/*
 * Carries out the commands of one effect's panel on the effect chain that is active at the moment
 * of the call. Most methods take the same path: from the view to its active chain host, from there
 * to the chain, and through FindEffectIndex to a position that is used at once and not kept.
 * Parameter work goes to the host's owner instead. AttachPresetMgr fills the preset manager that
 * OnNewPreset later reads the preset's name from. Missing hosts or effects are ordinary cases here
 * and end in a neutral result or an error code.
 */
#include "CControlGroupFx.h"

#include "CAppConfig.h"
#include "CChainHost.h"
#include "CClipboard.h"
#include "CControlParamSet.h"
#include "CDeviceChainView.h"
#include "CFxWrap.h"
#include "CMidiDoc.h"
#include "CNWHorizGradientCtrl.h"
#include "CNWToggleControl.h"
#include "CPresetMgr.h"
#include "CTrack.h"
#include "IBus.h"
#include "PopupMenuBuilders.h"
#include "ResStrings.h"
#include "SkinColors.h"

#include <algorithm>

namespace
{
    constexpr int kSkinFxFrame = 132;
    // Used only when there is no configuration object; otherwise the configured number applies,
    // limited by the maximum below.
    constexpr int kDefaultFxControls = 4;
    constexpr int kMaxFxControls = 64;
}

CControlGroupFx::CControlGroupFx(CDeviceChainView* pView, REFCLSID clsid, REFGUID instance, LPCWSTR pszName)
    : CDeviceChainControlGroup(pView, clsid, instance, pszName)
{
    m_crFrame = GetSkinColor(kSkinFxFrame);
}

CChainHost* CControlGroupFx::GetHost()
{
    // Asked anew on each call, so after a change of the active container the panel works against
    // the new container's chain, where its effect may not be found.
    return m_pView != nullptr ? m_pView->GetActiveChainHost() : nullptr;
}

CControlParamSet* CControlGroupFx::GetOwner()
{
    CChainHost* pHost = GetHost();
    return pHost != nullptr ? pHost->GetOwner() : nullptr;
}

// Gives -1 without a host, so an index of 0 or more also proves that the host exists.
int CControlGroupFx::FindEffectIndex()
{
    CChainHost* pHost = GetHost();
    if (pHost == nullptr || m_clsidDevice == GUID_NULL)
        return -1;
    CFxChain* pChain = pHost->GetChain();
    // Class and instance must both match, since one chain may hold several effects of the same
    // class. The null class was turned away above and never matches an entry.
    for (int i = 0; i < pChain->GetEffectCount(); ++i)
        if (pChain->GetEffectClsid(i) == m_clsidDevice && pChain->GetEffectInstanceGuid(i) == m_guidInstance)
            return i;
    return -1;
}

HRESULT CControlGroupFx::DeleteDevice()
{
    CChainHost* pHost = GetHost();
    if (pHost == nullptr)
        return 0;
    const int nIndex = FindEffectIndex();
    // An effect that is no longer in the chain is not an error: nothing is removed and the result
    // is still 1. As HRESULTs, 0 and 1 both pass SUCCEEDED, so a caller must compare the value
    // itself.
    if (nIndex >= 0)
        pHost->RemoveEffect(nIndex);
    return 1;
}

HRESULT CControlGroupFx::CopyDevice()
{
    CChainHost* pHost = GetHost();
    if (pHost == nullptr)
        return 0;
    const int nIndex = FindEffectIndex();
    CMidiDoc* pModel = GetModel();
    CClipboard* pClipboard = pModel != nullptr ? pModel->GetClipboard() : nullptr;
    if (nIndex >= 0 && pClipboard != nullptr)
        pClipboard->CopyAudioEffect(FALSE, pHost->GetChain()->GetEffect(nIndex));
    return 1;
}

HRESULT CControlGroupFx::CutDevice()
{
    CChainHost* pHost = GetHost();
    if (pHost == nullptr)
        return 0;
    const int nIndex = FindEffectIndex();
    CMidiDoc* pModel = GetModel();
    CClipboard* pClipboard = pModel != nullptr ? pModel->GetClipboard() : nullptr;
    // The copy has to come before the removal, because the effect is read from the chain by its
    // index. TRUE marks the cut, where CopyDevice passes FALSE. DeleteDevice then looks the index
    // up again.
    if (nIndex >= 0 && pClipboard != nullptr)
        pClipboard->CopyAudioEffect(TRUE, pHost->GetChain()->GetEffect(nIndex));
    return DeleteDevice();
}

void CControlGroupFx::OnParamContextMenu(CNWControl* pControl, UINT, CMenu* pMenu)
{
    CChainHost* pHost = GetHost();
    if (pHost != nullptr)
        RunParamMenu(pControl, pMenu, GetOwner(), pHost->GetContainerId(), FALSE);
}

void CControlGroupFx::RebindSlider(CNWControl* pControl, DWORD dwHandle, DWORD dwFirst, DWORD dwCount)
{
    RebindParamControl(GetOwner(), pControl, dwHandle, dwFirst, dwCount);
}

BOOL CControlGroupFx::HasPropertyPage()
{
    CChainHost* pHost = GetHost();
    const int nIndex = FindEffectIndex();
    // The host needs no test of its own here, because the index is -1 without one.
    CFxWrap* pWrap = nIndex >= 0 ? pHost->GetChain()->GetEffect(nIndex) : nullptr;
    if (pWrap == nullptr)
        return 0;
    // A wrapper whose plug-in is missing counts as having no page.
    return pWrap->IsMissing() ? 0 : 1;
}

CString CControlGroupFx::BuildPageTitle()
{
    CString title;
    CMidiDoc* pModel = GetModel();
    CChainHost* pHost = GetHost();
    const int nIndex = FindEffectIndex();
    if (pModel == nullptr || pHost == nullptr || nIndex < 0)
        return title;
    const short nId = pModel->GetActiveContainerId();
    CTrack* pTrack = nullptr;
    IBus* pBus = nullptr;
    if (SUCCEEDED(pModel->GetTrack(nId, &pTrack)) && pTrack != nullptr)
    {
        // A layer is titled with its master track's name; if there is no master it keeps its own.
        if (CTrack* pMaster = pTrack->GetMasterTrack(); pTrack->IsLayer() && pMaster != nullptr)
            pTrack = pMaster;
        title = pTrack->GetName();
        // An unnamed track gets the resource text with its number counted from 1: master index 0
        // shows as 1.
        if (title.IsEmpty())
            title.Format(LoadResString(kIdsTrackId), pTrack->GetMasterIndex() + 1);
    }
    else if ((SUCCEEDED(pModel->GetAuxBus(nId, &pBus)) && pBus != nullptr) ||
             (pModel->IsMainBusId(nId) && SUCCEEDED(pModel->GetMainBus(&pBus)) && pBus != nullptr))
    {
        // For a bus the name is read from its parameter set; without a set the title starts
        // directly with the separator.
        if (CControlParamSet* pSet = pBus->GetParamSet())
            title = pSet->GetName();
    }
    CFxChain* pChain = pHost->GetChain();
    CFxWrap* pWrap = pChain->GetEffect(nIndex);
    title += u" : ";
    if (pWrap != nullptr)
        title += pWrap->GetDisplayName();
    // Counts the effects of the same class that come earlier in the chain. For Gain, EQ, Gain the
    // second Gain has index 2 and one predecessor, so the title ends in " : 2".
    int nSameClass = 0;
    for (int i = 0; i < nIndex; ++i)
        nSameClass += pChain->GetEffectClsid(i) == m_clsidDevice ? 1 : 0;
    CString number;
    number.Format(u" : %d", nSameClass + 1);
    return title + number;
}

HRESULT CControlGroupFx::ShowPropertyPage()
{
    CChainHost* pHost = GetHost();
    const int nIndex = FindEffectIndex();
    if (m_pView == nullptr || pHost == nullptr || nIndex < 0 || pHost->GetChain()->GetEffect(nIndex) == nullptr ||
        GetModel() == nullptr)
        return E_FAIL;
    const CString title = BuildPageTitle();
    // Any success code of the host becomes 0 and any failure becomes E_FAIL, so the host's own
    // error code does not reach the caller.
    return SUCCEEDED(pHost->ShowEffectProperties(nIndex, m_pView->GetSafeHwnd(), title)) ? 0 : E_FAIL;
}

HRESULT CControlGroupFx::ToggleBypass()
{
    CChainHost* pHost = GetHost();
    const int nIndex = FindEffectIndex();
    if (pHost == nullptr || nIndex < 0)
        return E_FAIL;
    CFxChain* pChain = pHost->GetChain();
    const HRESULT hr = pChain->SetEffectBypass(nIndex, pChain->IsEffectBypassed(nIndex) ? FALSE : TRUE);
    // On failure the bypass control is not refreshed, since the chain refused the change.
    if (FAILED(hr))
        return hr;
    if (m_pBypass != nullptr)
        UpdateControl(m_pBypass);
    return 0;
}

BOOL CControlGroupFx::IsBypassed()
{
    CChainHost* pHost = GetHost();
    const int nIndex = FindEffectIndex();
    return pHost != nullptr && nIndex >= 0 ? pHost->GetChain()->IsEffectBypassed(nIndex) : 0;
}

BOOL CControlGroupFx::IsExpanded()
{
    CChainHost* pHost = GetHost();
    const int nIndex = FindEffectIndex();
    // Any stored value other than 0 reads as expanded; without a host or effect the panel counts
    // as collapsed.
    return pHost != nullptr && nIndex >= 0 ? (pHost->GetChain()->GetEffectUserValue(nIndex) != 0 ? 1 : 0) : 0;
}

void CControlGroupFx::SetExpanded(BOOL bExpanded)
{
    CChainHost* pHost = GetHost();
    const int nIndex = FindEffectIndex();
    // Only the exact value 1 is stored as expanded; any other argument stores 0.
    if (pHost != nullptr && nIndex >= 0)
        pHost->GetChain()->SetEffectUserValue(nIndex, bExpanded == 1 ? 1 : 0);
}

HRESULT CControlGroupFx::CreateParamControls()
{
    if (m_pView == nullptr || GetHost() == nullptr)
        return 1;
    LONG lSetting = kDefaultFxControls;
    if (CAppConfig* pConfig = GetAppConfig())
        lSetting = pConfig->GetNumFxControls();
    // The setting is forced into 0 to 64 before sliders are made: 100 gives 64 and -1 gives 0,
    // which asks for no sliders.
    return CreateParamSliders(GetOwner(), std::clamp<LONG>(lSetting, 0, kMaxFxControls));
}

HRESULT CControlGroupFx::AttachPresetMgr()
{
    CChainHost* pHost = GetHost();
    const int nIndex = FindEffectIndex();
    if (pHost == nullptr || nIndex < 0)
        return 1;
    // The leading :: selects the global function rather than a member of that name. If the effect
    // isn't found, the method returns 1 above and leaves m_pPresetMgr as it was.
    return ::GetPresetMgr(this, pHost->GetChain()->GetEffect(nIndex), &m_pPresetMgr);
}

HRESULT CControlGroupFx::OnNewPreset()
{
    CChainHost* pHost = GetHost();
    if (m_pView == nullptr || pHost == nullptr)
        return E_UNEXPECTED;
    const int nIndex = FindEffectIndex();
    // The owner's parameters are refreshed from the effect's filter first, so that RecalcControls
    // at the end works with the new preset's values.
    if (CControlParamSet* pOwner = pHost->GetOwner(); pOwner != nullptr && nIndex >= 0)
        pOwner->RefreshPlugInParams(m_clsidDevice, m_guidInstance, pHost->GetChain()->GetEffectFilter(nIndex));
    // The document is marked modified even if there turns out to be no preset manager; only the
    // caption and the recalculation depend on one.
    if (CDocument* pDocument = m_pView->GetDocument())
        pDocument->SetModifiedFlag(TRUE);
    if (m_pPresetMgr == nullptr)
        return E_UNEXPECTED;
    CString name;
    m_pPresetMgr->GetPresetName(m_pPresetMgr->GetCurrentPresetIndex(), &name, nullptr);
    // The cast is unchecked, so m_pPreset must point to a toggle control.
    if (m_pPreset != nullptr)
        static_cast<CNWToggleControl*>(m_pPreset)->SetCaption(name);
    m_pView->RecalcControls();
    return 0;
}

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
    constexpr int kBmpSlider = 17003;
    constexpr int kSliderEdge = 7;
    constexpr UINT kIdsTrackId = 16423;
    constexpr int kParamEditSource = 1;
    constexpr int kDefaultFxControls = 4;
    constexpr int kMaxFxControls = 64;
    constexpr UINT kCmdLearn = 1;
    constexpr UINT kCmdLatch = 2;
    constexpr UINT kIdsRemoteControl = 16501;
    constexpr UINT kIdsLatch = 16841;
    constexpr UINT kIdsAssigned = 16651;
}

CControlGroupFx::CControlGroupFx(CDeviceChainView* pView, REFCLSID clsid, REFGUID instance, LPCWSTR pszName)
    : CDeviceChainControlGroup(pView, clsid, instance, pszName)
{
    m_crFrame = GetSkinColor(kSkinFxFrame);
}

CChainHost* CControlGroupFx::GetHost()
{
    return m_pView != nullptr ? m_pView->GetActiveChainHost() : nullptr;
}

CControlParamSet* CControlGroupFx::GetOwner()
{
    CChainHost* pHost = GetHost();
    return pHost != nullptr ? pHost->GetOwner() : nullptr;
}

int CControlGroupFx::FindEffectIndex()
{
    CChainHost* pHost = GetHost();
    if (pHost == nullptr || m_clsidDevice == GUID_NULL)
        return -1;
    CFxChain* pChain = pHost->GetChain();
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
    CMidiDoc* pModel = CMidiDoc::GetOpenDocument();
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
    CMidiDoc* pModel = CMidiDoc::GetOpenDocument();
    CClipboard* pClipboard = pModel != nullptr ? pModel->GetClipboard() : nullptr;
    if (nIndex >= 0 && pClipboard != nullptr)
        pClipboard->CopyAudioEffect(TRUE, pHost->GetChain()->GetEffect(nIndex));
    return DeleteDevice();
}

void CControlGroupFx::OnParamContextMenu(CNWControl* pControl, UINT, CMenu* pMenu)
{
    CChainHost* pHost = GetHost();
    CControlParamSet* pOwner = GetOwner();
    CMidiDoc* pModel = CMidiDoc::GetOpenDocument();
    if (pControl == nullptr || pMenu == nullptr || pHost == nullptr || pOwner == nullptr || pModel == nullptr ||
        pControl->GetUserId() == -1 || !PtInRect(&m_rect, pControl->GetRect().TopLeft()))
        return;
    const DWORD dwHandle = static_cast<DWORD>(pControl->GetUserId());
    const short nContainer = pHost->GetContainerId();
    if (nContainer == -1)
        return;
    CString label;
    pOwner->GetParamLabel(dwHandle, &label);
    pMenu->AppendMenu(MF_STRING, kCmdLearn, LoadResString(kIdsRemoteControl));
    UINT nHighest = kCmdLearn;
    CString targetName;
    if (SUCCEEDED(pModel->GetEditTarget(nContainer, nullptr, &targetName)))
    {
        CString latch;
        latch.Format(LoadResString(kIdsLatch), label.GetString(), targetName.GetString());
        pMenu->AppendMenu(MF_STRING, kCmdLatch, latch);
        nHighest = kCmdLatch;
    }
    pMenu->AppendMenu(MF_SEPARATOR);

    // The choice of parameter: the assigned ones in "Assigned" (this slider's checked), the
    // others after the separator; ids handle + highest + 1.
    DWORD dwFirst = 0;
    DWORD dwCount = 0;
    GUID clsid = GUID_NULL;
    GUID instance = GUID_NULL;
    if (FAILED(pOwner->GetParamIdentity(dwHandle, nullptr, &clsid, &instance)))
        return;
    m_clsidDevice = clsid;
    m_guidInstance = instance;
    std::vector<CControlParamSet::CSourceId> sources;
    pOwner->ListSources(&sources, nullptr);
    const CControlParamSet::CSourceId self{m_clsidDevice, m_guidInstance};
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
        std::vector<int> otherIds;
        std::vector<CString> otherNames;
        const UINT nBase = nHighest + 1;
        for (size_t j = 0; j < handles.size(); ++j)
        {
            const DWORD dwRelative = handles[j] - dwFirst;
            const bool bAssigned = choice.empty() ? dwRelative < m_paramControls.size()
                                                  : std::find(choice.begin(), choice.end(), dwRelative) != choice.end();
            const UINT nId = static_cast<UINT>(handles[j]) + nBase;
            if (bAssigned)
                assigned.AppendMenu(MF_STRING | (handles[j] == dwHandle ? MF_CHECKED : MF_GRAYED), nId, labels[j]);
            else
            {
                otherIds.push_back(static_cast<int>(handles[j]));
                otherNames.push_back(labels[j]);
            }
        }
        pMenu->AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(assigned.Detach()), LoadResString(kIdsAssigned));
        pMenu->AppendMenu(MF_SEPARATOR);
        AppendMenuItemsGrouped(pMenu, otherIds, otherNames, static_cast<int>(nBase));
    }

    const UINT nCommand = TrackMenuAtControl(pControl, pMenu);
    if (nCommand == 0)
        return;
    if (nCommand == kCmdLearn)
    {
        pOwner->QuickAssign(m_clsidDevice, m_guidInstance, dwHandle);
        return;
    }
    if (nCommand == kCmdLatch && nHighest == kCmdLatch)
    {
        float fValue = static_cast<float>(pControl->GetValue());
        pModel->SetAutomationValues(nContainer, {dwHandle}, {fValue});
        return;
    }
    if (!bFound || nCommand <= nHighest)
        return;
    RebindSlider(pControl, nCommand - nHighest - 1, dwFirst, dwCount);
}

void CControlGroupFx::RebindSlider(CNWControl* pControl, DWORD dwHandle, DWORD dwFirst, DWORD dwCount)
{
    CControlParamSet* pOwner = GetOwner();
    if (pOwner == nullptr || m_pView == nullptr)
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
    // The new choice: every slider of this plug-in on the view, in the site's order.
    std::vector<DWORD> choice;
    for (CNWControl* pOther : m_pView->GetControls())
    {
        const int nId = pOther->GetUserId();
        if (IsParamControl(pOther) && nId >= static_cast<int>(dwFirst) && nId < static_cast<int>(dwFirst + dwCount))
            choice.push_back(static_cast<DWORD>(nId) - dwFirst);
    }
    if (choice.empty())
        return;
    pOwner->SetClassAssignments(CControlParamSet::CSourceId{m_clsidDevice, m_guidInstance}, choice);
    if (CDocument* pDocument = m_pView->GetDocument())
    {
        pDocument->UpdateAllViews(nullptr, 0x10, nullptr);
        pDocument->SetModifiedFlag(TRUE);
    }
}

void CControlGroupFx::OnParamBeginEdit(CNWControl* pControl)
{
    CControlParamSet* pOwner = GetOwner();
    if (pOwner != nullptr && IsParamControl(pControl))
        pOwner->BeginParamEdit(static_cast<DWORD>(pControl->GetUserId()), kParamEditSource);
}

void CControlGroupFx::OnParamChange(CNWControl* pControl)
{
    CControlParamSet* pOwner = GetOwner();
    if (pOwner != nullptr && IsParamControl(pControl))
        pOwner->ApplyNormalizedValue(static_cast<DWORD>(pControl->GetUserId()), pControl->GetValue());
}

void CControlGroupFx::OnParamEndEdit(CNWControl* pControl)
{
    CControlParamSet* pOwner = GetOwner();
    if (pOwner != nullptr && IsParamControl(pControl))
        pOwner->EndParamEdit(static_cast<DWORD>(pControl->GetUserId()), kParamEditSource);
}

BOOL CControlGroupFx::HasPropertyPage()
{
    CChainHost* pHost = GetHost();
    const int nIndex = FindEffectIndex();
    CFxWrap* pWrap = nIndex >= 0 ? pHost->GetChain()->GetEffect(nIndex) : nullptr;
    if (pWrap == nullptr)
        return 0;
    return pWrap->IsMissing() ? 0 : 1;
}

CString CControlGroupFx::BuildPageTitle()
{
    CString title;
    CMidiDoc* pModel = CMidiDoc::GetOpenDocument();
    CChainHost* pHost = GetHost();
    const int nIndex = FindEffectIndex();
    if (pModel == nullptr || pHost == nullptr || nIndex < 0)
        return title;
    const short nId = pModel->GetActiveContainerId();
    CTrack* pTrack = nullptr;
    IBus* pBus = nullptr;
    if (SUCCEEDED(pModel->GetTrack(nId, &pTrack)) && pTrack != nullptr)
    {
        if (CTrack* pMaster = pTrack->GetMasterTrack(); pTrack->IsLayer() && pMaster != nullptr)
            pTrack = pMaster;
        title = pTrack->GetName();
        if (title.IsEmpty())
            title.Format(LoadResString(kIdsTrackId), pTrack->GetMasterIndex() + 1);
    }
    else if ((SUCCEEDED(pModel->GetAuxBus(nId, &pBus)) && pBus != nullptr) ||
             (pModel->IsMainBusId(nId) && SUCCEEDED(pModel->GetMainBus(&pBus)) && pBus != nullptr))
    {
        if (CControlParamSet* pSet = pBus->GetParamSet())
            title = pSet->GetName();
    }
    CFxChain* pChain = pHost->GetChain();
    CFxWrap* pWrap = pChain->GetEffect(nIndex);
    title += u" : ";
    if (pWrap != nullptr)
        title += pWrap->GetDisplayName();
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
        CMidiDoc::GetOpenDocument() == nullptr)
        return E_FAIL;
    const CString title = BuildPageTitle();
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
    return pHost != nullptr && nIndex >= 0 ? (pHost->GetChain()->GetEffectUserValue(nIndex) != 0 ? 1 : 0) : 0;
}

void CControlGroupFx::SetExpanded(BOOL bExpanded)
{
    CChainHost* pHost = GetHost();
    const int nIndex = FindEffectIndex();
    if (pHost != nullptr && nIndex >= 0)
        pHost->GetChain()->SetEffectUserValue(nIndex, bExpanded == 1 ? 1 : 0);
}

HRESULT CControlGroupFx::CreateParamControls()
{
    if (m_pView == nullptr || GetHost() == nullptr)
        return 1;
    CControlParamSet* pOwner = GetOwner();
    if (pOwner == nullptr)
        return E_UNEXPECTED;
    DWORD range[2] = {0, 0};
    if (pOwner->ListSourceParams(m_clsidDevice, m_guidInstance, nullptr, nullptr, range) != S_OK || range[1] == 0)
        return 0;
    const DWORD dwFirst = range[0];
    const DWORD dwCount = range[1];
    std::vector<DWORD> choice;
    pOwner->GetClassAssignments(CControlParamSet::CSourceId{m_clsidDevice, m_guidInstance}, &choice);

    LONG lSetting = kDefaultFxControls;
    if (CAppConfig* pConfig = GetAppConfig())
        lSetting = pConfig->GetNumFxControls();
    lSetting = std::clamp<LONG>(lSetting, 0, kMaxFxControls);
    const int n = std::min<int>(static_cast<int>(lSetting), static_cast<int>(dwCount));
    for (int i = 0; i < n; ++i)
    {
        DWORD dwHandle = dwFirst + static_cast<DWORD>(i);
        if (static_cast<size_t>(i) < choice.size() && choice[static_cast<size_t>(i)] < dwCount)
            dwHandle = dwFirst + choice[static_cast<size_t>(i)];
        auto* pSlider = new CNWHorizGradientCtrl(m_pView, kBmpSlider, kSliderEdge, 0);
        m_pView->AddControl(pSlider, TRUE, FALSE);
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
        pSlider->SetFillColor(GetSkinColor(175));
        pSlider->SetVisible(FALSE);
        m_paramControls.push_back(pSlider);
    }
    return 0;
}

HRESULT CControlGroupFx::AttachPresetMgr()
{
    CChainHost* pHost = GetHost();
    const int nIndex = FindEffectIndex();
    if (pHost == nullptr || nIndex < 0)
        return 1;
    return ::GetPresetMgr(this, pHost->GetChain()->GetEffect(nIndex), &m_pPresetMgr);
}

HRESULT CControlGroupFx::OnNewPreset()
{
    CChainHost* pHost = GetHost();
    if (m_pView == nullptr || pHost == nullptr)
        return E_UNEXPECTED;
    const int nIndex = FindEffectIndex();
    if (CControlParamSet* pOwner = pHost->GetOwner(); pOwner != nullptr && nIndex >= 0)
        pOwner->RefreshPlugInParams(m_clsidDevice, m_guidInstance, pHost->GetChain()->GetEffectFilter(nIndex));
    if (CDocument* pDocument = m_pView->GetDocument())
        pDocument->SetModifiedFlag(TRUE);
    if (m_pPresetMgr == nullptr)
        return E_UNEXPECTED;
    CString name;
    m_pPresetMgr->GetPresetName(m_pPresetMgr->GetCurrentPresetIndex(), &name, nullptr);
    if (m_pPreset != nullptr)
        static_cast<CNWToggleControl*>(m_pPreset)->SetCaption(name);
    m_pView->RecalcControls();
    return 0;
}

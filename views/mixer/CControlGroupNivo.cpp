/*
 * Gives one MIDI effect its panel by working on the effect's wrapper in the active track's chain.
 * Nothing about the effect is cached but its class and instance: FindPlugInIndex turns that pair
 * into a position, FindWrap turns the position into a wrapper, and the operations start from one
 * of the two. An effect that has left the chain therefore shows up as -1 or null and ends the
 * operation early. BuildPageTitle supplies the window title that ShowPropertyPage hands to the
 * chain.
 */
#include "CControlGroupNivo.h"

#include "CClipboard.h"
#include "CDeviceChainView.h"
#include "CMidiDoc.h"
#include "CNWMultiBtn.h"
#include "CNivoChain.h"
#include "CNivoFilterWrap.h"
#include "CPresetMgr.h"
#include "CTrack.h"
#include "ResStrings.h"
#include "SkinColors.h"

namespace
{
    constexpr int kSkinNivoFrame = 130;
    constexpr UINT kBmpNivoTitle = 17166;
    constexpr UINT kBmpNivoSettings = 17158;
    constexpr UINT kBmpNivoPage = 17164;
}

CControlGroupNivo::CControlGroupNivo(CDeviceChainView* pView, REFCLSID clsid, REFGUID instance, LPCWSTR pszName)
    : CDeviceChainControlGroup(pView, clsid, instance, pszName)
{
    m_crFrame = GetSkinColor(kSkinNivoFrame);
    LoadTitleBitmap(kBmpNivoTitle);
}

HRESULT CControlGroupNivo::CreateControls()
{
    const HRESULT hr = CDeviceChainControlGroup::CreateControls();
    // The pictures go on after the base call, which is what fills m_pSettings and m_pPage. The
    // cast gives null when a button was not made, and its picture is then skipped.
    if (auto* pSettings = dynamic_cast<CNWMultiBtn*>(m_pSettings))
        pSettings->SetBitmap(kBmpNivoSettings, 9, 1, 0);
    if (auto* pPage = dynamic_cast<CNWMultiBtn*>(m_pPage))
        pPage->SetBitmap(kBmpNivoPage, 1, 1, 0);
    return hr;
}

CNivoChain* CControlGroupNivo::GetChain()
{
    CTrack* pTrack = m_pView != nullptr ? m_pView->GetActiveTrack() : nullptr;
    // A missing view, a missing track and a chain of another type all come out as null, so callers
    // need one test.
    return pTrack != nullptr ? dynamic_cast<CNivoChain*>(pTrack->GetNivoChain()) : nullptr;
}

int CControlGroupNivo::FindPlugInIndex()
{
    CNivoChain* pChain = GetChain();
    if (pChain == nullptr || m_clsidDevice == GUID_NULL)
        return -1;
    // Class and instance must both match. A chain may hold the same effect twice, and the class
    // alone would find the first of them for both panels.
    for (int i = 0; i < pChain->GetPlugInCount(); ++i)
        if (pChain->GetPlugInClassId(i) == m_clsidDevice && pChain->GetPlugInInstanceId(i) == m_guidInstance)
            return i;
    return -1;
}

CNivoFilterWrap* CControlGroupNivo::FindWrap()
{
    const int nIndex = FindPlugInIndex();
    // GetChain needs no null test here: an index of 0 or more was found by walking that same
    // chain.
    return nIndex >= 0 ? GetChain()->GetPlugIn(nIndex) : nullptr;
}

HRESULT CControlGroupNivo::DeleteDevice()
{
    const int nIndex = FindPlugInIndex();
    // Only an effect the view shows a panel for.
    if (nIndex < 0 || m_pView == nullptr || nIndex >= static_cast<int>(m_pView->GetMidiEffectPanels().size()))
        return 0;
    return GetChain()->RemovePlugIn(nIndex) == S_OK ? 1 : 0;
}

HRESULT CControlGroupNivo::CopyDevice()
{
    CNivoFilterWrap* pWrap = FindWrap();
    CMidiDoc* pModel = GetModel();
    CClipboard* pClipboard = pModel != nullptr ? pModel->GetClipboard() : nullptr;
    if (pWrap == nullptr || pClipboard == nullptr)
        return 0;
    return SUCCEEDED(pClipboard->CopyMidiEffect(FALSE, pWrap)) ? 1 : 0;
}

HRESULT CControlGroupNivo::CutDevice()
{
    CNivoFilterWrap* pWrap = FindWrap();
    CMidiDoc* pModel = GetModel();
    CClipboard* pClipboard = pModel != nullptr ? pModel->GetClipboard() : nullptr;
    // The copy must succeed before the effect is removed. When it fails, the effect stays in the
    // chain and the result is 0.
    if (pWrap == nullptr || pClipboard == nullptr || FAILED(pClipboard->CopyMidiEffect(TRUE, pWrap)))
        return 0;
    return DeleteDevice();
}

BOOL CControlGroupNivo::HasPropertyPage()
{
    CNivoFilterWrap* pWrap = FindWrap();
    return pWrap != nullptr && !pWrap->IsMissing() ? 1 : 0;
}

CString CControlGroupNivo::BuildPageTitle()
{
    CString title;
    CMidiDoc* pModel = GetModel();
    CTrack* pTrack = m_pView != nullptr ? m_pView->GetActiveTrack() : nullptr;
    const int nIndex = FindPlugInIndex();
    if (pModel == nullptr || pTrack == nullptr || nIndex < 0)
        return title;
    // A layer is introduced by its master's number, counted from 1: a master index of 2 puts 3
    // into the text, then a comma, then the layer's own name.
    if (CTrack* pMaster = pTrack->GetMasterTrack(); pTrack->IsLayer() && pMaster != nullptr)
    {
        title.Format(LoadResString(kIdsTrackId), pMaster->GetMasterIndex() + 1);
        title += u", ";
    }
    if (!pTrack->GetName().IsEmpty())
        title += pTrack->GetName();
    else
    {
        // A layer has no number of its own: it keeps its master's.
        CTrack* pActive = nullptr;
        if (!pTrack->IsLayer() && SUCCEEDED(pModel->GetTrack(pModel->GetActiveContainerId(), &pActive)) && pActive)
            title.Format(LoadResString(kIdsTrackId), pTrack->GetMasterIndex() + 1);
    }
    CNivoChain* pChain = GetChain();
    title += u" : ";
    if (CNivoFilterWrap* pWrap = pChain->GetPlugIn(nIndex))
        title += pWrap->GetDisplayName();
    int nSameClass = 0;
    // Counts the effects of this class that stand before this one. With classes A, B, A and nIndex
    // 2 the count is 1, so the title ends in " : 2".
    for (int i = 0; i < nIndex; ++i)
        nSameClass += pChain->GetPlugInClassId(i) == m_clsidDevice ? 1 : 0;
    CString number;
    number.Format(u" : %d", nSameClass + 1);
    return title + number;
}

HRESULT CControlGroupNivo::ShowPropertyPage()
{
    const int nIndex = FindPlugInIndex();
    if (GetModel() == nullptr || nIndex < 0 || GetChain()->GetPlugIn(nIndex) == nullptr)
        return E_FAIL;
    const CString title = BuildPageTitle();
    // Every success code of the chain becomes S_OK and every failure E_FAIL, so callers see two
    // results.
    return SUCCEEDED(GetChain()->ShowPlugInPage(nIndex, title)) ? S_OK : E_FAIL;
}

BOOL CControlGroupNivo::IsExpanded()
{
    CNivoFilterWrap* pWrap = FindWrap();
    return pWrap != nullptr ? static_cast<BOOL>(pWrap->GetUserValue()) : 0;
}

void CControlGroupNivo::SetExpanded(BOOL bExpanded)
{
    if (CNivoFilterWrap* pWrap = FindWrap())
        pWrap->SetUserValue(bExpanded);
}

HRESULT CControlGroupNivo::AttachPresetMgr()
{
    CNivoFilterWrap* pWrap = FindWrap();
    if (pWrap == nullptr)
        return E_FAIL;
    return ::GetPresetMgr(this, pWrap, &m_pPresetMgr);
}

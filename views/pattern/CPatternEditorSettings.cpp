// The pattern editor's settings blocks: the window's (CPatternEditorSplitter) and the grid
// view's (CPatternEditorView).

#include "CPatternEditorControlsSettings.h"
#include "CPatternEditorSplitter.h"
#include "CPatternEditorView.h"

#include "CPSEQControlsView.h"
#include "CPSEQControlsView2.h"
#include "CPattern.h"

#include <cmath>

namespace
{
// {933096C5-0620-46EE-A5EC-C9BDCEE99AE6}
constexpr GUID kSplitterId = {0x933096C5, 0x0620, 0x46EE, {0xA5, 0xEC, 0xC9, 0xBD, 0xCE, 0xE9, 0x9A, 0xE6}};
// {208E80AC-E70D-4718-9160-AF56F6D7E616}
constexpr GUID kGridViewId = {0x208E80AC, 0xE70D, 0x4718, {0x91, 0x60, 0xAF, 0x56, 0xF6, 0xD7, 0xE6, 0x16}};
// Version 2 blocks end with the snap switch, the grid kind and three reserved values; Load also
// takes version 1, which lacks them.
constexpr LONG kSplitterVersion = 2;

// Lane kind 4 takes parameters 0..129, kind 5 the slice values 512..514, kinds 1..3 any
// parameter id.
bool LaneFits(LONG lKind, LONG lParam)
{
    if (lKind == 4)
        return lParam >= 0 && lParam <= 129;
    if (lKind == 5)
        return lParam >= 512 && lParam <= 514;
    // For kinds 1 to 3 the parameter is not checked; any other kind is refused.
    return lKind >= 1 && lKind <= 3;
}
}

// ---- The grid view's block ----

HRESULT CPatternEditorView::Save(CPersistArchive* pArchive, int)
{
    if (!pArchive)
        return E_POINTER;
    // Identifier, two reserved zeros, parameter, then kind: Load reads the same order, so a change
    // here needs the same change there.
    GUID id = kGridViewId;
    LONG lReserved1 = 0;
    LONG lReserved2 = 0;
    LONG lParam = GetLaneParamType();
    LONG lKind = GetLaneParamKind();
    HRESULT hr;
    if (FAILED(hr = pArchive->Serialize(id)) || FAILED(hr = pArchive->Serialize(lReserved1)) ||
        FAILED(hr = pArchive->Serialize(lReserved2)) || FAILED(hr = pArchive->Serialize(lParam)) ||
        FAILED(hr = pArchive->Serialize(lKind)))
        return hr;
    return S_OK;
}

HRESULT CPatternEditorView::Load(int, CPersistArchive* pArchive, int)
{
    if (!pArchive)
        return E_POINTER;
    HRESULT hr = ReadBlockId(pArchive, kGridViewId);
    if (FAILED(hr))
        return hr;
    LONG lReserved1 = 0;
    LONG lReserved2 = 0;
    LONG lParam = 0;
    LONG lKind = 0;
    if (FAILED(hr = pArchive->Serialize(lReserved1)) || FAILED(hr = pArchive->Serialize(lReserved2)) ||
        FAILED(hr = pArchive->Serialize(lParam)) || FAILED(hr = pArchive->Serialize(lKind)))
        return hr;
    // Fetched after all fields are read. With no pattern, or a lane that does not fit, the values
    // are dropped and the load still succeeds with the stream behind the block.
    CPattern* pPattern = nullptr;
    GetPattern(&pPattern);
    // A lane already as loaded is left alone, so that a pattern keeps no lane entry it did not
    // have (and a project opened and saved keeps its bytes).
    if (pPattern && LaneFits(lKind, lParam))
    {
        if (lParam != GetLaneParamType())
            SetLaneParam(lParam);
        SetLaneKind(lKind, FALSE);
    }
    return S_OK;
}

// ---- The window's block ----

HRESULT CPatternEditorSplitter::Save(CPersistArchive* pArchive, int nFlags)
{
    if (!pArchive)
        return E_POINTER;
    CPatternEditorView* pView = GetEditorView();
    // Checked before the first write, so a missing view leaves nothing half written. The second
    // strip may be missing; its settings block copes with null.
    if (!pView || !GetControlsView())
        return E_FAIL;
    GUID id = kSplitterId;
    LONG lVersion = kSplitterVersion;
    double dZoom = m_hMgr.GetZoom();
    LONG lOrigin = m_hMgr.GetPosition();
    LONG lTop = m_vMgr.GetTop();
    HRESULT hr;
    if (FAILED(hr = pArchive->Serialize(id)) || FAILED(hr = pArchive->Serialize(lVersion)) ||
        FAILED(hr = pArchive->Serialize(dZoom)) || FAILED(hr = pArchive->Serialize(lOrigin)) ||
        FAILED(hr = pArchive->Serialize(lTop)))
        return hr;
    // The grid view's and the strips' blocks are nested here, each with its own identifier,
    // between the window's position fields and its snap fields. Load must call them at the same
    // point.
    if (FAILED(hr = pView->Save(pArchive, nFlags)))
        return hr;
    CPatternEditorControlsSettings strips(GetControlsView(), GetControlsView2());
    if (FAILED(hr = strips.Save(pArchive, nFlags)))
        return hr;
    LONG lSnapOn = m_noteSnapper.IsSnapOn() ? 1 : 0;
    LONG lGrid = m_noteSnapper.GetKind();
    LONG lReserved[3] = {0, 0, 0};
    if (FAILED(hr = pArchive->Serialize(lSnapOn)) || FAILED(hr = pArchive->Serialize(lGrid)) ||
        FAILED(hr = pArchive->Serialize(lReserved)))
        return hr;
    return S_OK;
}

HRESULT CPatternEditorSplitter::Load(int nVersion, CPersistArchive* pArchive, int nFlags)
{
    if (!pArchive)
        return E_POINTER;
    HRESULT hr = ReadBlockId(pArchive, kSplitterId);
    if (FAILED(hr))
        return hr;
    LONG lVersion = 0;
    if (FAILED(hr = pArchive->Serialize(lVersion)))
        return hr;
    // Nothing after the version is read or applied for such a block.
    if (lVersion < 1)
        return S_OK;
    CPatternEditorView* pView = GetEditorView();
    if (!pView || !GetControlsView())
        return E_FAIL;
    double dZoom = 0;
    LONG lOrigin = 0;
    LONG lTop = 0;
    if (FAILED(hr = pArchive->Serialize(dZoom)) || FAILED(hr = pArchive->Serialize(lOrigin)) ||
        FAILED(hr = pArchive->Serialize(lTop)))
        return hr;
    // The nested blocks apply their own values as they load; the window's values wait in locals
    // until the end.
    if (FAILED(hr = pView->Load(nVersion, pArchive, nFlags)))
        return hr;
    CPatternEditorControlsSettings strips(GetControlsView(), GetControlsView2());
    if (FAILED(hr = strips.Load(nVersion, pArchive, nFlags)))
        return hr;
    // These stay -1 for a version 1 block, whose snapper settings are left as they are.
    LONG lSnapOn = -1;
    LONG lGrid = -1;
    if (lVersion >= 2)
    {
        LONG lReserved[3] = {0, 0, 0};
        if (FAILED(hr = pArchive->Serialize(lSnapOn)) || FAILED(hr = pArchive->Serialize(lGrid)) ||
            FAILED(hr = pArchive->Serialize(lReserved)))
            return hr;
    }
    // The whole block was read: its checked values apply.
    if (std::isfinite(dZoom) && dZoom > 0)
        m_hMgr.SetZoom(dZoom);
    m_hMgr.SetPosition(lOrigin < 0 ? 0 : lOrigin);
    // Held to 0..127: a stored 200 becomes 127 and -5 becomes 0.
    m_vMgr.SetTop(lTop < 0 ? 0 : lTop > 127 ? 127 : lTop);
    if (lVersion >= 2)
    {
        // Only 1, the value Save writes for on, switches snapping on.
        m_noteSnapper.SetSnapOn(lSnapOn == 1);
        if (lGrid >= 0 && lGrid < CTimeGrid::kKindCount)
        {
            // The switch is put back after SetGrid, so choosing the grid cannot change it: a block
            // with snap 0 and a valid grid ends with that grid and snapping still off.
            const BOOL bOn = m_noteSnapper.IsSnapOn();
            m_noteSnapper.SetGrid(lGrid);
            m_noteSnapper.SetSnapOn(bOn);
        }
    }
    pView->KeepLoadedView();
    // Settings may be loaded while the view has no window; there is nothing to repaint then.
    if (pView->GetSafeHwnd())
        pView->Invalidate(FALSE);
    return S_OK;
}

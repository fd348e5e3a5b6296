/*
 * Reads and writes the frame's layout chunk as a series of versioned parts, with PersistData
 * serving both directions: the archive decides whether a part is saved or loaded. A save takes
 * fresh values from the frame where it can, and a load stores them in members and pushes them to
 * the frame, so the object also works with no frame. The dock state takes two steps on load: part
 * 6 parks it in a holder shared by the whole program, and part 7 applies it and empties the
 * holder, so 7 has to follow 6.
 */
#include "CMainFrameLayout.h"

#include "CMainFrame.h"
#include "CTabInspectorBar.h"
#include "CViewBar.h"
#include "IPersistTOC.h"
#include "LegacyLayout.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
    // The most bytes a dock state in the layout chunk may take.
    constexpr DWORD kMaxDockStateBytes = 16 * 1024 * 1024;
}

// The frame passes itself while it is still being constructed, so both pointers are only stored
// here. The 8 equals the highest version PersistData handles.
CMainFrameLayout::CMainFrameLayout(CMainFrame* pFrame, CJovPersistObject* pTabBar)
    : CJovPersistObject(8, PersistClassId::MainFrame, nullptr, 0), m_pFrame(pFrame), m_pTabBar(pTabBar)
{
}

CDockState& CMainFrameLayout::WaitingDockState()
{
    // One state serves every layout object, so a later load overwrites what an earlier one left
    // waiting.
    static COurDockState s_state;
    return s_state;
}

// Prefers the stream's table of contents when it offers one in mode 1, and otherwise falls back to
// the base class's plain load.
HRESULT CMainFrameLayout::Load(IStream* pStm)
{
    if (!pStm)
        return STG_E_INVALIDPOINTER;
    void* pv = nullptr;
    if (SUCCEEDED(pStm->QueryInterface(IID_IPersistTOC, &pv)) && pv)
    {
        IPersistTOC* pTOC = static_cast<IPersistTOC*>(pv);
        DWORD dwMode = 0;
        DWORD dwKey = 0;
        ULONGLONG ullPos = 0;
        // S_FALSE stands for "no entry found". It is not a failure, so a stream in another mode
        // gets past the FAILED test below and reaches the plain load.
        HRESULT hr = S_FALSE;
        if (SUCCEEDED(pTOC->GetMode(&dwMode)) && dwMode == 1)
        {
            hr = pTOC->NextKey(GetClassId(), &dwKey);
            // The lookup only tells whether the entry exists; the position it returns is not used.
            if (SUCCEEDED(hr))
                hr = SUCCEEDED(pTOC->Lookup(GetClassId(), dwKey, &ullPos)) ? S_OK : S_FALSE;
        }
        pTOC->Release();
        if (FAILED(hr))
            return hr;
        // A chunk absent from the table is not an error: the load succeeds and the current layout
        // stays.
        if (dwMode == 1)
            return hr == S_OK ? LoadIndexed(pStm, dwKey, FALSE) : S_OK;
    }
    return CJovPersistObject::Load(pStm);
}

CSnapper& CMainFrameLayout::GetSnapper()
{
    return m_pFrame ? m_pFrame->GetSnapper() : m_snapper;
}

// Callers check m_pFrame first. Negative positions become 0 before the cast, since -1 would be
// stored as 4294967295.
void CMainFrameLayout::TakeFromFrame()
{
    m_dZoom = m_pFrame->GetHScrollMgr().GetZoom();
    m_dwScrollX = static_cast<DWORD>(std::max<LONG>(m_pFrame->GetHScrollMgr().GetPosition(), 0));
    m_dwTrackScrollY = static_cast<DWORD>(std::max(m_pFrame->GetTrackRowsMgr().GetTop(), 0));
    m_dwBusScrollY = static_cast<DWORD>(std::max(m_pFrame->GetBusRowsMgr().GetTop(), 0));
}

BOOL CMainFrameLayout::HasTabFrame() const
{
    CTabInspectorBar* pBar = m_pFrame ? m_pFrame->GetTabInspectorBar() : nullptr;
    return pBar != nullptr && pBar->GetTabFrame() != nullptr;
}

// bMakeSafe matters only when saving and bKeep only when loading. Without a frame window a save
// still writes an empty block, so the part keeps its place in the data.
HRESULT CMainFrameLayout::DockStateBytes(CPersistArchive* pArchive, BOOL bMakeSafe, BOOL bKeep)
{
    std::vector<BYTE> bytes;
    if (pArchive->IsSaving() && m_pFrame && m_pFrame->GetSafeHwnd())
    {
        COurDockState state;
        m_pFrame->GetDockState(state);
        if (bMakeSafe)
            m_pFrame->MakeDockStateSafe(state);
        state.SaveToBytes(bytes);
    }
    HRESULT hr = pArchive->SerializeBlock(bytes, kMaxDockStateBytes);
    // The block has been read by now even if it is to be dropped, which leaves the archive at the
    // data that follows. An empty block leaves the waiting state as it was.
    if (FAILED(hr) || pArchive->IsSaving() || !bKeep || bytes.empty())
        return hr;
    // Damaged dock-state bytes are not a damaged project: the bars keep their layout.
    if (!WaitingDockState().LoadFromBytes(bytes.data(), bytes.size()))
        WaitingDockState().Clear();
    return S_OK;
}

HRESULT CMainFrameLayout::PersistData(DWORD dwTag, CPersistArchive* pArchive)
{
    if (pArchive == nullptr)
        return E_POINTER;
    const BOOL bSaving = pArchive->IsSaving();
    HRESULT hr = S_OK;
    switch (PersistTagVersion(dwTag))
    {
    case 0:
        // The dock state as it stands (read and dropped). The old pattern editor and track
        // inspector bars follow while the tabbed bar hosts its tab frame (in files written so).
        if (FAILED(hr = DockStateBytes(pArchive, FALSE, FALSE)))
            return hr;
        // A save asks the live tab bar, while a load can only tell by whether bytes remain in the
        // part.
        if (bSaving ? HasTabFrame() : pArchive->GetBytesLeft() > 0)
        {
            if (FAILED(hr = pArchive->SerializeObject(m_legacyPatternEditor.AsPersistStreamInit())))
                return hr;
            return pArchive->SerializeObject(m_legacyTrackInspector.AsPersistStreamInit());
        }
        return S_OK;
    case 1:
    {
        if (bSaving && m_pFrame)
            TakeFromFrame();
        // Written at the float precision a load applies, so that a project opened and saved
        // again writes the zoom it read.
        double dZoom = bSaving ? static_cast<double>(static_cast<float>(m_dZoom)) : m_dZoom;
        // Reading into locals keeps the members unchanged when a later field fails.
        DWORD dwX = m_dwScrollX, dwY = m_dwTrackScrollY;
        if (FAILED(hr = pArchive->Serialize(dZoom)) || FAILED(hr = pArchive->Serialize(dwX)) ||
            FAILED(hr = pArchive->Serialize(dwY)))
            return hr;
        if (!bSaving)
        {
            // The zoom is applied as a float.
            m_dZoom = static_cast<float>(dZoom);
            m_dwScrollX = dwX;
            m_dwTrackScrollY = dwY;
            // This part carries no bus scroll, so it starts at 0 until part 4 supplies one.
            m_dwBusScrollY = 0;
            if (m_pFrame)
            {
                m_pFrame->GetHScrollMgr().SetZoom(m_dZoom);
                // Capped before the cast: 4294967295 becomes 2147483647 and not -1.
                m_pFrame->GetHScrollMgr().SetPosition(static_cast<LONG>(std::min<DWORD>(dwX, INT32_MAX)));
                m_pFrame->GetTrackRowsMgr().SetTop(static_cast<int>(std::min<DWORD>(dwY, INT32_MAX)));
                m_pFrame->GetBusRowsMgr().SetTop(0);
            }
        }
        return S_OK;
    }
    case 2:
        return pArchive->SerializeObject(m_legacyPatternBin.AsPersistStreamInit());
    case 3:
    {
        CSnapper& snapper = GetSnapper();
        DWORD dwOn = snapper.IsSnapOn() ? 1 : 0;
        DWORD dwKind = static_cast<DWORD>(snapper.GetKind());
        if (FAILED(hr = pArchive->Serialize(dwOn)) || FAILED(hr = pArchive->Serialize(dwKind)) ||
            FAILED(hr = LegacyLayout::ZeroWords(pArchive, 3)))
            return hr;
        if (!bSaving)
        {
            snapper.SetGrid(static_cast<LONG>(dwKind));
            snapper.SetSnapOn(dwOn != 0);
        }
        return S_OK;
    }
    case 4:
    {
        CArrangeSplitterWnd* pSplitter = m_pFrame ? m_pFrame->GetArrangeSplitter() : nullptr;
        // With no splitter window, the height last loaded or set is written back.
        if (bSaving && pSplitter)
            m_dwBusRowHeight = static_cast<DWORD>(pSplitter->GetBusRowHeight());
        if (bSaving && m_pFrame)
            TakeFromFrame();
        DWORD dwBusY = m_dwBusScrollY, dwHeight = m_dwBusRowHeight;
        if (FAILED(hr = pArchive->Serialize(dwBusY)) || FAILED(hr = pArchive->Serialize(dwHeight)))
            return hr;
        if (!bSaving)
        {
            m_dwBusRowHeight = dwHeight;
            m_dwBusScrollY = dwBusY;
            if (m_pFrame)
                m_pFrame->GetBusRowsMgr().SetTop(static_cast<int>(std::min<DWORD>(dwBusY, INT32_MAX)));
            if (pSplitter)
                pSplitter->SetBusRowHeight(static_cast<int>(std::min<DWORD>(dwHeight, INT32_MAX)));
        }
        return S_OK;
    }
    case 5:
        // Without a tab bar, the layout's own chunk object takes its place, so the part is still
        // processed.
        return pArchive->SerializeObject(m_pTabBar ? m_pTabBar->AsPersistStreamInit() : m_tabBarChunk.AsPersistStreamInit());
    case 6:
        return DockStateBytes(pArchive, TRUE, TRUE);
    case 7:
    {
        DWORD dwApply = 1;
        if (FAILED(hr = pArchive->Serialize(dwApply)) || bSaving)
            return hr;
        CDockState& waiting = WaitingDockState();
        // Applying needs a stored 1, at least one bar entry and an existing frame window.
        if (dwApply == 1 && !waiting.m_arrBarInfo.empty() && m_pFrame && m_pFrame->GetSafeHwnd())
        {
            // The state may come from a machine with other screens or bars, so it is checked again
            // before use.
            m_pFrame->MakeDockStateSafe(waiting);
            m_pFrame->SetDockState(waiting);
        }
        // Cleared even when nothing was applied, so this project's state cannot reach the next one
        // loaded.
        waiting.Clear();
        return S_OK;
    }
    case 8:
    {
        CArrangeSplitterWnd* pSplitter = m_pFrame ? m_pFrame->GetArrangeSplitter() : nullptr;
        if (bSaving && pSplitter)
            SetGrooveColumnWidth(static_cast<DWORD>(pSplitter->GetGrooveColumnWidth()));
        DWORD dwWidth = m_dwGrooveWidth;
        if (FAILED(hr = pArchive->Serialize(dwWidth)))
            return hr;
        if (!bSaving)
        {
            SetGrooveColumnWidth(dwWidth);
            if (pSplitter)
                pSplitter->SetGrooveColumnWidth(static_cast<int>(std::min<DWORD>(dwWidth, INT32_MAX)));
        }
        return S_OK;
    }
    default:
        return JOV_E_UNKNOWNVERSION;
    }
}

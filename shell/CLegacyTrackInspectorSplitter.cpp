/*
 * Runs one sequence for both saving and loading: its own fields first, then the effect chain
 * view's block.
 */
#include "CLegacyTrackInspectorSplitter.h"

#include "LegacyLayout.h"

#include <cstring>

const BYTE CLegacyTrackInspectorSplitter::kGuid[16] = {0x9A, 0x55, 0x80, 0xEC, 0x7B, 0xE3, 0xAB, 0x40,
                                                       0x87, 0x62, 0xCC, 0x52, 0x46, 0xF1, 0x2F, 0x83};

HRESULT CLegacyTrackInspectorSplitter::Exchange(int nVersion, CPersistArchive* pArchive, int nFlags)
{
    if (pArchive == nullptr)
        return E_POINTER;
    BYTE guid[16];
    // A copy is passed because loading writes into the buffer, and kGuid must stay as it is.
    std::memcpy(guid, kGuid, sizeof(guid));
    HRESULT hr = pArchive->SerializeBytes(sizeof(guid), guid);
    DWORD dwCount = 1;
    if (SUCCEEDED(hr))
        hr = pArchive->Serialize(dwCount);
    if (SUCCEEDED(hr))
        hr = LegacyLayout::ZeroWords(pArchive, 1);
    // Saving has a count of 1 and writes the pane's words; a count of 0 read from a file means
    // that none follow.
    if (SUCCEEDED(hr) && dwCount > 0)
        hr = LegacyLayout::ZeroWords(pArchive, 4);
    if (FAILED(hr))
        return hr;
    return m_fxChainView.Exchange(nVersion, pArchive, nFlags);
}

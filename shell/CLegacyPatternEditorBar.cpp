#include "CLegacyPatternEditorBar.h"

#include "LegacyLayout.h"

HRESULT CLegacyPatternEditorBar::PersistData(DWORD dwTag, CPersistArchive* pArchive)
{
    if (pArchive == nullptr)
        return E_POINTER;
    const WORD wVersion = PersistTagVersion(dwTag);
    switch (wVersion)
    {
    case 0:
    {
        HRESULT hr = LegacyLayout::ZeroWords(pArchive, 1);
        if (FAILED(hr))
            return hr;
        if (!m_pSplitter)
            return LegacyLayout::DropRest(pArchive);
        hr = m_pSplitter->Exchange(wVersion, pArchive, 0);
        // Damaged or foreign settings are stepped over: the editor keeps its state and the
        // layout goes on.
        if (FAILED(hr) && !pArchive->IsSaving())
            return LegacyLayout::DropRest(pArchive);
        return hr;
    }
    case 1:
        return LegacyLayout::ZeroWords(pArchive, 4);
    case 2:
        return LegacyLayout::ZeroWords(pArchive, 2);
    default:
        return S_OK;
    }
}

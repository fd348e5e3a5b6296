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
        return m_pSplitter ? m_pSplitter->Exchange(wVersion, pArchive, 0) : LegacyLayout::DropRest(pArchive);
    }
    case 1:
        return LegacyLayout::ZeroWords(pArchive, 4);
    case 2:
        return LegacyLayout::ZeroWords(pArchive, 2);
    default:
        return S_OK;
    }
}

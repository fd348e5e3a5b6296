/*
 * Passes a fixed run of words for each version through the archive and keeps none of them, so the
 * object has no state.
 */
#include "CLegacyPatternBinBar.h"

#include "LegacyLayout.h"
#include "SysMetrics.h"

HRESULT CLegacyPatternBinBar::PersistData(DWORD dwTag, CPersistArchive* pArchive)
{
    if (pArchive == nullptr)
        return E_POINTER;
    switch (PersistTagVersion(dwTag))
    {
    case 0:
    case 1:
        return LegacyLayout::ZeroWords(pArchive, 1);
    case 2:
    {
        // On a screen 1920 pixels wide the width is 384, cut only if the virtual screen is
        // narrower.
        const LONG w = LegacyLayout::Limit(::GetSystemMetrics(SM_CXSCREEN) / 5, ::GetSystemMetrics(SM_CXVIRTUALSCREEN));
        const LONG h = LegacyLayout::Limit(::GetSystemMetrics(SM_CYSCREEN), ::GetSystemMetrics(SM_CYVIRTUALSCREEN));
        for (LONG l : {w, h, w, h})
        {
            const HRESULT hr = LegacyLayout::DroppedWord(pArchive, l);
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    }
    default:
        return S_OK;
    }
}

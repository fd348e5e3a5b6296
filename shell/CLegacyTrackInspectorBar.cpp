/*
 * Moves the bar's fields through the archive in whichever direction it runs, with one branch for
 * each version. Only version 0 reaches the splitter member; the others are plain words worked out
 * from the screen.
 */
#include "CLegacyTrackInspectorBar.h"

#include "LegacyLayout.h"
#include "SysMetrics.h"

HRESULT CLegacyTrackInspectorBar::PersistData(DWORD dwTag, CPersistArchive* pArchive)
{
    if (pArchive == nullptr)
        return E_POINTER;
    const WORD wVersion = PersistTagVersion(dwTag);
    // Whole-number division: a 1920 by 1080 screen gives 640 and 360.
    const LONG lThirdW = ::GetSystemMetrics(SM_CXSCREEN) / 3;
    const LONG lThirdH = ::GetSystemMetrics(SM_CYSCREEN) / 3;
    HRESULT hr = S_OK;
    switch (wVersion)
    {
    case 0:
        hr = LegacyLayout::ZeroWords(pArchive, 1);
        if (SUCCEEDED(hr))
            hr = m_splitter.Exchange(wVersion, pArchive, 0);
        // A file without the effect chain view's block (or with a foreign one) loses nothing:
        // what is left of the version is stepped over.
        if (hr == E_FAIL && !pArchive->IsSaving())
            hr = LegacyLayout::DropRest(pArchive);
        // Errors other than E_FAIL go to the caller unchanged, as does E_FAIL while saving.
        return hr;
    case 1:
    {
        const LONG w = LegacyLayout::Limit(lThirdW, ::GetSystemMetrics(SM_CXVIRTUALSCREEN));
        const LONG h = LegacyLayout::Limit(lThirdH, ::GetSystemMetrics(SM_CYVIRTUALSCREEN));
        for (LONG l : {w, h, w, h})
            if (FAILED(hr = LegacyLayout::DroppedWord(pArchive, l)))
                return hr;
        return S_OK;
    }
    case 2:
        // Unlike version 1, the thirds are not limited to the virtual screen here.
        hr = LegacyLayout::DroppedWord(pArchive, lThirdW);
        if (SUCCEEDED(hr))
            hr = LegacyLayout::DroppedWord(pArchive, lThirdH);
        if (SUCCEEDED(hr))
            hr = LegacyLayout::ZeroWords(pArchive, 3);
        return hr;
    default:
        return S_OK;
    }
}

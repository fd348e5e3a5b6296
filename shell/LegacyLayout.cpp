/*
 * Moves an archive past fields whose values are not kept, with the same calls for saving and
 * loading, and hands the first failure back.
 */
#include "LegacyLayout.h"

#include <algorithm>

namespace LegacyLayout
{
    HRESULT ZeroWords(CPersistArchive* pArchive, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            const HRESULT hr = DroppedWord(pArchive, 0);
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    }

    HRESULT DroppedWord(CPersistArchive* pArchive, LONG lValue)
    {
        // On loading, the word read lands in this local and is lost.
        DWORD dw = static_cast<DWORD>(lValue);
        return pArchive->Serialize(dw);
    }

    HRESULT DropRest(CPersistArchive* pArchive)
    {
        if (pArchive->IsSaving())
            return S_OK;
        BYTE buffer[4096];
        // 10000 bytes left go as 4096, 4096 and 1808; a count of ~0 reads nothing.
        for (ULONGLONG cbLeft = pArchive->GetBytesLeft(); cbLeft > 0 && cbLeft != ~0ULL; cbLeft = pArchive->GetBytesLeft())
        {
            const ULONG cb = static_cast<ULONG>(std::min<ULONGLONG>(cbLeft, sizeof(buffer)));
            const HRESULT hr = pArchive->SerializeBytes(cb, buffer);
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    }

    LONG Limit(LONG lValue, LONG lLimit)
    {
        // std::clamp needs ordered bounds, so a negative limit becomes 0: Limit(50, -3) gives 0.
        return std::clamp<LONG>(lValue, 0, std::max<LONG>(lLimit, 0));
    }
}

#include "CLegacyFxChainView.h"

#include "LegacyLayout.h"

#include <cstring>

const BYTE CLegacyFxChainView::kGuid[16] = {0xEA, 0xE5, 0x02, 0xEE, 0xF8, 0x43, 0x08, 0x45,
                                            0x83, 0xD0, 0xE3, 0xD8, 0x87, 0x91, 0x8B, 0xF8};

HRESULT CLegacyFxChainView::Load(int, CPersistArchive* pArchive, int)
{
    // The archive cannot step back, so the GUID is only read when a whole block can follow;
    // a foreign block is then left to the owner, which steps over the rest of its data.
    if (pArchive->GetBytesLeft() < sizeof(kGuid) + 8)
        return E_FAIL;
    BYTE guid[16] = {};
    HRESULT hr = pArchive->SerializeBytes(sizeof(guid), guid);
    if (FAILED(hr))
        return hr;
    if (std::memcmp(guid, kGuid, sizeof(guid)) != 0)
        return E_FAIL;
    return LegacyLayout::ZeroWords(pArchive, 2);
}

HRESULT CLegacyFxChainView::Save(CPersistArchive* pArchive, int)
{
    BYTE guid[16];
    std::memcpy(guid, kGuid, sizeof(guid));
    HRESULT hr = pArchive->SerializeBytes(sizeof(guid), guid);
    if (SUCCEEDED(hr))
        hr = LegacyLayout::ZeroWords(pArchive, 2);
    return hr;
}

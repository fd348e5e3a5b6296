/*
 * Answers DirectSound's enumeration and creation calls from the installed virtual card, and with
 * S_FALSE when there is none, which sends the caller on to the ALSA PCMs. Each call looks the card
 * up anew, and enumeration and creation ask for a fault set on it before they touch its endpoints.
 * An endpoint is found again by recomputing its GUID in list order, and its index is what the
 * created object keeps to.
 */
#include "DsVirtualDevices.h"

#include "CDirectSoundVirtual.h"
#include "CVirtualSoundCard.h"
#include "DirectSoundCommon.h"
#include "TextApi.h"
#include "VirtualCardRegistry.h"

namespace
{
    constexpr int kSlotInitialize = 2;
    constexpr int kSlotOpen = 5;

    GUID GuidOf(const VirtualCardEndpoint& endpoint)
    {
        if (endpoint.id != GUID_NULL)
            return endpoint.id;
        // The prefix keeps a card endpoint from sharing its GUID with an ALSA PCM of the same
        // name.
        return DirectSoundGuidOf(("virtual:" + ToUtf8(endpoint.name)).c_str());
    }

    bool GetEndpoint(CVirtualSoundCard* pCard, bool bCapture, int nIndex, VirtualCardEndpoint* pEndpoint)
    {
        return bCapture ? pCard->GetInput(nIndex, pEndpoint) : pCard->GetOutput(nIndex, pEndpoint);
    }
}

SDsVirtualShared& DsVirtualShared()
{
    static auto* s_shared = new SDsVirtualShared;  // never destroyed: buffers may outlive static destruction
    return *s_shared;
}

HRESULT DsVirtualFault(int nSlot)
{
    CVirtualSoundCard* pCard = GetVirtualCard(kVirtualCardDirectSound);
    HRESULT hr = S_OK;
    int nCode = -1;
    std::u16string argument;
    // A fault that carries a success code is turned into DSERR_GENERIC, so callers can rely on
    // FAILED to notice every fault that fires.
    if (pCard && pCard->TakeFault(nSlot, &hr, &nCode, &argument))
        return FAILED(hr) ? hr : DSERR_GENERIC;
    return S_OK;
}

HRESULT DsVirtualCheckBuffer(bool bCapture, int nEndpoint, const WAVEFORMATEX* pFormat, DWORD cbBuffer)
{
    unsigned format = 0;
    const HRESULT check = DsCheckBuffer(pFormat, cbBuffer, &format);
    if (FAILED(check))
        return check;
    CVirtualSoundCard* pCard = GetVirtualCard(kVirtualCardDirectSound);
    VirtualCardEndpoint endpoint;
    if (!pCard || !GetEndpoint(pCard, bCapture, nEndpoint, &endpoint))
        return DSERR_NODRIVER;
    // The shared check accepts what the ALSA layer can express; this narrows it to the formats
    // this endpoint offers.
    if (!(endpoint.caps & CVirtualSoundCard::CapsBitOf(*pFormat)))
        return DSERR_BADFORMAT;
    return DS_OK;
}

HRESULT DsVirtualEnumerate(bool bCapture, LPDSENUMCALLBACKW callback, LPVOID context)
{
    CVirtualSoundCard* pCard = GetVirtualCard(kVirtualCardDirectSound);
    if (!pCard)
        return S_FALSE;
    if (!callback)
        return DSERR_INVALIDPARAM;
    const HRESULT hr = DsVirtualFault(kSlotInitialize);
    if (FAILED(hr))
        return hr;
    VirtualCardEndpoint endpoint;
    // Endpoint 0 stands behind the primary entry, so a card with no endpoint in this direction
    // lists nothing at all and still succeeds.
    if (!GetEndpoint(pCard, bCapture, 0, &endpoint) || !callback(nullptr, kDsPrimaryDescription, u"", context))
        return DS_OK;
    for (int i = 0; GetEndpoint(pCard, bCapture, i, &endpoint); ++i)
    {
        GUID guid = GuidOf(endpoint);
        const std::u16string& module = endpoint.driverText.empty() ? endpoint.name : endpoint.driverText;
        if (!callback(&guid, endpoint.name.c_str(), module.c_str(), context))
            break;
    }
    return DS_OK;
}

HRESULT DsVirtualCreate(const GUID* pGuid, bool bCapture, void** ppObject)
{
    CVirtualSoundCard* pCard = GetVirtualCard(kVirtualCardDirectSound);
    if (!pCard)
        return S_FALSE;
    const HRESULT hr = DsVirtualFault(kSlotOpen);
    if (FAILED(hr))
        return hr;
    const bool bDefault = !pGuid || *pGuid == GUID_NULL ||
                          *pGuid == (bCapture ? DSDEVID_DefaultCapture : DSDEVID_DefaultPlayback) ||
                          *pGuid == (bCapture ? DSDEVID_DefaultVoiceCapture : DSDEVID_DefaultVoicePlayback);
    VirtualCardEndpoint endpoint;
    for (int i = 0; GetEndpoint(pCard, bCapture, i, &endpoint); ++i)
    {
        // A default request takes the first endpoint, and testing it first keeps a null GUID from
        // being dereferenced.
        if (bDefault || GuidOf(endpoint) == *pGuid)
        {
            // Cast to the interface before void*: the two interfaces may lie at different
            // addresses within the object, and the caller reads the stored pointer back as exactly
            // that interface.
            auto* pObject = new CDirectSoundVirtual(bCapture, i);
            *ppObject = bCapture ? static_cast<void*>(static_cast<IDirectSoundCapture*>(pObject))
                                 : static_cast<void*>(static_cast<IDirectSound*>(pObject));
            return DS_OK;
        }
    }
    return DSERR_NODRIVER;
}

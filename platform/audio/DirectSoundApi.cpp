// DirectSound's free functions (DSound.h): the device lists and the device objects.

#include "DSound.h"

#include "AlsaPcmList.h"
#include "AlsaStream.h"
#include "CDirectSoundAlsa.h"
#include "CDirectSoundCaptureAlsa.h"
#include "DsVirtualDevices.h"

#include <alsa/asoundlib.h>
#include <cstring>

namespace
{
    // Folds the bytes up to the terminating null into the running hash, xor first and then the
    // multiply by the 64-bit FNV prime, wrapping on overflow. The caller gives the start value, so
    // one text can yield two different hashes; an empty text returns the start value unchanged.
    // The text must not be null.
    uint64_t Fnv1a(const char* text, uint64_t hash)
    {
        // Read as unsigned, since a signed char above 0x7F would be sign-extended in the xor and
        // give names with UTF-8 bytes another GUID.
        for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c)
            hash = (hash ^ *c) * 1099511628211ull;
        return hash;
    }

    HRESULT Enumerate(bool capture, LPDSENUMCALLBACKW callback, LPVOID context)
    {
        const HRESULT hrVirtual = DsVirtualEnumerate(capture, callback, context);
        // S_FALSE alone means that no virtual card is installed. Success and failure both end
        // here, so the two device lists are never mixed.
        if (hrVirtual != S_FALSE)
            return hrVirtual;
        if (!callback)
            return DSERR_INVALIDPARAM;
        // Reported before the PCM list is built, so the primary entry appears even when no PCM has
        // this direction. A callback that answers FALSE ends the enumeration early, which still
        // counts as success.
        if (!callback(nullptr, kDsPrimaryDescription, u"", context))
            return DS_OK;
        for (const CAlsaPcm& pcm : CAlsaPcmList::Build())
        {
            if (!(capture ? pcm.capture.present : pcm.render.present))
                continue;
            // The GUID and the module text live for one pass of the loop: a callback must copy
            // what it wants to keep.
            GUID guid = DirectSoundGuidOf(pcm.name.c_str());
            const std::u16string module = Utf16FromUtf8(pcm.hardwareId);
            if (!callback(&guid, pcm.friendlyName.c_str(), module.c_str(), context))
                break;
        }
        return DS_OK;
    }

    // The PCM a device GUID names, found among those of one direction; the defaults are
    // "default". DSERR_NODRIVER when none, DSERR_ALLOCATED when it is held elsewhere.
    HRESULT FindPcm(const GUID* guid, bool capture, std::string* name, bool* viaPlug)
    {
        // The null test has to come first, as the later comparisons dereference the GUID. Only the
        // defaults of the asked direction count: DSDEVID_DefaultCapture passed for playback is
        // compared with the PCMs' GUIDs like any other.
        const bool isDefault = !guid || *guid == GUID_NULL ||
                               *guid == (capture ? DSDEVID_DefaultCapture : DSDEVID_DefaultPlayback) ||
                               *guid == (capture ? DSDEVID_DefaultVoiceCapture : DSDEVID_DefaultVoicePlayback);
        bool found = false;
        for (const CAlsaPcm& pcm : CAlsaPcmList::Build())
        {
            const CAlsaPcmCaps& caps = capture ? pcm.capture : pcm.render;
            if (!caps.present)
                continue;
            // A GUID cannot be turned back into a name, so each PCM's name is hashed again and
            // compared. A null GUID never reaches the dereference, because it set isDefault.
            if (isDefault ? pcm.name == "default" : DirectSoundGuidOf(pcm.name.c_str()) == *guid)
            {
                *name = pcm.name;
                *viaPlug = caps.viaPlug;
                found = true;
                break;
            }
        }
        if (!found)
        {
            // A device left out of the list because it is held elsewhere now answers so.
            if (isDefault)
            {
                snd_pcm_t* pcm = nullptr;
                CAlsaPcmList::QuietErrors();
                // A probe for the error code only. SND_PCM_NONBLOCK makes a held device answer
                // -EBUSY at once instead of waiting until its holder closes it.
                const int err = snd_pcm_open(&pcm, "default", capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK,
                                             SND_PCM_NONBLOCK);
                if (err >= 0)
                    snd_pcm_close(pcm);
                return err == -EBUSY ? DSERR_ALLOCATED : DSERR_NODRIVER;
            }
            return DSERR_NODRIVER;
        }
        return DS_OK;
    }
}

GUID DirectSoundGuidOf(const char* pcmName)
{
    // Made from the name alone, so a device keeps its GUID from run to run.
    const uint64_t high = Fnv1a(pcmName, 14695981039346656037ull);
    // Starts from the first hash xored with a constant, so the second half differs from the first
    // while still depending on the name alone. Changing either start value changes the GUID of
    // every device, and GUIDs stored earlier would no longer match.
    const uint64_t low = Fnv1a(pcmName, high ^ 0x6D6F7276616E6531ull);
    GUID guid;
    // For example, a high half of 0x1122334455667788 gives Data1 0x11223344, Data2 0x5566 and
    // Data3 0x5788: the top digit of the last word gives way to the version 5.
    guid.Data1 = static_cast<DWORD>(high >> 32);
    guid.Data2 = static_cast<WORD>(high >> 16);
    guid.Data3 = static_cast<WORD>((high & 0x0FFF) | 0x5000);  // a name-based id
    for (int i = 0; i < 8; ++i)
        guid.Data4[i] = static_cast<BYTE>(low >> (56 - 8 * i));
    // Sets the top two bits to binary 10, the standard GUID variant: 0xFF becomes 0xBF.
    guid.Data4[0] = static_cast<BYTE>((guid.Data4[0] & 0x3F) | 0x80);
    return guid;
}

HRESULT DirectSoundEnumerate(LPDSENUMCALLBACKW lpDSEnumCallback, LPVOID lpContext)
{
    return Enumerate(false, lpDSEnumCallback, lpContext);
}

HRESULT DirectSoundCaptureEnumerate(LPDSENUMCALLBACKW lpDSEnumCallback, LPVOID lpContext)
{
    return Enumerate(true, lpDSEnumCallback, lpContext);
}

HRESULT DirectSoundCreate(const GUID* pcGuidDevice, LPDIRECTSOUND* ppDS, IUnknown* pUnkOuter)
{
    if (!ppDS)
        return DSERR_INVALIDPARAM;
    *ppDS = nullptr;
    if (pUnkOuter)
        return DSERR_NOAGGREGATION;
    // Goes before the ALSA search, so an installed card replaces the PCMs altogether. On S_FALSE
    // the out pointer is still the null set above.
    const HRESULT hrVirtual = DsVirtualCreate(pcGuidDevice, false, reinterpret_cast<void**>(ppDS));
    if (hrVirtual != S_FALSE)
        return hrVirtual;
    std::string name;
    bool viaPlug = false;
    const HRESULT hr = FindPcm(pcGuidDevice, false, &name, &viaPlug);
    if (FAILED(hr))
        return hr;
    *ppDS = new CDirectSoundAlsa(name, viaPlug);
    return DS_OK;
}

HRESULT DirectSoundCaptureCreate(const GUID* pcGuidDevice, LPDIRECTSOUNDCAPTURE* ppDSC, IUnknown* pUnkOuter)
{
    if (!ppDSC)
        return DSERR_INVALIDPARAM;
    *ppDSC = nullptr;
    if (pUnkOuter)
        return DSERR_NOAGGREGATION;
    // The capture flag also decides which interface pointer is stored behind the void**, so it
    // must agree with the type of ppDSC.
    const HRESULT hrVirtual = DsVirtualCreate(pcGuidDevice, true, reinterpret_cast<void**>(ppDSC));
    if (hrVirtual != S_FALSE)
        return hrVirtual;
    std::string name;
    bool viaPlug = false;
    const HRESULT hr = FindPcm(pcGuidDevice, true, &name, &viaPlug);
    if (FAILED(hr))
        return hr;
    *ppDSC = new CDirectSoundCaptureAlsa(name, viaPlug);
    return DS_OK;
}

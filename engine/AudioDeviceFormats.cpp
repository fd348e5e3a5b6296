// The audio devices' shared rules: the "no device" placeholder, the capability word and the
// format index, the buffer-length rule of a device profile, and the device creator.
#include "IAudioDevice.h"

#include "ColorUtils.h"

#include <atomic>
#include <cstring>

namespace
{
    // {2A5B44FD-4829-431D-94C6-D64637DFB6E3}
    const GUID kNoDeviceGuid = {0x2A5B44FD, 0x4829, 0x431D, {0x94, 0xC6, 0xD6, 0x46, 0x37, 0xDF, 0xB6, 0xE3}};
    // Its text as stored for "no input", with the lower-case d of its third group.
    const char16_t kNoDeviceName[] = u"{2A5B44FD-4829-431d-94C6-D64637DFB6E3}";

    // A rate's position here is both its nibble number in a capability word and its row of four in
    // a device profile, so reordering or inserting rates would shift both.
    constexpr int kRates[6] = {11025, 22050, 44100, 48000, 88200, 96000};

    // The rate's index, -1 for another rate.
    int RateIndex(int rate)
    {
        for (int i = 0; i < 6; ++i)
        {
            if (kRates[i] == rate)
                return i;
        }
        return -1;
    }

    std::atomic<PFN_CREATE_AUDIO_DEVICE> g_pfnCreate{nullptr};
}

void SetAudioDeviceCreator(PFN_CREATE_AUDIO_DEVICE pfnCreate)
{
    // Release pairs with the acquire in CreateAudioDevice: a thread that sees the new pointer also
    // sees everything written before it was stored.
    g_pfnCreate.store(pfnCreate, std::memory_order_release);
}

IAudioDevice* CreateAudioDevice(int nDriverModel, IAudioTransport* pTransport, CAppConfig* pConfig)
{
    // Loaded once, so the pointer tested is the pointer called even if another thread installs a
    // different one in between.
    PFN_CREATE_AUDIO_DEVICE pfn = g_pfnCreate.load(std::memory_order_acquire);
    return pfn ? pfn(nDriverModel, pTransport, pConfig) : nullptr;
}

const GUID* GetNoDeviceGuid()
{
    return &kNoDeviceGuid;
}

BOOL IsNoDeviceGuid(const GUID* pId)
{
    return pId && std::memcmp(pId, &kNoDeviceGuid, sizeof(GUID)) == 0;
}

LPCWSTR GetNoDeviceName()
{
    return kNoDeviceName;
}

// Exact, case-sensitive match. The walk stops at the first difference, and a shorter name differs
// at its terminator, so neither string is read past its end.
BOOL IsNoDeviceName(LPCWSTR pszName)
{
    if (!pszName)
        return FALSE;
    for (int i = 0;; ++i)
    {
        if (pszName[i] != kNoDeviceName[i])
            return FALSE;
        if (pszName[i] == 0)
            return TRUE;
    }
}

// An unsupported format gives S_FALSE, which is a success code, so callers must compare with S_OK
// instead of using SUCCEEDED.
HRESULT CheckDeviceFormat(int rate, int bits, int kind, unsigned caps)
{
    const int nRate = RateIndex(rate);
    if (nRate < 0)
        return E_INVALIDARG;
    // Four bits per rate: 48000 has index 3, so its nibble is bits 12 to 15, and caps 0x1000
    // allows 16 bits at 48000 and nothing else.
    const unsigned nibble = (caps >> (nRate * 4)) & 0xF;
    // A 16-bit format has one container, so kind is neither used nor range-checked here.
    if (bits == 16)
        return (nibble & 1) ? S_OK : S_FALSE;
    if (kind < 0 || kind > 4)
        return E_UNEXPECTED;
    bool bAllowed = false;
    if (kind == 0)
        bAllowed = (nibble & 2) && bits == 24;
    else if (kind <= 2)
        bAllowed = (nibble & 4) && bits == 24;
    else
        bAllowed = (nibble & 8) && bits == 32;
    return bAllowed ? S_OK : S_FALSE;
}

HRESULT FormatFromCapsBit(unsigned capsBit, WAVEFORMATEX* pFormat)
{
    if (!pFormat)
        return E_POINTER;
    for (int i = 0; i < 6; ++i)
    {
        const unsigned base = 1u << (i * 4);
        // The lowest nonzero nibble picks the rate. For 0x200 that is i = 2 and base 0x100, so the
        // quotient 2 gives 44100 Hz, 24 bits and 6 bytes a frame.
        if (((capsBit >> (i * 4)) & 0xF) == 0)
            continue;
        WORD wBits = 0;
        WORD wAlign = 0;
        switch (capsBit / base)
        {
        case 1: wBits = 16; wAlign = 4; break;
        case 2: wBits = 24; wAlign = 6; break;
        case 4: wBits = 24; wAlign = 8; break;
        case 8: wBits = 32; wAlign = 8; break;
        default: return E_INVALIDARG;  // more than one bit
        }
        // Bits above the nibble make the quotient larger than 8, so one bit is all there is.
        std::memset(pFormat, 0, sizeof(WAVEFORMATEX));
        pFormat->wFormatTag = WAVE_FORMAT_PCM;
        pFormat->nChannels = 2;
        pFormat->nSamplesPerSec = static_cast<DWORD>(kRates[i]);
        pFormat->wBitsPerSample = wBits;
        pFormat->nBlockAlign = wAlign;
        pFormat->nAvgBytesPerSec = pFormat->nSamplesPerSec * wAlign;
        pFormat->cbSize = 0;
        return S_OK;
    }
    return E_INVALIDARG;
}

// Four containers per rate: 16-bit, packed 24-bit, 24-bit of another kind, and the rest. 48000 Hz,
// 24 bits, kind 0 gives 3 * 4 + 1 = 13.
int DeviceFormatIndex(int rate, int bits, int kind)
{
    int nContainer = 3;
    if (bits == 16)
        nContainer = 0;
    else if (bits == 24)
        nContainer = kind == 0 ? 1 : 2;
    int nRate = RateIndex(rate);
    if (nRate < 0)
        nRate = 2;  // every other rate counts as 44100
    const int nIndex = nRate * 4 + nContainer;
    return nIndex >= 0 && nIndex <= 23 ? nIndex : 256;
}

int ComputeDeviceBufferFrames(int latencyMs, int rate, int bits, int kind, const DeviceProfile* pProfile)
{
    const int i = DeviceFormatIndex(rate, bits, kind);
    if (!pProfile || i > 23)
        return MulDivRound(latencyMs, rate, 100);
    const LONGLONG min = pProfile->Min[i];
    const LONGLONG max = pProfile->Max[i];
    const LONGLONG grain = pProfile->Grain[i];
    // A channel count the profile cannot mean is taken as stereo (no division by zero).
    const LONGLONG ch = pProfile->MaxChannels >= 2 ? pProfile->MaxChannels : 2;
    if (min == 0 || max == 0)
        return MulDivRound(latencyMs, rate, 100);
    // From here n counts stereo pairs over all channels, the unit of the profile's limits: 10 ms
    // at 48000 Hz is 480 frames, or 1920 with 8 channels. The returns undo this with * 2 / ch.
    LONGLONG n = static_cast<LONGLONG>(MulDivRound(latencyMs, rate, 1000)) * ch / 2;
    // Equal limits mean a fixed buffer size, so the latency asked for has no effect.
    if (min == max)
        return static_cast<int>(min * 2 / ch);
    if (grain == -1)
    {
        for (int k = 0; k <= 30; ++k)
        {
            const LONGLONG p = 1LL << k;
            if (p == n)
                break;
            if (p > n)
            {
                // p is the first power of two above n, and 3/4 p lies midway to the one below: 700
                // becomes 512, 800 becomes 1024, and a tie at 768 goes down.
                n = n <= p / 2 + p / 4 ? p / 2 : p;
                break;
            }
        }
    }
    else if (grain > 0)
    {
        // Rounds down to a whole number of grains: 1000 with a grain of 64 becomes 960.
        n = (n / grain) * grain;
    }
    // Clamping follows the rounding, so a limit is used as it stands even if it is no multiple of
    // the grain.
    if (n < min)
        n = min;
    if (n > max)
        n = max;
    return static_cast<int>(n * 2 / ch);
}

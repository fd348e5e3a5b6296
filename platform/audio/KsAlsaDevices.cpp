/*
 * Turns ALSA PCMs into interface paths and back, and opens filters and pins on them. A device path
 * is decoded to a PCM name, the name is looked up in a kept list, and a filter is made from the
 * record found. Pin creation starts from that filter's handle, checks the connection and the
 * format, then goes to an ALSA pin or, for a PCM of type "VIRTUAL", to the virtual card. Threads
 * share the kept list under ListLock; a refresh replaces it whole.
 */
#include "KsAlsaDevices.h"

#include "CKsAlsaFilter.h"
#include "CKsAlsaPin.h"
#include "AlsaStream.h"
#include "KsVirtualDevices.h"

#include <cstring>
#include <mutex>

namespace
{
    constexpr char16_t kPrefix[] = u"\\\\.\\AlsaKs\\";
    // sizeof counts the terminating zero too, hence the minus one: the prefix is 11 characters.
    constexpr size_t kPrefixLength = sizeof(kPrefix) / sizeof(kPrefix[0]) - 1;

    // The list the filters are found in.
    std::mutex& ListLock()
    {
        static std::mutex lock;
        return lock;
    }
    std::vector<CAlsaPcm>& KeptList()
    {
        // Held by pointer so that no destructor runs at exit, when another thread may still look a
        // PCM up.
        static std::vector<CAlsaPcm>* list = new std::vector<CAlsaPcm>;  // never destroyed
        return *list;
    }

    HANDLE OpenFilter(LPCWSTR lpFileName, DWORD, DWORD, DWORD dwCreationDisposition, DWORD)
    {
        std::string name;
        CAlsaPcm pcm;
        // Filters can only be opened, not created, so any disposition but OPEN_EXISTING fails like
        // an unknown name, and before the list is searched.
        if (!KsAlsaPcmNameOf(lpFileName, &name) || dwCreationDisposition != OPEN_EXISTING || !KsAlsaFindDevice(name, &pcm))
        {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        SetLastError(ERROR_SUCCESS);
        return (new CKsAlsaFilter(pcm))->ToHandle();
    }

    // CreateFile hands "\\.\AlsaKs\..." names to the filters while this library is loaded.
    struct CRegisterFilters
    {
        CRegisterFilters()
        {
            RegisterDeviceFileKind(u"AlsaKs", OpenFilter);
        }
        ~CRegisterFilters()
        {
            // OpenFilter's code goes away with the library, so its address must not stay
            // registered.
            RegisterDeviceFileKind(u"AlsaKs", nullptr);
        }
    } g_registerFilters;
}

// Escapes byte by byte, so the name stays one path component and decodes back unchanged: "hw:0,0"
// passes as it is, a backslash becomes "%5C".
std::u16string KsAlsaInterfacePath(const std::string& pcmName)
{
    std::u16string path(kPrefix);
    // Taken as unsigned: a signed byte of 0x80 or more would miss the range test and give a
    // negative index into kHex.
    for (unsigned char c : pcmName)
    {
        if (c == '%' || c == '\\' || c < 0x20 || c >= 0x7F)
        {
            static const char kHex[] = "0123456789ABCDEF";
            path += u'%';
            path += static_cast<char16_t>(kHex[c >> 4]);
            path += static_cast<char16_t>(kHex[c & 15]);
        }
        else
        {
            path += static_cast<char16_t>(c);
        }
    }
    return path;
}

bool KsAlsaPcmNameOf(LPCWSTR path, std::string* pcmName)
{
    if (!path)
        return false;
    const std::u16string text(path);
    // A bare prefix is refused too, so a decoded name is never empty.
    if (text.size() <= kPrefixLength)
        return false;
    // The prefix matches in either ASCII case; the PCM name after it keeps its case.
    for (size_t i = 0; i < kPrefixLength; ++i)
    {
        char16_t c = text[i];
        char16_t p = kPrefix[i];
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
        if (p >= u'A' && p <= u'Z')
            p = static_cast<char16_t>(p - u'A' + u'a');
        if (c != p)
            return false;
    }
    auto hexValue = [](char16_t c) -> int {
        if (c >= u'0' && c <= u'9')
            return c - u'0';
        if (c >= u'A' && c <= u'F')
            return c - u'A' + 10;
        return -1;
    };
    std::string name;
    for (size_t i = kPrefixLength; i < text.size(); ++i)
    {
        const char16_t c = text[i];
        // Only the upper-case digits that KsAlsaInterfacePath writes are decoded ("%5C" gives 5 *
        // 16 + 12 = 92); a '%' without two of them stays a plain character.
        if (c == u'%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0)
        {
            name += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        }
        else if (c < 0x80)
        {
            name += static_cast<char>(c);
        }
        else
        {
            return false;
        }
    }
    *pcmName = name;
    return true;
}

std::vector<CAlsaPcm> KsAlsaRefreshDevices()
{
    // An installed virtual card is the machine's hardware.
    std::vector<CAlsaPcm> list;
    // The list is built before the lock is taken, so lookups do not wait while devices are probed.
    if (!KsVirtualCardDevices(&list))
        list = CAlsaPcmList::Build();
    std::lock_guard<std::mutex> guard(ListLock());
    KeptList() = list;
    return list;
}

bool KsAlsaFindDevice(const std::string& pcmName, CAlsaPcm* pPcm)
{
    // Looks in the list as it stands, refreshes once on a miss and looks again. The lock is
    // released before the refresh, which takes the same non-recursive mutex.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        {
            std::lock_guard<std::mutex> guard(ListLock());
            for (const CAlsaPcm& pcm : KeptList())
            {
                if (pcm.name == pcmName)
                {
                    *pPcm = pcm;
                    return true;
                }
            }
        }
        if (attempt == 0)
            KsAlsaRefreshDevices();
    }
    return false;
}

DWORD KsAlsaCreatePin(HANDLE hFilter, const KSPIN_CONNECT* pConnect, ACCESS_MASK, HANDLE* phPin)
{
    if (!phPin || !pConnect)
        return ERROR_INVALID_PARAMETER;
    *phPin = nullptr;
    CKernelRef<CKsAlsaFilter> filter(hFilter);
    if (!filter)
        return ERROR_INVALID_HANDLE;
    if (pConnect->Interface.Set != KSINTERFACESETID_Standard || pConnect->Medium.Set != KSMEDIUMSETID_Standard ||
        pConnect->Medium.Id != KSMEDIUM_TYPE_ANYINSTANCE)
        return ERROR_NOT_SUPPORTED;
    if (pConnect->Interface.Id != KSINTERFACE_STANDARD_STREAMING)
        return ERROR_NOT_SUPPORTED;  // looped streaming is not offered
    const CAlsaPcmCaps* caps = filter->CapsOf(pConnect->PinId);
    if (!caps || !caps->present)
        return ERROR_INVALID_PARAMETER;

    // The data format follows the connection record.
    KSDATAFORMAT_WAVEFORMATEX format;
    std::memcpy(&format, reinterpret_cast<const BYTE*>(pConnect + 1), sizeof(format));
    // FormatSize counts the 64-byte KSDATAFORMAT as well, so a plain WAVEFORMATEX gives 82 and
    // leaves 82 - 64 = 18 bytes for the format record.
    if (format.DataFormat.FormatSize < sizeof(KSDATAFORMAT_WAVEFORMATEX) ||
        format.DataFormat.MajorFormat != KSDATAFORMAT_TYPE_AUDIO ||
        format.DataFormat.Specifier != KSDATAFORMAT_SPECIFIER_WAVEFORMATEX)
        return ERROR_BAD_FORMAT;
    const bool capture = pConnect->PinId == CKsAlsaFilter::kCapturePin;
    // Virtual endpoints branch off before the ALSA format lookup, because their capability word
    // decides which formats they take.
    if (filter->Pcm().typeName == "VIRTUAL")
        return format.WaveFormatEx.nChannels > filter->MaxChannels(*caps) ? ERROR_BAD_FORMAT
                                                                          : KsVirtualCreatePin(filter->Pcm(), capture, format, phPin);
    const unsigned alsaFormat = CAlsaStream::FormatOfWave(format.WaveFormatEx, format.DataFormat.FormatSize - sizeof(KSDATAFORMAT), false);
    if (!alsaFormat || format.WaveFormatEx.nChannels > filter->MaxChannels(*caps))
        return ERROR_BAD_FORMAT;

    const CAlsaPcm& pcm = filter->Pcm();
    auto* pin = new CKsAlsaPin(capture, format, std::string(capture ? "capture " : "render ") + pcm.name);
    const DWORD error = pin->Open(pcm.name, caps->viaPlug, alsaFormat);
    // No handle exists yet, so a pin that fails to open is released here and *phPin stays null.
    if (error != ERROR_SUCCESS)
    {
        pin->Release();
        return error;
    }
    *phPin = pin->ToHandle();
    return ERROR_SUCCESS;
}

/*
 * Presents a virtual sound card, picked by driver model, as an audio device. Initialize settles
 * the output and input names from the settings, Open turns those names into endpoints and a
 * format, and Start hands this object to the card, whose buffers then go through OnCardBuffer to
 * the transport's Render. Names are the link between the steps: PairName makes them and
 * FindEndpoint resolves them again. Calls that have a slot number ask TakeFault before their own
 * work, so a fault set on the card can end them early. Failures noted along the way gather in
 * m_errors for GetErrors.
 */
#include "CVirtualCardDevice.h"

#include "CAppConfig.h"
#include "IAudioTransport.h"
#include "VirtualCardRegistry.h"

#include <cstring>

namespace
{
    // Slots of IAudioDevice, as the card's faults are numbered.
    enum ESlot
    {
        kSlotEnumDevices = 1,
        kSlotInitialize = 2,
        kSlotShutdown = 3,
        kSlotSetWindow = 4,
        kSlotOpen = 5,
        kSlotClose = 7,
        kSlotGetBufferSize = 8,
        kSlotStart = 9,
        kSlotStop = 10,
        kSlotPause = 11,
        kSlotResume = 12,
        kSlotGetDeviceInfo = 14,
        kSlotSetDeviceName = 15,
    };

    // Error codes of the WDM device for its own failures.
    constexpr int kErrCreateRenderPin = 14;
    constexpr int kErrCreateCapturePin = 15;
    constexpr int kErrPause = 16;
    constexpr int kErrResume = 17;
    constexpr int kErrPlay = 18;
    constexpr int kErrStop = 20;

    // The bytes of a sample in memory and the bits of the format record for the bits asked
    // and the sample kind.
    void SampleLayout(int bits, int kind, WORD* pwBytes, WORD* pwFormatBits)
    {
        // 16 bits win over the kind; for other values the kind alone decides. 24 bits with kind 0
        // give 3 packed bytes, with kind 1 they give 4 bytes of which the format record names 24
        // bits, and with kind 3 they give 4 bytes and 32 bits.
        if (bits == 16)
        {
            *pwBytes = 2;
            *pwFormatBits = 16;
        }
        else if (kind == 0)
        {
            *pwBytes = 3;
            *pwFormatBits = 24;
        }
        else if (kind <= 2)
        {
            *pwBytes = 4;
            *pwFormatBits = 24;
        }
        else
        {
            *pwBytes = 4;
            *pwFormatBits = 32;
        }
    }

    // The channels an endpoint streams: its profile's count when it has one (below 2: 2).
    WORD StreamChannels(const VirtualCardEndpoint& endpoint)
    {
        // The result is even and between 2 and 510, which the loops over pairs rely on when they
        // halve it. 8 stays 8, 5 becomes 4, and 512 or more counts as no usable profile.
        if (!endpoint.hasProfile || endpoint.profile.MaxChannels < 2 || endpoint.profile.MaxChannels >= 512)
            return 2;
        return static_cast<WORD>(endpoint.profile.MaxChannels & ~1);
    }
}

CVirtualCardDevice::CVirtualCardDevice(int nDriverModel, IAudioTransport* pTransport, CAppConfig* pConfig)
    : m_nDriverModel(nDriverModel), m_pTransport(pTransport), m_pConfig(pConfig)
{
}

CVirtualCardDevice::~CVirtualCardDevice()
{
    Shutdown(0);
}

// Looked up at each use and not kept, so callers test for null each time.
CVirtualSoundCard* CVirtualCardDevice::GetCard() const
{
    return GetVirtualCard(m_nDriverModel);
}

// S_OK means that no fault was waiting, or that there is no card, and the caller goes on. A code
// that stays at -1 means the fault has a result but no entry for the error list.
HRESULT CVirtualCardDevice::TakeFault(int nSlot)
{
    CVirtualSoundCard* pCard = GetCard();
    HRESULT hr = S_OK;
    int nCode = -1;
    std::u16string argument;
    if (!pCard || !pCard->TakeFault(nSlot, &hr, &nCode, &argument))
        return S_OK;
    if (nCode >= 0 && KeepsErrors())
        m_errors.Add(nCode, argument.empty() ? nullptr : argument.c_str());
    return hr;
}

// Empty text stands for no setting. FindEndpoint never matches it, so Initialize falls back from
// it.
LPCWSTR CVirtualCardDevice::ReadSetting(int isInput) const
{
    if (!m_pConfig)
        return u"";
    switch (m_nDriverModel)
    {
    case kDriverWdm: return isInput ? m_pConfig->GetWDMInput() : m_pConfig->GetWDMOutput();
    case kDriverDirectSound: return isInput ? m_pConfig->GetDSoundInput() : m_pConfig->GetDSoundOutput();
    case kDriverAsio: return isInput ? m_pConfig->GetAsioInput() : m_pConfig->GetAsioOutput();
    default: return u"";
    }
}

// Uses m_pConfig without a test; the caller must have checked it, as SetDeviceName does.
void CVirtualCardDevice::WriteSetting(int isInput, LPCWSTR pszText)
{
    switch (m_nDriverModel)
    {
    case kDriverWdm:
        isInput ? m_pConfig->SetWDMInput(pszText) : m_pConfig->SetWDMOutput(pszText);
        break;
    case kDriverDirectSound:
        isInput ? m_pConfig->SetDSoundInput(pszText) : m_pConfig->SetDSoundOutput(pszText);
        break;
    case kDriverAsio:
        isInput ? m_pConfig->SetAsioInput(pszText) : m_pConfig->SetAsioOutput(pszText);
        break;
    default:
        break;
    }
}

CString CVirtualCardDevice::PairName(const VirtualCardEndpoint& endpoint, int nPair) const
{
    const WORD wChannels = StreamChannels(endpoint);
    if (m_nDriverModel != kDriverWdm || wChannels <= 2)
        return CString(endpoint.name.c_str());
    CString strName;
    // Pair 1 of an 8 channel endpoint "Out" reads "Out: 8 ch.(3/4)". This text is also what the
    // settings hold and FindEndpoint compares, so changing the pattern makes stored names unknown.
    strName.Format(u"%s: %d ch.(%d/%d)", endpoint.name.c_str(), static_cast<int>(wChannels), 2 * nPair + 1, 2 * nPair + 2);
    return strName;
}

std::vector<CString> CVirtualCardDevice::ListNames(int isInput) const
{
    std::vector<CString> names;
    CVirtualSoundCard* pCard = GetCard();
    if (!pCard)
        return names;
    const int nCount = isInput ? pCard->GetInputCount() : pCard->GetOutputCount();
    for (int i = 0; i < nCount; ++i)
    {
        VirtualCardEndpoint endpoint;
        isInput ? pCard->GetInput(i, &endpoint) : pCard->GetOutput(i, &endpoint);
        // Only WDM splits an endpoint into stereo pairs. FindEndpoint and EnumDevices count them
        // the same way, and the three must agree or a listed name could not be found again.
        const int nPairs = m_nDriverModel == kDriverWdm ? StreamChannels(endpoint) / 2 : 1;
        for (int j = 0; j < nPairs; ++j)
            names.push_back(PairName(endpoint, j));
    }
    return names;
}

// Returns the endpoint's index, not the row in the name list. With WDM endpoints of 4 and 2
// channels there are three rows, and the second one gives index 0 with pair 1. When names are
// equal the first endpoint wins; -1 comes with pair 0.
int CVirtualCardDevice::FindEndpoint(int isInput, const CString& strName, int* pnPair) const
{
    *pnPair = 0;
    CVirtualSoundCard* pCard = GetCard();
    if (!pCard || strName.IsEmpty())
        return -1;
    const int nCount = isInput ? pCard->GetInputCount() : pCard->GetOutputCount();
    for (int i = 0; i < nCount; ++i)
    {
        VirtualCardEndpoint endpoint;
        isInput ? pCard->GetInput(i, &endpoint) : pCard->GetOutput(i, &endpoint);
        // DirectSound stores the device id's text, the other drivers the name.
        if (m_nDriverModel == kDriverDirectSound && endpoint.id != GUID_NULL)
        {
            WCHAR szId[64] = {};
            GuidToString(endpoint.id, szId, 64);
            if (strName == szId)
                return i;
        }
        // DirectSound gets here too when the id's text did not match, so a plain name, such as the
        // one Initialize falls back to, is still found.
        const int nPairs = m_nDriverModel == kDriverWdm ? StreamChannels(endpoint) / 2 : 1;
        for (int j = 0; j < nPairs; ++j)
        {
            if (PairName(endpoint, j) == strName)
            {
                *pnPair = j;
                return i;
            }
        }
    }
    return -1;
}

HRESULT CVirtualCardDevice::EnumDevices(IEnumAudioDeviceCallback* pList, int isInput)
{
    HRESULT hr = TakeFault(kSlotEnumDevices);
    if (FAILED(hr))
        return hr;
    CVirtualSoundCard* pCard = GetCard();
    // A missing list is the caller's error, a missing card an unexpected state.
    if (!pList || !pCard)
        return pList ? E_UNEXPECTED : E_POINTER;
    const int nCount = isInput ? pCard->GetInputCount() : pCard->GetOutputCount();
    for (int i = 0; i < nCount; ++i)
    {
        VirtualCardEndpoint endpoint;
        isInput ? pCard->GetInput(i, &endpoint) : pCard->GetOutput(i, &endpoint);
        const int nPairs = m_nDriverModel == kDriverWdm ? StreamChannels(endpoint) / 2 : 1;
        for (int j = 0; j < nPairs; ++j)
        {
            // A copy for each pair, because InterleaveChoice differs: 4 channels are announced
            // twice, with 0 and 1. It is a local, so the pointer given to AddDevice is good only
            // during that call.
            DeviceProfile profile = endpoint.profile;
            profile.InterleaveChoice = j;
            pList->AddDevice(&endpoint.id, PairName(endpoint, j), endpoint.caps, endpoint.driverText.c_str(),
                             m_nDriverModel == kDriverDirectSound || !endpoint.hasProfile ? nullptr : &profile);
        }
    }
    return S_OK;
}

HRESULT CVirtualCardDevice::Initialize()
{
    HRESULT hr = TakeFault(kSlotInitialize);
    if (FAILED(hr))
        return hr;
    CVirtualSoundCard* pCard = GetCard();
    // No card installed for this driver model: no hardware, as a driver without any finds it.
    if (!pCard || pCard->GetOutputCount() == 0)
        return E_FAIL;
    if (!m_pConfig)
        return E_UNEXPECTED;
    // The output named in the settings, else the first one.
    int nPair = 0;
    m_strOutput = ReadSetting(0);
    // The pair is not kept; Open resolves the name again.
    if (FindEndpoint(0, m_strOutput, &nPair) < 0)
    {
        VirtualCardEndpoint first;
        pCard->GetOutput(0, &first);
        // Replaces the name for this object only; the settings keep their unmatched text.
        m_strOutput = PairName(first, 0);
    }
    // The input named in the settings; none matching: the placeholder (WDM), else the first.
    m_strInput = ReadSetting(1);
    // A stored placeholder is a choice of no input and is left alone.
    if (!IsNoDeviceName(m_strInput) && FindEndpoint(1, m_strInput, &nPair) < 0)
    {
        VirtualCardEndpoint first;
        // GetInput fails on a card without inputs, which then also ends at the placeholder.
        if (m_nDriverModel != kDriverWdm && pCard->GetInput(0, &first))
            m_strInput = PairName(first, 0);
        else
            m_strInput = GetNoDeviceName();
    }
    m_bInitialised = TRUE;
    return S_OK;
}

HRESULT CVirtualCardDevice::Shutdown(int releaseDriver)
{
    UNREFERENCED_PARAMETER(releaseDriver);
    HRESULT hr = TakeFault(kSlotShutdown);
    // A fault returns before any state changes, so the device stays initialised and open as it
    // was.
    if (FAILED(hr))
        return hr;
    // S_FALSE tells a caller that there was nothing to shut down.
    if (!m_bInitialised)
        return S_FALSE;
    CVirtualSoundCard* pCard = GetCard();
    if (pCard && m_bOpen)
    {
        pCard->Stop();
        pCard->Close();
    }
    m_bOpen = FALSE;
    m_bInitialised = FALSE;
    return S_OK;
}

HRESULT CVirtualCardDevice::SetWindow(HWND hWnd)
{
    UNREFERENCED_PARAMETER(hWnd);
    return TakeFault(kSlotSetWindow);
}

HRESULT CVirtualCardDevice::SetSampleMode(int kind)
{
    // Only noted here: the next Open uses it for the layout and the format check, and a device
    // already open keeps its format.
    m_nKind = kind;
    return S_OK;
}

HRESULT CVirtualCardDevice::Open(int rate, int bits, int frames)
{
    HRESULT hr = TakeFault(kSlotOpen);
    if (FAILED(hr))
        return hr;
    CVirtualSoundCard* pCard = GetCard();
    if (!m_bInitialised || !pCard)
        return E_UNEXPECTED;
    // An open device is left as it is, whatever rate, bits or frames are passed. To change the
    // format, call Close first.
    if (m_bOpen)
        return S_OK;
    int nPair = 0;
    const int nOutput = FindEndpoint(0, m_strOutput, &nPair);
    VirtualCardEndpoint output;
    if (nOutput < 0 || !pCard->GetOutput(nOutput, &output))
    {
        m_errors.Add(kErrCreateRenderPin, m_strOutput);
        return E_FAIL;
    }

    // The device format: one stereo pair in the layout of the sample kind.
    WORD wBytes = 2;
    WORD wFormatBits = 16;
    if (m_nDriverModel == kDriverRewirePanel)
    {
        wBytes = 4;  // the panel connection takes 32-bit float stereo
        wFormatBits = 32;
    }
    else
    {
        SampleLayout(bits, m_nKind, &wBytes, &wFormatBits);
    }
    std::memset(&m_format, 0, sizeof(m_format));
    m_format.Format.wFormatTag = m_nDriverModel == kDriverRewirePanel ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
    m_format.Format.nChannels = 2;
    m_format.Format.nSamplesPerSec = static_cast<DWORD>(rate);
    m_format.Format.wBitsPerSample = wFormatBits;
    // Both sizes follow from the bytes in memory, not from the format bits. 48000 Hz with 24 bits
    // in 4 bytes gives a block of 2 * 4 = 8 and 384000 bytes a second, although wBitsPerSample
    // says 24.
    m_format.Format.nBlockAlign = static_cast<WORD>(2 * wBytes);
    m_format.Format.nAvgBytesPerSec = m_format.Format.nSamplesPerSec * m_format.Format.nBlockAlign;

    // The hardware refuses a format its capability word lacks.
    if (m_nDriverModel != kDriverRewirePanel && CheckDeviceFormat(rate, bits, m_nKind, output.caps) != S_OK)
    {
        if (KeepsErrors())
            m_errors.Add(kErrCreateRenderPin, m_strOutput);
        return E_FAIL;
    }

    VirtualCardFormat format;
    format.rate = static_cast<DWORD>(rate);
    format.formatBits = wFormatBits;
    format.sampleBytes = wBytes;
    // On WDM the card is opened with all the endpoint's channels, for example 8, while m_format
    // still describes one stereo pair.
    format.outputChannels = m_nDriverModel == kDriverWdm ? StreamChannels(output) : 2;
    format.frames = frames;
    // -1 tells the card to open without an input. A selected input that cannot be found fails the
    // whole call instead of running without capture.
    int nInput = -1;
    if (IsInputSelected())
    {
        nInput = FindEndpoint(1, m_strInput, &nPair);
        VirtualCardEndpoint input;
        if (nInput < 0 || !pCard->GetInput(nInput, &input))
        {
            if (KeepsErrors())
                m_errors.Add(kErrCreateCapturePin, m_strInput);
            return E_FAIL;
        }
        format.inputChannels = m_nDriverModel == kDriverWdm ? StreamChannels(input) : 2;
    }
    hr = pCard->Open(nOutput, nInput, format);
    if (FAILED(hr))
    {
        if (KeepsErrors())
            m_errors.Add(kErrCreateRenderPin, m_strOutput);
        return hr;
    }
    // Set only after the card has opened, so Open can simply be called again after a failure.
    m_bOpen = TRUE;
    return S_OK;
}

HRESULT CVirtualCardDevice::Close()
{
    HRESULT hr = TakeFault(kSlotClose);
    if (FAILED(hr))
        return hr;
    CVirtualSoundCard* pCard = GetCard();
    if (pCard && m_bOpen)
    {
        pCard->Stop();
        pCard->Close();
    }
    // The names and m_bInitialised stay, so Open may follow without another Initialize. Closing a
    // closed device is a success.
    m_bOpen = FALSE;
    return S_OK;
}

HRESULT CVirtualCardDevice::GetBufferSize(int* pSize)
{
    if (!pSize)
        return E_POINTER;
    HRESULT hr = TakeFault(kSlotGetBufferSize);
    if (FAILED(hr))
        return hr;
    CVirtualSoundCard* pCard = GetCard();
    // The size is known only while open; on failure *pSize is not written. The panel connection
    // reports a fixed number, independent of the frames given to Open.
    if (!m_bOpen || !pCard)
        return E_FAIL;
    *pSize = m_nDriverModel == kDriverRewirePanel ? 16384 : static_cast<int>(pCard->GetOutputBufferBytes());
    return S_OK;
}

// Common entry of Start, Stop, Pause and Resume. On null the caller returns *phr unchanged. nError
// is noted only when the device is not open, as a fault brings its own code through TakeFault.
CVirtualSoundCard* CVirtualCardDevice::OpenCardFor(int nSlot, int nError, HRESULT* phr)
{
    *phr = TakeFault(nSlot);
    if (FAILED(*phr))
        return nullptr;
    CVirtualSoundCard* pCard = GetCard();
    if (!m_bOpen || !pCard)
    {
        if (KeepsErrors())
            m_errors.Add(nError);
        *phr = E_FAIL;
        return nullptr;
    }
    return pCard;
}

HRESULT CVirtualCardDevice::Start()
{
    HRESULT hr = S_OK;
    CVirtualSoundCard* pCard = OpenCardFor(kSlotStart, kErrPlay, &hr);
    if (!pCard)
        return hr;
    // A second Start leaves the running card alone and says so with S_FALSE.
    if (pCard->IsRunning())
        return S_FALSE;
    // The card gets this object for its buffer calls, so the object must outlive the running card.
    hr = pCard->Start(this);
    if (FAILED(hr) && KeepsErrors())
        m_errors.Add(kErrPlay);
    return hr;
}

HRESULT CVirtualCardDevice::Stop()
{
    HRESULT hr = S_OK;
    CVirtualSoundCard* pCard = OpenCardFor(kSlotStop, kErrStop, &hr);
    // The card's own result is passed on without an entry in m_errors, unlike in Start; Pause and
    // Resume do the same.
    return pCard ? pCard->Stop() : hr;
}

HRESULT CVirtualCardDevice::Pause()
{
    HRESULT hr = S_OK;
    CVirtualSoundCard* pCard = OpenCardFor(kSlotPause, kErrPause, &hr);
    return pCard ? pCard->Pause() : hr;
}

HRESULT CVirtualCardDevice::Resume()
{
    HRESULT hr = S_OK;
    CVirtualSoundCard* pCard = OpenCardFor(kSlotResume, kErrResume, &hr);
    return pCard ? pCard->Resume() : hr;
}

HRESULT CVirtualCardDevice::GetDeviceInfo(GUID* pId, CString* pName, int isInput, unsigned* pCaps, DeviceProfile* pProfile)
{
    // Capabilities or a profile can be asked for only together with an id or a name.
    if (!pId && !pName)
        return E_INVALIDARG;
    HRESULT hr = TakeFault(kSlotGetDeviceInfo);
    // Stricter than the FAILED tests elsewhere: a fault with another success code, such as
    // S_FALSE, ends the call as well.
    if (hr != S_OK)
        return hr;
    const CString& strName = isInput ? m_strInput : m_strOutput;
    // Filled before the lookup, so the caller gets the chosen name even when no endpoint carries
    // it any more.
    if (pName)
        *pName = strName;
    int nPair = 0;
    const int nIndex = FindEndpoint(isInput, strName, &nPair);
    VirtualCardEndpoint endpoint;
    CVirtualSoundCard* pCard = GetCard();
    const BOOL bFound = nIndex >= 0 && pCard && (isInput ? pCard->GetInput(nIndex, &endpoint) : pCard->GetOutput(nIndex, &endpoint));
    if (pId)
        *pId = bFound && m_nDriverModel == kDriverDirectSound ? endpoint.id : GUID_NULL;
    if (!pCaps && !pProfile)
        return S_OK;
    // The id and name are already filled; S_FALSE says that the capabilities and profile are not.
    if (!bFound)
        return S_FALSE;
    if (pCaps)
        *pCaps = endpoint.caps;
    if (pProfile)
    {
        std::memset(pProfile, 0, sizeof(DeviceProfile));
        if (endpoint.hasProfile)
            *pProfile = endpoint.profile;
        else
            pProfile->MaxChannels = 2;
        // The pair found from the name, numbered as in EnumDevices: a name ending in "(5/6)" gives
        // 2. An endpoint without a profile reports 2 channels and pair 0.
        pProfile->InterleaveChoice = nPair;
    }
    return S_OK;
}

HRESULT CVirtualCardDevice::SetDeviceName(const GUID* pId, LPCWSTR pszName, int isInput)
{
    HRESULT hr = TakeFault(kSlotSetDeviceName);
    if (FAILED(hr))
        return hr;
    if (!m_pConfig)
        return E_UNEXPECTED;
    // A null name becomes empty text, which IsInputSelected takes as no input. A card already open
    // keeps its endpoints until it is closed and opened again.
    CString strName = pszName ? pszName : u"";
    (isInput ? m_strInput : m_strOutput) = strName;
    // DirectSound keeps the device id's text.
    if (m_nDriverModel == kDriverDirectSound && pId && *pId != GUID_NULL && !IsNoDeviceName(strName))
    {
        WCHAR szId[64] = {};
        GuidToString(*pId, szId, 64);
        // Member and setting get the same id text, so FindEndpoint can tell two devices of one
        // name apart. The placeholder is kept out of this branch because IsNoDeviceName has to
        // recognise it later.
        WriteSetting(isInput, szId);
        (isInput ? m_strInput : m_strOutput) = szId;
        return S_OK;
    }
    WriteSetting(isInput, strName);
    return S_OK;
}

HRESULT CVirtualCardDevice::GetErrors(std::vector<int>* pCodes, std::vector<CString>* pTexts)
{
    return m_errors.Take(pCodes, pTexts);
}

BOOL CVirtualCardDevice::HasNoErrors()
{
    return m_errors.IsEmpty();
}

BOOL CVirtualCardDevice::IsInputSelected()
{
    // Decides in Open whether capture is opened at all.
    return !m_strInput.IsEmpty() && !IsNoDeviceName(m_strInput);
}

void CVirtualCardDevice::OnCardBuffer(BYTE* pOutput, const BYTE* pCapture, UINT cbOutput, LONG lFrames)
{
    // Without a transport the output buffer stays as the card handed it over.
    if (!m_pTransport)
        return;
    // The panel connection gives the frames of this call; the others let the engine use the
    // frame count it derived when it opened the device.
    const LONG lFrameArgument = m_nDriverModel == kDriverRewirePanel ? lFrames : -1;
    // Render takes a writable capture pointer, so the const of the card's buffer is cast away
    // here.
    m_pTransport->Render(pOutput, const_cast<BYTE*>(pCapture), static_cast<LONG>(cbOutput), lFrameArgument, nullptr);
}

#include "CAsioDevice.h"

#include "AsioDrivers.h"
#include "CAppConfig.h"
#include "DeviceFormat.h"
#include "IAudioTransport.h"
#include "Synch.h"
#include "TextApi.h"

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <new>

namespace
{
    constexpr int kRates[6] = {11025, 22050, 44100, 48000, 88200, 96000};

    // What the static callbacks reach: one ASIO device is in use at a time.
    struct SAsioGlobals
    {
        CRITICAL_SECTION lock;                       // the device lock
        std::atomic<CAsioDevice*> current{nullptr};  // the device whose buffers exist
        std::atomic<bool> bResetPending{false};
        std::atomic<bool> bDriverShown{false};
        std::atomic<bool> bLoaded{false};            // a driver loaded for this layer
        std::atomic<IAudioTransport*> pTransport{nullptr};
        std::atomic<bool> bOutputReady{false};       // the current device's driver supports it
        // The output channels' halves a busy lock silences.
        std::atomic<BYTE*> silence[2][2]{};
        std::atomic<size_t> cbSilence{0};
        std::atomic<bool> bTimeInfoCopied{false};
        ASIOTime timeInfo{};                          // the first time-info record received
        SAsioGlobals() { InitializeCriticalSection(&lock); }
    };

    SAsioGlobals& Globals()
    {
        static auto* s_globals = new SAsioGlobals;  // never destroyed: drivers' threads may outlive statics
        return *s_globals;
    }

    ASIOCallbacks g_callbacks;

    // The kind and the capability bit within a nibble of a sample type (bit 0: none).
    void KindOfType(ASIOSampleType type, int* pnKind, unsigned* pBit)
    {
        *pnKind = 0;
        *pBit = 0;
        switch (type)
        {
        case ASIOSTInt16MSB:
        case ASIOSTInt16LSB: *pBit = 1; break;
        case ASIOSTInt24MSB:
        case ASIOSTInt24LSB: *pBit = 2; break;
        case ASIOSTInt32MSB:
        case ASIOSTInt32LSB:
            *pnKind = 4;
            *pBit = 8;
            break;
        case ASIOSTInt32MSB16:
        case ASIOSTInt32MSB18:
        case ASIOSTInt32MSB20:
        case ASIOSTInt32MSB24:
        case ASIOSTInt32LSB16:
        case ASIOSTInt32LSB18:
        case ASIOSTInt32LSB20:
        case ASIOSTInt32LSB24:
            *pnKind = 1;
            *pBit = 4;
            break;
        default: break;
        }
    }

    std::u16string FromAnsi(const char* psz)
    {
        WCHAR szWide[160] = {};
        MultiByteToWideChar(CP_ACP, 0, psz, -1, szWide, 160);
        szWide[159] = 0;
        return szWide;
    }

    std::string Truncated(const char* psz, size_t nMax)
    {
        std::string text(psz);
        if (text.size() > nMax)
            text.resize(nMax);
        return text;
    }
}

CString CAsioDevice::SPair::DisplayName() const
{
    CString strName;
    const std::u16string driver = FromAnsi(driverName.c_str());
    const std::u16string pair = FromAnsi(pairName.c_str());
    strName.Format(u"%s %s", driver.c_str(), pair.c_str());
    return strName;
}

CAsioDevice::CAsioDevice(IAudioTransport* pTransport, CAppConfig* pConfig) : m_pTransport(pTransport), m_pConfig(pConfig)
{
    Globals().pTransport.store(pTransport);
    BuildDeviceFormat(44100, 16, 0, &m_format);
    g_callbacks = {BufferSwitch, SampleRateDidChange, AsioMessage, BufferSwitchTimeInfo};
}

CAsioDevice::~CAsioDevice()
{
    Shutdown(1);
    if (Globals().current.load() == this)
        Globals().current.store(nullptr);
    // No callback reaches an engine that may go after this device.
    if (Globals().pTransport.load() == m_pTransport)
        Globals().pTransport.store(nullptr);
}

void CAsioDevice::FreeDriverList()
{
    CAsioDriverList::RemoveCurrentDriver();
    Globals().bLoaded.store(false);
}

void CAsioDevice::LockDevice()
{
    EnterCriticalSection(&Globals().lock);
}

void CAsioDevice::UnlockDevice()
{
    LeaveCriticalSection(&Globals().lock);
}

// ---------------------------------------------------------------------------------------------
// Loading drivers

void CAsioDevice::ForgetDriver()
{
    Globals().bLoaded.store(false);
}

HRESULT CAsioDevice::LoadDriver(const char* pszName, int rate)
{
    SAsioGlobals& g = Globals();
    // One driver at a time: none may be loaded yet.
    if (g.bLoaded.load())
        return E_UNEXPECTED;
    // Load, start and probe the driver; a second time when a reset became pending during the first.
    for (int nAttempt = 0; nAttempt < 2; ++nAttempt)
    {
        if (g.bResetPending.load())
            HandlePendingReset(false);
        // A driver the layer forgot without unloading goes now (one is loaded at a time).
        ASIODisposeBuffers();
        CAsioDriverList::RemoveCurrentDriver();
        if (FAILED(CAsioDriverList::LoadDriver(pszName)))
            return E_FAIL;
        ASIODriverInfo info{};
        info.asioVersion = 2;
        info.sysRef = m_hWnd;
        LONG lInputs = 0;
        LONG lOutputs = 0;
        if (ASIOInit(&info) != ASE_OK || ASIOGetChannels(&lInputs, &lOutputs) != ASE_OK || lOutputs < 2)
        {
            ASIOExit();
            return E_FAIL;
        }
        LONG lMin = 0, lMax = 0, lPreferred = 0, lGranularity = 0;
        ASIOGetBufferSize(&lMin, &lMax, &lPreferred, &lGranularity);
        g.bOutputReady.store(ASIOOutputReady() == ASE_OK);
        m_bOutputReady = g.bOutputReady.load();

        // The probe: two inputs and two outputs at the preferred size.
        LONG lEntry = 0;
        for (LONG i = 0; i < std::min<LONG>(lInputs, 2); ++i, ++lEntry)
            m_infos[lEntry] = ASIOBufferInfo{ASIOTrue, i, {nullptr, nullptr}};
        for (LONG i = 0; i < std::min<LONG>(lOutputs, 2); ++i, ++lEntry)
            m_infos[lEntry] = ASIOBufferInfo{ASIOFalse, i, {nullptr, nullptr}};
        // Only the entries set: stale ones would name channels a small driver lacks.
        if (ASIOCreateBuffers(m_infos, lEntry, lPreferred, &g_callbacks) != ASE_OK)
        {
            ASIOExit();
            return E_FAIL;
        }
        // The driver starts; its rate is read back.
        if (ASIOStart() != ASE_OK)
        {
            ASIODisposeBuffers();
            ASIOExit();
            return E_FAIL;
        }
        ASIOSampleRate current = 0;
        ASIOGetSampleRate(&current);
        if (!g.bResetPending.load() && rate > 0)
            ASIOSetSampleRate(rate);
        if (!g.bResetPending.load())
            ASIOStop();
        if (!g.bResetPending.load() || nAttempt == 1)
        {
            g.bLoaded.store(true);
            return S_OK;
        }
    }
    return E_FAIL;
}

void CAsioDevice::HandlePendingReset(bool bReload)
{
    SAsioGlobals& g = Globals();
    g.bResetPending.store(false);
    ASIOStop();
    ASIODisposeBuffers();
    ASIOExit();
    ForgetDriver();
    if (bReload && !m_outputs.empty())
    {
        if (SUCCEEDED(LoadDriver(m_outputs.front().driverName.c_str(), 0)))
            ASIODisposeBuffers();
    }
}

HRESULT CAsioDevice::BuildLists()
{
    for (const std::string& name : CAsioDriverList::GetDriverNames())
    {
        if (name.empty())
            return E_FAIL;
        const std::string driverName = Truncated(name.c_str(), 128);
        if (FAILED(LoadDriver(driverName.c_str(), 0)))
            continue;  // a driver that does not load is left out
        LONG lInputs = 0;
        LONG lOutputs = 0;
        ASIOGetChannels(&lInputs, &lOutputs);
        CollectPairs(driverName, false, lInputs, lOutputs);
        CollectPairs(driverName, true, lInputs, lOutputs);
        ASIODisposeBuffers();
        ASIOExit();
        ForgetDriver();
    }
    return S_OK;
}

void CAsioDevice::CollectPairs(const std::string& driverName, bool bInput, LONG lInputs, LONG lOutputs)
{
    const LONG lCount = bInput ? lInputs : lOutputs;
    if (lCount < 2)
        return;
    SPair pair{};
    pair.driverName = driverName;
    pair.inputs = lInputs;
    pair.outputs = lOutputs;
    ASIOChannelInfo info{};
    info.channel = 0;
    info.isInput = ASIOFalse;
    ASIOGetChannelInfo(&info);
    unsigned bit = 0;
    KindOfType(info.type, &pair.kind, &bit);
    ASIOGetBufferSize(&pair.minSize, &pair.maxSize, &pair.preferredSize, &pair.granularity);
    pair.minSize = pair.maxSize = pair.preferredSize;
    pair.granularity = 0;
    pair.caps = 0;
    for (int nRate = 0; nRate < 6 && bit; ++nRate)
    {
        if (ASIOCanSampleRate(kRates[nRate]) == ASE_OK)
            pair.caps |= bit << (nRate * 4);
    }
    for (LONG lChannel = 0; lChannel < lCount; lChannel += 2)
    {
        ASIOChannelInfo channel{};
        channel.channel = lChannel;
        channel.isInput = bInput ? ASIOTrue : ASIOFalse;
        if (ASIOGetChannelInfo(&channel) != ASE_OK)
            continue;
        channel.name[sizeof(channel.name) - 1] = 0;
        pair.firstChannel = lChannel;
        pair.pairName = Truncated(channel.name, 31);
        (bInput ? m_inputs : m_outputs).push_back(pair);
    }
}

// ---------------------------------------------------------------------------------------------
// The interface

void CAsioDevice::FillProfile(const SPair& pair, DeviceProfile* pProfile) const
{
    for (int i = 0; i < 24; ++i)
    {
        pProfile->Min[i] = pair.minSize;
        pProfile->Max[i] = pair.maxSize;
        pProfile->Grain[i] = pair.granularity;
    }
    pProfile->MaxChannels = 2;
    pProfile->InterleaveChoice = 0;
}

HRESULT CAsioDevice::EnumDevices(IEnumAudioDeviceCallback* pList, int isInput)
{
    if (!pList)
        return E_POINTER;
    for (const SPair& pair : isInput ? m_inputs : m_outputs)
    {
        if ((isInput ? pair.inputs : pair.outputs) <= 1)
            continue;
        DeviceProfile profile{};
        FillProfile(pair, &profile);
        const std::u16string driver = FromAnsi(pair.driverName.c_str());
        pList->AddDevice(&GUID_NULL, pair.DisplayName(), pair.caps, driver.c_str(), &profile);
    }
    return S_OK;
}

const CAsioDevice::SPair* CAsioDevice::FindPair(int isInput, const CString& strName, bool bExact) const
{
    for (const SPair& pair : isInput ? m_inputs : m_outputs)
    {
        const CString strDisplay = pair.DisplayName();
        if (bExact ? strDisplay == strName : strDisplay.CompareNoCase(strName) == 0)
            return &pair;
    }
    return nullptr;
}

HRESULT CAsioDevice::Initialize()
{
    if (m_bInitialised)
        return S_OK;
    // A driver that asked for a reset may have changed its buffer size, rates or channels: the
    // lists are read again (their first load handles the reset), as after its control panel.
    if (Globals().bResetPending.load())
    {
        m_outputs.clear();
        m_inputs.clear();
    }
    if (m_outputs.empty())
    {
        const HRESULT hr = BuildLists();
        if (FAILED(hr))
        {
            m_outputs.clear();
            m_inputs.clear();
            return hr;
        }
    }
    if (m_outputs.empty())
        return E_FAIL;
    if (!m_pConfig)
        return E_UNEXPECTED;
    // A saved name that matches a pair only without regard to case becomes the pair's name,
    // so that Open (which compares exactly) finds it.
    m_strOutput = m_pConfig->GetAsioOutput();
    const SPair* pOutput = FindPair(0, m_strOutput, false);
    m_strOutput = pOutput ? pOutput->DisplayName() : m_outputs.front().DisplayName();
    m_strInput = m_pConfig->GetAsioInput();
    if (!IsNoDeviceName(m_strInput))
    {
        const SPair* pInput = FindPair(1, m_strInput, false);
        if (pInput)
            m_strInput = pInput->DisplayName();
        else
            m_strInput = m_inputs.empty() ? CString(GetNoDeviceName()) : m_inputs.front().DisplayName();
    }
    m_bInitialised = TRUE;
    return S_OK;
}

HRESULT CAsioDevice::Shutdown(int releaseDriver)
{
    if (!m_bInitialised)
        return S_FALSE;
    if (Globals().current.load() == this)
    {
        Stop();
        DisposeBuffers();
        if (releaseDriver)
        {
            ASIOExit();
            ForgetDriver();
        }
        Globals().current.store(nullptr);
    }
    else if (releaseDriver)
    {
        ASIOExit();
        ForgetDriver();
    }
    m_bInitialised = FALSE;
    return S_OK;
}

HRESULT CAsioDevice::SetWindow(HWND hWnd)
{
    m_hWnd = hWnd;
    return S_OK;
}

HRESULT CAsioDevice::SetSampleMode(int kind)
{
    m_nKind = kind & 0xFFFF;
    return S_OK;
}

void CAsioDevice::DisposeBuffers()
{
    SAsioGlobals& g = Globals();
    EnterCriticalSection(&g.lock);
    for (auto& half : g.silence)
    {
        half[0].store(nullptr);
        half[1].store(nullptr);
    }
    g.cbSilence.store(0);
    if (m_bBuffersCreated)
        ASIODisposeBuffers();
    m_bBuffersCreated = FALSE;
    LeaveCriticalSection(&g.lock);
}

HRESULT CAsioDevice::Open(int rate, int bits, int frames)
{
    SAsioGlobals& g = Globals();
    // The frame count and the device format.
    m_nFrames = frames;
    BuildDeviceFormat(rate, bits, m_nKind, &m_format);
    // The pairs, by their exact names; the input must be a pair of the output's driver.
    m_bInputUsed = !IsNoDeviceName(m_strInput);
    const SPair* pOutput = FindPair(0, m_strOutput, true);
    const SPair* pInput = m_bInputUsed ? FindPair(1, m_strInput, true) : nullptr;
    if (!pOutput || (m_bInputUsed && (!pInput || pInput->driverName != pOutput->driverName)))
        return E_FAIL;
    // 32-bit words: the engine's kinds 1 and 3 hold 24 bits in the low bytes, 2 and 4 in the high
    // ones; a driver of full-scale words (kind 4) or of 24 bits in the low bytes (kind 1) gets
    // them where it reads them, not 48 dB away.
    const bool bEngineLow = m_nKind == 1 || m_nKind == 3;
    const bool bEngineHigh = m_nKind == 2 || m_nKind == 4;
    m_nWordShift = 0;
    if (bits != 16 && m_format.Format.nBlockAlign == 8)
        m_nWordShift = pOutput->kind == 4 && bEngineLow ? 8 : (pOutput->kind == 1 && bEngineHigh ? -8 : 0);
    // The output's driver is loaded and checked, then left for this device's buffers.
    HRESULT hr = LoadDriver(pOutput->driverName.c_str(), rate);
    if (FAILED(hr))
        return hr;
    ASIODisposeBuffers();
    ForgetDriver();
    if (g.bResetPending.load())
    {
        HandlePendingReset(true);
        ForgetDriver();
    }
    g.current.store(this);

    // The buffers: up to two inputs, then up to two outputs.
    m_lInfoCount = 0;
    m_nInputLeft = m_nInputRight = -1;
    if (m_bInputUsed)
    {
        const LONG lCount = std::min<LONG>(pInput->inputs, 2);
        for (LONG i = 0; i < lCount; ++i)
            m_infos[m_lInfoCount++] = ASIOBufferInfo{ASIOTrue, pInput->firstChannel + i, {nullptr, nullptr}};
        m_nInputLeft = 0;
        m_nInputRight = lCount > 1 ? 1 : -1;
    }
    const LONG lOutputs = std::min<LONG>(pOutput->outputs, 2);
    m_nOutputLeft = static_cast<int>(m_lInfoCount);
    m_nOutputRight = lOutputs > 1 ? m_nOutputLeft + 1 : -1;
    for (LONG i = 0; i < lOutputs; ++i)
        m_infos[m_lInfoCount++] = ASIOBufferInfo{ASIOFalse, pOutput->firstChannel + i, {nullptr, nullptr}};

    // The buffers are created under the lock, with scratch space for the conversions.
    EnterCriticalSection(&g.lock);
    if (ASIOCreateBuffers(m_infos, m_lInfoCount, frames, &g_callbacks) != ASE_OK)
    {
        LeaveCriticalSection(&g.lock);
        return E_FAIL;
    }
    m_bBuffersCreated = TRUE;
    const size_t cbScratch = static_cast<size_t>(frames) * 8 + 64;
    m_inputScratch.reset(new (std::nothrow) BYTE[cbScratch]());
    m_outputScratch.reset(new (std::nothrow) BYTE[cbScratch]());
    if (!m_inputScratch || !m_outputScratch)
    {
        LeaveCriticalSection(&g.lock);
        return E_OUTOFMEMORY;
    }
    const size_t cbSample = m_format.Format.nBlockAlign / 2;
    for (int nHalf = 0; nHalf < 2; ++nHalf)
    {
        g.silence[nHalf][0].store(static_cast<BYTE*>(m_infos[m_nOutputLeft].buffers[nHalf]));
        g.silence[nHalf][1].store(m_nOutputRight >= 0 ? static_cast<BYTE*>(m_infos[m_nOutputRight].buffers[nHalf]) : nullptr);
    }
    g.cbSilence.store(cbSample * static_cast<size_t>(frames));
    m_bOutputReady = ASIOOutputReady() == ASE_OK;
    g.bOutputReady.store(m_bOutputReady != FALSE);
    LeaveCriticalSection(&g.lock);
    return S_OK;
}

HRESULT CAsioDevice::Close()
{
    SAsioGlobals& g = Globals();
    if (m_bRunning)
        Stop();
    DisposeBuffers();
    ForgetDriver();
    if (g.current.load() == this)
        g.current.store(nullptr);
    return S_OK;
}

HRESULT CAsioDevice::GetBufferSize(int* pSize)
{
    if (!pSize)
        return E_POINTER;
    *pSize = m_format.Format.nBlockAlign * m_nFrames;
    return S_OK;
}

HRESULT CAsioDevice::Start()
{
    if (m_bRunning)
        return S_OK;
    if (ASIOStart() != ASE_OK)
        return E_FAIL;
    m_bRunning = TRUE;
    return S_OK;
}

HRESULT CAsioDevice::Stop()
{
    if (!m_bRunning)
        return S_OK;
    EnterCriticalSection(&Globals().lock);
    const ASIOError error = ASIOStop();
    LeaveCriticalSection(&Globals().lock);
    m_bRunning = FALSE;
    return error == ASE_OK ? S_OK : E_FAIL;
}

HRESULT CAsioDevice::GetDeviceInfo(GUID* pId, CString* pName, int isInput, unsigned* pCaps, DeviceProfile* pProfile)
{
    if (!pId && !pName)
        return E_INVALIDARG;
    if (pId)
        *pId = GUID_NULL;
    const CString& strName = isInput ? m_strInput : m_strOutput;
    if (pName)
        *pName = strName;
    if (!pCaps && !pProfile)
        return S_OK;
    const SPair* pPair = FindPair(isInput, strName, false);
    if (!pPair)
        return S_FALSE;
    if (pCaps)
        *pCaps = pPair->caps;
    if (pProfile)
        FillProfile(*pPair, pProfile);
    return S_OK;
}

HRESULT CAsioDevice::SetDeviceName(const GUID*, LPCWSTR pszName, int isInput)
{
    if (!m_pConfig)
        return E_UNEXPECTED;
    const LPCWSTR pszText = pszName ? pszName : u"";
    (isInput ? m_strInput : m_strOutput) = pszText;
    if (isInput)
        m_pConfig->SetAsioInput(pszText);
    else
        m_pConfig->SetAsioOutput(pszText);
    return S_OK;
}

BOOL CAsioDevice::IsInputSelected()
{
    return !IsNoDeviceName(m_strInput);
}

HRESULT CAsioDevice::OpenDriverControlPanel(LPCWSTR pszName)
{
    CloseDriverControlPanel();
    char szName[256] = {};
    WideCharToMultiByte(CP_ACP, 0, pszName ? pszName : u"", -1, szName, 256, nullptr, nullptr);
    szName[255] = 0;
    // The display name is "driver pair": the driver is the record's whose display name it is.
    std::string driverName = szName;
    for (const SPair& pair : m_outputs)
    {
        if (pair.DisplayName().CompareNoCase(pszName ? pszName : u"") == 0)
            driverName = pair.driverName;
    }
    const HRESULT hr = LoadDriver(driverName.c_str(), 0);
    if (FAILED(hr))
        return hr;
    Globals().bDriverShown.store(true);
    return ASIOControlPanel() == ASE_OK ? S_OK : E_FAIL;
}

HRESULT CAsioDevice::CloseDriverControlPanel()
{
    SAsioGlobals& g = Globals();
    if (!g.bDriverShown.load())
        return S_FALSE;
    ASIODisposeBuffers();
    ForgetDriver();
    g.bDriverShown.store(false);
    m_outputs.clear();
    m_inputs.clear();
    m_bInitialised = FALSE;
    return Initialize();
}

// ---------------------------------------------------------------------------------------------
// The callbacks (the driver's thread)

namespace
{
    // Moves nFrames 32-bit words from a stride of nFrom words to one of nTo, shifted left by
    // nShift bits (right, keeping the sign, for a negative shift).
    void MoveWords(BYTE* pTo, size_t nTo, const BYTE* pFrom, size_t nFrom, size_t nFrames, int nShift)
    {
        for (size_t f = 0; f < nFrames; ++f)
        {
            int32_t word = 0;
            std::memcpy(&word, pFrom + f * nFrom * 4, 4);
            word = nShift > 0 ? static_cast<int32_t>(static_cast<uint32_t>(word) << nShift) : word >> -nShift;
            std::memcpy(pTo + f * nTo * 4, &word, 4);
        }
    }

    // Copies nFrames samples of cb bytes from every nFrom-th sample slot to every nTo-th one (the
    // (de)interleaving of a channel); a sample size known here is copied inline.
    template <size_t cb>
    void CopySlots(BYTE* pTo, size_t nTo, const BYTE* pFrom, size_t nFrom, size_t nFrames)
    {
        for (size_t f = 0; f < nFrames; ++f)
            std::memcpy(pTo + f * nTo * cb, pFrom + f * nFrom * cb, cb);
    }

    void CopySlots(BYTE* pTo, size_t nTo, const BYTE* pFrom, size_t nFrom, size_t nFrames, size_t cb)
    {
        switch (cb)
        {
        case 2:
            return CopySlots<2>(pTo, nTo, pFrom, nFrom, nFrames);
        case 3:
            return CopySlots<3>(pTo, nTo, pFrom, nFrom, nFrames);
        case 4:
            return CopySlots<4>(pTo, nTo, pFrom, nFrom, nFrames);
        case 8:
            return CopySlots<8>(pTo, nTo, pFrom, nFrom, nFrames);
        default:
            for (size_t f = 0; f < nFrames; ++f)
                std::memcpy(pTo + f * nTo * cb, pFrom + f * nFrom * cb, cb);
        }
    }

    // Zeroes nFrames samples of cb bytes in every nTo-th sample slot.
    void ZeroSlots(BYTE* pTo, size_t nTo, size_t nFrames, size_t cb)
    {
        for (size_t f = 0; f < nFrames; ++f)
            std::memset(pTo + f * nTo * cb, 0, cb);
    }
}

void CAsioDevice::ProcessHalf(LONG index)
{
    SAsioGlobals& g = Globals();
    if (g.bResetPending.load(std::memory_order_acquire) || !m_bBuffersCreated)
    {
        // The driver asked for a reset the engine has not run yet: a silent half rather than
        // the one played before, as while the engine holds the lock.
        SilenceHalf(index);
        if (m_bBuffersCreated && m_bOutputReady)
            ASIOOutputReady();
        return;
    }
    const size_t cbSample = m_format.Format.nBlockAlign / 2;
    const size_t nFrames = static_cast<size_t>(m_nFrames);
    BYTE* pInput = nullptr;
    if (m_bInputUsed && m_nInputLeft >= 0)
    {
        pInput = m_inputScratch.get();
        const BYTE* pLeft = static_cast<const BYTE*>(m_infos[m_nInputLeft].buffers[index]);
        const BYTE* pRight = m_nInputRight >= 0 ? static_cast<const BYTE*>(m_infos[m_nInputRight].buffers[index]) : nullptr;
        CopySlots(pInput, 2, pLeft, 1, nFrames, cbSample);
        if (pRight)
            CopySlots(pInput + cbSample, 2, pRight, 1, nFrames, cbSample);
        else
            ZeroSlots(pInput + cbSample, 2, nFrames, cbSample);
        if (m_nWordShift != 0)
            MoveWords(pInput, 1, pInput, 1, 2 * nFrames, -m_nWordShift);
    }
    IAudioTransport* pTransport = g.pTransport.load(std::memory_order_acquire);
    if (pTransport)
        pTransport->Render(m_outputScratch.get(), pInput, static_cast<LONG>(m_format.Format.nBlockAlign * m_nFrames), -1, nullptr);
    BYTE* pLeft = static_cast<BYTE*>(m_infos[m_nOutputLeft].buffers[index]);
    BYTE* pRight = m_nOutputRight >= 0 ? static_cast<BYTE*>(m_infos[m_nOutputRight].buffers[index]) : nullptr;
    const BYTE* pOutput = m_outputScratch.get();
    if (m_nWordShift != 0)
    {
        MoveWords(pLeft, 1, pOutput, 2, nFrames, m_nWordShift);
        if (pRight)
            MoveWords(pRight, 1, pOutput + 4, 2, nFrames, m_nWordShift);
    }
    else
    {
        CopySlots(pLeft, 1, pOutput, 2, nFrames, cbSample);
        if (pRight)
            CopySlots(pRight, 1, pOutput + cbSample, 2, nFrames, cbSample);
    }
    if (m_bOutputReady)
        ASIOOutputReady();
}

void CAsioDevice::SilenceHalf(LONG index)
{
    SAsioGlobals& g = Globals();
    const size_t cb = g.cbSilence.load(std::memory_order_acquire);
    for (auto& channel : g.silence[index & 1])
    {
        if (BYTE* p = channel.load(std::memory_order_acquire))
            std::memset(p, 0, cb);
    }
}

void CAsioDevice::BufferSwitch(LONG index, ASIOBool)
{
    SAsioGlobals& g = Globals();
    if (TryEnterCriticalSection(&g.lock))
    {
        if (CAsioDevice* pDevice = g.current.load(std::memory_order_acquire))
            pDevice->ProcessHalf(index & 1);
        LeaveCriticalSection(&g.lock);
        return;
    }
    // The engine holds the lock: a silent half rather than the one played before.
    SilenceHalf(index);
    if (g.current.load(std::memory_order_acquire) && g.bOutputReady.load(std::memory_order_acquire))
        ASIOOutputReady();
}

void CAsioDevice::SampleRateDidChange(ASIOSampleRate)
{
}

LONG CAsioDevice::AsioMessage(LONG selector, LONG, void*, double*)
{
    SAsioGlobals& g = Globals();
    switch (selector)
    {
    case kAsioEngineVersion: return 2;
    case kAsioResetRequest:
        if (!g.bDriverShown.load())
        {
            if (IAudioTransport* pTransport = g.pTransport.load())
            {
                pTransport->RequestReset();
                g.bResetPending.store(true);
            }
        }
        return 1;
    case kAsioResyncRequest: return 1;
    default: return 0;
    }
}

ASIOTime* CAsioDevice::BufferSwitchTimeInfo(ASIOTime* params, LONG index, ASIOBool processNow)
{
    SAsioGlobals& g = Globals();
    if (params && !g.bTimeInfoCopied.exchange(true))
        g.timeInfo = *params;
    BufferSwitch(index, processNow);
    return &g.timeInfo;
}

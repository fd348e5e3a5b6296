/*
 * Streams audio through kernel-streaming pins: one render pin and, if an input is selected, one
 * capture pin. Initialize lists the filters, loads their capabilities from an INI file and selects
 * the devices. Open then creates the pins, Start queues silence and launches a time-critical
 * thread, and Stop and Close undo this in that order. For each completed packet the thread has
 * IAudioTransport::Render fill the next render packet and queues it. Device and thread share a
 * reference-counted SStream, which the last owner deletes. Profile produces the INI data by trying
 * to open every filter in up to 24 formats.
 */
#include "CWDMAudio.h"

#include "CAppConfig.h"
#include "DeviceFormat.h"
#include "CPCMAudioPin.h"
#include "FileApi.h"
#include "FolderPaths.h"
#include "IAudioTransport.h"
#include "ProfileApi.h"
#include "SysTime.h"
#include "TextApi.h"
#include "Threads.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

namespace
{
    constexpr int kWdmErrCreateRenderPin = 14;
    constexpr int kWdmErrCreateCapturePin = 15;
    constexpr int kWdmErrPause = 16;
    constexpr int kWdmErrResume = 17;
    constexpr int kWdmErrPlay = 18;
    constexpr int kWdmErrThread = 19;
    constexpr int kWdmErrStop = 20;
    constexpr int kWdmErrEnum = 21;
    constexpr int kWdmErrProfiler = 23;

    // Start queues two of the three packets, which leaves one free for the thread to fill. The
    // packet indices run modulo this count.
    constexpr ULONG kPackets = 3;
    constexpr DWORD kPacketWaitMs = 1000;
    // Longer than kPacketWaitMs, so a thread sitting in a packet wait can time out, see the stop
    // counter and end before Stop gives up on it.
    constexpr DWORD kWdmStopWaitMs = 10000;
    constexpr ULONG kProfileFrames = 1024;

    // With these defaults the silent devices together cost 1500 + 500 = 2000 ms of pauses in
    // ProfileFilters.
    std::atomic<DWORD> g_dwSettleMs{1500};
    std::atomic<DWORD> g_dwRetryMs{500};

    // A copy of a stereo format widened to the channels.
    WAVEFORMATEX Widen(const WAVEFORMATEX& stereo, int nChannels)
    {
        WAVEFORMATEX wide = stereo;
        if (stereo.nChannels == 2 && nChannels > 2)
        {
            wide.nChannels = static_cast<WORD>(nChannels);
            // The block size covers one frame, so half the stereo value is one sample: 16-bit
            // stereo has 4 bytes, and six channels need 4 / 2 * 6 = 12.
            wide.nBlockAlign = static_cast<WORD>(stereo.nBlockAlign / 2 * nChannels);
            wide.nAvgBytesPerSec = wide.nSamplesPerSec * wide.nBlockAlign;
        }
        return wide;
    }

    // The largest channel count of the first pin with audio data ranges; 2 without one.
    int ChannelsOf(const std::vector<CKsPin*>& pins)
    {
        for (CKsPin* pPin : pins)
        {
            // The first pin with any audio range decides alone; a later pin with more channels
            // does not count.
            const std::vector<KSDATARANGE_AUDIO> ranges = pPin->GetAudioDataRanges();
            if (ranges.empty())
                continue;
            int nMax = 0;
            for (const KSDATARANGE_AUDIO& range : ranges)
                nMax = std::max(nMax, static_cast<int>(range.MaximumChannels));
            return nMax;
        }
        return 2;
    }

    int ProfileChannels(const DeviceProfile& profile)
    {
        return profile.MaxChannels < 1 ? 2 : profile.MaxChannels;
    }

    CString PairName(LPCWSTR pszFriendlyName, int nChannels, int nPair)
    {
        CString strName;
        // Channels are numbered from 1, so pair 1 of an 8-channel device reads "Name: 8 ch.(3/4)".
        // PairIndexOf parses this text back; the two must change together.
        strName.Format(u"%s: %d ch.(%d/%d)", pszFriendlyName, nChannels, 2 * nPair + 1, 2 * nPair + 2);
        return strName;
    }
}

CWDMAudio::CWDMAudio(IAudioTransport* pTransport, CAppConfig* pConfig) : m_pTransport(pTransport), m_pConfig(pConfig)
{
    BuildDeviceFormat(44100, 16, 0, &m_format);
}

CWDMAudio::~CWDMAudio()
{
    Shutdown(0);
    // After a Stop that gave up, the streaming thread may still use pins that a filter did not
    // hand over. The layer then stays up.
    if (!m_bLayerPinsHeld)
        KsShutdown();
}

void CWDMAudio::SetProfilerPauses(DWORD dwSettleMs, DWORD dwRetryMs)
{
    g_dwSettleMs = dwSettleMs;
    g_dwRetryMs = dwRetryMs;
}

CString CWDMAudio::GetProfilePath()
{
    CString strFolder = GetProgramFolderPath();
    if (!strFolder.IsEmpty() && strFolder[strFolder.GetLength() - 1] != u'\\')
        strFolder += u"\\";
    return strFolder + u"MvAud.ini";
}

CString CWDMAudio::SectionName(LPCWSTR pszPrefix, LPCWSTR pszFriendlyName)
{
    CString strName = pszFriendlyName;
    // Square brackets delimit section names in an INI file, so an output "Card [A]" is stored
    // under "Out:Card (A)". Reading, writing and IsProfiled all build the name here, which keeps
    // them in agreement.
    strName.Replace(u'[', u'(');
    strName.Replace(u']', u')');
    return CString(pszPrefix) + strName;
}

int CWDMAudio::PairIndexOf(const CString& strName)
{
    // For "Card: 8 ch.(3/4)" the text after the five-character mark is "3/4)", and the second
    // number gives 4 / 2 - 1 = pair 1. A name without a readable suffix gives -1.
    const int nAt = strName.Find(u" ch.(");
    if (nAt < 0)
        return -1;
    const CString strRest = strName.Mid(nAt + 5);
    int nFirst = 0;
    int nSecond = 0;
    int i = 0;
    auto number = [&](int* pn) {
        const int nStart = i;
        // Moves the shared index past the digits, so the slash and the second number are read from
        // where the first ended. No digit at all counts as failure.
        while (i < strRest.GetLength() && strRest[i] >= u'0' && strRest[i] <= u'9')
            *pn = *pn * 10 + (strRest[i++] - u'0');
        return i > nStart;
    };
    if (!number(&nFirst) || i >= strRest.GetLength() || strRest[i++] != u'/' || !number(&nSecond))
        return -1;
    return nSecond / 2 - 1;
}

bool CWDMAudio::NameMatches(const CString& strName, LPCWSTR pszFriendlyName)
{
    const int nLength = static_cast<int>(std::char_traits<char16_t>::length(pszFriendlyName));
    // Accepts the bare friendly name, or that name at the start of a text with a readable pair
    // suffix. This lets a selected pair find its multichannel filter.
    if (strName.GetLength() < nLength || strName.Left(nLength) != pszFriendlyName)
        return false;
    return strName.GetLength() == nLength || PairIndexOf(strName) >= 0;
}

bool CWDMAudio::HasPins(const CKsFilter* pFilter, int isInput)
{
    return !(isInput ? pFilter->GetCaptureSinkPins() : pFilter->GetRenderSinkPins()).empty();
}

// The index returned also fits caps, profiles and names, which are filled in filter-list order.
// Filters without a sink pin for the direction are passed over, and the first match wins.
int CWDMAudio::FindFilter(int isInput, const CString& strName) const
{
    const CKsFilterList* pList = List(isInput);
    if (!pList)
        return -1;
    for (size_t i = 0; i < pList->size(); ++i)
    {
        if (HasPins((*pList)[i], isInput) && NameMatches(strName, (*pList)[i]->GetFriendlyName()))
            return static_cast<int>(i);
    }
    return -1;
}

// Searches the stored names instead of the filter list and does not look at pins, so it needs
// loaded profiles but no enumerated filters.
int CWDMAudio::FindEntry(int isInput, const CString& strName) const
{
    const SDirection& direction = isInput ? m_capture : m_render;
    for (size_t i = 0; i < direction.names.size(); ++i)
    {
        if (NameMatches(strName, direction.names[i]))
            return static_cast<int>(i);
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Listing and selecting

HRESULT CWDMAudio::EnumDevices(IEnumAudioDeviceCallback* pList, int isInput)
{
    const CKsFilterList* pFilters = List(isInput);
    if (!pFilters)
    {
        m_errors.Add(kWdmErrEnum);
        return E_UNEXPECTED;
    }
    if (!pList)
        return E_POINTER;
    const SDirection& direction = isInput ? m_capture : m_render;
    // The capabilities can be shorter than the filter list: they are empty until ReadProfiles or
    // Profile has run. The second bound keeps the index valid then, and nothing is listed.
    for (size_t i = 0; i < pFilters->size() && i < direction.caps.size(); ++i)
    {
        const CKsFilter* pFilter = (*pFilters)[i];
        // Zero capabilities mean that no format was accepted or that the INI file has no section
        // for the filter; such a device is not offered.
        if (!HasPins(pFilter, isInput) || direction.caps[i] == 0)
            continue;
        const DeviceProfile& profile = direction.profiles[i];
        if (profile.MaxChannels <= 2)
        {
            pList->AddDevice(&GUID_NULL, pFilter->GetFriendlyName(), direction.caps[i], pFilter->GetHardwareId(), &profile);
            continue;
        }
        // A device with more than two channels appears once per stereo pair: 8 channels give the
        // pairs 0 to 3. With 5 channels, 5 / 2 = 2 pairs are listed and the last channel gets no
        // entry.
        for (int j = 0; j < profile.MaxChannels / 2; ++j)
        {
            // Each pair's copy names its pair, as GetDeviceInfo's does for a selected pair.
            DeviceProfile pair = profile;
            pair.InterleaveChoice = j;
            const CString strName = PairName(pFilter->GetFriendlyName(), profile.MaxChannels, j);
            pList->AddDevice(&GUID_NULL, strName, direction.caps[i], pFilter->GetHardwareId(), &pair);
        }
    }
    return S_OK;
}

HRESULT CWDMAudio::Initialize()
{
    m_strProfilePath = GetProfilePath();
    if (!KsInitialize())
        return E_FAIL;
    HRESULT hr = KsEnumerateAudioDevices(&m_pRenderList, &m_pCaptureList);
    if (FAILED(hr))
    {
        // A null list is how the other methods recognise that nothing was enumerated.
        m_pRenderList = nullptr;
        m_pCaptureList = nullptr;
        return hr;
    }
    // At least one filter is needed in each direction. S_FALSE passes a SUCCEEDED test although no
    // device was selected, so callers must compare with S_OK.
    if (!m_pRenderList || !m_pCaptureList || m_pRenderList->empty() || m_pCaptureList->empty())
        return S_FALSE;
    // Results already in memory, from an earlier load or a Profile run, take precedence over the
    // INI file.
    if (m_render.names.empty() && m_capture.names.empty())
        ReadProfiles();
    m_bInitialised = TRUE;
    SelectDevices();
    return S_OK;
}

// Adds one entry for every filter, even one without a section, because other methods use the
// filter's index to reach its capabilities and profile. Skipping one would shift all that follow.
void CWDMAudio::ReadProfiles()
{
    for (int isInput = 0; isInput < 2; ++isInput)
    {
        SDirection& direction = Direction(isInput);
        direction = SDirection();
        for (CKsFilter* pFilter : *List(isInput))
        {
            const CString strSection = SectionName(isInput ? u"In:" : u"Out:", pFilter->GetFriendlyName());
            DeviceProfile profile{};
            profile.MaxChannels = 2;
            DWORD dwCaps = 0;
            WCHAR szSection[80] = {};
            // Only zero or nonzero matters here, so it does no harm that the buffer is too small
            // for a full section.
            if (GetPrivateProfileSection(strSection, szSection, 80, m_strProfilePath) != 0)
            {
                profile.MaxChannels = static_cast<int>(GetPrivateProfileInt(strSection, u"MaxChannels", 2, m_strProfilePath));
                for (int i = 0; i < 24; ++i)
                {
                    CString strKey;
                    strKey.Format(u"Format %d", i);
                    WCHAR szValue[128] = {};
                    // The default text makes a missing key equal to a stored refusal.
                    GetPrivateProfileString(strSection, strKey, u"Not Allowed", szValue, 128, m_strProfilePath);
                    if (CString(szValue) == u"Not Allowed")
                        continue;
                    // Bit i belongs to the key "Format i": with only Format 0 and Format 3
                    // allowed, the mask is 1 + 8 = 9.
                    dwCaps |= 1u << i;
                    // "Min %d Max %d Grain %d"
                    const CString strValue = szValue;
                    int nMin = 0;
                    int nMax = 0;
                    int nGrain = 0;
                    const std::string text = ToUtf8(strValue.GetString());
                    // Numbers that cannot be parsed stay 0, while the format's bit remains set.
                    std::sscanf(text.c_str(), "Min %d Max %d Grain %d", &nMin, &nMax, &nGrain);
                    profile.Min[i] = nMin;
                    profile.Max[i] = nMax;
                    profile.Grain[i] = nGrain;
                }
            }
            direction.caps.push_back(dwCaps);
            direction.profiles.push_back(profile);
            direction.names.push_back(pFilter->GetFriendlyName());
        }
    }
}

// Turns the names in the settings into filters. An output that is not found falls back to the
// first render filter, and to its first pair if it has more than two channels. An input has no
// such fallback: it becomes the no-device name. The settings themselves are not rewritten.
void CWDMAudio::SelectDevices()
{
    m_strOutput = m_pConfig ? m_pConfig->GetWDMOutput() : u"";
    m_strInput = m_pConfig ? m_pConfig->GetWDMInput() : u"";
    m_pRenderFilter = nullptr;
    m_pCaptureFilter = nullptr;
    int nRender = FindFilter(0, m_strOutput);
    if (nRender < 0 && !m_pRenderList->empty())
    {
        nRender = 0;
        m_pRenderFilter = (*m_pRenderList)[0];
        const int nEntry = FindEntry(0, m_pRenderFilter->GetFriendlyName());
        const int nChannels = nEntry >= 0 ? m_render.profiles[nEntry].MaxChannels : 2;
        m_strOutput = nChannels > 2 ? PairName(m_pRenderFilter->GetFriendlyName(), nChannels, 0)
                                    : CString(m_pRenderFilter->GetFriendlyName());
    }
    else if (nRender >= 0)
    {
        m_pRenderFilter = (*m_pRenderList)[nRender];
    }
    const int nEntry = m_pRenderFilter ? FindEntry(0, m_strOutput) : -1;
    m_dwCaps = nEntry >= 0 && nEntry < static_cast<int>(m_render.caps.size()) ? m_render.caps[nEntry] : 0;

    const int nCapture = FindFilter(1, m_strInput);
    if (nCapture >= 0)
        m_pCaptureFilter = (*m_pCaptureList)[nCapture];
    else
        m_strInput = GetNoDeviceName();
}

HRESULT CWDMAudio::GetDeviceInfo(GUID* pId, CString* pName, int isInput, unsigned* pCaps, DeviceProfile* pProfile)
{
    // Either the id or the name must be asked for, even by a caller interested only in
    // capabilities or profile.
    if (!pId && !pName)
        return E_INVALIDARG;
    if (pId)
        *pId = GUID_NULL;
    const CString& strName = isInput ? m_strInput : m_strOutput;
    if (pName)
        *pName = strName;
    if (!pCaps && !pProfile)
        return S_OK;
    // From here S_FALSE means that id and name were delivered but no filter or no profile entry
    // matches; the capabilities and profile outputs are then left untouched.
    const int nFilter = FindFilter(isInput, strName);
    if (nFilter < 0)
        return S_FALSE;
    const SDirection& direction = isInput ? m_capture : m_render;
    if (static_cast<size_t>(nFilter) >= direction.caps.size())
        return S_FALSE;
    if (pCaps)
        *pCaps = direction.caps[nFilter];
    if (pProfile)
    {
        *pProfile = direction.profiles[nFilter];
        // A name without a pair suffix gives -1 and keeps the InterleaveChoice of the stored
        // profile.
        const int nPair = PairIndexOf(strName);
        if (nPair >= 0)
            pProfile->InterleaveChoice = nPair;
    }
    return S_OK;
}

// Changes the name and the setting at once, with null taken as empty text. The selected filter
// pointers stay as they are until Initialize runs SelectDevices again.
HRESULT CWDMAudio::SetDeviceName(const GUID*, LPCWSTR pszName, int isInput)
{
    if (!m_pConfig)
        return E_UNEXPECTED;
    const LPCWSTR pszText = pszName ? pszName : u"";
    if (isInput)
    {
        m_strInput = pszText;
        m_pConfig->SetWDMInput(pszText);
    }
    else
    {
        m_strOutput = pszText;
        m_pConfig->SetWDMOutput(pszText);
    }
    return S_OK;
}

HRESULT CWDMAudio::GetErrors(std::vector<int>* pCodes, std::vector<CString>* pTexts)
{
    return m_errors.Take(pCodes, pTexts);
}

BOOL CWDMAudio::HasNoErrors()
{
    return m_errors.IsEmpty();
}

BOOL CWDMAudio::IsInputSelected()
{
    return !IsNoDeviceName(m_strInput);
}

HRESULT CWDMAudio::SetWindow(HWND)
{
    return S_OK;
}

HRESULT CWDMAudio::SetSampleMode(int kind)
{
    // Takes effect at the next Open, which builds the format from it; pins already open keep
    // theirs.
    m_nKind = kind;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Opening and streaming

HRESULT CWDMAudio::Shutdown(int)
{
    if (!m_bInitialised)
        return S_FALSE;
    if (m_pRenderPin)
    {
        // Pause, Stop and Close must run in this order. S_FALSE, as from a stream that is not
        // running or already stopped, does not count as FAILED, so the chain goes on. A real
        // failure returns early and leaves the device initialised.
        HRESULT hr = Pause();
        if (FAILED(hr))
            return hr;
        hr = CheckOpen();
        if (FAILED(hr))
            return hr;
        hr = Stop();
        if (FAILED(hr))
            return hr;
        hr = Close();
        if (FAILED(hr))
            return hr;
    }
    m_bInitialised = FALSE;
    return S_OK;
}

HRESULT CWDMAudio::Open(int rate, int bits, int frames)
{
    // With a pin already open, the new rate, bits and frames are ignored; Close must come first to
    // change them.
    if (m_pRenderPin)
        return S_OK;
    if (m_bThreadHung)
    {
        // A streaming thread a Stop gave up on may still use the filter's pins.
        m_errors.Add(kWdmErrCreateRenderPin, m_strOutput);
        return E_FAIL;
    }
    m_nFrames = frames;
    BuildDeviceFormat(rate, bits, m_nKind, &m_format);
    if (!m_pRenderFilter)
    {
        m_errors.Add(kWdmErrCreateRenderPin, m_strOutput);
        return E_FAIL;
    }

    // The pin is opened in the full width of the device, not just the selected pair: "8 ch.(3/4)"
    // still opens 8 channels.
    const int nRenderEntry = FindEntry(0, m_strOutput);
    const int nRenderChannels = nRenderEntry >= 0 ? ProfileChannels(m_render.profiles[nRenderEntry]) : 2;
    const WAVEFORMATEX render = Widen(m_format.Format, nRenderChannels);
    CKsPin* pPin = m_pRenderFilter->CreateRenderPin(&render, kPackets, static_cast<ULONG>(frames), static_cast<ULONG>(frames), FALSE, 0);
    if (!pPin)
    {
        m_errors.Add(kWdmErrCreateRenderPin, m_strOutput);
        // The filter may still hold a pin object after a failed creation. It is closed so that it
        // does not linger until the next attempt.
        if (CKsPin* pHalf = m_pRenderFilter->GetRenderPin())
            pHalf->Close();
        return E_FAIL;
    }
    if (!dynamic_cast<CPCMAudioPin*>(pPin))
        return E_FAIL;
    m_pRenderPin = pPin;

    if (m_pCaptureFilter)
    {
        const int nCaptureEntry = FindEntry(1, m_strInput);
        const int nCaptureChannels = nCaptureEntry >= 0 ? ProfileChannels(m_capture.profiles[nCaptureEntry]) : 2;
        const WAVEFORMATEX capture = Widen(m_format.Format, nCaptureChannels);
        CKsPin* pCapture = m_pCaptureFilter->CreateCapturePin(&capture, kPackets, static_cast<ULONG>(frames), static_cast<ULONG>(frames), 0);
        if (!pCapture)
        {
            m_errors.Add(kWdmErrCreateCapturePin, m_strInput);
            if (CKsPin* pHalf = m_pCaptureFilter->GetCapturePin())
                pHalf->Close();
            return E_FAIL;
        }
        if (!dynamic_cast<CPCMAudioPin*>(pCapture))
            return E_FAIL;
        m_pCapturePin = pCapture;
        return S_OK;
    }
    // SelectDevices gives an unmatched input the no-device name, which makes output alone a
    // success. Failure arises when SetDeviceName has since named an input for which no filter is
    // selected.
    return IsNoDeviceName(m_strInput) ? S_OK : E_FAIL;
}

void CWDMAudio::ClosePins()
{
    if (m_pRenderPin)
        m_pRenderPin->Close();
    if (m_pCapturePin)
        m_pCapturePin->Close();
    // Cleared because a null render pin is how the other methods tell that nothing is open.
    m_pRenderPin = nullptr;
    m_pCapturePin = nullptr;
}

HRESULT CWDMAudio::Close()
{
    ClosePins();
    return S_OK;
}

HRESULT CWDMAudio::GetBufferSize(int* pSize)
{
    if (!pSize)
        return E_POINTER;
    // The size reported is in bytes, the same length that Start clears in each packet.
    if (!m_pRenderPin)
        return E_FAIL;
    *pSize = static_cast<int>(m_pRenderPin->GetBufferLength());
    return S_OK;
}

HRESULT CWDMAudio::Start()
{
    if (!m_pRenderFilter || !m_pRenderPin)
    {
        m_errors.Add(kWdmErrPlay);
        return E_FAIL;
    }
    if (m_pRenderPin->GetCurrentState() == KSSTATE_RUN)
        return S_FALSE;
    // Both pins climb through ACQUIRE, PAUSE and RUN together: each state is requested of both
    // before the next one is requested of either.
    m_pRenderPin->SetState(KSSTATE_ACQUIRE);
    if (m_pCapturePin)
        m_pCapturePin->SetState(KSSTATE_ACQUIRE);
    m_pRenderPin->SetState(KSSTATE_PAUSE);
    if (m_pCapturePin)
        m_pCapturePin->SetState(KSSTATE_PAUSE);

    const ULONG cbBuffer = m_pRenderPin->GetBufferLength();
    // Packets 0 and 1 are queued before RUN, so the device has silence to play and room to record
    // while the thread prepares packet 2.
    for (ULONG i = 0; i < 2; ++i)
    {
        std::memset(m_pRenderPin->GetPacketData(i), 0, cbBuffer);
        m_pRenderPin->Write(i);
        if (m_pCapturePin)
            m_pCapturePin->Read(i);
    }

    m_pStream = new SStream;
    m_pStream->pTransport = m_pTransport;
    m_pStream->pRender = m_pRenderPin;
    m_pStream->pCapture = m_pCapturePin;
    // One reference is for the device and one for the thread, counted before the thread exists. If
    // its creation fails, nobody else knows the block and it can be deleted directly.
    m_pStream->lOwners.store(2);
    // Created suspended so that it has its priority, and both pins have been told to run, before
    // it waits for its first packet.
    m_hThread = CreateThread(nullptr, 0, ThreadProc, m_pStream, CREATE_SUSPENDED, nullptr);
    if (!m_hThread)
    {
        delete m_pStream;
        m_pStream = nullptr;
        m_errors.Add(kWdmErrThread);
        return E_FAIL;
    }
    SetThreadPriority(m_hThread, THREAD_PRIORITY_TIME_CRITICAL);

    m_pRenderPin->SetState(KSSTATE_RUN);
    if (m_pCapturePin)
        m_pCapturePin->SetState(KSSTATE_RUN);
    ResumeThread(m_hThread);
    return S_OK;
}

HRESULT CWDMAudio::Stop()
{
    if (!m_pRenderFilter || !m_pRenderPin)
    {
        m_errors.Add(kWdmErrStop);
        return E_FAIL;
    }
    if (m_pRenderPin->GetCurrentState() == KSSTATE_STOP)
        return S_FALSE;
    if (m_hThread)
    {
        ++m_pStream->lStop;
        // A paused or silent stream completes no packet: the thread would sit out its packet
        // wait before it sees the counter. Signalled packet events wake it at once; each
        // Write or Read of a packet resets its event, so the next start waits as before.
        for (CKsPin* pPin : {m_pRenderPin, m_pCapturePin})
        {
            for (ULONG i = 0; pPin && i < pPin->GetPacketCount(); ++i)
                SetEvent(pPin->GetPacketEvent(i));
        }
        if (WaitForSingleObject(m_hThread, kWdmStopWaitMs) != WAIT_OBJECT_0)
        {
            // The thread did not end: its pins and packets stay alive under it, in its block,
            // which it frees when it ends; the filters go on with pins of their own.
            m_bThreadHung = TRUE;
            m_errors.Add(kWdmErrStop);
            CloseHandle(m_hThread);
            m_hThread = nullptr;
            // The stream block takes over the pins, so they live until the thread drops the last
            // reference. The filters no longer hold them.
            m_pStream->pGivenRender.reset(m_pRenderFilter->GiveUpPin(m_pRenderPin));
            if (m_pCapturePin)
                m_pStream->pGivenCapture.reset(m_pCaptureFilter->GiveUpPin(m_pCapturePin));
            // A null result means that the filter did not hand over its pin. The flag keeps the
            // destructor from shutting down the layer beneath it. It must be computed before the
            // pointers are cleared and the block is released.
            m_bLayerPinsHeld = !m_pStream->pGivenRender || (m_pCapturePin && !m_pStream->pGivenCapture);
            m_pRenderPin = nullptr;
            m_pCapturePin = nullptr;
            ReleaseStream(m_pStream);
            m_pStream = nullptr;
            return E_FAIL;
        }
        CloseHandle(m_hThread);
        m_hThread = nullptr;
    }
    // The pins may stop only now that the thread has ended, since until then it waits on their
    // packets and queues them.
    m_pRenderPin->SetState(KSSTATE_STOP);
    if (m_pCapturePin)
        m_pCapturePin->SetState(KSSTATE_STOP);
    // Read before ReleaseStream, which may delete the block. A failure during streaming is
    // reported through the error list; Stop itself still returns S_OK.
    const BOOL bFailed = m_pStream && m_pStream->bFailed.load();
    ReleaseStream(m_pStream);
    m_pStream = nullptr;
    if (bFailed)
        m_errors.Add(kWdmErrPlay);
    return S_OK;
}

HRESULT CWDMAudio::Pause()
{
    if (!m_pRenderFilter || !m_pRenderPin)
    {
        m_errors.Add(kWdmErrPause);
        return E_FAIL;
    }
    // Pausing changes only the pin states. The thread stays alive, times out of its packet waits
    // and carries on once Resume sets RUN.
    if (m_pRenderPin->GetCurrentState() != KSSTATE_RUN)
        return S_FALSE;
    m_pRenderPin->SetState(KSSTATE_PAUSE);
    if (m_pCapturePin)
        m_pCapturePin->SetState(KSSTATE_PAUSE);
    return S_OK;
}

HRESULT CWDMAudio::Resume()
{
    if (!m_pRenderFilter || !m_pRenderPin)
    {
        m_errors.Add(kWdmErrResume);
        return E_FAIL;
    }
    // Only a paused stream can resume. A stopped one has to go through Start, which queues the
    // packets and creates the thread.
    if (m_pRenderPin->GetCurrentState() != KSSTATE_PAUSE)
        return S_FALSE;
    m_pRenderPin->SetState(KSSTATE_RUN);
    if (m_pCapturePin)
        m_pCapturePin->SetState(KSSTATE_RUN);
    return S_OK;
}

HRESULT CWDMAudio::CheckOpen()
{
    // S_FALSE is the good answer here; Shutdown tests it with FAILED only.
    if (m_pRenderFilter && m_pRenderPin)
        return S_FALSE;
    m_errors.Add(kWdmErrPause);
    return E_FAIL;
}

DWORD WINAPI CWDMAudio::ThreadProc(LPVOID pParameter)
{
    auto* pStream = static_cast<SStream*>(pParameter);
    RunThread(pStream);
    // The thread's last act. After a Stop that gave up, this is the call that deletes the block
    // and the pins handed to it.
    ReleaseStream(pStream);
    return 0;
}

void CWDMAudio::ReleaseStream(SStream* pStream)
{
    // fetch_sub returns the count before the subtraction, so 1 marks the last owner. The
    // acquire-release order makes the other owner's writes visible before the delete. Null is
    // accepted, for a Stop without a stream.
    if (pStream && pStream->lOwners.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete pStream;
}

void CWDMAudio::RunThread(SStream* pStream)
{
    // A packet that completed with an error: the stream failed under us. No more rendering;
    // the engine rebuilds (and the reopen reports what it finds).
    auto failed = [pStream](CKsPin* pPin, ULONG nPacket) {
        if (OverlappedIoError(pPin->GetPacketOverlapped(nPacket)) == ERROR_SUCCESS)
            return false;
        // Stop reads this flag once the thread has ended and then records the play error.
        pStream->bFailed.store(TRUE);
        if (pStream->pTransport)
            pStream->pTransport->RequestReset();
        return true;
    };
    auto stopping = [pStream]() { return pStream->lStop.load(std::memory_order_acquire) != 0; };
    while (!stopping())
    {
        // With an input, the finished capture packet sets the pace, so every round has recorded
        // data to pass on. Without one, the completion of a render packet does.
        CKsPin* pPacer = pStream->pCapture ? pStream->pCapture : pStream->pRender;
        const ULONG nPacket = pStream->pCapture ? pStream->nCaptureRead : pStream->nRenderWait;
        // Timeouts are normal while the stream is paused; they only lead back to the check of the
        // stop counter.
        if (pPacer->WaitPacket(nPacket, kPacketWaitMs) != WAIT_OBJECT_0)
            continue;
        // Stop signals the packet events itself, so a satisfied wait does not prove a finished
        // packet. The counter has to be checked before the packet is touched.
        if (stopping())
            break;
        if (failed(pPacer, nPacket))
            break;
        // Paced by the capture, the render packet to fill next may still be queued: it is
        // never rewritten while the pin holds it.
        if (pStream->pCapture)
        {
            DWORD dwWait = WAIT_TIMEOUT;
            // A timeout repeats this wait rather than the outer one, so the finished capture
            // packet is kept for this round. A wait result other than timeout or success ends the
            // thread.
            while (!stopping() && dwWait == WAIT_TIMEOUT)
                dwWait = pStream->pRender->WaitPacket(pStream->nRenderSubmit, kPacketWaitMs);
            if (dwWait != WAIT_OBJECT_0 || stopping())
                break;
            if (failed(pStream->pRender, pStream->nRenderSubmit))
                break;
        }
        Step(pStream);
    }
}

HRESULT CWDMAudio::Step(SStream* pStream)
{
    BYTE* pCaptured = nullptr;
    if (CKsPin* pCapture = pStream->pCapture)
    {
        pCaptured = pCapture->GetPacketData(pStream->nCaptureRead);
        // The next read is queued before Render runs, so recording does not have to wait for the
        // engine. The read and submit indices advance together modulo 3, from 2 back to 0, which
        // keeps their distance constant.
        pCapture->Read(pStream->nCaptureSubmit);
        pStream->nCaptureRead = (pStream->nCaptureRead + 1) % kPackets;
        pStream->nCaptureSubmit = (pStream->nCaptureSubmit + 1) % kPackets;
    }
    if (!pStream->pTransport)
        return E_UNEXPECTED;
    CKsPin* pRender = pStream->pRender;
    LONG lWritten = 0;
    pStream->pTransport->Render(pRender->GetPacketData(pStream->nRenderSubmit), pCaptured,
                                static_cast<LONG>(pRender->GetBufferLength()), -1, &lWritten);
    // From here the pin holds the packet, so Render must have finished filling it.
    pRender->Write(pStream->nRenderSubmit);
    pStream->nRenderWait = (pStream->nRenderWait + 1) % kPackets;
    pStream->nRenderSubmit = (pStream->nRenderSubmit + 1) % kPackets;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Profiling

BOOL CWDMAudio::IsProfiled()
{
    if (!m_pRenderList || !m_pCaptureList)
        return FALSE;
    for (int isInput = 0; isInput < 2; ++isInput)
    {
        for (CKsFilter* pFilter : *List(isInput))
        {
            WCHAR szSection[80] = {};
            if (GetPrivateProfileSection(SectionName(isInput ? u"In:" : u"Out:", pFilter->GetFriendlyName()), szSection, 80,
                                         GetProfilePath()) == 0)
                return FALSE;
        }
    }
    return TRUE;
}

HRESULT CWDMAudio::Profile()
{
    if (!m_pRenderList || !m_pCaptureList || m_pRenderList->empty() || m_pCaptureList->empty())
        return E_UNEXPECTED;
    m_bProfiled = FALSE;
    const HRESULT hr = ProfileFilters();
    // Written even after a failure, so the filters that answered keep their results. One that took
    // no format is stored with every format refused.
    WriteProfiles();
    m_bProfiled = TRUE;
    return hr;
}

HRESULT CWDMAudio::ProfileFilters()
{
    // Every filter is tried at once: one that answers is profiled without waiting. Filters
    // that took no format are tried again in rounds, all of them after one shared pause (the
    // settling time before the first repeat, the retry pause before the second), so that N
    // silent devices cost the two pauses once, not N times. Each filter still gets up to
    // three attempts, and the results stay in list order.
    struct SEntry
    {
        CKsFilter* pFilter;
        int isInput;
        int nRetries;
        BOOL bPending;
        DWORD dwCaps;
        DeviceProfile profile;
    };
    std::vector<SEntry> entries;
    for (int isInput = 0; isInput < 2; ++isInput)
    {
        for (CKsFilter* pFilter : *List(isInput))
            entries.push_back(SEntry{pFilter, isInput, 0, TRUE, 0, DeviceProfile{}});
    }
    for (int nRound = 0;; ++nRound)
    {
        BOOL bAgain = FALSE;
        for (SEntry& entry : entries)
        {
            if (!entry.bPending)
                continue;
            entry.dwCaps = ProfileFilter(entry.pFilter, entry.isInput, &entry.profile);
            entry.bPending = FALSE;
            // The post-increment allows two repeats: empty attempts take nRetries from 0 to 1 and
            // from 1 to 2 with another try due, and a third takes it to 3 and ends the trying.
            if (entry.dwCaps == 0)
                entry.bPending = entry.nRetries++ < 2;
            bAgain = bAgain || entry.bPending;
        }
        if (!bAgain)
            break;
        const DWORD dwPauseMs = nRound == 0 ? g_dwSettleMs.load() : g_dwRetryMs.load();
        if (dwPauseMs)
            Sleep(dwPauseMs);
    }

    // The old results are replaced only after all attempts. Adding the entries in list order keeps
    // each index equal to the filter's index, on which the lookups rely.
    m_render = SDirection();
    m_capture = SDirection();
    CString strFailed;
    for (const SEntry& entry : entries)
    {
        SDirection& direction = Direction(entry.isInput);
        direction.caps.push_back(entry.dwCaps);
        direction.profiles.push_back(entry.profile);
        direction.names.push_back(entry.pFilter->GetFriendlyName());
        if (entry.nRetries > 1)
        {
            strFailed += entry.pFilter->GetFriendlyName();
            strFailed += u"\n";
        }
    }
    if (!strFailed.IsEmpty())
    {
        m_errors.Add(kWdmErrProfiler, strFailed);
        return E_FAIL;
    }
    return S_OK;
}

// Learns the formats by trial: a pin is created for each one the capability bits define, and
// success sets the bit. A filter without pins for the direction returns 0.
DWORD CWDMAudio::ProfileFilter(CKsFilter* pFilter, int isInput, DeviceProfile* pProfile)
{
    const std::vector<CKsPin*>& pins = isInput ? pFilter->GetCaptureSinkPins() : pFilter->GetRenderSinkPins();
    const int nChannels = ChannelsOf(pins);
    DeviceProfile profile{};
    profile.MaxChannels = nChannels;
    DWORD dwCaps = 0;
    for (int nIndex = 0; nIndex < 24 && !pins.empty(); ++nIndex)
    {
        WAVEFORMATEX stereo{};
        if (FAILED(FormatFromCapsBit(1u << nIndex, &stereo)))
            continue;
        const WAVEFORMATEX wide = Widen(stereo, nChannels);
        CKsPin* pPin = isInput ? pFilter->CreateCapturePin(&wide, kPackets, kProfileFrames, kProfileFrames, 0)
                               : pFilter->CreateRenderPin(&wide, kPackets, kProfileFrames, kProfileFrames, FALSE, 0);
        if (pPin)
        {
            dwCaps |= 1u << nIndex;
            ULONG cbFraming = pPin->GetFramingSize();
            // Without a framing size, 256 frames are assumed: in 16-bit stereo that is 256 * 4 =
            // 1024 bytes, which the division below turns back into 256.
            if (cbFraming == 0)
                cbFraming = 256u * stereo.nBlockAlign;
            profile.Min[nIndex] = static_cast<int>(cbFraming / stereo.nBlockAlign);
            // Two seconds of frames, so 88200 at 44100 Hz.
            profile.Max[nIndex] = static_cast<int>(2 * stereo.nSamplesPerSec);
            profile.Grain[nIndex] = profile.Min[nIndex];
        }
        // Each trial pin is closed before the next format is tried. The filter is asked for it
        // because pPin is null after a failed creation, while a pin object may still be there.
        if (CKsPin* pMade = isInput ? pFilter->GetCapturePin() : pFilter->GetRenderPin())
            pMade->Close();
    }
    *pProfile = profile;
    return dwCaps;
}

void CWDMAudio::WriteProfiles()
{
    const CString strPath = GetProfilePath();
    for (int isInput = 0; isInput < 2; ++isInput)
    {
        const SDirection& direction = Direction(isInput);
        for (size_t i = 0; i < direction.names.size(); ++i)
        {
            const CString strSection = SectionName(isInput ? u"In:" : u"Out:", direction.names[i]);
            const DeviceProfile& profile = direction.profiles[i];
            CString strValue;
            // ReadProfiles does not load this value back; EnumDevices and GetDeviceInfo set it
            // from the pair they describe.
            strValue.Format(u"%d", profile.InterleaveChoice);
            WritePrivateProfileString(strSection, u"InterleaveChoice", strValue, strPath);
            strValue.Format(u"%d", profile.MaxChannels);
            WritePrivateProfileString(strSection, u"MaxChannels", strValue, strPath);
            for (int nIndex = 0; nIndex < 24; ++nIndex)
            {
                CString strKey;
                strKey.Format(u"Format %d", nIndex);
                // Refused formats are written as well, so that a range left by an earlier run is
                // overwritten.
                if (direction.caps[i] & (1u << nIndex))
                    strValue.Format(u"Min %d Max %d Grain %d", profile.Min[nIndex], profile.Max[nIndex], profile.Grain[nIndex]);
                else
                    strValue = u"Not Allowed";
                WritePrivateProfileString(strSection, strKey, strValue, strPath);
            }
        }
    }
}

HRESULT CWDMAudio::DeleteProfile()
{
    // Removes only the file. Profiles in memory stay in use, and Initialize does not read the file
    // again while they exist. The result is S_OK even if there was no file to delete.
    DeleteFile(GetProfilePath());
    return S_OK;
}

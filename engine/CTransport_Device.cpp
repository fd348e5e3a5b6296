// CTransport: choosing, opening and closing the audio device, the device failure reports and
// the WDM profiling.
#include "CTransport.h"

#include "CAppConfig.h"
#include "CAudioRecorder.h"
#include "CAudioRenderer.h"
#include "CDataRenderer.h"
#include "CDxFilterGraph.h"
#include "CLockedBlock.h"
#include "CMidiDoc.h"
#include "ColorUtils.h"
#include "EngineUiHooks.h"
#include "IAudioDevice.h"
#include "ResStrings.h"
#include "resource.h"

#include <cstring>

namespace
{
    // These four carry the values of Windows' IDOK, MB_OK, MB_OKCANCEL and MB_ICONEXCLAMATION, so
    // they combine with | like the system flags.
    constexpr int kDeviceIdOk = 1;
    constexpr UINT kDeviceMbOk = 0x0;
    constexpr UINT kMbOkCancel = 0x1;
    constexpr UINT kMbIconExclamation = 0x30;

    // The program-wide page-locked scratch block (frames x 8 bytes), which the timeline players
    // mix through; sized when the device opens.
    CLockedBlock g_scratchBlock;

    // The messages of the device error codes; "%s" takes the entry's text, "[%08lx]" its result.
    struct SDeviceMessage
    {
        int nCode;
        const char16_t* pszText;
    };
    // Entries are found by nCode and not by position, so rows may be reordered, but a code must
    // stay unique. Each text has at most one kind of placeholder, because DeviceMessage fills in
    // only "%s" or, failing that, "%08lx".
    constexpr SDeviceMessage kDeviceMessages[] = {
        {0, u"Error in DirectSound profileRenderCallback [%08lx]."},
        {1, u"Unable to open %s output. Trying default DirectSound device."},
        {2, u"Unable to open default DirectSound output device [%08lx]."},
        {3, u"Unable to open %s input. Trying default DirectSound device."},
        {4, u"Unable to open default DirectSound input device [%08lx]."},
        {5, u"DirectSound SetCooperativeLevel failed [%08lx]."},
        {6, u"DirectSound CreateSoundBuffer failed [%08lx]."},
        {7, u"DirectSound notification error [%08lx]."},
        {8, u"DirectSound Pause - Unexpected error."},
        {9, u"DirectSound Pause failed [%08lx]."},
        {10, u"DirectSound Resume - Unexpected error."},
        {11, u"DirectSound Resume failed [%08lx]."},
        {12, u"DirectSound Play failed [%08lx]."},
        {13, u"DirectSound Stop failed [%08lx]."},
        {14, u"CreateRenderPin failed on device %s."},
        {15, u"CreateCapturePin failed on device %s."},
        {16, u"WDM Pause - Unexpected error."},
        {17, u"WDM Resume - Unexpected error."},
        {18, u"WDM Play - Unexpected error."},
        {19, u"Failed to create WDM audio thread."},
        {20, u"WDM Stop - Unexpected error."},
        {21, u"WDM Enum Devices - Unexpected error."},
        {22, u"A problem occurred while opening the file for WDM profiling."},
        {23, u"The profiler could not open the following device(s):\n\n%s\nMorvane will attempt to profile again at next "
             u"startup. Please make sure you are not running other applications that may be using audio hardware."},
        {24, u"One or more devices are not accessible:\n\n%s\nDuring WDM profiling, you might have been running another "
             u"application that uses your audio device(s). Please close any application that uses audio hardware, then "
             u"try to profile again."},
        {25, u"Too many errors."},
    };

    // The entry's line: its code's message with the argument put in place of "%s" or "%08lx".
    CString DeviceMessage(int nCode, const CString& strArgument)
    {
        // The whole table is searched; a code without a row leaves the pointer null, and the
        // general device problem text from the resources is used instead.
        const char16_t* pszText = nullptr;
        for (const SDeviceMessage& m : kDeviceMessages)
        {
            if (m.nCode == nCode)
                pszText = m.pszText;
        }
        CString strLine = pszText ? CString(pszText) : CString(LoadResString(IDS_AUDIO_DEVICE_PROBLEM));
        if (strLine.Find(u"%s") >= 0)
            strLine.Replace(u"%s", strArgument);
        else if (strLine.Find(u"%08lx") >= 0)
            strLine.Replace(u"%08lx", strArgument);
        return strLine;
    }

    // The stereo pairs and the pair index of a channel information record; a count or a pair
    // the buffer cannot mean gives one pair at offset 0.
    void ChannelLayout(const DeviceProfile& profile, LONG* plPairs, LONG* plOffset)
    {
        // MaxChannels 8 with InterleaveChoice 2 gives 4 pairs and offset 2. An odd count rounds
        // down, so 5 channels give 2 pairs, and a choice of 2 is then out of range and becomes 0.
        // A zeroed record gives 1 pair at offset 0.
        const LONG lCount = profile.MaxChannels;
        *plPairs = (lCount >= 2 && lCount < 512) ? lCount / 2 : 1;
        *plOffset = (profile.InterleaveChoice >= 0 && profile.InterleaveChoice < *plPairs) ? profile.InterleaveChoice : 0;
    }

    // One candidate format for the fallback search in OpenAudioDevice: the rate in Hz, the bit
    // depth, and the sample type as m_wSampleType holds it.
    struct SFormatRow
    {
        int rate, bits, kind;
    };
}

// Hands the window to the DirectSound and ASIO devices whether or not they are the active one, so
// a later switch between them finds it already set. A null window is refused and leaves the
// earlier one in place.
HRESULT CTransport::SetDeviceWindow(HWND hWnd)
{
    if (!hWnd)
        return E_INVALIDARG;
    if (!IsInitialised())
        return E_UNEXPECTED;
    if (m_pDSoundDevice)
        m_pDSoundDevice->SetWindow(hWnd);
    if (m_pAsioDevice)
        m_pAsioDevice->SetWindow(hWnd);
    m_hDeviceWindow = hWnd;
    return S_OK;
}

// Switches to the device of the configured driver type and initialises it, but does not open it;
// that is left to OpenAudioDevice. When the type is unchanged the same device is stopped, shut
// down and initialised again.
HRESULT CTransport::SelectAudioDevice()
{
    IAudioDevice* pOld = m_pActiveDevice;
    IAudioDevice* pNew = DeviceForDriverType(GetAppConfig()->GetDriverType());
    if (pOld)
    {
        pOld->Stop();
        // The argument is 1 when another device, or none, takes over, and 0 when this one stays
        // active.
        pOld->Shutdown(pNew != pOld ? 1 : 0);
        m_bDeviceOpen.store(FALSE, std::memory_order_release);
    }
    // The new device becomes active before it is initialised and stays so if that fails. With no
    // device for the driver type the pointer is null, the result is still S_OK, and
    // OpenAudioDevice later answers E_UNEXPECTED.
    m_pActiveDevice = pNew;
    return pNew ? pNew->Initialize() : S_OK;
}

// Does nothing when no device is open, so it may be called repeatedly. A failed shutdown is
// reported to the user and returned, yet the device counts as closed afterwards; in RenderOffline
// such a failure ends the preparation.
HRESULT CTransport::CloseAudioDevice()
{
    if (!m_bDeviceOpen.load(std::memory_order_acquire))
        return S_OK;
    HRESULT hr = m_pActiveDevice ? m_pActiveDevice->Shutdown(0) : S_OK;
    if (FAILED(hr))
        ReportDeviceFailure(m_pActiveDevice, TRUE, FALSE);
    m_bDeviceOpen.store(FALSE, std::memory_order_release);
    return hr;
}

// Passes the stored format to the graph and the renderer when no device is there to settle it.
// Without a device's channel record, playback and capture both get one pair at offset 0.
HRESULT CTransport::ApplyFormatWithoutDevice()
{
    const LONG lRate = m_lSampleRate.load(std::memory_order_acquire);
    if (m_pGraph)
        m_pGraph->SetSampleRate(static_cast<DWORD>(lRate));
    if (m_pAudioRenderer)
    {
        m_pAudioRenderer->SetSampleRate(lRate);
        m_pAudioRenderer->SetBitDepth(m_wBitDepth.load(std::memory_order_acquire));
        m_pAudioRenderer->SetSampleType(m_wSampleType.load(std::memory_order_acquire));
        m_pAudioRenderer->SetChannels(1, 0);
        m_pAudioRenderer->SetCaptureChannels(1, 0);
    }
    // Back from an export without a device: the graph's buffer is the device's again.
    if (!IsOfflineMode() && m_lDeviceBufferFrames > 0)
    {
        if (m_pGraph)
            m_pGraph->SetBufferFrames(m_lDeviceBufferFrames);
        m_lDeviceBufferFrames = 0;
    }
    return S_OK;
}

// Gives the graph the export's block length, derived from the device's buffer length, and tells
// the plug-in chains.
HRESULT CTransport::ApplyOfflineBlock()
{
    if (!m_pGraph)
        return E_UNEXPECTED;
    // A value above zero means the device's length is already kept. Reading it again on a second
    // call would take the export's block for the device's buffer, and ApplyFormatWithoutDevice
    // would then restore the wrong length.
    if (m_lDeviceBufferFrames <= 0)
        m_lDeviceBufferFrames = m_pGraph->GetBufferFrames();
    HRESULT hr = m_pGraph->SetBufferFrames(OfflineBlockFrames(m_lDeviceBufferFrames));
    if (SUCCEEDED(hr) && m_pDataRenderer)
        hr = m_pDataRenderer->NotifyChains(GetPluginBufferFrames());
    return hr;
}

// Opens and starts the active device: it queries the device, settles format and buffer length,
// sets up the renderer, opens, then fits graph, plug-ins and scratch block to the size the device
// reports. The order matters, as each stage uses the numbers of the one before.
HRESULT CTransport::OpenAudioDevice(LONG* plLatencyMs)
{
    // An open device is closed first.
    if (m_bDeviceOpen.load(std::memory_order_acquire))
        CloseAudioDevice();
    // Checked only after the close above, so even a call with a null pointer leaves the device
    // closed.
    if (!plLatencyMs)
        return E_POINTER;
    IAudioDevice* pDevice = m_pActiveDevice;
    if (!pDevice)
        return E_UNEXPECTED;
    // The recorder's pass ends.
    if (m_pAudioRecorder)
        m_pAudioRecorder->ClosePass();
    // The device gets ready to open; a failure is reported.
    HRESULT hr = pDevice->Initialize();
    if (FAILED(hr))
    {
        ReportDeviceFailure(pDevice, TRUE, FALSE);
        return hr;
    }
    // The playback information: a device last used that is not present is not opened.
    CString strName;
    unsigned uCaps = 0;
    DeviceProfile output;
    // Zeroed first, so that a record the query leaves untouched reads as one pair at offset 0 in
    // ChannelLayout.
    std::memset(&output, 0, sizeof(output));
    HRESULT hrInfo = pDevice->GetDeviceInfo(nullptr, &strName, 0, &uCaps, &output);
    // Only S_FALSE stops the opening here; a failure code from the query does not, and the opening
    // goes on with the record as it stands.
    if (hrInfo == S_FALSE)
    {
        ReportDeviceFailure(pDevice, TRUE, FALSE);
        return hr;
    }
    // The capture information.
    DeviceProfile input;
    std::memset(&input, 0, sizeof(input));
    CString strInput;
    hrInfo = pDevice->GetDeviceInfo(nullptr, &strInput, 1, nullptr, &input);
    // A missing capture device matters only if an input is selected; otherwise playback opens
    // without it.
    if (hrInfo == S_FALSE && pDevice->IsInputSelected())
    {
        ReportDeviceFailure(pDevice, TRUE, FALSE);
        return hr;
    }
    // The channel layouts, checked alike for playback and capture.
    LONG lPairs = 1;
    LONG lOffset = 0;
    ChannelLayout(output, &lPairs, &lOffset);
    LONG lCapturePairs = 1;
    LONG lCaptureOffset = 0;
    ChannelLayout(input, &lCapturePairs, &lCaptureOffset);

    // The format, or the first row of the table the device supports.
    LONG lRate = m_lSampleRate.load(std::memory_order_acquire);
    LONG lBits = m_wBitDepth.load(std::memory_order_acquire);
    LONG lKind = m_wSampleType.load(std::memory_order_acquire);
    if (CheckDeviceFormat(lRate, lBits, lKind, uCaps) != S_OK)
    {
        // The order is the preference: lower rates first, and within a rate fewer bits first. A
        // device that takes both 44100 Hz at 24 bits and 48000 Hz at 16 bits therefore gets the
        // 44100 Hz row.
        static const SFormatRow kTable[] = {
            {44100, 16, 0}, {44100, 24, 0}, {44100, 24, 1}, {44100, 24, 2}, {44100, 32, 3}, {44100, 32, 4},
            {48000, 16, 0}, {48000, 24, 0}, {48000, 24, 1}, {48000, 24, 2}, {48000, 32, 3}, {48000, 32, 4},
            {88200, 16, 0}, {88200, 24, 0}, {88200, 24, 1}, {88200, 24, 2}, {88200, 32, 3}, {88200, 32, 4},
            {96000, 16, 0}, {96000, 24, 0}, {96000, 24, 1}, {96000, 24, 2}, {96000, 32, 3}, {96000, 32, 4},
        };
        const SFormatRow* pRow = nullptr;
        for (const SFormatRow& row : kTable)
        {
            // A 16-bit row keeps the current type.
            const int nKind = row.bits == 16 ? static_cast<int>(lKind) : row.kind;
            if (CheckDeviceFormat(row.rate, row.bits, nKind, uCaps) == S_OK)
            {
                pRow = &row;
                break;
            }
        }
        if (!pRow)
            return E_FAIL;
        lRate = pRow->rate;
        lBits = pRow->bits;
        // At 16 bits the stored type is left alone, as in the search above, so falling back to 16
        // bits does not overwrite the type chosen for other depths.
        if (pRow->bits != 16)
            lKind = pRow->kind;
        // The fallback replaces the transport's own format as well as the configured one, so the
        // next opening starts from it. The rate must be stored before WarnDocumentRate, which
        // compares the document with m_lSampleRate.
        m_lSampleRate.store(lRate, std::memory_order_release);
        m_wBitDepth.store(static_cast<WORD>(lBits), std::memory_order_release);
        m_wSampleType.store(static_cast<WORD>(lKind), std::memory_order_release);
        WarnDocumentRate();
        CAppConfig* pConfig = GetAppConfig();
        pConfig->SetSampleRate(lRate);
        pConfig->SetBitDepth(lBits);
        pConfig->Set24BitMode(lKind);
    }

    // The buffer length in frames.
    const LONG lMs = m_lBufferMsec.load(std::memory_order_acquire);
    // For 50 ms at 44100 Hz this is 2205 frames. WDM and ASIO replace it with their own
    // computation; other devices get at least a hundredth of a second, 441 frames at that rate.
    LONG lFrames = MulDivRound(lMs, lRate, 1000);
    if (pDevice == m_pWdmDevice || pDevice == m_pAsioDevice)
        lFrames = ComputeDeviceBufferFrames(lMs, lRate, lBits, lKind, &output);
    else if (lFrames < lRate / 100)
        lFrames = lRate / 100;

    // The renderer's format and layouts.
    m_pAudioRenderer->SetSampleRate(lRate);
    m_pAudioRenderer->SetBitDepth(lBits);
    m_pAudioRenderer->SetSampleType(lKind);
    m_pAudioRenderer->SetCaptureChannels(lCapturePairs, lCaptureOffset);
    m_pAudioRenderer->SetChannels(lPairs, lOffset);

    // Open and read the buffer size.
    pDevice->SetSampleMode(lKind);
    hr = pDevice->Open(lRate, lBits, lFrames);
    if (FAILED(hr))
    {
        ReportDeviceFailure(pDevice, TRUE, FALSE);
        return hr;
    }
    // The device may settle on another size than the one asked for, so outside offline mode the
    // length used from here on is worked out from what it reports.
    int nBufferBytes = 0;
    hr = pDevice->GetBufferSize(&nBufferBytes);
    if (FAILED(hr))
    {
        ReportDeviceFailure(pDevice, TRUE, FALSE);
        return hr;
    }
    // The buffer's bytes as frames of the stereo format over all pairs.
    if (!IsOfflineMode())
    {
        // A stereo pair takes 4 bytes at 16 bits, 6 at 24 bits of type 0, and 8 otherwise. With 2
        // pairs of 24-bit type 0 a frame is 12 bytes, so a buffer of 5760 bytes holds 480 frames.
        LONG lFrameBytes = lPairs * 4;
        if (lBits == 24 && lKind == 0)
            lFrameBytes = lPairs * 6;
        else if (lBits != 16)
            lFrameBytes = lPairs * 8;
        // In this mode the frame is 8 bytes whatever the pairs and the bit depth.
        if (IsRewirePanelMode())
            lFrameBytes = 8;
        lFrames = nBufferBytes / lFrameBytes;
    }
    // A buffer smaller than one frame divides to 0 and ends here. One above the capture limit is
    // no error: the length is cut to the limit, and graph, scratch block and latency all use the
    // cut value.
    if (lFrames <= 0)
        return E_FAIL;
    // The capture buffers hold at most 36000 frames: a longer buffer is refused.
    if (lFrames > CAudioRenderer::kMaxCaptureFrames)
        lFrames = CAudioRenderer::kMaxCaptureFrames;

    // The graph's rate and buffer, and the plug-ins' buffer length.
    if (m_pGraph)
    {
        hr = m_pGraph->SetSampleRate(static_cast<DWORD>(lRate));
        if (SUCCEEDED(hr))
            hr = m_pGraph->SetBufferFrames(lFrames);
        if (FAILED(hr))
            return hr;
        // The graph now holds the device's length, so ApplyFormatWithoutDevice must find nothing
        // to put back.
        m_lDeviceBufferFrames = 0;
    }
    if (m_pDataRenderer)
    {
        hr = m_pDataRenderer->NotifyChains(GetPluginBufferFrames());
        if (FAILED(hr))
            return hr;
    }
    // The scratch block of frames x 8 bytes.
    const SIZE_T cbScratch = static_cast<SIZE_T>(lFrames) * 8;
    // The block is replaced only when its size changes; 480 frames need 3840 bytes.
    if (g_scratchBlock.GetSize() != cbScratch)
    {
        g_scratchBlock.Free();
        if (cbScratch != 0)
            g_scratchBlock.Alloc(cbScratch, 0x1000, 0x04);
    }
    // The latency the user sees.
    *plLatencyMs = static_cast<LONG>((static_cast<LONGLONG>(lFrames) * 1000 + lRate / 2) / lRate);
    // Start.
    hr = pDevice->Start();
    // The latency has been written by now, rounded to the nearest millisecond: 512 frames at 44100
    // Hz are 11.6 ms and give 12.
    if (FAILED(hr))
    {
        ReportDeviceFailure(pDevice, TRUE, FALSE);
        return hr;
    }
    // Set last, so every earlier return leaves the flag FALSE.
    m_bDeviceOpen.store(TRUE, std::memory_order_release);
    return S_OK;
}

// Tells the user when the attached document's audio rate differs from the engine's. S_FALSE means
// there was nothing to say: no document, no audio format in it, or equal rates.
HRESULT CTransport::WarnDocumentRate()
{
    CMidiDoc* pDocument = GetAttachedDocument();
    if (!pDocument || !pDocument->HasAudioFormat() || pDocument->GetAudioSampleRate() == m_lSampleRate.load(std::memory_order_acquire))
        return S_FALSE;
    CString strText;
    strText.Format(LoadResString(IDS_DOCUMENT_RATE_UNSUPPORTED), static_cast<int>(pDocument->GetAudioSampleRate()));
    GetEngineUiHooks().pfnMessageBox(strText, kDeviceMbOk);
    return S_OK;
}

// Builds one line per error the device holds, each ending in a line break. A null device or an
// empty error list gives the general problem text, so the result always has at least one line.
CString CTransport::DeviceFailureText(IAudioDevice* pDevice)
{
    std::vector<int> codes;
    std::vector<CString> texts;
    if (pDevice)
        pDevice->GetErrors(&codes, &texts);
    CString strText;
    // Codes and texts are parallel lists; a code beyond the end of the texts gets an empty
    // argument.
    for (size_t i = 0; i < codes.size(); ++i)
        strText += DeviceMessage(codes[i], i < texts.size() ? texts[i] : CString()) + u"\n";
    if (codes.empty())
        strText = CString(LoadResString(IDS_AUDIO_DEVICE_PROBLEM)) + u"\n";
    return strText;
}

// Shows the device's errors in one box, with the optional paragraphs set off by a blank line. The
// result is S_OK whatever the user answers, so callers return their own error code.
HRESULT CTransport::ReportDeviceFailure(IAudioDevice* pDevice, BOOL bNoAccessText, BOOL bOfferOptions)
{
    const EngineUiHooks& ui = GetEngineUiHooks();
    CString strText = DeviceFailureText(pDevice);
    if (bNoAccessText)
        strText += CString(u"\n") + LoadResString(IDS_AUDIO_NO_ACCESS);
    if (bOfferOptions)
        strText += CString(u"\n") + LoadResString(IDS_AUDIO_OPEN_OPTIONS);
    ui.pfnSplashNotTopmost();
    // The style is 0x30 with an OK button alone and 0x31 when the options are offered; only an OK
    // to that offer opens them.
    const int nButton = ui.pfnMessageBox(strText, (bOfferOptions ? kMbOkCancel : kDeviceMbOk) | kMbIconExclamation);
    if (bOfferOptions && nButton == kDeviceIdOk)
        ui.pfnShowAudioOptions();
    return S_OK;
}

// Profiles the WDM devices, repeating for as long as the user chooses to retry. S_FALSE means the
// user cancelled before anything was touched; S_OK covers success, exclusion and giving up alike,
// so it does not prove that a profile exists.
HRESULT CTransport::RunWdmProfiling(BOOL bDeleteFirst)
{
    if (!m_pWdmDevice)
        return E_UNEXPECTED;
    auto* pWdm = static_cast<IWDMAudioDevice*>(m_pWdmDevice);
    const EngineUiHooks& ui = GetEngineUiHooks();
    constexpr int kIdCancel = 2;
    // The two styles differ only in the lowest bit, kMbOkCancel: the choice to cancel comes with a
    // run that would delete the existing profile.
    if (ui.pfnAppMessageBox(IDS_PROFILE_WARNING, bDeleteFirst ? 0x40000041 : 0x40000040) == kIdCancel)
        return S_FALSE;
    // Deleted only after the user agreed, so cancelling keeps the old profile.
    if (bDeleteFirst)
        pWdm->DeleteProfile();
    // At start-up the splash tells what the wait is for.
    ui.pfnSplashText(IDS_PROFILING_WDM);
    for (;;)
    {
        HRESULT hr = S_OK;
        {
            // The inner scope ends the wait cursor before any message or prompt appears.
            CEngineWaitCursor wait;
            hr = pWdm->Profile();
        }
        if (SUCCEEDED(hr))
        {
            ui.pfnShowOptionalMessage(IDS_PROFILE_DONE_CAPTION, IDS_PROFILE_DONE, IDS_DONT_SHOW_AGAIN, u"ProfileWDMDone");
            return S_OK;
        }
        // The failure prompt decides: retry, exclude or give up.
        std::vector<int> codes;
        std::vector<CString> texts;
        m_pWdmDevice->GetErrors(&codes, &texts);
        CString strText;
        BOOL bHasCode23 = FALSE;
        for (size_t i = 0; i < codes.size(); ++i)
        {
            strText += DeviceMessage(codes[i], i < texts.size() ? texts[i] : CString()) + u"\n";
            bHasCode23 = bHasCode23 || codes[i] == 23;
        }
        // These defaults mean giving up. Without code 23 no prompt is shown, and the run falls
        // through to the deletion at the end.
        int nChoice = kIdCancel;
        BOOL bDontAsk = FALSE;
        if (bHasCode23)
            nChoice = ui.pfnProfileFailedPrompt(strText, &bDontAsk);
        // Retry is tested before the tick in bDontAsk, so it wins when both are set. The profile
        // is deleted so that the next pass starts afresh.
        if (bHasCode23 && nChoice == kDeviceIdOk)
        {
            pWdm->DeleteProfile();  // retry
            continue;
        }
        // The one failure path that keeps what the profiling left behind: the user accepts that
        // the failing devices are excluded.
        if (bHasCode23 && bDontAsk)
        {
            ui.pfnShowOptionalMessage(IDS_DEVICES_EXCLUDED_CAPTION, IDS_DEVICES_EXCLUDED, IDS_DONT_SHOW_AGAIN,
                                      u"ProfileWDMDevExcluded");
            return S_OK;
        }
        pWdm->DeleteProfile();  // give up
        return S_OK;
    }
}

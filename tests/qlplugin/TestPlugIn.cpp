// The test plug-in's processing objects, its factories and its COM entry points.

#include "TestPlugInObjects.h"

#include <algorithm>
#include <cstring>

// Supplies the test library's three processing objects, their factories and the exported COM
// functions, which forward to CActiveMovieManager. The objects take their answers from the single
// record that Control() returns and write their calls, positions and frame counts back into it, so
// a test sets fields before a call and reads the vectors after it. Start has to come before the
// data, since it rearms the tails of the gain and the mix and empties the delay. The factories are
// defined ahead of g_addFactories, whose constructor registers them while the library is being
// loaded.
QlTestControl& Control()
{
    // Built on the first call, so static initialisers in other source files can use the record
    // without depending on the order in which files are initialised.
    static QlTestControl s_control;
    return s_control;
}

// C linkage keeps the name unmangled, so it can be looked up by its plain name in the loaded
// library. The record is static: callers must not delete it.
extern "C" __attribute__((visibility("default"))) QlTestControl* QlTestGetControl()
{
    return &Control();
}

namespace
{
// The block alignment has to match the channel count as well: stereo needs 2 * 4 = 8, so a stereo
// format with an alignment of 0 is refused. The sample loops below rely on this layout.
bool IsFloat(const WAVEFORMATEX* pwfx)
{
    return pwfx->wFormatTag == WAVE_FORMAT_IEEE_FLOAT && pwfx->wBitsPerSample == 32 &&
           pwfx->nBlockAlign == pwfx->nChannels * 4;
}

// ---- The in-place gain: multiplies every sample; knows the stream position (ProcessAt).
class CGain final : public CTestObject<IPlugInObjectTimed>
{
public:
    CGain() : CTestObject("Gain") {}
    // The base class does not know the timed interface and would answer E_NOINTERFACE for it, so
    // that id is handled here first. Hand also takes the caller's reference.
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IPlugInObjectTimed)
            return Hand(ppv);
        return CTestObject::QueryInterface(riid, ppv);
    }
    HRESULT GetPages(CAUUID* pPages) override { return OnePage(CLSID_QlTestGainPage, pPages); }
    int GetStateSize() override { return sizeof(QlTestGainState); }
    BOOL SaveState(BYTE* pBuffer, int cbSize) override
    {
        Log("SaveState");
        // Writes at most the 8 bytes of the state, fewer into a smaller buffer, and reports
        // success in both cases.
        std::memcpy(pBuffer, &m_state, std::min<size_t>(sizeof(m_state), static_cast<size_t>(cbSize)));
        return TRUE;
    }
    BOOL LoadState(BYTE* pBuffer, int cbSize) override
    {
        Log("LoadState");
        // A size other than 8 is refused before anything is copied, so the current state and
        // lastLoadedState stay as they were.
        if (cbSize != sizeof(m_state))
            return FALSE;
        std::memcpy(&m_state, pBuffer, sizeof(m_state));
        Control().lastLoadedState = m_state;
        // The mode is judged after the copy: a state of {1.0, -1} returns FALSE, yet its gain is
        // already in m_state and in lastLoadedState.
        return m_state.nMode >= 0;
    }
    BOOL IsInputFormatSupported(const WAVEFORMATEX* pFormat) override { return IsFloat(pFormat); }
    BOOL SetInputFormat(const WAVEFORMATEX* pFormat) override
    {
        Log("SetInputFormat");
        // Apply and DrainTail turn frames into floats with this count, so the format has to be set
        // before either runs.
        m_nChannels = pFormat->nChannels;
        return TRUE;
    }
    BOOL DrainTail(BYTE* pBuffer, int nFrames, int* pnProduced) override
    {
        Log("DrainTail");
        // With the default of 2 blocks the first two calls produce data and the third returns
        // FALSE, leaving *pnProduced untouched. A 64-frame buffer yields 32 frames, which is 64
        // floats in stereo.
        if (m_nTailLeft <= 0)
            return FALSE;
        --m_nTailLeft;
        *pnProduced = nFrames / 2;
        auto* pFloats = reinterpret_cast<float*>(pBuffer);
        for (int i = 0; i < *pnProduced * m_nChannels; ++i)
            pFloats[i] = 0.5f;
        return TRUE;
    }
    BOOL Start() override
    {
        Log("Start");
        // Refilled on each Start, so a restart after a flush has its full tail again, even if the
        // previous one was partly drained.
        m_nTailLeft = Control().nGainTailBlocks;
        return Control().bStartResult;
    }
    BOOL Process(BYTE* pBuffer, int nFrames) override
    {
        Log("Process");
        return Apply(pBuffer, nFrames);
    }
    BOOL ProcessAt(LONGLONG llPosition, BYTE* pBuffer, int nFrames) override
    {
        // The position is recorded instead of a log entry, so counting "Gain.Process" finds the
        // calls without a position alone.
        Control().positions.push_back(llPosition);
        return Apply(pBuffer, nFrames);
    }

private:
    BOOL Apply(BYTE* pBuffer, int nFrames)
    {
        // The hook runs inside the call being timed, which lets a test move its clock here and
        // have that time counted as the plug-in's own.
        if (Control().pfnInProcess != nullptr)
            Control().pfnInProcess(Control().pInProcessContext);
        Control().processFrames.push_back(nFrames);
        auto* pFloats = reinterpret_cast<float*>(pBuffer);
        for (int i = 0; i < nFrames * m_nChannels; ++i)
            pFloats[i] *= m_state.fGain;
        // The configured result is returned after the samples have been scaled, so a refusal still
        // leaves a changed buffer behind.
        return Control().bProcessResult;
    }

    QlTestGainState m_state{2.0f, 0};
    int m_nChannels = 2;
    int m_nTailLeft = 0;
};

// ---- The buffer-to-buffer mix: float stereo in, float mono out at the input's rate.
class CMix final : public CTestObject<IPlugInObjectBufToBuf>
{
public:
    CMix() : CTestObject("Mix") {}
    HRESULT GetPages(CAUUID* pPages) override { return OnePage(CLSID_QlTestMixPage, pPages); }
    BOOL IsInputFormatSupported(const WAVEFORMATEX* pFormat) override { return IsFloat(pFormat) && pFormat->nChannels == 2; }
    BOOL DrainTail(BYTE* pBuffer, int nFrames, int* pnProduced) override
    {
        Log("DrainTail");
        // One block per Start: the flag is set before filling, and the next call returns FALSE.
        // The output is mono, so frames and floats are the same number; with 64 frames of room and
        // the default setting, 3 are written.
        if (m_bDrained)
            return FALSE;
        m_bDrained = true;
        *pnProduced = std::min(nFrames, Control().nMixTailFrames);
        auto* pFloats = reinterpret_cast<float*>(pBuffer);
        for (int i = 0; i < *pnProduced; ++i)
            pFloats[i] = 0.25f;
        return TRUE;
    }
    BOOL Start() override
    {
        Log("Start");
        m_bDrained = false;
        return Control().bStartResult;
    }
    BOOL IsOutputFormatSupported(const WAVEFORMATEX* pFormat) override
    {
        int n = CandidateNumber(pFormat);
        Control().candidatesAsked.push_back(n);
        // The test for n >= 0 must come before the shift, since -1 is no valid shift count. The
        // default mask 0xF0 has bits 4 to 7 set, which are the mono float candidates at the four
        // rates.
        return n >= 0 && (Control().uMixAccepted & (1u << n)) != 0;
    }
    BOOL IsTransformSupported(const WAVEFORMATEX* pInput, const WAVEFORMATEX* pOutput) override
    {
        // The rates must be equal because Process averages channels and does not resample. Of the
        // accepted candidates, just the one at the input's rate can therefore be connected.
        return IsFloat(pInput) && pInput->nChannels == 2 && IsFloat(pOutput) && pOutput->nChannels == 1 &&
               pInput->nSamplesPerSec == pOutput->nSamplesPerSec;
    }
    BOOL Process(const BYTE* pInput, int nInputFrames, BYTE* pOutput, int nAvailable, int* pnWritten) override
    {
        Control().processFrames.push_back(nInputFrames);
        Control().mixAvailable.push_back(nAvailable);
        // Limited by the room in the output, so a short output buffer is never overrun; *pnWritten
        // tells the caller how many frames were made.
        const int nFrames = std::min(nInputFrames, nAvailable);
        auto* pIn = reinterpret_cast<const float*>(pInput);
        auto* pOut = reinterpret_cast<float*>(pOutput);
        for (int i = 0; i < nFrames; ++i)
            pOut[i] = (pIn[2 * i] + pIn[2 * i + 1]) * 0.5f;
        *pnWritten = nFrames;
        return Control().bProcessResult;
    }

private:
    // The candidate number a format is (the order QlPlugIn builds them in), -1 for others.
    static int CandidateNumber(const WAVEFORMATEX* pFormat)
    {
        static const DWORD kRates[4] = {11025, 22050, 44100, 48000};
        // Bit 3 of n picks the sample format, bit 2 the channels, the low two bits the rate.
        // Candidate 6 is float, mono, 44100; candidate 13 is PCM, mono, 22050. The masks and
        // expected lists in the tests depend on this numbering.
        for (int n = 0; n < 16; ++n)
        {
            const bool bFloat = n < 8;
            const WORD wChannels = (n % 8) < 4 ? 2 : 1;
            if (pFormat->wFormatTag == (bFloat ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM) &&
                pFormat->nChannels == wChannels && pFormat->nSamplesPerSec == kRates[n % 4] &&
                pFormat->wBitsPerSample == (bFloat ? 32 : 16))
                return n;
        }
        return -1;
    }

    bool m_bDrained = false;
};

// ---- The asynchronous delay: each block goes out when the next one comes in; the last one at
// the end of the stream.
class CDelay final : public CTestObject<IPlugInObjectAsync>
{
public:
    // Room for 65536 bytes up front, so blocks up to that size are stored without allocating while
    // streaming.
    CDelay() : CTestObject("Delay") { m_held.reserve(1 << 16); }
    HRESULT GetPages(CAUUID* pPages) override
    {
        pPages->cElems = 0;
        pPages->pElems = nullptr;
        return S_OK;
    }
    BOOL IsInputFormatSupported(const WAVEFORMATEX* pFormat) override { return IsFloat(pFormat); }
    // Nothing is drained here: the last block leaves through EndOfStream.
    BOOL DrainTail(BYTE*, int, int*) override { return FALSE; }
    BOOL Start() override
    {
        Log("Start");
        m_bHolding = false;
        return Control().bStartResult;
    }
    BOOL IsOutputFormatSupported(const WAVEFORMATEX* pFormat) override { return IsFloat(pFormat) && pFormat->nChannels == 2; }
    BOOL IsTransformSupported(const WAVEFORMATEX* pInput, const WAVEFORMATEX* pOutput) override
    {
        return IsFloat(pInput) && IsFloat(pOutput) && pInput->nChannels == pOutput->nChannels &&
               pInput->nSamplesPerSec == pOutput->nSamplesPerSec;
    }
    BOOL SetOutputPin(IPlugInOutputPin* pPin) override
    {
        Log("SetOutputPin");
        // Kept without taking a reference, so the pin has to outlive its use in Receive and
        // EndOfStream.
        m_pPin = pPin;
        return TRUE;
    }
    BOOL Receive(IMediaSample* pSample) override
    {
        Log("Receive");
        // The held block must go out before m_held is overwritten below. If that delivery fails,
        // the new sample is not taken.
        if (m_bHolding && !DeliverHeld())
            return FALSE;
        BYTE* pData = nullptr;
        pSample->GetPointer(&pData);
        // The bytes are copied because the sample is the caller's and no reference to it is kept
        // after this call.
        m_held.assign(pData, pData + pSample->GetActualDataLength());
        m_bHolding = true;
        return Control().bProcessResult;
    }
    BOOL EndOfStream() override
    {
        Log("EndOfStream");
        // The held block goes first so that it arrives ahead of the end of stream, which is passed
        // on even if that delivery fails.
        if (m_bHolding)
            DeliverHeld();
        m_bHolding = false;
        return SUCCEEDED(m_pPin->DeliverEndOfStream());
    }
    HRESULT GetBufferCount(LONG* plCount) override
    {
        *plCount = Control().lDelayBuffers;
        return S_OK;
    }

private:
    bool DeliverHeld()
    {
        IMediaSample* pOut = nullptr;
        // Without a buffer the block stays marked as held, so a later call can still send it.
        if (FAILED(m_pPin->GetDeliveryBuffer(&pOut, nullptr, nullptr, 0)))
            return false;
        BYTE* pData = nullptr;
        pOut->GetPointer(&pData);
        // Cut to the size of the output buffer, so a larger held block cannot write past its end.
        const LONG cb = std::min<LONG>(pOut->GetSize(), static_cast<LONG>(m_held.size()));
        std::memcpy(pData, m_held.data(), static_cast<size_t>(cb));
        pOut->SetActualDataLength(cb);
        HRESULT hr = m_pPin->Deliver(pOut);
        pOut->Release();
        // Cleared whatever Deliver returned, so the same block is not sent twice.
        m_bHolding = false;
        return SUCCEEDED(hr);
    }

    IPlugInOutputPin* m_pPin = nullptr;
    std::vector<BYTE> m_held;
    bool m_bHolding = false;
};

// ---- The factories: each with its registration interface right after its factory interface.
template <class TFactoryInterface, class TObject>
class CProcessingFactory final : public TFactoryInterface, public IPlugInRegistration
{
public:
    // The strings are kept as pointers, not copied, so they must live as long as the factory; the
    // literals below do. The description and the help path may be null.
    CProcessingFactory(const CLSID& clsid, LPCWSTR pszName, LPCSTR pszDescription, LPCSTR pszHelp, DWORD dwTopic)
        : m_clsid(clsid), m_pszName(pszName), m_pszDescription(pszDescription), m_pszHelp(pszHelp), m_dwTopic(dwTopic)
    {
    }
    const CLSID* GetCLSID() override { return &m_clsid; }
    LPCWSTR GetName() override { return m_pszName; }
    // The object starts with a count of zero: the receiver has to take the first reference, and
    // its matching Release deletes the object.
    IUnknown* CreatePlugIn() override { return new TObject(); }
    LPCSTR GetDescription() override { return m_pszDescription; }
    LPCSTR GetHelpFilePath() override { return m_pszHelp; }
    DWORD GetHelpFileTopic() override { return m_dwTopic; }

private:
    CLSID m_clsid;
    LPCWSTR m_pszName;
    LPCSTR m_pszDescription;
    LPCSTR m_pszHelp;
    DWORD m_dwTopic;
};

CProcessingFactory<IInPlaceFactory, CGain> g_gainFactory(CLSID_QlTestGain, u"QlTest Gain", "Doubles the level",
                                                         "C:\\Help\\Gain.hlp", 7);
CProcessingFactory<IBufToBufFactory, CMix> g_mixFactory(CLSID_QlTestMix, u"QlTest Stereo To Mono", nullptr, nullptr, 0);
CProcessingFactory<IAsyncFactory, CDelay> g_delayFactory(CLSID_QlTestDelay, u"QlTest Delay", "One block late", nullptr,
                                                         0x12345678);

// Finds the module from the address of a function inside it, which gives this library and not the
// host program. The reference count is left alone, so the handle needs no release and does not
// keep the library loaded.
HINSTANCE OwnModule()
{
    HMODULE hModule = nullptr;
    GetModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                      reinterpret_cast<LPCWSTR>(&OwnModule), &hModule);
    return hModule;
}

// The plug-in hands its factories over while it is being loaded (after they are made: this
// object comes after them in this file).
struct CAddFactories
{
    CAddFactories()
    {
        CActiveMovieManager::AddFactory(&g_gainFactory);
        CActiveMovieManager::AddFactory(&g_mixFactory);
        CActiveMovieManager::AddFactory(&g_delayFactory);
        // The page factories are static locals of that function, so they are built by this call
        // and not left to the initialisation order between source files.
        AddPageFactories(OwnModule());
    }
} g_addFactories;
} // namespace

HRESULT OnePage(const CLSID& clsid, CAUUID* pPages)
{
    // The array comes from the task allocator, so the caller frees it with CoTaskMemFree. If the
    // allocation fails, pElems is null and cElems is not written.
    pPages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    if (pPages->pElems == nullptr)
        return E_OUTOFMEMORY;
    pPages->cElems = 1;
    pPages->pElems[0] = clsid;
    return S_OK;
}

STDAPI __attribute__((visibility("default"))) DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv)
{
    return CActiveMovieManager::GetClassObject(rclsid, riid, ppv);
}

STDAPI __attribute__((visibility("default"))) DllCanUnloadNow()
{
    return CActiveMovieManager::CanUnloadNow();
}

STDAPI __attribute__((visibility("default"))) DllRegisterServer()
{
    return CActiveMovieManager::RegisterServer(OwnModule());
}

STDAPI __attribute__((visibility("default"))) DllUnregisterServer()
{
    return CActiveMovieManager::UnregisterServer();
}

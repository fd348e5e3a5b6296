// The test audio effect: an in-place gain on QlPlugIn (a filter in the mapper with audio pins,
// "QuillanePlugIns" with description, help file and topic), with one media parameter whose
// envelopes drive the gain sample by sample, three built-in presets and two pages.

#include "IPlugInObject.h"
#include "IPlugInPresets.h"
#include "MedParam.h"
#include "QlPlugInModule.h"
#include "TestPlugInIds.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace
{
struct Preset
{
    const WCHAR* name;
    // In percent, as SetValue takes it: 100 leaves the samples as they are.
    LONG gain;
};
// GetPresetName and LoadPreset check their index against a literal 3, so a change in the number of
// presets must be made there too.
const Preset kPresets[3] = {{u"Quiet", 25}, {u"Unity", 100}, {u"Loud", 200}};

bool IsFloat(const WAVEFORMATEX* pwfx)
{
    // Both the tag and the width must match, because ProcessAt treats the buffer as an array of
    // float. A null format counts as unsupported.
    return pwfx != nullptr && pwfx->wFormatTag == 3 && pwfx->wBitsPerSample == 32;
}

// Saved state, presets and IMvTestState all reach the gain through GetParam and SetParam, so the 0
// to 400 range and the lock hold for each of them. Envelope segments take precedence over that set
// value, but only when ProcessAt is given a position.
class CGain final : public IPlugInObjectTimed, public IMediaParams, public IMediaParamInfo, public IPlugInPresets, public IMvTestState
{
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        // Several bases carry their own IUnknown, so IUnknown is always answered with the
        // IPlugInObjectTimed pointer; COM identity needs one fixed address per object.
        if (riid == IID_IUnknown || riid == IID_IPlugInObject || riid == IID_IPlugInObjectTimed)
            *ppv = static_cast<IPlugInObjectTimed*>(this);
        else if (riid == IID_IMediaParams)
            *ppv = static_cast<IMediaParams*>(this);
        else if (riid == IID_IMediaParamInfo)
            *ppv = static_cast<IMediaParamInfo*>(this);
        else if (riid == IID_IPlugInPresets)
            *ppv = static_cast<IPlugInPresets*>(this);
        else if (riid == IID_IMvTestState)
            *ppv = static_cast<IMvTestState*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++m_cRef); }
    ULONG Release() override
    {
        // The count is copied before the delete, as the member is gone afterwards.
        const LONG c = --m_cRef;
        if (c == 0)
            delete this;
        return static_cast<ULONG>(c);
    }

    // IPlugInObject
    HRESULT GetPages(CAUUID* pPages) override { return mvtest::MakePages(pPages, {CLSID_MvTestGainPage1, CLSID_MvTestGainPage2}); }
    BOOL Reserved1() override { return FALSE; }
    BOOL Reserved2() override { return FALSE; }
    // The state is a single LONG, the gain rounded to a whole percent; envelopes are not part of
    // it.
    int GetStateSize() override { return sizeof(LONG); }
    BOOL SaveState(BYTE* pBuffer, int cbSize) override
    {
        // A larger buffer is accepted here and only its first bytes are written, whereas LoadState
        // insists on the exact size.
        if (cbSize < static_cast<int>(sizeof(LONG)))
            return FALSE;
        const LONG gain = GetValue();
        std::memcpy(pBuffer, &gain, sizeof(gain));
        return TRUE;
    }
    BOOL LoadState(BYTE* pBuffer, int cbSize) override
    {
        if (cbSize != static_cast<int>(sizeof(LONG)))
            return FALSE;
        LONG gain = 0;
        std::memcpy(&gain, pBuffer, sizeof(gain));
        // SetValue refuses a gain outside 0 to 400, so such a state returns FALSE and the present
        // gain stays.
        return SUCCEEDED(SetValue(gain));
    }
    BOOL IsInputFormatSupported(const WAVEFORMATEX* pFormat) override { return IsFloat(pFormat); }
    BOOL SetInputFormat(const WAVEFORMATEX* pFormat) override
    {
        // The channel count becomes the sample stride in ProcessAt, and the rate turns frame
        // numbers into envelope time in ValueAt.
        m_channels = pFormat->nChannels;
        m_rate = pFormat->nSamplesPerSec;
        return TRUE;
    }
    BOOL Start() override { return TRUE; }
    // The gain depends on no earlier samples, so there is no tail to drain.
    BOOL DrainTail(BYTE*, int, int*) override { return FALSE; }
    BOOL Stop() override { return TRUE; }
    // A position of -1 means unknown: ValueAt then ignores the envelopes and the set value applies
    // to the whole block.
    BOOL Process(BYTE* pBuffer, int nFrames) override { return ProcessAt(-1, pBuffer, nFrames); }
    BOOL ProcessAt(LONGLONG llPosition, BYTE* pBuffer, int nFrames) override
    {
        auto* samples = reinterpret_cast<float*>(pBuffer);
        // Held for the whole block, because ValueAt walks m_segments, which AddEnvelope and
        // FlushEnvelope change under the same lock.
        std::lock_guard<std::mutex> lock(m_lock);
        for (int i = 0; i < nFrames; ++i)
        {
            // Looked up once per frame and shared by its channels. A negative position must not
            // have i added, or later frames would look like real positions; a value of 50 gives a
            // factor of 0.5.
            const float gain = ValueAt(llPosition < 0 ? -1 : llPosition + i) / 100.0f;
            // The samples are interleaved: with 2 channels, frame 3 is samples 6 and 7.
            for (int c = 0; c < m_channels; ++c)
                samples[i * m_channels + c] *= gain;
        }
        return TRUE;
    }

    // IMediaParams: parameter 0 is the gain in percent, 0 to 400.
    HRESULT GetParam(DWORD index, MP_DATA* pValue) override
    {
        if (index != 0)
            return E_INVALIDARG;
        if (pValue == nullptr)
            return E_POINTER;
        std::lock_guard<std::mutex> lock(m_lock);
        *pValue = m_value;
        return S_OK;
    }
    HRESULT SetParam(DWORD index, MP_DATA value) override
    {
        if (index != 0)
            return E_INVALIDARG;
        // Written as a negated range test so that NaN, which fails both comparisons, is refused as
        // well.
        if (!(value >= 0.0f && value <= 400.0f))
            return E_INVALIDARG;
        std::lock_guard<std::mutex> lock(m_lock);
        m_value = value;
        return S_OK;
    }
    HRESULT AddEnvelope(DWORD index, DWORD cSegments, MP_ENVELOPE_SEGMENT* pSegments) override
    {
        // An index of -1 addresses all parameters, which is the same as 0 here because there is
        // just one.
        if (index != 0 && index != static_cast<DWORD>(-1))
            return E_INVALIDARG;
        if (cSegments != 0 && pSegments == nullptr)
            return E_POINTER;
        std::lock_guard<std::mutex> lock(m_lock);
        // Segments are appended unsorted. ValueAt takes the first one in the list that covers a
        // time, so where two overlap the one added earlier wins.
        m_segments.insert(m_segments.end(), pSegments, pSegments + cSegments);
        return S_OK;
    }
    HRESULT FlushEnvelope(DWORD index, REFERENCE_TIME start, REFERENCE_TIME end) override
    {
        if (index != 0 && index != static_cast<DWORD>(-1))
            return E_INVALIDARG;
        std::lock_guard<std::mutex> lock(m_lock);
        // Removes whole segments that overlap the range and trims none. Touching ends do not
        // count: flushing 100 to 200 keeps a segment that ends at 100 and one that starts at 200.
        std::erase_if(m_segments, [&](const MP_ENVELOPE_SEGMENT& s) { return s.rtStart < end && s.rtEnd > start; });
        return S_OK;
    }
    HRESULT SetTimeFormat(GUID guid, MP_TIMEDATA) override { return guid == GUID_TIME_REFERENCE ? S_OK : E_INVALIDARG; }

    // IMediaParamInfo
    HRESULT GetParamCount(DWORD* pdwParams) override
    {
        if (pdwParams == nullptr)
            return E_POINTER;
        *pdwParams = 1;
        return S_OK;
    }
    HRESULT GetParamInfo(DWORD index, MP_PARAMINFO* pInfo) override
    {
        if (index != 0)
            return E_INVALIDARG;
        if (pInfo == nullptr)
            return E_POINTER;
        *pInfo = MP_PARAMINFO{MPT_FLOAT, MP_CAPS_CURVE_JUMP | MP_CAPS_CURVE_LINEAR, 0.0f, 400.0f, 100.0f, {u'%'}, {u'G', u'a', u'i', u'n'}};
        return S_OK;
    }
    HRESULT GetParamText(DWORD, WCHAR**) override { return E_NOTIMPL; }
    HRESULT GetNumTimeFormats(DWORD* pdw) override
    {
        if (pdw == nullptr)
            return E_POINTER;
        *pdw = 1;
        return S_OK;
    }
    HRESULT GetSupportedTimeFormat(DWORD index, GUID* pGuid) override
    {
        if (index != 0)
            return E_INVALIDARG;
        if (pGuid == nullptr)
            return E_POINTER;
        *pGuid = GUID_TIME_REFERENCE;
        return S_OK;
    }
    HRESULT GetCurrentTimeFormat(GUID* pGuid, MP_TIMEDATA* pData) override
    {
        if (pGuid == nullptr || pData == nullptr)
            return E_POINTER;
        *pGuid = GUID_TIME_REFERENCE;
        *pData = 0;
        return S_OK;
    }

    // IPlugInPresets
    HRESULT Reserved() override { return E_NOTIMPL; }
    HRESULT GetPresetName(LONG index, WCHAR* buffer, LONG cch) override
    {
        if (index < 0 || index >= 3 || buffer == nullptr || cch < 1)
            return E_INVALIDARG;
        // wcsncpy writes no terminator when the name fills the space, so the next line sets one.
        // With cch 4, "Quiet" becomes "Qui".
        wcsncpy(buffer, kPresets[index].name, static_cast<size_t>(cch - 1));
        buffer[cch - 1] = 0;
        return S_OK;
    }
    HRESULT LoadPreset(LONG index) override
    {
        if (index < 0 || index >= 3)
            return E_INVALIDARG;
        return SetValue(kPresets[index].gain);
    }

    // IMvTestState
    HRESULT SetValue(LONG value) override { return SetParam(0, static_cast<MP_DATA>(value)); }
    LONG GetValue() override
    {
        MP_DATA value = 0.0f;
        GetParam(0, &value);
        // SetParam can store fractions, so the value is rounded to the nearest whole percent: 99.5
        // reads as 100.
        return static_cast<LONG>(std::lround(value));
    }
    HRESULT SetImageSize(ULONG) override { return E_NOTIMPL; }

private:
    // The envelope's value at a frame (linear and jump segments), else the set value; lock held.
    float ValueAt(LONGLONG frame) const
    {
        // The rate test also keeps the division below from dividing by zero.
        if (frame < 0 || m_segments.empty() || m_rate == 0)
            return m_value;
        // Frames become REFERENCE_TIME units of 100 nanoseconds: at 44100 Hz, frame 22050 gives
        // 5000000, half a second.
        const REFERENCE_TIME t = frame * 10000000LL / m_rate;
        const MP_ENVELOPE_SEGMENT* pLast = nullptr;
        for (const MP_ENVELOPE_SEGMENT& s : m_segments)
        {
            // A segment covers its start but not its end, so where one ends as the next begins,
            // the next one decides.
            if (t >= s.rtStart && t < s.rtEnd)
            {
                // A jump takes its end value from its first instant; any other curve is treated as
                // linear.
                if (s.iCurve == MP_CURVE_JUMP || s.rtEnd == s.rtStart)
                    return s.valEnd;
                // From 0 to 200 over times 0 to 10000000, t = 2500000 gives f = 0.25 and a value
                // of 50.
                const double f = static_cast<double>(t - s.rtStart) / static_cast<double>(s.rtEnd - s.rtStart);
                return static_cast<float>(s.valStart + (s.valEnd - s.valStart) * f);
            }
            // Remembers the finished segment with the latest end, whatever its place in the list.
            if (s.rtEnd <= t && (pLast == nullptr || s.rtEnd > pLast->rtEnd))
                pLast = &s;
        }
        // In a gap or after the last segment, the most recently finished one holds its end value;
        // before the first segment the set value applies.
        return pLast != nullptr ? pLast->valEnd : m_value;
    }

    // Starts at 0, so a new object has no owner until the first AddRef or QueryInterface.
    std::atomic<LONG> m_cRef{0};
    mutable std::mutex m_lock;
    MP_DATA m_value = 100.0f;                  // guarded by m_lock
    std::vector<MP_ENVELOPE_SEGMENT> m_segments; // guarded by m_lock
    int m_channels = 2;
    DWORD m_rate = 44100;
};

// One object plays both roles: it creates the effect and supplies the description and help that go
// with its registration.
class CGainFactory final : public IInPlaceFactory, public IPlugInRegistration
{
public:
    const CLSID* GetCLSID() override { return &CLSID_MvTestGain; }
    LPCWSTR GetName() override { return MVTEST_GAIN_NAME; }
    // The object is returned with a count of 0, so the caller must take the first reference; a
    // Release without one would not delete it.
    IUnknown* CreatePlugIn() override { return static_cast<IPlugInObjectTimed*>(new CGain()); }
    LPCSTR GetDescription() override { return MVTEST_GAIN_DESCRIPTION; }
    LPCSTR GetHelpFilePath() override { return MVTEST_GAIN_HELP; }
    DWORD GetHelpFileTopic() override { return MVTEST_GAIN_TOPIC; }
};

// Adds nothing to CDialogPage; the separate type gives CPageFactory a class of its own for each
// page.
class CLevelPage final : public mvtest::CDialogPage
{
};

class CAboutPage final : public mvtest::CDialogPage
{
};

// Must stay above g_addFactories, whose constructor passes on its address: statics in one source
// file are initialised in the order they are declared.
CGainFactory g_gainFactory;

struct CAddFactories
{
    CAddFactories()
    {
        // Function statics, because AddFactory is given their addresses and they must outlive this
        // constructor.
        static mvtest::CPageFactory<CLevelPage> s_level(CLSID_MvTestGainPage1, u"Level", 301);
        static mvtest::CPageFactory<CAboutPage> s_about(CLSID_MvTestGainPage2, u"About", 302);
        CActiveMovieManager::AddFactory(&g_gainFactory);
        CActiveMovieManager::AddFactory(&s_level);
        CActiveMovieManager::AddFactory(&s_about);
    }
} g_addFactories;
} // namespace

// Every class in QlPlugIn's table.
constinit const mvtest::CQlPlugInModule mvtest::g_module{};

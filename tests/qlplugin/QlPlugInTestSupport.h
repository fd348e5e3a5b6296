#pragma once

// What the QlPlugIn tests share: the test plug-in library loaded and registered in the test
// process, a source and a sink filter on the kit's pins, a property-page site that records its
// calls, and registry readers.

#include "RecordingGraph.h"
#include "TestPlugIn.h"
#include "WinReg.h"
#include "WinUser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace qltest
{
inline WAVEFORMATEX FloatFormat(WORD wChannels, DWORD dwRate)
{
    WAVEFORMATEX wfx{WAVE_FORMAT_IEEE_FLOAT, wChannels, dwRate, dwRate * wChannels * 4, WORD(wChannels * 4), 32, 0};
    return wfx;
}

inline void AudioType(CMediaType* pmt, const WAVEFORMATEX& wfx)
{
    FreeMediaType(*pmt);
    pmt->InitMediaType();
    pmt->SetType(&MEDIATYPE_Audio);
    pmt->SetSubtype(&MEDIASUBTYPE_IEEE_FLOAT);
    pmt->SetFormatType(&FORMAT_WaveFormatEx);
    pmt->SetFormat(reinterpret_cast<const BYTE*>(&wfx), sizeof(wfx));
}

// ---- A source: one output pin offering one audio type, buffers of a chosen size.
class CSourcePin : public CBaseOutputPin
{
public:
    CSourcePin(CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr) : CBaseOutputPin(u"source", pFilter, pLock, phr, u"Out") {}
    HRESULT CheckMediaType(const CMediaType* pmt) override { return *pmt->Type() == MEDIATYPE_Audio ? S_OK : S_FALSE; }
    HRESULT GetMediaType(int i, CMediaType* pmt) override
    {
        if (i != 0)
            return VFW_S_NO_MORE_ITEMS;
        AudioType(pmt, m_wfx);
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override
    {
        ALLOCATOR_PROPERTIES request{2, m_cbBuffer, pProps->cbAlign > 0 ? pProps->cbAlign : 1, pProps->cbPrefix};
        ALLOCATOR_PROPERTIES actual{};
        return pAlloc->SetProperties(&request, &actual);
    }
    WAVEFORMATEX m_wfx = FloatFormat(2, 44100);
    LONG m_cbBuffer = 64 * 8;
};

class CSource : public CBaseFilter
{
public:
    CSource() : CBaseFilter(u"source", nullptr, &m_cs, GUID_NULL)
    {
        HRESULT hr = S_OK;
        m_pPin = std::make_unique<CSourcePin>(this, &m_cs, &hr);
        AddRef();
    }
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? m_pPin.get() : nullptr; }

    // One sample of the given floats, with a start time when pStart is given.
    HRESULT Send(const std::vector<float>& data, const REFERENCE_TIME* pStart = nullptr)
    {
        IMediaSample* pSample = nullptr;
        HRESULT hr = m_pPin->GetDeliveryBuffer(&pSample, nullptr, nullptr, 0);
        if (FAILED(hr))
            return hr;
        BYTE* pData = nullptr;
        pSample->GetPointer(&pData);
        std::memcpy(pData, data.data(), data.size() * sizeof(float));
        pSample->SetActualDataLength(static_cast<LONG>(data.size() * sizeof(float)));
        if (pStart != nullptr)
        {
            REFERENCE_TIME tStart = *pStart;
            REFERENCE_TIME tStop = tStart + 100000;
            pSample->SetTime(&tStart, &tStop);
        }
        hr = m_pPin->Deliver(pSample);
        pSample->Release();
        return hr;
    }

    CCritSec m_cs;
    std::unique_ptr<CSourcePin> m_pPin;
};

// ---- A sink: one input pin taking any audio type, keeping a copy of each sample.
class CSinkPin : public CBaseInputPin
{
public:
    CSinkPin(CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr) : CBaseInputPin(u"sink", pFilter, pLock, phr, u"In") {}
    HRESULT CheckMediaType(const CMediaType* pmt) override { return *pmt->Type() == MEDIATYPE_Audio ? S_OK : S_FALSE; }
    HRESULT Receive(IMediaSample* pSample) override
    {
        HRESULT hr = CBaseInputPin::Receive(pSample);
        if (hr != S_OK)
            return hr;
        BYTE* pData = nullptr;
        pSample->GetPointer(&pData);
        m_samples.emplace_back(pData, pData + pSample->GetActualDataLength());
        m_sizes.push_back(pSample->GetSize());
        return S_OK;
    }
    HRESULT EndOfStream() override
    {
        m_eosAfter.push_back(m_samples.size());
        return S_OK;
    }
    std::vector<float> Floats(size_t i) const
    {
        std::vector<float> floats(m_samples[i].size() / sizeof(float));
        std::memcpy(floats.data(), m_samples[i].data(), floats.size() * sizeof(float));
        return floats;
    }
    std::vector<std::vector<BYTE>> m_samples;
    std::vector<LONG> m_sizes;
    std::vector<size_t> m_eosAfter;  // the number of samples before each end of stream
};

class CSink : public CBaseFilter
{
public:
    CSink() : CBaseFilter(u"sink", nullptr, &m_cs, GUID_NULL)
    {
        HRESULT hr = S_OK;
        m_pPin = std::make_unique<CSinkPin>(this, &m_cs, &hr);
        AddRef();
    }
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? m_pPin.get() : nullptr; }
    CCritSec m_cs;
    std::unique_ptr<CSinkPin> m_pPin;
};

// ---- A property-page site that records what the page tells it.
class CRecordingPageSite final : public IPropertyPageSite
{
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IPropertyPageSite)
        {
            *ppv = static_cast<IPropertyPageSite*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++m_cRef); }
    ULONG Release() override { return static_cast<ULONG>(--m_cRef); }
    HRESULT OnStatusChange(DWORD dwFlags) override
    {
        m_statusChanges.push_back(dwFlags);
        return S_OK;
    }
    HRESULT GetLocaleID(LCID* pLocaleID) override
    {
        *pLocaleID = 0x0409;
        return S_OK;
    }
    HRESULT GetPageContainer(IUnknown**) override { return E_NOTIMPL; }
    HRESULT TranslateAccelerator(MSG*) override { return S_FALSE; }

    LONG m_cRef = 1;  // the test's own
    std::vector<DWORD> m_statusChanges;
};

// ---- The plug-in library, loaded for the whole test and steered through its control record.
inline const char* PlugInPath()
{
    return MORVANE_QLTEST_PLUGIN_PATH;
}

class CPlugInFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(S_OK, CoInitialize(nullptr));
        m_hPlugIn = LoadLibraryA(PlugInPath());
        ASSERT_NE(nullptr, m_hPlugIn);
        auto pfnControl = reinterpret_cast<PFN_QlTestGetControl>(reinterpret_cast<void*>(GetProcAddress(m_hPlugIn, "QlTestGetControl")));
        ASSERT_NE(nullptr, pfnControl);
        m_pControl = pfnControl();
    }
    void TearDown() override
    {
        if (m_hPlugIn != nullptr)
            FreeLibrary(m_hPlugIn);
        CoUninitialize();
    }
    // Registers the plug-in in the test's registry store, as an installer would.
    void Register() { ASSERT_TRUE(RegisterAX(PlugInPath())); }

    template <class T>
    T* Create(REFCLSID clsid)
    {
        T* p = nullptr;
        EXPECT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(T), reinterpret_cast<void**>(&p)));
        return p;
    }

    HMODULE m_hPlugIn = nullptr;
    QlTestControl* m_pControl = nullptr;
};

// ---- Registry readers.
inline bool KeyExists(const std::u16string& path)
{
    HKEY hKey = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return false;
    RegCloseKey(hKey);
    return true;
}

struct RegValue
{
    bool bFound = false;
    DWORD dwType = 0;
    std::vector<BYTE> bytes;
    std::u16string Text() const
    {
        std::u16string text(bytes.size() / 2, u'\0');
        std::memcpy(text.data(), bytes.data(), text.size() * 2);
        return text;
    }
    DWORD Dword() const
    {
        DWORD value = 0;
        if (bytes.size() == 4)
            std::memcpy(&value, bytes.data(), 4);
        return value;
    }
};

inline RegValue ReadValue(const std::u16string& path, LPCWSTR pszName)
{
    RegValue value;
    HKEY hKey = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return value;
    DWORD cb = 0;
    if (RegQueryValueEx(hKey, pszName, nullptr, &value.dwType, nullptr, &cb) == ERROR_SUCCESS)
    {
        value.bytes.resize(cb);
        value.bFound = RegQueryValueEx(hKey, pszName, nullptr, &value.dwType, value.bytes.data(), &cb) == ERROR_SUCCESS;
    }
    RegCloseKey(hKey);
    return value;
}

inline std::u16string ClassText(REFCLSID clsid)
{
    WCHAR text[39];
    StringFromGUID2(clsid, text, 39);
    return text;
}
} // namespace qltest

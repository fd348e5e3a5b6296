/*
 * Drives a CGPMediaParams object directly and through an owner that its interface queries are
 * passed to. The first test covers the split between the declared parameters, of which there are
 * none, and the one value that can still be set and read, then envelopes, time formats and
 * interface identity. The second follows a value through a capture to a user interface callback.
 * The owner and the callback are stack objects with plain counters, so the tests can read exactly
 * which references the object takes. An owner needs its m_pParams set after Create and before a
 * query is passed to it.
 */
#include "CGPMediaParams.h"

#include <gtest/gtest.h>

namespace
{
// An owner that answers the media-parameter interfaces with the object it holds.
class COwner : public IUnknown
{
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IMediaParams && m_pParams)
            *ppv = static_cast<IMediaParams*>(m_pParams);
        else if (riid == IID_IMediaParamInfo && m_pParams)
            *ppv = static_cast<IMediaParamInfo*>(m_pParams);
        if (!*ppv)
            return E_NOINTERFACE;
        // The reference goes to the held object and not to the owner, because the returned pointer
        // belongs to that object and its Release will be called there. m_pParams can't be null
        // here, since *ppv is set only when it isn't.
        m_pParams->AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_cRef; }
    ULONG Release() override { return --m_cRef; }
    // Borrowed without a reference; while it is null every query ends in E_NOINTERFACE.
    CGPMediaParams* m_pParams = nullptr;
    ULONG m_cRef = 1;
};

// A user interface's callback that counts what reaches it.
class CCallback : public IMediaParamsUICallback
{
public:
    // Refuses every query, so the object under test has to work with the pointer passed to
    // SetUICallback.
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ++m_cRef; }
    ULONG Release() override { return --m_cRef; }
    HRESULT ParamsBeginCapture(DWORD*, DWORD) override
    {
        ++begins;
        return S_OK;
    }
    HRESULT ParamsChanged(DWORD*, DWORD, MP_DATA* values) override
    {
        // Keeps only the first value, which is enough for the single-index calls made here.
        last = values[0];
        return S_OK;
    }
    HRESULT ParamsEndCapture(DWORD*, DWORD) override
    {
        ++ends;
        return S_OK;
    }
    ULONG m_cRef = 1;
    int begins = 0;
    int ends = 0;
    float last = 0.0f;
};
} // namespace

TEST(GPMediaParams, NoDeclaredParameterButOneInternalValue)
{
    COwner owner;
    CGPMediaParams* p = nullptr;
    EXPECT_EQ(E_POINTER, CGPMediaParams::Create(nullptr, &owner));
    EXPECT_EQ(E_POINTER, CGPMediaParams::Create(&p, nullptr));
    ASSERT_EQ(S_OK, CGPMediaParams::Create(&p, &owner));
    owner.m_pParams = p;

    // Starts at 9 so that a call that succeeds without writing its output is noticed.
    DWORD count = 9;
    EXPECT_EQ(S_OK, p->GetParamCount(&count));
    EXPECT_EQ(0u, count);
    MP_PARAMINFO info;
    // Index 0 is refused here although GetParam and SetParam accept it below: the value is
    // internal and not declared.
    EXPECT_EQ(E_INVALIDARG, p->GetParamInfo(0, &info));
    WCHAR* text = nullptr;
    EXPECT_EQ(E_INVALIDARG, p->GetParamText(0, &text));

    // The value set is the value read back (its range is 0 to 0).
    MP_DATA v = -1.0f;
    EXPECT_EQ(S_OK, p->GetParam(0, &v));
    EXPECT_EQ(0.0f, v);
    EXPECT_EQ(S_OK, p->SetParam(0, 3.25f));
    EXPECT_EQ(S_OK, p->GetParam(0, &v));
    EXPECT_EQ(3.25f, v);
    EXPECT_EQ(E_INVALIDARG, p->GetParam(1, &v));
    EXPECT_EQ(E_INVALIDARG, p->SetParam(1, 1.0f));
    EXPECT_EQ(E_POINTER, p->GetParam(0, nullptr));

    // Envelopes are accepted for all parameters only, and not stored.
    MP_ENVELOPE_SEGMENT seg{0, 10000, 1.0f, 2.0f, MP_CURVE_LINEAR, 0};
    EXPECT_EQ(E_INVALIDARG, p->AddEnvelope(0, 1, &seg));
    // The index -1, cast to DWORD, stands for all parameters. A null array is fine with a count of
    // 0, but not with a count of 1.
    EXPECT_EQ(S_OK, p->AddEnvelope(static_cast<DWORD>(-1), 0, nullptr));
    EXPECT_EQ(E_POINTER, p->AddEnvelope(static_cast<DWORD>(-1), 1, nullptr));
    EXPECT_EQ(S_OK, p->AddEnvelope(static_cast<DWORD>(-1), 1, &seg));
    // The accepted segment runs from 1.0 to 2.0, yet the value stays 3.25.
    EXPECT_EQ(S_OK, p->GetParam(0, &v));
    EXPECT_EQ(3.25f, v);
    EXPECT_EQ(S_OK, p->FlushEnvelope(static_cast<DWORD>(-1), 0, 10));
    EXPECT_EQ(E_INVALIDARG, p->FlushEnvelope(static_cast<DWORD>(-1), 10, 0));
    EXPECT_EQ(E_INVALIDARG, p->FlushEnvelope(0, 0, 10));

    // Time formats: reference time only.
    DWORD formats = 0;
    EXPECT_EQ(S_OK, p->GetNumTimeFormats(&formats));
    EXPECT_EQ(1u, formats);
    GUID g{};
    EXPECT_EQ(S_OK, p->GetSupportedTimeFormat(0, &g));
    EXPECT_TRUE(g == GUID_TIME_REFERENCE);
    EXPECT_EQ(E_INVALIDARG, p->GetSupportedTimeFormat(1, &g));
    EXPECT_EQ(E_POINTER, p->GetSupportedTimeFormat(0, nullptr));
    MP_TIMEDATA data = 7;
    EXPECT_EQ(S_OK, p->GetCurrentTimeFormat(&g, &data));
    EXPECT_TRUE(g == GUID_TIME_REFERENCE);
    EXPECT_EQ(S_OK, p->SetTimeFormat(GUID_TIME_REFERENCE, 0));
    EXPECT_EQ(E_INVALIDARG, p->SetTimeFormat(GUID_TIME_MUSIC, 0));

    // IUnknown is the object itself; the other interfaces come from the owner.
    IUnknown* unknown = nullptr;
    ASSERT_EQ(S_OK, p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)));
    // The cast goes through IMediaParams because the object has more than one IUnknown base and a
    // direct cast would be ambiguous.
    EXPECT_EQ(static_cast<IUnknown*>(static_cast<IMediaParams*>(p)), unknown);
    unknown->Release();
    IMediaParamInfo* pInfo = nullptr;
    ASSERT_EQ(S_OK, p->QueryInterface(IID_IMediaParamInfo, reinterpret_cast<void**>(&pInfo)));
    pInfo->Release();
    // The object is still alive here, so a count of 1 shows that it holds no counted reference to
    // its owner, which avoids a cycle between the two.
    EXPECT_EQ(1u, owner.m_cRef);
    // Reaching 0 shows that both queries above were balanced and only the reference from Create
    // was left.
    EXPECT_EQ(0u, p->Release());
}

TEST(GPMediaParams, CaptureAndTheCallback)
{
    COwner owner;
    CGPMediaParams* p = nullptr;
    ASSERT_EQ(S_OK, CGPMediaParams::Create(&p, &owner));
    DWORD index = 0;
    MP_DATA value = 5.0f;
    // Without a callback the calls still take effect.
    EXPECT_EQ(S_OK, p->ParamsChanged(&index, 1, &value));
    MP_DATA v = 0.0f;
    p->GetParam(0, &v);
    EXPECT_EQ(5.0f, v);

    CCallback callback;
    EXPECT_EQ(S_OK, p->SetUICallback(&callback));
    // The object holds its own reference to the callback until another call replaces it; passing
    // null below brings the count back to 1.
    EXPECT_EQ(2u, callback.m_cRef);
    EXPECT_EQ(S_OK, p->ParamsBeginCapture(&index, 1));
    EXPECT_TRUE(p->GetEnvelope().IsCaptured());
    value = 6.5f;
    EXPECT_EQ(S_OK, p->ParamsChanged(&index, 1, &value));
    EXPECT_EQ(6.5f, callback.last);
    EXPECT_EQ(S_OK, p->ParamsEndCapture(&index, 1));
    EXPECT_FALSE(p->GetEnvelope().IsCaptured());
    EXPECT_EQ(1, callback.begins);
    EXPECT_EQ(1, callback.ends);
    // Only index 0 exists, so 3 is refused even with a callback in place.
    DWORD bad = 3;
    EXPECT_EQ(E_INVALIDARG, p->ParamsChanged(&bad, 1, &value));
    EXPECT_EQ(S_OK, p->SetUICallback(nullptr));
    EXPECT_EQ(1u, callback.m_cRef);
    EXPECT_EQ(44100, p->GetSampleRate());
    EXPECT_DOUBLE_EQ(0.02, p->GetGridSeconds());
    p->Release();
}

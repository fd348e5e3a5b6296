// The kit's pins and transform filters: connection rules, type agreement and in-place
// processing, and class registration.

#include "KitTestFilters.h"
#include "WinReg.h"

#include <gtest/gtest.h>

using namespace kittest;

namespace
{
// Multiplies every float of a sample by a gain, where it lies.
class CGainFilter : public CTransInPlaceFilter
{
public:
    // With bCreatorReference the object comes back holding one reference, else none (as a
    // class factory's creation function hands it out).
    explicit CGainFilter(bool bCreatorReference = true) : CTransInPlaceFilter(u"gain", nullptr, GUID_NULL, nullptr)
    {
        if (bCreatorReference)
            AddRef();
    }
    HRESULT CheckInputType(const CMediaType* pmt) override
    {
        // Only the major type is looked at, so Transform relies on the connected source to send
        // 32-bit floats.
        return IsEqualGUID(pmt->majortype, MEDIATYPE_Audio) ? S_OK : E_INVALIDARG;
    }
    HRESULT Transform(IMediaSample* pSample) override
    {
        BYTE* pData = nullptr;
        pSample->GetPointer(&pData);
        auto* pFloats = reinterpret_cast<float*>(pData);
        // The length is in bytes: 64 bytes make 16 floats. Going by the actual length rather than
        // the buffer size leaves unused space alone.
        for (LONG i = 0; i < pSample->GetActualDataLength() / 4; i++)
            pFloats[i] *= 2.0f;
        ++m_cTransformed;
        // On S_OK the base class delivers this same sample downstream; S_FALSE would drop it.
        return S_OK;
    }
    HRESULT StartStreaming() override
    {
        ++m_cStarts;
        return S_OK;
    }
    int m_cTransformed = 0;
    int m_cStarts = 0;
};
} // namespace

TEST(KitPins, ConnectionNeedsStoppedFiltersAndAgreesOnTheOfferedType)
{
    // Each filter is born with one reference for its creator. It lives on the heap and the last
    // Release deletes it, so the tests check for a count of 0.
    auto* pSource = new CKitFilter(true);
    auto* pSink = new CKitFilter(false);
    pSink->Run(0);
    // One running filter is enough to refuse the connection, and the source pin must not be left
    // half connected.
    EXPECT_EQ(pSource->m_pOut->Connect(pSink->m_pIn.get(), nullptr), VFW_E_NOT_STOPPED);
    EXPECT_FALSE(pSource->m_pOut->IsConnected());
    pSink->Stop();

    // With no type given, the pins settle on the one the source pin offers, FloatStereo from
    // KitTestFilters.h.
    ASSERT_EQ(pSource->m_pOut->Connect(pSink->m_pIn.get(), nullptr), S_OK);
    AM_MEDIA_TYPE mt{};
    ASSERT_EQ(pSink->m_pIn->ConnectionMediaType(&mt), S_OK);
    EXPECT_TRUE(IsEqualGUID(mt.majortype, MEDIATYPE_Audio));
    // 18 is the size of a packed WAVEFORMATEX with no extra bytes. The returned type owns a copy
    // of that block, hence the FreeMediaType call.
    EXPECT_EQ(mt.cbFormat, 18u);
    FreeMediaType(mt);
    EXPECT_EQ(pSource->m_pOut->Connect(pSink->m_pIn.get(), nullptr), VFW_E_ALREADY_CONNECTED);

    pSink->Run(0);
    EXPECT_EQ(pSink->m_pIn->Disconnect(), VFW_E_NOT_STOPPED);
    pSink->Stop();
    EXPECT_EQ(pSink->m_pIn->Disconnect(), S_OK);
    // Disconnect clears one side only, so each pin needs its own call. A second call on the same
    // pin finds nothing to do and returns S_FALSE.
    EXPECT_EQ(pSource->m_pOut->Disconnect(), S_OK);
    EXPECT_EQ(pSource->m_pOut->Disconnect(), S_FALSE);
    EXPECT_EQ(pSource->Release(), 0u);
    EXPECT_EQ(pSink->Release(), 0u);
}

TEST(KitTransInPlace, ProcessesEachSampleWhereItLiesAndStartsStreamingOnPause)
{
    auto* pSource = new CKitFilter(true);
    auto* pGain = new CGainFilter();
    auto* pSink = new CKitFilter(false);
    // The input side goes first, because the in-place filter's output takes its types from
    // whatever is connected upstream.
    ASSERT_EQ(pSource->m_pOut->Connect(pGain->GetPin(0), nullptr), S_OK);
    ASSERT_EQ(static_cast<CBasePin*>(pGain->GetPin(1))->Connect(pSink->m_pIn.get(), nullptr), S_OK);

    // Pauses from the sink up to the source, so each receiver is ready before the filter that
    // feeds it.
    for (IBaseFilter* p : {static_cast<IBaseFilter*>(pSink), static_cast<IBaseFilter*>(pGain), static_cast<IBaseFilter*>(pSource)})
        ASSERT_EQ(p->Pause(), S_OK);
    EXPECT_EQ(pGain->m_cStarts, 1);

    IMediaSample* pSample = nullptr;
    ASSERT_EQ(pSource->m_pOut->GetDeliveryBuffer(&pSample, nullptr, nullptr, 0), S_OK);
    BYTE* pData = nullptr;
    pSample->GetPointer(&pData);
    // Only the first float is given a value and only that one is checked. 0.25 * 2 = 0.5 is exact
    // in binary, so comparing for equality is sound.
    reinterpret_cast<float*>(pData)[0] = 0.25f;
    pSample->SetActualDataLength(64);
    EXPECT_EQ(pSource->m_pOut->Deliver(pSample), S_OK);
    EXPECT_EQ(pSink->m_pIn->m_cReceived, 1);
    EXPECT_EQ(pSink->m_pIn->m_lastFirstFloat, 0.5f);
    EXPECT_EQ(pSink->m_pIn->m_pLastSample, pSample); // the same buffer went through
    pSample->Release();

    // Stops from the source down. This must come before the disconnects, which a filter that isn't
    // stopped refuses.
    for (IBaseFilter* p : {static_cast<IBaseFilter*>(pSource), static_cast<IBaseFilter*>(pGain), static_cast<IBaseFilter*>(pSink)})
        p->Stop();
    // Connected pins hold references on each other's filters, so both ends of both links must be
    // undone before the Release calls can reach 0.
    static_cast<CBasePin*>(pGain->GetPin(1))->Disconnect();
    pSink->m_pIn->Disconnect();
    pSource->m_pOut->Disconnect();
    static_cast<CBasePin*>(pGain->GetPin(0))->Disconnect();
    EXPECT_EQ(pSource->Release(), 0u);
    EXPECT_EQ(pGain->Release(), 0u);
    EXPECT_EQ(pSink->Release(), 0u);
}

TEST(KitEnumerators, PinEnumeratorClonesAtItsPositionAndHoldsTheFilter)
{
    auto* pGain = new CGainFilter();
    IEnumPins* pEnum = nullptr;
    ASSERT_EQ(pGain->EnumPins(&pEnum), S_OK);
    IPin* pPin = nullptr;
    ULONG cFetched = 0;
    ASSERT_EQ(pEnum->Next(1, &pPin, &cFetched), S_OK);
    EXPECT_EQ(pPin, static_cast<IPin*>(pGain->GetPin(0)));
    // Next hands out a reference with each pin, and a pin's references count on its filter.
    // Skipping this would keep the final Release from reaching 0.
    pPin->Release();

    IEnumPins* pClone = nullptr;
    ASSERT_EQ(pEnum->Clone(&pClone), S_OK);
    ASSERT_EQ(pClone->Next(1, &pPin, &cFetched), S_OK);  // the clone goes on from the second pin
    EXPECT_EQ(pPin, static_cast<IPin*>(pGain->GetPin(1)));
    pPin->Release();
    EXPECT_EQ(pClone->Next(1, &pPin, &cFetched), S_FALSE);
    EXPECT_EQ(pClone->Reset(), S_OK);
    // After the reset two pins lie ahead, so skipping three runs off the end.
    EXPECT_EQ(pClone->Skip(3), S_FALSE);
    EXPECT_EQ(pEnum->Clone(nullptr), E_POINTER);

    void* pv = nullptr;
    // pv is a second reference to the clone, so the clone is released twice, going to 1 and then
    // 0.
    EXPECT_EQ(pClone->QueryInterface(IID_IEnumPins, &pv), S_OK);
    EXPECT_EQ(pClone->Release(), 1u);
    EXPECT_EQ(pClone->Release(), 0u);
    EXPECT_EQ(pEnum->Release(), 0u);
    EXPECT_EQ(pGain->Release(), 0u);  // the enumerators gave back their filter references
}

namespace
{
// {4F0E3D55-2B8A-4C1E-9D2B-7A1C2E3F4A5B}
DEFINE_GUID(CLSID_KitTestFilter, 0x4F0E3D55, 0x2B8A, 0x4C1E, 0x9D, 0x2B, 0x7A, 0x1C, 0x2E, 0x3F, 0x4A, 0x5B);

// Comes back with no reference, because the factory's QueryInterface adds the one that the caller
// gets. The Release to 0 in the test below depends on this.
CUnknown* CreateGain(LPUNKNOWN, HRESULT*)
{
    return new CGainFilter(false);
}

const CFactoryTemplate g_templates[] = {
    {u"Kit Test Filter", &CLSID_KitTestFilter, CreateGain, nullptr, nullptr},
};
} // namespace

TEST(KitFactory, ClassObjectsCreateAndRegistrationWritesTheClassKeys)
{
    IClassFactory* pFactory = nullptr;
    ASSERT_EQ(AMovieGetClassObject(g_templates, 1, CLSID_KitTestFilter, IID_IClassFactory, reinterpret_cast<void**>(&pFactory)), S_OK);
    IBaseFilter* pFilter = nullptr;
    ASSERT_EQ(pFactory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&pFilter)), S_OK);
    EXPECT_EQ(pFilter->Release(), 0u);
    // Any non-null pointer would do as the outer object; the factory is simply at hand.
    IUnknown* pOuter = reinterpret_cast<IUnknown*>(pFactory);
    EXPECT_EQ(pFactory->CreateInstance(pOuter, IID_IBaseFilter, reinterpret_cast<void**>(&pFilter)), CLASS_E_NOAGGREGATION);
    pFactory->Release();
    // GUID_NULL isn't in the template table, so no class object is found.
    EXPECT_EQ(AMovieGetClassObject(g_templates, 1, GUID_NULL, IID_IClassFactory, reinterpret_cast<void**>(&pFactory)),
              CLASS_E_CLASSNOTAVAILABLE);

    // Registration stores this path as the default value of the class's InprocServer32 key. The
    // braced text in the lookups must stay in step with CLSID_KitTestFilter.
    ASSERT_EQ(AMovieDllRegisterServer2(TRUE, g_templates, 1, u"/opt/morvane/libKitTest.so"), S_OK);
    WCHAR value[MAX_PATH] = {};
    // The size is in bytes, not characters.
    LONG cb = sizeof(value);
    ASSERT_EQ(RegQueryValue(HKEY_CLASSES_ROOT, u"CLSID\\{4F0E3D55-2B8A-4C1E-9D2B-7A1C2E3F4A5B}\\InprocServer32", value, &cb),
              ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(value), u"/opt/morvane/libKitTest.so");
    // Unregistering has to remove the class key itself, so opening it below fails. It also leaves
    // the registry without this test's entry.
    ASSERT_EQ(AMovieDllRegisterServer2(FALSE, g_templates, 1, nullptr), S_OK);
    HKEY hKey = nullptr;
    EXPECT_NE(RegOpenKeyEx(HKEY_CLASSES_ROOT, u"CLSID\\{4F0E3D55-2B8A-4C1E-9D2B-7A1C2E3F4A5B}", 0, KEY_READ, &hKey), ERROR_SUCCESS);
}

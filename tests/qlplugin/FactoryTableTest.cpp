// The factory tables: limits per kind and overall, refused factories, class objects and the
// count of live objects, the slots after RegisterAX, a library loaded again.

#include "QlPlugInTestSupport.h"

#include <deque>

using namespace qltest;

namespace
{
// A processing factory made in the test, one class id per number; it makes no objects (so
// every creation through it fails with E_OUTOFMEMORY).
template <class TFactory>
class CNumbered final : public TFactory, public IPlugInRegistration
{
public:
    explicit CNumbered(DWORD n)
    {
        m_clsid = CLSID_QlTestMix;
        m_clsid.Data1 = 0x71000000u + n;
    }
    const CLSID* GetCLSID() override { return &m_clsid; }
    LPCWSTR GetName() override { return u"Numbered"; }
    IUnknown* CreatePlugIn() override { return nullptr; }
    LPCSTR GetDescription() override { return nullptr; }
    LPCSTR GetHelpFilePath() override { return nullptr; }
    DWORD GetHelpFileTopic() override { return 0; }

    CLSID m_clsid;
};
typedef CNumbered<IInPlaceFactory> CNumberedFactory;

class CNumberedPage final : public IPropPageFactory
{
public:
    explicit CNumberedPage(DWORD n)
    {
        m_clsid = CLSID_QlTestGainPage;
        m_clsid.Data1 = 0x72000000u + n;
    }
    const CLSID* GetCLSID() override { return &m_clsid; }
    LPCWSTR GetName() override { return u"Numbered page"; }
    IUnknown* CreatePage() override { return nullptr; }
    HINSTANCE GetResourceInstance() override { return nullptr; }
    UINT GetDialogId() override { return 0; }

    CLSID m_clsid;
};
} // namespace

TEST(QlPlugInFactories, EachKindServesThirtyTwoAndAllKindsTogetherAHundredAndTwentyEight)
{
    std::deque<CNumberedFactory> inPlace;
    for (DWORD n = 0; n < 32; ++n)
        ASSERT_EQ(S_OK, CActiveMovieManager::AddFactory(&inPlace.emplace_back(n))) << n;
    // The 33rd of a kind is refused, though far fewer than 128 templates exist.
    EXPECT_EQ(E_UNEXPECTED, CActiveMovieManager::AddFactory(&inPlace.emplace_back(32)));
    void* pv = nullptr;
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE,
              CActiveMovieManager::GetClassObject(*inPlace.back().GetCLSID(), IID_IClassFactory, &pv));
    EXPECT_EQ(E_POINTER, CActiveMovieManager::AddFactory(static_cast<IInPlaceFactory*>(nullptr)));
    EXPECT_EQ(E_POINTER, CActiveMovieManager::AddFactory(static_cast<IPropPageFactory*>(nullptr)));

    std::deque<CNumbered<IBufToBufFactory>> bufToBuf;
    std::deque<CNumbered<IAsyncFactory>> async;
    std::deque<CNumberedPage> pages;
    for (DWORD n = 0; n < 32; ++n)
    {
        ASSERT_EQ(S_OK, CActiveMovieManager::AddFactory(&bufToBuf.emplace_back(100 + n)));
        ASSERT_EQ(S_OK, CActiveMovieManager::AddFactory(&async.emplace_back(200 + n)));
        ASSERT_EQ(S_OK, CActiveMovieManager::AddFactory(&pages.emplace_back(n)));
    }
    // 128 templates: the 129th of any kind is refused.
    EXPECT_EQ(E_UNEXPECTED, CActiveMovieManager::AddFactory(&pages.emplace_back(32)));
    EXPECT_EQ(E_UNEXPECTED, CActiveMovieManager::AddFactory(&bufToBuf.emplace_back(132)));

    // Every class is served; a creation that fails leaves no object behind.
    IClassFactory* pFactory = nullptr;
    ASSERT_EQ(S_OK, CActiveMovieManager::GetClassObject(*async[31].GetCLSID(), IID_IClassFactory,
                                                        reinterpret_cast<void**>(&pFactory)));
    EXPECT_EQ(S_FALSE, CActiveMovieManager::CanUnloadNow());  // a class object is alive
    IUnknown* pObject = reinterpret_cast<IUnknown*>(0x1);
    EXPECT_EQ(E_OUTOFMEMORY, pFactory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&pObject)));
    EXPECT_EQ(nullptr, pObject);
    EXPECT_EQ(S_OK, pFactory->LockServer(TRUE));
    pFactory->Release();
    EXPECT_EQ(S_FALSE, CActiveMovieManager::CanUnloadNow());  // locked
    ASSERT_EQ(S_OK, CActiveMovieManager::GetClassObject(*pages[0].GetCLSID(), IID_IUnknown, reinterpret_cast<void**>(&pFactory)));
    EXPECT_EQ(S_OK, pFactory->LockServer(FALSE));
    pFactory->Release();
    EXPECT_EQ(S_OK, CActiveMovieManager::CanUnloadNow());
    EXPECT_EQ(E_NOINTERFACE, CActiveMovieManager::GetClassObject(*pages[0].GetCLSID(), IID_IStream, &pv));
}

TEST(QlPlugInFactories, AfterRegisterAXEachKindHasAllItsSlotsAgainAndEarlierFactoriesStay)
{
    std::deque<CNumberedPage> pages;
    ASSERT_EQ(S_OK, CActiveMovieManager::AddFactory(&pages.emplace_back(0)));
    // The library adds five factories (one in-place) while it is loaded; they go with it.
    ASSERT_TRUE(RegisterAX(PlugInPath()));
    void* pv = nullptr;
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, CActiveMovieManager::GetClassObject(CLSID_QlTestGain, IID_IClassFactory, &pv));
    ASSERT_EQ(S_OK, CActiveMovieManager::GetClassObject(*pages[0].GetCLSID(), IID_IClassFactory, &pv));
    static_cast<IUnknown*>(pv)->Release();
    // So the next in-place factory fills slot 0 and thirty-two fit again; the earlier page
    // factory still holds its slot (31 more pages fit).
    std::deque<CNumberedFactory> inPlace;
    for (DWORD n = 0; n < 32; ++n)
        ASSERT_EQ(S_OK, CActiveMovieManager::AddFactory(&inPlace.emplace_back(n))) << n;
    EXPECT_EQ(E_UNEXPECTED, CActiveMovieManager::AddFactory(&inPlace.emplace_back(32)));
    for (DWORD n = 1; n < 32; ++n)
        ASSERT_EQ(S_OK, CActiveMovieManager::AddFactory(&pages.emplace_back(n))) << n;
    EXPECT_EQ(E_UNEXPECTED, CActiveMovieManager::AddFactory(&pages.emplace_back(32)));
    IClassFactory* pFactory = nullptr;
    ASSERT_EQ(S_OK, CActiveMovieManager::GetClassObject(*inPlace[0].GetCLSID(), IID_IClassFactory,
                                                        reinterpret_cast<void**>(&pFactory)));
    IUnknown* pObject = nullptr;
    EXPECT_EQ(E_OUTOFMEMORY, pFactory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&pObject)));
    pFactory->Release();
}

TEST_F(CPlugInFixture, ALibraryLoadedAgainServesItsClassesFromItsNewFactories)
{
    Register();
    IBaseFilter* pFilter = Create<IBaseFilter>(CLSID_QlTestGain);
    ASSERT_NE(nullptr, pFilter);
    EXPECT_EQ(S_FALSE, CActiveMovieManager::CanUnloadNow());
    EXPECT_EQ(0u, pFilter->Release());
    EXPECT_EQ(S_OK, CActiveMovieManager::CanUnloadNow());
    // Unloaded (COM and the fixture both let go), then loaded again through COM.
    FreeLibrary(m_hPlugIn);
    m_hPlugIn = nullptr;
    CoFreeUnusedLibraries();
    pFilter = Create<IBaseFilter>(CLSID_QlTestGain);
    ASSERT_NE(nullptr, pFilter);
    CLSID clsid{};
    EXPECT_EQ(S_OK, pFilter->GetClassID(&clsid));
    EXPECT_EQ(CLSID_QlTestGain, clsid);
    EXPECT_EQ(0u, pFilter->Release());
}

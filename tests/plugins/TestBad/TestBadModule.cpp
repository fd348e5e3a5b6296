// The badly behaved test plug-ins, all registered as MIDI effects: a class whose factory throws,
// a plug-in whose page throws when it is activated, and a plug-in whose IPersistStream Save
// throws. The program must survive each.

#include "INivoEventFilter.h"
#include "ObjIdl.h"
#include "StrmIf.h"
#include "QlPlugInModule.h"
#include "TestPlugInIds.h"

#include <stdexcept>

namespace
{
// A MIDI effect that passes nothing and has whatever interfaces TExtra adds.
class CQuietEffect : public INivoEventFilter
{
public:
    // Must stay virtual, because DoRelease deletes the derived object through a CQuietEffect
    // pointer.
    virtual ~CQuietEffect() = default;
    HRESULT Connect(IUnknown* pHost) override
    {
        // The reference that came with pHost is given up here, as the effect keeps no pointer to
        // its host.
        if (pHost != nullptr)
            pHost->Release();
        return S_OK;
    }
    HRESULT Disconnect() override { return S_OK; }
    HRESULT OnStart(LONG, INivoEventQueue*) override { return S_OK; }
    HRESULT OnLoop(LONG, LONG, INivoEventQueue*) override { return S_OK; }
    HRESULT OnStop(LONG, INivoEventQueue*) override { return S_OK; }
    HRESULT OnEvents(LONG, LONG, INivoEventQueue*, INivoEventQueue*) override { return S_OK; }
    HRESULT OnInput(INivoDataQueue*, INivoDataQueue*) override { return S_OK; }

protected:
    // DoAddRef and DoRelease hold the one count; a derived class sends the AddRef and Release of
    // both its interface bases here.
    ULONG DoAddRef() { return static_cast<ULONG>(++m_cRef); }
    ULONG DoRelease()
    {
        // The new count is copied first, since m_cRef no longer exists after the delete.
        const LONG c = --m_cRef;
        if (c == 0)
            delete this;
        return static_cast<ULONG>(c);
    }

private:
    // A new object already counts one reference, which belongs to whoever created it.
    std::atomic<LONG> m_cRef{1};
};

// Creating this effect and asking for its page id both work; the exception comes later, when the
// CThrowingPage behind that id is activated.
class CPageThrows final : public CQuietEffect, public ISpecifyPropertyPages
{
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_INivoEventFilter)
            *ppv = static_cast<INivoEventFilter*>(this);
        else if (riid == IID_ISpecifyPropertyPages)
            *ppv = static_cast<ISpecifyPropertyPages*>(this);
        else
            return E_NOINTERFACE;
        DoAddRef();
        return S_OK;
    }
    ULONG AddRef() override { return DoAddRef(); }
    ULONG Release() override { return DoRelease(); }
    HRESULT GetPages(CAUUID* pPages) override { return mvtest::MakePages(pPages, {CLSID_MvTestThrowingPage}); }
};

class CSaveThrows final : public CQuietEffect, public IPersistStream
{
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        // Both bases carry an IUnknown, so IUnknown is always answered through INivoEventFilter:
        // COM compares that pointer to tell objects apart.
        if (riid == IID_IUnknown || riid == IID_INivoEventFilter)
            *ppv = static_cast<INivoEventFilter*>(this);
        else if (riid == IID_IPersistStream || riid == IID_IPersist)
            *ppv = static_cast<IPersistStream*>(this);
        else
            return E_NOINTERFACE;
        DoAddRef();
        return S_OK;
    }
    ULONG AddRef() override { return DoAddRef(); }
    ULONG Release() override { return DoRelease(); }
    HRESULT GetClassID(CLSID* pClassID) override
    {
        if (pClassID == nullptr)
            return E_POINTER;
        *pClassID = CLSID_MvTestSaveThrows;
        return S_OK;
    }
    // S_OK means changed, so a host that asks before saving still goes on to call Save.
    HRESULT IsDirty() override { return S_OK; }
    HRESULT Load(IStream*) override { return S_OK; }
    HRESULT Save(IStream*, BOOL) override { throw std::runtime_error("the test plug-in's Save throws"); }
    HRESULT GetSizeMax(ULARGE_INTEGER* pcb) override
    {
        if (pcb == nullptr)
            return E_POINTER;
        pcb->QuadPart = 16;
        return S_OK;
    }
};

class CThrowingPage final : public mvtest::CDialogPage
{
public:
    BOOL Activate() override { throw std::runtime_error("the test page throws when it is activated"); }
};

mvtest::CObjectFactory<CPageThrows, true> g_throwingFactory;
mvtest::CObjectFactory<CPageThrows> g_pageThrowsFactory;
mvtest::CObjectFactory<CSaveThrows> g_saveThrowsFactory;

struct CAddFactories
{
    // Runs while the library's statics are initialised, before an entry point can be called. The
    // page is a function static because AddFactory is given its address and the object must
    // outlive this constructor.
    CAddFactories()
    {
        static mvtest::CPageFactory<CThrowingPage> s_page(CLSID_MvTestThrowingPage, u"Throwing page", 401);
        CActiveMovieManager::AddFactory(&s_page);
    }
} g_addFactories;

// Each entry is also registered as a MIDI effect, which is why the page class goes through
// AddFactory instead.
const mvtest::COwnClass kOwnClasses[] = {
    {&CLSID_MvTestThrowingFactory, &g_throwingFactory, MVTEST_THROWING_FACTORY_NAME},
    {&CLSID_MvTestPageThrows, &g_pageThrowsFactory, MVTEST_PAGE_THROWS_NAME},
    {&CLSID_MvTestSaveThrows, &g_saveThrowsFactory, MVTEST_SAVE_THROWS_NAME},
};
} // namespace

// The function pointers stay null, so the entry points skip those steps. With constinit the
// compiler refuses an initialiser that would have to run at load time.
constinit const mvtest::CQlPlugInModule mvtest::g_module{kOwnClasses};

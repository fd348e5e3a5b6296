// The test plug-in's two page kinds and their factories.

#include "TestPlugInObjects.h"

#include "WinUser.h"

#include <type_traits>

namespace
{
// What both page kinds do alike: keep the edited object, log the operations, answer as the
// control record says.
template <class TInterface>
class CTestPage : public CTestObject<TInterface>
{
public:
    explicit CTestPage(const char* pszName) : CTestObject<TInterface>(pszName) {}
    // Gives back the reference of a page destroyed while it still holds an object. The call
    // resolves to this class's own version, since derived parts are already gone.
    ~CTestPage() override { ReleaseObject(); }
    BOOL SetObject(IUnknown* pObject) override
    {
        this->Log("SetObject");
        // A refusal leaves the object set before in place and takes no reference to the new one.
        if (!Control().bPageSetObject)
            return FALSE;
        // The new reference is taken before the old one is dropped: if the same object is set
        // again, its count cannot reach zero in between.
        pObject->AddRef();
        ReleaseObject();
        m_pObject = pObject;
        return TRUE;
    }
    BOOL ReleaseObject() override
    {
        // Returns before logging, so "ReleaseObject" appears in the log just when a reference was
        // really given back, and calling twice does no harm.
        if (m_pObject == nullptr)
            return TRUE;
        this->Log("ReleaseObject");
        m_pObject->Release();
        m_pObject = nullptr;
        return TRUE;
    }
    BOOL Activate() override
    {
        this->Log("Activate");
        return TRUE;
    }
    BOOL Deactivate() override
    {
        this->Log("Deactivate");
        return Control().bPageDeactivate;
    }
    BOOL Apply() override
    {
        this->Log("Apply");
        return Control().bPageApply;
    }
    BOOL UpdateFromObject() override
    {
        this->Log("UpdateFromObject");
        return TRUE;
    }

private:
    IUnknown* m_pObject = nullptr;
};

// ---- The gain's page, of the first kind: its dialog is QlPlugIn's, from template 101.
class CGainPage final : public CTestPage<IPlugInPage>
{
public:
    CGainPage() : CTestPage("GainPage") {}
    INT_PTR DialogProc(HWND, UINT uMsg, WPARAM, LPARAM) override
    {
        Control().pageMessages.push_back(uMsg);
        // TRUE for WM_INITDIALOG lets the dialog manager set the default focus; FALSE leaves other
        // messages to its default handling.
        return uMsg == WM_INITDIALOG ? TRUE : FALSE;
    }
};

// ---- The mix's page, of the second kind: it makes its window itself (from template 102, with
// a procedure of its own) and marks itself dirty through its host when the user edits.
class CMixPage final : public CTestPage<IPlugInPageWindow>
{
public:
    explicit CMixPage(HINSTANCE hInstance) : CTestPage("MixPage"), m_hInstance(hInstance) {}
    INT_PTR DialogProc(HWND, UINT uMsg, WPARAM, LPARAM) override
    {
        Control().pageMessages.push_back(uMsg);
        // The host is null until SetHost is called and again after SetHost(null), so a command
        // arriving then is recorded but marks nothing.
        if (uMsg == WM_COMMAND && m_pHost != nullptr)
            m_pHost->SetDirty();
        return FALSE;
    }
    BOOL Show(UINT) override
    {
        Log("Show");
        return Control().bPageShow;
    }
    BOOL SetHost(IPlugInPageHost* pHost) override
    {
        // Detaching gets a log name of its own, so a test can tell it from attaching. The pointer
        // is kept without a reference.
        Log(pHost != nullptr ? "SetHost" : "SetHost(null)");
        m_pHost = pHost;
        Control().pHost = pHost;
        return TRUE;
    }
    HWND CreatePageWindow(HWND hWndParent) override
    {
        Log("CreatePageWindow");
        // The page passes itself as the creation parameter, which OwnDialogProc receives with
        // WM_INITDIALOG. Messages can thus reach DialogProc before this call returns and m_hWnd is
        // set.
        m_hWnd = CreateDialogParam(m_hInstance, MAKEINTRESOURCE(IDD_QLTEST_MIX_PAGE), hWndParent, OwnDialogProc,
                                   reinterpret_cast<LPARAM>(this));
        Control().hPageWindow = m_hWnd;
        return m_hWnd;
    }
    BOOL DestroyPageWindow() override
    {
        Log("DestroyPageWindow");
        // The window still points to this page while it is destroyed, so messages sent during the
        // call are recorded too. The handles are cleared afterwards.
        DestroyWindow(m_hWnd);
        m_hWnd = nullptr;
        Control().hPageWindow = nullptr;
        return TRUE;
    }

private:
    static INT_PTR CALLBACK OwnDialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
    {
        // Some messages, such as WM_SETFONT, come before WM_INITDIALOG; the stored pointer is
        // still null then and they get FALSE.
        if (uMsg == WM_INITDIALOG)
            SetWindowLongPtr(hWnd, DWLP_USER, lParam);
        auto* pThis = reinterpret_cast<CMixPage*>(GetWindowLongPtr(hWnd, DWLP_USER));
        return pThis != nullptr ? pThis->DialogProc(hWnd, uMsg, wParam, lParam) : FALSE;
    }

    HINSTANCE m_hInstance;
    IPlugInPageHost* m_pHost = nullptr;
    HWND m_hWnd = nullptr;
};

template <class TPage>
class CPageFactory final : public IPropPageFactory
{
public:
    CPageFactory(const CLSID& clsid, LPCWSTR pszName, UINT uDialogId) : m_clsid(clsid), m_pszName(pszName), m_uDialogId(uDialogId) {}
    const CLSID* GetCLSID() override { return &m_clsid; }
    LPCWSTR GetName() override { return m_pszName; }
    IUnknown* CreatePage() override
    {
        // Picks the constructor at compile time: CMixPage needs the module to create its window,
        // CGainPage takes no argument. Either page starts with a count of zero, so the receiver
        // takes the first reference.
        if constexpr (std::is_constructible_v<TPage, HINSTANCE>)
            return new TPage(m_hInstance);
        else
            return new TPage();
    }
    HINSTANCE GetResourceInstance() override { return m_hInstance; }
    // The high bits are not part of the template number.
    UINT GetDialogId() override { return m_uDialogId | 0xABCD0000u; }

    HINSTANCE m_hInstance = nullptr;

private:
    CLSID m_clsid;
    LPCWSTR m_pszName;
    // Handed out with high bits added: template 101 (0x65) becomes 0xABCD0065, so whoever loads
    // the template has to use the low 16 bits.
    UINT m_uDialogId;
};

} // namespace

void AddPageFactories(HINSTANCE hInstance)
{
    static CPageFactory<CGainPage> s_gainPageFactory(CLSID_QlTestGainPage, u"Gain", IDD_QLTEST_GAIN_PAGE);
    static CPageFactory<CMixPage> s_mixPageFactory(CLSID_QlTestMixPage, u"Mix", IDD_QLTEST_MIX_PAGE);
    // The module has to be in place before the factories are registered, because both the pages
    // and the template lookup take it from here.
    s_gainPageFactory.m_hInstance = hInstance;
    s_mixPageFactory.m_hInstance = hInstance;
    CActiveMovieManager::AddFactory(&s_gainPageFactory);
    CActiveMovieManager::AddFactory(&s_mixPageFactory);
}

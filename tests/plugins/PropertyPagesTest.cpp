// The plug-in property windows, driven headless: one window per wrapper, its layout from the
// pages' sizes and the preset bar, tabs and a page refusing to be left, the preset bar's
// commands, the hosted check, ReWire panels, closing (by the manager, by the wrapper going, by
// the chain the plug-in leaves) and failures that leave no window. Test pages and plug-ins of
// this file stand where the plug-ins' own are not enough; the gain test plug-in's window is
// saved as a picture.

#include "AppProfile.h"
#include "CCommandHistory.h"
#include "CEditContext.h"
#include "CEditContextTarget.h"
#include "CFilterWrap.h"
#include "CPresetMgr.h"
#include "CSynthPlugInManager.h"
#include "CPropertyPageManager.h"
#include "CPropertyPagesView.h"
#include "ComApi.h"
#include "CoreShellHooks.h"
#include "CoreUiHooks.h"
#include "Headless.h"
#include "ITethraDevice.h"
#include "PatchBrowserHooks.h"
#include "PlugInCreation.h"
#include "PlugInExceptionGuard.h"
#include "PlugInManagers.h"
#include "PlugInPageHost.h"
#include "PlugInTestSupport.h"
#include "RegApi.h"
#include "TabCtrlApi.h"
#include "TestEnvironment.h"
#include "UiFonts.h"
#include "UxTheme.h"
#include "WinUser.h"
#include "WindowProcGuard.h"
#include "ReferencePicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace
{
// The test pages: class ids 0x7A3C0F01.. and what each does.
CLSID PageClass(int n)
{
    return {0x7A3C0F00u + static_cast<unsigned>(n), 0x51E2, 0x4B8F, {0x9D, 0x41, 0x3C, 0x55, 0x0A, 0x6E, 0x21, 0x0F}};
}

struct PageSpec
{
    SIZE size;
    HRESULT hrDeactivate = S_OK;
    HRESULT hrApply = S_OK;
    HRESULT hrHelp = E_NOTIMPL;
};

struct PageLog
{
    int activates = 0;
    int deactivates = 0;
    int applies = 0;
    int alive = 0;
    std::vector<std::u16string> helpFolders; // "-" for none
};

std::map<int, PageSpec> g_specs;
std::map<int, PageLog> g_logs;

class CTestPage final : public IPropertyPage
{
public:
    explicit CTestPage(int n) : m_n(n) { ++g_logs[m_n].alive; }
    ~CTestPage()
    {
        --g_logs[m_n].alive;
        if (m_pSite != nullptr)
            m_pSite->Release();
    }
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IPropertyPage)
        {
            *ppv = static_cast<IPropertyPage*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_cRef; }
    ULONG Release() override
    {
        const ULONG c = --m_cRef;
        if (c == 0)
            delete this;
        return c;
    }
    HRESULT SetPageSite(IPropertyPageSite* pSite) override
    {
        if (pSite != nullptr)
            pSite->AddRef();
        if (m_pSite != nullptr)
            m_pSite->Release();
        m_pSite = pSite;
        return S_OK;
    }
    HRESULT Activate(HWND hWndParent, LPCRECT pRect, BOOL) override
    {
        ++g_logs[m_n].activates;
        m_rect = *pRect;
        m_hWnd = CreateWindowEx(0, u"Static", u"page", WS_CHILD, pRect->left, pRect->top, pRect->right - pRect->left,
                                pRect->bottom - pRect->top, hWndParent, nullptr, nullptr, nullptr);
        return S_OK;
    }
    HRESULT Deactivate() override
    {
        ++g_logs[m_n].deactivates;
        const HRESULT hr = g_specs[m_n].hrDeactivate;
        if (hr == S_OK && m_hWnd != nullptr)
        {
            DestroyWindow(m_hWnd);
            m_hWnd = nullptr;
        }
        return hr;
    }
    HRESULT GetPageInfo(PROPPAGEINFO* pInfo) override
    {
        const std::u16string title = u"Page " + std::u16string(1, static_cast<char16_t>(u'0' + m_n));
        pInfo->pszTitle = static_cast<LPOLESTR>(CoTaskMemAlloc((title.size() + 1) * sizeof(WCHAR)));
        std::copy(title.c_str(), title.c_str() + title.size() + 1, pInfo->pszTitle);
        pInfo->size = g_specs[m_n].size;
        pInfo->pszDocString = nullptr;
        pInfo->pszHelpFile = nullptr;
        pInfo->dwHelpContext = 0;
        return S_OK;
    }
    HRESULT SetObjects(ULONG, IUnknown**) override { return S_OK; }
    HRESULT Show(UINT nCmdShow) override
    {
        if (m_hWnd != nullptr)
            ShowWindow(m_hWnd, static_cast<int>(nCmdShow));
        return S_OK;
    }
    HRESULT Move(LPCRECT) override { return S_OK; }
    HRESULT IsPageDirty() override { return S_FALSE; }
    HRESULT Apply() override
    {
        ++g_logs[m_n].applies;
        return g_specs[m_n].hrApply;
    }
    HRESULT Help(LPCOLESTR pszFolder) override
    {
        g_logs[m_n].helpFolders.push_back(pszFolder != nullptr ? pszFolder : u"-");
        return g_specs[m_n].hrHelp;
    }
    HRESULT TranslateAccelerator(MSG*) override { return E_NOTIMPL; }

    // Tells the site the page changed.
    void MakeDirty() { m_pSite->OnStatusChange(PROPPAGESTATUS_DIRTY); }
    const RECT& Rect() const { return m_rect; }

private:
    int m_n;
    ULONG m_cRef = 1;
    IPropertyPageSite* m_pSite = nullptr;
    HWND m_hWnd = nullptr;
    RECT m_rect = {};
};

// The last page made of each kind (borrowed).
std::map<int, CTestPage*> g_lastPage;

class CPageFactory final : public IClassFactory
{
public:
    explicit CPageFactory(int n) : m_n(n) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IClassFactory)
        {
            *ppv = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT CreateInstance(IUnknown*, REFIID riid, void** ppv) override
    {
        CTestPage* pPage = new CTestPage(m_n);
        g_lastPage[m_n] = pPage;
        const HRESULT hr = pPage->QueryInterface(riid, ppv);
        pPage->Release();
        return hr;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    int m_n;
};

// A plug-in naming some of the test pages, with or without a state to store in presets.
class CPagedPlugIn final : public ISpecifyPropertyPages, public IPersistStream
{
public:
    CPagedPlugIn(std::vector<int> pages, bool bPersist) : m_pages(std::move(pages)), m_bPersist(bPersist) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_ISpecifyPropertyPages)
            *ppv = static_cast<ISpecifyPropertyPages*>(this);
        else if (m_bPersist && (riid == IID_IPersistStream || riid == IID_IPersist))
            *ppv = static_cast<IPersistStream*>(this);
        else
        {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_cRef; }
    ULONG Release() override
    {
        const ULONG c = --m_cRef;
        if (c == 0)
            delete this;
        return c;
    }
    HRESULT GetPages(CAUUID* pPages) override
    {
        pPages->cElems = static_cast<ULONG>(m_pages.size());
        pPages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID) * std::max<size_t>(1, m_pages.size())));
        for (size_t i = 0; i < m_pages.size(); ++i)
            pPages->pElems[i] = PageClass(m_pages[i]);
        return S_OK;
    }
    HRESULT GetClassID(CLSID* pClassId) override
    {
        *pClassId = PageClass(0);
        return S_OK;
    }
    HRESULT IsDirty() override { return S_FALSE; }
    HRESULT Load(IStream* pStream) override { return pStream->Read(&value, sizeof(value), nullptr); }
    HRESULT Save(IStream* pStream, BOOL) override { return pStream->Write(&value, sizeof(value), nullptr); }
    HRESULT GetSizeMax(ULARGE_INTEGER* pcb) override
    {
        pcb->QuadPart = sizeof(value);
        return S_OK;
    }

    int value = 0;

private:
    std::vector<int> m_pages;
    bool m_bPersist;
    ULONG m_cRef = 1;
};

// A ReWire device counting what the window manager asks of it.
class CPanelDevice final : public ITethraDevice
{
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_ITethraDevice)
        {
            *ppv = static_cast<ITethraDevice*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_cRef; }
    ULONG Release() override
    {
        const ULONG c = --m_cRef;
        if (c == 0)
            delete this;
        return c;
    }
    HRESULT GetDeviceCount(int*) override { return E_NOTIMPL; }
    HRESULT GetDeviceName(int, char*, int) override { return E_NOTIMPL; }
    HRESULT SelectDevice(const char*) override { return E_NOTIMPL; }
    HRESULT OpenDevice() override { return E_NOTIMPL; }
    HRESULT GetDeviceOpenCount(const char* name, int* pCount) override
    {
        askedName = name;
        *pCount = openCount;
        return S_OK;
    }
    HRESULT CloseDevice(unsigned int) override { return E_NOTIMPL; }
    HRESULT LaunchPanelApp() override
    {
        ++launches;
        return S_OK;
    }
    HRESULT IsPanelAppLaunched() override { return bLaunched ? S_OK : S_FALSE; }
    HRESULT QuitPanelApp(unsigned int timeoutMs) override
    {
        quitTimeouts.push_back(timeoutMs);
        return S_OK;
    }
    HRESULT SetPanelLaunchPending(BOOL) override { return E_NOTIMPL; }
    HRESULT IsPanelLaunchPending() override { return S_FALSE; }
    HRESULT SetHostPlayState(int) override { return E_NOTIMPL; }
    HRESULT SetIdleDrive(BOOL) override { return E_NOTIMPL; }

    int launches = 0;
    int openCount = 0;
    bool bLaunched = false;
    std::string askedName;
    std::vector<unsigned int> quitTimeouts;

private:
    ULONG m_cRef = 1;
};

// A wrapper of a plug-in object (one reference), of a kind and class.
class CObjectWrap final : public CFilterWrap
{
public:
    CObjectWrap(PlugInKind kind, REFCLSID clsid, IUnknown* pObject, LPCWSTR pszName) : CFilterWrap(kind, nullptr), m_pObject(pObject)
    {
        SetClassId(clsid);
        SetName(pszName);
    }
    ~CObjectWrap() override
    {
        if (m_pObject != nullptr)
            m_pObject->Release();
    }
    IUnknown* GetPlugInObject() override { return m_pObject; }
    HRESULT Shutdown() override { return S_OK; }
    HRESULT Teardown() override { return S_OK; }

private:
    IUnknown* m_pObject;
};

const CLSID kPlugInClass = {0x7A3C0F80, 0x51E2, 0x4B8F, {0x9D, 0x41, 0x3C, 0x55, 0x0A, 0x6E, 0x21, 0x0F}};
int g_modified = 0;
int g_viewUpdates = 0;
int g_boxAnswer = IDOK;

void CountModified(CDocument*, BOOL bModified)
{
    g_modified += bModified ? 1 : 0;
}

void CountUpdates(CDocument*, LPARAM lHint)
{
    g_viewUpdates += lHint == 0x8000 ? 1 : 0;
}

int AnswerBox(HWND, LPCWSTR, LPCWSTR, UINT)
{
    return g_boxAnswer;
}

class PropertyPagesTest : public ::testing::Test
{
protected:
    // The window as a picture, like the reference picture of that name in tests/data/plugins
    // but for how fonts are rasterised: at most 2 % of the pixels differ by more than 64 in a
    // channel. MORVANE_PICTURE_DIR keeps the picture where a reviewer can look at it;
    // MORVANE_UPDATE_REFERENCES=1 makes it the reference.
    static void ExpectLikeReference(CPropertyPagesView* pView, const std::string& name)
    {
        HeadlessPumpMessages();
        ::UpdateWindow(pView->GetSafeHwnd());
        ExpectWindowLikeReference(pView->GetSafeHwnd(), "plugins", name);
    }
    void SetUp() override
    {
        plugintest::RegisterTestPlugIns();
        for (int n = 1; n <= 4; ++n)
            ASSERT_EQ(S_OK, MorvaneRegisterBuiltInClass(PageClass(n), &m_factories[n - 1]));
        g_specs = {{1, {{200, 100}}}, {2, {{120, 180}}}, {3, {{40, 30}}}, {4, {{90, 60}}}};
        g_logs.clear();
        g_lastPage.clear();
        g_modified = g_viewUpdates = 0;
        g_boxAnswer = IDOK;
        // The shell keeps the record installed: it lives as long as the test.
        SetCoreShellHooks(nullptr);
        m_shell = GetCoreShellHooks();
        m_shell.pfnSetModifiedFlag = CountModified;
        m_shell.pfnUpdateAllViews = CountUpdates;
        SetCoreShellHooks(&m_shell);
        CoreUiHooks ui{};
        ui.pfnMessageBox = AnswerBox;
        SetCoreUiHooks(&ui);
        ASSERT_NE(nullptr, GetPropertyPageManager());
        CleanPresets();
    }
    void TearDown() override
    {
        DestroyPropertyPageManager();
        for (auto* pWrap : m_wraps)
            CFilterWrap::Destroy(pWrap);
        HeadlessPumpMessages();
        for (int n = 1; n <= 4; ++n)
            MorvaneRevokeBuiltInClass(PageClass(n));
        SetCoreShellHooks(nullptr);
        SetCoreUiHooks(nullptr);
        CleanPresets();
        for (const auto& [n, log] : g_logs)
            EXPECT_EQ(0, log.alive) << "page " << n << " outlived its window";
        EXPECT_EQ(0, CPropertyPagesView::GetWindowCount());
    }
    // The stored presets' three roots: the filters', the MIDI effects' and, for any other
    // plug-in, the application key's.
    static void CleanPresets()
    {
        SHDeleteKey(HKEY_CURRENT_USER, u"SOFTWARE\\Quillane Music Software\\ActiveMovie\\Presets");
        SHDeleteKey(HKEY_CURRENT_USER, u"Software\\Quillane Music Software\\MIDI Filters\\Presets");
        SHDeleteKey(HKEY_CURRENT_USER, CPresetMgr::RootKeyFor(nullptr));
    }

    CObjectWrap* Wrap(std::vector<int> pages, bool bPersist, PlugInKind kind = PlugInKind::Effect)
    {
        m_plugIn = new CPagedPlugIn(std::move(pages), bPersist);
        CObjectWrap* pWrap = new CObjectWrap(kind, kPlugInClass, static_cast<ISpecifyPropertyPages*>(m_plugIn), u"Paged");
        m_wraps.push_back(pWrap);
        return pWrap;
    }
    CObjectWrap* Adopt(CObjectWrap* pWrap)
    {
        m_wraps.push_back(pWrap);
        return pWrap;
    }
    void Forget(CFilterWrap* pWrap) { m_wraps.erase(std::remove(m_wraps.begin(), m_wraps.end(), pWrap), m_wraps.end()); }
    static CPropertyPageManager* Manager() { return GetPropertyPageManager(); }
    static SIZE ClientSize(CPropertyPagesView* pView)
    {
        RECT rc = {};
        ::GetClientRect(pView->GetSafeHwnd(), &rc);
        return {rc.right, rc.bottom};
    }
    // The UI font's character height and average width, as the preset bar lays itself out.
    static SIZE FontCell()
    {
        HDC hdc = ::GetDC(nullptr);
        HGDIOBJ hOld = SelectObject(hdc, GetStockObject(DEFAULT_GUI_FONT));
        TEXTMETRIC tm = {};
        GetTextMetrics(hdc, &tm);
        SelectObject(hdc, hOld);
        ::ReleaseDC(nullptr, hdc);
        return {tm.tmAveCharWidth, tm.tmHeight};
    }
    // Selects a tab as a click would: the tab control tells its parent.
    static void SelectTab(CPropertyPagesView* pView, int nTab)
    {
        HWND hTab = pView->GetTabControl();
        SendMessage(hTab, TCM_SETCURSEL, static_cast<WPARAM>(nTab), 0);
        NMHDR header = {hTab, static_cast<UINT_PTR>(CPropertyPagesView::kTabId), TCN_SELCHANGE};
        SendMessage(pView->GetSafeHwnd(), WM_NOTIFY, CPropertyPagesView::kTabId, reinterpret_cast<LPARAM>(&header));
    }
    static std::vector<std::u16string> BoxItems(HWND hBox)
    {
        std::vector<std::u16string> items;
        const int n = static_cast<int>(SendMessage(hBox, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i)
        {
            WCHAR text[256] = {};
            SendMessage(hBox, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            items.push_back(text);
        }
        return items;
    }
    static std::u16string Text(HWND hWnd)
    {
        WCHAR text[256] = {};
        GetWindowText(hWnd, text, 256);
        return text;
    }
    static void Click(CPropertyPagesView* pView, int nId)
    {
        SendMessage(pView->GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(nId, BN_CLICKED),
                    reinterpret_cast<LPARAM>(GetDlgItem(pView->GetSafeHwnd(), nId)));
    }

    CoreShellHooks m_shell = {};
    CPageFactory m_factories[4] = {CPageFactory(1), CPageFactory(2), CPageFactory(3), CPageFactory(4)};
    std::vector<CFilterWrap*> m_wraps;
    CPagedPlugIn* m_plugIn = nullptr; // the last made, owned by its wrapper
};

// The layout: no tabs for one page, tabs for several; the page area as large as the largest
// page in each direction; the preset bar above the pages and at least its own width plus 20
// pixels wide; none without a state to store.
TEST_F(PropertyPagesTest, TheWindowIsLaidOutFromItsPagesAndThePresetBar)
{
    const SIZE cell = FontCell();
    struct Case
    {
        const char* name;
        std::vector<int> pages;
        bool bPersist;
        SIZE area;
    };
    const Case cases[] = {
        {"one page", {1}, true, {200, 100}},
        {"two pages of different sizes", {1, 2}, true, {200, 180}},
        {"a narrow page", {3}, true, {40, 30}},
        {"no state: no preset bar", {1}, false, {200, 100}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CObjectWrap* pWrap = Wrap(c.pages, c.bPersist);
        const int activates = g_logs[c.pages[0]].activates;
        ASSERT_EQ(S_OK, Manager()->ShowPropertyPage(u"Caption", pWrap, FALSE, TRUE));
        CPropertyPagesView* pView = Manager()->FindPageWindow(pWrap);
        ASSERT_NE(nullptr, pView);
        EXPECT_TRUE(pView->IsInitialised());
        EXPECT_TRUE(::IsWindowVisible(pView->GetSafeHwnd()));
        EXPECT_EQ(u"Caption", Text(pView->GetSafeHwnd()));
        const RECT& area = pView->GetPageArea();
        EXPECT_EQ(c.area.cx, area.right - area.left);
        EXPECT_EQ(c.area.cy, area.bottom - area.top);
        EXPECT_EQ(c.pages.size() > 1, pView->GetTabControl() != nullptr);
        if (pView->GetTabControl() != nullptr)
            EXPECT_EQ(static_cast<LRESULT>(c.pages.size()), SendMessage(pView->GetTabControl(), TCM_GETITEMCOUNT, 0, 0));
        // The first page is active in the page area.
        EXPECT_EQ(activates + 1, g_logs[c.pages[0]].activates);
        EXPECT_EQ(area.left, g_lastPage[c.pages[0]]->Rect().left);
        EXPECT_EQ(area.top, g_lastPage[c.pages[0]]->Rect().top);

        const SIZE client = ClientSize(pView);
        if (c.bPersist)
        {
            ASSERT_NE(nullptr, pView->GetPresetBox());
            // The pages (or their tabs) start two lines down.
            RECT rcTop = area;
            if (pView->GetTabControl() != nullptr)
            {
                ::GetWindowRect(pView->GetTabControl(), &rcTop);
                ::ScreenToClient(pView->GetSafeHwnd(), reinterpret_cast<POINT*>(&rcTop.left));
            }
            EXPECT_EQ(2 * cell.cy, rcTop.top);
            RECT rcDelete = {};
            ::GetWindowRect(GetDlgItem(pView->GetSafeHwnd(), CPropertyPagesView::kDeleteId), &rcDelete);
            ::ScreenToClient(pView->GetSafeHwnd(), reinterpret_cast<POINT*>(&rcDelete.right));
            EXPECT_GE(client.cx, rcDelete.right + 20);
            EXPECT_EQ(u"No Preset", Text(pView->GetPresetBox()));
        }
        else
        {
            EXPECT_EQ(nullptr, pView->GetPresetBox());
        }
        if (c.pages.size() == 1)
        {
            EXPECT_EQ(c.bPersist ? std::max<LONG>(c.area.cx, client.cx) : c.area.cx, client.cx);
            EXPECT_EQ(c.area.cy + (c.bPersist ? 2 * cell.cy : 0), client.cy);
        }
        // Visual styles are off for every child.
        WCHAR app[8] = {}, list[8] = {};
        EXPECT_TRUE(GetRecordedWindowTheme(pView->GetPresetBox() ? pView->GetPresetBox() : GetWindow(pView->GetSafeHwnd(), GW_CHILD),
                                           app, 8, list, 8));
        EXPECT_EQ(u" ", std::u16string(app));
        ASSERT_EQ(S_OK, Manager()->ClosePropertyPage(pWrap));
        EXPECT_EQ(nullptr, Manager()->FindPageWindow(pWrap));
    }
}

// Once the application has made its UI fonts, the preset bar is set in its font and laid out by
// its line height (without them, the layout above measures the system's GUI font).
TEST_F(PropertyPagesTest, ThePresetBarTakesTheApplicationsFontAndLineHeight)
{
    const int nLineHeight = g_nLineHeight;
    const int nAveCharWidth = g_nAveCharWidth;
    ASSERT_EQ(S_OK, CreateUiFonts(20, DEFAULT_CHARSET, 600, u"DejaVu Sans", u"DejaVu Sans"));
    ASSERT_NE(nullptr, g_fontNormal.GetSafeHandle());
    ASSERT_NE(FontCell().cy, g_nLineHeight) << "the sizes must tell the two fonts apart";

    CObjectWrap* pWrap = Wrap({1}, true);
    ASSERT_EQ(S_OK, Manager()->ShowPropertyPage(u"Caption", pWrap, FALSE, TRUE));
    CPropertyPagesView* pView = Manager()->FindPageWindow(pWrap);
    ASSERT_NE(nullptr, pView);
    ASSERT_NE(nullptr, pView->GetPresetBox());
    for (HWND hControl : {pView->GetPresetBox(), GetDlgItem(pView->GetSafeHwnd(), CPropertyPagesView::kLabelId)})
        EXPECT_EQ(g_fontNormal.GetSafeHandle(), reinterpret_cast<HGDIOBJ>(SendMessage(hControl, WM_GETFONT, 0, 0)));
    EXPECT_EQ(2 * g_nLineHeight, pView->GetPageArea().top);
    EXPECT_EQ(100 + 2 * g_nLineHeight, ClientSize(pView).cy);
    ASSERT_EQ(S_OK, Manager()->ClosePropertyPage(pWrap));

    g_fontNormal.DeleteObject();
    g_nLineHeight = nLineHeight;
    g_nAveCharWidth = nAveCharWidth;
}

// One window per wrapper: showing again brings it forward; a minimised one stays so unless the
// caller asks to restore it.
TEST_F(PropertyPagesTest, ShowingAgainBringsTheOneWindowForward)
{
    CObjectWrap* pWrap = Wrap({1}, true);
    ASSERT_EQ(S_OK, Manager()->ShowPropertyPage(u"A", pWrap, FALSE, TRUE));
    CPropertyPagesView* pView = Manager()->FindPageWindow(pWrap);
    ASSERT_EQ(S_OK, Manager()->ShowPropertyPage(u"B", pWrap, FALSE, TRUE));
    EXPECT_EQ(pView, Manager()->FindPageWindow(pWrap));
    EXPECT_EQ(1u, Manager()->GetEntryCount());
    EXPECT_EQ(1, g_logs[1].alive);
    EXPECT_EQ(u"A", Text(pView->GetSafeHwnd()));

    ::ShowWindow(pView->GetSafeHwnd(), SW_MINIMIZE);
    ASSERT_EQ(S_OK, Manager()->ShowPropertyPage(u"", pWrap, FALSE, FALSE));
    EXPECT_TRUE(::IsIconic(pView->GetSafeHwnd()));
    ASSERT_EQ(S_OK, Manager()->ShowPropertyPage(u"", pWrap, FALSE, TRUE));
    EXPECT_FALSE(::IsIconic(pView->GetSafeHwnd()));

    // A second wrapper gets its own window.
    CObjectWrap* pOther = Wrap({4}, false);
    ASSERT_EQ(S_OK, Manager()->ShowPropertyPage(u"Other", pOther, FALSE, TRUE));
    EXPECT_NE(pView, Manager()->FindPageWindow(pOther));
    EXPECT_EQ(2u, Manager()->GetEntryCount());
    ASSERT_EQ(S_OK, Manager()->CloseAll());
    EXPECT_EQ(0u, Manager()->GetEntryCount());
    // Closing applies and leaves the current page.
    EXPECT_EQ(1, g_logs[1].applies);
    EXPECT_EQ(1, g_logs[1].deactivates);
}

// Switching tabs leaves the current page first; a page that refuses keeps its tab.
TEST_F(PropertyPagesTest, APageRefusingToBeLeftKeepsItsTab)
{
    CObjectWrap* pWrap = Wrap({1, 2}, true);
    ASSERT_EQ(S_OK, Manager()->ShowPropertyPage(u"Tabs", pWrap, FALSE, TRUE));
    CPropertyPagesView* pView = Manager()->FindPageWindow(pWrap);
    SelectTab(pView, 1);
    EXPECT_EQ(1, pView->GetCurrentPage());
    EXPECT_EQ(1, g_logs[1].deactivates);
    EXPECT_EQ(1, g_logs[2].activates);

    g_specs[2].hrDeactivate = S_FALSE;
    SelectTab(pView, 0);
    EXPECT_EQ(1, pView->GetCurrentPage());
    EXPECT_EQ(1, SendMessage(pView->GetTabControl(), TCM_GETCURSEL, 0, 0));
    EXPECT_EQ(1, g_logs[1].activates);
    g_specs[2].hrDeactivate = S_OK;
}

// The preset bar: saving asks the page to apply first (S_FALSE saves nothing); choosing a
// preset and a page reporting itself dirty mark the document modified; deleting removes it.
TEST_F(PropertyPagesTest, ThePresetBarSavesWhatThePageAppliedAndMarksTheDocument)
{
    CObjectWrap* pWrap = Wrap({1}, true);
    ASSERT_EQ(S_OK, Manager()->ShowPropertyPage(u"Presets", pWrap, FALSE, TRUE));
    CPropertyPagesView* pView = Manager()->FindPageWindow(pWrap);
    HWND hBox = pView->GetPresetBox();
    CPagedPlugIn* pPlugIn = m_plugIn;
    EXPECT_TRUE(BoxItems(hBox).empty());

    pPlugIn->value = 7;
    SetWindowText(hBox, u"Seven");
    g_specs[1].hrApply = S_FALSE;
    Click(pView, CPropertyPagesView::kSaveId);
    EXPECT_TRUE(BoxItems(hBox).empty()) << "a page that did not apply saves nothing";
    g_specs[1].hrApply = S_OK;
    Click(pView, CPropertyPagesView::kSaveId);
    EXPECT_EQ(std::vector<std::u16string>{u"Seven"}, BoxItems(hBox));

    pPlugIn->value = 0;
    const int modified = g_modified;
    SendMessage(hBox, CB_SETCURSEL, 0, 0);
    SendMessage(pView->GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(CPropertyPagesView::kPresetBoxId, CBN_SELCHANGE),
                reinterpret_cast<LPARAM>(hBox));
    HeadlessPumpMessages();
    EXPECT_EQ(7, pPlugIn->value);
    EXPECT_EQ(u"Seven", std::u16string(pWrap->GetPresetName()));
    EXPECT_EQ(u"Seven", Text(hBox));
    EXPECT_GT(g_modified, modified);

    const int beforeDirty = g_modified;
    g_lastPage[1]->MakeDirty();
    HeadlessPumpMessages();
    EXPECT_EQ(beforeDirty + 1, g_modified);

    SetWindowText(hBox, u"Seven");
    Click(pView, CPropertyPagesView::kDeleteId);
    EXPECT_TRUE(BoxItems(hBox).empty());
}

// The hosted check: a soft synth outside the non-hosted list gets no window unless the caller
// skips the check; a listed one gets its window; other kinds are not checked.
TEST_F(PropertyPagesTest, TheHostedCheckRefusesUnlistedSoftSynths)
{
    EXPECT_EQ(E_POINTER, Manager()->CheckHosted(nullptr));
    CObjectWrap* pSynth = Wrap({1}, false, PlugInKind::Synth);
    EXPECT_EQ(E_NOTIMPL, Manager()->ShowPropertyPage(u"Synth", pSynth, FALSE, TRUE));
    EXPECT_EQ(nullptr, Manager()->FindPageWindow(pSynth));
    EXPECT_EQ(0, g_logs[1].alive);
    EXPECT_EQ(S_OK, Manager()->ShowPropertyPage(u"Synth", pSynth, TRUE, TRUE));
    EXPECT_NE(nullptr, Manager()->FindPageWindow(pSynth));
    Manager()->ClosePropertyPage(pSynth);

    WriteAppProfileInt(u"NonHostedSynthUIs", u"Count", 1);
    WriteAppProfileString(u"NonHostedSynthUIs", u"0", plugintest::ClassText(kPlugInClass).c_str());
    GetSynthPlugInManager()->LoadNonHostedUIs();
    EXPECT_EQ(S_OK, Manager()->CheckHosted(pSynth));
    EXPECT_EQ(S_OK, Manager()->ShowPropertyPage(u"Synth", pSynth, FALSE, TRUE));
    EXPECT_NE(nullptr, Manager()->FindPageWindow(pSynth));

    CObjectWrap* pEffect = Wrap({4}, false, PlugInKind::MidiEffect);
    EXPECT_EQ(S_OK, Manager()->CheckHosted(pEffect));
}

// Failures leave neither a window nor an entry: no pages, a page class that is not there, and
// a page throwing in Activate (reported once by the plug-in guard).
TEST_F(PropertyPagesTest, AWindowThatCannotBeBuiltLeavesNothing)
{
    CObjectWrap* pNoPages = Wrap({}, true);
    EXPECT_EQ(S_FALSE, Manager()->ShowPropertyPage(u"None", pNoPages, FALSE, TRUE));
    CObjectWrap* pMissingPage = Wrap({1, 9}, true);
    EXPECT_EQ(S_FALSE, Manager()->ShowPropertyPage(u"Missing", pMissingPage, FALSE, TRUE));
    EXPECT_EQ(0, g_logs[1].alive);

    IUnknown* pThrower = nullptr;
    ASSERT_EQ(S_OK, CreatePlugInObject(CLSID_MvTestPageThrows, IID_IUnknown, reinterpret_cast<void**>(&pThrower)));
    PlugInGuardRegisterName(CLSID_MvTestPageThrows, MVTEST_PAGE_THROWS_NAME);
    CObjectWrap* pWrap = Adopt(new CObjectWrap(PlugInKind::MidiEffect, CLSID_MvTestPageThrows, pThrower, MVTEST_PAGE_THROWS_NAME));
    const LONG faults = PlugInGuardGetFaultCount(CLSID_MvTestPageThrows);
    EXPECT_EQ(S_FALSE, Manager()->ShowPropertyPage(u"Thrower", pWrap, FALSE, TRUE));
    EXPECT_EQ(faults + 1, PlugInGuardGetFaultCount(CLSID_MvTestPageThrows));
    EXPECT_EQ(0u, Manager()->GetEntryCount());
    EXPECT_EQ(0, CPropertyPagesView::GetWindowCount());
}

// Closing: by the manager, and by the wrapper going while its window is open (the window goes
// first, so nothing of the wrapper is used afterwards); closing tells the views.
TEST_F(PropertyPagesTest, AWindowNeverOutlivesItsWrapper)
{
    CObjectWrap* pWrap = Wrap({1, 2}, true);
    ASSERT_EQ(S_OK, ShowPlugInPropertyPage(u"Through the engine", pWrap, FALSE, TRUE));
    ASSERT_NE(nullptr, Manager()->FindPageWindow(pWrap));
    EXPECT_EQ(1, CPropertyPagesView::GetWindowCount());
    EXPECT_TRUE(IsWindowProcGuarded(Manager()->FindPageWindow(pWrap)->GetSafeHwnd()));
    Forget(pWrap);
    CFilterWrap::Destroy(pWrap);
    EXPECT_EQ(0u, Manager()->GetEntryCount());
    EXPECT_EQ(0, g_logs[1].alive + g_logs[2].alive);

    CObjectWrap* pOther = Wrap({4}, false);
    ASSERT_EQ(S_OK, ShowPlugInPropertyPage(u"Closed", pOther, FALSE, TRUE));
    const int updates = g_viewUpdates;
    EXPECT_EQ(S_OK, ClosePlugInPropertyPage(pOther));
    EXPECT_EQ(updates + 1, g_viewUpdates);
    EXPECT_EQ(S_OK, Manager()->ClosePropertyPage(pOther)) << "nothing left to close";

    // Without a manager the engine's containers can neither show nor close a window.
    DestroyPropertyPageManager();
    EXPECT_EQ(E_NOTIMPL, ShowPlugInPropertyPage(u"", pOther, FALSE, TRUE));
    EXPECT_EQ(S_FALSE, ClosePlugInPropertyPage(pOther));
}

// A ReWire device shows its own panel application: started on show, quit on close only when
// the device is open and the application runs (with a 5 second time-out); the entry stays.
TEST_F(PropertyPagesTest, AReWireDeviceShowsItsPanelApplication)
{
    CPanelDevice* pDevice = new CPanelDevice();
    pDevice->AddRef();
    CObjectWrap* pWrap = Adopt(new CObjectWrap(PlugInKind::Synth, CLSID_Tethra, pDevice, u"Device"));
    ASSERT_EQ(S_OK, Manager()->ShowPropertyPage(u"", pWrap, FALSE, TRUE));
    EXPECT_EQ(1, pDevice->launches);
    EXPECT_EQ(nullptr, Manager()->FindPageWindow(pWrap));
    EXPECT_EQ(1u, Manager()->GetEntryCount());

    struct Case
    {
        int openCount;
        bool bLaunched;
        size_t quits;
    };
    const Case cases[] = {{0, true, 0}, {1, false, 0}, {1, true, 1}};
    for (const Case& c : cases)
    {
        pDevice->openCount = c.openCount;
        pDevice->bLaunched = c.bLaunched;
        pDevice->quitTimeouts.clear();
        EXPECT_EQ(S_OK, Manager()->ClosePropertyPage(pWrap));
        EXPECT_EQ(c.quits, pDevice->quitTimeouts.size());
        EXPECT_EQ(1u, Manager()->GetEntryCount());
    }
    EXPECT_EQ(5000u, pDevice->quitTimeouts.front());
    EXPECT_EQ("Device", pDevice->askedName);
    pDevice->quitTimeouts.clear();
    ASSERT_EQ(S_OK, Manager()->CloseAll());
    EXPECT_EQ(1u, pDevice->quitTimeouts.size());
    EXPECT_EQ(0u, Manager()->GetEntryCount());
    pDevice->Release();
}

// The gain test plug-in's own window: its two pages of different sizes as tabs, its built-in
// presets in the box; saved as a picture.
TEST_F(PropertyPagesTest, TheGainPlugInsWindowShowsItsPagesAndPresets)
{
    IUnknown* pGain = nullptr;
    ASSERT_EQ(S_OK, CreatePlugInObject(CLSID_MvTestGain, IID_IUnknown, reinterpret_cast<void**>(&pGain)));
    CObjectWrap* pWrap = Adopt(new CObjectWrap(PlugInKind::Effect, CLSID_MvTestGain, pGain, u"Gain"));
    ASSERT_EQ(S_OK, Manager()->ShowPropertyPage(u"Track 1 : Gain", pWrap, FALSE, TRUE));
    CPropertyPagesView* pView = Manager()->FindPageWindow(pWrap);
    ASSERT_NE(nullptr, pView);
    EXPECT_EQ(2, pView->GetPageCount());
    ASSERT_NE(nullptr, pView->GetTabControl());
    EXPECT_EQ((std::vector<std::u16string>{u"Loud", u"Quiet", u"Unity"}), BoxItems(pView->GetPresetBox()));
    SelectTab(pView, 1);
    EXPECT_EQ(1, pView->GetCurrentPage());
    SelectTab(pView, 0);
    ExpectLikeReference(pView, "gain-property-window");
    // The preset bar's background is the button face.
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), HeadlessGetPixel(pView->GetSafeHwnd(), 1, 1));
}

// The soft synth's and the MIDI effect's windows, each one page of its own dialog, as pictures.
TEST_F(PropertyPagesTest, TheSynthAndMidiEffectWindowsLookAsTheirReferences)
{
    struct Case
    {
        const CLSID* pClsid;
        PlugInKind kind;
        const char* pszPicture;
    };
    const Case cases[] = {
        {&CLSID_MvTestSynth, PlugInKind::Synth, "synth-property-window"},
        {&CLSID_MvTestTranspose, PlugInKind::MidiEffect, "transpose-property-window"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pszPicture);
        IUnknown* pObject = nullptr;
        ASSERT_EQ(S_OK, CreatePlugInObject(*c.pClsid, IID_IUnknown, reinterpret_cast<void**>(&pObject)));
        CObjectWrap* pWrap = Adopt(new CObjectWrap(c.kind, *c.pClsid, pObject, u"Plug-in"));
        ASSERT_EQ(S_OK, Manager()->ShowPropertyPage(u"Track 1 : Plug-in", pWrap, TRUE, TRUE));
        CPropertyPagesView* pView = Manager()->FindPageWindow(pWrap);
        ASSERT_NE(nullptr, pView);
        EXPECT_EQ(1, pView->GetPageCount());
        ExpectLikeReference(pView, c.pszPicture);
    }
}

// Help: the current page's Help with the folder of its server's file (either separator);
// handled unless the page has no help.
TEST_F(PropertyPagesTest, HelpAsksTheCurrentPageWithItsServersFolder)
{
    const std::u16string page2Key = u"CLSID\\" + plugintest::ClassText(PageClass(2)) + u"\\InProcServer32";
    const std::u16string page3Key = u"CLSID\\" + plugintest::ClassText(PageClass(3)) + u"\\InProcServer32";
    const std::u16string unixPath = u"/opt/plug ins/pages.so";
    const std::u16string dosPath = u"C:\\Plug Ins\\pages.dll";
    ASSERT_EQ(ERROR_SUCCESS, RegSetValue(HKEY_CLASSES_ROOT, page2Key.c_str(), REG_SZ, unixPath.c_str(),
                                         static_cast<DWORD>((unixPath.size() + 1) * sizeof(WCHAR))));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValue(HKEY_CLASSES_ROOT, page3Key.c_str(), REG_SZ, dosPath.c_str(),
                                         static_cast<DWORD>((dosPath.size() + 1) * sizeof(WCHAR))));
    CObjectWrap* pWrap = Wrap({1, 2, 3}, true);
    ASSERT_EQ(S_OK, Manager()->ShowPropertyPage(u"Help", pWrap, FALSE, TRUE));
    CPropertyPagesView* pView = Manager()->FindPageWindow(pWrap);
    ASSERT_NE(nullptr, pView);

    struct Case
    {
        int nTab;
        HRESULT hrHelp;
        LRESULT handled;
        std::u16string folder;
    };
    const Case cases[] = {
        {0, E_NOTIMPL, 0, u"-"},
        {0, S_OK, TRUE, u"-"},
        {1, S_FALSE, TRUE, u"/opt/plug ins"},
        {2, E_NOTIMPL, 0, u"C:\\Plug Ins"},
    };
    for (const Case& c : cases)
    {
        SelectTab(pView, c.nTab);
        const int nPage = c.nTab + 1;
        g_specs[nPage].hrHelp = c.hrHelp;
        g_logs[nPage].helpFolders.clear();
        EXPECT_EQ(c.handled, pView->SendMessage(WM_HELP, 0, 0)) << "tab " << c.nTab;
        EXPECT_EQ(std::vector<std::u16string>{c.folder}, g_logs[nPage].helpFolders) << "tab " << c.nTab;
    }
    Manager()->CloseAll();
    SHDeleteKey(HKEY_CLASSES_ROOT, (u"CLSID\\" + plugintest::ClassText(PageClass(2))).c_str());
    SHDeleteKey(HKEY_CLASSES_ROOT, (u"CLSID\\" + plugintest::ClassText(PageClass(3))).c_str());
}

// A view of the program that can take the edit focus, counting its activations.
class CPlainTarget final : public CEditContextTarget
{
public:
    int OnUpdateEditCommand(UINT, CCmdUI*) override { return 0; }
    int OnEditCommand(UINT) override { return 0; }
    void OnActivateEditTarget() override { ++activations; }
    void OnDeactivateEditTarget() override {}
    void CloseEditTarget() override {}
    int IsEditTargetVisible() override { return 1; }

    int activations = 0;
};

// The property windows beside the program's main window (the UI thread's) and the open
// document's edit context.
class PropertyWindowFocusTest : public PropertyPagesTest
{
protected:
    void SetUp() override
    {
        PropertyPagesTest::SetUp();
        ASSERT_TRUE(m_main.CreateEx(0, AfxRegisterWndClass(0), u"Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480,
                                    nullptr, nullptr));
        ASSERT_TRUE(m_other.CreateEx(0, AfxRegisterWndClass(0), u"Other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 700, 0, 200, 200,
                                     nullptr, nullptr));
        m_pPreviousThread = AfxGetThread();
        m_thread.m_pMainWnd = &m_main;
        AfxSetThread(&m_thread);
        s_pContext = &m_context;
        PatchBrowserHooks hooks;
        hooks.pfnGetEditContext = [] { return s_pContext; };
        SetPatchBrowserHooks(&hooks);
    }
    void TearDown() override
    {
        // The windows go while the edit context is there.
        DestroyPropertyPageManager();
        HeadlessPumpMessages();
        EXPECT_EQ(nullptr, m_context.GetActiveTarget());
        SetPatchBrowserHooks(nullptr);
        s_pContext = nullptr;
        AfxSetThread(m_pPreviousThread);
        m_other.DestroyWindow();
        m_main.DestroyWindow();
        PropertyPagesTest::TearDown();
    }
    // The control of that id anywhere inside the window.
    static HWND FindControl(HWND hParent, int nId)
    {
        struct Search
        {
            int nId;
            HWND hFound;
        } search = {nId, nullptr};
        EnumChildWindows(
            hParent,
            [](HWND hWnd, LPARAM lParam) -> BOOL {
                auto* pSearch = reinterpret_cast<Search*>(lParam);
                if (GetDlgCtrlID(hWnd) != pSearch->nId)
                    return TRUE;
                pSearch->hFound = hWnd;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.hFound;
    }

    static inline CEditContext* s_pContext = nullptr;
    CWinThread m_thread;
    CWinThread* m_pPreviousThread = nullptr;
    CWnd m_main;
    CWnd m_other;
    CEditContext m_context;
};

// The window becomes the document's edit target when it gets the keyboard focus and keeps the
// guarded window procedure on meanwhile; another view taking the edit focus sends the keyboard
// focus to the main window; the main window's focus movement shows a hidden window again;
// closing it as a target destroys it and leaves no target. A window not showing its preset bar,
// hidden or minimised is no target.
TEST_F(PropertyWindowFocusTest, TheWindowTakesPartInTheEditFocus)
{
    CObjectWrap* pWrap = Wrap({1}, true);
    ASSERT_EQ(S_OK, Manager()->ShowPropertyPage(u"Focus", pWrap, FALSE, TRUE));
    CPropertyPagesView* pView = Manager()->FindPageWindow(pWrap);
    ASSERT_NE(nullptr, pView);
    const HWND hView = pView->GetSafeHwnd();
    EXPECT_EQ(static_cast<CEditContextTarget*>(pView), m_context.GetActiveTarget());
    EXPECT_EQ(hView, ::GetFocus());
    EXPECT_EQ(2, CPropertyPagesView::GetWindowCount()) << "the window and its activation";
    EXPECT_EQ(0, m_context.DoCommand(ID_EDIT_COPY)) << "the window takes no edit commands";

    CPlainTarget view;
    m_context.SetActiveTarget(&view);
    EXPECT_EQ(1, view.activations);
    EXPECT_EQ(m_main.m_hWnd, ::GetFocus());
    EXPECT_EQ(1, CPropertyPagesView::GetWindowCount());
    // Focus the view already moved elsewhere stays there.
    m_context.SetActiveTarget(pView);
    ::SetFocus(m_other.m_hWnd);
    m_context.SetActiveTarget(&view);
    EXPECT_EQ(m_other.m_hWnd, ::GetFocus());

    ::ShowWindow(hView, SW_HIDE);
    EXPECT_EQ(0, pView->IsEditTargetVisible());
    m_context.SetActiveTarget(pView);
    EXPECT_TRUE(::IsWindowVisible(hView));
    EXPECT_EQ(hView, ::GetFocus());
    EXPECT_EQ(1, pView->IsEditTargetVisible());
    EXPECT_EQ(2, CPropertyPagesView::GetWindowCount());

    ::ShowWindow(hView, SW_MINIMIZE);
    EXPECT_EQ(0, pView->IsEditTargetVisible());
    m_context.SetActiveTarget(&view);
    ::ShowWindow(hView, SW_RESTORE);
    ::SetFocus(hView);
    EXPECT_EQ(static_cast<CEditContextTarget*>(pView), m_context.GetActiveTarget()) << "restored, it takes it again";

    const int updates = g_viewUpdates;
    pView->CloseEditTarget();
    EXPECT_EQ(nullptr, Manager()->FindPageWindow(pWrap));
    EXPECT_EQ(nullptr, m_context.GetActiveTarget());
    EXPECT_EQ(updates + 1, g_viewUpdates);
    EXPECT_EQ(0, CPropertyPagesView::GetWindowCount());

    // Without its preset bar a window never takes the edit focus.
    CObjectWrap* pBare = Wrap({4}, true);
    auto* pBareView = new CPropertyPagesView();
    const RECT rc = {50, 50, 50, 50};
    ASSERT_TRUE(pBareView->Create(rc, WS_POPUPWINDOW, &m_main, FALSE));
    ASSERT_EQ(S_OK, pBareView->Init(u"Bare", pBare, nullptr));
    pBareView->ShowWindow(SW_SHOW);
    pBareView->SetFocus();
    EXPECT_EQ(0, pBareView->IsEditTargetVisible());
    EXPECT_EQ(nullptr, m_context.GetActiveTarget());
    pBareView->DestroyWindow();
}

// Activated without a click from a window that is not the application's (another top-level
// window, or none: another program), the window hands the activation to the main window;
// activated from the main window or a window it owns, or by a click, it keeps it.
TEST_F(PropertyWindowFocusTest, ActivationFromOutsideTheApplicationGoesToTheMainWindow)
{
    CObjectWrap* pWrap = Wrap({1}, true);
    ASSERT_EQ(S_OK, Manager()->ShowPropertyPage(u"Activation", pWrap, FALSE, TRUE));
    CPropertyPagesView* pView = Manager()->FindPageWindow(pWrap);
    ASSERT_NE(nullptr, pView);
    const HWND hView = pView->GetSafeHwnd();
    CWnd owned;
    ASSERT_TRUE(owned.CreateEx(0, AfxRegisterWndClass(0), u"Owned", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, m_main.m_hWnd, nullptr));

    struct Case
    {
        const char* pszWhat;
        HWND hPrevious;
        bool bByClick;
        HWND hActive;
    };
    const Case cases[] = {
        {"from another top-level window", m_other.m_hWnd, false, m_main.m_hWnd},
        {"from the main window", m_main.m_hWnd, false, hView},
        {"from a window the main window owns", owned.m_hWnd, false, hView},
        {"by a click", m_other.m_hWnd, true, hView},
    };
    for (const Case& c : cases)
    {
        ::SetActiveWindow(c.hPrevious);
        ASSERT_EQ(c.hPrevious, ::GetActiveWindow()) << c.pszWhat;
        if (c.bByClick)
        {
            HeadlessMouseInputAt(hView, WM_LBUTTONDOWN, 5, 5, 0);
            HeadlessMouseInputAt(hView, WM_LBUTTONUP, 5, 5, 0);
            HeadlessPumpMessages();
        }
        else
        {
            ::SetActiveWindow(hView);
        }
        EXPECT_EQ(c.hActive, ::GetActiveWindow()) << c.pszWhat;
    }
    // Another program had the activation: there is no window it came from.
    pView->SendMessage(WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(m_main.m_hWnd, ::GetActiveWindow());
    owned.DestroyWindow();
}

// Keys before dispatch: Tab, F4 and F6 and keys with Ctrl held go the ordinary way (to the
// accelerators); other key presses go to the window's dialog navigation, which types into the
// real page's box, and the page reporting itself changed marks the document modified.
TEST_F(PropertyWindowFocusTest, KeysGoThroughDialogNavigationIntoTheRealPage)
{
    IUnknown* pObject = nullptr;
    ASSERT_EQ(S_OK, CreatePlugInObject(CLSID_MvTestTranspose, IID_IUnknown, reinterpret_cast<void**>(&pObject)));
    CObjectWrap* pWrap = Adopt(new CObjectWrap(PlugInKind::MidiEffect, CLSID_MvTestTranspose, pObject, u"Transpose"));
    ASSERT_EQ(S_OK, Manager()->ShowPropertyPage(u"Keys", pWrap, FALSE, TRUE));
    CPropertyPagesView* pView = Manager()->FindPageWindow(pWrap);
    ASSERT_NE(nullptr, pView);
    const HWND hAmount = FindControl(pView->GetSafeHwnd(), 2001);
    ASSERT_NE(nullptr, hAmount);
    ::SetFocus(hAmount);
    HeadlessPumpMessages();

    struct Case
    {
        const char* pszWhat;
        UINT message;
        WPARAM wParam;
        bool bCtrl;
        BOOL bConsumed;
    };
    const Case cases[] = {
        {"Tab", WM_KEYDOWN, VK_TAB, false, FALSE},
        {"F4", WM_KEYDOWN, VK_F4, false, FALSE},
        {"F6", WM_KEYDOWN, VK_F6, false, FALSE},
        {"Alt+F4", WM_SYSKEYDOWN, VK_F4, false, FALSE},
        {"Ctrl+C", WM_KEYDOWN, 'C', true, FALSE},
        {"a release", WM_KEYUP, '7', false, FALSE},
        {"the dialog code query", WM_GETDLGCODE, 0, false, FALSE},
        {"Escape", WM_KEYDOWN, VK_ESCAPE, false, TRUE},
        {"7", WM_KEYDOWN, '7', false, TRUE},
    };
    for (const Case& c : cases)
    {
        if (c.bCtrl)
        {
            HeadlessKeyInput(VK_CONTROL, TRUE);
            HeadlessPumpMessages();
            ASSERT_NE(0, GetKeyState(VK_CONTROL) & 0x8000) << c.pszWhat;
        }
        MSG msg = {};
        msg.hwnd = hAmount;
        msg.message = c.message;
        msg.wParam = c.wParam;
        EXPECT_EQ(c.bConsumed, pView->PreTranslateMessage(&msg)) << c.pszWhat;
        if (c.bCtrl)
        {
            HeadlessKeyInput(VK_CONTROL, FALSE);
            HeadlessPumpMessages();
        }
    }
    const int modified = g_modified;
    HeadlessPumpMessages();
    EXPECT_EQ(u"7", Text(hAmount)) << "only the one key typed";
    EXPECT_EQ(modified + 1, g_modified) << "the page told its site it changed";
    EXPECT_EQ(pView, Manager()->FindPageWindow(pWrap)) << "Escape does not close the window";
}
} // namespace

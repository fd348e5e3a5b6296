/*
 * Drives the groove player's property page by simulated mouse and key input and compares what its
 * controls show with what the player's getters return. The fixture builds a filter, asks it for
 * its player interface, and on Open creates the page class the filter names, gives it a site and
 * the filter, and activates it in a test frame. From then on data runs both ways: control changes
 * are read back through the player, and player changes through the controls. A test sets the
 * player's starting values before Open, since the page reads them when it is shown. The last two
 * tests reach the page through the full property window and check how the help path is built.
 */
#include "AfxWin.h"
#include "CFilterWrap.h"
#include "CGroovePlayerFilter.h"
#include "CGroovePlayerPropPage.h"
#include "CPropertyPagesView.h"
#include "CommCtrl.h"
#include "GroovePlayerClassIds.h"
#include "PlayerPlugInWrap.h"
#include "Headless.h"
#include "IGroovePlayer.h"
#include "ModuleApi.h"
#include "PageSiteSupport.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The program's resource library, where the page's dialog and strings are.
void UseResourceLibrary()
{
    // The static local loads the library on the first call only; later calls just make it the
    // resource source again.
    static HMODULE s_hLibrary = LoadLibrary(u"JovResMv2.dll");
    ASSERT_NE(nullptr, s_hLibrary) << "libJovResMv2.so is built beside the test";
    AfxSetResourceHandle(s_hLibrary);
}

class GroovePlayerPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The resources must be in place before a dialog is made, and the installed class before
        // Open asks COM for the page.
        UseResourceLibrary();
        CoInitialize(nullptr);
        CGroovePlayerFilter::InstallEngineCreator();
        HRESULT hr = S_OK;
        CUnknown* pUnk = CGroovePlayerFilter::CreateInstance(nullptr, &hr);
        ASSERT_EQ(S_OK, hr);
        // A new CUnknown starts with a reference count of zero, so this takes the reference that
        // TearDown gives back through filter.
        pUnk->NonDelegatingAddRef();
        // The cast goes down to CBaseFilter first and then up to the interface, so that the
        // compiler adjusts the pointer at both steps.
        filter = static_cast<IBaseFilter*>(static_cast<CBaseFilter*>(pUnk));
        ASSERT_EQ(S_OK, filter->QueryInterface(IID_IGroovePlayer, reinterpret_cast<void**>(&player)));
    }
    void TearDown() override
    {
        // The page goes first, while the filter it was given, its class and COM are all still
        // there. The rest undoes SetUp in reverse.
        Close();
        if (player != nullptr)
            player->Release();
        if (filter != nullptr)
            filter->Release();
        CGroovePlayerFilter::InstallEngineCreator(FALSE);
        CoUninitialize();
    }
    // Makes the page the filter names, as a property window does, and shows it for the filter.
    void Open()
    {
        ISpecifyPropertyPages* pages = nullptr;
        ASSERT_EQ(S_OK, filter->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&pages)));
        // GetPages fills the structure with an array in task memory that the caller owns. The
        // class id is copied out before that array is freed.
        CAUUID ids{};
        ASSERT_EQ(S_OK, pages->GetPages(&ids));
        pages->Release();
        ASSERT_EQ(1u, ids.cElems);
        const CLSID clsid = ids.pElems[0];
        CoTaskMemFree(ids.pElems);
        ASSERT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, reinterpret_cast<void**>(&page)));
        // The order matters to a property page: it needs its site and its object before Activate
        // builds the dialog that shows them.
        ASSERT_EQ(S_OK, page->SetPageSite(&site));
        IUnknown* object = filter;
        ASSERT_EQ(S_OK, page->SetObjects(1, &object));
        HWND frame = site.CreateFrame(520, 300);
        RECT rc{0, 0, 500, 260};
        ASSERT_EQ(S_OK, page->Activate(frame, &rc, FALSE));
        // IPropertyPage hands out no window handle, so the dialog is found as the frame's first
        // child.
        dialog = GetWindow(frame, GW_CHILD);
        ASSERT_NE(nullptr, dialog);
        HeadlessPumpMessages();
    }
    void Close()
    {
        // A test may close the page itself and TearDown then closes again; the null page makes the
        // second call do nothing. It also covers tests that do not call Open.
        if (page == nullptr)
            return;
        // Undoes Open backwards. The dialog handle is not reset, so Item and Click are for use
        // between Open and Close.
        page->Deactivate();
        page->SetObjects(0, nullptr);
        page->SetPageSite(nullptr);
        page->Release();
        page = nullptr;
    }
    HWND Item(UINT id) { return GetDlgItem(dialog, static_cast<int>(id)); }
    void Click(HWND hwnd, int x = 4, int y = 4)
    {
        HeadlessMouseInputAt(hwnd, WM_LBUTTONDOWN, x, y, 0);
        HeadlessMouseInputAt(hwnd, WM_LBUTTONUP, x, y, 0);
        HeadlessPumpMessages();
    }
    // No window is named here: the key goes to whatever has the focus, so callers set the focus
    // first.
    void Key(UINT vk)
    {
        HeadlessKeyInput(vk, TRUE);
        HeadlessKeyInput(vk, FALSE);
        HeadlessPumpMessages();
    }
    INT32 Get(HRESULT (IGroovePlayer::*get)(INT32*))
    {
        // Starting from -1, which no test expects, shows up a getter that succeeds without writing
        // its result.
        INT32 value = -1;
        EXPECT_EQ(S_OK, (player->*get)(&value));
        return value;
    }
    float Volume()
    {
        float volume = -1.0f;
        EXPECT_EQ(S_OK, player->GetVolume(&volume));
        return volume;
    }

    // The fixture owns one reference to each of filter, player and page.
    IBaseFilter* filter = nullptr;
    IGroovePlayer* player = nullptr;
    CTestPageSite site;
    IPropertyPage* page = nullptr;
    HWND dialog = nullptr;
};

// The control of the given id and class at any depth under the window (the window's own
// controls use the same small ids).
HWND FindControl(HWND parent, UINT id, const std::u16string& className)
{
    // Searches depth first: each child is tested before its own children, and those before the
    // next sibling. The class name must match exactly, including case.
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
    {
        WCHAR name[64] = {};
        GetClassName(child, name, 64);
        if (GetDlgCtrlID(child) == static_cast<int>(id) && className == name)
            return child;
        if (HWND found = FindControl(child, id, className))
            return found;
    }
    return nullptr;
}

using Getter = HRESULT (IGroovePlayer::*)(INT32*);
using Setter = HRESULT (IGroovePlayer::*)(INT32);
} // namespace

TEST_F(GroovePlayerPageTest, ThePageShowsThePlayersSettingsAndHandsEveryChangeToThePlayer)
{
    // Settings as the main bus's metronome has them, but for the second beat's tone.
    struct Setting
    {
        UINT id;
        Setter set;
        Getter get;
        INT32 value;
    };
    // The values alternate between 1 and 0, so a page that showed all boxes alike would fail.
    const Setting switches[] = {
        {IDC_GP_METRONOME, &IGroovePlayer::SetMetronomeEnabled, &IGroovePlayer::GetMetronomeEnabled, 1},
        {IDC_GP_PLAY_CLIPS, &IGroovePlayer::SetPlayClips, &IGroovePlayer::GetPlayClips, 0},
        {IDC_GP_PREVIEW, &IGroovePlayer::SetPreviewEnabled, &IGroovePlayer::GetPreviewEnabled, 1},
        {IDC_GP_FIRST_TONE, &IGroovePlayer::SetFirstBeatTone, &IGroovePlayer::GetFirstBeatTone, 0},
        {IDC_GP_OTHER_TONE, &IGroovePlayer::SetOtherBeatTone, &IGroovePlayer::GetOtherBeatTone, 1},
    };
    // All five values differ, so an edit wired to the wrong setting is noticed.
    const Setting numbers[] = {
        {IDC_GP_FIRST_PITCH, &IGroovePlayer::SetFirstPitch, &IGroovePlayer::GetFirstPitch, 96},
        {IDC_GP_FIRST_VELOCITY, &IGroovePlayer::SetFirstVelocity, &IGroovePlayer::GetFirstVelocity, 100},
        {IDC_GP_OTHER_PITCH, &IGroovePlayer::SetOtherPitch, &IGroovePlayer::GetOtherPitch, 92},
        {IDC_GP_OTHER_VELOCITY, &IGroovePlayer::SetOtherVelocity, &IGroovePlayer::GetOtherVelocity, 80},
        {IDC_GP_TONE_DURATION, &IGroovePlayer::SetToneDuration, &IGroovePlayer::GetToneDuration, 60},
    };
    for (const Setting& s : switches)
        ASSERT_EQ(S_OK, (player->*s.set)(s.value));
    for (const Setting& s : numbers)
        ASSERT_EQ(S_OK, (player->*s.set)(s.value));
    // The slider works in per cent of the volume: 0.5 is position 50, and the upper limit of 2 is
    // position 200.
    ASSERT_EQ(S_OK, player->SetVolume(0.5f));
    Open();

    PROPPAGEINFO info{};
    ASSERT_EQ(S_OK, page->GetPageInfo(&info));
    EXPECT_EQ(std::u16string(u"GroovePlayer Properties"), std::u16string(info.pszTitle));
    CoTaskMemFree(info.pszTitle);

    // The controls show the player's settings.
    EXPECT_EQ(50, SendMessage(Item(IDC_GP_VOLUME), TBM_GETPOS, 0, 0));
    for (const Setting& s : switches)
        EXPECT_EQ(s.value != 0 ? BST_CHECKED : BST_UNCHECKED, IsDlgButtonChecked(dialog, static_cast<int>(s.id))) << s.id;
    for (const Setting& s : numbers)
    {
        // Decimal digits are plain ASCII, so copying them char by char gives the right UTF-16
        // text.
        const std::string digits = std::to_string(s.value);
        EXPECT_EQ(std::u16string(digits.begin(), digits.end()), TextOf(Item(s.id))) << s.id;
    }

    // Every switch clicked turns the player's setting over at once.
    for (const Setting& s : switches)
    {
        Click(Item(s.id));
        EXPECT_EQ(s.value != 0 ? 0 : 1, Get(s.get)) << s.id;
    }

    // The slider: a step to the right is one per cent more, End is the greatest volume (2).
    SetFocus(Item(IDC_GP_VOLUME));
    // From position 50 one step gives 51, which is a volume of 0.51.
    Key(VK_RIGHT);
    EXPECT_FLOAT_EQ(0.51f, Volume());
    Key(VK_END);
    EXPECT_FLOAT_EQ(2.0f, Volume());

    // A number typed into an edit reaches the player as it is typed, held to its range; the edit
    // shows the player's value again when it loses the focus.
    HWND pitch = Item(IDC_GP_FIRST_PITCH);
    SetFocus(pitch);
    // With the whole text selected the first digit replaces the old 96, so the edit goes through
    // 1, 13 and 130.
    SendMessage(pitch, EM_SETSEL, 0, -1);
    for (UINT vk : {UINT('1'), UINT('3'), UINT('0')})
        Key(vk);
    // The player holds 127 while the edit still reads 130: the page does not rewrite the text
    // under the user's typing.
    EXPECT_EQ(127, Get(&IGroovePlayer::GetFirstPitch));
    EXPECT_EQ(u"130", TextOf(pitch));
    SetFocus(Item(IDC_GP_VOLUME));
    HeadlessPumpMessages();
    EXPECT_EQ(u"127", TextOf(pitch));
    SetWindowText(Item(IDC_GP_TONE_DURATION), u"240");
    LONG ticks = 0;
    EXPECT_EQ(S_OK, player->GetToneDuration(&ticks));
    EXPECT_EQ(240, ticks);
    // An empty edit holds no number, so the player keeps its earlier 80 and is not set to 0.
    SetWindowText(Item(IDC_GP_OTHER_VELOCITY), u"");
    EXPECT_EQ(80, Get(&IGroovePlayer::GetOtherVelocity));

    // Nothing waits for Apply: the page never turns dirty.
    EXPECT_EQ(S_FALSE, page->IsPageDirty());
    EXPECT_EQ(0, site.statusChanges);

    // Objects given again while the page shows: the controls follow the player.
    ASSERT_EQ(S_OK, player->SetOtherPitch(60));
    // These two changes go straight to the player, past the page, so the controls can only learn
    // of them through SetObjects.
    ASSERT_EQ(S_OK, player->SetVolume(0.25f));
    IUnknown* object = filter;
    ASSERT_EQ(S_OK, page->SetObjects(1, &object));
    EXPECT_EQ(u"60", TextOf(Item(IDC_GP_OTHER_PITCH)));
    EXPECT_EQ(25, SendMessage(Item(IDC_GP_VOLUME), TBM_GETPOS, 0, 0));

    // A click into the page, away from its controls, gives the volume slider the focus.
    SetFocus(Item(IDC_GP_FIRST_VELOCITY));
    HeadlessPumpMessages();
    // The focus was moved to an edit first, so the check below proves that the click moved it. The
    // point lies near the lower left corner of the 500 by 260 page.
    Click(dialog, 2, 250);
    EXPECT_EQ(Item(IDC_GP_VOLUME), GetFocus());
}

TEST_F(GroovePlayerPageTest, ThePageExistsOnlyWhileTheProgramServesItAndGoesWithItsLastReference)
{
    Open();
    // Without an object the page lets go of the player and changes nothing.
    const INT32 enabled = Get(&IGroovePlayer::GetMetronomeEnabled);
    ASSERT_EQ(S_OK, page->SetObjects(0, nullptr));
    Click(Item(IDC_GP_METRONOME));
    EXPECT_EQ(enabled, Get(&IGroovePlayer::GetMetronomeEnabled));
    Close();

    CGroovePlayerFilter::InstallEngineCreator(FALSE);
    IPropertyPage* none = nullptr;
    EXPECT_EQ(REGDB_E_CLASSNOTREG,
              CoCreateInstance(CLSID_GroovePlayerPropPage, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, reinterpret_cast<void**>(&none)));
    EXPECT_EQ(nullptr, none);
    // Installed twice, removed once: no class object is left behind.
    CGroovePlayerFilter::InstallEngineCreator();
    // Installing is not counted: one removal undoes both calls. TearDown then removes once more,
    // so removing an absent class must be harmless too.
    CGroovePlayerFilter::InstallEngineCreator();
    CGroovePlayerFilter::InstallEngineCreator(FALSE);
    EXPECT_EQ(REGDB_E_CLASSNOTREG,
              CoCreateInstance(CLSID_GroovePlayerPropPage, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, reinterpret_cast<void**>(&none)));
}

TEST_F(GroovePlayerPageTest, ThePropertyWindowOfTheFilterShowsThePage)
{
    ASSERT_EQ(S_OK, player->SetVolume(1.5f));
    // The view gets a pointer to this local object, which stays alive until after the view's
    // window is destroyed.
    CPlayerPlugInWrap wrap(filter);
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), u"Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr));
    auto* pView = new CPropertyPagesView();
    // An empty rectangle: it gives a place but no size.
    const RECT rc = {20, 20, 20, 20};
    ASSERT_TRUE(pView->Create(rc, WS_POPUPWINDOW, &owner, FALSE));
    ASSERT_EQ(S_OK, pView->Init(u"GroovePlayer", &wrap, nullptr));
    pView->ShowWindow(SW_SHOW);
    HeadlessPumpMessages();
    HWND volume = FindControl(pView->m_hWnd, IDC_GP_VOLUME, TRACKBAR_CLASS);
    ASSERT_NE(nullptr, volume);
    EXPECT_EQ(150, SendMessage(volume, TBM_GETPOS, 0, 0));
    // The popup goes before its owner, because destroying an owner window takes its owned windows
    // with it.
    pView->DestroyWindow();
    HeadlessPumpMessages();
    owner.DestroyWindow();
}

TEST(GroovePlayerPageHelp, TheHelpFileIsOpenedInTheFolderTheFrameGives)
{
    // There is no fixture here, as the path needs neither COM nor a filter. The cases show that a
    // missing backslash is added, an existing one is not doubled, and an empty folder gives an
    // empty path instead of a bare file name.
    UseResourceLibrary();
    const struct
    {
        const char16_t* folder;
        const char16_t* path;
    } cases[] = {
        {u"C:\\Program Files\\Morvane\\Help", u"C:\\Program Files\\Morvane\\Help\\GroovePlayer.htm"},
        {u"C:\\Program Files\\Morvane\\Help\\", u"C:\\Program Files\\Morvane\\Help\\GroovePlayer.htm"},
        {u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::u16string(c.path), CGroovePlayerPropPage::HelpFilePath(c.folder));
}

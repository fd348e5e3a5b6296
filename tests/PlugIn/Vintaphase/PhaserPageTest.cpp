/*
 * Runs the phaser's property page as a host would: the module is registered, filter and page are
 * created through COM, and the page is activated inside a headless frame window. Simulated mouse
 * messages go to the knobs and the button, and the tests then read the parameters, the display
 * texts, single pixels and the captures counted by the callback. Changes made directly on the
 * filter reach an open page through its timer, so the tests send WM_TIMER themselves instead of
 * waiting for it.
 */
#include "FakeNivoHost.h"
#include "Headless.h"
#include "INivoSoftSynth.h"
#include "MediaParams.h"
#include "ModuleTestSupport.h"
#include "PageSiteSupport.h"
#include "ReferencePicture.h"
#include "VintaphaseClassIds.h"

#include <filesystem>

namespace
{
// The host's side of automation: counts the captures a page reports.
class CCaptureLog : public IMediaParamsUICallback
{
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMediaParamsUICallback))
        {
            *ppv = static_cast<IMediaParamsUICallback*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are constants because the log is a member of the fixture and is never deleted
    // through its interface; QueryInterface therefore adds no reference either.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT ParamsBeginCapture(DWORD*, DWORD) override
    {
        ++begins;
        return S_OK;
    }
    HRESULT ParamsChanged(DWORD*, DWORD, MP_DATA*) override
    {
        ++changes;
        return S_OK;
    }
    HRESULT ParamsEndCapture(DWORD*, DWORD) override
    {
        ++ends;
        return S_OK;
    }
    int begins = 0, changes = 0, ends = 0;
};

class PhaserPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CoInitialize(nullptr);
        module = new CTestModule(u"Vintaphase");
        ASSERT_TRUE(module->Loaded());
        ASSERT_EQ(module->Register(), S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_Vintaphase, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&filter)), S_OK);
        ASSERT_EQ(filter->QueryInterface(IID_IMediaParams, reinterpret_cast<void**>(&params)), S_OK);
        IMediaParamsSetUICallback* set = nullptr;
        ASSERT_EQ(filter->QueryInterface(IID_IMediaParamsSetUICallback, reinterpret_cast<void**>(&set)), S_OK);
        // The log must outlive the filter that reports to it. As a fixture member it is destroyed
        // only after TearDown has released the filter.
        set->SetUICallback(&captures);
        set->Release();
    }
    // Follows the order of the property page protocol: site, then objects, then activation.
    // Parameters set before this call appear in the first display texts, while later ones need a
    // timer message.
    void Open()
    {
        ASSERT_EQ(CoCreateInstance(CLSID_PhaserPropPage, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, reinterpret_cast<void**>(&page)), S_OK);
        page->SetPageSite(&site);
        ASSERT_EQ(page->SetObjects(1, &filter), S_OK);
        HWND frame = site.CreateFrame();
        RECT rc{0, 0, 600, 100};
        ASSERT_EQ(page->Activate(frame, &rc, FALSE), S_OK);
        // The page's dialog is the first child of the frame, and the knobs and displays are looked
        // up in it.
        dialog = GetWindow(frame, GW_CHILD);
        ASSERT_NE(dialog, nullptr);
        HeadlessPumpMessages();
    }
    void TearDown() override
    {
        if (page != nullptr)
        {
            // Takes the page down in the reverse order of Open, before the test gives up its own
            // references to the filter.
            page->Deactivate();
            page->SetObjects(0, nullptr);
            page->SetPageSite(nullptr);
            page->Release();
        }
        params->Release();
        filter->Release();
        // Serves as a leak check for every test: S_OK requires that no object of the module is
        // still alive. It has to come after the last Release and before the module is deleted.
        EXPECT_EQ(module->CanUnloadNow(), S_OK);
        module->Unregister();
        delete module;
        CoUninitialize();
    }
    // Control ids are 3000 for knobs and 4000 for displays plus the parameter index, so one number
    // serves for knob, text and parameter.
    HWND Knob(int i) { return GetDlgItem(dialog, 3000 + i); }
    HWND Display(int i) { return GetDlgItem(dialog, 4000 + i); }
    float Param(DWORD i)
    {
        // Starts at -1, so that a failed GetParam shows up as a value outside 0 to 1.
        float v = -1;
        params->GetParam(i, &v);
        return v;
    }
    // Presses a knob, moves the pointer up by dy pixels in steps and lets go.
    void Drag(HWND knob, int dy, bool release = true, int x = 17)
    {
        HeadlessMouseInputAt(knob, WM_LBUTTONDOWN, x, 15, 0);
        HeadlessPumpMessages();
        // Three moves instead of one, each pumped before the next, to show that a longer drag
        // stays one capture. With dy = 20 the pointer goes from y = 15 to 9, 2 and -5; it leaves
        // the knob at the top, and the knob must keep following it.
        for (int step = 1; step <= 3; ++step)
        {
            HeadlessMouseInputAt(knob, WM_MOUSEMOVE, x, 15 - dy * step / 3, 0);
            HeadlessPumpMessages();
        }
        if (release)
            HeadlessMouseInputAt(knob, WM_LBUTTONUP, x, 15 - dy, 0);
        HeadlessPumpMessages();
    }

    CTestModule* module = nullptr;
    IUnknown* filter = nullptr;
    IMediaParams* params = nullptr;
    CCaptureLog captures;
    CTestPageSite site;
    IPropertyPage* page = nullptr;
    HWND dialog = nullptr;
};
} // namespace

TEST_F(PhaserPageTest, DraggingAKnobThirtyPixelsUpIsOneCapture)
{
    ASSERT_EQ(Param(3), 0.4f);
    Open();
    Drag(Knob(3), 30);
    // One pixel is worth 0.01, so 0.40 and 30 pixels make 0.70, shown as 70.
    EXPECT_FLOAT_EQ(Param(3), 0.70f);
    EXPECT_EQ(captures.begins, 1);
    EXPECT_EQ(captures.ends, 1);
    EXPECT_EQ(TextOf(Display(3)), u"70");
    // The knob shows frame 44 of its strip (the strip's marker pixel: red = 4 x frame).
    EXPECT_EQ(GetRValue(HeadlessGetPixel(Knob(3), 0, 0)), 4 * 44);
    // Further up than 100 stays at 100 (pressed elsewhere on the knob: no double click).
    Drag(Knob(3), 60, true, 4);
    // 0.70 and 60 pixels would make 1.30; the value stops at the upper end.
    EXPECT_FLOAT_EQ(Param(3), 1.0f);
    const std::string png = PicturePath("vintaphase_page");
    ASSERT_EQ(HeadlessSaveWindowPng(GetParent(dialog), png.c_str()), S_OK);
    EXPECT_GT(std::filesystem::file_size(png), 1000u);
}

TEST_F(PhaserPageTest, ADoubleClickAppliesTheDefaultAsOneCapture)
{
    Open();
    params->SetParam(2, 0.9f);
    // Lets the page pick up the 0.9 set behind its back before the double click.
    SendMessage(dialog, WM_TIMER, 0, 0);
    // The test looks at the difference, so that only captures caused by the double click count.
    // Equal begins and ends show that none is left open.
    const int before = captures.begins;
    HeadlessMouseInputAt(Knob(2), WM_LBUTTONDBLCLK, 10, 10, 0);
    HeadlessPumpMessages();
    EXPECT_FLOAT_EQ(Param(2), 0.3f);
    EXPECT_EQ(captures.begins - before, 1);
    EXPECT_EQ(captures.ends, captures.begins);
    EXPECT_EQ(TextOf(Display(2)), u"0.38");
}

TEST_F(PhaserPageTest, DisplaysShowTheirValues)
{
    params->SetParam(7, 0.5f);
    params->SetParam(5, 0.0f);
    Open();
    EXPECT_EQ(TextOf(Display(7)), u"25");
    EXPECT_EQ(TextOf(Display(5)), u"750");
    EXPECT_EQ(TextOf(Display(0)), u"QUADRA");
    EXPECT_EQ(TextOf(Display(4)), u"SIN ^ 3");
    params->SetParam(5, 1.0f);
    SendMessage(dialog, WM_TIMER, 0, 0);
    EXPECT_EQ(TextOf(Display(5)), u"2000");
}

TEST_F(PhaserPageTest, SyncWithoutTempoIsNotAvailableAndSaysSoOncePerGesture)
{
    Open();
    EXPECT_EQ(TextOf(Display(1)), u"N/A");
    // Leaves a known text as the last message box. If it is still there after the drag, the page
    // has shown no box of its own in the meantime.
    MessageBox(nullptr, u"marker", u"test", MB_OK);
    Drag(Knob(1), 20, false);
    const WCHAR* text = nullptr;
    const WCHAR* caption = nullptr;
    UINT type = 0;
    HeadlessLastMessageBox(&text, &caption, &type);
    EXPECT_EQ(std::u16string(text), u"marker"); // nothing while the knob turns
    // Releases the button where the drag stopped, 20 pixels above y = 15. Only now may the message
    // appear.
    HeadlessMouseInputAt(Knob(1), WM_LBUTTONUP, 17, -5, 0);
    HeadlessPumpMessages();
    HeadlessLastMessageBox(&text, &caption, &type);
    EXPECT_EQ(std::u16string(caption), u"Vintaphase");
    EXPECT_NE(std::u16string(text).find(u"Tempo Sync is not available"), std::u16string::npos);
    EXPECT_EQ(type & MB_ICONEXCLAMATION, static_cast<UINT>(MB_ICONEXCLAMATION));
    // The 20 pixels would otherwise have raised the value from 0.2 to 0.4.
    EXPECT_FLOAT_EQ(Param(1), 0.2f); // unchanged
}

TEST_F(PhaserPageTest, SyncTextsWithTempoSync)
{
    INivoSoftSynth* synth = nullptr;
    ASSERT_EQ(filter->QueryInterface(IID_INivoSoftSynth, reinterpret_cast<void**>(&synth)), S_OK);
    CFakeNivoHost host(true, false);
    host.AddRef();
    ASSERT_EQ(synth->Connect(host.Unknown()), S_OK);
    Open();
    EXPECT_EQ(TextOf(Display(1)), u"8 ");
    params->SetParam(1, 0.7f);
    SendMessage(dialog, WM_TIMER, 0, 0);
    EXPECT_EQ(TextOf(Display(1)), u"1/2 T");
    // The host is a local of this test and is gone before TearDown runs, so the synth must
    // disconnect from it here. The page is deactivated first, while tempo sync is still available.
    page->Deactivate();
    synth->Disconnect();
    synth->Release();
}

TEST_F(PhaserPageTest, ThePowerButtonTurnsThePhaserOff)
{
    Open();
    HWND button = GetDlgItem(dialog, 6);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(HeadlessGetPixel(button, 0, 0), RGB(0x20, 0xE0, 0x40)); // on: image 211
    HeadlessMouseInputAt(button, WM_LBUTTONDOWN, 10, 10, 0);
    HeadlessPumpMessages();
    HeadlessMouseInputAt(button, WM_LBUTTONUP, 10, 10, 0);
    HeadlessPumpMessages();
    // The parameter is read after press and release together, since a click needs both.
    EXPECT_EQ(Param(8), 0.0f);
    EXPECT_EQ(HeadlessGetPixel(button, 0, 0), RGB(0x60, 0x18, 0x18)); // off: image 209
}

// The audio options dialog over a fake engine with a WDM and a DirectSound device: the lists it
// fills, the rates it offers for the chosen channels, OK storing the settings and switching the
// channel, Cancel storing nothing, and the restart message of a new ReWire output count.

#include "AppMessageBox.h"
#include "CAppConfig.h"
#include "COptionsAudioDlg.h"
#include "DialogLabels.h"
#include "Headless.h"
#include "ReferencePicture.h"
#include "SyntheticInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
DWORD Caps(std::initializer_list<int> rates, DWORD dwGroup)
{
    DWORD dw = 0;
    for (int i : rates)
        dw |= dwGroup << (4 * i);
    return dw;
}

struct FakeChannel
{
    GUID id;
    const WCHAR* name;
    unsigned caps;
};

class CFakeDevice : public IAudioDevice
{
public:
    CFakeDevice(std::vector<FakeChannel> outs, std::vector<FakeChannel> ins) : m_outs(std::move(outs)), m_ins(std::move(ins)) {}
    HRESULT EnumDevices(IEnumAudioDeviceCallback* pList, int isInput) override
    {
        for (const FakeChannel& c : isInput ? m_ins : m_outs)
            pList->AddDevice(&c.id, c.name, c.caps, u"card", nullptr);
        return S_OK;
    }
    HRESULT Initialize() override { return S_OK; }
    HRESULT Shutdown(int) override { return S_OK; }
    HRESULT SetWindow(HWND) override { return S_OK; }
    HRESULT Open(int, int, int) override { return E_FAIL; }
    HRESULT SetSampleMode(int) override { return S_OK; }
    HRESULT Close() override { return S_OK; }
    HRESULT GetBufferSize(int*) override { return E_POINTER; }
    HRESULT Start() override { return S_OK; }
    HRESULT Stop() override { return S_OK; }
    HRESULT Pause() override { return S_FALSE; }
    HRESULT Resume() override { return S_FALSE; }
    const WAVEFORMATEX* GetFormat() override { return nullptr; }
    HRESULT GetDeviceInfo(GUID* pId, CString* pName, int isInput, unsigned*, DeviceProfile*) override
    {
        const int n = m_selected[isInput ? 1 : 0];
        const std::vector<FakeChannel>& list = isInput ? m_ins : m_outs;
        if (isInput && n < 0)  // the placeholder
        {
            if (pId)
                *pId = *GetNoDeviceGuid();
            if (pName)
                *pName = GetNoDeviceName();
            return S_OK;
        }
        if (n < 0 || n >= static_cast<int>(list.size()))
            return S_FALSE;
        if (pId)
            *pId = list[n].id;
        if (pName)
            *pName = list[n].name;
        return S_OK;
    }
    HRESULT SetDeviceName(const GUID*, LPCWSTR pszName, int isInput) override
    {
        m_set.push_back(CString(pszName));
        const std::vector<FakeChannel>& list = isInput ? m_ins : m_outs;
        for (size_t i = 0; i < list.size(); ++i)
            if (CString(list[i].name) == CString(pszName))
                m_selected[isInput ? 1 : 0] = static_cast<int>(i);
        return S_OK;
    }
    HRESULT GetErrors(std::vector<int>*, std::vector<CString>*) override { return S_OK; }
    BOOL HasNoErrors() override { return TRUE; }
    BOOL IsInputSelected() override { return FALSE; }

    std::vector<FakeChannel> m_outs, m_ins;
    int m_selected[2] = {0, -1};
    std::vector<CString> m_set;
};

class CFakeEngine : public IAudioOptionsEngine
{
public:
    IAudioDevice* GetDevice(int nModel) override { return nModel == kDriverWdm ? &m_wdm : nModel == kDriverDirectSound ? &m_ds : nullptr; }
    IAudioDevice* GetActiveDevice() override { return m_pActive; }
    HRESULT SelectAudioDevice() override
    {
        m_pActive = GetDevice(GetAppConfig()->GetDriverType());
        ++m_nSelects;
        return S_OK;
    }
    HRESULT ReportDeviceFailure(IAudioDevice*, BOOL, BOOL) override { ++m_nReports; return S_OK; }
    HRESULT RunWdmProfiling(BOOL) override { return S_FALSE; }
    HRESULT RequestReset() override { ++m_nResets; return S_OK; }
    BOOL GetProjectFormat(LONG* plBits, LONG* plRate) override
    {
        *plBits = 24;
        *plRate = 48000;
        return TRUE;
    }
    HRESULT OpenAsioControlPanel(const AudioDeviceRecord&) override { return E_NOTIMPL; }
    void UnloadAsioDriver() override {}

    // The WDM card: 44100/48000 at 16 bits, and a second pair that also has 96000 in 32-bit
    // containers; the DirectSound card: everything at 16 bits.
    CFakeDevice m_wdm{{{{}, u"Out 1/2", Caps({2, 3}, 0x1)}, {{}, u"Out 3/4", Caps({2, 3}, 0x1) | Caps({5}, 0x4)}}, {}};
    CFakeDevice m_ds{{{{1, 2, 3, {}}, u"Speakers", Caps({0, 1, 2, 3, 4, 5}, 0x1)}}, {}};
    IAudioDevice* m_pActive = &m_wdm;
    int m_nSelects = 0, m_nReports = 0, m_nResets = 0;
};

// The WDM card's outputs: one card reached two ways, named at length, the names apart only at
// their ends.
void GiveLongNames(CFakeEngine& engine)
{
    engine.m_wdm.m_outs = {{{}, u"HDA Intel PCH, ALC892 Analog Surround Speakers (hw:CARD=PCH,DEV=0)", Caps({2}, 0x1)},
                           {{}, u"HDA Intel PCH, ALC892 Analog Surround Speakers (plughw:CARD=PCH,DEV=0)", Caps({2}, 0x1)}};
}

// The button pressed and released as a click does, at once.
void ClickItem(SyntheticInput&, HWND hCtrl)
{
    ::SendMessage(hCtrl, BM_CLICK, 0, 0);
}

// The number of distinct colours shown in a part of a control (its client coordinates): a
// control drawn there shows several, one covered by a blank box or a filled frame shows one.
size_t ColoursIn(HWND hCtrl, const RECT& rc)
{
    std::vector<COLORREF> seen;
    for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x)
        {
            const COLORREF c = HeadlessGetPixel(hCtrl, x, y);
            if (std::find(seen.begin(), seen.end(), c) == seen.end())
                seen.push_back(c);
        }
    return seen.size();
}

CString TextOf(HWND h)
{
    WCHAR text[256] = {};
    ::GetWindowText(h, text, 256);
    return CString(text);
}

class AudioOptionsDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CAppConfig* p = GetAppConfig();
        p->SetSampleRate(96000);
        p->SetBitDepth(16);
        p->Set24BitMode(0);
        p->SetBufferMsec(20);
        p->SetDriverType(kDriverWdm);
        p->SetDefaultBitDepth(16);
        m_nRewire = p->GetRewireChannelLimit();
    }
    void TearDown() override { HeadlessSetMonitors(nullptr, 0); }
    LONG m_nRewire = 0;
};
}  // namespace

TEST_F(AudioOptionsDialog, OffersWhatTheChannelsSupportAndOKStoresTheChoice)
{
    CFakeEngine engine;
    COptionsAudioDlg dlg(&engine);
    SyntheticInput input;
    input.Do([&] {
        HWND h = dlg.m_hWnd;
        ASSERT_EQ(2, ::SendDlgItemMessage(h, COptionsAudioDlg::IDC_DEVICE, CB_GETCOUNT, 0, 0));
        EXPECT_EQ(0, ::SendDlgItemMessage(h, COptionsAudioDlg::IDC_DEVICE, CB_GETCURSEL, 0, 0));
        EXPECT_EQ(CString(u"24 bit / 48 KHz"), TextOf(::GetDlgItem(h, COptionsAudioDlg::IDC_PROJECT_TEXT)));
        // Only 44100 and 48000 are offered, and the stored 96000 moved to 44100.
        for (int i = 0; i < COptionsAudioDlg::kRateCount; ++i)
            EXPECT_EQ(i == 2 || i == 3, !!::IsWindowEnabled(::GetDlgItem(h, COptionsAudioDlg::kRateButtons[i]))) << i;
        EXPECT_EQ(BST_CHECKED, ::IsDlgButtonChecked(h, COptionsAudioDlg::kRateButtons[2]));
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(h, COptionsAudioDlg::IDC_DEPTH_24)));
        EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(h, COptionsAudioDlg::IDC_ASIO)));
        // The input list holds only "None".
        EXPECT_EQ(1, ::SendDlgItemMessage(h, COptionsAudioDlg::IDC_INPUT, CB_GETCOUNT, 0, 0));
        // The second pair: 96000 becomes possible, with 24 bits in 32-bit containers only.
        ::SendDlgItemMessage(h, COptionsAudioDlg::IDC_OUTPUT, CB_SETCURSEL, 1, 0);
        ::SendMessage(h, WM_COMMAND, MAKEWPARAM(COptionsAudioDlg::IDC_OUTPUT, CBN_SELCHANGE),
                      reinterpret_cast<LPARAM>(::GetDlgItem(h, COptionsAudioDlg::IDC_OUTPUT)));
        EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(h, COptionsAudioDlg::kRateButtons[5])));
        ClickItem(input, ::GetDlgItem(h, COptionsAudioDlg::kRateButtons[5]));
        input.After(10).Do([&, h] {
            EXPECT_EQ(BST_CHECKED, ::IsDlgButtonChecked(h, COptionsAudioDlg::kRateButtons[5]));
            EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(h, COptionsAudioDlg::IDC_DEPTH_16)));
            EXPECT_EQ(BST_CHECKED, ::IsDlgButtonChecked(h, COptionsAudioDlg::IDC_DEPTH_24));
            HWND hJustify = ::GetDlgItem(h, COptionsAudioDlg::IDC_JUSTIFY);
            ASSERT_EQ(2, ::SendMessage(hJustify, CB_GETCOUNT, 0, 0));  // "24-LSB", "24-MSB"; no "Normal"
            ::SendMessage(hJustify, CB_SETCURSEL, 1, 0);
            ClickItem(input, ::GetDlgItem(h, COptionsAudioDlg::IDC_FILE_24));
            ClickItem(input, ::GetDlgItem(h, IDOK));
        });
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    EXPECT_EQ(0, input.Stalls());
    CAppConfig* p = GetAppConfig();
    EXPECT_EQ(96000, p->GetSampleRate());
    EXPECT_EQ(24, p->GetBitDepth());
    EXPECT_EQ(COptionsAudioDlg::kJustify24Msb, p->Get24BitMode());
    EXPECT_EQ(24, p->GetDefaultBitDepth());
    EXPECT_EQ(20, p->GetBufferMsec());
    ASSERT_EQ(1u, engine.m_wdm.m_set.size());  // only the output changed
    EXPECT_EQ(CString(u"Out 3/4"), engine.m_wdm.m_set[0]);
    EXPECT_EQ(1, engine.m_nResets);
}

TEST_F(AudioOptionsDialog, AnotherDriverModelSwitchesTheDeviceAndCancelStoresNothing)
{
    CFakeEngine engine;
    {
        COptionsAudioDlg dlg(&engine);
        SyntheticInput input;
        input.Do([&] {
            HWND h = dlg.m_hWnd;
            ::SendDlgItemMessage(h, COptionsAudioDlg::IDC_DEVICE, CB_SETCURSEL, 1, 0);
            ::SendMessage(h, WM_COMMAND, MAKEWPARAM(COptionsAudioDlg::IDC_DEVICE, CBN_SELCHANGE),
                          reinterpret_cast<LPARAM>(::GetDlgItem(h, COptionsAudioDlg::IDC_DEVICE)));
            ClickItem(input, ::GetDlgItem(h, COptionsAudioDlg::kRateButtons[0]));
            ClickItem(input, ::GetDlgItem(h, IDCANCEL));
        });
        EXPECT_EQ(IDCANCEL, dlg.DoModal());
    }
    EXPECT_EQ(96000, GetAppConfig()->GetSampleRate());
    EXPECT_EQ(0, engine.m_nResets);
    EXPECT_TRUE(engine.m_wdm.m_set.empty());

    COptionsAudioDlg dlg(&engine);
    SyntheticInput input;
    input.Do([&] {
        HWND h = dlg.m_hWnd;
        ::SendDlgItemMessage(h, COptionsAudioDlg::IDC_DEVICE, CB_SETCURSEL, 1, 0);
        ::SendMessage(h, WM_COMMAND, MAKEWPARAM(COptionsAudioDlg::IDC_DEVICE, CBN_SELCHANGE),
                      reinterpret_cast<LPARAM>(::GetDlgItem(h, COptionsAudioDlg::IDC_DEVICE)));
        // DirectSound: the slider's milliseconds, at least 10.
        ::SendDlgItemMessage(h, COptionsAudioDlg::IDC_LATENCY_SLIDER, TBM_SETPOS, TRUE, 5);
        ::SendMessage(h, WM_HSCROLL, 0, reinterpret_cast<LPARAM>(::GetDlgItem(h, COptionsAudioDlg::IDC_LATENCY_SLIDER)));
        EXPECT_EQ(CString(u"10.0 mS"), TextOf(::GetDlgItem(h, COptionsAudioDlg::IDC_LATENCY_TEXT)));
        ClickItem(input, ::GetDlgItem(h, IDOK));
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    EXPECT_EQ(kDriverDirectSound, GetAppConfig()->GetDriverType());
    EXPECT_EQ(&engine.m_ds, engine.m_pActive);
    ASSERT_EQ(1u, engine.m_ds.m_set.size());
    EXPECT_EQ(CString(u"Speakers"), engine.m_ds.m_set[0]);
    EXPECT_EQ(5, GetAppConfig()->GetBufferMsec());
    EXPECT_EQ(0, engine.m_nReports);
}

// The dialog as a user sees it: each drop-down list one line high showing its selection, the
// rows below a box visible after the box repainted alone, the radio buttons inside the group
// boxes drawn (the frames are made after them), and the labels and buttons on the dialog's own
// background rather than on boxes of another grey.
TEST_F(AudioOptionsDialog, EveryBoxShowsOneLineAndEveryLabelAndRadioButtonShows)
{
    CFakeEngine engine;
    COptionsAudioDlg dlg(&engine);
    SyntheticInput input;
    input.Do([&] {
        HWND h = dlg.m_hWnd;
        const int combos[] = {COptionsAudioDlg::IDC_DEVICE, COptionsAudioDlg::IDC_OUTPUT, COptionsAudioDlg::IDC_INPUT,
                              COptionsAudioDlg::IDC_JUSTIFY, COptionsAudioDlg::IDC_REWIRE_OUTPUTS};
        // Each box repaints alone, as a new selection makes it.
        for (int id : combos)
            ::InvalidateRect(::GetDlgItem(h, id), nullptr, TRUE);
        HeadlessPumpMessages();
        const std::string png = PicturePath("AudioOptions");
        EXPECT_EQ(S_OK, HeadlessSaveWindowPng(h, png.c_str())) << png;
        for (int id : combos)
        {
            SCOPED_TRACE(id);
            HWND hCombo = ::GetDlgItem(h, id);
            const int row = static_cast<int>(::SendMessage(hCombo, CB_GETITEMHEIGHT, 0, 0));
            RECT rc;
            ::GetWindowRect(hCombo, &rc);
            EXPECT_GE(rc.bottom - rc.top, row);
            EXPECT_LE(rc.bottom - rc.top, row + 8);
        }
        // The output channel's box, below the device's: its selection shows.
        HWND hOutput = ::GetDlgItem(h, COptionsAudioDlg::IDC_OUTPUT);
        RECT field;
        ::GetClientRect(hOutput, &field);
        field.right -= ::GetSystemMetrics(SM_CXVSCROLL) + 2;
        EXPECT_GE(ColoursIn(hOutput, field), 2u);
        // The radio buttons of the three groups: the round box and the text.
        for (int id : {static_cast<int>(COptionsAudioDlg::IDC_DEPTH_16), COptionsAudioDlg::kRateButtons[2],
                       static_cast<int>(COptionsAudioDlg::IDC_FILE_16)})
        {
            SCOPED_TRACE(id);
            HWND hRadio = ::GetDlgItem(h, id);
            RECT rc;
            ::GetClientRect(hRadio, &rc);
            EXPECT_GE(ColoursIn(hRadio, rc), 3u);
        }
        // Labels and radio buttons show no box of their own: the blank right end of the first
        // label ("Device:") and of a radio button has a colour of the dialog's background.
        std::vector<COLORREF> background;
        for (int x = 9; x < 13; ++x)  // the margin left of the labels, inside the skin's frame
            background.push_back(HeadlessGetPixel(h, x, 20));
        for (HWND hCtrl : {::GetWindow(h, GW_CHILD), ::GetDlgItem(h, COptionsAudioDlg::IDC_DEPTH_16)})
        {
            RECT rc;
            ::GetClientRect(hCtrl, &rc);
            const COLORREF blank = HeadlessGetPixel(hCtrl, rc.right - 2, 1);
            EXPECT_TRUE(std::find(background.begin(), background.end(), blank) != background.end()) << std::hex << blank;
        }
        // Every label reads whole.
        EXPECT_EQ(std::vector<std::string>{}, ClippedLabels(h));
        ClickItem(input, ::GetDlgItem(h, IDCANCEL));
    });
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    EXPECT_EQ(0, input.Stalls());
}

// Names too long for a box, which differ only at their ends (one card reached two ways), show
// whole in the box's open list: it opens as wide as the longest of them needs, also where the
// screen is too narrow for the dialog to widen as far as the closed box would need.
TEST_F(AudioOptionsDialog, LongNamesThatDifferAtTheirEndsShowWholeInTheOpenList)
{
    const MORVANE_MONITOR narrow{{0, 0, 600, 700}, {0, 0, 600, 700}};
    ASSERT_TRUE(HeadlessSetMonitors(&narrow, 1));
    CFakeEngine engine;
    GiveLongNames(engine);
    COptionsAudioDlg dlg(&engine);
    SyntheticInput input;
    input.Do([&] {
        HWND hOutput = ::GetDlgItem(dlg.m_hWnd, COptionsAudioDlg::IDC_OUTPUT);
        ASSERT_EQ(2, ::SendMessage(hOutput, CB_GETCOUNT, 0, 0));
        // The widest name, in the box's font.
        HDC hdc = ::GetDC(hOutput);
        HGDIOBJ hOld = ::SelectObject(hdc, reinterpret_cast<HFONT>(::SendMessage(hOutput, WM_GETFONT, 0, 0)));
        LONG lWidest = 0;
        for (const FakeChannel& c : engine.m_wdm.m_outs)
        {
            SIZE size{};
            ::GetTextExtentPoint32(hdc, c.name, static_cast<int>(std::char_traits<char16_t>::length(c.name)), &size);
            lWidest = std::max(lWidest, size.cx);
        }
        ::SelectObject(hdc, hOld);
        ::ReleaseDC(hOutput, hdc);
        RECT box;
        ::GetWindowRect(hOutput, &box);
        ASSERT_GT(lWidest, box.right - box.left) << "the names are longer than the box";
        RECT window;
        ::GetWindowRect(dlg.m_hWnd, &window);
        EXPECT_GE(window.left, narrow.rcWork.left) << "the dialog widens only inside the screen";
        EXPECT_LE(window.right, narrow.rcWork.right);

        ::SendMessage(hOutput, CB_SHOWDROPDOWN, TRUE, 0);
        HeadlessPumpMessages();
        HWND hList = ::FindWindow(u"ComboLBox", nullptr);
        ASSERT_NE(nullptr, hList);
        RECT list;
        ::GetClientRect(hList, &list);
        // Room for the text after its margin, beside a scroll bar.
        EXPECT_GE(list.right - list.left, lWidest + 4 + ::GetSystemMetrics(SM_CXVSCROLL));
        const std::string png = PicturePath("AudioOptionsLongNamesOpen");
        EXPECT_EQ(S_OK, HeadlessSaveWindowPng(hList, png.c_str())) << png;
        ::SendMessage(hOutput, CB_SHOWDROPDOWN, FALSE, 0);
        ClickItem(input, ::GetDlgItem(dlg.m_hWnd, IDCANCEL));
    });
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    EXPECT_EQ(0, input.Stalls());
}

// The same long names show whole in the closed boxes too, whichever is selected: the dialog
// widens as far as they need, inside the work area, its device and channel boxes with it and OK
// and Cancel at its right edge as far in as the boxes end.
TEST_F(AudioOptionsDialog, LongNamesShowWholeInTheClosedBoxes)
{
    CFakeEngine engine;
    GiveLongNames(engine);
    COptionsAudioDlg dlg(&engine);
    SyntheticInput input;
    input.Do([&] {
        HWND h = dlg.m_hWnd;
        for (int id : {COptionsAudioDlg::IDC_DEVICE, COptionsAudioDlg::IDC_OUTPUT})
        {
            SCOPED_TRACE(id);
            HWND hBox = ::GetDlgItem(h, id);
            RECT field;
            ::GetClientRect(hBox, &field);
            const LONG lField = field.right - field.left - ::GetSystemMetrics(SM_CXVSCROLL) - 4;
            HDC hdc = ::GetDC(hBox);
            HGDIOBJ hOld = ::SelectObject(hdc, reinterpret_cast<HFONT>(::SendMessage(hBox, WM_GETFONT, 0, 0)));
            const int nCount = static_cast<int>(::SendMessage(hBox, CB_GETCOUNT, 0, 0));
            ASSERT_GT(nCount, 0);
            for (int i = 0; i < nCount; ++i)
            {
                WCHAR szText[256] = {};
                ::SendMessage(hBox, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(szText));
                SIZE size{};
                ::GetTextExtentPoint32(hdc, szText, static_cast<int>(std::char_traits<char16_t>::length(szText)), &size);
                EXPECT_LE(size.cx, lField) << "entry " << i;
            }
            ::SelectObject(hdc, hOld);
            ::ReleaseDC(hBox, hdc);
        }
        RECT client, device, output, cancel, ok, window;
        ::GetClientRect(h, &client);
        ::GetWindowRect(h, &window);
        auto inClient = [h](int id) {
            RECT rc;
            ::GetWindowRect(::GetDlgItem(h, id), &rc);
            ::MapWindowPoints(nullptr, h, reinterpret_cast<POINT*>(&rc), 2);
            return rc;
        };
        device = inClient(COptionsAudioDlg::IDC_DEVICE);
        output = inClient(COptionsAudioDlg::IDC_OUTPUT);
        ok = inClient(IDOK);
        cancel = inClient(IDCANCEL);
        EXPECT_EQ(device.right, output.right);
        EXPECT_EQ(device.right, cancel.right) << "OK and Cancel end where the boxes end";
        EXPECT_LT(ok.right, cancel.left);
        EXPECT_GT(client.right, cancel.right);
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        ASSERT_TRUE(::GetMonitorInfo(::MonitorFromWindow(h, MONITOR_DEFAULTTONEAREST), &info));
        EXPECT_GE(window.left, info.rcWork.left);
        EXPECT_LE(window.right, info.rcWork.right);
        const std::string png = PicturePath("AudioOptionsLongNamesClosed");
        EXPECT_EQ(S_OK, HeadlessSaveWindowPng(h, png.c_str())) << png;
        ClickItem(input, ::GetDlgItem(h, IDCANCEL));
    });
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    EXPECT_EQ(0, input.Stalls());
}

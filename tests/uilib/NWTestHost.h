/*
 * Hosts windowless controls in a real window and logs what they report, so a test can send input
 * and then compare events, pixels and counters. Mouse and key messages enter through the window's
 * handlers, which pass them to the focused control or the one under the point. What the controls
 * raise comes back through the site overrides and ends in m_events. The fixture creates the window
 * before each test and removes controls and window after it. A scripted meter is a test's local,
 * so the test detaches it before it goes out of scope.
 */
#pragma once

// A host window of windowless controls that follows the site's host contract (mouse, keys,
// painting, tooltips), records every notification the controls raise, and writes value texts
// as "%.2f". Also a scripted meter source and small helpers for the windowless-control tests.

#include "CNWControl.h"
#include "CNWControlSite.h"
#include "ComPtr.h"
#include "COurToolTipCtrl.h"
#include "IVUMeter.h"
#include "ReferencePicture.h"
#include "SyntheticInput.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <cstdio>
#include <string>
#include <vector>

// Resource ids of the test bitmaps (UilibWindowlessTests.mvrc).
enum
{
    IDB_T_BUTTON = 2001,
    IDB_T_BUTTON_ON = 2002,
    IDB_T_BUTTON_OFF = 2003,
    IDB_T_MULTI = 2010,
    IDB_T_SPINNER = 2020,
    IDB_T_FADER = 2030,
    IDB_T_TILE = 2040,
    IDB_T_BORDER = 2050,
    IDB_T_STATIC = 2060,
    IDB_T_DROPDOWN = 2070,
    IDB_T_DROPDOWN_ON = 2071,
    IDB_T_CPU = 2080,
    IDB_T_MISSING = 2999
};

// The solid colours of the test bitmaps.
const COLORREF kRed = RGB(255, 0, 0);
const COLORREF kGreen = RGB(0, 255, 0);
const COLORREF kBlue = RGB(0, 0, 255);
const COLORREF kYellow = RGB(255, 255, 0);
const COLORREF kCyan = RGB(0, 255, 255);
const COLORREF kMagenta = RGB(255, 0, 255);
const COLORREF kOrange = RGB(255, 128, 0);
const COLORREF kGrey = RGB(128, 128, 128);
const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);
const COLORREF kNavy = RGB(0, 0, 128);
const COLORREF kTeal = RGB(0, 128, 128);
const COLORREF kPurple = RGB(128, 0, 128);
const COLORREF kOlive = RGB(128, 128, 0);
const COLORREF kMaroon = RGB(128, 0, 0);
const COLORREF kDarkGreen = RGB(0, 128, 0);

// The background of the host.
const COLORREF kHostBack = RGB(10, 20, 30);

class CNWTestHost : public CWnd, public CNWControlSite
{
public:
    // Entries in order of arrival; tests clear the list between phases to look at one step alone.
    std::vector<std::string> m_events;
    // Counts requests, not paints: several requests may end in one WM_PAINT, so tests compare
    // differences.
    int m_nInvalidations = 0;
    int m_nMouseLeaves = 0;
    // Filled into the popup menu of a context request (the menu is destroyed afterwards).
    int m_nMenuRequests = 0;

    // [ui] A visible popup window at (x, y) of cx x cy.
    BOOL CreateHost(int x, int y, int cx, int cy)
    {
        // Without CS_DBLCLKS the second press of a double click would arrive as a plain
        // WM_LBUTTONDOWN. The popup has no frame, so on a host at 100, 100 the client point 35, 15
        // is the screen point 135, 115.
        if (!CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), u"host", WS_POPUP | WS_VISIBLE, x, y, cx, cy, nullptr, nullptr))
            return FALSE;
        ::SetActiveWindow(m_hWnd);
        return TRUE;
    }
    ~CNWTestHost() override
    {
        // Done here and not left to the base classes, because during a base destructor virtual
        // calls no longer reach this class's overrides. After the fixture's TearDown the handle is
        // already null and the window is not destroyed twice.
        DeleteAllControls();
        if (m_hWnd != nullptr)
            DestroyWindow();
    }
    // The control made and added: sized, placed, added with the flags.
    template <class T>
    T* Add(T* pControl, int x, int y, int cx = 0, int cy = 0, BOOL bTabStop = TRUE, BOOL bTopmost = FALSE)
    {
        // With cx or cy left at 0 the control keeps the size it gave itself, as the spinner does
        // with its bitmap's 30 x 12.
        if (cx > 0 && cy > 0)
            pControl->SetSize(CSize(cx, cy), FALSE);
        pControl->SetPosition(CPoint(x, y), FALSE);
        AddControl(pControl, bTabStop, bTopmost);
        return pControl;
    }
    std::string Events() const
    {
        std::string all;
        for (const std::string& e : m_events)
            all += (all.empty() ? "" : " ") + e;
        return all;
    }
    // Counts the entries that start with the prefix: "value" matches both "value=1.00:10" and
    // "value=0.00:10", "value=1.00" only the first.
    int Count(const std::string& prefix) const
    {
        int n = 0;
        for (const std::string& e : m_events)
            n += e.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
    // Paints now and saves the window as a PNG in the scratch folder.
    void SavePng(const char* name)
    {
        // Paints before returning, so pixels read after this call show the controls' current
        // state.
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
        std::string path = PicturePath(name);
        EXPECT_EQ(S_OK, HeadlessSaveWindowPng(m_hWnd, path.c_str()));
    }
    // In client coordinates. It asks for no repaint itself, so call SavePng or UpdateWindow first
    // after a change.
    COLORREF Pixel(int x, int y) { return HeadlessGetPixel(m_hWnd, x, y); }

    // Host operations.
    void InvalidateHost() override { Invalidate(TRUE); }
    void ClientToScreen(POINT* pPoint) override { ::ClientToScreen(m_hWnd, pPoint); }
    void ScreenToClient(POINT* pPoint) override { ::ScreenToClient(m_hWnd, pPoint); }
    // Null before the window is created and after it is destroyed, so callers never get a CWnd
    // without a handle.
    CWnd* GetWnd() override { return m_hWnd != nullptr ? this : nullptr; }
    void LayoutControls() override {}
    int GetHostState() override { return 0; }
    int GetIndex() override { return m_nIndex; }
    BOOL EditControlValue(CNWControl*, UINT, int*) override { return FALSE; }
    void OnMouseLeave() override
    {
        ++m_nMouseLeaves;
        // The hot control is told first; once m_pHot is cleared there is nothing left to notify.
        if (CNWControl* pHot = GetHotControl())
            pHot->OnMouseLeave();
        m_pHot = nullptr;
    }

    // Notifications, recorded as "what:id".
    void OnControlContextMenu(CNWControl* pControl, UINT, CMenu* pMenu) override
    {
        ++m_nMenuRequests;
        EXPECT_TRUE(pMenu != nullptr && pMenu->m_hMenu != nullptr);
        Record("menu", pControl);
        // Runs inside the notification, so a test can check state that lasts only while the menu
        // is requested, such as the press point.
        if (m_onMenu)
            m_onMenu(pControl);
    }
    void OnControlClicked(CNWControl* pControl, UINT) override { Record("click", pControl); }
    void OnValueChanged(CNWControl* pControl) override
    {
        char value[32];
        // The value comes before the id: control 10 at 0.5 is logged as "value=0.50:10". Values
        // are rounded to two decimals.
        std::snprintf(value, sizeof(value), "=%.2f", pControl->GetValue());
        Record(std::string("value") + value, pControl);
    }
    void OnBeginEdit(CNWControl* pControl) override { Record("begin", pControl); }
    void OnEndEdit(CNWControl* pControl) override { Record("end", pControl); }
    void OnControlUpdated(CNWControl* pControl) override { Record("updated", pControl); }
    void FormatValueText(CNWControl* pControl, CString* pText) override
    {
        // When m_bFormat is false the text stays as the caller passed it.
        if (m_bFormat)
            pText->Format(u"%.2f", pControl->GetValue());
    }
    void InvalidateControl(CNWControl* pControl, const RECT* pRect) override
    {
        // Counted before the base class sees the request, so it counts whatever the base does with
        // it.
        ++m_nInvalidations;
        CNWControlSite::InvalidateControl(pControl, pRect);
    }

    int m_nIndex = -1;
    bool m_bFormat = true;
    std::function<void(CNWControl*)> m_onMenu;  // runs while a context menu is asked for

protected:
    void Record(const std::string& what, CNWControl* pControl)
    {
        // A null control is logged with id 0.
        m_events.push_back(what + ":" + std::to_string(pControl != nullptr ? pControl->GetId() : 0));
    }

    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        // Tooltips see the message before it is dispatched to the handlers below.
        RelayToolTipEvent(pMsg);
        return CWnd::PreTranslateMessage(pMsg);
    }
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override
    {
        if (OnToolTipNeedText(reinterpret_cast<NMHDR*>(lParam)))
            return TRUE;
        return CWnd::OnNotify(wParam, lParam, pResult);
    }
    afx_msg int OnCreate(LPCREATESTRUCT lpcs)
    {
        if (CWnd::OnCreate(lpcs) == -1)
            return -1;
        GetToolTipCtrl();
        return 0;
    }
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point)
    {
        // The capture keeps moves and the release coming when a drag leaves the window, as in the
        // fader test that moves to x -280 and 350 on a host 320 wide.
        SetCapture();
        // The press chooses the focused control, and the later moves, release and double click go
        // to that control.
        if (FocusControlAt(point))
            GetFocusControl()->OnLButtonDown(nFlags, point);
    }
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point)
    {
        if (CNWControl* pControl = GetFocusControl())
            pControl->OnLButtonUp(nFlags, point);
        // Released last, so the control handles the button-up while the mouse is still captured.
        ReleaseCapture();
    }
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point)
    {
        // Windows sends this in place of the second button-down, so a double click reaches the
        // control as down, up, double click, up.
        if (CNWControl* pControl = GetFocusControl())
            pControl->OnLButtonDblClk(nFlags, point);
    }
    afx_msg void OnMouseMove(UINT nFlags, CPoint point)
    {
        CNWControlSite::OnMouseMove(point);
        // Sent to the focused control even when the pointer is outside it, which lets a drag run
        // past its edges.
        if (CNWControl* pControl = GetFocusControl())
            pControl->OnMouseMove(nFlags, point);
    }
    afx_msg void OnRButtonUp(UINT nFlags, CPoint point)
    {
        // Unlike the left button, this goes to the control under the point and does not move the
        // focus here.
        if (CNWControl* pControl = ControlFromPoint(point))
            pControl->OnRButtonUp(nFlags, point);
    }
    afx_msg void OnKeyDown(UINT nChar, UINT, UINT)
    {
        if (nChar == VK_TAB)
        {
            // A negative result means Shift is down. Tab is used up here and never reaches a
            // control as an action.
            if (::GetKeyState(VK_SHIFT) < 0)
                FocusPrev();
            else
                FocusNext();
            return;
        }
        ForwardKeyDown(MapKeyToAction(nChar));
    }
    // TRUE tells Windows the background is done; OnPaint fills the whole client area itself, so
    // nothing stays unpainted.
    afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    afx_msg void OnPaint()
    {
        CPaintDC dc(this);
        CRect rc;
        GetClientRect(&rc);
        // Filled before the controls draw, so whatever they leave untouched shows kHostBack.
        dc.FillSolidRect(&rc, kHostBack);
        Paint(&dc);
    }
    DECLARE_MESSAGE_MAP()
};

// A scripted meter source: the levels, peaks and format a test sets, and the calls it got.
class CScriptedMeter : public IVUMeter
{
public:
    // The channel count goes only into the format; the arrays hold 32 entries whatever it is, so a
    // test may set levels past it.
    CScriptedMeter(int nChannels) { m_format.nChannels = static_cast<WORD>(nChannels); }
    CVUMeterLevel m_levels[32] = {};
    CVUMeterLevel m_maxLevels[32] = {};
    WAVEFORMATEX m_format{};
    int m_nMode = -1;
    int m_nResets = 0;
    int m_nPeakResets = 0;
    int m_nLevelReads = 0;
    int m_nLastCount = 0;
    bool m_bFormatFails = false;

    HRESULT QueryInterface(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The count starts at 0, so Refs() shows just the references others hold: 1 after a control
    // attaches, 0 after it detaches. Release does not delete the object, which lets tests keep it
    // on the stack.
    ULONG AddRef() override { return static_cast<ULONG>(++m_nRefs); }
    ULONG Release() override { return static_cast<ULONG>(--m_nRefs); }
    HRESULT SetMode(int flags) override
    {
        m_nMode = flags;
        return S_OK;
    }
    HRESULT GetMode(int* pFlags) override
    {
        *pFlags = m_nMode;
        return S_OK;
    }
    HRESULT SetChangeThreshold(float) override { return S_OK; }
    HRESULT GetChangeThreshold(float*) override { return S_OK; }
    HRESULT SetHoldTime(int) override { return S_OK; }
    HRESULT SetFallTime(int) override { return S_OK; }
    HRESULT SetPeakBallistics(unsigned, unsigned) override { return S_OK; }
    HRESULT SetRmsBallistics(unsigned, unsigned) override { return S_OK; }
    HRESULT GetFormat(WAVEFORMATEX* pFormat) override
    {
        // On failure the caller's structure is left untouched.
        if (m_bFormatFails)
            return E_FAIL;
        *pFormat = m_format;
        return S_OK;
    }
    HRESULT GetLevels(int count, CVUMeterLevel* pOut) override
    {
        // Only this call counts as a read; GetMaxLevels does not. The count is the caller's, for
        // example 11 from a meter on a 16-channel source, and must not exceed 32.
        ++m_nLevelReads;
        m_nLastCount = count;
        std::copy(m_levels, m_levels + count, pOut);
        return S_OK;
    }
    HRESULT GetMaxLevels(int count, CVUMeterLevel* pOut) override
    {
        std::copy(m_maxLevels, m_maxLevels + count, pOut);
        return S_OK;
    }
    HRESULT ResetLevels() override
    {
        ++m_nResets;
        return S_OK;
    }
    HRESULT ResetMaxLevels() override
    {
        // The reset is only counted. The peaks stay as the test set them, so the next poll reads
        // the same values again.
        ++m_nPeakResets;
        return S_OK;
    }
    int Refs() const { return m_nRefs; }

private:
    std::atomic<int> m_nRefs{0};
};

// Sets the resource handle of the test program (its test bitmaps, the drop-down arrows and the
// popup template) and the common controls, once per test suite.
void SetUpWindowlessTests();

// A test of controls on a 320 x 200 host at 100, 100 of the screen.
class NWHostFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { SetUpWindowlessTests(); }
    // A fatal failure here keeps the test body from running without a window.
    void SetUp() override { ASSERT_TRUE(m_host.CreateHost(100, 100, 320, 200)); }
    void TearDown() override
    {
        // The controls go while their window still exists; messages are pumped last, before the
        // next test creates its own host.
        m_host.DeleteAllControls();
        m_host.DestroyWindow();
        HeadlessPumpMessages();
    }
    // Applies style fields through SetColors.
    static void SetStyle(CNWControl* pControl, DWORD dwMask, DWORD dwStyle)
    {
        NWAppearance a;
        pControl->GetColors(&a);
        // Set after GetColors so that it replaces the mask read there. A field in the mask but not
        // in dwStyle is set to zero: masking name and value with only the name's bit leaves the
        // value text off.
        a.dwMask = dwMask;
        a.dwStyle = dwStyle;
        pControl->SetColors(a);
    }
    CNWTestHost m_host;
};

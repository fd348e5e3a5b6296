/*
 * Shows the phaser's parameters as eight knobs with text displays and a power button, and writes
 * the user's changes back. The page takes its parameter interfaces from the first selected object
 * that has IMediaParams. Two paths meet in m_shownValue: a 100 ms timer reads the parameters and
 * redraws those that differ from it, while the knob and button handlers write a parameter, tell
 * the host through the capture callback and record the new value there. The refresh and both
 * handlers hold the page's critical section while they work.
 */
#include "CPhaserPropPage.h"

#include "CPhaserDsp.h"
#include "HtmlHelp.h"
#include "IPhaserInfo.h"
#include "CScrollBar.h"
#include "UiResources.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

namespace
{
// Places one knob and its display. The array index is also the parameter's index and the offset of
// both control ids, so reordering the rows would tie knobs to other parameters.
struct Layout
{
    int displayLeft, displayWidth;
    COLORREF colour;
    BOOL bold;
    int knobLeft;
    int background; // display background bitmap
    int strip;      // knob strip bitmap
};
const Layout kLayout[8] = {
    {51, 40, RGB(0, 0, 0), TRUE, 55, 203, 205},        {116, 40, RGB(0, 0, 0), TRUE, 120, 203, 205},
    {190, 34, RGB(255, 255, 255), FALSE, 192, 202, 206}, {251, 34, RGB(255, 255, 255), FALSE, 253, 202, 206},
    {314, 40, RGB(0, 0, 0), TRUE, 319, 203, 205},       {389, 34, RGB(255, 255, 255), FALSE, 391, 202, 206},
    {492, 34, RGB(255, 255, 255), FALSE, 495, 204, 207}, {544, 34, RGB(255, 255, 255), FALSE, 547, 204, 207},
};
constexpr int kDisplayTop = 26;
constexpr int kKnobTop = 38;
// Knob ids run from 3000 to 3007; OnVScroll subtracts this base to get the parameter index.
constexpr UINT kFirstKnobId = 3000;
// The displays' ids (the page finds them by object; the ids let others read their texts).
constexpr UINT kFirstDisplayId = 4000;
constexpr UINT kPowerId = 6;
constexpr int kSyncKnob = 1;
// The power switch is the parameter after the eight knobs, so m_shownValue needs an element 8
// while the knob loops stop at 7.
constexpr DWORD kPowerParam = 8;

std::u16string Ascii(const char* text)
{
    std::u16string s;
    // The step through unsigned char keeps a byte above 127 from being sign-extended into a wrong
    // 16-bit character.
    for (const char* p = text; *p != 0; ++p)
        s.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
    return s;
}

// The index of a bitmap in a group: 202/203/204 and 205/206/207.
int Slot(int id, int first)
{
    return id - first;
}

// Holds the critical section for a scope, so that every early return releases it. The owning
// thread may enter again without blocking, which matters when one handler is reached from inside
// another.
class CPageLock
{
public:
    explicit CPageLock(CRITICAL_SECTION* cs) : m_cs(cs) { EnterCriticalSection(m_cs); }
    ~CPageLock() { LeaveCriticalSection(m_cs); }

private:
    CRITICAL_SECTION* m_cs;
};
} // namespace

BEGIN_MESSAGE_MAP(CPhaserPropPage, COlePropertyPage)
    ON_WM_VSCROLL()
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_WM_SIZE()
END_MESSAGE_MAP()

CUnknown* CPhaserPropPage::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr)
{
    // Makes this module's resources current until the function returns; the constructor loads its
    // bitmaps and the font name from them.
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CPhaserPropPage* pPage = new (std::nothrow) CPhaserPropPage(pUnk, AfxGetStaticModuleState());
    if (pPage == nullptr && phr != nullptr)
        *phr = E_OUTOFMEMORY;
    return pPage;
}

CPhaserPropPage::CPhaserPropPage(LPUNKNOWN pUnk, AFX_MODULE_STATE* pModuleState)
    : CPlugInPropPage(200, 1, pModuleState, u"PhaserPropPage", pUnk)
{
    HINSTANCE hInst = AfxGetResourceHandle();
    m_hPanel = ::LoadBitmap(hInst, MAKEINTRESOURCE(201));
    for (int i = 0; i < 3; ++i)
    {
        m_hDisplayBack[i] = ::LoadBitmap(hInst, MAKEINTRESOURCE(202 + i));
        m_hStrips[i] = ::LoadBitmap(hInst, MAKEINTRESOURCE(205 + i));
    }
    const std::u16string face = LoadText(5);
    for (int i = 0; i < 8; ++i)
    {
        const Layout& l = kLayout[i];
        // Bitmaps are shared: a row's resource id less the group's first id picks the array
        // element, so 203 gives display background 1 and 207 gives strip 2. The page keeps
        // ownership of them.
        m_displays[i].Init(m_hDisplayBack[Slot(l.background, 202)], face.c_str(), 11, 2, l.colour, l.bold);
        m_knobs[i].Init(m_hStrips[Slot(l.strip, 205)], 34, 31, 0.0f, FALSE, nullptr);
    }
    InitializeCriticalSection(&m_cs);
    // No parameter in 0..1 equals -1, so the first refresh treats each one as changed and draws
    // it.
    for (float& v : m_shownValue)
        v = -1.0f;
}

CPhaserPropPage::~CPhaserPropPage()
{
    // The window goes first: its OnDestroy stops the timer, and the knobs and displays must not
    // paint with bitmaps deleted below or refresh after the critical section is gone.
    if (m_hWnd != nullptr)
        DestroyWindow();
    ReleaseInterfaces();
    for (HBITMAP h : {m_hPanel, m_hDisplayBack[0], m_hDisplayBack[1], m_hDisplayBack[2], m_hStrips[0], m_hStrips[1], m_hStrips[2]})
    {
        if (h != nullptr)
            ::DeleteObject(h);
    }
    DeleteCriticalSection(&m_cs);
}

std::u16string CPhaserPropPage::LoadText(UINT id) const
{
    CString text;
    text.LoadString(id);
    return std::u16string(static_cast<LPCTSTR>(text));
}

void CPhaserPropPage::ReleaseInterfaces()
{
    if (m_pParams != nullptr)
        m_pParams->Release();
    if (m_pParamInfo != nullptr)
        m_pParamInfo->Release();
    if (m_pCallback != nullptr)
        m_pCallback->Release();
    // Cleared so that a second call, as from the destructor after OnObjectsChanged, releases
    // nothing twice.
    m_pParams = nullptr;
    m_pParamInfo = nullptr;
    m_pCallback = nullptr;
}

void CPhaserPropPage::OnObjectsChanged()
{
    ReleaseInterfaces();
    ULONG count = 0;
    IUnknown** objects = GetObjectArray(&count);
    for (ULONG i = 0; i < count; ++i)
    {
        // The first object with IMediaParams wins. The other two interfaces come from that same
        // object and may stay null, so their users test for that.
        if (SUCCEEDED(objects[i]->QueryInterface(IID_IMediaParams, reinterpret_cast<void**>(&m_pParams))))
        {
            objects[i]->QueryInterface(IID_IMediaParamInfo, reinterpret_cast<void**>(&m_pParamInfo));
            objects[i]->QueryInterface(IID_IMediaParamsUICallback, reinterpret_cast<void**>(&m_pCallback));
            break;
        }
    }
    if (m_pParams != nullptr && m_hWnd != nullptr)
        UpdateData(FALSE);
}

BOOL CPhaserPropPage::OnInitDialog()
{
    COlePropertyPage::OnInitDialog();
    // The controls are created anew here, so values remembered from an earlier window must not
    // keep the refresh from filling them.
    for (float& v : m_shownValue)
        v = -1.0f;
    for (BOOL& c : m_capturing)
        c = FALSE;
    m_bTempoSync = FALSE;
    ULONG count = 0;
    IUnknown** objects = GetObjectArray(&count);
    for (ULONG i = 0; i < count; ++i)
    {
        IPhaserInfo* pInfo = nullptr;
        if (SUCCEEDED(objects[i]->QueryInterface(IID_IPhaserInfo, reinterpret_cast<void**>(&pInfo))))
        {
            // Only the answer is kept, not the interface. It is read once per dialog, so a later
            // change shows only when the page is opened again.
            m_bTempoSync = pInfo->IsTempoSyncAvailable();
            pInfo->Release();
            break;
        }
    }
    // The panel picture under everything.
    if (CWnd* pPanel = GetDlgItem(1000))
        pPanel->SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(m_hPanel));
    for (int i = 0; i < 8; ++i)
    {
        const Layout& l = kLayout[i];
        m_displays[i].CreateDisplay(this, l.displayLeft, kDisplayTop, l.displayWidth, 11, kFirstDisplayId + static_cast<UINT>(i));
        m_knobs[i].CreateKnob(this, l.knobLeft, kKnobTop, kFirstKnobId + static_cast<UINT>(i));
        MP_PARAMINFO info{};
        if (m_pParamInfo != nullptr && SUCCEEDED(m_pParamInfo->GetParamInfo(static_cast<DWORD>(i), &info)))
            m_knobs[i].SetDoubleClickValue(std::clamp(info.mpdNeutralValue, 0.0f, 1.0f));
    }
    CRect rc(2, 41, 28, 67);
    m_power.Create(u"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, rc, this, kPowerId);
    // The panel stays under the knobs, displays and button, for the pointer as for painting.
    if (CWnd* pPanel = GetDlgItem(1000))
        ::SetWindowPos(pPanel->m_hWnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Polling ten times a second brings in changes made elsewhere, such as by the host; the direct
    // call below fills the page without waiting for the first tick.
    SetTimer(0, 100, nullptr);
    RefreshFromParams();
    return TRUE;
}

// Turns a raw value 0..1 into the text of its display. The list parameters use the same factors as
// the engine's setters, so text and sound agree: at 0.5 the mode is floor(1.95) = 1, string 8, and
// the sync index is floor(13.45) = 13, "1 D". The clamps keep an out-of-range value on an existing
// entry.
std::u16string CPhaserPropPage::FormatValueText(int index, float x) const
{
    char text[32] = {};
    switch (index)
    {
    case 0:
        return LoadText(7 + static_cast<UINT>(std::clamp(static_cast<int>(std::floor(x * 3.9f)), 0, 3)));
    case 1:
        if (!m_bTempoSync)
            return LoadText(14);
        return Ascii(CPhaserDsp::SyncText(std::clamp(static_cast<int>(std::floor(x * 26.9f)), 0, 26)));
    case 2:
        std::snprintf(text, sizeof(text), "%.2f", CPhaserDsp::RateHz(x));
        return Ascii(text);
    case 3:
    case 6:
        std::snprintf(text, sizeof(text), "%.0f", x * 100.0f);
        return Ascii(text);
    case 4:
        return LoadText(11 + static_cast<UINT>(std::clamp(static_cast<int>(std::floor(x * 2.9f)), 0, 2)));
    case 5:
        std::snprintf(text, sizeof(text), "%.0f", 750.0f + 1250.0f * x);
        return Ascii(text);
    case 7:
        // Squared as in CPhaserDsp::SetLevel, so 0.5 reads 25.
        std::snprintf(text, sizeof(text), "%.0f", x * x * 100.0f);
        return Ascii(text);
    default:
        return std::u16string();
    }
}

void CPhaserPropPage::RefreshFromParams()
{
    CPageLock lock(&m_cs);
    if (m_pParams == nullptr)
        return;
    for (int i = 0; i < 8; ++i)
    {
        float v = 0.0f;
        // A value that cannot be read keeps the one shown.
        if (FAILED(m_pParams->GetParam(static_cast<DWORD>(i), &v)) || v == m_shownValue[i])
            continue;
        m_shownValue[i] = v;
        if (m_knobs[i].m_hWnd != nullptr)
            m_knobs[i].SetValue(v);
        m_displays[i].SetText(FormatValueText(i, v));
    }
    float power = 0.0f;
    // Only a crossing of 0.5 reloads the button: a move from 0.6 to 0.9 changes nothing, and the
    // -1 of a fresh page forces the first load.
    if (SUCCEEDED(m_pParams->GetParam(kPowerParam, &power)) &&
        (m_shownValue[kPowerParam] == -1.0f || (power >= 0.5f) != (m_shownValue[kPowerParam] >= 0.5f)))
    {
        SetPowerButton(power >= 0.5f);
        m_shownValue[kPowerParam] = power;
    }
}

void CPhaserPropPage::SetPowerButton(BOOL on)
{
    AFX_MANAGE_STATE(GetPageModuleState());
    m_power.LoadBitmaps(on ? 211 : 209, on ? 210 : 208);
    if (m_power.m_hWnd != nullptr)
    {
        m_power.Invalidate(FALSE);
        m_power.UpdateWindow();
    }
}

// Handles a knob's movement as one gesture for the host: the first message begins a capture, each
// move sets and reports the value, and the end message closes the capture. The end writes no
// value, because the last move already did.
void CPhaserPropPage::OnVScroll(UINT nSBCode, UINT, CScrollBar* pScrollBar)
{
    AFX_MANAGE_STATE(GetPageModuleState());
    CPageLock lock(&m_cs);
    if (m_pParams == nullptr || m_pCallback == nullptr || pScrollBar == nullptr)
        return;
    const int index = ::GetDlgCtrlID(pScrollBar->m_hWnd) - static_cast<int>(kFirstKnobId);
    if (index < 0 || index >= 8)
        return;
    DWORD param = static_cast<DWORD>(index);
    // SB_ENDSCROLL is 8, and the other scroll codes lie below it, so this bit alone marks the end.
    const bool end = (nSBCode & 8) != 0;
    if (index == kSyncKnob && !m_bTempoSync)
    {
        // Without the host's tempo the knob changes nothing; the box comes once per gesture.
        if (end)
        {
            const std::u16string text = LoadText(16), caption = LoadText(15);
            ::MessageBox(m_hWnd, text.c_str(), caption.c_str(), MB_ICONEXCLAMATION);
        }
        return;
    }
    if (m_capturing[index] && end)
    {
        m_capturing[index] = FALSE;
        m_pCallback->ParamsEndCapture(&param, 1);
        return;
    }
    if (!m_capturing[index])
    {
        m_pCallback->ParamsBeginCapture(&param, 1);
        m_capturing[index] = TRUE;
    }
    // The knob counts in hundredths: 50 becomes 0.5.
    float value = static_cast<float>(m_knobs[index].GetValue()) * 0.01f;
    m_pParams->SetParam(param, value);
    m_pCallback->ParamsChanged(&param, 1, &value);
    m_displays[index].SetText(FormatValueText(index, value));
    // Recorded so that the next timer tick finds the value unchanged and does not set the knob
    // again under the user's hand.
    m_shownValue[index] = value;
}

BOOL CPhaserPropPage::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // Takes only a real click on the power button (code 0 is BN_CLICKED). MFC passes a non-null
    // pHandlerInfo when it merely asks who would handle the command, and toggling then would be
    // wrong.
    if (nID != kPowerId || nCode != 0 || pHandlerInfo != nullptr || m_pParams == nullptr || m_pCallback == nullptr)
        return COlePropertyPage::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
    CPageLock lock(&m_cs);
    float power = 0.0f;
    m_pParams->GetParam(kPowerParam, &power);
    // Toggles from the parameter's current value rather than the button's picture, which may be up
    // to one timer tick behind.
    float value = power >= 0.5f ? 0.0f : 1.0f;
    m_pParams->SetParam(kPowerParam, value);
    m_shownValue[kPowerParam] = value;
    DWORD param = kPowerParam;
    // A click is a whole gesture, so begin, change and end follow at once.
    m_pCallback->ParamsBeginCapture(&param, 1);
    m_pCallback->ParamsChanged(&param, 1, &value);
    m_pCallback->ParamsEndCapture(&param, 1);
    SetPowerButton(value >= 0.5f);
    return TRUE;
}

void CPhaserPropPage::OnTimer(UINT_PTR)
{
    RefreshFromParams();
}

void CPhaserPropPage::OnDestroy()
{
    COlePropertyPage::OnDestroy();
    // The window handle is still valid during WM_DESTROY, so the timer can be stopped after the
    // base call.
    KillTimer(0);
}

void CPhaserPropPage::OnSize(UINT nType, int cx, int cy)
{
    COlePropertyPage::OnSize(nType, cx, cy);
    Invalidate();
}

BOOL CPhaserPropPage::OnHelp(LPCTSTR lpszHelpDir)
{
    // Without a help directory there is nothing to open, and the request still counts as handled.
    if (lpszHelpDir == nullptr || *lpszHelpDir == 0)
        return TRUE;
    std::u16string path(lpszHelpDir);
    // The directory may come with or without its closing backslash; the file name needs exactly
    // one before it.
    if (path.back() != u'\\')
        path.push_back(u'\\');
    path += LoadText(4);
    ::HtmlHelp(m_hWnd, path.c_str(), HH_DISPLAY_TOPIC, 0);
    return TRUE;
}

/*
 * Turns the first attached object that answers IID_ILv2PlugIn into rows of child windows and moves
 * values both ways between them and its media parameters. One index ties everything together: row
 * i is parameter i, and its control has the id kFirstControlId + i. User input arrives in
 * OnHScroll or OnCommand and goes through UserSet to the parameters and the host. In the other
 * direction a timer polls the parameters and RefreshFromParams writes them to the controls.
 * BuildRows has to run before either direction, since the conversions read the range and type
 * cached in each row.
 */
#include "CLv2PropPage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

namespace
{
constexpr UINT_PTR kRefreshTimer = 1;
constexpr UINT kRefreshMs = 100;
constexpr int kLeft = 8;
constexpr int kLabelWidth = 130;
constexpr int kControlWidth = 200;
constexpr int kValueWidth = 110;
constexpr int kHeaderHeight = 24;

// The cast through unsigned char keeps a byte above 0x7F from being sign-extended into a wrong
// 16-bit unit.
std::u16string Ascii(const char* text)
{
    std::u16string s;
    for (const char* p = text; *p != 0; ++p)
        s.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
    return s;
}

// The names of an enumeration's values, from the parameter's text (label, unit, then names).
std::vector<std::u16string> EnumNames(IMediaParamInfo* pInfo, DWORD param)
{
    std::vector<std::u16string> names;
    WCHAR* text = nullptr;
    if (pInfo == nullptr || FAILED(pInfo->GetParamText(param, &text)) || text == nullptr)
        return names;
    const WCHAR* p = text;
    // The text is a run of null-terminated strings ended by an empty one. An empty unit still has
    // its terminator, so stepping length + 1 twice works: "Mode", "", "Low", "High", "" leaves p
    // at "Low".
    for (int skip = 0; skip < 2; ++skip)
        p += std::char_traits<char16_t>::length(p) + 1;
    while (*p != 0)
    {
        names.emplace_back(p);
        p += names.back().size() + 1;
    }
    // The caller owns the text GetParamText allocates; the names are copies by now, so they
    // outlive it.
    CoTaskMemFree(text);
    return names;
}
} // namespace

BEGIN_MESSAGE_MAP(CLv2PropPage, COlePropertyPage)
    ON_WM_HSCROLL()
    ON_WM_TIMER()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CUnknown* CLv2PropPage::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CLv2PropPage* pPage = new (std::nothrow) CLv2PropPage(pUnk, AfxGetStaticModuleState());
    if (pPage == nullptr && phr != nullptr)
        *phr = E_OUTOFMEMORY;
    return pPage;
}

CLv2PropPage::CLv2PropPage(LPUNKNOWN pUnk, AFX_MODULE_STATE* pModuleState)
    : CPlugInPropPage(200, 2, pModuleState, u"Lv2PropPage", pUnk)
{
}

CLv2PropPage::~CLv2PropPage()
{
    ReleaseInterfaces();
}

// Nulling the pointers makes a second call harmless: both OnObjectsChanged and the destructor come
// here.
void CLv2PropPage::ReleaseInterfaces()
{
    for (IUnknown* p : {static_cast<IUnknown*>(m_pParams), static_cast<IUnknown*>(m_pInfo), static_cast<IUnknown*>(m_pCallback),
                        static_cast<IUnknown*>(m_pPlugIn)})
        if (p != nullptr)
            p->Release();
    m_pParams = nullptr;
    m_pInfo = nullptr;
    m_pCallback = nullptr;
    m_pPlugIn = nullptr;
}

void CLv2PropPage::OnObjectsChanged()
{
    // The old references go first, because the queries below overwrite the pointers that hold
    // them.
    ReleaseInterfaces();
    ULONG count = 0;
    IUnknown** objects = GetObjectArray(&count);
    for (ULONG i = 0; i < count; ++i)
    {
        if (SUCCEEDED(objects[i]->QueryInterface(IID_ILv2PlugIn, reinterpret_cast<void**>(&m_pPlugIn))))
        {
            objects[i]->QueryInterface(IID_IMediaParams, reinterpret_cast<void**>(&m_pParams));
            objects[i]->QueryInterface(IID_IMediaParamInfo, reinterpret_cast<void**>(&m_pInfo));
            objects[i]->QueryInterface(IID_IMediaParamsUICallback, reinterpret_cast<void**>(&m_pCallback));
            break;
        }
    }
    // Without a window the children have no parent; OnInitDialog then builds the rows from the
    // interfaces kept here.
    if (m_hWnd != nullptr)
    {
        BuildRows();
        RefreshFromParams();
    }
}

BOOL CLv2PropPage::OnInitDialog()
{
    COlePropertyPage::OnInitDialog();
    BuildRows();
    RefreshFromParams();
    SetTimer(kRefreshTimer, kRefreshMs, nullptr);
    return TRUE;
}

void CLv2PropPage::OnDestroy()
{
    KillTimer(kRefreshTimer);
    m_rows.clear();
    COlePropertyPage::OnDestroy();
}

// Starts from nothing each time, so it can run again for a new object. Without a plug-in or its
// parameter info the page stays empty, with neither header nor rows.
void CLv2PropPage::BuildRows()
{
    m_rows.clear();
    // The header is a member and outlives m_rows.clear(), so its old window has to go before
    // Create is called on it again.
    if (m_header.m_hWnd != nullptr)
        m_header.DestroyWindow();
    if (m_pPlugIn == nullptr || m_pInfo == nullptr)
        return;
    WCHAR name[128] = {};
    WCHAR author[128] = {};
    m_pPlugIn->GetName(name, 128);
    m_pPlugIn->GetAuthor(author, 128);
    std::u16string header = name;
    if (author[0] != 0)
        header += u"  \x2014  " + std::u16string(author);
    m_header.Create(header.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT, CRect(kLeft, 4, kLeft + kLabelWidth + kControlWidth + kValueWidth, 4 + 18),
                    this, kFirstControlId - 1);
    DWORD count = 0;
    m_pInfo->GetParamCount(&count);
    // Sized once before the loop, so the Row references stay valid; if GetParamCount leaves the
    // count at 0, there are no rows.
    m_rows.resize(count);
    for (DWORD i = 0; i < count; ++i)
    {
        Row& row = m_rows[i];
        m_pInfo->GetParamInfo(i, &row.info);
        // The logarithmic mapping divides by the minimum and takes logarithms of ratios to it, so
        // a range starting at zero or below falls back to linear. The comparison is with S_OK
        // because S_FALSE also counts as success.
        row.logarithmic = m_pPlugIn->IsLogarithmic(i) == S_OK && row.info.mpdMinValue > 0.0f;
        // Row 2 starts at 24 + 4 + 2 * 26 = 80.
        const int top = kHeaderHeight + 4 + static_cast<int>(i) * kRowHeight;
        const UINT id = kFirstControlId + i;
        row.pLabel = std::make_unique<CStatic>();
        row.pLabel->Create(row.info.szLabel, WS_CHILD | WS_VISIBLE | SS_LEFT, CRect(kLeft, top + 4, kLeft + kLabelWidth, top + 20), this);
        const CRect rcControl(kLeft + kLabelWidth, top, kLeft + kLabelWidth + kControlWidth, top + kRowHeight - 4);
        if (row.info.mpType == MPT_BOOL)
        {
            auto p = std::make_unique<CButton>();
            p->Create(u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, rcControl, this, id);
            row.pControl = std::move(p);
        }
        else if (row.info.mpType == MPT_ENUM)
        {
            auto p = std::make_unique<CComboBox>();
            // A drop-down's creation height includes its opened list, hence 200 rather than the
            // row's height.
            p->Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, CRect(rcControl.left, rcControl.top, rcControl.right, rcControl.top + 200),
                      this, id);
            // Added in order and without CBS_SORT, so the list index equals the enumeration's
            // parameter value.
            for (const std::u16string& n : EnumNames(m_pInfo, i))
                p->AddString(n.c_str());
            row.pControl = std::move(p);
        }
        else
        {
            auto p = std::make_unique<CSliderCtrl>();
            p->Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | TBS_HORZ, rcControl, this, id);
            p->SetRange(0, kSliderSteps);
            row.pControl = std::move(p);
        }
        row.pValue = std::make_unique<CStatic>();
        row.pValue->Create(u"", WS_CHILD | WS_VISIBLE | SS_LEFT,
                           CRect(rcControl.right + 6, top + 4, rcControl.right + 6 + kValueWidth, top + 20), this);
    }
    // The page is as tall as its rows.
    CRect rc;
    GetWindowRect(&rc);
    const int height = kHeaderHeight + 8 + static_cast<int>(count) * kRowHeight;
    // The page only grows: 10 parameters need 24 + 8 + 260 = 292 in height, and a page already
    // taller keeps its size.
    SetWindowPos(nullptr, 0, 0, std::max<int>(rc.Width(), kLeft * 2 + kLabelWidth + kControlWidth + kValueWidth), std::max<int>(rc.Height(), height),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Position 500 is t = 0.5: a logarithmic range of 20 to 20000 gives 20 * 1000^0.5, about 632,
// where a linear one gives 10010. Integer parameters are rounded, so several positions can share
// one value.
float CLv2PropPage::SliderValue(DWORD param, int pos) const
{
    const MP_PARAMINFO& info = m_rows[param].info;
    const double t = std::clamp(pos, 0, kSliderSteps) / static_cast<double>(kSliderSteps);
    double v = 0.0;
    if (m_rows[param].logarithmic)
        v = info.mpdMinValue * std::pow(static_cast<double>(info.mpdMaxValue) / info.mpdMinValue, t);
    else
        v = info.mpdMinValue + t * (static_cast<double>(info.mpdMaxValue) - info.mpdMinValue);
    if (info.mpType == MPT_INT)
        v = std::round(v);
    return static_cast<float>(v);
}

// Inverse of SliderValue, up to rounding. An empty range gives 0 instead of dividing by zero, a
// value below the minimum is raised to it before the logarithm, and the last clamp keeps
// out-of-range values on the slider.
int CLv2PropPage::SliderPos(DWORD param, float value) const
{
    const MP_PARAMINFO& info = m_rows[param].info;
    double t = 0.0;
    if (info.mpdMaxValue <= info.mpdMinValue)
        t = 0.0;
    else if (m_rows[param].logarithmic)
        t = std::log(std::max(value, info.mpdMinValue) / static_cast<double>(info.mpdMinValue)) /
            std::log(static_cast<double>(info.mpdMaxValue) / info.mpdMinValue);
    else
        t = (value - static_cast<double>(info.mpdMinValue)) / (static_cast<double>(info.mpdMaxValue) - info.mpdMinValue);
    return static_cast<int>(std::lround(std::clamp(t, 0.0, 1.0) * kSliderSteps));
}

// Toggles and enumerations return early, without a unit; an index outside the names gives an empty
// text. Other non-integer values show three significant digits below 100 and no decimals from
// there on: 0.12345 becomes "0.123", 440.4 becomes "440".
std::u16string CLv2PropPage::ValueText(DWORD param, float value) const
{
    const MP_PARAMINFO& info = m_rows[param].info;
    char text[64] = {};
    if (info.mpType == MPT_BOOL)
        return value >= 0.5f ? u"on" : u"off";
    if (info.mpType == MPT_ENUM)
    {
        const std::vector<std::u16string> names = EnumNames(m_pInfo, param);
        const long i = std::lround(value);
        return i >= 0 && static_cast<size_t>(i) < names.size() ? names[static_cast<size_t>(i)] : std::u16string();
    }
    if (info.mpType == MPT_INT)
        std::snprintf(text, sizeof(text), "%ld", std::lround(value));
    else
        std::snprintf(text, sizeof(text), std::fabs(value) >= 100.0f ? "%.0f" : "%.3g", static_cast<double>(value));
    std::u16string s = Ascii(text);
    if (info.szUnitText[0] != 0)
        s += u" " + std::u16string(info.szUnitText);
    return s;
}

void CLv2PropPage::RefreshFromParams()
{
    if (m_pParams == nullptr)
        return;
    for (DWORD i = 0; i < m_rows.size(); ++i)
    {
        Row& row = m_rows[i];
        MP_DATA value = 0.0f;
        if (FAILED(m_pParams->GetParam(i, &value)) || row.pControl == nullptr || row.pControl->m_hWnd == nullptr)
            continue;
        if (row.info.mpType == MPT_BOOL)
            static_cast<CButton*>(row.pControl.get())->SetCheck(value >= 0.5f ? BST_CHECKED : BST_UNCHECKED);
        else if (row.info.mpType == MPT_ENUM)
            static_cast<CComboBox*>(row.pControl.get())->SetCurSel(static_cast<int>(std::lround(value)));
        else
        {
            CSliderCtrl* pSlider = static_cast<CSliderCtrl*>(row.pControl.get());
            // While the user drags, the slider holds the mouse capture and is left alone, or the
            // timer would pull the thumb about. Afterwards it snaps to the stored value: an
            // integer range of 0 to 3 released at 400 gives 1, which is position 333.
            if (pSlider->GetPos() != SliderPos(i, value) && GetCapture() != pSlider)
                pSlider->SetPos(SliderPos(i, value));
        }
        const std::u16string text = ValueText(i, value);
        CString shown;
        row.pValue->GetWindowText(shown);
        // Written only on a difference, to spare a repaint at every timer tick.
        if (std::u16string(shown.GetString()) != text)
            row.pValue->SetWindowText(text.c_str());
    }
}

// The parameter is set before the host is told, and the change is bracketed as a complete capture
// of its own, so a drag makes one capture per scroll message. The text is updated at once instead
// of at the next tick.
void CLv2PropPage::UserSet(DWORD param, float value)
{
    if (m_pParams == nullptr)
        return;
    m_pParams->SetParam(param, value);
    if (m_pCallback != nullptr)
    {
        DWORD index = param;
        MP_DATA data = value;
        m_pCallback->ParamsBeginCapture(&index, 1);
        m_pCallback->ParamsChanged(&index, 1, &data);
        m_pCallback->ParamsEndCapture(&index, 1);
    }
    m_rows[param].pValue->SetWindowText(ValueText(param, value).c_str());
}

// A slider's WM_HSCROLL passes its window in the scroll bar argument, so the row is found by
// window handle. The position is read from the control because nPos carries it only for thumb
// messages.
void CLv2PropPage::OnHScroll(UINT, UINT, CScrollBar* pScrollBar)
{
    for (DWORD i = 0; i < m_rows.size(); ++i)
    {
        if (m_rows[i].pControl == nullptr || reinterpret_cast<CWnd*>(pScrollBar) == nullptr ||
            reinterpret_cast<CWnd*>(pScrollBar)->m_hWnd != m_rows[i].pControl->m_hWnd)
            continue;
        UserSet(i, SliderValue(i, static_cast<CSliderCtrl*>(m_rows[i].pControl.get())->GetPos()));
        return;
    }
}

// Undoes the id numbering of BuildRows: id 1003 is row 3. SetCheck and SetCurSel send neither of
// these notifications, so a refresh doesn't come back here as a user's change. Whatever isn't
// handled goes to the base class.
BOOL CLv2PropPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (id >= kFirstControlId && id < kFirstControlId + m_rows.size())
    {
        const DWORD i = id - kFirstControlId;
        if (m_rows[i].info.mpType == MPT_BOOL && code == BN_CLICKED)
        {
            UserSet(i, static_cast<CButton*>(m_rows[i].pControl.get())->GetCheck() == BST_CHECKED ? 1.0f : 0.0f);
            return TRUE;
        }
        if (m_rows[i].info.mpType == MPT_ENUM && code == CBN_SELCHANGE)
        {
            UserSet(i, static_cast<float>(static_cast<CComboBox*>(m_rows[i].pControl.get())->GetCurSel()));
            return TRUE;
        }
    }
    return COlePropertyPage::OnCommand(wParam, lParam);
}

void CLv2PropPage::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == kRefreshTimer)
        RefreshFromParams();
}

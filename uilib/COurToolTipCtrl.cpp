// COurToolTipCtrl: the program's tooltips, switched together.

#include "COurToolTipCtrl.h"

#include "CSet.h"
#include "ResourceApi.h"

#include <algorithm>

// Keeps the program's tooltip windows obeying one on/off flag. An object joins a shared set when
// constructed and leaves it when destroyed. Create applies the flag to the new window, and
// SetAllToolTipsActive stores the new flag before it walks the set, so a tip follows it whether or
// not its window exists yet. Text supplied on request is copied into the control's own buffer.
IMPLEMENT_DYNAMIC(COurToolTipCtrl, CToolTipCtrl)

BEGIN_MESSAGE_MAP(COurToolTipCtrl, CToolTipCtrl)
    ON_WM_ENABLE()
    ON_WM_SIZE()
END_MESSAGE_MAP()

namespace
{
CSet<COurToolTipCtrl>& ToolTips()
{
    // Allocated once and not deleted, so a tooltip object destroyed during static destruction can
    // still remove itself from a live set.
    static auto* tips = new CSet<COurToolTipCtrl>();
    return *tips;
}
BOOL g_bToolTipsActive = TRUE;
}  // namespace

COurToolTipCtrl::COurToolTipCtrl()
{
    ToolTips().Add(this);
}

COurToolTipCtrl::~COurToolTipCtrl()
{
    // Leaves the set before the window goes, so a global switch cannot reach an object being torn
    // down.
    ToolTips().Remove(this);
    if (m_hWnd != nullptr)
        DestroyWindow();
}

BOOL COurToolTipCtrl::Create(CWnd* pParentWnd, DWORD dwStyle)
{
    if (!CToolTipCtrl::Create(pParentWnd, dwStyle))
        return FALSE;
    ApplyGlobalState();
    int nHalf = GetSystemMetrics(SM_CXSCREEN) / 2;
    if (nHalf > 0)
        SetMaxTipWidth(nHalf);
    return TRUE;
}

void COurToolTipCtrl::ApplyGlobalState()
{
    Activate(g_bToolTipsActive);
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

BOOL COurToolTipCtrl::AddTool(CWnd* pWnd, LPCTSTR lpszText)
{
    if (pWnd == nullptr || m_hWnd == nullptr)
        return FALSE;
    TOOLINFO ti{};
    ti.cbSize = sizeof(TOOLINFO);
    // The tool's id is the window handle, and the control subclasses that window to see its mouse
    // messages, so nobody has to relay them.
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = ::GetParent(pWnd->m_hWnd);
    ti.uId = reinterpret_cast<UINT_PTR>(pWnd->m_hWnd);
    ti.hinst = AfxGetResourceHandle();
    ti.lpszText = const_cast<LPTSTR>(lpszText);
    return static_cast<BOOL>(SendMessage(TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti)));
}

BOOL COurToolTipCtrl::AddToolFromString(CWnd* pWnd, UINT nStringId)
{
    CString str;
    str.LoadString(nStringId);
    int nNewline = str.Find(u'\n');
    if (nNewline >= 0)
        str = str.Mid(nNewline + 1);
    return AddTool(pWnd, str);
}

BOOL COurToolTipCtrl::AddToolRect(CWnd* pWnd, UINT_PTR nId, LPCRECT lpRect, LPCTSTR lpszText)
{
    if (pWnd == nullptr || m_hWnd == nullptr)
        return FALSE;
    TOOLINFO ti{};
    ti.cbSize = sizeof(TOOLINFO);
    ti.uFlags = TTF_SUBCLASS;
    ti.hwnd = pWnd->m_hWnd;
    ti.uId = nId;
    if (lpRect != nullptr)
        ti.rect = *lpRect;
    ti.hinst = AfxGetResourceHandle();
    ti.lpszText = const_cast<LPTSTR>(lpszText);
    return static_cast<BOOL>(SendMessage(TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti)));
}

void COurToolTipCtrl::SetDispInfoText(NMTTDISPINFO* pDispInfo, LPCTSTR lpszText)
{
    size_t n = 0;
    if (lpszText != nullptr)
        while (n < kTextBufferSize - 1 && lpszText[n] != 0)
            ++n;
    std::copy(lpszText, lpszText + n, m_szText);
    m_szText[n] = 0;
    if (pDispInfo != nullptr)
    {
        // The request points into this object, so the text holds only until the next call
        // overwrites the buffer. The null instance marks it as a string, not a resource.
        pDispInfo->lpszText = m_szText;
        pDispInfo->hinst = nullptr;
    }
}

void COurToolTipCtrl::OnEnable(BOOL bEnable)
{
    CToolTipCtrl::OnEnable(bEnable);
    ApplyGlobalState();
}

void COurToolTipCtrl::OnSize(UINT nType, int cx, int cy)
{
    CToolTipCtrl::OnSize(nType, cx, cy);
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

void SetAllToolTipsActive(BOOL bActive)
{
    g_bToolTipsActive = bActive;
    CSet<COurToolTipCtrl>& tips = ToolTips();
    // Objects without a window are skipped; they pick up the flag in Create.
    for (int i = 0; i < tips.GetCount(); ++i)
        if (COurToolTipCtrl* pTip = tips.GetAt(i); pTip->m_hWnd != nullptr)
            pTip->ApplyGlobalState();
}

BOOL GetAllToolTipsActive()
{
    return g_bToolTipsActive;
}

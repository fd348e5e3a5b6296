// COleDropSource: when a drag begins, goes on, drops or is cancelled.

#include "COleDropSource.h"

#include "CWnd.h"

// OnBeginDrag fixes which button drags and which two cancel, then holds the drag back while the
// pointer stays in the start rectangle. QueryContinueDrag tests the key state against those two
// masks, so OnBeginDrag has to run first unless the left-button defaults fit.
IMPLEMENT_DYNAMIC(COleDropSource, CCmdTarget)

BOOL COleDropSource::OnBeginDrag(CWnd*)
{
    if (GetKeyState(VK_LBUTTON) < 0)
    {
        m_dwButtonDrop = MK_LBUTTON;
        m_dwButtonCancel = MK_RBUTTON | MK_MBUTTON;
    }
    else if (GetKeyState(VK_RBUTTON) < 0)
    {
        m_dwButtonDrop = MK_RBUTTON;
        m_dwButtonCancel = MK_LBUTTON | MK_MBUTTON;
    }
    else if (GetKeyState(VK_MBUTTON) < 0)
    {
        m_dwButtonDrop = MK_MBUTTON;
        m_dwButtonCancel = MK_LBUTTON | MK_RBUTTON;
    }
    else
        return FALSE;  // no button drags
    UINT vkButton = m_dwButtonDrop == MK_LBUTTON ? VK_LBUTTON : m_dwButtonDrop == MK_RBUTTON ? VK_RBUTTON : VK_MBUTTON;
    for (;;)
    {
        POINT pt;
        GetCursorPos(&pt);
        if (m_rectStartDrag.IsRectEmpty() || !m_rectStartDrag.PtInRect(pt))
            return TRUE;
        MSG msg;
        BOOL got = GetMessage(&msg, nullptr, 0, 0);
        if (got <= 0)
        {
            // GetMessage gives 0 for WM_QUIT, which is posted again so that the outer message loop
            // ends too.
            if (got == 0)
                PostQuitMessage(static_cast<int>(msg.wParam));
            return FALSE;
        }
        if ((msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) || GetKeyState(vkButton) >= 0)
            return FALSE;
        // Mouse messages are swallowed during the wait; others are dispatched, so painting and
        // timers go on.
        if (msg.message < WM_MOUSEFIRST || msg.message > WM_MOUSELAST)
        {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
}

HRESULT COleDropSource::QueryContinueDrag(BOOL bEscapePressed, DWORD dwKeyState)
{
    // Cancel goes before drop: in a left drag, MK_RBUTTON down with MK_LBUTTON up cancels.
    if (bEscapePressed || (dwKeyState & m_dwButtonCancel) != 0)
        return DRAGDROP_S_CANCEL;
    if ((dwKeyState & m_dwButtonDrop) == 0)
        return DRAGDROP_S_DROP;
    return S_OK;
}

HRESULT COleDropSource::GiveFeedback(DROPEFFECT)
{
    return DRAGDROP_S_USEDEFAULTCURSORS;
}

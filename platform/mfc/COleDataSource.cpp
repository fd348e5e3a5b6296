// COleDataSource: the cached blocks, the clipboard copy and the drag loop.

#include "COleDataSource.h"

#include "COleDataObject.h"
#include "COleDropSource.h"
#include "COleDropTarget.h"
#include "CWnd.h"
#include "GlobalCopy.h"

IMPLEMENT_DYNAMIC(COleDataSource, CCmdTarget)

namespace
{
const WCHAR kTrackerClass[] = u"MorvaneOleDragTracker";

// A hidden window of the calling thread that holds the mouse capture during a drag.
HWND CreateTracker()
{
    WNDCLASS wc{};
    // The window class is registered on the first drag and found again by later ones.
    if (!GetClassInfo(AfxGetInstanceHandle(), kTrackerClass, &wc))
    {
        wc.lpfnWndProc = DefWindowProc;
        wc.hInstance = AfxGetInstanceHandle();
        wc.lpszClassName = kTrackerClass;
        RegisterClass(&wc);
    }
    // Without WS_VISIBLE and with zero size the window does not appear on screen.
    return CreateWindowEx(WS_EX_TOOLWINDOW, kTrackerClass, u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                          AfxGetInstanceHandle(), nullptr);
}

// The key state of a drag: the mouse buttons, Shift, Ctrl and Alt.
DWORD DragKeyState()
{
    // GetKeyState is negative while a key is down. It reflects the input messages already taken
    // from the queue, so the flags match the message being handled.
    DWORD keys = 0;
    if (GetKeyState(VK_LBUTTON) < 0)
        keys |= MK_LBUTTON;
    if (GetKeyState(VK_RBUTTON) < 0)
        keys |= MK_RBUTTON;
    if (GetKeyState(VK_MBUTTON) < 0)
        keys |= MK_MBUTTON;
    if (GetKeyState(VK_SHIFT) < 0)
        keys |= MK_SHIFT;
    if (GetKeyState(VK_CONTROL) < 0)
        keys |= MK_CONTROL;
    if (GetKeyState(VK_MENU) < 0)
        keys |= MK_ALT;
    return keys;
}

bool IsKeyMessage(UINT message)
{
    return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP;
}

bool IsMouseMessage(UINT message)
{
    return message >= WM_MOUSEFIRST && message <= WM_MOUSELAST;
}

// The state of one drag: the target under the pointer and the effect it offers.
class CDragLoop
{
public:
    // m_data borrows the source, which must outlive the loop.
    CDragLoop(COleDataSource* pSource, DWORD dwEffects) : m_dwEffects(dwEffects) { m_data.Attach(pSource); }

    // Follows the pointer: leaves the old target, enters a new one or asks the same again.
    void Track(DWORD keys)
    {
        POINT pt;
        GetCursorPos(&pt);
        HWND hWnd = nullptr;
        COleDropTarget* pTarget = COleDropTarget::FromPoint(pt, &hWnd);
        // Both target and window are compared, since one target object could serve two windows.
        // Target() gives null for a target that has gone, so that counts as a change too.
        if (pTarget != Target() || hWnd != m_hTarget)
        {
            // Leave also resets the effect, so moving onto a place without a target shows
            // DROPEFFECT_NONE.
            Leave();
            m_pTarget = pTarget;
            m_hTarget = hWnd;
            if (pTarget != nullptr)
                m_effect = Filter(pTarget->OnDragEnter(CWnd::FromHandle(hWnd), &m_data, keys, ClientPoint(pt)));
            return;
        }
        if (pTarget == nullptr)
            return;
        CWnd* pWnd = CWnd::FromHandle(hWnd);
        DROPEFFECT scroll = pTarget->OnDragScroll(pWnd, keys, ClientPoint(pt));
        // While the target reports scrolling it is not asked for a drop effect. Filter then drops
        // what the source does not allow: with just DROPEFFECT_COPY (1) allowed, an answer of
        // DROPEFFECT_MOVE (2) becomes 0.
        m_effect = Filter((scroll & DROPEFFECT_SCROLL) ? scroll : pTarget->OnDragOver(pWnd, &m_data, keys, ClientPoint(pt)));
    }

    // The drop: the target takes the data with the effect it last offered, or nothing drops.
    DROPEFFECT Drop()
    {
        COleDropTarget* pTarget = Target();
        // The scroll bit alone is no drop effect. A target that refuses gets OnDragLeave in place
        // of a drop.
        if (pTarget == nullptr || (m_effect & ~DROPEFFECT_SCROLL) == DROPEFFECT_NONE)
        {
            Leave();
            return DROPEFFECT_NONE;
        }
        POINT pt;
        GetCursorPos(&pt);
        CWnd* pWnd = CWnd::FromHandle(m_hTarget);
        DROPEFFECT effect = m_effect & ~DROPEFFECT_SCROLL;
        // The drop ends the target's part in the drag, so it is forgotten first and a later Leave
        // would not call it. m_hTarget stays set because ClientPoint still needs it.
        m_pTarget = nullptr;
        DROPEFFECT result = pTarget->OnDropEx(pWnd, &m_data, effect, m_dwEffects, ClientPoint(pt));
        // A result of -1 means OnDropEx did not handle the drop. OnDrop is then asked, and its yes
        // or no becomes the offered effect or none.
        if (result == static_cast<DROPEFFECT>(-1))
            result = pTarget->OnDrop(pWnd, &m_data, effect, ClientPoint(pt)) ? effect : DROPEFFECT_NONE;
        return result;
    }

    void Leave()
    {
        if (COleDropTarget* pTarget = Target())
            pTarget->OnDragLeave(CWnd::FromHandle(m_hTarget));
        m_pTarget = nullptr;
        m_hTarget = nullptr;
        m_effect = DROPEFFECT_NONE;
    }

    DROPEFFECT Effect() const { return m_effect; }

private:
    // The current target while it is still registered for its window.
    COleDropTarget* Target() const
    {
        // m_pTarget is a bare pointer, and messages dispatched during the drag can close the
        // window or unregister the target. Track, Drop and Leave therefore fetch it through this
        // check.
        if (m_pTarget == nullptr || !IsWindow(m_hTarget))
            return nullptr;
        return COleDropTarget::IsRegistered(m_pTarget, m_hTarget) ? m_pTarget : nullptr;
    }
    CPoint ClientPoint(POINT screen) const
    {
        ScreenToClient(m_hTarget, &screen);
        return CPoint(screen);
    }
    // The target's answer limited to the effects the source allows.
    DROPEFFECT Filter(DROPEFFECT effect) const { return effect & (m_dwEffects | DROPEFFECT_SCROLL); }

    COleDataObject m_data;
    DWORD m_dwEffects;
    COleDropTarget* m_pTarget = nullptr;
    HWND m_hTarget = nullptr;
    DROPEFFECT m_effect = DROPEFFECT_NONE;
};
}  // namespace

COleDataSource::~COleDataSource()
{
    Empty();
}

// The source owns the block from here on: a later replacement or Empty frees it, so the caller
// must not.
void COleDataSource::CacheGlobalData(CLIPFORMAT cfFormat, HGLOBAL hGlobal)
{
    for (CItem& item : m_items)
        if (item.cf == cfFormat)
        {
            // Caching the same handle again must not free it, or the entry would hold a dead
            // block.
            if (item.hGlobal != nullptr && item.hGlobal != hGlobal)
                GlobalFree(item.hGlobal);
            item.hGlobal = hGlobal;
            return;
        }
    m_items.push_back(CItem{cfFormat, hGlobal});
}

void COleDataSource::Empty()
{
    for (CItem& item : m_items)
        if (item.hGlobal != nullptr)
            GlobalFree(item.hGlobal);
    m_items.clear();
}

HGLOBAL COleDataSource::GetCachedData(CLIPFORMAT cfFormat) const
{
    // The returned handle stays the source's property. Readers that need to keep the data copy it,
    // as COleDataObject::GetGlobalData does.
    for (const CItem& item : m_items)
        if (item.cf == cfFormat)
            return item.hGlobal;
    return nullptr;
}

CLIPFORMAT COleDataSource::GetFormatAt(int nIndex) const
{
    // An index outside the list gives 0, which is not a clipboard format.
    return nIndex >= 0 && nIndex < GetFormatCount() ? m_items[static_cast<size_t>(nIndex)].cf : 0;
}

BOOL COleDataSource::SetClipboard()
{
    if (!OpenClipboard(nullptr))
        return FALSE;
    EmptyClipboard();
    // Copies are offered because SetClipboardData hands the block to the system when it succeeds,
    // while the cached one stays with this source. A copy that is refused is still ours and is
    // freed.
    for (const CItem& item : m_items)
        if (HGLOBAL hCopy = OleCopyGlobal(item.hGlobal))
            if (SetClipboardData(item.cf, hCopy) == nullptr)
                GlobalFree(hCopy);
    CloseClipboard();
    return TRUE;
}

DROPEFFECT COleDataSource::DoDragDrop(DWORD dwEffects, LPCRECT lpRectStartDrag, COleDropSource* pDropSource)
{
    COleDropSource defaultSource;
    if (pDropSource == nullptr)
        pDropSource = &defaultSource;
    // The rectangle is written on each call, so a drop source used again does not keep the one
    // from its previous drag.
    if (lpRectStartDrag != nullptr)
        pDropSource->m_rectStartDrag = *lpRectStartDrag;
    else
        pDropSource->m_rectStartDrag.SetRectEmpty();

    // Capture sends mouse messages to this window, so the loop below sees the pointer move over
    // other windows. Once it is made, each way out reaches the clean-up at the end.
    HWND hWndTracker = CreateTracker();
    if (hWndTracker == nullptr)
        return DROPEFFECT_NONE;
    ::SetCapture(hWndTracker);
    DROPEFFECT result = DROPEFFECT_NONE;
    // If the drop source declines to begin, the loop is skipped and the result stays
    // DROPEFFECT_NONE.
    if (pDropSource->OnBeginDrag(CWnd::FromHandle(hWndTracker)))
    {
        CDragLoop drag(this, dwEffects);
        // Tracking once before the loop enters the target already under the pointer without
        // waiting for a mouse move.
        drag.Track(DragKeyState());
        pDropSource->GiveFeedback(drag.Effect());
        MSG msg;
        for (;;)
        {
            BOOL got = GetMessage(&msg, nullptr, 0, 0);
            if (got <= 0)
            {
                // WM_QUIT stays for the loop that called us.
                if (got == 0)
                    PostQuitMessage(static_cast<int>(msg.wParam));
                drag.Leave();
                break;
            }
            bool escape = (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) && msg.wParam == VK_ESCAPE;
            DWORD keys = DragKeyState();
            HRESULT hr = pDropSource->QueryContinueDrag(escape, keys);
            // Losing the capture or receiving WM_CANCELMODE cancels the drag, but just when the
            // drop source said to go on. A drop it has already decided still takes place.
            if (hr == S_OK && (msg.message == WM_CANCELMODE || ::GetCapture() != hWndTracker))
                hr = DRAGDROP_S_CANCEL;
            if (hr == DRAGDROP_S_CANCEL)
            {
                drag.Leave();
                break;
            }
            if (hr == DRAGDROP_S_DROP)
            {
                result = drag.Drop();
                break;
            }
            // Key messages are tracked as well, so pressing Ctrl or Shift can change the effect
            // while the pointer rests.
            if (msg.message == WM_MOUSEMOVE || IsKeyMessage(msg.message))
            {
                drag.Track(keys);
                pDropSource->GiveFeedback(drag.Effect());
            }
            else if (!IsMouseMessage(msg.message))
            {
                // Other messages are dispatched, so this thread's windows keep painting and their
                // timers run. Key and mouse messages are consumed by the drag and do not reach a
                // window.
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
        }
    }
    // Another window may have taken the capture during the drag, and it must not lose it here.
    if (::GetCapture() == hWndTracker)
        ::ReleaseCapture();
    ::DestroyWindow(hWndTracker);
    return result;
}

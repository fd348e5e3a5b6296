// CMemDC: the off-screen copy of a target's clip box.

#include "CMemDC.h"

CMemDC::CMemDC(CDC* pTarget) : m_pTarget(pTarget)
{
    m_rcClip.SetRectEmpty();
    if (!pTarget)
        return;
    pTarget->GetClipBox(&m_rcClip);
    if (!m_rcClip.IsRectEmpty() && CreateCompatibleDC(pTarget) && m_bitmap.CreateCompatibleBitmap(pTarget, m_rcClip.Width(), m_rcClip.Height()))
    {
        m_pOldBitmap = SelectObject(&m_bitmap);
        SetWindowOrg(m_rcClip.left, m_rcClip.top);
        m_bOffScreen = TRUE;
        return;
    }
    // No memory DC: the target is drawn into directly.
    if (GetSafeHdc())
        DeleteDC();
    Attach(pTarget->GetSafeHdc());
}

CMemDC::~CMemDC()
{
    if (m_bOffScreen)
    {
        m_pTarget->BitBlt(m_rcClip.left, m_rcClip.top, m_rcClip.Width(), m_rcClip.Height(), this, m_rcClip.left, m_rcClip.top,
                          SRCCOPY);
        SelectObject(m_pOldBitmap);
    }
    else if (GetSafeHdc())
        Detach();
}

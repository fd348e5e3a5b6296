/*
 * The constructor chooses the DC and the paint rectangle; the destructor calls EndPaint only if
 * the constructor called BeginPaint, so the two stay paired.
 */
#include "CControlPaint.h"

#include "GdiRegion.h"

CControlPaint::CControlPaint(HWND hwnd, WPARAM wParam)
    : m_hwnd(hwnd), m_bGiven(wParam != 0)
{
    if (!m_bGiven)
    {
        m_hdc = BeginPaint(hwnd, &m_ps);
        return;
    }
    m_hdc = reinterpret_cast<HDC>(wParam);
    m_ps.hdc = m_hdc;
    const int complexity = GetClipBox(m_hdc, &m_ps.rcPaint);
    if (complexity == ERROR || IsRectEmpty(&m_ps.rcPaint))
        GetClientRect(hwnd, &m_ps.rcPaint);
}

CControlPaint::~CControlPaint()
{
    if (!m_bGiven)
        EndPaint(m_hwnd, &m_ps);
}

/*
 * Picks an owner for a message box, remembers it and passes the call to AfxShowMessageBox;
 * separately, looks up button captions from ids kept in a global table.
 */
#include "XMessageBox.h"

namespace
{
UINT g_captionIds[XMB_CAPTION_COUNT] = {};
HWND g_lastOwner = nullptr;

// Indexed by XMessageBoxCaption, so the order must match the enum.
const WCHAR* const kDefaults[XMB_CAPTION_COUNT] = {
    u"OK", u"Cancel", u"&Ignore", u"&Retry", u"&Abort", u"&Help", u"&Yes", u"&No", u"&Continue",
    u"Don't Ask Me Again", u"Don't tell me again", u"Don't show again", u"Y&es to All", u"N&o to All",
    u"&Try Again", u"Re&port", u"I&gnore All", u"&Skip", u"S&kip All",
};
}  // namespace

void SetMessageBoxCaptions(const UINT (&ids)[XMB_CAPTION_COUNT])
{
    for (int i = 0; i < XMB_CAPTION_COUNT; ++i)
        g_captionIds[i] = ids[i];
}

CString GetMessageBoxCaption(XMessageBoxCaption nCaption, const XMSGBOXPARAMS* pParams)
{
    if (nCaption < 0 || nCaption >= XMB_CAPTION_COUNT)
        return CString();
    if (pParams != nullptr && pParams->szCustomButtons[nCaption][0] != 0)
        return CString(pParams->szCustomButtons[nCaption]);
    CString caption;
    // Id 0 means none was set; a string that fails to load or is empty also falls through to
    // kDefaults.
    if (g_captionIds[nCaption] != 0 && caption.LoadString(g_captionIds[nCaption]) && !caption.IsEmpty())
        return caption;
    return CString(kDefaults[nCaption]);
}

int XMessageBox(HWND hwnd, LPCWSTR lpszMessage, LPCWSTR lpszCaption, UINT nStyle, XMSGBOXPARAMS*)
{
    if (hwnd == nullptr)
    {
        // With no active window the owner stays null.
        HWND hActive = ::GetActiveWindow();
        hwnd = hActive != nullptr ? ::GetLastActivePopup(hActive) : nullptr;
    }
    // Stored before the call below, which may block, so it can be read while the box is up.
    g_lastOwner = hwnd;
    // The kit's own flags are not the window layer's.
    return AfxShowMessageBox(lpszMessage, lpszCaption,
                             nStyle & ~static_cast<UINT>(MB_NOSOUND), 0);
}

HWND XMessageBoxLastOwner()
{
    return g_lastOwner;
}

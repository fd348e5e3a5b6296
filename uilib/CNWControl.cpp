// CNWControl: state, value editing, keys and the shared drawing of the windowless controls.

#include "CNWControl.h"

#include "CBaseApp.h"
#include "CCtrlMouseTip.h"
#include "CNWControlSite.h"
#include "COurToolTipCtrl.h"
#include "ColorUtils.h"
#include "CommonHelpers.h"
#include "NWDraw.h"
#include "ResStrings.h"
#include "UiFonts.h"

#include <algorithm>
#include <cmath>

namespace
{
// The objects every control shares, made with the first control and deleted with the last.
struct CSharedObjects
{
    CFont fontSmall;
    CFont fontNormal;
    CFont fontBold;
    CPen penRed1;
    CPen penRed2;
};
// Set exactly while g_nInstances is above 0. Neither is locked, so controls must be made and
// destroyed on the one UI thread.
CSharedObjects* g_pShared = nullptr;
int g_nInstances = 0;

// The application's UI face and character set (the library's defaults without an application
// base).
void UiFace(CString* pFace, BYTE* pCharSet)
{
    *pCharSet = DEFAULT_CHARSET;
    // The cast gives null both when there is no application object and when it is of another
    // class; the face then stays empty and the fallbacks below fill it.
    if (auto* pApp = dynamic_cast<CBaseApp*>(AfxGetApp()))
    {
        *pFace = pApp->m_strFaceName;
        *pCharSet = static_cast<BYTE>(pApp->GetCharSet());
    }
    if (pFace->IsEmpty())
        *pFace = LoadResString(kIdsNormalFace);
    // The resource string may itself come back empty, so a fixed face name is the last resort.
    if (pFace->IsEmpty())
        *pFace = u"Tahoma";
}

void MakeShared()
{
    g_pShared = new CSharedObjects();
    CString face;
    BYTE charSet;
    UiFace(&face, &charSet);
    int nDpi = 96;
    // The 96 set above stands if no screen DC can be had.
    if (HDC hdc = ::GetDC(nullptr))
    {
        nDpi = ::GetDeviceCaps(hdc, LOGPIXELSY);
        ::ReleaseDC(nullptr, hdc);
    }
    auto make = [&](CFont& font, int nHeight, LONG nWeight) {
        // Zero-filling matters for the face name: at most LF_FACESIZE - 1 characters are copied
        // below and no terminator is written, so the last zero ends the string.
        LOGFONT lf{};
        lf.lfHeight = nHeight;
        lf.lfWeight = nWeight;
        lf.lfCharSet = charSet;
        lf.lfQuality = ANTIALIASED_QUALITY;
        int n = std::min(face.GetLength(), LF_FACESIZE - 1);
        std::copy(face.GetString(), face.GetString() + n, lf.lfFaceName);
        font.CreateFontIndirect(&lf);
    };
    // Positive heights ask GDI for a cell height, not a character height. At 96 dpi the three work
    // out, before rounding, at 9.6, 10.7 and 13.3 pixels.
    make(g_pShared->fontSmall, MulDivRound(8, nDpi, 80), FW_NORMAL);
    make(g_pShared->fontNormal, MulDivRound(8, nDpi, 72), FW_NORMAL);
    make(g_pShared->fontBold, MulDivRound(10, nDpi, 72), FW_BOLD);
    g_pShared->penRed1.CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    g_pShared->penRed2.CreatePen(PS_SOLID, 2, RGB(255, 0, 0));
}

const DWORD kInitialState = (1u << NWST_VISIBLE) | (1u << NWST_TABSTOP) | (1u << NWST_ENABLED) | (1u << NWST_ACTIVE);
const DWORD kInitialStyle = (1u << NWS_HOTTRACK) | (1u << NWS_MOUSETIP) | (1u << NWS_EDITABLE);
const DWORD kRecentChangeMs = 300;

// The highlight frame: a closed rectangle inset by nInset with the pen.
void DrawFrame(CDC* pDC, const CRect& rc, int nInset, CPen* pPen)
{
    CPen* pOld = pDC->SelectObject(pPen);
    // A rectangle's right and bottom lie just outside it, hence the extra 1. For (10, 10, 50, 30)
    // and an inset of 1 the corners are (11, 11) and (48, 28). The fifth point repeats the first
    // to close the line.
    POINT pts[5] = {{rc.left + nInset, rc.top + nInset},
                    {rc.right - 1 - nInset, rc.top + nInset},
                    {rc.right - 1 - nInset, rc.bottom - 1 - nInset},
                    {rc.left + nInset, rc.bottom - 1 - nInset},
                    {rc.left + nInset, rc.top + nInset}};
    pDC->Polyline(pts, 5);
    // The pens are shared and deleted with the last control, so none may stay selected in a
    // caller's DC.
    pDC->SelectObject(pOld);
}
}  // namespace

CNWControl::CNWControl(CNWControlSite* pSite)
    : m_pSite(pSite),
      m_nId(pSite != nullptr ? pSite->TakeNextId() : 0),
      m_appearance{::GetSysColor(COLOR_BTNFACE), ::GetSysColor(COLOR_BTNFACE), ::GetSysColor(COLOR_BTNFACE),
                   ::GetSysColor(COLOR_BTNTEXT), ::GetSysColor(COLOR_BTNTEXT), ::GetSysColor(COLOR_GRAYTEXT),
                   ::GetSysColor(COLOR_BTNHIGHLIGHT), kInitialStyle, 0, 0, 8, 12, NWM_ALL},
      m_strSeparator(u" = "),
      m_dwState(kInitialState)
{
    // The test sees the count before this control is added, so only the step from 0 to 1 builds
    // the shared objects.
    if (g_nInstances++ == 0)
        MakeShared();
}

CNWControl::~CNWControl()
{
    delete m_pOwnFont;
    if (--g_nInstances == 0)
    {
        delete g_pShared;
        // Clearing the pointer makes the font getters return null again and lets a later first
        // control build a fresh set.
        g_pShared = nullptr;
    }
}

CFont* CNWControl::GetSmallFont()
{
    return g_pShared != nullptr ? &g_pShared->fontSmall : nullptr;
}

CFont* CNWControl::GetNormalFont()
{
    return g_pShared != nullptr ? &g_pShared->fontNormal : nullptr;
}

CFont* CNWControl::GetBoldFont()
{
    return g_pShared != nullptr ? &g_pShared->fontBold : nullptr;
}

CFont* CNWControl::GetTextFont() const
{
    // The own-font style can be set before SetFont has made a font; the bold or normal font then
    // serves.
    if (GetStyleField(NWS_OWNFONT) != 0 && m_pOwnFont != nullptr)
        return m_pOwnFont;
    return GetStyleField(NWS_BOLD) != 0 ? GetBoldFont() : GetNormalFont();
}

int CNWControl::GetInstanceCount()
{
    return g_nInstances;
}

void CNWControl::Invalidate()
{
    if (m_pSite != nullptr)
        m_pSite->InvalidateControl(this, nullptr);
}


void CNWControl::SetFocusState(int nState, BOOL bInvalidate)
{
    SetStateField(NWST_FOCUS, nState);
    if (bInvalidate)
        Invalidate();
    // The site hears of focus gained, not of focus lost.
    if (nState != 0 && m_pSite != nullptr)
        m_pSite->OnControlUpdated(this);
}

void CNWControl::RequestLayout()
{
    if (m_pSite != nullptr)
        m_pSite->OnControlLayout(this);
}

void CNWControl::SetSize(SIZE size, BOOL bInvalidate)
{
    m_rect.right = m_rect.left + size.cx;
    m_rect.bottom = m_rect.top + size.cy;
    if (bInvalidate)
        Invalidate();
    UpdateToolRect();
    // Runs after the rectangle is final, so an override can lay out its parts from m_rect.
    RecalcLayout();
}

CSize CNWControl::GetSize() const
{
    return CSize(m_rect.Width(), m_rect.Height());
}

void CNWControl::SetPosition(POINT pt, BOOL bInvalidate)
{
    // Moves by the difference, so the size is kept: (10, 10, 50, 30) placed at (100, 20) becomes
    // (100, 20, 140, 40).
    m_rect.OffsetRect(pt.x - m_rect.left, pt.y - m_rect.top);
    if (bInvalidate)
        Invalidate();
    UpdateToolRect();
    RecalcLayout();
}

int CNWControl::GetAuxState() const
{
    return GetStateField(NWST_AUX);
}

DWORD CNWControl::SetAuxState(int nState)
{
    // The whole word is saved before the change, so the caller gets all the state fields back and
    // not just the old auxiliary one.
    DWORD dwOld = m_dwState;
    SetStateField(NWST_AUX, nState);
    return dwOld;
}

void CNWControl::SetVisible(BOOL bVisible)
{
    int n = bVisible ? 1 : 0;
    // An unchanged flag returns at once, which spares a repaint and a tool tip update; the other
    // flag setters do the same.
    if (GetStateField(NWST_VISIBLE) == n)
        return;
    SetStateField(NWST_VISIBLE, n);
    Invalidate();
    UpdateToolRect();
}

void CNWControl::SetEnabled(BOOL bEnabled)
{
    int n = bEnabled ? 1 : 0;
    if (GetStateField(NWST_ENABLED) == n)
        return;
    SetStateField(NWST_ENABLED, n);
    Invalidate();
}

BOOL CNWControl::IsEnabled() const
{
    return GetStateField(NWST_ENABLED) == 1;
}

DWORD CNWControl::GetMsSinceChange() const
{
    // The unsigned subtraction survives the wrap of the tick count: a change at 0xFFFFFFF0 read at
    // 0x10 gives 32 ms.
    int nDiff = static_cast<int>(::GetTickCount() - m_dwChangeTime);
    // Widened to 64 bits before the sign is turned, as negating the smallest int would overflow.
    return static_cast<DWORD>(nDiff < 0 ? -static_cast<long long>(nDiff) : nDiff);
}

// Nothing here runs on a timer: the field goes back to 0 only when this is called again after the
// interval, so a caller has to keep calling it.
void CNWControl::UpdateRecentChange()
{
    int n = GetMsSinceChange() < kRecentChangeMs ? 1 : 0;
    if (GetStateField(NWST_RECENT) == n)
        return;
    SetStateField(NWST_RECENT, n);
    Invalidate();
}


// Copies just the members whose bit is set in the mask, so a caller may leave the rest of the
// record unfilled. The stored mask itself is not changed.
void CNWControl::SetColors(NWAppearance a)
{
    DWORD m = a.dwMask;
    NWAppearance& me = m_appearance;
    if (m & NWM_FACE)
        me.crFace = a.crFace;
    if (m & NWM_FACEON)
        me.crFaceOn = a.crFaceOn;
    if (m & NWM_FACEDISABLED)
        me.crFaceDisabled = a.crFaceDisabled;
    if (m & NWM_TEXT)
        me.crText = a.crText;
    if (m & NWM_TEXTON)
        me.crTextOn = a.crTextOn;
    if (m & NWM_TEXTDISABLED)
        me.crTextDisabled = a.crTextDisabled;
    if (m & NWM_FRAME)
        me.crFrame = a.crFrame;
    // Pairs each mask bit with the style field it governs; a new style that callers may set needs
    // a row here, or its mask bit has no effect.
    const struct
    {
        DWORD mask;
        int shift;
    } styles[] = {{NWM_NAME, NWS_NAME},       {NWM_VALUE, NWS_VALUE},     {NWM_HOTTRACK, NWS_HOTTRACK},
                  {NWM_FOCUSBORDER, NWS_FOCUSBORDER}, {NWM_MOUSETIP, NWS_MOUSETIP}, {NWM_BOLD, NWS_BOLD},
                  {NWM_EDITABLE, NWS_EDITABLE}, {NWM_OWNFONT, NWS_OWNFONT}};
    for (const auto& s : styles)
        if (m & s.mask)
            SetStyleField(s.shift, NWField(a.dwStyle, s.shift));
    if (m & NWM_TEXTALIGN)
        me.nTextAlign = a.nTextAlign;
    if (m & NWM_TEXTMARGIN)
        me.nTextMargin = a.nTextMargin;
    // This bit carries the two name lengths as well as the transparent style, so a caller that
    // sets it must fill in all three.
    if (m & NWM_TRANSPARENT)
    {
        SetStyleField(NWS_TRANSPARENT, NWField(a.dwStyle, NWS_TRANSPARENT));
        bool bChanged = me.nShortNameLength != a.nShortNameLength || me.nLongNameLimit != a.nLongNameLimit;
        me.nShortNameLength = a.nShortNameLength;
        me.nLongNameLimit = a.nLongNameLimit;
        // The shortened name is derived from these lengths and would otherwise stay cut to the old
        // one.
        if (bChanged)
            UpdateDisplayName();
    }
    Invalidate();
}

void CNWControl::GetColors(NWAppearance* pAppearance) const
{
    if (pAppearance != nullptr)
        *pAppearance = m_appearance;
}

BOOL CNWControl::HitTest(POINT pt) const
{
    // PtInRect leaves out the right and bottom edges, so controls placed side by side never both
    // claim a point.
    return IsVisible() && m_rect.PtInRect(pt);
}

BOOL CNWControl::IsPressed() const
{
    return GetStateField(NWST_PRESSED) == 1;
}

void CNWControl::CancelPress()
{
    SetStateField(NWST_PRESSED, 0);
}

void CNWControl::OnLButtonDown(UINT, POINT pt)
{
    m_ptPress = m_ptMouse = pt;
    SetStateField(NWST_PRESSED, 1);
    // Opened before SetValue so that any change made while the button is held falls into one
    // gesture, closed by OnLButtonUp.
    BeginEdit();
    // The value is unchanged, so the site gets no OnValueChanged; the effect is that an empty
    // value text gets formatted.
    if (IsEditable())
        SetValue(m_dValue, TRUE);
}

void CNWControl::OnLButtonUp(UINT, POINT)
{
    // The gesture closes before the pressed field is cleared, so the site's callbacks still find
    // IsPressed true.
    EndEdit();
    if (m_pSite != nullptr)
        m_pSite->OnControlButtonUp();
    SetStateField(NWST_PRESSED, 0);
}

void CNWControl::OnRButtonDown(UINT, POINT pt)
{
    // A right press shares the pressed field with the left one but opens no edit gesture.
    m_ptPress = pt;
    SetStateField(NWST_PRESSED, 1);
}

void CNWControl::OnRButtonUp(UINT, POINT)
{
    SetStateField(NWST_PRESSED, 0);
}

void CNWControl::OnLButtonDblClk(UINT nFlags, POINT pt)
{
    // The qualified call runs the base press even if a derived class overrides it. It leaves the
    // gesture open, so the reset to the default nests inside it and ends with the button release.
    CNWControl::OnLButtonDown(nFlags, pt);
    if (IsEditable())
        SetValue(m_dDefault, TRUE);
}

void CNWControl::OnMouseMove(UINT, POINT pt)
{
    m_ptMouse = pt;
}

BOOL CNWControl::OnKeyAction(int nAction)
{
    if (!IsEnabled())
        return FALSE;
    double dValue = m_dValue;
    switch (nAction)
    {
    case NWKA_MINIMUM: dValue = m_dMinimum; break;
    case NWKA_MAXIMUM: dValue = m_dMaximum; break;
    case NWKA_SMALLDOWN: dValue -= GetSmallStep(); break;
    case NWKA_SMALLUP: dValue += GetSmallStep(); break;
    case NWKA_LARGEDOWN: dValue -= GetLargeStep(); break;
    case NWKA_LARGEUP: dValue += GetLargeStep(); break;
    default: return FALSE;
    }
    // SetValue does not clamp, so the range is kept here. With a range of 0 to 1 a small step is
    // 1/127, about 0.0079, and stepping up from 0.998 stops at 1.0. The key counts as used even
    // when the value was already at the limit.
    dValue = std::max(m_dMinimum, std::min(m_dMaximum, dValue));
    SetValue(dValue, TRUE);
    return TRUE;
}

BOOL CNWControl::OnKeyUp(int)
{
    return FALSE;
}


void CNWControl::OnMouseEnter()
{
    if (GetStyleField(NWS_HOTTRACK) == 0)
        return;
    SetStateField(NWST_HOVER, 1);
    Invalidate();
}

void CNWControl::OnMouseLeave()
{
    if (GetStyleField(NWS_HOTTRACK) == 0)
        return;
    SetStateField(NWST_HOVER, 0);
    Invalidate();
}

BOOL CNWControl::OnDrop(POINT, COleDataObject*, DROPEFFECT)
{
    return FALSE;
}

BOOL CNWControl::OnDragEnter(POINT, COleDataObject*)
{
    return FALSE;
}

BOOL CNWControl::OnDragOver(POINT, COleDataObject*)
{
    return FALSE;
}

void CNWControl::SetDropHighlight(BOOL) {}

int CNWControl::BeginEdit()
{
    if (!IsEnabled())
        return 1;
    // Only the step from 0 to 1 reaches the site. Nested calls just raise the depth, so every
    // opening needs its own EndEdit.
    if (m_nEditDepth++ == 0 && m_pSite != nullptr)
        m_pSite->OnBeginEdit(this);
    return 1;
}

int CNWControl::EndEdit()
{
    if (!IsEnabled())
        return 1;
    // An unmatched call is refused with 0, which keeps the depth from going negative.
    if (m_nEditDepth == 0)
        return 0;
    if (--m_nEditDepth == 0 && m_pSite != nullptr)
    {
        // The site sees the end of the gesture before the general update.
        m_pSite->OnEndEdit(this);
        m_pSite->OnControlUpdated(this);
    }
    return 1;
}

CString CNWControl::GetName() const
{
    return m_strName;
}

void CNWControl::SetName(LPCTSTR lpszName)
{
    // A null name counts as an empty one.
    CString name(lpszName != nullptr ? lpszName : u"");
    if (name == m_strName)
        return;
    m_strName = name;
    m_strDisplayName = name;
    UpdateDisplayName();
    if (IsVisible())
        Invalidate();
    // Only the focused control reports a new name to the site.
    if (GetStateField(NWST_FOCUS) != 0 && m_pSite != nullptr)
        m_pSite->OnControlUpdated(this);
}

CString CNWControl::GetValueText() const
{
    return m_strValueText;
}

void CNWControl::GetToolTipText(CString* pText) const
{
    if (pText == nullptr)
        return;
    CString display;
    GetDisplayText(&display);
    // An index of -1 means the site has none. A control showing "Gain = 5" on a site of index 0
    // gives "Gain = 5@1".
    int nIndex = m_pSite != nullptr ? m_pSite->GetIndex() : -1;
    if (nIndex != -1)
        pText->Format(u"%s@%d", display.GetString(), nIndex + 1);
    else
        *pText = display;
}

double CNWControl::GetValue() const
{
    return m_dValue;
}

// The one place where the value changes through the program or the user. For a notified change
// outside a gesture the site sees OnBeginEdit, OnValueChanged, FormatValueText, OnEndEdit and
// OnControlUpdated, in that order.
void CNWControl::SetValue(double dValue, BOOL bNotify)
{
    // Only notified changes are refused on a disabled control; a silent one still stores the
    // value, so the display can follow the program.
    if (bNotify && !IsEnabled())
        return;
    bool bOpened = false;
    // A lone notified change gets a gesture of its own, while one made during a drag joins the
    // gesture already open.
    if (bNotify && m_nEditDepth == 0)
    {
        BeginEdit();
        bOpened = true;
    }
    // The value starts at -1.0, outside the default range, so a first SetValue(0.0) counts as a
    // change and formats the text.
    if (dValue != m_dValue)
    {
        m_dwChangeTime = ::GetTickCount();
        // Stored before the callback, so a site that calls GetValue from OnValueChanged reads the
        // new value. The text is formatted only afterwards and is still the old one at that point.
        m_dValue = dValue;
        if (bNotify && m_pSite != nullptr)
            m_pSite->OnValueChanged(this);
        if (m_pSite != nullptr)
            m_pSite->FormatValueText(this, &m_strValueText);
        if (IsVisible())
            Invalidate();
    }
    else if (m_strValueText.IsEmpty() && m_pSite != nullptr)
        m_pSite->FormatValueText(this, &m_strValueText);
    // Closes only the gesture opened above, never one that belongs to a caller.
    if (bOpened)
        EndEdit();
}

double CNWControl::GetDefaultValue() const
{
    return GetStateField(NWST_ALTERNATE) != 0 ? m_dAltDefault : m_dDefault;
}

void CNWControl::SetDefaultValue(double dValue)
{
    if (GetStateField(NWST_ALTERNATE) != 0)
        m_dAltDefault = dValue;
    else
        m_dDefault = dValue;
}

void CNWControl::SetRange(double dMinimum, double dMaximum)
{
    // The current value is not moved into the new range; it stays until the next SetValue or key
    // step.
    m_dMinimum = dMinimum;
    m_dMaximum = dMaximum;
}

CString& CNWControl::GetValueTextBuffer()
{
    // Hands out the member itself: writing through the reference changes the text at once but
    // repaints nothing.
    return m_strValueText;
}

void CNWControl::SetIndicatorSize(int nWidth, int nHeight)
{
    m_nIndicatorWidth = nWidth;
    m_nIndicatorHeight = nHeight;
}

void CNWControl::UpdateToolRect()
{
    if (m_pSite == nullptr)
        return;
    CWnd* pWnd = m_pSite->GetWnd();
    COurToolTipCtrl* pTip = m_pSite->GetToolTipPtr();
    // Controls can be placed before the host window or its tool tip exists, so either may be
    // absent here.
    if (pWnd == nullptr || !::IsWindow(pWnd->m_hWnd) || pTip == nullptr || pTip->m_hWnd == nullptr)
        return;
    // A hidden control gets an empty rectangle, which no mouse position can hit, so its tip stays
    // away without removing the tool.
    CRect rc = IsVisible() ? m_rect : CRect(0, 0, 0, 0);
    // The control's id doubles as the tool id, so the tool must have been added under the same
    // number and window.
    pTip->SetToolRect(pWnd, static_cast<UINT_PTR>(m_nId), &rc);
}

void CNWControl::SetSeparator(LPCTSTR lpszSeparator)
{
    m_strSeparator = lpszSeparator != nullptr ? lpszSeparator : u"";
}

void CNWControl::GetDisplayText(CString* pText) const
{
    if (pText == nullptr)
        return;
    *pText = m_strName;
    if (!m_strValueText.IsEmpty())
    {
        if (!m_strName.IsEmpty())
            *pText += m_strSeparator;
        *pText += m_strValueText;
    }
}

int CNWControl::GetUserId() const
{
    return m_nUserId;
}

void CNWControl::SetUserId(int nUserId)
{
    m_nUserId = nUserId;
}

void CNWControl::SetAlternate(BOOL bAlternate)
{
    int n = bAlternate ? 1 : 0;
    if (GetStateField(NWST_ALTERNATE) == n)
        return;
    SetStateField(NWST_ALTERNATE, n);
    Invalidate();
}

void CNWControl::SetIndicatorVisible(BOOL bVisible)
{
    int n = bVisible ? 1 : 0;
    if (GetStateField(NWST_INDICATOR) == n)
        return;
    SetStateField(NWST_INDICATOR, n);
    Invalidate();
}

void CNWControl::SetFillColor(COLORREF crFill)
{
    if (crFill == m_crFill)
        return;
    m_crFill = crFill;
    Invalidate();
}

void CNWControl::SetHighlight(BOOL bHighlight)
{
    int n = bHighlight ? 1 : 0;
    if (GetStateField(NWST_HIGHLIGHT) == n)
        return;
    SetStateField(NWST_HIGHLIGHT, n);
    Invalidate();
}

BOOL CNWControl::GetHighlight() const
{
    return GetStateField(NWST_HIGHLIGHT) != 0;
}

void CNWControl::SetHighlightWide(BOOL bWide)
{
    int n = bWide ? 1 : 0;
    if (GetStateField(NWST_WIDEHIGHLIGHT) == n)
        return;
    SetStateField(NWST_WIDEHIGHLIGHT, n);
    Invalidate();
}

void CNWControl::SetActive(BOOL bActive)
{
    int n = bActive ? 1 : 0;
    if (GetStateField(NWST_ACTIVE) == n)
        return;
    SetStateField(NWST_ACTIVE, n);
    Invalidate();
}

double CNWControl::GetSmallStep() const
{
    return (m_dMaximum - m_dMinimum) / m_dSmallDivisor;
}

double CNWControl::GetLargeStep() const
{
    return (m_dMaximum - m_dMinimum) / m_dLargeDivisor;
}

double CNWControl::ValueToDisplay(double x) const
{
    return x;
}

double CNWControl::DisplayToValue(double x) const
{
    return x;
}

void CNWControl::UpdateDisplayName()
{
    // The program never asks for full names; the name is shortened to the short-name length.
    const int kBuffer = 128;
    WCHAR buffer[kBuffer] = {};
    // Both lengths stop at 127 to leave room for the terminator, and a negative setting counts as
    // 0.
    int nWidth = std::max(0, std::min(m_appearance.nShortNameLength, kBuffer - 1));
    int nLength = std::min(m_strName.GetLength(), kBuffer - 1);
    AbbreviateText(m_strName.GetString(), nLength, buffer, nWidth, 0);
    m_strDisplayName = buffer;
}

void CNWControl::DrawBorder3d(CDC* pDC)
{
    if (pDC != nullptr)
        pDC->Draw3dRect(&m_rect, m_appearance.crFrame, m_appearance.crFrame);
}

void CNWControl::DrawIndicator(CDC* pDC)
{
    if (pDC == nullptr)
        return;
    CRect rc;
    // The sign picks the side: positive sizes measure from the left and top, negative ones from
    // the right and bottom, one pixel inside. In (0, 0, 40, 20) a size of 5 by 4 gives (1, 1, 6,
    // 5); a width of -5 gives (34, 1, 39, 5).
    if (m_nIndicatorWidth >= 0)
        rc.SetRect(m_rect.left + 1, 0, m_rect.left + 1 + m_nIndicatorWidth, 0);
    else
        rc.SetRect(m_rect.right - 1 + m_nIndicatorWidth, 0, m_rect.right - 1, 0);
    if (m_nIndicatorHeight >= 0)
    {
        rc.top = m_rect.top + 1;
        rc.bottom = rc.top + m_nIndicatorHeight;
    }
    else
    {
        rc.bottom = m_rect.bottom - 1;
        rc.top = rc.bottom + m_nIndicatorHeight;
    }
    NWDrawIndicatorRect(pDC, rc, m_crFill);
}

void CNWControl::ShowMouseTip(POINT pt)
{
    // Text and place are set before the window is shown, so it does not appear with the previous
    // control's tip.
    UpdateMouseTip(&pt);
    if (m_pSite != nullptr)
        if (CCtrlMouseTip* pTip = m_pSite->GetMouseTipWnd())
            pTip->Show(TRUE);
}

void CNWControl::UpdateMouseTip(const POINT* pPoint)
{
    if (m_pSite == nullptr)
        return;
    CCtrlMouseTip* pTip = m_pSite->GetMouseTipWnd();
    if (pTip == nullptr || pTip->m_hWnd == nullptr)
        return;
    CString text;
    GetDisplayText(&text);
    POINT pt;
    // Without a point the tip stays where it is: its own window corner is already in screen
    // coordinates, while a given point is in client ones and needs converting.
    if (pPoint != nullptr)
    {
        pt = *pPoint;
        m_pSite->ClientToScreen(&pt);
    }
    else
    {
        CRect rc;
        pTip->GetWindowRect(&rc);
        pt = rc.TopLeft();
    }
    pTip->SetTip(pt.x, pt.y, text);
    // Paints at once instead of waiting for the message loop, so the text keeps up during a drag.
    pTip->UpdateWindow();
}

void CNWControl::HideMouseTip()
{
    if (m_pSite != nullptr)
        if (CCtrlMouseTip* pTip = m_pSite->GetMouseTipWnd())
            pTip->Show(FALSE);
}

void CNWControl::DrawHighlightFrame(CDC* pDC)
{
    if (pDC != nullptr && g_pShared != nullptr)
        DrawFrame(pDC, m_rect, 1, &g_pShared->penRed1);
}

void CNWControl::DrawHighlightFrameWide(CDC* pDC)
{
    // The two-pixel pen is inset by 2 to keep its stroke inside the control's rectangle.
    if (pDC != nullptr && g_pShared != nullptr)
        DrawFrame(pDC, m_rect, 2, &g_pShared->penRed2);
}

void CNWControl::RecalcLayout() {}

CRect CNWControl::GetRect() const
{
    return m_rect;
}

void CNWControl::SetCheck(BOOL bOn, BOOL bNotify)
{
    if (!bNotify || IsEditable())
        SetValue(bOn ? 1.0 : 0.0, bNotify);
}

BOOL CNWControl::GetCheck() const
{
    return GetValue() >= 0.5;
}

int CNWControl::GetPressPoint(POINT* pPoint) const
{
    // The point is written only when the context field is set, so a caller must test the result
    // before using it.
    int nContext = GetStateField(NWST_CONTEXT);
    if (nContext != 0 && pPoint != nullptr)
        *pPoint = m_ptPress;
    return nContext;
}

void CNWControl::SetFont(const LOGFONT& lf)
{
    // Pointers got earlier from GetOwnFont or GetTextFont die here. The new font is drawn with
    // only once the own-font style is set, and no repaint is asked for.
    delete m_pOwnFont;
    m_pOwnFont = new CFont();
    m_pOwnFont->CreateFontIndirect(&lf);
}

void CNWControl::DrawStateFrames(CDC* pDC)
{
    // The style is tested again because OnMouseLeave does nothing once hot tracking is off, so the
    // hover field can outlive the style.
    if (GetStateField(NWST_HOVER) != 0 && GetStyleField(NWS_HOTTRACK) != 0)
        NWDrawRaisedFrame(pDC, m_rect);
    if (GetStateField(NWST_FOCUS) != 0 && GetStyleField(NWS_FOCUSBORDER) != 0)
        DrawBorder3d(pDC);
    if (GetStateField(NWST_INDICATOR) != 0)
        DrawIndicator(pDC);
    // Drawn last, so the highlight lies over the other frames where they meet.
    if (GetStateField(NWST_HIGHLIGHT) != 0)
        DrawHighlightFrame(pDC);
}

CRect CNWControl::AlignedTextRect(const RECT& rc) const
{
    CRect r(rc);
    // Alignment 0 is left, 2 is right and 1 is centred; centred text keeps the full width, as a
    // margin on one side would shift it.
    if (m_appearance.nTextAlign == 0)
        r.left += m_appearance.nTextMargin;
    else if (m_appearance.nTextAlign == 2)
        r.right -= m_appearance.nTextMargin;
    return r;
}

UINT CNWControl::AlignFlag() const
{
    return m_appearance.nTextAlign == 1 ? DT_CENTER : m_appearance.nTextAlign == 2 ? DT_RIGHT : DT_LEFT;
}

void CNWControl::RunContextMenu(UINT nFlags)
{
    CMenu menu;
    menu.CreatePopupMenu();
    // The site has to fill and run the menu within this call, since it is destroyed right after.
    if (m_pSite != nullptr)
        m_pSite->OnControlContextMenu(this, nFlags, &menu);
    menu.DestroyMenu();
}

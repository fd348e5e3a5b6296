/*
 * The bar's five windowless buttons are set up, laid out, painted and connected to the main window
 * here. The constructor gives them ids, colours and first values, which need no window; OnCreate
 * then puts them into the site and registers the drop target, and OnDestroy takes that
 * registration back. A click leaves as a WM_COMMAND to the main window, except the instrument
 * button's, which shows or hides the shared popup browser. The toggles do not keep their own
 * truth: OnControlLayout sets their values from the host and the arrange frame. OnUpdate polls, at
 * a limited rate, whether tracks may be added.
 */
#include "CTrackHeaderView.h"

#include "CAppConfig.h"
#include "CAutoDCRestorer.h"
#include "CMidiDoc.h"
#include "COurToolTipCtrl.h"
#include "CPatternDataSource.h"
#include "CPopupPatchBrowser.h"
#include "CTransport.h"
#include "EngineServices.h"
#include "IArrangeFrame.h"
#include "IModelDocument.h"
#include "IViewHost.h"
#include "ResStrings.h"
#include "SkinColors.h"
#include "SysMetrics.h"
#include "UiFonts.h"

#include <algorithm>

IMPLEMENT_DYNCREATE(CTrackHeaderView, CNWView)

BEGIN_MESSAGE_MAP(CTrackHeaderView, CNWView)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

namespace
{
    enum : UINT
    {
        kCmdTrackInspector = 32819,
        kCmdGrooveMatrix = 32820,
        kHeaderCmdInsertAudioTrack = 32772,
        kIdsInspectorTip = 200,
        kIdsGrooveMatrixTip = 275,
        kIdsAddTrack = 333,
        kIdsAddTrackTip = 336,
        kIdsAddAudioTrackTip = 243,
        kIdsAddInstrumentTrackTip = 16480,
        kInsertMode = 2,
    };

    constexpr int kMaxTracks = 1000;

    // The struct starts zeroed, so a field not named here is 0. The system colours are read at the
    // call, and the calls come from the constructor.
    NWAppearance ButtonColors()
    {
        NWAppearance a{};
        a.crFace = a.crFaceOn = a.crFaceDisabled = ::GetSysColor(COLOR_BTNFACE);
        a.crText = a.crTextOn = ::GetSysColor(COLOR_BTNTEXT);
        a.crTextDisabled = ::GetSysColor(COLOR_GRAYTEXT);
        a.crFrame = ::GetSysColor(COLOR_BTNHIGHLIGHT);
        a.dwStyle = 0x1150;
        a.nShortNameLength = 8;
        a.nLongNameLimit = 12;
        a.dwMask = 0x600;
        return a;
    }

    // Null without a host or before it has a main frame; callers test the result before they send
    // anything.
    CWnd* MainWindow()
    {
        IViewHost* pHost = GetViewHost();
        return pHost != nullptr && pHost->HasMainFrame() ? pHost->GetMainWnd() : nullptr;
    }
}

CTrackHeaderView::CTrackHeaderView()
    : m_inspector(this, FALSE),
      m_grooveMatrix(this, GetPatternClipboardFormat(), FALSE),
      m_addTrackLabel(this, FALSE),
      m_addAudioTrack(this, FALSE),
      m_addInstrumentTrack(this, FALSE)
{
    m_inspector.SetUserId(kIdInspector);
    m_grooveMatrix.SetUserId(kIdGrooveMatrix);
    // Id -1 matches no case in OnControlClicked, so a click on the label sends no command.
    m_addTrackLabel.SetUserId(-1);
    m_addAudioTrack.SetUserId(kIdAddAudioTrack);
    m_addInstrumentTrack.SetUserId(kIdAddInstrumentTrack);
    m_addTrackLabel.SetName(LoadResString(kIdsAddTrack));
    m_addAudioTrack.SetColors(ButtonColors());
    m_addInstrumentTrack.SetColors(ButtonColors());
    // The label draws its name "Add track" in colour 13, centred, in its own font.
    NWAppearance label = ButtonColors();
    // One colour for the three text states, so the label's text looks the same whether it is on,
    // off or disabled.
    label.crText = label.crTextOn = label.crTextDisabled = GetSkinColor(13);
    label.nTextAlign = 1;
    // The NWS_ names are bit numbers and have to be shifted; the NWM_ names below are ready masks
    // and are combined as they are.
    label.dwStyle = (1u << NWS_NAME) | (1u << NWS_OWNFONT);
    label.dwMask = NWM_TEXT | NWM_TEXTON | NWM_TEXTDISABLED | NWM_NAME | NWM_HOTTRACK | NWM_FOCUSBORDER | NWM_MOUSETIP |
                   NWM_TEXTALIGN | NWM_OWNFONT;
    m_addTrackLabel.SetColors(label);
    LOGFONT lf{};
    // The shared font may not have been created yet. The handle is tested first, because
    // GetLogFont needs an existing font object.
    if (g_fontSmallBold96.GetSafeHandle() != nullptr && g_fontSmallBold96.GetLogFont(&lf))
        m_addTrackLabel.SetFont(lf);
    // A first value from the configuration, for the time before a layout; OnControlLayout later
    // replaces it with the panel's real state.
    m_inspector.SetValue(GetAppConfig() != nullptr && GetAppConfig()->GetContainerInspOpen() ? 1.0 : 0.0, FALSE);
    m_grooveMatrix.SetEnabled(TRUE);
    m_grooveMatrix.SetValue(0.0, FALSE);
}

// RemoveControl may change the site's list, so the loop walks over a copy of it.
CTrackHeaderView::~CTrackHeaderView()
{
    // The controls are members: out of the site before it could delete them.
    for (CNWControl* pControl : std::vector<CNWControl*>(GetControls()))
        RemoveControl(pControl);
}

int CTrackHeaderView::OnCreate(LPCREATESTRUCT lpcs)
{
    // The tooltip first, so that the controls added below register their tools with it.
    GetToolTipCtrl();
    if (CNWView::OnCreate(lpcs) == -1)
        return -1;
    // The result is kept so that OnDestroy revokes only a registration that succeeded.
    m_bDropRegistered = m_dropTarget.Register(this);
    m_dropTarget.AddControl(&m_grooveMatrix);
    for (CNWControl* pControl : std::initializer_list<CNWControl*>{&m_inspector, &m_grooveMatrix, &m_addTrackLabel,
                                                                     &m_addAudioTrack, &m_addInstrumentTrack})
        AddControl(pControl, TRUE, FALSE);
    m_inspector.SetBitmap(17015, 0x09, 1, 0);
    m_grooveMatrix.SetBitmap(17091, 0x09, 1, 0);
    m_addTrackLabel.SetBitmap(239, 0x01, 1, 0);
    m_addAudioTrack.SetBitmap(17145, 0x05, 1, 0);
    m_addInstrumentTrack.SetBitmap(17146, 0x05, 1, 0);
    m_background.SetBitmap(17092);
    return 0;
}

void CTrackHeaderView::OnDestroy()
{
    // Undoes OnCreate in reverse order. It runs before the base class and while the window handle
    // is still valid, which revoking a drop target needs.
    m_dropTarget.RemoveControl(&m_grooveMatrix);
    if (m_bDropRegistered)
        m_dropTarget.Revoke();
    m_bDropRegistered = FALSE;
    CNWView::OnDestroy();
}

void CTrackHeaderView::OnInitialUpdate()
{
    CNWView::OnInitialUpdate();
    RecalcControls();
    // Again a copy of the list: a control added or removed during a layout request cannot disturb
    // the loop.
    for (CNWControl* pControl : std::vector<CNWControl*>(GetControls()))
        pControl->RequestLayout();
    UpdateAddButtons();
}

void CTrackHeaderView::LayoutControls()
{
    if (m_hWnd == nullptr)
        return;
    CRect r;
    GetClientRect(&r);
    r.DeflateRect(4, 0);
    int nSum = 0;
    for (CNWControl* pControl : std::initializer_list<CNWControl*>{&m_inspector, &m_grooveMatrix, &m_addTrackLabel,
                                                                     &m_addAudioTrack, &m_addInstrumentTrack})
        nSum += pControl->GetSize().cx;
    // The space left over is split into two equal gaps around the "Add track" group. With a client
    // width of 300 the row runs from 4 to 296; if the controls take 200 of these 292 pixels, each
    // gap is 46 and the last control ends exactly at 296. In a narrow bar the gap stays at 2 and
    // the row runs over the right edge.
    const int nGap = std::max(2, (r.Width() - nSum) / 2);
    int x = r.left;
    // Places a control at x and moves x on, also past one that is hidden. Once a control does not
    // fit, those after it start beyond the edge and are hidden too. The position is set before
    // GetRect is read, because the visibility test needs the new rectangle.
    auto place = [&](CNWControl& control) {
        control.SetPosition(CPoint(x, r.top), FALSE);
        x += control.GetSize().cx;
        control.SetVisible(control.GetRect().right <= r.right);
    };
    place(m_inspector);
    x += nGap;
    place(m_addTrackLabel);
    place(m_addAudioTrack);
    place(m_addInstrumentTrack);
    x += nGap;
    place(m_grooveMatrix);
    Invalidate(FALSE);
}

void CTrackHeaderView::OnDraw(CDC* pDC)
{
    CRect clip;
    pDC->GetClipBox(&clip);
    if (clip.IsRectEmpty())
        return;
    CDC memDC;
    CBitmap bitmap;
    if (!memDC.CreateCompatibleDC(pDC) || !bitmap.CreateCompatibleBitmap(pDC, clip.Width(), clip.Height()))
        return;
    CBitmap* pOld = memDC.SelectObject(&bitmap);
    // The bitmap is only as large as the clip box. Moving the origin lets the drawing code keep
    // client coordinates: with a clip box starting at x 100, client x 110 lands in bitmap column
    // 10.
    memDC.SetWindowOrg(clip.left, clip.top);
    {
        // This scope ends before the copy, so the DC's state is restored first. The origin was set
        // outside it and still holds for BitBlt, whose source is given in client coordinates.
        CAutoDCRestorer restore(&memDC, 255);
        CRect client;
        GetClientRect(&client);
        // Filled first, so that a spot the tiles leave open shows this colour and not the new
        // bitmap's undefined content.
        memDC.FillSolidRect(&clip, GetSkinColor(146));
        m_background.Tile(&memDC, client);
        Paint(&memDC);
    }
    pDC->BitBlt(clip.left, clip.top, clip.Width(), clip.Height(), &memDC, clip.left, clip.top, SRCCOPY);
    // The bitmap is destroyed before the DC, and GDI does not delete a bitmap that is still
    // selected.
    memDC.SelectObject(pOld);
}

void CTrackHeaderView::UpdateAddButtons()
{
    CMidiDoc* pModel = ModelOf(GetDocument());
    if (pModel == nullptr)
        return;
    CTransport* pTransport = GetTransport();
    IMidiRecorder* pRecorder = pTransport != nullptr ? pTransport->GetMidiRecorder() : nullptr;
    // Adding is possible up to 999 existing tracks; at 1000 it stops. Without a transport or a
    // recorder nothing counts as recording.
    const BOOL bAllowed = pModel->GetTrackCount() < kMaxTracks && !(pRecorder != nullptr && pRecorder->IsRecording());
    if (m_addAudioTrack.IsEnabled() != bAllowed)
        m_addAudioTrack.SetEnabled(bAllowed);
    if (m_addInstrumentTrack.IsEnabled() != bAllowed)
        m_addInstrumentTrack.SetEnabled(bAllowed);
}

void CTrackHeaderView::OnUpdate(CView*, LPARAM lHint, CObject*)
{
    if (ModelOf(GetDocument()) == nullptr)
        return;
    BOOL bCheck = (lHint & 0x8) != 0;
    if (lHint & 0x800)
    {
        const DWORD dwNow = ::GetTickCount();
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x70
        // it is 128, which is more than 120. With ticks exactly 30 ms apart the check runs on
        // every fifth one, at 150 ms, since 120 itself is not enough. A 0x8 hint is checked at
        // once, whatever this time says.
        if (dwNow - m_dwLastCheck > 120)
        {
            m_dwLastCheck = dwNow;
            bCheck = TRUE;
        }
    }
    if (bCheck)
        UpdateAddButtons();
    if (lHint & 0x2230)
    {
        RecalcControls();
        for (CNWControl* pControl : std::vector<CNWControl*>(GetControls()))
            pControl->RequestLayout();
    }
}

void CTrackHeaderView::OnControlLayout(CNWControl* pControl)
{
    IViewHost* pHost = GetViewHost();
    if (pHost == nullptr || !pHost->HasMainFrame())
        return;
    // Read from the host, so the button is also right when the panel was opened or closed by other
    // means.
    if (pControl == &m_inspector)
        m_inspector.SetValue(pHost->IsTrackInspectorOpen() ? 1.0 : 0.0, FALSE);
    else if (pControl == &m_grooveMatrix)
    {
        IArrangeFrame* pFrame = GetArrangeFrame();
        m_grooveMatrix.SetValue(pFrame != nullptr && pFrame->IsGrooveMatrixWide() ? 0.0 : 1.0, FALSE);
    }
}

void CTrackHeaderView::OnControlClicked(CNWControl* pControl, UINT)
{
    if (pControl == nullptr || ModelOf(GetDocument()) == nullptr)
        return;
    CWnd* pMain = MainWindow();
    switch (pControl->GetUserId())
    {
    case kIdInspector:
        // Sent, not posted: the command has run when the loop at the end requests the toggles'
        // layout, so they pick up the new state.
        if (pMain != nullptr)
            pMain->SendMessage(WM_COMMAND, kCmdTrackInspector, 0);
        break;
    case kIdGrooveMatrix:
        if (pMain != nullptr)
            pMain->SendMessage(WM_COMMAND, kCmdGrooveMatrix, 0);
        break;
    case kIdAddAudioTrack:
        // Posted, so the command runs from the message loop after this click has been fully
        // handled.
        if (pMain != nullptr)
            pMain->PostMessage(WM_COMMAND, kHeaderCmdInsertAudioTrack, 0);
        break;
    case kIdAddInstrumentTrack:
        // A click on the button while the browser shows closes it, also when the press that
        // left the browser for the main window has hidden it already.
        if (!m_bBrowserShownAtPress || BrowserShows())
            ToggleInstrumentBrowser();
        break;
    default:
        break;
    }
    for (CNWControl* pEach : {static_cast<CNWControl*>(&m_inspector), static_cast<CNWControl*>(&m_grooveMatrix)})
        pEach->RequestLayout();
}

void CTrackHeaderView::OnLButtonDown(UINT nFlags, CPoint point)
{
    // Has to be read before the base class handles the press. Shown now but hidden by the time of
    // the click: the click does nothing and the browser stays closed. Shown at both times: the
    // click hides it. Hidden now: the click opens it.
    m_bBrowserShownAtPress = BrowserShows();
    CNWView::OnLButtonDown(nFlags, point);
}

BOOL CTrackHeaderView::BrowserShows()
{
    CPopupPatchBrowser* pBrowser = CPopupPatchBrowser::GetInstance();
    return pBrowser != nullptr && pBrowser->m_hWnd != nullptr && pBrowser->IsWindowVisible();
}

void CTrackHeaderView::ToggleInstrumentBrowser()
{
    if (MainWindow() == nullptr)
        return;
    CPopupPatchBrowser* pBrowser = CPopupPatchBrowser::GetInstance();
    if (pBrowser == nullptr || pBrowser->m_hWnd == nullptr)
        return;
    if (pBrowser->IsWindowVisible())
    {
        pBrowser->ShowWindow(SW_HIDE);
        return;
    }
    pBrowser->ShowWindow(SW_HIDE);
    // The browser hangs from the button's lower left corner, converted to screen coordinates
    // because it is a window of its own.
    CPoint pt(m_addInstrumentTrack.GetRect().left, m_addInstrumentTrack.GetRect().bottom);
    ClientToScreen(&pt);
    // The kept size is the browser's client area (its own sizing stores it): the window is that
    // plus its frame, or it would shrink by the frame at every opening.
    CSize size(0, 0);
    pBrowser->GetPopupSize(&size);
    CRect rcWindow;
    CRect rcClient;
    pBrowser->GetWindowRect(&rcWindow);
    pBrowser->GetClientRect(&rcClient);
    // A kept client size of 400 x 300 with a frame of 16 x 39 gives a window of 416 x 339.
    size += rcWindow.Size() - rcClient.Size();
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (GetMonitorInfo(MonitorFromPoint(pt, MONITOR_DEFAULTTONEAREST), &info))
    {
        const CRect work(info.rcWork);
        // The minimum is applied first and the left edge last, so a browser wider than the work
        // area starts at its left edge. With a work area from 0 to 1920 and a width of 416, a
        // button at 1700 moves the browser to 1504. The vertical position follows the same rule.
        pt.x = std::max(static_cast<LONG>(work.left), std::min(pt.x, static_cast<LONG>(work.right - size.cx)));
        pt.y = std::max(static_cast<LONG>(work.top), std::min(pt.y, static_cast<LONG>(work.bottom - size.cy)));
    }
    // Moved and sized while still hidden, so that it does not jump on the screen when ShowMode
    // brings it up.
    pBrowser->SetWindowPos(nullptr, pt.x, pt.y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    pBrowser->ShowMode(kInsertMode);
}

BOOL CTrackHeaderView::OnToolTipNeedText(UINT nId, NMHDR* pNMHDR, LRESULT* pResult)
{
    CNWControl* pControl = ControlFromId(static_cast<int>(nId));
    if (pControl == nullptr || pNMHDR == nullptr)
        return CNWView::OnToolTipNeedText(nId, pNMHDR, pResult);
    UINT nText = 0;
    if (pControl == &m_inspector)
        nText = kIdsInspectorTip;
    else if (pControl == &m_grooveMatrix)
        nText = kIdsGrooveMatrixTip;
    else if (pControl == &m_addTrackLabel)
        nText = kIdsAddTrackTip;
    else if (pControl == &m_addAudioTrack)
        nText = kIdsAddAudioTrackTip;
    else if (pControl == &m_addInstrumentTrack)
        nText = kIdsAddInstrumentTrackTip;
    if (nText == 0)
        return CNWView::OnToolTipNeedText(nId, pNMHDR, pResult);
    m_strTip = LoadResString(nText);
    auto* pInfo = reinterpret_cast<NMTTDISPINFO*>(pNMHDR);
    // szText holds 80 characters: at most 79 of text and the closing zero.
    const int nCount = std::min(m_strTip.GetLength(), 79);
    std::copy_n(static_cast<LPCWSTR>(m_strTip), nCount, pInfo->szText);
    pInfo->szText[nCount] = 0;
    // Points to the full text, which may be longer than the copy in szText. It has to be a
    // member's buffer, as the tooltip reads it after this handler has returned.
    pInfo->lpszText = const_cast<LPWSTR>(static_cast<LPCWSTR>(m_strTip));
    return TRUE;
}

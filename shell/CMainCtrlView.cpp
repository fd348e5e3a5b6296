// CMainCtrlView: the transport bar's window: its controls, their layout, painting, clicks,
// menus and tooltips, and the bar's geometry.

#include "CMainCtrlView.h"

#include "CAppConfig.h"
#include "CAutoDCRestorer.h"
#include "CBitmapCache.h"
#include "CBus.h"
#include "CMainCtrlFrame.h"
#include "CMainFrame.h"
#include "CMidiDoc.h"
#include "CMorvaApp.h"
#include "CMorvaDoc.h"
#include "CNWMultiBtn.h"
#include "CNWSpinner.h"
#include "COurToolTipCtrl.h"
#include "CTiler.h"
#include "CTrackMeterCtrl.h"
#include "CTransport.h"
#include "IBus.h"
#include "NWDraw.h"
#include "SkinColors.h"
#include "UiFonts.h"

#include <algorithm>

IMPLEMENT_DYNCREATE(CMainCtrlView, CView)

BEGIN_MESSAGE_MAP(CMainCtrlView, CView)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_SIZE()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_MOUSEMOVE()
    ON_WM_RBUTTONUP()
    ON_WM_CAPTURECHANGED()
    ON_MESSAGE(WM_MOUSELEAVE, OnMouseLeaveMessage)
    ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
END_MESSAGE_MAP()

namespace
{
// Pictures.
constexpr int kBackgroundTile = 337;
constexpr int kLeftPanel = 17081;
constexpr int kRightPanel = 17080;

// The column sets of the strips: bit 0 is the normal look, the others the NWMB_* looks.
constexpr DWORD kColumnsFour = 29;   // normal, hot, on, on-pressed
// The sets above and below share one numbering: bit 1 is pressed, bit 2 hot, bit 3 on and bit 4
// on-pressed. So 13 (binary 1101) names three columns, and 29 (11101) adds on-pressed.
constexpr DWORD kColumnsThree = 13;  // normal, hot, on
constexpr DWORD kColumnsTap = 7;     // normal, pressed, hot
constexpr DWORD kColumnsLamp = 9;    // normal, on
constexpr DWORD kColumnsOne = 1;

constexpr UINT kHelpId = 0x203E9;

// Commands the buttons post and the remote-control menu learns.
constexpr UINT kCmdPlayStop = 32801;
constexpr UINT kCmdRecord = 32851;
constexpr UINT kCmdRewind = 32779;
constexpr UINT kCmdJogBackward = 32828;
constexpr UINT kCmdJogForward = 32829;
constexpr UINT kCmdTapTempo = 33032;

// The fixed sizes of the fader and the meter.
const CSize kFaderSize(106, 15);
const CSize kMeterSize(10, 19);
}  // namespace

// The main frame may still be null here; GetMainFrame() and OnInitialUpdate() look it up again.
// The three pictures registered with the cache stay in use until the destructor replaces them with
// 0.
CMainCtrlView::CMainCtrlView() : m_pMainFrame(CMainFrame::GetMainFrame())
{
    m_bShowMemory = GetAppConfig()->GetShowRAMMeter() != 0;
    CBitmapCache* pCache = CBitmapCache::GetInstance();
    pCache->Replace(&m_nBackgroundBitmap, kBackgroundTile);
    pCache->Replace(&m_nLeftPanelBitmap, kLeftPanel);
    pCache->Replace(&m_nRightPanelBitmap, kRightPanel);
}

// The loop walks a copy of the control list, because RemoveControl changes the list itself. The
// controls are still alive at that point; their unique_ptr members go only after this body.
CMainCtrlView::~CMainCtrlView()
{
    // The controls leave the site's lists before they go.
    for (CNWControl* pControl : std::vector<CNWControl*>(GetControls()))
        RemoveControl(pControl);
    CBitmapCache* pCache = CBitmapCache::GetInstance();
    pCache->Replace(&m_nBackgroundBitmap, 0);
    pCache->Replace(&m_nLeftPanelBitmap, 0);
    pCache->Replace(&m_nRightPanelBitmap, 0);
}

BOOL CMainCtrlView::PreCreateWindow(CREATESTRUCT& cs)
{
    // The bar is one flat strip: no client edge (the framework turns a border into one).
    if (!CView::PreCreateWindow(cs))
        return FALSE;
    // Cleared after the base call, since that is where the framework sets it.
    cs.dwExStyle &= ~WS_EX_CLIENTEDGE;
    return TRUE;
}

int CMainCtrlView::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CView::OnCreate(lpcs) == -1)
        return -1;
    GetToolTipCtrl();
    // The frame only borrows this pointer, so OnDestroy must take it back. Under any other kind of
    // parent the view works unregistered.
    if (auto* pFrame = dynamic_cast<CMainCtrlFrame*>(GetParentFrame()))
        pFrame->SetView(this);
    CreateControls();
    return 0;
}

void CMainCtrlView::OnDestroy()
{
    // The registration is cleared only if it is still this view's, so that another view registered
    // meanwhile is not dropped.
    if (auto* pFrame = dynamic_cast<CMainCtrlFrame*>(GetParentFrame()); pFrame && pFrame->GetView() == this)
        pFrame->SetView(nullptr);
    CView::OnDestroy();
}

// Builds each control with its look and user id, then hands them to the site and shows the first
// values. LayoutControls does nothing until m_pPlay exists. The members own the controls; the
// site's list holds plain pointers.
void CMainCtrlView::CreateControls()
{
    NWAppearance base{};
    base.crFace = base.crFaceOn = base.crFaceDisabled = ::GetSysColor(COLOR_BTNFACE);
    base.crText = base.crTextOn = ::GetSysColor(COLOR_BTNTEXT);
    base.crTextDisabled = ::GetSysColor(COLOR_GRAYTEXT);
    base.crFrame = ::GetSysColor(COLOR_BTNHIGHLIGHT);
    base.nTextAlign = 1;
    base.dwMask = NWM_FACE | NWM_FACEON | NWM_FACEDISABLED | NWM_TEXT | NWM_TEXTON | NWM_TEXTDISABLED | NWM_FRAME |
                  NWM_NAME | NWM_VALUE | NWM_TEXTALIGN | NWM_OWNFONT | NWM_TRANSPARENT;
    // The text controls: skin colours for their texts, drawn over their pictures.
    NWAppearance text = base;
    text.crText = GetSkinColor(8);
    text.crTextOn = GetSkinColor(9);
    text.crTextDisabled = GetSkinColor(10);
    // The NWS_* constants are bit numbers, so each is shifted into place. The text look draws the
    // control's value; the named look, used by the tap button, draws its name.
    text.dwStyle = (1u << NWS_VALUE) | (1u << NWS_OWNFONT) | (1u << NWS_TRANSPARENT);
    NWAppearance named = text;
    named.dwStyle = (1u << NWS_NAME) | (1u << NWS_OWNFONT) | (1u << NWS_TRANSPARENT);

    // The user id set here is what the click, tooltip, menu and layout code switch on, so each
    // button needs its own.
    auto button = [&](std::unique_ptr<CNWMultiBtn>& pButton, int nUserId, int nBitmap, DWORD dwColumns, int nStates,
                      const NWAppearance& look, BOOL bToggleOnRelease) {
        pButton = std::make_unique<CNWMultiBtn>(this, bToggleOnRelease);
        pButton->SetBitmap(nBitmap, dwColumns, nStates, 0);
        pButton->SetColors(look);
        pButton->SetUserId(nUserId);
    };
    auto spinner = [&](std::unique_ptr<CNWSpinner>& pSpinner, int nUserId, int nBitmap, const NWAppearance& look) {
        pSpinner = std::make_unique<CNWSpinner>(this, nBitmap, 0);
        pSpinner->SetColors(look);
        pSpinner->SetUserId(nUserId);
        // The text takes the field but the arrows' 7 pixels at the right (the arrows and the
        // frame beside them), so that two digits fit the narrow minutes field.
        const int cx = pSpinner->GetSize().cx;
        // A field 35 pixels wide gives 1 - 7/35 = 0.8, so 28 pixels go to the text. At 20 pixels
        // or less the field is halved, which also avoids dividing by a width of 0.
        pSpinner->SetSplit(cx > 20 ? 1.0f - 7.0f / static_cast<float>(cx) : 0.5f);
    };

    // The transport group: the lit look shows the state; nothing toggles by itself.
    button(m_pPlay, kPlay, 17067, kColumnsFour, 1, base, FALSE);
    button(m_pRecord, kRecord, 17070, kColumnsFour, 5, base, FALSE);
    button(m_pRewind, kRewind, 17071, kColumnsThree, 1, base, FALSE);
    button(m_pJogBackward, kJogBackward, 17060, kColumnsThree, 1, base, FALSE);
    button(m_pJogForward, kJogForward, 17061, kColumnsThree, 1, base, FALSE);
    button(m_pTap, kTap, 17077, kColumnsTap, 1, named, FALSE);
    button(m_pSelectionTool, kSelectionTool, 17072, kColumnsThree, 1, base, FALSE);
    button(m_pAutomationTool, kAutomationTool, 17058, kColumnsThree, 1, base, FALSE);
    button(m_pLoop, kLoop, 17062, kColumnsThree, 1, base, FALSE);
    button(m_pLoopToSelection, kLoopToSelection, 17063, kColumnsThree, 1, base, FALSE);
    button(m_pMetronome, kMetronome, 17064, kColumnsThree, 1, base, FALSE);
    button(m_pSnapSize, kSnapSize, 17073, kColumnsOne, 1, text, FALSE);
    button(m_pSnap, kSnap, 17078, kColumnsThree, 1, base, FALSE);
    button(m_pGlobalArm, kGlobalArm, 17142, kColumnsLamp, 1, base, FALSE);
    button(m_pGlobalMute, kGlobalMute, 17144, kColumnsLamp, 1, base, FALSE);
    button(m_pGlobalSolo, kGlobalSolo, 17143, kColumnsLamp, 1, base, FALSE);
    button(m_pCpu, kCpu, 17083, kColumnsOne, 1, text, FALSE);
    // These strips have no pressed column, so the lit look stands in for it while the button is
    // held.
    for (CNWMultiBtn* pHeld : {m_pRewind.get(), m_pJogBackward.get(), m_pJogForward.get(), m_pLoop.get(), m_pLoopToSelection.get()})
        pHeld->m_bShowOnWhilePressed = TRUE;
    m_pRecord->SetName(LoadText(17019));
    m_pRewind->SetName(LoadText(16713));
    m_pJogBackward->SetName(LoadText(16780));
    m_pJogForward->SetName(LoadText(16781));
    m_pTap->SetName(LoadText(16915));
    m_pSelectionTool->SetName(LoadText(16661));
    m_pAutomationTool->SetName(LoadText(16662));
    m_pLoopToSelection->SetName(LoadText(32871));
    CString strCpu;
    // Gives the button a text of 0 percent before a load has been measured.
    strCpu.Format(LoadText(17016), 0);
    m_pCpu->GetValueTextBuffer() = strCpu;

    spinner(m_pTimeFields[0], kTimeField1, 17074, text);
    spinner(m_pTimeFields[1], kTimeField2, 17076, text);
    spinner(m_pTimeFields[2], kTimeField3, 17075, text);
    spinner(m_pSwing, kSwing, 17082, text);
    spinner(m_pTempo, kTempo, 17059, text);

    m_pMasterFader = std::make_unique<CFlatHorizCtrl>(this, this, 0);
    m_pMasterFader->SetName(LoadText(17045));
    // A provisional id: OnInitialUpdate replaces it with the handle of the main bus's volume
    // parameter. From then on the fader has to be recognised by its pointer, not by its id.
    m_pMasterFader->SetUserId(kMasterFader);
    m_pMasterFader->SetColors(GetSkinColor(11), 0.6, RGB(0, 0, 0), TRUE, RGB(30, 36, 48), TRUE);
    m_pMasterFader->SetSize(kFaderSize, FALSE);

    m_pMasterMeter = std::make_unique<CTrackMeterCtrl>(this);
    NWAppearance meter = base;
    meter.crFace = GetSkinColor(17);
    meter.crFaceOn = GetSkinColor(18);
    meter.crText = GetSkinColor(19);
    meter.crTextOn = GetSkinColor(20);
    // Narrowed to the four colours set above; the other fields copied from the base look are not
    // to be applied to the meter.
    meter.dwMask = NWM_FACE | NWM_FACEON | NWM_TEXT | NWM_TEXTON;
    m_pMasterMeter->SetColors(meter);
    m_pMasterMeter->SetUserId(kMasterMeter);
    m_pMasterMeter->SetScaleMode(3);
    m_pMasterMeter->SetSize(kMeterSize, FALSE);

    // The meter first, without a tab stop; then the transport buttons, the other buttons, the
    // spinners, the fader and the meter's neighbours as tab stops.
    AddControl(m_pMasterMeter.get(), FALSE, FALSE);
    for (CNWMultiBtn* p : {m_pPlay.get(), m_pRecord.get(), m_pRewind.get(), m_pJogBackward.get(), m_pJogForward.get()})
        AddControl(p, TRUE, FALSE);
    for (CNWMultiBtn* p : {m_pTap.get(), m_pMetronome.get(), m_pGlobalArm.get(), m_pGlobalSolo.get(), m_pGlobalMute.get(),
                           m_pSelectionTool.get(), m_pAutomationTool.get(), m_pSnap.get(), m_pSnapSize.get(), m_pLoop.get(),
                           m_pLoopToSelection.get(), m_pCpu.get()})
        AddControl(p, TRUE, FALSE);
    for (CNWSpinner* p : {m_pTempo.get(), m_pSwing.get(), m_pTimeFields[0].get(), m_pTimeFields[1].get(), m_pTimeFields[2].get()})
        AddControl(p, TRUE, FALSE);
    AddControl(m_pMasterFader.get(), TRUE, FALSE);

    // First texts, shown while the window is still being created. OnInitialUpdate shows the swing
    // and the loop name again.
    ShowTempo(GetTempoAtTick(0));
    ShowPosition(0);
    ShowSwing();
    ShowLoopName();
}

// Gives the eight controls that draw text the normal interface font. It works once: later calls
// return at the flag. Call it before LayoutControls, because setting a font can change a control's
// size.
void CMainCtrlView::ApplyFonts()
{
    if (m_bFontsApplied)
        return;
    m_bFontsApplied = TRUE;
    LOGFONT lf{};
    if (g_fontNormal.GetSafeHandle() == nullptr || !g_fontNormal.GetLogFont(&lf))
        return;
    for (CNWControl* p : {static_cast<CNWControl*>(m_pTimeFields[0].get()), static_cast<CNWControl*>(m_pTimeFields[1].get()),
                          static_cast<CNWControl*>(m_pTimeFields[2].get()), static_cast<CNWControl*>(m_pSwing.get()),
                          static_cast<CNWControl*>(m_pTempo.get()), static_cast<CNWControl*>(m_pTap.get()),
                          static_cast<CNWControl*>(m_pSnapSize.get()), static_cast<CNWControl*>(m_pCpu.get())})
        if (p)
            p->SetFont(lf);
    // The snap-size button takes the size of its strip again.
    if (m_pSnapSize)
        m_pSnapSize->SetSize(m_pSnapSize->GetCellSize(), FALSE);
}

// Finds a control by user id, or answers null. Asking for kMasterFader gives the fader whatever id
// it has now, and the search passes it over so that its parameter handle cannot shadow another
// control.
CNWControl* CMainCtrlView::GetControl(int nUserId) const
{
    // The fader's user id is the main bus's parameter handle, which may equal another id.
    if (nUserId == kMasterFader)
        return m_pMasterFader.get();
    for (CNWControl* p : const_cast<CMainCtrlView*>(this)->GetControls())
        if (p != m_pMasterFader.get() && p->GetUserId() == nUserId)
            return p;
    return nullptr;
}

CMainFrame* CMainCtrlView::GetMainFrame()
{
    // Covers a view made before the main frame could be found; once found, the pointer is kept.
    if (m_pMainFrame == nullptr)
        m_pMainFrame = CMainFrame::GetMainFrame();
    return m_pMainFrame;
}

CMorvaDoc* CMainCtrlView::GetMorvaDoc()
{
    // Null when the view has no document or one of another class, so callers test the result.
    return dynamic_cast<CMorvaDoc*>(GetDocument());
}

CMidiDoc* CMainCtrlView::GetMidiDoc()
{
    CMorvaDoc* pDoc = GetMorvaDoc();
    return pDoc != nullptr ? pDoc->GetMidiDoc() : nullptr;
}

void CMainCtrlView::SetModified()
{
    // Without a document there is nothing to mark, and the call does nothing.
    if (CMorvaDoc* pDoc = GetMorvaDoc())
        pDoc->SetModifiedFlag(TRUE);
}

// ---- Layout ----

CMainCtrlView::CPanels CMainCtrlView::LayoutPanels(int cxClient, CSize leftPanel, int cxGroup, int cyGroup, CSize rightPanel,
                                                   BOOL bAtLeft)
{
    // A pure calculation on sizes, with no window needed. The left panel sits at 0, the right
    // panel at the client's right edge and the transport group between them, each against the top.
    CPanels panels;
    panels.left = CRect(0, 0, leftPanel.cx, leftPanel.cy);
    // The gap on either side of a centred group. With a client of 1200, panels of 350 and 400 and
    // a group of 200 it is (1200 - 400 - 200 - 350) / 2 = 125, so the group starts at 475 and the
    // right panel at 800.
    int nFree = (cxClient - rightPanel.cx - cxGroup - leftPanel.cx) / 2;
    int xGroup, xRight;
    if (nFree < 10)
    {
        // Too narrow to centre: the gaps are held at 10 and the right panel runs past the client's
        // edge instead of covering the group. With the same sizes and a client of 960 the gap
        // would be 5, so the group starts at 360 and the right panel at 570, ending at 970.
        xGroup = leftPanel.cx + 10;
        xRight = xGroup + cxGroup + 10;
    }
    else
    {
        xRight = cxClient - rightPanel.cx;
        // At the left, the group keeps 10 pixels from the left panel and all the spare room lies
        // to its right.
        xGroup = leftPanel.cx + (bAtLeft ? 10 : nFree);
    }
    panels.group = CRect(xGroup, 0, xGroup + cxGroup, cyGroup);
    panels.right = CRect(xRight, 0, xRight + rightPanel.cx, rightPanel.cy);
    return panels;
}

// Looks up the fixed place of a control on its panel. The right table moves with the right panel:
// with that panel at 800, the snap button (63, 13) lands at (863, 13).
CPoint CMainCtrlView::GetControlOrigin(int nUserId, const CPanels& panels)
{
    struct Place
    {
        int nUserId;
        int x;
        int y;
    };
    // From the client's left edge.
    static const Place kLeft[] = {{kTempo, 6, 13},       {kTap, 85, 13},         {kSwing, 122, 13},      {kMetronome, 177, 13},
                                  {kTimeField1, 196, 13}, {kTimeField2, 231, 13}, {kTimeField3, 255, 13}, {kGlobalArm, 291, 13},
                                  {kGlobalSolo, 309, 13}, {kGlobalMute, 327, 13}};
    // From the right panel's left edge.
    static const Place kRight[] = {{kSelectionTool, 3, 13}, {kAutomationTool, 32, 13}, {kSnap, 63, 13},
                                   {kSnapSize, 81, 13},     {kLoop, 133, 13},          {kLoopToSelection, 161, 13},
                                   {kMasterFader, 193, 15}, {kMasterMeter, 300, 13},   {kCpu, 312, 13}};
    for (const Place& p : kLeft)
        if (p.nUserId == nUserId)
            return CPoint(p.x, p.y);
    for (const Place& p : kRight)
        if (p.nUserId == nUserId)
            return CPoint(panels.right.left + p.x, p.y);
    // The transport buttons have no entry, since LayoutControls lines them up itself; a negative x
    // tells it to leave a control where it is.
    return CPoint(-1, -1);
}

BOOL CMainCtrlView::ControlFits(const CRect& control, const CRect& client)
{
    // Only the right and bottom edges are tested, because the layout places nothing left of or
    // above the client. Touching the edge still counts as fitting.
    return control.right <= client.right && control.bottom <= client.bottom;
}

// Widens a short selection to a loop of at least 960 ticks. From 1920 to 2400 is only 480, so the
// end becomes 2880; from 0 to 3840 stays as it is. Near the top of the range the end stops at
// 0x7FFFFFFF. If either output pointer is null, neither is written.
void CMainCtrlView::LoopRangeForSelection(int nStart, int nEnd, int* pnLoopStart, int* pnLoopEnd)
{
    if (pnLoopStart == nullptr || pnLoopEnd == nullptr)
        return;
    *pnLoopStart = nStart;
    // Compared as a length, so a start near the largest tick cannot overflow.
    *pnLoopEnd = static_cast<long long>(nEnd) - nStart < 960 ? nStart + std::min(960, 0x7FFFFFFF - nStart) : nEnd;
}

// Places all controls for the current client size and hides those that do not fit. It depends on
// the controls' sizes, so fonts and pictures must be set before it runs.
void CMainCtrlView::LayoutControls()
{
    if (m_hWnd == nullptr || !m_pPlay)
        return;
    CRect client;
    GetClientRect(&client);
    CBitmapCache* pCache = CBitmapCache::GetInstance();
    const CSize left = GetBitmapSize(pCache->Lookup(kLeftPanel));
    const CSize right = GetBitmapSize(pCache->Lookup(kRightPanel));
    CNWMultiBtn* group[] = {m_pPlay.get(), m_pRecord.get(), m_pRewind.get(), m_pJogBackward.get(), m_pJogForward.get()};
    // The group is as wide as its five buttons together and as high as the tallest of them.
    int cxGroup = 0, cyGroup = 0;
    for (CNWMultiBtn* p : group)
    {
        cxGroup += p->GetSize().cx;
        cyGroup = std::max(cyGroup, static_cast<int>(p->GetSize().cy));
    }
    const BOOL bAtLeft = GetAppConfig()->GetShowTransportMultiMonitors() != 0;
    CPanels panels = LayoutPanels(client.Width(), left, cxGroup, cyGroup, right, bAtLeft);
    // Kept for DrawBackground, which paints the panel pictures where the controls were laid out.
    m_rcLeftPanel = panels.left;
    m_rcGroup = panels.group;
    m_rcRightPanel = panels.right;
    int x = panels.group.left;
    for (CNWMultiBtn* p : group)
    {
        p->SetPosition(CPoint(x, 0), FALSE);
        x += p->GetSize().cx;
    }
    for (CNWControl* p : GetControls())
    {
        // The fader is looked up by its fixed constant, because its own user id may be a parameter
        // handle with no entry, or with another control's entry, in the tables.
        CPoint origin = GetControlOrigin(p == m_pMasterFader.get() ? kMasterFader : p->GetUserId(), panels);
        if (origin.x >= 0)
            p->SetPosition(origin, FALSE);
        // Decided anew on each layout, so a control hidden in a narrow window comes back when the
        // window widens. It covers the transport buttons too.
        p->SetVisible(ControlFits(p->GetRect(), client));
    }
    // One redraw for the whole bar after everything has moved.
    InvalidateHost();
}

void CMainCtrlView::Relayout()
{
    LayoutControls();
}

void CMainCtrlView::OnSize(UINT nType, int cx, int cy)
{
    CView::OnSize(nType, cx, cy);
    LayoutControls();
}

// ---- Painting ----

BOOL CMainCtrlView::OnEraseBkgnd(CDC*)
{
    // Reports the background as erased without drawing. OnDraw covers the whole clip area itself,
    // and erasing first would flicker.
    return TRUE;
}

// Paints from back to front: a flat colour over the client, one row of the tile picture along the
// top, then the two panel pictures. It reads the rectangles left by the last LayoutControls.
void CMainCtrlView::DrawBackground(CDC* pDC, const CRect& client)
{
    pDC->FillSolidRect(&client, GetSkinColor(146));
    CTiler tiler;
    tiler.SetBitmap(kBackgroundTile);
    CSize tile = GetBitmapSize(CBitmapCache::GetInstance()->Lookup(kBackgroundTile));
    // The row is at least 1 pixel high, so a missing picture of height 0 does not make an empty
    // rectangle.
    tiler.Tile(pDC, CRect(client.left, client.top, client.right, client.top + std::max<LONG>(tile.cy, 1)));
    for (auto [nBitmap, rc] : {std::pair<int, CRect>{kLeftPanel, m_rcLeftPanel}, std::pair<int, CRect>{kRightPanel, m_rcRightPanel}})
    {
        CNWBitmapDC bitmap(pDC, nBitmap);
        if (bitmap.Ok())
            pDC->BitBlt(rc.left, rc.top, bitmap.Size().cx, bitmap.Size().cy, bitmap.DC(), 0, 0, SRCCOPY);
    }
}

// Draws into a bitmap the size of the clip box and copies it to the window in one step, so
// half-drawn controls are not seen.
void CMainCtrlView::OnDraw(CDC* pDC)
{
    CRect clip;
    if (pDC->GetClipBox(&clip) == NULLREGION || clip.IsRectEmpty())
        return;
    CRect client;
    GetClientRect(&client);
    CDC memDC;
    memDC.CreateCompatibleDC(pDC);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(pDC, clip.Width(), clip.Height());
    CBitmap* pOld = memDC.SelectObject(&bitmap);
    // Shifts the origin so that the drawing code can go on using client coordinates: with a clip
    // box starting at x = 100, client x 100 falls on the bitmap's first column.
    memDC.SetViewportOrg(-clip.left, -clip.top);
    {
        CAutoDCRestorer restore(&memDC, ADR_BKCOLOR | ADR_TEXTCOLOR | ADR_BKMODE | ADR_PEN | ADR_BRUSH | ADR_FONT);
        DrawBackground(&memDC, client);
        Paint(&memDC);
        // The memory mark is a bar at most 17 pixels wide at the left of the processor button, one
        // pixel inside its edges. It comes after Paint so that the button does not cover it. Level
        // 0 draws none, and levels other than 1 share the second colour.
        if (m_bShowMemory && m_nMemoryLevel > 0 && m_pCpu && m_pCpu->IsVisible())
        {
            CRect rc = m_pCpu->GetRect();
            rc.left += 1;
            rc.top += 1;
            rc.bottom -= 1;
            rc.right = std::min(rc.right, rc.left + 17);
            memDC.FillSolidRect(&rc, GetSkinColor(m_nMemoryLevel == 1 ? 155 : 156));
        }
    }
    // Undoes the shift, since the copy below reads the bitmap from 0, 0.
    memDC.SetViewportOrg(0, 0);
    pDC->BitBlt(clip.left, clip.top, clip.Width(), clip.Height(), &memDC, 0, 0, SRCCOPY);
    // The bitmap is destroyed before the memory DC, and GDI does not delete a bitmap that is still
    // selected, so the old one goes back first.
    memDC.SelectObject(pOld);
}

// ---- The site's host operations ----

LRESULT CMainCtrlView::OnMouseLeaveMessage(WPARAM, LPARAM)
{
    OnMouseLeave();
    return 0;
}

LRESULT CMainCtrlView::OnCommandHelp(WPARAM, LPARAM)
{
    CFrameWnd* pFrame = GetParentFrame();
    if (pFrame == nullptr)
        return 0;
    // The parent frame gets the request with the bar's own help id, so help opens on the bar as a
    // whole. The 1 returned marks the request as handled; without a frame the answer is 0.
    pFrame->PostMessage(WM_COMMANDHELP, 0, kHelpId);
    return 1;
}

BOOL CMainCtrlView::PreTranslateMessage(MSG* pMsg)
{
    // Only mouse moves and the left, right and middle button messages go to the tooltip, which
    // needs them to time its display. The message then takes its normal path in every case.
    if (pMsg != nullptr && pMsg->message >= WM_MOUSEMOVE && pMsg->message <= WM_MBUTTONDBLCLK)
        RelayToolTipEvent(pMsg);
    return CView::PreTranslateMessage(pMsg);
}

BOOL CMainCtrlView::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    auto* pHeader = reinterpret_cast<NMHDR*>(lParam);
    // Takes only the text request of this view's own tooltip window; other notifications go to the
    // base class.
    if (pHeader == nullptr || pHeader->code != TTN_GETDISPINFO || m_pToolTip == nullptr || m_pToolTip->m_hWnd == nullptr ||
        pHeader->hwndFrom != m_pToolTip->m_hWnd)
        return CView::OnNotify(wParam, lParam, pResult);
    CString strTip;
    // The tool's id leads back to the control. If that control is gone, the tip stays empty.
    if (CNWControl* pControl = ControlFromId(static_cast<int>(pHeader->idFrom)))
        strTip = GetToolTipText(pControl);
    m_pToolTip->SetDispInfoText(reinterpret_cast<NMTTDISPINFO*>(pHeader), strTip);
    if (pResult != nullptr)
        *pResult = 0;
    return TRUE;
}

// Builds the tip when it is about to show, so on/off states and values are current. Controls
// without a case here, such as record, rewind and the fader, show their display text.
CString CMainCtrlView::GetToolTipText(CNWControl* pControl)
{
    CString strTip;
    if (pControl == nullptr)
        return strTip;
    const CString strOnOff = LoadText(pControl->GetCheck() ? 16424 : 16425);
    // The fader is mapped to its constant first, as its parameter handle might match another case.
    switch (pControl == m_pMasterFader.get() ? kMasterFader : pControl->GetUserId())
    {
    case kTimeField1:
    case kTimeField2:
    case kTimeField3: strTip = LoadText(17017); break;
    case kLoop: strTip.Format(LoadText(32870), static_cast<LPCWSTR>(strOnOff)); break;
    case kPlay: strTip = LoadText(pControl->GetCheck() ? 16825 : 16824); break;
    case kSnap: strTip.Format(LoadText(16579), static_cast<LPCWSTR>(strOnOff)); break;
    case kSnapSize: strTip.Format(LoadText(16665), static_cast<LPCWSTR>(pControl->GetValueText())); break;
    case kSwing: strTip = LoadText(33040); break;
    case kTempo: strTip = LoadText(33044); break;
    case kMetronome: strTip = LoadText(16758); break;
    case kGlobalArm: strTip = LoadText(16680); break;
    case kGlobalMute: strTip = LoadText(16678); break;
    case kGlobalSolo: strTip = LoadText(16679); break;
    case kCpu:
        if (m_bShowMemory)
        {
            // Memory use is queried at this moment, while the processor figure is the last one
            // stored.
            MEMORYSTATUS status{};
            status.dwLength = sizeof(status);
            ::GlobalMemoryStatus(&status);
            strTip.Format(LoadText(17009), m_nCpuPercent, static_cast<int>(status.dwMemoryLoad));
        }
        else
        {
            strTip.Format(LoadText(16833), m_nCpuPercent);
        }
        break;
    case kSelectionTool: strTip = LoadText(16661); break;
    case kAutomationTool: strTip = LoadText(16662); break;
    case kMasterMeter: strTip = LoadText(332); break;
    case kTap: strTip = LoadText(17018); break;
    default: pControl->GetDisplayText(&strTip); break;
    }
    return strTip;
}

// ---- Mouse ----

void CMainCtrlView::OnLButtonDown(UINT nFlags, CPoint point)
{
    // With the capture held, moves and the button's release reach the view even outside its
    // window, which both dragging the window and turning a control need.
    SetCapture();
    if (ControlFromPoint(point) == nullptr)
    {
        CMainFrame* pMain = GetMainFrame();
        // A press on an empty part starts moving the main window, except while it is maximized.
        // The cursor and the window's corner are both remembered in screen coordinates.
        if (pMain != nullptr && pMain->GetSafeHwnd() && !pMain->IsZoomed())
        {
            m_bDraggingWindow = TRUE;
            ::GetCursorPos(&m_ptDragCursor);
            CRect window;
            pMain->GetWindowRect(&window);
            m_ptDragWindow = window.TopLeft();
        }
        return;
    }
    // The control under the pointer takes the focus first, because moves and the release go to the
    // focused control, wherever the pointer is by then.
    if (FocusControlAt(point))
        GetFocusControl()->OnLButtonDown(nFlags, point);
}

void CMainCtrlView::OnMouseMove(UINT nFlags, CPoint point)
{
    if (m_bDraggingWindow)
    {
        CMainFrame* pMain = GetMainFrame();
        if (pMain == nullptr || pMain->GetSafeHwnd() == nullptr)
            return;
        // The cursor is read in screen coordinates, as client coordinates would shift along with
        // the window being moved.
        CPoint cursor;
        ::GetCursorPos(&cursor);
        CRect window;
        pMain->GetWindowRect(&window);
        // The new corner is the old one plus the cursor's way since the press, so rounding cannot
        // build up. Pressed at (500, 20) with the window at (100, 50), a cursor at (530, 25) puts
        // the window at (130, 55).
        pMain->SetWindowPos(nullptr, m_ptDragWindow.x + cursor.x - m_ptDragCursor.x, m_ptDragWindow.y + cursor.y - m_ptDragCursor.y,
                            0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        // Repaints at once, so the window's contents keep up with the drag.
        pMain->UpdateWindow();
        return;
    }
    // The site follows the pointer over all controls; the focused control is then told as well, so
    // a drag goes on beyond its edges.
    CNWControlSite::OnMouseMove(point);
    if (CNWControl* pControl = GetFocusControl())
        pControl->OnMouseMove(nFlags, point);
}

void CMainCtrlView::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (m_bDraggingWindow)
    {
        // Ends the drag without telling any control, since the press began on none.
        m_bDraggingWindow = FALSE;
        ReleaseCapture();
        return;
    }
    // The control hears of the release before the capture goes, because losing the capture runs
    // OnCaptureChanged, which cancels mouse tracking.
    if (CNWControl* pControl = GetFocusControl())
        pControl->OnLButtonUp(nFlags, point);
    // Handling the click may already have moved or ended the capture, for instance by opening a
    // menu, so it is released only if this view still holds it.
    if (::GetCapture() == m_hWnd)
        ReleaseCapture();
}

void CMainCtrlView::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    if (FocusControlAt(point))
        GetFocusControl()->OnLButtonDblClk(nFlags, point);
    // The swing field also opens its editor, after the control itself has had the double click.
    if (m_pSwing && m_pSwing->IsVisible() && m_pSwing->GetRect().PtInRect(point))
        EditSwing();
}

void CMainCtrlView::OnRButtonUp(UINT nFlags, CPoint point)
{
    // Goes to the control under the pointer and leaves the focus where it is.
    if (CNWControl* pControl = ControlFromPoint(point))
        pControl->OnRButtonUp(nFlags, point);
}

void CMainCtrlView::OnCaptureChanged(CWnd* pWnd)
{
    // Runs whenever the capture is lost, including through this view's own ReleaseCapture, so
    // neither a window drag nor a control's tracking outlives it.
    m_bDraggingWindow = FALSE;
    CancelMouseTracking();
    CView::OnCaptureChanged(pWnd);
}

// ---- Clicks, menus, values ----

void CMainCtrlView::OnControlClicked(CNWControl* pControl, UINT)
{
    // The fader is turned away before the switch: its user id is a parameter handle that may equal
    // a button's id.
    if (pControl == nullptr || pControl == m_pMasterFader.get())
        return;
    CWnd* pMainWnd = AfxGetMainWnd();
    // Posted rather than sent, so the command runs after the mouse handling has finished. Nothing
    // is posted without a main window.
    auto post = [pMainWnd](UINT nCommand) {
        if (pMainWnd != nullptr && pMainWnd->GetSafeHwnd())
            pMainWnd->PostMessage(WM_COMMAND, nCommand, 0);
    };
    CMidiDoc* pModel = GetMidiDoc();
    CTransport* pTransport = GetTransport();
    switch (pControl->GetUserId())
    {
    case kPlay:
        // Goes straight to the document; kCmdPlayStop serves only the remote-control menu.
        if (CMorvaDoc* pDoc = GetMorvaDoc())
            pDoc->TogglePlayStop();
        break;
    case kRecord: post(kCmdRecord); break;
    case kRewind: post(kCmdRewind); break;
    case kJogBackward: post(kCmdJogBackward); break;
    case kJogForward: post(kCmdJogForward); break;
    case kTempo: EditTempo(pControl); break;
    case kTap: TapTempo(); break;
    case kTimeField1:
    case kTimeField2:
    case kTimeField3: EditPosition(pControl); break;
    case kSelectionTool:
    case kAutomationTool:
        if (CMainFrame* pMain = GetMainFrame())
            pMain->SetAutomationMode(pControl->GetUserId() == kAutomationTool ? 1 : 0, TRUE);
        RefreshControls();
        break;
    case kLoop:
        // The document is marked as changed only if the transport accepts the new state; the
        // buttons are refreshed either way, so they show what really holds.
        if (SUCCEEDED(pTransport->SetLoopOn(!pTransport->IsLoopOn(FALSE), TRUE)))
            SetModified();
        RefreshControls();
        break;
    case kLoopToSelection:
        LoopToSelection();
        RefreshControls();
        break;
    case kMetronome:
        // Any mode other than 0 counts as on and is switched to 0; from 0 it goes to 1.
        if (SUCCEEDED(pTransport->SetMetronomeMode(pTransport->GetMetronomeMode() ? 0 : 1)))
            SetModified();
        RefreshControls();
        break;
    case kSnapSize: ShowSnapSizeMenu(); break;
    case kSnap:
        if (CMainFrame* pMain = GetMainFrame())
        {
            CSnapper& snapper = pMain->GetLayout().GetSnapper();
            snapper.SetSnapOn(!snapper.IsSnapOn());
        }
        RefreshControls();
        SetModified();
        break;
    case kGlobalArm:
        // Clears the MIDI inputs of all tracks, but not during a recording. The other views are
        // told through a hint; as the sender, this view is skipped by UpdateAllViews and refreshes
        // its own controls below.
        if (pModel != nullptr && !IsRecording() && SUCCEEDED(pModel->ClearAllMidiInput()))
        {
            if (CMorvaDoc* pDoc = GetMorvaDoc())
                pDoc->UpdateAllViews(this, kHintClearInputs, nullptr);
        }
        RefreshControls();
        break;
    // The global mute and solo buttons only clear: a click unmutes or unsolos every track, and
    // none is ever muted or soloed from here.
    case kGlobalMute:
        if (pModel != nullptr && SUCCEEDED(pModel->UnmuteAll()))
            SetModified();
        break;
    case kGlobalSolo:
        if (pModel != nullptr && SUCCEEDED(pModel->UnsoloAllTracks()))
            SetModified();
        break;
    case kCpu:
        if (pModel != nullptr)
            pModel->ResetTransportState();
        break;
    default: break;
    }
}

void CMainCtrlView::LoopToSelection()
{
    CMidiDoc* pModel = GetMidiDoc();
    if (pModel == nullptr)
        return;
    LONG lStart = 0, lEnd = 0;
    // Any answer but S_OK, other success codes included, leaves the loop as it is.
    if (pModel->GetSelectedInstancesRange(&lStart, &lEnd) != S_OK)
        return;
    int nStart = 0, nEnd = 0;
    LoopRangeForSelection(static_cast<int>(lStart), static_cast<int>(lEnd), &nStart, &nEnd);
    CTransport* pTransport = GetTransport();
    // If the loop is already on with this very range, nothing is set and the document is not
    // marked as changed.
    if (pTransport->IsLoopOn(FALSE) && pTransport->GetLoopStart(FALSE) == nStart && pTransport->GetLoopEnd(FALSE) == nEnd)
        return;
    if (SUCCEEDED(pTransport->SetLoop(nStart, nEnd, TRUE, TRUE)))
        SetModified();
}

// Finds the command a button stands for and offers to learn a remote control for it. The time
// fields show their format menu instead, and controls without a command have no menu here.
void CMainCtrlView::OnControlContextMenu(CNWControl* pControl, UINT, CMenu* pMenu)
{
    if (pControl == nullptr || pMenu == nullptr)
        return;
    UINT nCommand = 0;
    switch (pControl->GetUserId())
    {
    case kPlay: nCommand = kCmdPlayStop; break;
    case kRecord: nCommand = kCmdRecord; break;
    case kRewind: nCommand = kCmdRewind; break;
    case kJogBackward: nCommand = kCmdJogBackward; break;
    case kJogForward: nCommand = kCmdJogForward; break;
    case kTap: nCommand = kCmdTapTempo; break;
    case kTimeField1:
    case kTimeField2:
    case kTimeField3:
        ShowTimeFormatMenu(pControl);
        return;
    default: return;
    }
    // Its parameter handle may match a case above, but the fader has no command to learn.
    if (pControl == m_pMasterFader.get())
        return;
    pMenu->AppendMenu(MF_STRING, ID_REMOTE_CONTROL, LoadText(16501));
    CRect rc = pControl->GetRect();
    CPoint pt(rc.left, rc.bottom);
    // The menu opens at the button's lower left corner; TrackPopupMenu takes screen coordinates,
    // and the same point is passed on to the learning step.
    ClientToScreen(&pt);
    // The flags make the call return the chosen item instead of sending a command message; it
    // returns 0 when the menu is dismissed.
    const UINT nChoice = pMenu->TrackPopupMenu(TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN | TPM_RIGHTBUTTON, pt.x, pt.y, this);
    if (nChoice == ID_REMOTE_CONTROL)
        if (CMorvaDoc* pDoc = GetMorvaDoc())
            pDoc->LearnRemoteCommand(pt, nCommand);
}

void CMainCtrlView::OnValueChanged(CNWControl* pControl)
{
    if (pControl == nullptr)
        return;
    // Tested before the spinners, by pointer. The fader's user id is the parameter handle itself,
    // so it goes to the main bus unchanged.
    if (pControl == m_pMasterFader.get())
    {
        CMidiDoc* pModel = GetMidiDoc();
        IBus* pBus = nullptr;
        if (pModel != nullptr && SUCCEEDED(pModel->GetMainBus(&pBus)) && pBus != nullptr)
            pBus->SetParamValue(static_cast<DWORD>(pControl->GetUserId()), static_cast<float>(pControl->GetValue()));
        return;
    }
    // A spinner reports a direction through its value: 0.75 and above steps up, 0.25 and below
    // steps down, and the middle means no step. So 1.0 gives 1, 0.0 gives -1 and 0.5 gives 0.
    const int nDelta = pControl->GetValue() >= 0.75 ? 1 : pControl->GetValue() <= 0.25 ? -1 : 0;
    if (nDelta == 0)
        return;
    switch (pControl->GetUserId())
    {
    case kTempo:
    {
        if (!CanEditTempo())
            return;
        // The step starts from the tempo in force at the play position and is set at that same
        // tick, which is read once so that a running transport cannot put the two apart.
        const int nTick = static_cast<int>(GetTransport()->GetPlayPosition(TRUE));
        const int nTempo = StepTempo(GetTempoAtTick(nTick), nDelta > 0);
        SetTempoAt(nTempo, nTick);
        ShowTempo(nTempo);
        break;
    }
    // The first argument is the field's index from the left, 0 to 2.
    case kTimeField1: StepPosition(0, nDelta); break;
    case kTimeField2: StepPosition(1, nDelta); break;
    case kTimeField3: StepPosition(2, nDelta); break;
    case kSwing: StepSwing(nDelta); break;
    default: break;
    }
}

void CMainCtrlView::OnBeginEdit(CNWControl* pControl)
{
    // Edits of the tempo and tap controls are bracketed by BeginTempoEdit and EndTempoEdit.
    // OnEndEdit must keep the same condition, or a begun edit would stay open.
    if (pControl != nullptr && (pControl->GetUserId() == kTempo || pControl->GetUserId() == kTap) && pControl != m_pMasterFader.get())
        BeginTempoEdit();
}

void CMainCtrlView::OnEndEdit(CNWControl* pControl)
{
    if (pControl != nullptr && (pControl->GetUserId() == kTempo || pControl->GetUserId() == kTap) && pControl != m_pMasterFader.get())
        EndTempoEdit();
}

void CMainCtrlView::FormatValue(int nUserId, float fValue, CString* pText)
{
    if (pText == nullptr)
        return;
    // Emptied first, so a caller gets an empty text, not an old one, when there is no document or
    // main bus.
    pText->Empty();
    CMidiDoc* pModel = GetMidiDoc();
    IBus* pBus = nullptr;
    if (pModel != nullptr && SUCCEEDED(pModel->GetMainBus(&pBus)) && pBus != nullptr)
        pBus->FormatParamValue(static_cast<DWORD>(nUserId), fValue, pText);
}

// ---- Initial update ----

void CMainCtrlView::OnInitialUpdate()
{
    // Connects the controls to the document, which OnCreate could not rely on. Without a document
    // or main bus the meter and fader stay unconnected, but fonts, layout and refresh still
    // follow.
    m_pMainFrame = CMainFrame::GetMainFrame();
    CView::OnInitialUpdate();
    ShowSwing();
    ShowLoopName();
    CMidiDoc* pModel = GetMidiDoc();
    IBus* pBus = nullptr;
    if (pModel != nullptr && SUCCEEDED(pModel->GetMainBus(&pBus)) && pBus != nullptr)
    {
        if (auto* pMainBus = dynamic_cast<CBus*>(pBus))
        {
            IVUMeter* pMeter = nullptr;
            if (SUCCEEDED(pMainBus->GetVUMeter(&pMeter, 1)) && pMeter != nullptr)
            {
                m_pMasterMeter->SetMeterSource(pMeter);
                // Gives back the reference obtained from GetVUMeter, now that the meter control
                // has its source.
                pMeter->Release();
            }
        }
        DWORD dwFirst = 0;
        CControlParamSet* pSet = pBus->GetParamSet();
        // The volume's handle is the first handle of the main bus's parameter block plus a fixed
        // offset. If the block is not found, the fader keeps its provisional id.
        if (pSet != nullptr && SUCCEEDED(pSet->FindBlock(GUID_MainBusSource, GUID_NULL, &dwFirst)))
        {
            const DWORD dwHandle = dwFirst + CBus::kVolume;
            m_pMasterFader->SetUserId(static_cast<int>(dwHandle));
            float fValue = 0.0f;
            if (SUCCEEDED(pBus->GetParamValue(dwHandle, &fValue)))
            {
                // The volume found now also becomes the fader's default value.
                m_pMasterFader->SetDefaultValue(fValue);
                m_pMasterFader->SetValue(fValue, FALSE);
            }
        }
    }
    // The order matters: fonts can change control sizes, the layout uses those sizes, and the
    // refresh then shows the states of controls already in place.
    ApplyFonts();
    LayoutControls();
    RefreshControls();
    if (CMainFrame* pMain = GetMainFrame())
        pMain->InvalidateColumnEdges();
}

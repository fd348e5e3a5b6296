/*
 * Ties one row of mixer controls to an aux bus in both directions. Values come in through
 * OnControlLayout, which reads the bus, and the hint bits in OnUpdateHint decide when that
 * happens. Edits go out through the base strip's value handling, the arm click and the phase menu;
 * the last two then send a hint through the document so the views follow. Edits and refreshes find
 * the bus by id through LookUpBus, while CreateControls and GetFirstHandle start from the stored
 * pointer. Painting relies on the rectangles the last LayoutControls left behind.
 */
#include "CBusStrip.h"

#include "CAutoDCRestorer.h"
#include "CBus.h"
#include "CBusView.h"
#include "CCellPropEditCtrl.h"
#include "CClipboard.h"
#include "CControlParamSet.h"
#include "CMemDC.h"
#include "CMidiDoc.h"
#include "COurToolTipCtrl.h"
#include "CPattern.h"
#include "CPropText.h"
#include "CTransport.h"
#include "EngineServices.h"
#include "IArrangeFrame.h"
#include "IBus.h"
#include "IVUMeter.h"
#include "IViewHost.h"
#include "ResStrings.h"
#include "SkinColors.h"
#include "UiFonts.h"

#include <algorithm>

BEGIN_MESSAGE_MAP(CBusStrip, CNWHostStrip)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_LBUTTONDOWN()
    ON_WM_RBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

namespace
{
    // The text a string resource holds, formatted with one argument.
    CString FormatRes(UINT nId, LPCWSTR pszArg)
    {
        // The resource text must hold exactly one placeholder for a wide string, because Format
        // takes the argument on trust.
        CString text;
        text.Format(LoadResString(nId), pszArg);
        return text;
    }

    // Whether the MIDI recorder is recording.
    BOOL IsMidiRecording()
    {
        // A missing transport or recorder counts as not recording, so arming stays possible then.
        CTransport* pTransport = GetTransport();
        IMidiRecorder* pRecorder = pTransport != nullptr ? pTransport->GetMidiRecorder() : nullptr;
        return pRecorder != nullptr && pRecorder->IsRecording() ? TRUE : FALSE;
    }
}

// Only binds the strip: looks, names and values wait for CreateControls, which needs the window.
// The faders get the strip twice, as their site and as their value formatter, so their texts come
// from FormatValue.
CBusStrip::CBusStrip(short nBusId, IBus* pBus, CDocument* pDocument, CBusView* pView)
    : CNWHostStrip(pDocument),
      m_nBusId(nBusId),
      m_pView(pView),
      m_pBus(pBus),
      m_volume(this, this, 0),
      m_balance(this, this, 3),
      m_width(this, this, 4),
      m_mute(this, FALSE),
      m_arm(this, FALSE),
      m_automation(this, TRUE),
      m_meter(this),
      m_lane(this, 16882, 16883, 0)
{
}

// Walks a copy of the control list, so that removing a control cannot upset the iteration.
CBusStrip::~CBusStrip()
{
    // The controls are members: out of the site before it could delete them.
    for (CNWControl* pControl : std::vector<CNWControl*>(GetControls()))
        RemoveControl(pControl);
    // The meter lets go of its source while both the strip and the meter member are still whole.
    m_meter.SetMeterSource(nullptr);
}

// Stores both the id and the pointer before anything is read, because LookUpBus goes by the id and
// GetFirstHandle by the pointer. Without a window it only stores them, and CreateControls reads
// the values later.
void CBusStrip::SetBus(short nBusId, IBus* pBus)
{
    m_nBusId = nBusId;
    m_pBus = pBus;
    if (m_hWnd != nullptr)
        RecalcAndRead();
}

// Asks the model by id on each call, so a bus the model no longer knows gives null instead of the
// pointer kept in m_pBus. Callers must therefore test the result each time.
IBus* CBusStrip::LookUpBus()
{
    CMidiDoc* pModel = GetModel();
    IBus* pBus = nullptr;
    if (pModel == nullptr || FAILED(pModel->GetAuxBus(m_nBusId, &pBus)))
        return nullptr;
    return pBus;
}

// Returns a reference, so an override has to name a GUID that outlives the call.
REFGUID CBusStrip::GetOwnGroup() const
{
    return GUID_AuxBusSource;
}

CControlParamSet* CBusStrip::GetParamSet()
{
    IBus* pBus = LookUpBus();
    return pBus != nullptr ? pBus->GetParamSet() : nullptr;
}

// The strip's parameters sit at fixed offsets from this handle: with 100 as the first, volume is
// 101, width 103, balance 104, mute 105 and phase 106. Any answer but S_OK, even another success
// code, gives 0xFFFFFFFF, which callers must test before adding an offset.
DWORD CBusStrip::GetFirstHandle()
{
    IBus* pBus = m_pBus != nullptr ? m_pBus : LookUpBus();
    CControlParamSet* pSet = pBus != nullptr ? pBus->GetParamSet() : nullptr;
    DWORD range[2] = {0xFFFFFFFF, 0};
    if (pSet == nullptr || pSet->ListSourceParams(GetOwnGroup(), GUID_NULL, nullptr, nullptr, range) != S_OK)
        return 0xFFFFFFFF;
    return range[0];
}

BOOL CBusStrip::IsActiveContainer()
{
    CMidiDoc* pModel = GetModel();
    return pModel != nullptr && pModel->GetActiveContainerId() == m_nBusId ? TRUE : FALSE;
}

// Compares addresses, not ids. Arm, lane, automation button and meter are left out because their
// state does not come from one of the bus's parameter values; OnControlLayout and OnControlClicked
// treat them apart.
BOOL CBusStrip::IsParamControl(CNWControl* pControl) const
{
    return pControl == &m_volume || pControl == &m_balance || pControl == &m_width || pControl == &m_mute;
}

// Invalidating only queues a paint, so OnPaint already sees the index stored on the last line. An
// unchanged index causes no repaint.
void CBusStrip::SetStripIndex(int nIndex)
{
    if (m_hWnd != nullptr && nIndex != m_nStripIndex)
        InvalidateRect(&m_rcNumber, TRUE);
    m_nStripIndex = nIndex;
}

// ---- Controls ----

int CBusStrip::OnCreate(LPCREATESTRUCT lpcs)
{
    // The tooltip first, so that the controls added below register their tools with it.
    GetToolTipCtrl();
    // Answering -1 makes the window creation fail, so no controls are set up on a half-made strip.
    if (CWnd::OnCreate(lpcs) == -1)
        return -1;
    CreateControls();
    return 0;
}

// Gives every control its bitmap, name, id, default and colours first, then adds it to the site,
// and reads the bus last. A derived strip can replace the whole step, since OnCreate calls it
// virtually.
void CBusStrip::CreateControls()
{
    const DWORD b = GetFirstHandle();
    m_mute.SetBitmap(17103, 77, 2, 0);
    m_arm.SetBitmap(17101, 77, 2, 0);
    m_automation.SetBitmap(17112, 109, 2, 0);
    m_inactiveBorder.SetBitmap(17106, 8, 4, 8, 4);
    m_activeBorder.SetBitmap(17107, 8, 4, 8, 4);
    m_inactiveTile.SetBitmap(17109);
    m_activeTile.SetBitmap(17108);
    m_meterSkin.SetBitmap(17186, 6, 3, 6, 4);
    m_meter.SetScaleMode(3);

    const NWAppearance colors = StripColors();
    CControlParamSet* pSet = m_pBus != nullptr ? m_pBus->GetParamSet() : nullptr;
    // Without a parameter set, or when the query leaves f alone, the default is 0.
    auto neutral = [pSet](DWORD dwHandle) {
        float f = 0.0f;
        if (pSet != nullptr)
            pSet->GetNeutralNormalized(dwHandle, &f);
        return static_cast<double>(f);
    };
    struct
    {
        CFlatHorizCtrl* pControl;
        UINT nName;
        DWORD dwOffset;
    } faders[] = {{&m_volume, 16396, kVolumeOffset}, {&m_balance, 16857, kBalanceOffset}, {&m_width, 16408, kWidthOffset}};
    for (const auto& f : faders)
    {
        f.pControl->SetName(LoadResString(f.nName));
        // The user id is the parameter's handle, which is how FormatValue later knows what to
        // format; -1 marks a control without a parameter.
        f.pControl->SetUserId(b != 0xFFFFFFFF ? static_cast<int>(b + f.dwOffset) : -1);
        f.pControl->SetDefaultValue(neutral(b + f.dwOffset));
        f.pControl->SetColors(colors);
    }
    m_arm.SetName(LoadResString(16817));
    m_automation.SetName(LoadResString(306));
    m_mute.SetColors(colors);
    m_mute.SetUserId(b != 0xFFFFFFFF ? static_cast<int>(b + kMuteOffset) : -1);
    // A double click puts a button at its default; the mute's is the parameter's own (off), so
    // the second press of a double click unmutes instead of leaving half a value that the bus
    // reads as unmuted while the render reads it as muted.
    m_mute.SetDefaultValue(neutral(b + kMuteOffset));

    InitMeterLook(&m_meter, colors);

    NWAppearance lane = colors;
    lane.dwMask = 0x815F;
    lane.dwStyle = 0x0140;
    m_lane.SetColors(lane);
    InitLaneLook(&m_lane);

    for (CNWControl* pControl : std::initializer_list<CNWControl*>{&m_volume, &m_balance, &m_width, &m_mute, &m_arm, &m_lane,
                                                                     &m_automation})
        AddControl(pControl, TRUE, FALSE);
    // Only a CBus can supply a meter source; for another kind of bus, or none, the cast gives null
    // and the meter stays without one.
    if (auto* pBus = dynamic_cast<CBus*>(m_pBus))
    {
        IVUMeter* pMeter = nullptr;
        if (SUCCEEDED(pBus->GetVUMeter(&pMeter, 1)) && pMeter != nullptr)
        {
            m_meter.SetMeterSource(pMeter);
            // Drops the reference GetVUMeter handed out, now that the meter control has been given
            // the source.
            pMeter->Release();
        }
    }
    AddControl(&m_meter, FALSE, FALSE);
    // A new strip starts with the inactive look and changes only when hint 0x20 finds its bus
    // active.
    SetSelectedLook(FALSE);
    // The values as the bus holds them now: a control still at its initial value would hand
    // that to the bus on its first press.
    RecalcAndRead();
}

// Picks one of two sets of skin colours and button states. The flag kept here also steers
// PaintBackground and the text colour, while the selection marker in OnPaint asks the model
// directly; hint 0x20 is what brings the two together.
void CBusStrip::SetSelectedLook(BOOL bActive)
{
    m_bActiveLook = bActive ? TRUE : FALSE;
    const int nFill = bActive ? 33 : 34;
    const int nWidthFill = bActive ? 35 : 36;
    const int nSecond = bActive ? 29 : 30;
    const int nThird = bActive ? 31 : 32;
    m_volume.SetColors(GetSkinColor(nFill), 0.0, GetSkinColor(nSecond), TRUE, GetSkinColor(nThird), TRUE);
    m_balance.SetColors(GetSkinColor(nFill), 0.0, GetSkinColor(nSecond), TRUE, GetSkinColor(nThird), TRUE);
    m_width.SetColors(GetSkinColor(nWidthFill), 0.0, GetSkinColor(nSecond), FALSE, GetSkinColor(nThird), FALSE);
    const int nState = bActive ? 1 : 0;
    m_mute.SetState(nState);
    m_arm.SetState(nState);
    m_automation.SetState(nState);
    SetMeterColors(&m_meter, bActive);
    m_meterSkin.SetBitmap(bActive ? 17111 : 17186, 6, 3, 6, 4);
    m_lane.SetValue(bActive ? 1.0 : 0.0, FALSE);
    if (m_hWnd != nullptr)
        Invalidate(TRUE);
}

// Works inwards from the right edge: meter, then mute, then the name, whose span sets the fader
// row below it. With a deflated client from 0 to 200 and a mute 20 wide, the meter frame starts at
// 187, mute at 165, and the name runs from 47 to 162. Visibility is settled last, from the
// positions just given, so that controls which would collide are hidden.
void CBusStrip::LayoutControls()
{
    // Until both the tooltip window and the strip window exist nothing is placed, and the
    // rectangles keep their earlier values.
    COurToolTipCtrl* pTip = GetToolTipPtr();
    if (pTip == nullptr || pTip->m_hWnd == nullptr || m_hWnd == nullptr)
        return;
    const CRect d = GetDeflatedClient();
    m_rcMeter = d;
    m_rcMeter.DeflateRect(1, 1);
    // The frame is 12 pixels wide but never starts left of the deflated client. PaintBackground
    // uses that clamp to tell that there is no room for it.
    m_rcMeter.left = std::max(m_rcMeter.right - 12, static_cast<LONG>(d.left));
    CRect rcMeterCtrl = m_rcMeter;
    rcMeterCtrl.DeflateRect(1, 1);
    m_meter.SetPosition(rcMeterCtrl.TopLeft(), FALSE);
    m_meter.SetSize(rcMeterCtrl.Size(), FALSE);
    const CSize muteSize = m_mute.GetSize();
    m_mute.SetPosition(CPoint(m_rcMeter.left - muteSize.cx - 2, m_rcMeter.top + 2), FALSE);
    m_arm.SetPosition(CPoint(d.left + 2, d.top + 3), FALSE);

    m_rcNumber = CRect(25, 3, 44, 16);
    m_rcNumber.OffsetRect(d.left, d.top);
    const CRect rcMute = m_mute.GetRect();
    m_rcName = m_rcNumber;
    m_rcName.left = m_rcNumber.right + 3;
    // Keeps the name from getting a negative width when the mute button slides over it on a narrow
    // strip.
    m_rcName.right = std::max(m_rcName.left, rcMute.left - 3);

    CRect row = m_rcName;
    row.OffsetRect(0, m_rcName.Height() + 2);
    // Two equal halves with a gap of at least 3 pixels: a row 115 wide gives halves of 56 and a
    // gap of 3, one 116 wide also gives 56 and a gap of 4.
    const int h = (row.Width() - 3) / 2;
    m_rcLeftHalf = row;
    m_rcLeftHalf.right = m_rcLeftHalf.left + h;
    m_rcRightHalf = row;
    m_rcRightHalf.left = m_rcRightHalf.right - h;
    m_volume.SetPosition(m_rcLeftHalf.TopLeft(), FALSE);
    m_volume.SetSize(m_rcLeftHalf.Size(), FALSE);
    // Balance and width share the right half on purpose, so the two must always be moved together.
    for (CFlatHorizCtrl* pControl : {&m_balance, &m_width})
    {
        pControl->SetPosition(m_rcRightHalf.TopLeft(), FALSE);
        pControl->SetSize(m_rcRightHalf.Size(), FALSE);
    }
    m_lane.SetPosition(CPoint(m_rcLeftHalf.left, m_rcLeftHalf.bottom + 4), FALSE);
    m_lane.SetSize(CSize(std::max(38, row.Width()), m_lane.GetSize().cy), FALSE);
    const CSize autoSize = m_automation.GetSize();
    // Centres the button under the 19-pixel number box; a button 25 wide starts 3 pixels left of
    // it. A result left of the window falls back to the box's own edge.
    int x = m_rcNumber.left + (m_rcNumber.Width() - autoSize.cx) / 2;
    if (x < 0)
        x = m_rcNumber.left;
    m_automation.SetPosition(CPoint(x, m_rcLeftHalf.top), FALSE);

    const CRect rcArm = m_arm.GetRect();
    const CRect rcMuteNow = m_mute.GetRect();
    m_mute.SetVisible(rcMuteNow.left >= rcArm.right);
    // Both halves are equally wide, so the volume's width decides for all three faders; they need
    // at least 5 pixels.
    const BOOL bFaders = m_volume.GetRect().Width() > 4;
    m_volume.SetVisible(bFaders);
    m_balance.SetVisible(bFaders);
    m_width.SetVisible(bFaders);
    m_automation.SetVisible(m_automation.GetRect().right < rcMuteNow.left);
    const CRect rcLane = m_lane.GetRect();
    m_lane.SetVisible(rcLane.right < m_rcMeter.left && rcLane.bottom < d.bottom);
    m_meter.SetVisible(m_meter.GetRect().left > rcArm.right);
}

void CBusStrip::FormatValue(int nUserId, float fValue, CString* pText)
{
    FormatParamValue(nUserId, fValue, pText);
}

// ---- Editing ----

void CBusStrip::OnValueChanged(CNWControl* pControl)
{
    // The arm button shows the bus's flag, which only a click changes: a value it takes on its
    // own (a double click's default) is put back, so a refused arm never shows as on.
    if (pControl == &m_arm)
    {
        OnControlLayout(&m_arm);
        return;
    }
    CNWHostStrip::OnValueChanged(pControl);
}

// The automation button changes nothing in the bus: it asks the frame to zoom the lane of this
// row, and OnPaint later shows the frame's state. The arm button flips the bus's own flag, and the
// lane re-reads the strip.
void CBusStrip::OnControlClicked(CNWControl* pControl, UINT)
{
    if (pControl == &m_automation)
    {
        if (IArrangeFrame* pFrame = m_pView != nullptr ? m_pView->GetArrangeFrame() : nullptr)
            pFrame->ToggleBusLaneZoom(m_nStripIndex);
    }
    else if (pControl == &m_arm)
    {
        IBus* pBus = LookUpBus();
        if (pBus == nullptr || IsMidiRecording())
        {
            // Refused: the button shows the bus's flag again.
            OnControlLayout(&m_arm);
            return;
        }
        pBus->SetArmed(!pBus->IsArmed());
        // A null sender means no view is skipped, so the hint 0x200 also comes back to the view
        // that holds this strip.
        if (m_pDocument != nullptr)
            m_pDocument->UpdateAllViews(nullptr, 0x200, nullptr);
        // Read back directly too, so the button is right even without a document.
        OnControlLayout(&m_arm);
    }
    else if (pControl == &m_lane)
        RecalcAndRead();
}

void CBusStrip::OnControlContextMenu(CNWControl* pControl, UINT nFlags, CMenu* pMenu)
{
    if (pControl == &m_lane)
        ShowLaneParamMenu(pControl, pMenu);
    else
        CNWHostStrip::OnControlContextMenu(pControl, nFlags, pMenu);
}

// Brings one control in line with what it shows: arm from the bus's flag, lane from the automation
// pattern, the others from their parameter. The meter is fed by Poll and the automation button by
// OnPaint, so both are left alone. A value that cannot be read leaves the control as it was.
void CBusStrip::OnControlLayout(CNWControl* pControl)
{
    if (pControl == &m_meter || pControl == &m_automation)
        return;
    IBus* pBus = LookUpBus();
    if (pControl == &m_arm)
    {
        if (pBus != nullptr)
            m_arm.SetValue(pBus->IsArmed() ? 1.0 : 0.0, FALSE);
        return;
    }
    if (pControl == &m_lane)
    {
        UpdateLaneDropDown();
        return;
    }
    float fValue = 0.0f;
    if (ReadParamValue(pControl, &fValue))
        pControl->SetValue(fValue, FALSE);
}

// Finds the name of the parameter the automation lane shows. Kind 1 is looked up among the bus's
// own parameters, kind 3 among those of another source; for any other kind, or without a pattern,
// the drop-down keeps its old text and value.
void CBusStrip::UpdateLaneDropDown()
{
    CMidiDoc* pModel = GetModel();
    IBus* pBus = LookUpBus();
    CPattern* pAutomation = nullptr;
    if (pModel == nullptr || pBus == nullptr || FAILED(pModel->GetContainerAutomation(m_nBusId, &pAutomation, nullptr)) ||
        pAutomation == nullptr)
        return;
    const LONG lKind = pAutomation->GetLaneKind(m_nBusId);
    const DWORD dwParam = static_cast<DWORD>(pAutomation->GetLaneParam(m_nBusId));
    CControlParamSet* pSet = pBus->GetParamSet();
    CString name;
    if (lKind == 1)
    {
        std::vector<CString> labels;
        std::vector<DWORD> handles;
        pSet->ListSourceParams(GetOwnGroup(), GUID_NULL, &labels, &handles, nullptr);
        // Labels and handles are parallel lists, so one index serves both. When no handle matches,
        // the name stays empty and is still formatted below.
        for (size_t i = 0; i < handles.size() && i < labels.size(); ++i)
            if (handles[i] == dwParam)
                name = labels[i];
    }
    else if (lKind == 3)
    {
        GUID source = GUID_NULL;
        GUID identity = GUID_NULL;
        if (SUCCEEDED(pSet->GetParamIdentity(dwParam, nullptr, &source, &identity)) && source != GetOwnGroup())
        {
            CString label;
            pSet->GetParamLabel(dwParam, &label);
            // A source named Reverb with a parameter labelled Mix ends in " : Reverb - Mix", after
            // the resource text. A parameter that turns out to belong to the bus's own group
            // leaves the name empty.
            name = CString(LoadResString(16466)) + u" : " + pSet->GetSourceName(source, identity) + u" - " + label;
        }
    }
    else
        return;
    m_lane.SetValue(LaneValue(), FALSE);
    m_lane.SetName(FormatRes(355, name));
}

void CBusStrip::RefreshControls()
{
    m_volume.UpdateRecentChange();
    m_balance.UpdateRecentChange();
    m_width.UpdateRecentChange();
}

// The hint is a set of bits tested one by one, so 0x220 runs both the 0x200 and the 0x20 part. The
// order matters little to callers, but 0x200 re-reads the values before 0x20 sets the look.
int CBusStrip::OnUpdateHint(int nHint)
{
    if (nHint & 0x200)
    {
        // The site re-reads every control (the controls' own layout, then their values).
        RecalcAndRead();
        if (m_hWnd != nullptr)
            Invalidate(TRUE);
    }
    if (nHint & 0x800)
    {
        // The meter is polled on every 0x800 hint, while the costlier parameter check below waits
        // until more than 100 milliseconds have passed.
        m_meter.Poll();
        const DWORD dwNow = ::GetTickCount();
        // Unsigned subtraction survives the wrap of the tick count: from 0xFFFFFFF0 to 0x64 it
        // gives 116, so the check still runs.
        if (dwNow - m_dwLastCheck > 100)
        {
            m_dwLastCheck = dwNow;
            IBus* pBus = LookUpBus();
            // An answer of 0 is what triggers the re-read; this is how changes made elsewhere than
            // on the strip reach the controls without a 0x200 hint.
            if (pBus != nullptr && pBus->GetParamSet()->ClearChangeFlags(1) == 0)
            {
                RecalcAndRead();
            }
            RefreshControls();
            if (ClearsIdleMeter() && pBus != nullptr && !pBus->HasEffectsInUse())
                m_meter.ResetPeaks();
        }
    }
    if (nHint & 0x20)
    {
        const BOOL bActive = IsActiveContainer();
        SetSelectedLook(bActive);
        if (LookUpBus() != nullptr)
            UpdateFocusState(bActive);
    }
    if ((nHint & 0x80) && FollowsLaneHint())
        OnControlLayout(&m_lane);
    return 0;
}

// ---- Painting ----

void CBusStrip::PaintBackground(CDC* pDC)
{
    // The solid colour covers the whole client, then tile and border cover only the deflated part,
    // so the margin keeps the plain colour. The order must stay, or the fill would wipe out the
    // rest.
    const CRect d = GetDeflatedClient();
    if (d.left >= d.right)
        return;
    CRect client;
    GetClientRect(&client);
    pDC->FillSolidRect(&client, GetSkinColor(m_bActiveLook ? 147 : 146));
    (m_bActiveLook ? m_activeTile : m_inactiveTile).Tile(pDC, d);
    (m_bActiveLook ? m_activeBorder : m_inactiveBorder).Draw(pDC, d);
    // Skips the meter frame when the layout had to clamp it: in a client 13 wide it starts at the
    // left edge and is not drawn, at 14 it starts one pixel in and is.
    if (d.left < m_rcMeter.left)
        m_meterSkin.Draw(pDC, m_rcMeter);
}

void CBusStrip::PaintHighlight(CDC* pDC)
{
    if (!m_bHighlight)
        return;
    CRect client;
    GetClientRect(&client);
    const COLORREF cr = GetSkinColor(142);
    pDC->FillSolidRect(client.left, client.top, client.Width(), 1, cr);
    // The bottom of a client rectangle lies just outside it, so in a strip 40 high the last row is
    // 39.
    pDC->FillSolidRect(client.left, client.bottom - 1, client.Width(), 1, cr);
}

void CBusStrip::OnPaint()
{
    // Made before the bus is tested, because it validates the update region; returning without it
    // would make Windows send WM_PAINT again and again.
    CPaintDC dc(this);
    IBus* pBus = LookUpBus();
    if (pBus == nullptr)
        return;
    CMemDC memDC(&dc);
    if (memDC.GetClipBox().IsRectEmpty())
        return;
    {
        // The inner block ends before memDC does, so the saved state is restored while the memory
        // DC still exists.
        CAutoDCRestorer restore(&memDC, 255);
        memDC.SetBkMode(TRANSPARENT);
        IViewHost* pHost = GetViewHost();
        IArrangeFrame* pFrame = m_pView != nullptr ? m_pView->GetArrangeFrame() : nullptr;
        // The button mirrors a state the frame keeps for all bus rows, so it is fetched at each
        // paint, before the controls are drawn.
        if (pHost != nullptr && pHost->HasMainFrame() && pFrame != nullptr)
            m_automation.SetValue(pFrame->AreBusLanesZoomed() ? 1.0 : 0.0, FALSE);
        PaintBackground(&memDC);
        PaintHighlight(&memDC);
        if (IsActiveContainer())
            PaintSelectionMarker(&memDC);
        Paint(&memDC);
        // The width shares its rectangle with the balance, so drawing it after the other controls
        // puts it on top.
        if (m_width.IsVisible())
            m_width.Draw(&memDC);
        memDC.SetTextColor(GetSkinColor(m_bActiveLook ? 25 : 26));
        CFont* pOldFont = memDC.SelectObject(&g_fontSmall);
        CRect rcName = m_rcName;
        // DT_NOPREFIX shows an ampersand in a bus name as typed, and a name too long for the box
        // ends in an ellipsis.
        memDC.DrawText(pBus->GetName(), &rcName, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        if (DrawsNumber() && m_rcNumber.right < m_mute.GetRect().left)
        {
            CString number;
            // The index counts from 0, so the top row reads 1.
            number.Format(u"%d", m_nStripIndex + 1);
            CRect rcNumber = m_rcNumber;
            memDC.DrawText(number, &rcNumber, DT_SINGLELINE | DT_NOPREFIX | DT_CENTER);
        }
        memDC.SelectObject(pOldFont);
    }
}

// ---- Mouse ----

void CBusStrip::Activate()
{
    // Does nothing for a bus that is already active, which spares the views a refresh on repeated
    // presses. Hint 0x20 lets the strip that loses the selection change its look as well as this
    // one.
    CMidiDoc* pModel = GetModel();
    if (pModel == nullptr || IsActiveContainer())
        return;
    if (SUCCEEDED(pModel->SetActiveContainer(m_nBusId, FALSE, nullptr)) && m_pDocument != nullptr)
        m_pDocument->UpdateAllViews(nullptr, 0x20, nullptr);
}

// The base must handle the press first, because the tests after it ask which control has the focus
// now. The hit test also rules out a control that kept the focus from an earlier press. A press on
// the name activates the bus in any case; only a press outside the focused control starts a row
// drag, and only when the strip has an index.
void CBusStrip::OnLButtonDown(UINT nFlags, CPoint point)
{
    if (m_pView != nullptr)
        m_pView->TakeEditFocus();
    CBaseStripView::SetClipboardTarget(GetModel(), CClipboard::KIND_BUS_STRIP);
    CNWHostStrip::OnLButtonDown(nFlags, point);
    const BOOL bOnControl = GetFocusControl() != nullptr && GetFocusControl()->HitTest(point);
    if (m_rcName.PtInRect(point) || !bOnControl)
        Activate();
    if (!bOnControl && m_nStripIndex != -1 && m_pView != nullptr)
        m_pView->BeginStripDrag(m_nStripIndex);
    if (m_pView != nullptr)
        m_pView->ShowFocusInStrip(this);
}

// Activates wherever the press lands, without the hit test, edit focus or drag of the left button.
void CBusStrip::OnRButtonDown(UINT nFlags, CPoint point)
{
    CWnd::OnRButtonDown(nFlags, point);
    Activate();
}

// Outside the name the base decides. Inside it, FALSE means that no editor was opened, and TRUE is
// returned even when the user gives up the edit.
BOOL CBusStrip::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    if (!m_rcName.PtInRect(point))
        return CNWHostStrip::OnLButtonDblClk(nFlags, point);
    if (!CanRename())
        return FALSE;
    IBus* pBus = LookUpBus();
    CMidiDoc* pModel = GetModel();
    if (pBus == nullptr || pModel == nullptr)
        return FALSE;
    // The editor works on this copy, so the bus keeps its name unless the edit is accepted.
    CPropText name(pBus->GetName(), 120);
    CCellPropEditCtrl editor(&name, 120);
    if (editor.Edit(this, m_rcName, WS_BORDER | ES_AUTOHSCROLL, 0, 0, &g_fontSmall, 0, nullptr))
    {
        CString text;
        name.Format(&text);
        pModel->SetAuxBusName(m_nStripIndex, text, TRUE);
    }
    return TRUE;
}

// ---- Menus and tips ----

void CBusStrip::OnStripContextMenu(UINT, POINT* pScreenPoint)
{
    // The menu needs a real first handle: 0xFFFFFFFF plus the phase offset of 6 would wrap to 5
    // and address some other parameter.
    IBus* pBus = LookUpBus();
    const DWORD b = GetFirstHandle();
    if (pBus == nullptr || pScreenPoint == nullptr || b == 0xFFFFFFFF)
        return;
    CControlParamSet* pSet = pBus->GetParamSet();
    CMenu menu;
    if (!menu.LoadMenu(17185))
        return;
    CMenu* pPopup = menu.GetSubMenu(0);
    if (pPopup == nullptr)
        return;
    float fPhase = 0.0f;
    pSet->GetParamValue(b + kPhaseOffset, &fPhase);
    // The same threshold of 0.5 sets the check mark here and picks the new value below, so
    // choosing the item always flips it.
    pPopup->CheckMenuItem(kCmdPhaseInvert, MF_BYCOMMAND | (fPhase < 0.5f ? MF_CHECKED : MF_UNCHECKED));
    // TPM_RETURNCMD hands the choice back here instead of posting WM_COMMAND; 0 means the menu was
    // closed without one.
    const UINT nCommand =
        static_cast<UINT>(pPopup->TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, pScreenPoint->x, pScreenPoint->y, this));
    if (nCommand == 0)
        return;
    if (nCommand == kCmdPhaseInvert)
    {
        // Set directly, without an undo step; the project saves it, so the document is modified.
        if (SUCCEEDED(pSet->SetParamValue(b + kPhaseOffset, fPhase < 0.5f ? 1.0f : 0.0f)))
            SetDocumentModified();
    }
    // Sent after any chosen command: 0x200 re-reads the values and 0x20 refreshes the active look.
    if (m_pDocument != nullptr)
        m_pDocument->UpdateAllViews(nullptr, 0x220, nullptr);
}

BOOL CBusStrip::OnToolTipNeedText(UINT nId, NMHDR* pNMHDR, LRESULT*)
{
    CNWControl* pControl = ControlFromId(static_cast<int>(nId));
    if (pControl == nullptr || pNMHDR == nullptr)
        return TRUE;
    CString text;
    if (pControl == &m_mute)
        text = LoadResString(143);
    else if (pControl == &m_arm)
        text = FormatRes(16817, LoadResString(m_arm.GetValue() != 0.0 ? 16424 : 16425));
    else if (pControl == &m_balance)
    {
        // The value goes on the first line and the fixed text on the second; without a value only
        // the fixed text shows.
        m_balance.GetDisplayText(&text);
        if (!text.IsEmpty())
            text += u"\n";
        text += LoadResString(305);
    }
    else if (pControl == &m_lane)
    {
        CString shown;
        m_lane.GetDisplayText(&shown);
        // An empty lane text is replaced by a resource string, so the tip never has a gap there.
        text = FormatRes(16784, shown.IsEmpty() ? CString(LoadResString(16581)) : shown);
    }
    else
        pControl->GetDisplayText(&text);
    auto* pInfo = reinterpret_cast<NMTTDISPINFO*>(pNMHDR);
    // The tip structure's own buffer holds 80 characters. A text of 5 gets its terminator at index
    // 5; one of 100 is copied up to 80 and loses the last to the terminator, leaving 79.
    const int nCount = std::min(text.GetLength(), 80);
    std::copy_n(static_cast<LPCWSTR>(text), nCount, pInfo->szText);
    if (nCount < 80)
        pInfo->szText[nCount] = 0;
    pInfo->szText[79] = 0;
    pInfo->lpszText = pInfo->szText;
    return TRUE;
}

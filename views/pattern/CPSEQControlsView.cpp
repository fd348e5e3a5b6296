// CPSEQControlsView: the pattern editor's first control strip: controls, layout, updates,
// clicks, recording and preview, the length gestures, tooltips, painting and the mouse.

#include "CPSEQControlsView.h"

#include "CAudioRecorder.h"
#include "CAutoDCRestorer.h"
#include "CBitmapDropDownCtrl.h"
#include "CCellPropEditCtrl.h"
#include "CClipboard.h"
#include "CEditContext.h"
#include "CMeterKey.h"
#include "CMidiDoc.h"
#include "CMvCommand.h"
#include "CMvEditControl.h"
#include "CNWBitmapButton.h"
#include "CNWLabelButton.h"
#include "CNWMultiBtn.h"
#include "CNWSpinner.h"
#include "COurToolTipCtrl.h"
#include "CPSEQControlsView2.h"
#include "CPattern.h"
#include "CPatternEditorSplitter.h"
#include "CPatternEditorView.h"
#include "CPatternInstance.h"
#include "CPropInt.h"
#include "CPropText.h"
#include "CPropTime.h"
#include "CRecorder.h"
#include "CTimeGrid.h"
#include "CTrack.h"
#include "CTransport.h"
#include "IModelDocument.h"
#include "ResStrings.h"
#include "SkinColors.h"
#include "UiFonts.h"
#include "ViewEditFocus.h"

#include <algorithm>
#include <cstdint>

// Shows the active pattern's name, tools, length and recording state in a strip whose controls the
// view paints itself and feeds with its own mouse messages. State is pulled, not stored: document
// hints arrive in OnUpdate, which lays the row out again and asks the controls to refresh, and
// OnControlLayout then reads the model, the editor view and the recorder for each one. Clicks come
// back through OnControlClicked and menus through OnControlContextMenu, and both act on the model,
// the transport or the recorder. Spinner gestures run as OnBeginEdit, OnValueChanged, OnEndEdit,
// sharing the saved length. The controls must exist, with fonts applied, before layout, because
// layout works from their widths.
IMPLEMENT_DYNCREATE(CPSEQControlsView, CView)

BEGIN_MESSAGE_MAP(CPSEQControlsView, CView)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_SIZE()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_MOUSEMOVE()
    ON_WM_RBUTTONUP()
    ON_WM_CONTEXTMENU()
    ON_MESSAGE(WM_MOUSELEAVE, OnMouseLeaveMessage)
    ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
END_MESSAGE_MAP()

namespace
{
    // Pictures.
    constexpr int kBmpLeft = 360, kBmpTile = 361, kBmpRight = 362;
    constexpr int kBmpNew = 17175, kBmpSend = 17176, kBmpName = 389;
    constexpr int kBmpPreview = 170, kBmpPreviewHot = 171;
    constexpr int kBmpRecord = 172, kBmpRecordHot = 173, kBmpRecordPressed = 177;
    constexpr int kBmpRecordOptions = 595;
    constexpr int kBmpSelection = 17174, kBmpNotes = 17173, kBmpAutomation = 17172;
    constexpr int kBmpLane = 424, kBmpLaneOn = 434, kBmpSpinner = 594;
    constexpr UINT kMenuRecordOptions = 17008;

    // Texts.
    constexpr UINT kStrNew = 357, kStrSend = 356, kStrTipNew = 16671, kStrTipSend = 16672;
    constexpr UINT kStrPreview = 16660, kStrRecord = 16659;
    constexpr UINT kStrSelection = 17053, kStrNotes = 17052, kStrAutomation = 17054;
    constexpr UINT kStrEditor = 213, kStrStep = 215, kStrFree = 214, kStrTipStep = 343, kStrTipFree = 344;
    constexpr UINT kStrMbt = 231, kStrTipLength = 234, kStrTipSteps = 233, kStrStepCount = 232;
    constexpr UINT kStrTipName = 16782, kStrCreateNew = 16583;
    constexpr UINT kStrTipConstant = 16657, kStrTipOverwrite = 16656, kStrTipStepRecord = 16654;
    constexpr UINT kStrOn = 16424, kStrOff = 16425, kStrTrack = 16447, kStrTrackLayer = 17134;

    // OnUpdate tests hints by overlapping bits, not by equality. 0x47 holds the bits 0x40, 4, 2
    // and 1, so the values 3 and 6 that this view broadcasts also fall into this group in any view
    // that tests the same mask.
    constexpr LPARAM kHintChanged = 0x47;
    constexpr LPARAM kHintTick = 0x800;
    constexpr LPARAM kHintLayout = 0x2;
    constexpr LPARAM kHintInstance = 0x20;
    constexpr LPARAM kHintRefresh = 0x10;
    constexpr LPARAM kHintLane = 0x80;
    // Sent with this view as the sender, so UpdateAllViews skips this view; the callers refresh
    // their own spinner instead.
    constexpr LPARAM kHintLength = 6;
    // Sent with a null sender, so this view receives it too and runs its full layout and refresh.
    constexpr LPARAM kHintRecording = 3;
    // Milliseconds that must pass between two refreshes of the transport buttons.
    constexpr DWORD kTickThinning = 200;
    // The y coordinate on which the controls are centred; see PlaceAfter.
    constexpr int kRowCentre = 22;
    constexpr LONG kLongMax = 0x7FFFFFFF;
    // Every attribute CAutoDCRestorer saves.
    constexpr UINT kAllDcFlags = ADR_BKCOLOR | ADR_TEXTCOLOR | ADR_BKMODE | ADR_PEN | ADR_BRUSH | ADR_BITMAP | ADR_FONT |
                                 ADR_ROP2 | ADR_STRETCHMODE | ADR_MAPMODE;

    // Gives null when there is no transport, no MIDI recorder, or a recorder of another class, so
    // callers test one pointer for all three cases.
    CRecorder* TransportMidiRecorder()
    {
        CTransport* pTransport = GetTransport();
        return pTransport ? dynamic_cast<CRecorder*>(pTransport->GetMidiRecorder()) : nullptr;
    }

    BOOL IsRecorderActive()
    {
        CRecorder* pRecorder = TransportMidiRecorder();
        return pRecorder && pRecorder->IsRecording();
    }

    // Gives 0 when nothing is being recorded, whatever mode the recorder still holds. ToggleRecord
    // starts mode 1 for a take that runs with playback and mode 2 for step entry; mode 3 is not
    // started here, but IsBlocked refuses Preview and Record clicks while it runs.
    LONG RecorderMode()
    {
        CRecorder* pRecorder = TransportMidiRecorder();
        return pRecorder && pRecorder->IsRecording() ? pRecorder->GetMode() : 0;
    }

    // The answer comes from the command class, not from the given model. While a command is open,
    // OnControlLayout disables New, Send, the name, Step, Free and both spinners, so that they
    // cannot start another change inside it.
    BOOL IsCommandOpen(CMidiDoc* pModel)
    {
        (void)pModel;
        return CMvCommand::IsOpen();
    }

    // The controls' font: the normal-weight small-face UI font.
    LOGFONT StripLogFont()
    {
        // Stays zeroed if neither font exists; CreateFontIndirect still accepts that and picks a
        // default font.
        LOGFONT lf{};
        if (g_fontNormal96.GetSafeHandle())
            g_fontNormal96.GetLogFont(&lf);
        else if (CFont* pFont = CNWControl::GetNormalFont())
            pFont->GetLogFont(&lf);
        return lf;
    }

    // The style bits are added to those the control already has and none are cleared. dwStyle
    // takes shifted bits, such as 1u << NWS_NAME, not the bare NWS_ index. NWS_OWNFONT is set for
    // every control styled here, which goes with the fonts that ApplyFonts hands out later.
    void SetLook(CNWControl* pControl, DWORD dwStyle, int nAlign, int nMargin, COLORREF crText)
    {
        NWAppearance look{};
        pControl->GetColors(&look);
        look.crFace = ::GetSysColor(COLOR_BTNFACE);
        look.crText = crText;
        look.dwStyle |= dwStyle | (1u << NWS_OWNFONT);
        look.nTextAlign = nAlign;
        look.nTextMargin = nMargin;
        pControl->SetColors(look);
    }

    // The loaded text serves as the format string, so it must not ask for more than the one string
    // argument passed here.
    CString Formatted(UINT nId, LPCWSTR pszArg)
    {
        CString text;
        text.Format(LoadResString(nId), pszArg);
        return text;
    }
}

CPSEQControlsView::CPSEQControlsView()
{
    m_bmpLeft.LoadBitmap(kBmpLeft);
    m_bmpTile.LoadBitmap(kBmpTile);
    m_bmpRight.LoadBitmap(kBmpRight);
}

CPSEQControlsView::~CPSEQControlsView()
{
    // Cleared before the controls go, so that EditorView gives null to anything called during
    // their deletion. Deleting the controls here as well as in OnDestroy covers a view that is
    // destroyed without its window having received WM_DESTROY.
    m_pEditor = nullptr;
    CNWControlSite::DeleteAllControls();
}

// ---- Helpers ----

CMidiDoc* CPSEQControlsView::Model() const
{
    return ModelOf(GetDocument());
}

CPatternEditorView* CPSEQControlsView::EditorView() const
{
    return m_pEditor ? m_pEditor->GetEditorView() : nullptr;
}

// Gives -1 for every case without a usable pattern: no model, no active pattern, or a failed
// lookup. Callers compare against that value instead of checking an error code.
LONG CPSEQControlsView::ActiveType()
{
    CPattern* pPattern = nullptr;
    if (FAILED(GetActivePattern(&pPattern)) || !pPattern)
        return -1;
    return pPattern->GetType();
}

// Having no active pattern is not an error: the result is 0, a success code, and *ppPattern is
// left untouched. Callers must therefore set their pointer to null first and test both the result
// and the pointer, as the methods here do. The name is filled in only when a pattern was found.
HRESULT CPSEQControlsView::GetActivePattern(CPattern** ppPattern, CString* pName)
{
    if (!ppPattern)
        return E_POINTER;
    CMidiDoc* pModel = Model();
    if (!pModel || pModel->GetActivePatternId() == -1)
        return 0;
    CPattern* pPattern = nullptr;
    const HRESULT hr = pModel->GetPattern(pModel->GetActivePatternId(), &pPattern);
    if (FAILED(hr))
        return hr;
    *ppPattern = pPattern;
    if (pName && pPattern)
        *pName = pPattern->GetName();
    return hr;
}

BOOL CPSEQControlsView::IsStepPattern()
{
    return ActiveType() == PATTERN_STEP;
}

// Picks the snapper by the type of the active pattern. MIDI and audio patterns, and also the case
// of no pattern (-1), fall through to the note snapper, so null comes from here itself only when
// the editor is not known.
CSnapper* CPSEQControlsView::GetPatternSnapper()
{
    if (!m_pEditor)
        return nullptr;
    const LONG lType = ActiveType();
    if (lType == PATTERN_STEP)
        return m_pEditor->GetStepSnapper();
    if (lType == PATTERN_GROOVE)
        return m_pEditor->GetGrooveSnapper(Model());
    return m_pEditor->GetNoteSnapper();
}

// Maps a user id to its control. An unknown id gives null, and after OnDestroy has cleared the
// members every id does.
CNWControl* CPSEQControlsView::GetControl(int nUserId) const
{
    switch (nUserId)
    {
    case kNew: return m_pNew;
    case kSend: return m_pSend;
    case kName: return m_pName;
    case kPreview: return m_pPreview;
    case kRecord: return m_pRecord;
    case kSelectionTool: return m_pSelectionTool;
    case kNotesTool: return m_pNotesTool;
    case kAutomationTool: return m_pAutomationTool;
    case kLane: return m_pLane;
    case kRecordOptions: return m_pRecordOptions;
    case kStep: return m_pStep;
    case kFree: return m_pFree;
    case kLength: return m_pLength;
    case kSteps: return m_pSteps;
    case kLabel: return m_pLabel;
    default: return nullptr;
    }
}

HRESULT CPSEQControlsView::FormatStepCount(CString* pText)
{
    CPattern* pPattern = nullptr;
    if (!pText)
        return E_POINTER;
    if (FAILED(GetActivePattern(&pPattern)) || !pPattern)
        return E_FAIL;
    // The step count is the duration divided by the step grid, rounded down: 2000 ticks on a grid
    // of 240 give 8 steps, and the 80 ticks left over are not shown. Without an editor or with a
    // grid of 0 the count is 0, which avoids a division by zero.
    const LONG lGrid = m_pEditor ? m_pEditor->GetStepSnapper()->GetGridTicks() : 0;
    const LONG lSteps = lGrid > 0 ? pPattern->GetDuration() / lGrid : 0;
    pText->Format(LoadResString(kStrStepCount), static_cast<int>(lSteps));
    return S_OK;
}

// Converts the duration with the meter map, so the same number of ticks can read differently under
// another time signature. The tick part is padded to three digits: measure 5, beat 1, tick 0
// becomes 5:1:000.
HRESULT CPSEQControlsView::FormatPatternLength(CString* pText)
{
    if (!pText)
        return E_POINTER;
    CMidiDoc* pModel = Model();
    CPattern* pPattern = nullptr;
    if (!pModel || FAILED(GetActivePattern(&pPattern)) || !pPattern)
        return E_FAIL;
    int nMeasure = 0;
    short nBeat = 0, nTick = 0;
    const HRESULT hr = pModel->GetMeterKeySigMap().TicksToMbt(static_cast<int>(pPattern->GetDuration()), &nMeasure,
                                                                &nBeat, &nTick);
    if (FAILED(hr))
        return hr;
    pText->Format(u"%u:%u:%03u", static_cast<unsigned>(nMeasure), static_cast<unsigned>(nBeat),
                  static_cast<unsigned>(nTick));
    return S_OK;
}

// ---- Controls ----

void CPSEQControlsView::CreateControls()
{
    // Both OnCreate and OnInitialUpdate call this, and the second call must not add a second set.
    // m_pNew serves throughout the class as the sign that the controls exist, so it has to be set
    // here and cleared in OnDestroy together with the others.
    if (m_pNew)
        return;
    const COLORREF crCaption = GetSkinColor(169);
    auto makeMulti = [this](int nBitmap, int nUserId) {
        auto* p = new CNWMultiBtn(this, TRUE);
        p->SetBitmap(nBitmap, NWMB_ON, 1, 0);
        p->SetUserId(nUserId);
        return p;
    };
    m_pNew = makeMulti(kBmpNew, kNew);
    m_pNew->m_bShowOnWhilePressed = TRUE;
    m_pNew->SetName(LoadResString(kStrNew));
    // The caption's 20-pixel margin is the look's aligned margin alone (the button's own four
    // margins would narrow it again).
    SetLook(m_pNew, 1u << NWS_NAME, 0, 20, crCaption);

    m_pName = new CBitmapDropDownCtrl(this, kBmpName, 0, 0);
    m_pName->SetThreePartStretch(TRUE, 10, 18);
    m_pName->SetUserId(kName);
    // Only the arrow opens the pattern menu; a double click on the text renames.
    m_pName->m_bArrowOnly = TRUE;
    SetLook(m_pName, 1u << NWS_NAME, 0, 4, ::GetSysColor(COLOR_BTNTEXT));

    m_pSend = makeMulti(kBmpSend, kSend);
    m_pSend->m_bShowOnWhilePressed = TRUE;
    m_pSend->SetName(LoadResString(kStrSend));
    SetLook(m_pSend, 1u << NWS_NAME, 0, 20, crCaption);

    // The Preview and Record buttons' "on" looks are their hot pictures, their disabled looks
    // the pressed ones.
    m_pPreview = new CNWBitmapButton(this, kBmpPreview, kBmpPreviewHot, kBmpPreview, TRUE, 0);
    m_pPreview->SetUserId(kPreview);
    m_pPreview->SetName(LoadResString(kStrPreview));
    m_pRecord = new CNWBitmapButton(this, kBmpRecord, kBmpRecordHot, kBmpRecordPressed, TRUE, 0);
    m_pRecord->SetUserId(kRecord);
    m_pRecord->SetName(LoadResString(kStrRecord));

    m_pRecordOptions = new CBitmapDropDownCtrl(this, kBmpRecordOptions, 0, 0);
    m_pRecordOptions->SetUserId(kRecordOptions);

    m_pSelectionTool = makeMulti(kBmpSelection, kSelectionTool);
    m_pSelectionTool->SetName(LoadResString(kStrSelection));
    m_pNotesTool = makeMulti(kBmpNotes, kNotesTool);
    m_pNotesTool->SetName(LoadResString(kStrNotes));
    m_pAutomationTool = makeMulti(kBmpAutomation, kAutomationTool);
    m_pAutomationTool->SetName(LoadResString(kStrAutomation));

    m_pLane = new CBitmapDropDownCtrl(this, kBmpLane, kBmpLaneOn, 0);
    m_pLane->SetThreePartStretch(TRUE, 10, 18);
    m_pLane->SetUserId(kLane);
    // A press on the text is a click (which opens the lane menu too); the arrow opens it.
    m_pLane->m_bSplit = TRUE;
    SetLook(m_pLane, 1u << NWS_NAME, 0, 4, ::GetSysColor(COLOR_BTNTEXT));

    m_pLabel = new CMvEditControl(this);
    m_pLabel->SetUserId(kLabel);
    m_pLabel->SetName(LoadResString(kStrEditor));
    SetLook(m_pLabel, 1u << NWS_NAME, 1, 0, ::GetSysColor(COLOR_BTNTEXT));

    auto makeLabelButton = [this](UINT nText, int nUserId) {
        auto* p = new CNWLabelButton(this, TRUE);
        p->SetUserId(nUserId);
        p->SetName(LoadResString(nText));
        p->SetFrameStyle(GetSkinColor(193), 1, 1);
        SetLook(p, 1u << NWS_NAME, 1, 0, ::GetSysColor(COLOR_BTNTEXT));
        return p;
    };
    m_pStep = makeLabelButton(kStrStep, kStep);
    m_pFree = makeLabelButton(kStrFree, kFree);

    auto makeSpinner = [this](int nUserId) {
        auto* p = new CNWSpinner(this, kBmpSpinner, 0);
        p->SetUserId(nUserId);
        p->SetSplit(0.75f);
        p->SetLeftRightHalves();
        SetLook(p, 1u << NWS_NAME, 0, 3, ::GetSysColor(COLOR_BTNTEXT));
        return p;
    };
    m_pLength = makeSpinner(kLength);
    m_pLength->SetName(LoadResString(kStrMbt));
    m_pSteps = makeSpinner(kSteps);

    // Paint and tab order.
    CNWControl* order[] = {m_pNew, m_pName, m_pSend, m_pPreview, m_pRecord, m_pSelectionTool, m_pNotesTool,
                           m_pAutomationTool, m_pLane, m_pRecordOptions, m_pLabel, m_pStep, m_pFree, m_pLength,
                           m_pSteps};
    // From here the site holds the controls, and its DeleteAllControls removes them. A control
    // created above but left out of this list would get no layout, refresh or visibility pass,
    // since those loop over GetControls.
    for (CNWControl* p : order)
        AddControl(p, TRUE, FALSE);
}

// Must run before LayoutControls, which adds up the widths set here. The label becomes exactly as
// wide as its text, while Step and Free get 12 more pixels: a text 30 pixels wide gives a button
// of 42. All three are 17 pixels high.
void CPSEQControlsView::ApplyFonts()
{
    if (!m_pNew)
        return;
    const LOGFONT lf = StripLogFont();
    CNWControl* withFont[] = {m_pName, m_pLane, m_pLabel, m_pStep, m_pFree, m_pNew, m_pSend, m_pSelectionTool,
                              m_pNotesTool, m_pAutomationTool, m_pLength, m_pSteps};
    for (CNWControl* p : withFont)
        p->SetFont(lf);
    // The label and the mode buttons are as wide as their texts in that font.
    CClientDC dc(this);
    CFont font;
    font.CreateFontIndirect(&lf);
    CFont* pOld = dc.SelectObject(&font);
    auto width = [&](UINT nText) { return dc.GetTextExtent(CString(LoadResString(nText))).cx; };
    m_pLabel->SetSize(CSize(width(kStrEditor), 17), FALSE);
    m_pStep->SetSize(CSize(width(kStrStep) + 12, 17), FALSE);
    m_pFree->SetSize(CSize(width(kStrFree) + 12, 17), FALSE);
    // The old font has to go back into the DC before the local font is destroyed at the end of the
    // method, because GDI does not delete a font that is still selected.
    dc.SelectObject(pOld);
}

void CPSEQControlsView::RefreshAllControls()
{
    // The site's recalculation raises no update of the texts: each control asks for its own.
    CNWControlSite::RecalcControls();
    // Works on a copy of the list, so the loop stays valid even if a refresh changes the site's
    // own list.
    std::vector<CNWControl*> controls = GetControls();
    for (CNWControl* pControl : controls)
        pControl->RequestLayout();
}

// ---- Layout and visibility ----

void CPSEQControlsView::PlaceAfter(CNWControl* pControl, int x)
{
    const int nHeight = pControl->GetRect().Height();
    pControl->SetPosition(CPoint(x, kRowCentre - nHeight / 2), FALSE);
}

// Lays the row out from left to right in three groups, with the gap u before the Selection tool
// and again before the label or, when that is not shown, before the length. Each position depends
// on the previous control's rectangle, so sizes must be final before the first PlaceAfter and the
// order of the calls matters.
void CPSEQControlsView::LayoutControls()
{
    CMidiDoc* pModel = Model();
    // WM_SIZE can arrive before everything is set up. The pass ends in UpdateToolRect for each
    // control, so it waits until the tooltip window exists, as well as the controls and the model.
    if (!m_pNew || GetToolTipPtr() == nullptr || GetToolTipPtr()->m_hWnd == nullptr || !pModel)
        return;
    const LONG lType = ActiveType();
    // Groove and audio patterns have no Notes tool, label, Step or Free button, so their widths
    // are left out of the sum and the controls are not placed.
    const BOOL bFull = !(lType == PATTERN_GROOVE || lType == PATTERN_AUDIO);
    CRect client;
    GetClientRect(&client);
    m_rcBand = CRect(client.left + 20, client.top, client.right - 14, client.bottom);
    // The width of the band set above: 20 pixels are kept free on the left and 14 on the right. A
    // window narrower than 34 pixels gives 0 instead of a negative width.
    const int A = std::max(0, client.Width() - 34);
    auto w = [](CNWControl* p) { return p->GetRect().Width(); };
    const int F1 = w(m_pRecordOptions) + w(m_pRecord) + w(m_pPreview) + w(m_pSend) + w(m_pNew) + 41;
    // The 143 stands for the lane selector at its smallest width, 145, less the two pixels shared
    // with its neighbours.
    int F2 = w(m_pSelectionTool) + w(m_pAutomationTool) + 143;
    int M = 0, S = 0, R = 0;
    if (bFull)
    {
        F2 += w(m_pNotesTool) - 1;
        M = w(m_pLabel) + 3;
        S = w(m_pStep) - 1;
        R = w(m_pFree) - 1;
    }
    const int L = w(m_pSteps);
    // What the fixed widths leave over is split into two equal gaps. Only m_pSteps is counted for
    // the spinners, because m_pLength is placed at the same spot and just one of the two is shown
    // for a given type.
    int u = (A - R - L - S - M - F2 - F1) / 2;
    if (u < 6)
        u = 6;
    else if (u > 6)
    {
        // Anything beyond two gaps of 6 pixels goes first to the name box, up to 140, then to the
        // lane selector, up to 8, and the rest stays in the gaps. With u = 100, B is min(188, 140)
        // = 140, so the name is 185 wide and u drops to 30; C is min(48, 8) = 8, so the lane
        // selector is 153 wide and u ends at 26.
        const int B = std::min(2 * u - 12, 140);
        m_pName->SetSize(CSize(B + 45, m_pName->GetRect().Height()), FALSE);
        u -= B / 2;
        int C = 2 * u - 12;
        if (C > 0)
        {
            C = std::min(C, 8);
            m_pLane->SetSize(CSize(C + 145, m_pLane->GetRect().Height()), FALSE);
            u -= C / 2;
        }
        else
            m_pLane->SetSize(CSize(145, m_pLane->GetRect().Height()), FALSE);
    }
    PlaceAfter(m_pNew, 20);
    PlaceAfter(m_pName, m_pNew->GetRect().right - 1);
    PlaceAfter(m_pSend, m_pName->GetRect().right - 1);
    PlaceAfter(m_pPreview, m_pSend->GetRect().right - 1);
    PlaceAfter(m_pRecord, m_pPreview->GetRect().right - 1);
    PlaceAfter(m_pRecordOptions, m_pRecord->GetRect().right - 1);
    PlaceAfter(m_pSelectionTool, u + m_pRecordOptions->GetRect().right);
    if (!bFull)
    {
        PlaceAfter(m_pAutomationTool, m_pSelectionTool->GetRect().right - 1);
        PlaceAfter(m_pLane, m_pAutomationTool->GetRect().right - 1);
        PlaceAfter(m_pLength, u + m_pLane->GetRect().right);
        // Same x as the length spinner: UpdateControlVisibility leaves one of them visible, so
        // they never overlap on screen.
        PlaceAfter(m_pSteps, u + m_pLane->GetRect().right);
    }
    else
    {
        PlaceAfter(m_pNotesTool, m_pSelectionTool->GetRect().right - 1);
        PlaceAfter(m_pAutomationTool, m_pNotesTool->GetRect().right - 1);
        PlaceAfter(m_pLane, m_pAutomationTool->GetRect().right - 1);
        PlaceAfter(m_pLabel, u + m_pLane->GetRect().right);
        PlaceAfter(m_pStep, m_pLabel->GetRect().right + 3);
        PlaceAfter(m_pFree, m_pStep->GetRect().right - 1);
        PlaceAfter(m_pLength, m_pFree->GetRect().right - 1);
        PlaceAfter(m_pSteps, m_pFree->GetRect().right - 1);
    }
    std::vector<CNWControl*> controls = GetControls();
    // The tooltip areas must follow the new positions, so this comes after the last PlaceAfter.
    for (CNWControl* p : controls)
        p->UpdateToolRect();
    // Has to follow the placement, since it compares the new right edges with the band.
    UpdateControlVisibility();
    InvalidateHost();
}

// Shows as well as hides: a control that fits is made visible again, even if it was hidden before.
// An edge exactly on the band's right border still fits.
void CPSEQControlsView::HideIfPastBand(CNWControl* pControl)
{
    pControl->SetVisible(pControl->GetRect().right <= m_rcBand.right);
}

void CPSEQControlsView::UpdateControlVisibility()
{
    if (!m_pNew)
        return;
    CMidiDoc* pModel = Model();
    const LONG lType = ActiveType();
    std::vector<CNWControl*> controls = GetControls();
    // Inside the editor with no active pattern there is nothing to operate on, so the whole strip
    // goes blank, New included.
    if (m_pEditor && lType == -1)
    {
        for (CNWControl* p : controls)
            p->SetVisible(FALSE);
        return;
    }
    if (!pModel)
        return;
    for (CNWControl* p : controls)
    {
        // The fit test comes first because it may turn visible a control that an earlier pattern
        // type had hidden; the type test below can then only hide. In the opposite order, controls
        // that do not belong to the type would reappear whenever they fit.
        HideIfPastBand(p);
        if (!p->IsVisible())
            continue;
        const int nId = p->GetUserId();
        BOOL bShown = TRUE;
        switch (nId)
        {
        case kPreview:
        case kRecord:
        case kSelectionTool:
        case kAutomationTool:
        case kLane:
        case kRecordOptions:
            bShown = lType != PATTERN_AUDIO;
            break;
        case kNotesTool:
        case kStep:
        case kFree:
        case kLabel:
            bShown = lType == PATTERN_MIDI || lType == PATTERN_STEP;
            break;
        case kLength:
            bShown = lType == PATTERN_MIDI || lType == PATTERN_GROOVE;
            break;
        case kSteps:
            bShown = lType == PATTERN_STEP;
            break;
        // New, the name box and Send do not depend on the pattern type, so only the width decides
        // about them.
        default:
            break;
        }
        if (!bShown)
            p->SetVisible(FALSE);
    }
}

// ---- Per-control update ----

CString CPSEQControlsView::NameText(BOOL bTip)
{
    CMidiDoc* pModel = Model();
    CPattern* pPattern = nullptr;
    if (!pModel || FAILED(GetActivePattern(&pPattern)) || !pPattern)
        return CString(LoadResString(kStrCreateNew));
    CString text = pPattern->GetName();
    const LONG lInstance = pModel->GetActivePatternInstanceId();
    CPatternInstance* pInstance = nullptr;
    CTrack* pTrack = nullptr;
    // A stale instance id is harmless here: if the lookup fails or yields no track, the plain
    // pattern name set above remains.
    if (lInstance != -1 && SUCCEEDED(pModel->FindPatternInstance(lInstance, &pInstance, &pTrack)) && pInstance &&
        pTrack)
    {
        CString track;
        if (bTip)
            track.Format(LoadResString(kStrTrack), pModel->IndexOfTrack(pTrack->GetId()) + 1);
        else if (pTrack->IsLayer())
        {
            CTrack* pMaster = pTrack->GetMasterTrack();
            // Indexes are zero-based in the model and shown from 1. A layer without a master shows
            // 0, which no real master track can have.
            track.Format(LoadResString(kStrTrackLayer), pMaster ? pMaster->GetMasterIndex() + 1 : 0,
                         pTrack->GetLayerIndex());
            // The last character of the formatted layer text is dropped before it goes into the
            // brackets. The test above keeps an empty text from being cut to a length of -1.
            if (!track.IsEmpty())
                track = track.Left(track.GetLength() - 1);
        }
        else
            track.Format(LoadResString(kStrTrack), pTrack->GetMasterIndex() + 1);
        text.Format(u"%s (%s)", static_cast<LPCWSTR>(pInstance->GetDisplayName()), static_cast<LPCWSTR>(track));
    }
    return text;
}

// Brings one control in line with the current state; it changes only the control and never the
// model, so it may run as often as needed. A new control that shows model state needs a case here,
// or it keeps the look it was created with.
void CPSEQControlsView::OnControlLayout(CNWControl* pControl)
{
    CMidiDoc* pModel = Model();
    if (!pControl || !pModel)
        return;
    const BOOL bOpen = IsCommandOpen(pModel);
    const LONG lType = ActiveType();
    CPatternEditorView* pView = EditorView();
    switch (pControl->GetUserId())
    {
    case kNew:
        pControl->SetEnabled(!bOpen);
        break;
    case kSend:
        pControl->SetEnabled(pModel->GetActivePatternId() != -1 && !bOpen);
        break;
    case kName:
        pControl->SetEnabled(!bOpen);
        pControl->SetName(NameText(FALSE));
        break;
    case kSelectionTool:
        pControl->SetEnabled(TRUE);
        // Without an editor view the check mark is left as it is, since there is no tool mode to
        // read.
        if (pView)
            pControl->SetCheck(pView->GetToolMode() == CPatternEditorView::kSelectionMode, FALSE);
        break;
    case kNotesTool:
        pControl->SetEnabled(pView != nullptr);
        if (pView)
            pControl->SetCheck(pView->GetToolMode() == CPatternEditorView::kNotesMode, FALSE);
        break;
    case kAutomationTool:
        pControl->SetEnabled(TRUE);
        if (pView)
            pControl->SetValue(pView->GetToolMode() == CPatternEditorView::kAutomationMode ? 1.0 : 0.0, FALSE);
        break;
    case kLane:
        UpdateLaneSelector(pControl);
        break;
    case kRecordOptions:
        pControl->SetEnabled(!IsRecorderActive());
        break;
    case kStep:
    case kFree:
    {
        const BOOL bEditable = (lType == PATTERN_MIDI || lType == PATTERN_STEP) && !bOpen;
        pControl->SetEnabled(bEditable);
        const BOOL bOn = pControl->GetUserId() == kStep ? lType == PATTERN_STEP : lType == PATTERN_MIDI;
        pControl->SetValue(bOn ? 1.0 : 0.0, FALSE);
        break;
    }
    case kLength:
        pControl->SetEnabled((lType == PATTERN_MIDI || lType == PATTERN_GROOVE) && !bOpen);
        // 0.5 is the neutral middle: OnValueChanged tells up from down by comparing the value with
        // 0.5, so the length spinner is put back there on each update.
        pControl->SetValue(0.5, FALSE);
        break;
    case kSteps:
    {
        pControl->SetEnabled((lType == PATTERN_GROOVE || lType == PATTERN_STEP) && !bOpen);
        CString text;
        // If there is no pattern the format fails and the spinner keeps its last text instead of
        // showing a wrong count.
        if (SUCCEEDED(FormatStepCount(&text)))
            pControl->SetName(text);
        break;
    }
    default:
        break;
    }
}

// Hands the two spinners their text by setting it as the control's name; other controls are
// ignored, and a failed format leaves the old name in place.
void CPSEQControlsView::FormatValueText(CNWControl* pControl, CString* pText)
{
    if (!pControl || !pText)
        return;
    CString text;
    if (pControl == m_pLength && SUCCEEDED(FormatPatternLength(&text)))
        m_pLength->SetName(text);
    else if (pControl == m_pSteps && SUCCEEDED(FormatStepCount(&text)))
        m_pSteps->SetName(text);
}

// The light refresh used for transport ticks: it touches the Preview, Record, options and mode
// buttons without a layout pass. Its rules must agree with those of OnControlLayout for the
// buttons that both of them set.
void CPSEQControlsView::UpdateTransportButtons()
{
    CMidiDoc* pModel = Model();
    CTransport* pTransport = GetTransport();
    if (!m_pNew || !pModel || !pTransport)
        return;
    // Bit 0 of the play mode tells whether the transport is playing; the other bits are masked
    // off. ToggleRecord reads the same bit.
    m_pPreview->SetCheck((pTransport->GetPlayMode() & 1) != 0, FALSE);
    // The model is ready to preview as soon as it has an active pattern.
    m_pPreview->SetEnabled(pModel->GetActivePatternId() != -1);
    CTrack* pTrack = nullptr;
    const short nContainer = pModel->GetActiveContainerId();
    const BOOL bTrack = nContainer != -1 && SUCCEEDED(pModel->GetTrack(nContainer, &pTrack)) && pTrack;
    // Matches what ToggleRecord accepts: it does nothing without a track for the active container
    // and refuses groove patterns.
    m_pRecord->SetEnabled(bTrack && ActiveType() != PATTERN_GROOVE);
    const LONG lMode = RecorderMode();
    m_pRecord->SetCheck(lMode == 1 || lMode == 2, FALSE);
    const BOOL bActive = IsRecorderActive();
    m_pRecordOptions->SetEnabled(!bActive);
    if (bActive)
    {
        // A pattern must not change its type while a take is running. The buttons are only
        // switched off here; OnControlLayout switches them on again at the next full refresh,
        // according to type and open command.
        m_pStep->SetEnabled(FALSE);
        m_pFree->SetEnabled(FALSE);
    }
}

// ---- Document updates ----

void CPSEQControlsView::OnInitialUpdate()
{
    CView::OnInitialUpdate();
    m_pEditor = dynamic_cast<CPatternEditorSplitter*>(GetParent());
    CreateControls();
    ApplyFonts();
    LayoutControls();
    RefreshAllControls();
}

// Works through the hint bit by bit, and one hint can pass through several branches: 3 overlaps
// the change mask and also carries the layout bit. A hint of 0 matches nothing and leaves the
// strip as it is.
void CPSEQControlsView::OnUpdate(CView*, LPARAM lHint, CObject*)
{
    CMidiDoc* pModel = Model();
    if (!pModel || !m_pNew)
        return;
    if (lHint & kHintChanged)
    {
        const LONG lType = ActiveType();
        CPatternEditorView* pView = EditorView();
        // Groove and audio patterns hide the Notes tool, so the editor must leave that mode before
        // the layout; otherwise it would stay in a mode whose button is gone.
        if (pView && (lType == PATTERN_GROOVE || lType == PATTERN_AUDIO) &&
            pView->GetToolMode() == CPatternEditorView::kNotesMode)
            pView->SelectSelectionTool();
        LayoutControls();
        RefreshAllControls();
        Invalidate(FALSE);
    }
    if (lHint & kHintTick)
    {
        const DWORD dwNow = ::GetTickCount();
        // Ticks that come too soon are dropped, and the next one after the interval catches up.
        // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to
        // 0x000000D8 is 232 ms, which passes the limit of 200. The flag lets the very first tick
        // through, when there is no earlier time to compare with.
        if (!m_bTickSeen || dwNow - m_dwLastTick >= kTickThinning)
        {
            m_bTickSeen = TRUE;
            m_dwLastTick = dwNow;
            UpdateTransportButtons();
        }
    }
    if (lHint & kHintLayout)
    {
        LayoutControls();
        RefreshAllControls();
    }
    // With no active instance left, the lane selector alone is refreshed.
    if ((lHint & kHintInstance) && pModel->GetActivePatternInstanceId() == -1 && m_pLane)
        m_pLane->RequestLayout();
    if (lHint & kHintRefresh)
    {
        RefreshAllControls();
        Invalidate(FALSE);
    }
    if ((lHint & kHintLane) && m_pLane)
        m_pLane->RequestLayout();
}

// ---- Clicks ----

BOOL CPSEQControlsView::IsBlocked()
{
    CTransport* pTransport = GetTransport();
    CAudioRecorder* pAudio = pTransport ? pTransport->GetAudioRecorder() : nullptr;
    if (pAudio && pAudio->IsRecordingAudio())
        return TRUE;
    return RecorderMode() == 3;
}

void CPSEQControlsView::OnControlClicked(CNWControl* pControl, UINT)
{
    if (!pControl || !pControl->IsVisible())
        return;
    CPatternEditorView* pView = EditorView();
    switch (pControl->GetUserId())
    {
    case kNew:
        NewPattern();
        break;
    case kSend:
        SendPatternToTrack();
        RefreshAllControls();
        break;
    case kName:
        RenamePattern(pControl);
        break;
    case kPreview:
        if (IsBlocked())
            break;
        // During step entry the Preview button ends the recording instead of toggling playback.
        // IsBlocked has already ruled out mode 3.
        if (RecorderMode() == 2)
        {
            if (CRecorder* pRecorder = TransportMidiRecorder())
                pRecorder->StopRecording(TRUE);
        }
        else
            TogglePreview();
        break;
    case kRecord:
        if (!IsBlocked())
            ToggleRecord();
        break;
    case kSelectionTool:
    case kNotesTool:
    case kAutomationTool:
        if (pView)
        {
            // The tool mode belongs to the editor view; the refresh that follows reads it back, so
            // the three buttons show one choice between them.
            const int nId = pControl->GetUserId();
            pView->SetToolMode(nId == kSelectionTool ? CPatternEditorView::kSelectionMode
                               : nId == kNotesTool   ? CPatternEditorView::kNotesMode
                                                     : CPatternEditorView::kAutomationMode);
        }
        RefreshAllControls();
        break;
    case kLane:
    {
        // A click on the text brings no menu along, so an empty popup is made here. The arrow's
        // way, through OnControlContextMenu, fills a popup supplied by the caller with the same
        // routine.
        CMenu menu;
        if (menu.CreatePopupMenu())
            RunLaneMenu(pControl, &menu);
        break;
    }
    case kStep:
        SetEditorMode(TRUE);
        break;
    case kFree:
        SetEditorMode(FALSE);
        break;
    case kLength:
    case kSteps:
        EditLengthInPlace(pControl);
        break;
    default:
        break;
    }
}

// Fills and runs the menu of a drop-down control. The popup belongs to the caller and must be a
// valid menu, as the items are added to it and not to a new one.
void CPSEQControlsView::OnControlContextMenu(CNWControl* pControl, UINT, CMenu* pMenu)
{
    if (!pControl || !pMenu || !pMenu->GetSafeHmenu())
        return;
    switch (pControl->GetUserId())
    {
    case kName:
        RunPatternMenu(pControl, pMenu);
        break;
    case kLane:
        RunLaneMenu(pControl, pMenu);
        break;
    case kRecordOptions:
        RunRecordOptionsMenu(pControl, pMenu);
        break;
    default:
        break;
    }
}

UINT CPSEQControlsView::TrackMenuBelow(CNWControl* pControl, CMenu* pMenu)
{
    CPoint pt(pControl->GetRect().left, pControl->GetRect().bottom);
    ClientToScreen(&pt);
    // TPM_RETURNCMD makes the call return the chosen id instead of sending a command message. It
    // gives 0 when the menu is closed without a choice.
    return static_cast<UINT>(pMenu->TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, pt.x, pt.y, this, nullptr));
}

// Runs an edit box over the given rectangle and stores the result in pProperty, which callers read
// after a TRUE. Both the property and the local font must outlive the call to Edit, so they live
// on the stack around it. The focus state is updated whether or not anything changed.
BOOL CPSEQControlsView::EditPropertyInPlace(CProperty* pProperty, const CRect& rect, int nMaxLength)
{
    const LOGFONT lf = StripLogFont();
    CFont font;
    font.CreateFontIndirect(&lf);
    CCellPropEditCtrl editor(pProperty, nMaxLength);
    const BOOL bChanged = editor.Edit(this, rect, WS_BORDER | ES_AUTOHSCROLL, 0, 0, &font, 0, nullptr);
    UpdateFocusState(0);
    return bChanged;
}

void CPSEQControlsView::RenamePattern(CNWControl* pControl)
{
    CMidiDoc* pModel = Model();
    CPattern* pPattern = nullptr;
    if (!pModel || pModel->GetActivePatternId() == -1 || FAILED(GetActivePattern(&pPattern)) || !pPattern)
        return;
    // The box takes no more characters than a name holds: a longer one cannot be typed (it
    // would only be refused on Enter).
    CPropText text(pPattern->GetName(), kMaxNameLength);
    if (!EditPropertyInPlace(&text, pControl->GetRect(), kMaxNameLength))
        return;
    // Cut to the limit once more, so the model never receives a longer name, whatever the box let
    // through. Only the name is passed; the null pointers stand for attributes that are not given.
    const CString strName = text.m_strText.Left(kMaxNameLength);
    pModel->SetPatternAttributes(pPattern->GetId(), &strName, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr);
    RefreshAllControls();
}

// Converts the active pattern between step-based and free. A pattern already in the wanted mode,
// or no pattern at all, is not converted, but the refresh still runs, so the clicked button
// returns to the true state.
void CPSEQControlsView::SetEditorMode(BOOL bStep)
{
    CMidiDoc* pModel = Model();
    if (!m_pEditor || !pModel)
        return;
    const LONG lType = ActiveType();
    const short nId = pModel->GetActivePatternId();
    if (bStep && lType != PATTERN_STEP && lType != -1)
    {
        // Read before the conversion, while the pattern still has its old type, so the default
        // step grid is derived from the snap kind the user was working with.
        CSnapper* pSnapper = GetPatternSnapper();
        const LONG lKind = pSnapper ? pSnapper->GetKind() : 0;
        pModel->MakePatternsStepBased(nId, GetDefaultStepSnap(lKind), GetDefaultStepModifier(lKind), nullptr);
    }
    else if (!bStep && lType == PATTERN_STEP)
        pModel->NormalizePatterns(nId, nullptr);
    RefreshAllControls();
    if (CPSEQControlsView2* pStrip2 = m_pEditor->GetControlsView2())
        pStrip2->Invalidate(FALSE);
    Invalidate(FALSE);
}

// ---- Recording and preview ----

HRESULT CPSEQControlsView::TogglePreview()
{
    CTransport* pTransport = GetTransport();
    return pTransport ? pTransport->TogglePlay() : E_FAIL;
}

// Stops a running recording or starts a new one in the mode that fits the pattern. It returns 0
// without doing anything when the active container has no track, 1 for a groove pattern, and an
// error code if the recorder or transport fails; on those early returns the controls are not
// refreshed.
HRESULT CPSEQControlsView::ToggleRecord()
{
    CMidiDoc* pModel = Model();
    CTransport* pTransport = GetTransport();
    CRecorder* pRecorder = TransportMidiRecorder();
    if (!pModel || !pTransport || !pRecorder)
        return E_FAIL;
    if (pRecorder->IsRecording())
    {
        const HRESULT hr = pRecorder->StopRecording(TRUE);
        if (FAILED(hr))
            return hr;
        // A take of mode 1 runs with playback, so playback is toggled when it ends. Step entry
        // does not start the transport, and a toggle there would flip it for no reason.
        if (!IsStepPattern() && !m_bStepRecord)
            pTransport->TogglePlay();
    }
    else
    {
        CTrack* pTrack = nullptr;
        const short nContainer = pModel->GetActiveContainerId();
        if (nContainer == -1 || FAILED(pModel->GetTrack(nContainer, &pTrack)) || !pTrack)
            return 0;
        pRecorder->SetRecordOption(0);
        const BOOL bStepRecord = m_bStepRecord;
        const LONG lType = ActiveType();
        if (lType == PATTERN_STEP)
        {
            // Step patterns are recorded by step entry whatever the menu option says, which is why
            // FillRecordOptionsMenu leaves that option out for them.
            const HRESULT hr = pRecorder->StartRecording(2);
            if (FAILED(hr))
                return hr;
            if (CDocument* pDoc = GetDocument())
                pDoc->UpdateAllViews(nullptr, kHintRecording, nullptr);
        }
        else if (lType == PATTERN_GROOVE)
            return 1;
        else
        {
            const LONG lMode = bStepRecord ? 2 : 1;
            // A mode 1 take needs the transport running, so it is started first. If it is already
            // playing it must be left alone, because TogglePlay would stop it. If it cannot start,
            // no recording begins.
            if (lMode == 1 && !(pTransport->GetPlayMode() & 1))
            {
                const HRESULT hr = pTransport->TogglePlay();
                if (FAILED(hr))
                    return hr;
            }
            const HRESULT hr = pRecorder->StartRecording(lMode);
            if (FAILED(hr))
                return hr;
            if (CDocument* pDoc = GetDocument())
                pDoc->UpdateAllViews(nullptr, kHintRecording, nullptr);
        }
    }
    RefreshAllControls();
    return 0;
}

// Copies the entries of the menu resource into pMenu and sets the check marks from the recorder
// and m_bStepRecord. Without a recorder, its two options show as unchecked. FALSE means that
// nothing was added and the menu should not be opened.
BOOL CPSEQControlsView::FillRecordOptionsMenu(CMenu* pMenu)
{
    CRecorder* pRecorder = TransportMidiRecorder();
    CMenu loaded;
    if (!pMenu || !loaded.LoadMenu(kMenuRecordOptions))
        return FALSE;
    CMenu* pSub = loaded.GetSubMenu(0);
    if (!pSub)
        return FALSE;
    // The loaded items are copied into the site's popup so that it carries them.
    const int nItems = pSub->GetMenuItemCount();
    for (int i = 0; i < nItems; ++i)
    {
        const UINT nId = pSub->GetMenuItemID(i);
        // Step patterns already record by step entry, so a switch for it would have no effect on
        // them.
        if (nId == kCmdStepRecord && IsStepPattern())
            continue;
        CString text;
        pSub->GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
        BOOL bChecked = FALSE;
        if (nId == kCmdConstantVelocity)
            bChecked = pRecorder && pRecorder->GetConstantVelocity();
        else if (nId == kCmdOverwrite)
            bChecked = pRecorder && pRecorder->GetOverwrite();
        else if (nId == kCmdStepRecord)
            bChecked = m_bStepRecord;
        pMenu->AppendMenu(MF_STRING | (bChecked ? MF_CHECKED : MF_UNCHECKED), nId, text);
    }
    return TRUE;
}

void CPSEQControlsView::RunRecordOptionsMenu(CNWControl* pControl, CMenu* pMenu)
{
    if (!FillRecordOptionsMenu(pMenu))
        return;
    OnRecordOptionsCommand(TrackMenuBelow(pControl, pMenu));
}

// Flips the chosen option. An id of 0, from a menu closed without a choice, ends in the default
// case. Two of the options are kept in the recorder; step recording is kept in this view and takes
// effect at the next ToggleRecord.
void CPSEQControlsView::OnRecordOptionsCommand(UINT nId)
{
    CRecorder* pRecorder = TransportMidiRecorder();
    switch (nId)
    {
    case kCmdConstantVelocity:
        if (pRecorder)
            pRecorder->SetConstantVelocity(!pRecorder->GetConstantVelocity());
        RefreshAllControls();
        break;
    case kCmdOverwrite:
        if (pRecorder)
            pRecorder->SetOverwrite(!pRecorder->GetOverwrite());
        RefreshAllControls();
        break;
    case kCmdStepRecord:
        m_bStepRecord = !m_bStepRecord;
        break;
    default:
        break;
    }
}

// ---- Length gestures ----

LONG CPSEQControlsView::GetSpinnerStep(CNWControl* pControl)
{
    CMidiDoc* pModel = Model();
    CPattern* pPattern = nullptr;
    if (!pModel || FAILED(GetActivePattern(&pPattern)) || !pPattern)
        return 1;
    if (pControl == m_pSteps)
        return m_pEditor ? m_pEditor->GetStepSnapper()->GetGridTicks() : 0;
    // GetKeyState sets the high bit of its short result while the key is down, which makes the
    // value negative.
    if (::GetKeyState(VK_SHIFT) < 0)
        return 1;
    CMeterKey meter;
    const int nIndex = pModel->GetMeterKeySigMap().IndexAtTime(static_cast<int>(pPattern->GetDuration()));
    // The index is raised to at least 0, so a time before the first entry uses that entry. If the
    // meter cannot be read or has no valid beat length, a quarter note takes its place, so the
    // step does not become 0 or negative.
    if (FAILED(pModel->GetMeterKeySigMap().Get(std::max(0, nIndex), &meter)) || meter.m_nTicksPerBeat <= 0)
        return pModel->GetTempoMap().GetTicksPerQuarter();
    return meter.m_nTicksPerBeat;
}

// Changes the length at once and without an undo step, for use during a spinner gesture. OnEndEdit
// later turns the total into one command. If the pattern is being recorded, the take gets the new
// length too, so that recorder and pattern stay in agreement. The calling method must refresh its
// own spinner.
void CPSEQControlsView::SetDurationDirect(CPattern* pPattern, LONG lDuration)
{
    pPattern->SetDuration(lDuration);
    CRecorder* pRecorder = TransportMidiRecorder();
    if (pRecorder && pRecorder->IsRecording() && pRecorder->IsPatternRecording(pPattern->GetId()))
        pRecorder->SetTakeLength(pPattern->GetId(), lDuration);
    if (CDocument* pDoc = GetDocument())
        pDoc->UpdateAllViews(this, kHintLength, nullptr);
}

void CPSEQControlsView::OnValueChanged(CNWControl* pControl)
{
    if (pControl != m_pLength && pControl != m_pSteps)
        return;
    CPattern* pPattern = nullptr;
    if (!pControl || FAILED(GetActivePattern(&pPattern)) || !pPattern)
        return;
    const int64_t llStep = GetSpinnerStep(pControl);
    // The shortest length the spinner allows is one step, and never below 100 ticks. With a beat
    // of 480, going down from 480 gives 0 and is raised back to 480; with Shift held the step is 1
    // and the limit is 100.
    const int64_t llFloor = std::max<int64_t>(100, llStep);
    // Computed in 64 bits, so adding a step near the largest LONG cannot overflow before the clamp
    // below.
    int64_t llNew = pPattern->GetDuration() + (pControl->GetValue() >= 0.5 ? llStep : -llStep);
    llNew = std::clamp<int64_t>(llNew, llFloor, kLongMax);
    SetDurationDirect(pPattern, static_cast<LONG>(llNew));
    pControl->RequestLayout();
}

// Remembers the length before the first step. OnEndEdit relies on it for the undo, so it must run
// before OnValueChanged changes anything.
void CPSEQControlsView::OnBeginEdit(CNWControl* pControl)
{
    CPattern* pPattern = nullptr;
    if ((pControl == m_pLength || pControl == m_pSteps) && SUCCEEDED(GetActivePattern(&pPattern)) && pPattern)
        m_lSavedLength = pPattern->GetDuration();
}

void CPSEQControlsView::OnEndEdit(CNWControl* pControl)
{
    if (pControl != m_pLength && pControl != m_pSteps)
        return;
    CMidiDoc* pModel = Model();
    CPattern* pPattern = nullptr;
    if (!pModel || FAILED(GetActivePattern(&pPattern)) || !pPattern)
        return;
    const LONG lNew = pPattern->GetDuration();
    // No undo step is made when the gesture came back to its start, or when EditLengthInPlace has
    // already applied the change and moved the saved length along.
    if (lNew == m_lSavedLength)
        return;
    // The steps so far were direct; the gesture becomes one undoable change.
    pPattern->SetDuration(m_lSavedLength);
    // Because the old length was put back first, the model records the change from the true start.
    // Three steps of 480 from 1920 give one command from 1920 to 3360, and one undo returns to
    // 1920.
    pModel->SetPatternAttributes(pPattern->GetId(), nullptr, &lNew, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr);
    pControl->RequestLayout();
}

// The undoable way to set the length, used for typed values. A take running on this pattern is
// adjusted as well, as in SetDurationDirect. Other views are told even if the model reports an
// error, and that error is passed to the caller.
HRESULT CPSEQControlsView::ApplyLength(LONG lDuration)
{
    CMidiDoc* pModel = Model();
    CPattern* pPattern = nullptr;
    if (!pModel || FAILED(GetActivePattern(&pPattern)) || !pPattern)
        return E_FAIL;
    CRecorder* pRecorder = TransportMidiRecorder();
    if (pRecorder && pRecorder->IsRecording() && pRecorder->IsPatternRecording(pPattern->GetId()))
        pRecorder->SetTakeLength(pPattern->GetId(), lDuration);
    const HRESULT hr = pModel->SetPatternAttributes(pPattern->GetId(), nullptr, &lDuration, nullptr, nullptr, nullptr,
                                                    nullptr, nullptr, nullptr, nullptr, nullptr);
    if (CDocument* pDoc = GetDocument())
        pDoc->UpdateAllViews(this, kHintLength, nullptr);
    return hr;
}

// Lets the user type the length as a time or as a number of steps, depending on the spinner that
// was clicked. Leaving the box without a change ends the method before anything is applied.
void CPSEQControlsView::EditLengthInPlace(CNWControl* pControl)
{
    CMidiDoc* pModel = Model();
    CPattern* pPattern = nullptr;
    if (!pModel || FAILED(GetActivePattern(&pPattern)) || !pPattern || !pControl->IsEnabled())
        return;
    const LONG lGrid = m_pEditor ? m_pEditor->GetStepSnapper()->GetGridTicks() : 0;
    int64_t llNew = 0;
    if (pControl == m_pLength)
    {
        CPropTime time(pModel, static_cast<int>(pPattern->GetDuration()), 0, kLongMax, 0);
        if (!EditPropertyInPlace(&time, pControl->GetRect()))
            return;
        // A typed time is raised to at least one step of the grid: with a grid of 120, an entry of
        // 50 becomes 120.
        llNew = std::max<int64_t>(time.m_nValue, lGrid);
    }
    else
    {
        // At least 1, because it is used as a divisor below and the grid can be 0.
        const int64_t llStep = std::max<LONG>(1, lGrid);
        CPropInt count(static_cast<int>(pPattern->GetDuration() / llStep), 1, static_cast<int>(kLongMax / llStep));
        if (!EditPropertyInPlace(&count, pControl->GetRect()))
            return;
        // A typed count sets a whole number of steps: a pattern of 2000 ticks on a grid of 240
        // opens with 8, and entering 10 gives 2400. Limiting the count to kLongMax / llStep before
        // the product is narrowed keeps it within a LONG.
        llNew = llStep * std::clamp<int64_t>(count.m_nValue, 1, kLongMax / llStep);
    }
    // Catches the remaining case of a typed time of 0 with a grid of 0, which would otherwise give
    // an empty pattern.
    llNew = std::clamp<int64_t>(llNew, 1, kLongMax);
    ApplyLength(static_cast<LONG>(llNew));
    // The edit is its own undo step: a spinner gesture still open around it (the double
    // click's press, whose release went to the box) ends with nothing left to apply.
    CPattern* pEdited = nullptr;
    if (SUCCEEDED(GetActivePattern(&pEdited)) && pEdited)
        m_lSavedLength = pEdited->GetDuration();
    pControl->RequestLayout();
}

// ---- Tooltips ----

BOOL CPSEQControlsView::GetToolTipTextFor(CNWControl* pControl, CString* pText)
{
    if (!pControl || !pText || pControl == m_pLabel || !pControl->IsVisible())
        return FALSE;
    CString text;
    auto onOff = [](BOOL b) { return CString(LoadResString(b ? kStrOn : kStrOff)); };
    CRecorder* pRecorder = TransportMidiRecorder();
    switch (pControl->GetUserId())
    {
    case kRecordOptions:
    {
        const CString a = Formatted(kStrTipConstant, onOff(pRecorder && pRecorder->GetConstantVelocity()));
        const CString b = Formatted(kStrTipOverwrite, onOff(pRecorder && pRecorder->GetOverwrite()));
        // Left empty for step patterns, matching the menu, which does not offer the option there.
        const CString c = IsStepPattern() ? CString() : Formatted(kStrTipStepRecord, onOff(m_bStepRecord));
        text.Format(u"%s\n%s\n%s", static_cast<LPCWSTR>(a), static_cast<LPCWSTR>(b), static_cast<LPCWSTR>(c));
        break;
    }
    case kName:
        text = Formatted(kStrTipName, NameText(TRUE));
        break;
    case kLane:
        text = CPatternLaneSelector::GetToolTipText(pControl);
        break;
    case kSteps:
    {
        CString count;
        if (FAILED(FormatStepCount(&count)))
            return FALSE;
        text = Formatted(kStrTipSteps, count);
        break;
    }
    case kLength:
    {
        CString length;
        if (FAILED(FormatPatternLength(&length)))
            return FALSE;
        text = Formatted(kStrTipLength, length);
        break;
    }
    case kStep:
        text = LoadResString(kStrTipStep);
        break;
    case kFree:
        text = LoadResString(kStrTipFree);
        break;
    case kSend:
        text = LoadResString(kStrTipSend);
        break;
    case kNew:
        text = LoadResString(kStrTipNew);
        break;
    default:
        pControl->GetDisplayText(&text);
        break;
    }
    *pText = text;
    return TRUE;
}

BOOL CPSEQControlsView::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    auto* pHeader = reinterpret_cast<NMHDR*>(lParam);
    COurToolTipCtrl* pTip = GetToolTipPtr();
    // Answers only requests from this view's own tooltip window; all other notifications go to the
    // base class. The sender's id names the control, and an unknown one leads to an empty text,
    // with which no tip appears.
    if (pHeader && pHeader->code == TTN_GETDISPINFO && pTip && pTip->m_hWnd && pHeader->hwndFrom == pTip->m_hWnd)
    {
        CString text;
        CNWControl* pControl = ControlFromId(static_cast<int>(pHeader->idFrom));
        if (!GetToolTipTextFor(pControl, &text))
            text.Empty();
        pTip->SetDispInfoText(reinterpret_cast<NMTTDISPINFO*>(pHeader), text);
        return TRUE;
    }
    return CView::OnNotify(wParam, lParam, pResult);
}

// ---- Painting ----

void CPSEQControlsView::PaintBackground(CDC* pDC)
{
    CRect client;
    GetClientRect(&client);
    CDC bitmapDC;
    if (!bitmapDC.CreateCompatibleDC(pDC))
        return;
    auto size = [](CBitmap& bitmap) {
        BITMAP bm{};
        if (!bitmap.GetSafeHandle() || !bitmap.GetBitmap(&bm))
            return CSize(0, 0);
        return CSize(bm.bmWidth, bm.bmHeight);
    };
    const CSize left = size(m_bmpLeft), tile = size(m_bmpTile), right = size(m_bmpRight);
    CBitmap* pOld = nullptr;
    if (left.cx > 0)
    {
        pOld = bitmapDC.SelectObject(&m_bmpLeft);
        pDC->BitBlt(client.left, client.top, left.cx, left.cy, &bitmapDC, 0, 0, SRCCOPY);
    }
    // The test is also what lets the loop end: with a width of 0, x would never advance.
    if (tile.cx > 0)
    {
        CBitmap* p = bitmapDC.SelectObject(&m_bmpTile);
        // Keeps the bitmap that was in the DC before the first selection, whichever picture came
        // first. It is put back at the end so that none of the member bitmaps stays selected in
        // the DC.
        if (!pOld)
            pOld = p;
        for (int x = client.left + left.cx; x < client.right - right.cx; x += tile.cx)
            pDC->BitBlt(x, client.top, tile.cx, tile.cy, &bitmapDC, 0, 0, SRCCOPY);
    }
    if (right.cx > 0)
    {
        CBitmap* p = bitmapDC.SelectObject(&m_bmpRight);
        if (!pOld)
            pOld = p;
        pDC->BitBlt(client.right - right.cx, client.top, right.cx, right.cy, &bitmapDC, 0, 0, SRCCOPY);
    }
    if (pOld)
        bitmapDC.SelectObject(pOld);
}

// Paints into a bitmap of the clip's size and copies it to the screen in one step, which avoids
// flicker. If the bitmap or its DC cannot be created, nothing is drawn.
void CPSEQControlsView::OnDraw(CDC* pDC)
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
    // Shifts the origin so that the painting code and the final BitBlt can use client coordinates
    // although the bitmap covers only the clip rectangle. With a clip starting at x = 300, client
    // x 300 lands in column 0.
    memDC.SetWindowOrg(clip.left, clip.top);
    {
        // The inner block ends the restorer's life before the copy, so pens, fonts and modes
        // chosen by the controls are out of the DC before the bitmap is taken out.
        CAutoDCRestorer restore(&memDC, kAllDcFlags);
        PaintBackground(&memDC);
        Paint(&memDC);
    }
    pDC->BitBlt(clip.left, clip.top, clip.Width(), clip.Height(), &memDC, clip.left, clip.top, SRCCOPY);
    memDC.SelectObject(pOld);
}

// ---- Site host operations ----

void CPSEQControlsView::InvalidateHost()
{
    if (m_hWnd)
        Invalidate(FALSE);
}

// Replaces the window's own call with one that leaves the point unchanged when there is no window,
// so the site may ask at any time.
void CPSEQControlsView::ClientToScreen(POINT* pPoint)
{
    if (m_hWnd && pPoint)
        ::ClientToScreen(m_hWnd, pPoint);
}

void CPSEQControlsView::ScreenToClient(POINT* pPoint)
{
    if (m_hWnd && pPoint)
        ::ScreenToClient(m_hWnd, pPoint);
}

CWnd* CPSEQControlsView::GetWnd()
{
    return m_hWnd ? this : nullptr;
}

// Tells the hot control that the pointer is gone and forgets it; without this its hover look would
// stay after the pointer leaves the window.
void CPSEQControlsView::OnMouseLeave()
{
    if (m_pHot)
    {
        m_pHot->OnMouseLeave();
        m_pHot = nullptr;
    }
}

// ---- Window ----

int CPSEQControlsView::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CView::OnCreate(lpcs) == -1)
        return -1;
    // The tooltip control comes before the buttons, because LayoutControls does nothing until its
    // window exists.
    GetToolTipCtrl();
    CreateControls();
    return 0;
}

void CPSEQControlsView::OnDestroy()
{
    // The members are cleared before the controls are deleted, so a late OnSize, OnUpdate or
    // layout call finds m_pNew null and returns instead of using a deleted control. The base class
    // comes last, as the window must still be there for the deletion.
    m_pNew = nullptr;
    m_pName = m_pLane = m_pRecordOptions = nullptr;
    m_pSend = m_pSelectionTool = m_pNotesTool = m_pAutomationTool = nullptr;
    m_pPreview = m_pRecord = nullptr;
    m_pLabel = nullptr;
    m_pStep = m_pFree = nullptr;
    m_pLength = m_pSteps = nullptr;
    CNWControlSite::DeleteAllControls();
    m_pEditor = nullptr;
    CView::OnDestroy();
}

void CPSEQControlsView::OnSize(UINT nType, int cx, int cy)
{
    CView::OnSize(nType, cx, cy);
    LayoutControls();
}

BOOL CPSEQControlsView::PreTranslateMessage(MSG* pMsg)
{
    // This message range covers movement and the left, right and middle buttons but not the wheel.
    // The tooltip control needs these messages to know when to show or hide a tip.
    if (pMsg && pMsg->message >= WM_MOUSEMOVE && pMsg->message <= WM_MBUTTONDBLCLK)
        RelayToolTipEvent(pMsg);
    return CView::PreTranslateMessage(pMsg);
}

LRESULT CPSEQControlsView::OnIdleUpdateCmdUI(WPARAM, LPARAM)
{
    UpdateDialogControls(this, TRUE);
    return 0;
}

// Takes the capture, makes the note grid the target for editing and the clipboard, and only then
// passes the press on. A click on this strip thus leaves the following edit commands with the
// grid.
void CPSEQControlsView::OnLButtonDown(UINT nFlags, CPoint point)
{
    // With the capture, the moves and the release reach this view even outside its window, which
    // the drag from the Send button depends on.
    SetCapture();
    if (m_pEditor)
    {
        if (CPatternEditorView* pGrid = m_pEditor->GetEditorView())
            if (CEditContext* pContext = GetViewEditContext(GetDocument()))
                pContext->SetActiveTarget(pGrid);
        if (CTransport* pTransport = GetTransport())
            if (CClipboard* pClipboard = pTransport->GetClipboard())
                pClipboard->SetTargetKind(CClipboard::KIND_PATTERN_EDITOR);
    }
    if (FocusControlAt(point))
    {
        CNWControl* pControl = GetFocusControl();
        pControl->OnLButtonDown(nFlags, point);
        // Send works both as a click and as the start of a drag. The press only arms the drag;
        // OnMouseMove starts it once the pointer is off the button, and OnLButtonUp disarms it if
        // that never happens.
        if (pControl == m_pSend && CanSendPattern() == 1)
        {
            if (HCURSOR hCursor = ::LoadCursor(AfxGetResourceHandle(), u"COPYDRAG"))
                ::SetCursor(hCursor);
            m_bDragArmed = TRUE;
        }
    }
}

void CPSEQControlsView::OnMouseMove(UINT nFlags, CPoint point)
{
    if (m_bDragArmed && m_pSend && ControlFromPoint(point) != m_pSend)
    {
        // The press must be cancelled first, or the button would still be waiting for a release
        // and could send the pattern by a click as well as by the drag.
        m_pSend->CancelPress();
        InvalidateControl(m_pSend, nullptr);
        const HRESULT hr = DragPatternOut();
        m_bDragArmed = FALSE;
        // After a drag that worked, the gesture is over and the capture is given back if this view
        // still has it. After one that failed, the move is handled as an ordinary one; the drag is
        // already disarmed, so it is not tried again until the next press.
        if (SUCCEEDED(hr))
        {
            if (GetCapture() == this)
                ReleaseCapture();
            return;
        }
    }
    CNWControlSite::OnMouseMove(point);
    if (CNWControl* pControl = GetFocusControl())
        pControl->OnMouseMove(nFlags, point);
}

// The control gets the release before the capture is given up. Its click may open a menu or an
// edit box that takes the capture over, hence the test before releasing it.
void CPSEQControlsView::OnLButtonUp(UINT nFlags, CPoint point)
{
    m_bDragArmed = FALSE;
    if (CNWControl* pControl = GetFocusControl())
        pControl->OnLButtonUp(nFlags, point);
    if (GetCapture() == this)
        ReleaseCapture();
}

void CPSEQControlsView::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    if (FocusControlAt(point))
        GetFocusControl()->OnLButtonDblClk(nFlags, point);
}

// Goes to the control under the pointer and not to the focus control, so a right click leaves the
// focus where it was.
void CPSEQControlsView::OnRButtonUp(UINT nFlags, CPoint point)
{
    if (CNWControl* pControl = ControlFromPoint(point))
        pControl->OnRButtonUp(nFlags, point);
}

LRESULT CPSEQControlsView::OnMouseLeaveMessage(WPARAM, LPARAM)
{
    OnMouseLeave();
    return 0;
}

// CPatternEditorView: painting: the empty state, the time background, the note rows, the grid,
// the step cells, the notes, the play position and the overlays.

#include "CPatternEditorView.h"

#include "IZoomTime.h"

#include "CAudEvent.h"
#include "CAudEventDrawer.h"
#include "CAudioEventDrawContext.h"
#include "CEditContext.h"
#include "IAudioTransport.h"
#include "CTrack.h"
#include "CPatternInstance.h"
#include "CGrooveClip.h"
#include "CGrooveClipManager.h"
#include "CGrooveEvent.h"
#include "CCritSecLock.h"
#include "CRecBuffer.h"
#include "CRecorder.h"
#include "CTransport.h"
#include "GrooveTypes.h"
#include "CHScrollZoomMgr.h"
#include "CHatchOverlay.h"
#include "CMemDC.h"
#include "CMidiDoc.h"
#include "CMvCommand.h"
#include "CPattern.h"
#include "CPatternEditorSplitter.h"
#include "CPatternKbdView.h"
#include "CTimeGrid.h"
#include "CVScrollMgr.h"
#include "ResStrings.h"
#include "SkinColors.h"
#include "UiFonts.h"
#include "ViewEditFocus.h"

#include <algorithm>
#include <climits>

namespace
{
// These numbers are indexes for GetSkinColor, not colours, so what they show depends on the skin.
constexpr int kEvenBeatColour = 83;
constexpr int kOddBeatColour = 84;
constexpr int kOddMeasureColour = 85;
constexpr int kEvenMeasureColour = 86;
constexpr int kPanelColour = 87;
constexpr int kNoteColour = 89;
constexpr int kBarColour = 91;
// Serves two purposes in DrawLaneBars: the bars of what is being recorded and the selected bars of
// the pattern itself.
constexpr int kRecordBarColour = 92;
constexpr int kClosingBarColour = 103;
constexpr int kEndAreaColour = 93;
constexpr int kStepCellColour = 96;
constexpr int kStepOutlineColour = 98;
constexpr int kStepPlayColour = 99;
constexpr int kSelectedNoteColour = 104;
constexpr int kFrameColour = 108;
// The same index as kNoteColour, so a change to that skin entry recolours notes and waveforms
// together.
constexpr int kWaveColour = 89;
constexpr int kSliceLineColour = 94;
constexpr int kSliceDragColour = 162;
constexpr int kHintTextColour = 81;
constexpr int kHintTextBusyColour = 82;
constexpr UINT kIdsEmptyButton = 241;
constexpr UINT kIdsEmptyHint = 206;
// DrawGrid and DrawStepCells draw nothing when one grid step is narrower than this, since the
// lines would run together into a solid area.
constexpr int kMinGridPixels = 6;
constexpr LONG kBeatTicks = 960;
// A lane type that DrawLaneBars compares with GetLaneEventType to send the work to DrawSliceBars,
// because slices come from the groove clip and not from the event list.
constexpr LONG kSliceLaneEvents = 0x7FFFFFFE;
constexpr LONG kSliceGainParam = 512;
constexpr LONG kSlicePanParam = 513;
constexpr LONG kSlicePitchParam = 514;
constexpr BYTE kLegatoGate = 0xF1;
}

// An empty rectangle, or one whose sides are the wrong way round, draws nothing, so callers may
// pass the result of a clipping sum without checking it.
void CPatternEditorView::Blend(CDC* pDC, const CRect& rc, COLORREF crColor, BYTE bAlpha)
{
    if (!rc.IsRectEmpty())
        BlendRects(pDC, {rc}, crColor, bAlpha);
}

// Fills all the rectangles through one overlay, which saves creating one for each. If the overlay
// cannot be created the rectangles are simply left out of the picture.
void CPatternEditorView::BlendRects(CDC* pDC, const std::vector<CRect>& rects, COLORREF crColor, BYTE bAlpha)
{
    if (rects.empty())
        return;
    CHatchOverlay overlay;
    if (overlay.Create(pDC->GetSafeHdc(), 32, 32, 0, 0, CHatchOverlay::kSolid, bAlpha, crColor))
        overlay.FillRects(pDC->GetSafeHdc(), rects.data(), static_cast<int>(rects.size()));
}

// Paints from back to front: background, rows and grid, then step cells or clip audio, the shading
// after the end, lane bars, notes, recording marks, the play line, the frame and last the lasso.
// Moving a layer changes what covers what. Without a splitter nothing is painted, and without a
// pattern only the empty state is.
void CPatternEditorView::OnDraw(CDC* pDC)
{
    if (!pDC)
        return;
    CMemDC memDC(pDC);
    const CRect rcClip = memDC.GetClipBox();
    if (rcClip.IsRectEmpty())
        return;
    CDC* pDraw = &memDC;
    // The saved state brings back the text mode and whatever else the drawing methods change. Each
    // way out after this point has to restore it, including the early return for a groove pattern
    // without its clip.
    const int nSaved = pDraw->SaveDC();
    pDraw->SetBkMode(TRANSPARENT);
    CRect rcClient;
    GetClientRect(&rcClient);
    if (m_pSplitter)
    {
        CPattern* pPattern = nullptr;
        GetPattern(&pPattern);
        if (!pPattern)
            DrawEmptyState(pDraw, rcClient);
        else
        {
            DrawBackground(pDraw, pPattern, rcClip);
            DrawRows(pDraw, pPattern, rcClip);
            DrawGrid(pDraw, pPattern, rcClip);
            if (pPattern->GetType() == PATTERN_STEP)
                DrawStepCells(pDraw, pPattern, rcClip);
            // A groove pattern without its clip shows no more than this.
            if (pPattern->GetType() == PATTERN_GROOVE && !DrawGrooveClip(pDraw, pPattern, rcClip))
            {
                pDraw->RestoreDC(nSaved);
                return;
            }
            if (pPattern->GetType() == PATTERN_AUDIO)
                DrawAudioPattern(pDraw, pPattern);
            // An audio pattern gets no shading, because DrawAudioPattern stretches its event over
            // the whole width and leaves no area after the end.
            if (pPattern->GetType() != PATTERN_AUDIO)
            {
                // The part after the pattern's end is shaded.
                const int xEnd = std::max(TickToClientX(pPattern->GetDuration()), rcClip.left);
                Blend(pDraw, CRect(xEnd, rcClip.top, rcClip.right, rcClip.bottom), GetSkinColor(kEndAreaColour), 128);
            }
            // What the MIDI recorder is taking into this pattern is drawn over it.
            CRecorder* pRecorder = GetTransport() ? dynamic_cast<CRecorder*>(GetTransport()->GetMidiRecorder()) : nullptr;
            const BOOL bRecording = pRecorder && pRecorder->IsRecording();
            std::vector<CNivoEvent> recorded;
            CRecBuffer* pBuffer = nullptr;
            // The test is for S_OK and not merely for success, so a success code such as S_FALSE
            // also counts as no target.
            if (bRecording && pRecorder->FindRecordTarget(pPattern->GetId(), &pBuffer) == S_OK && pBuffer && pBuffer->m_pTake)
            {
                // The recorder's thread adds to the take under its lock: draw a copy.
                CCritSecLock lock(pBuffer->m_pTake->GetLock());
                // The lock is released at the end of this block, before any drawing starts, so the
                // recorder does not have to wait for the painting.
                recorded.assign(pBuffer->m_pTake->begin(), pBuffer->m_pTake->end());
            }
            // The pattern's own events come first and the recorded ones second, so that the fresh
            // take lies on top, here and for the notes below.
            DrawLaneBars(pDraw, pPattern, *pPattern, FALSE);
            if (!recorded.empty())
                DrawLaneBars(pDraw, pPattern, recorded, TRUE);
            if (HasNoteRows(pPattern))
            {
                DrawNotes(pDraw, pPattern, *pPattern, FALSE);
                if (!recorded.empty())
                    DrawNotes(pDraw, pPattern, recorded, TRUE);
            }
            if (bRecording && pRecorder->GetMode() == CRecorder::kStep)
            {
                // The step that step recording writes next.
                const LONG lStep = pRecorder->GetStepPosition();
                // The sum is made in 64 bits and limited to kLongMax before the conversion,
                // because a step close to the end of the LONG range would otherwise wrap to a
                // negative tick.
                const LONGLONG llEnd = static_cast<LONGLONG>(lStep) + pRecorder->GetStepLength(lStep);
                const int x0 = TickToClientX(lStep);
                const int x1 = TickToClientX(static_cast<LONG>(std::min<LONGLONG>(llEnd, kLongMax)));
                Blend(pDraw, CRect(x0, rcClip.top, x1, rcClip.bottom), RGB(200, 50, 50), 130);
            }
            // A step pattern gets no line, as DrawStepCells already marks the playing column. A
            // negative play position means there is none to show.
            if (pPattern->GetType() != PATTERN_STEP && m_lPlayPos >= 0)
                DrawPlayLine(pDraw, pPattern->GetType() == PATTERN_AUDIO ? 0 : m_lPlayPos);
            // During a zoom drag on the time bar, the tick the zoom keeps in place.
            if (m_pZoomTime && m_pZoomTime->IsTimeAxis())
                DrawPlayLine(pDraw, m_pZoomTime->GetZoomTime());
            // The frame: along the top always, along the right and the bottom where no flat bar
            // runs beside the grid.
            CPen frame(PS_SOLID, 1, GetSkinColor(kFrameColour));
            CPen* pOld = pDraw->SelectObject(&frame);
            pDraw->MoveTo(rcClient.left, rcClient.top);
            pDraw->LineTo(rcClient.right + 1, rcClient.top);
            if (!m_pSplitter->IsPaneScrollBarVisible(1))
            {
                pDraw->MoveTo(rcClient.right - 1, rcClient.top);
                pDraw->LineTo(rcClient.right - 1, rcClient.bottom);
            }
            if (!m_pSplitter->IsPaneScrollBarVisible(0))
            {
                pDraw->MoveTo(rcClient.left, rcClient.bottom - 1);
                pDraw->LineTo(rcClient.right, rcClient.bottom - 1);
            }
            // The old pen has to go back before the local frame pen is destroyed, as GDI does not
            // delete a pen that is still selected.
            pDraw->SelectObject(pOld);
            DrawFocusBrackets(pDraw, rcClient);
            if (IsLassoShown())
            {
                CRect rcLasso(GetLassoRect());
                // A lasso dragged up or to the left has its sides swapped, and Blend would take it
                // for empty without this.
                rcLasso.NormalizeRect();
                Blend(pDraw, rcLasso, ::GetSysColor(COLOR_3DDKSHADOW), 130);
            }
        }
    }
    pDraw->RestoreDC(nSaved);
}

// Shown when there is no pattern: a framed button with a hint below it, both centred on a text
// area that is wider and higher than the client area. The button's rectangle is stored in
// m_rcEmptyButton, so it stays known after the paint.
void CPatternEditorView::DrawEmptyState(CDC* pDC, const CRect& rcClient)
{
    if (m_pSplitter)
        m_pSplitter->PaintTiledBackground(pDC, rcClient);
    else
        pDC->FillSolidRect(&rcClient, GetSkinColor(kPanelColour));
    CRect rcText = rcClient;
    if (m_pSplitter)
        if (CWnd* pKbd = reinterpret_cast<CWnd*>(m_pSplitter->GetKbdView()); pKbd && pKbd->m_hWnd)
        {
            CRect rcKbd;
            pKbd->GetClientRect(&rcKbd);
            // Widening the area to the left by the keyboard's width centres the text over keyboard
            // and grid together. With a keyboard of 60 and a grid of 400 pixels the centre moves
            // from 200 to 170.
            rcText.left -= rcKbd.Width();
        }
    // Raising the top by 60 lifts the centre by half of that, 30 pixels.
    rcText.top -= 60;
    const CString strButton(LoadResString(kIdsEmptyButton));
    const CString strHint(LoadResString(kIdsEmptyHint));
    const COLORREF crText = GetSkinColor(CMvCommand::IsOpen() ? kHintTextBusyColour : kHintTextColour);
    pDC->SetTextColor(crText);
    CFont* pOldFont = pDC->SelectObject(&g_fontBold);
    CRect rcMeasure(0, 0, 0, 0);
    // DT_CALCRECT only measures: the text's size is written to rcMeasure and nothing is drawn. The
    // bold font must already be selected, or the button would be sized for another font.
    pDC->DrawText(strButton, &rcMeasure, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    const int nAve = std::max(g_nAveCharWidth, 1);
    // The height is at least two text lines, and a line counts as no less than 8 pixels, so the
    // button keeps a usable size even if the font measures are still zero.
    const int nHeight = std::max(2 * std::max(g_nLineHeight, 8), rcMeasure.Height());
    const int nTop = std::max<int>(rcClient.top, rcText.top + (rcText.Height() - nHeight) / 2);
    const int nLeft = rcText.CenterPoint().x - rcMeasure.Width() / 2 - 2 * nAve;
    // Two average characters of space stay free on either side of the text: a text 100 wide with
    // an average of 7 gives a button 128 wide that starts 14 pixels before the text.
    m_rcEmptyButton = CRect(nLeft, nTop, nLeft + rcMeasure.Width() + 4 * nAve, nTop + nHeight);
    CPen pen(PS_SOLID, 1, crText);
    CBrush brush(GetSkinColor(kOddMeasureColour));
    CPen* pOldPen = pDC->SelectObject(&pen);
    CBrush* pOldBrush = pDC->SelectObject(&brush);
    pDC->Rectangle(&m_rcEmptyButton);
    pDC->SelectObject(pOldBrush);
    pDC->SelectObject(pOldPen);
    CRect rcButtonText = m_rcEmptyButton;
    pDC->DrawText(strButton, &rcButtonText, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    // The bold font returned by this call is not kept, because pOldFont already holds the one to
    // put back at the end.
    pDC->SelectObject(&g_fontNormal);
    CRect rcHint = rcText;
    // The hint starts two lines below the top of the text area or just under the button, whichever
    // is lower, so it cannot run into the button when the view is low.
    rcHint.top = std::max<int>(rcText.top + 2 * std::max(g_nLineHeight, 8), m_rcEmptyButton.bottom + 2);
    pDC->DrawText(strHint, &rcHint, DT_CENTER | DT_TOP | DT_WORDBREAK | DT_NOPREFIX);
    pDC->SelectObject(pOldFont);
}

// Fills the time bands behind everything else: one colour for an audio pattern, alternating beats
// for a step pattern and alternating measures for the others. Each band is cut to the paint area,
// so only what needs repainting is filled.
void CPatternEditorView::DrawBackground(CDC* pDC, CPattern* pPattern, const CRect& rcClip)
{
    const LONG lOrigin = GetScrollOriginX();
    const LONG lRight = ClientXToTick(rcClip.right);
    if (pPattern->GetType() == PATTERN_AUDIO)
    {
        pDC->FillSolidRect(&rcClip, GetSkinColor(kOddMeasureColour));
        return;
    }
    if (pPattern->GetType() == PATTERN_STEP)
    {
        // Beats have a fixed length, so the first visible one comes from a division: an origin of
        // 2000 starts at beat 2, tick 1920. The counter is 64 bits wide because multiplying it by
        // the beat length could pass the LONG range near the right edge.
        for (LONGLONG llBeat = std::max<LONG>(0, lOrigin / kBeatTicks); llBeat * kBeatTicks <= lRight; ++llBeat)
        {
            const int x1 = std::max<int>(TickToClientX(static_cast<LONG>(llBeat * kBeatTicks)), rcClip.left);
            const int x2 = std::min<int>(TickToClientX(static_cast<LONG>(std::min<LONGLONG>((llBeat + 1) * kBeatTicks, kLongMax))), rcClip.right);
            if (x2 > x1)
                pDC->FillSolidRect(x1, rcClip.top, x2 - x1, rcClip.Height(),
                                   GetSkinColor((llBeat % 2) == 0 ? kEvenBeatColour : kOddBeatColour));
        }
        return;
    }
    CMidiDoc* pModel = GetModel();
    const CTimeGrid measure(CTimeGrid::kMeasure);
    // The walk cannot start at the visible part. A measure's length depends on the meter where it
    // begins, and its colour on how many came before it, so both are known only by counting from
    // tick 0.
    LONGLONG llStart = 0;
    int nMeasure = 1;
    // Walk the measures of the meter map from the start to the right edge of the paint area.
    while (llStart <= lRight)
    {
        // The lower limit of 1 keeps the loop moving if the grid reports a length of zero. Without
        // a document each measure counts as 3840 ticks, four times kBeatTicks.
        const LONG lLength = pModel ? std::max<LONG>(1, measure.GridLengthAt(static_cast<LONG>(llStart), pModel)) : 3840;
        const LONGLONG llEnd = llStart + lLength;
        // Measures that end before the visible part are counted but not painted. With measures of
        // 3840 ticks, the one from 3840 to 7680 is number 2 and takes the even colour.
        if (llEnd >= lOrigin)
        {
            const int x1 = std::max<int>(TickToClientX(static_cast<LONG>(llStart)), rcClip.left);
            const int x2 = std::min<int>(TickToClientX(static_cast<LONG>(std::min<LONGLONG>(llEnd, kLongMax))), rcClip.right);
            if (x2 > x1)
                pDC->FillSolidRect(x1, rcClip.top, x2 - x1, rcClip.Height(),
                                   GetSkinColor((nMeasure % 2) == 1 ? kOddMeasureColour : kEvenMeasureColour));
        }
        llStart = llEnd;
        ++nMeasure;
        // Past this point the start would no longer fit the LONG that GridLengthAt and
        // TickToClientX are given.
        if (llStart >= kLongMax)
            break;
    }
}

// Draws the horizontal lines: one under each visible key row or, for a pattern without note rows,
// the level marks that the keyboard column supplies. Taking them from there keeps the lines level
// with the scale beside them.
void CPatternEditorView::DrawRows(CDC* pDC, CPattern* pPattern, const CRect& rcClip)
{
    if (!HasNoteRows(pPattern))
    {
        // Audio lanes: the lines of the keyboard column's level scale, across.
        CPatternKbdView* pKbd = m_pSplitter ? m_pSplitter->GetKbdView() : nullptr;
        std::vector<int> marks;
        if (!pKbd || FAILED(pKbd->GetLevelMarks(&marks)))
            return;
        CPen* pOld = pDC->SelectObject(&m_gridPen);
        for (int y : marks)
        {
            // The first negative mark ends the list; whatever follows it is not drawn.
            if (y < 0)
                break;
            pDC->MoveTo(rcClip.left, y);
            pDC->LineTo(rcClip.right, y);
        }
        pDC->SelectObject(pOld);
        return;
    }
    CPen* pOld = pDC->SelectObject(&m_gridPen);
    const int nTop = GetTopRow();
    // One row more than fits is taken at the top and at the bottom, so rows cut by the edge of the
    // paint area keep their lines. The limits 0 and 127 keep the loop on real keys.
    const int nBottom = std::min(127, nTop + PixelsToRows(rcClip.bottom) + 1);
    for (int nRow = std::max(0, nTop + PixelsToRows(rcClip.top) - 1); nRow <= nBottom; ++nRow)
    {
        // Row 67 is key 60, a C. Its line runs along the bottom of the row, the border between
        // that C and the B below it, so the octave pen marks where each octave begins.
        const int nKey = 127 - nRow;
        const int y = RowToClientY(nRow + 1);
        pDC->SelectObject(nKey % 12 == 0 ? &m_octavePen : &m_gridPen);
        pDC->MoveTo(rcClip.left, y);
        pDC->LineTo(rcClip.right, y);
    }
    pDC->SelectObject(pOld);
}

// Draws the vertical lines of the active snapper's grid. Slice snapping is left out because its
// positions do not follow a fixed step, which the loop below needs.
void CPatternEditorView::DrawGrid(CDC* pDC, CPattern* pPattern, const CRect& rcClip)
{
    CMidiDoc* pModel = GetModel();
    CSnapper* pSnapper = GetActiveSnapper();
    if (!pModel || !pSnapper || pSnapper->GetKind() == CTimeGrid::kSlice)
        return;
    const LONG lLength = std::max<LONG>(1, CTimeGrid::GridTicks(pSnapper->GetKind()));
    if (ViewXToPixels(lLength) < kMinGridPixels)
        return;
    const BOOL bStep = pPattern->GetType() == PATTERN_STEP;
    // The pen shows whether snap is on: the free pen is used when it is off. Step patterns take
    // the normal pen either way.
    CPen* pOld = pDC->SelectObject(bStep || pSnapper->IsSnapOn() ? &m_gridPen : &m_freeGridPen);
    const LONG lLeft = std::max<LONG>(0, ClientXToTick(rcClip.left));
    const LONG lRight = ClientXToTick(rcClip.right);
    // Rounds the left edge up to the next grid line: tick 1000 on a grid of 240 gives 1239 / 240 =
    // 5, so the first line is at 1200. The multiplication is done in 64 bits so that the loop can
    // step past the LONG range without wrapping.
    LONGLONG llTick = (lLeft + lLength - 1) / lLength * static_cast<LONGLONG>(lLength);
    for (; llTick <= lRight; llTick += lLength)
    {
        const int x = TickToClientX(static_cast<LONG>(llTick));
        pDC->MoveTo(x, rcClip.top);
        pDC->LineTo(x, rcClip.bottom);
    }
    pDC->SelectObject(pOld);
}

// Draws a double outline for each visible cell of step and row, and marks the column being played.
// The cells are not filled, so the beat colours show through.
void CPatternEditorView::DrawStepCells(CDC* pDC, CPattern* pPattern, const CRect& rcClip)
{
    CSnapper* pSnapper = GetActiveSnapper();
    if (!pSnapper)
        return;
    const LONG lLength = std::max<LONG>(1, CTimeGrid::GridTicks(pSnapper->GetKind()));
    if (ViewXToPixels(lLength) < kMinGridPixels)
        return;
    const LONG lLeft = std::max<LONG>(0, ClientXToTick(rcClip.left));
    const LONG lRight = ClientXToTick(rcClip.right);
    const int nTop = GetTopRow();
    const int nBottom = std::min(127, nTop + PixelsToRows(rcClip.bottom));
    CPen outline(PS_SOLID, 1, GetSkinColor(kStepOutlineColour));
    CPen playing(PS_SOLID, 1, GetSkinColor(kStepPlayColour));
    CPen inner(PS_SOLID, 1, GetSkinColor(kStepCellColour));
    // The play position is in played time: the step scaling is undone to place it on the steps.
    LONGLONG llPlay = -1000;
    if (m_lPlayPos >= 0 && pPattern)
    {
        llPlay = m_lPlayPos;
        // The factor depends on the pattern's step modifier: 1 multiplies the position by 3/2 and
        // 2 by 2/3. Position 480 with modifier 1 becomes 720, which on steps of 240 is the fourth
        // column.
        if (pPattern->GetStepMod() == 1)
            llPlay = llPlay * 3 / 2;
        else if (pPattern->GetStepMod() == 2)
            llPlay = llPlay * 2 / 3;
        // A multiplier of 8 leaves the position alone, and each unit away from it halves or
        // doubles: 10 divides by 4, 6 multiplies by 4. The limits keep the shift between 3 bits
        // left and 4 bits right, whatever the pattern holds.
        const LONG m = std::clamp<LONG>(pPattern->GetStepMult(), 5, 12);
        llPlay = m > 8 ? llPlay >> (m - 8) : llPlay << (8 - m);
    }
    CPen* pOld = pDC->SelectObject(&outline);
    CBrush* pOldBrush = static_cast<CBrush*>(pDC->SelectStockObject(NULL_BRUSH));
    // Rounds down, unlike DrawGrid, so that a cell cut by the left edge is drawn as well.
    for (LONGLONG llTick = lLeft / lLength * static_cast<LONGLONG>(lLength); llTick <= lRight; llTick += lLength)
    {
        const BOOL bPlaying = llPlay >= llTick && llPlay < llTick + lLength;
        const int x1 = TickToClientX(static_cast<LONG>(llTick));
        const int x2 = TickToClientX(static_cast<LONG>(std::min<LONGLONG>(llTick + lLength, kLongMax)));
        for (int nRow = nTop; nRow <= nBottom; ++nRow)
        {
            // The extra pixel at the left and top keeps the outline off the grid and row lines
            // already drawn there.
            CRect rc(x1 + 1, RowToClientY(nRow) + 1, x2, RowToClientY(nRow + 1));
            // Only the outer outline changes for the playing column; the inner one keeps its pen.
            // The pen is chosen again for each cell because the inner outline replaced it.
            pDC->SelectObject(bPlaying ? &playing : &outline);
            pDC->Rectangle(&rc);
            rc.DeflateRect(1, 1);
            pDC->SelectObject(&inner);
            pDC->Rectangle(&rc);
        }
    }
    pDC->SelectObject(pOldBrush);
    pDC->SelectObject(pOld);
}

// Draws the lane in one of three forms, chosen by its event type: notes as velocity bars, groove
// slices through DrawSliceBars, and controller, wheel or automation events as a stepped curve.
// Other types draw nothing. bRecordBuffer only changes the colours, so the same code serves the
// pattern and a running take.
void CPatternEditorView::DrawLaneBars(CDC* pDC, CPattern* pPattern, const std::vector<CNivoEvent>& events, BOOL bRecordBuffer)
{
    const LONG lType = GetLaneEventType();
    const CRect rcLane = GetLaneRect();
    const int nHeight = rcLane.Height();
    if (nHeight <= 0)
        return;
    const COLORREF crBar = GetSkinColor(bRecordBuffer ? kRecordBarColour : kBarColour);
    const COLORREF crSelected = GetSkinColor(kRecordBarColour);
    CRect rcClient;
    GetClientRect(&rcClient);
    const LONG lRight = ClientXToTick(rcClient.right);
    if (lType == NIVO_NOTE)
    {
        // The selected notes' bars lie over the others'; each pass is one overlay's fill.
        std::vector<CRect> bars;
        for (int nPass = 0; nPass < 2; ++nPass)
        {
            bars.clear();
            for (const CNivoEvent& e : events)
            {
                if (!e.IsNote() || (e.IsSelected() ? 1 : 0) != nPass)
                    continue;
                // Ending the pass here instead of skipping the note relies on the events being in
                // time order: all later ones start beyond the right edge too.
                if (e.GetTime() > lRight)
                    break;
                const LONGLONG llEnd = static_cast<LONGLONG>(e.GetTime()) + static_cast<DWORD>(e.note.dwDuration);
                // The height is the velocity's share of 127: in a lane 100 pixels high, velocity
                // 64 gives 6400 / 127 = 50 pixels.
                CRect rc(TickToClientX(e.GetTime()), rcLane.bottom - nHeight * e.note.bVelocity / 127,
                         TickToClientX(static_cast<LONG>(std::min<LONGLONG>(llEnd, kLongMax))), rcLane.bottom);
                // A very short note, or a view zoomed far out, would give a bar without width; one
                // pixel keeps it visible.
                if (rc.right <= rc.left)
                    rc.right = rc.left + 1;
                bars.push_back(rc);
            }
            BlendRects(pDC, bars, nPass ? crSelected : crBar, 128);
            // A selected bar is edged on its right and, when it has the height, at its bottom.
            if (nPass == 1)
                for (const CRect& rc : bars)
                {
                    pDC->MoveTo(rc.right - 1, rc.top);
                    pDC->LineTo(rc.right - 1, rc.bottom);
                    if (rc.Height() > 3)
                    {
                        pDC->MoveTo(rc.left, rc.bottom - 1);
                        pDC->LineTo(rc.right, rc.bottom - 1);
                    }
                }
        }
        return;
    }
    if (lType == kSliceLaneEvents)
    {
        DrawSliceBars(pDC, pPattern, rcLane, crBar);
        return;
    }
    if (lType != NIVO_CONTROLLER && lType != NIVO_WHEEL && lType != NIVO_AUTOMATION)
        return;
    const LONG lParam = GetLaneParamType();
    // Wheel values are measured from the middle of the lane and can go either way; the others rise
    // from the bottom.
    const int yBase = lType == NIVO_WHEEL ? rcLane.CenterPoint().y : rcLane.bottom;
    // Each event draws the stretch that ends at it, at the value of the event before, since a
    // value holds until the next event. Before the first event the height equals the base line, so
    // that stretch is empty and not drawn.
    int xPrevious = 0;
    int yPrevious = yBase;
    BOOL bPreviousSelected = FALSE;
    BOOL bAny = FALSE;
    // Neighbouring steps of one colour are blended through one overlay, in their order.
    std::vector<CRect> steps;
    COLORREF crSteps = crBar;
    for (const CNivoEvent& e : events)
    {
        if (!IsLaneEvent(e, lType, lParam))
            continue;
        const int x = TickToClientX(e.GetTime());
        CRect rc(std::min(xPrevious, x), std::min(yPrevious, yBase), std::max(xPrevious, x), std::max(yPrevious, yBase));
        // The stretch belongs to the event that began it, so it is the previous event's selection
        // that decides the colour.
        const COLORREF crStep = bPreviousSelected || bRecordBuffer ? crSelected : crBar;
        // The rectangles gathered so far must be filled in their own colour before the new colour
        // takes over.
        if (crStep != crSteps)
        {
            BlendRects(pDC, steps, crSteps, 128);
            steps.clear();
            crSteps = crStep;
        }
        if (!rc.IsRectEmpty())
            steps.push_back(rc);
        xPrevious = x;
        yPrevious = YOfValue(GetEventValue(e));
        bPreviousSelected = e.IsSelected();
        bAny = TRUE;
    }
    BlendRects(pDC, steps, crSteps, 128);
    // The last value has no event after it to end its stretch, so it is carried on to the right
    // edge of the view. If the last event is selected, the selection colour is blended over that
    // bar as a second layer.
    if (bAny)
    {
        CRect rc(xPrevious, std::min(yPrevious, yBase), rcClient.right, std::max(yPrevious, yBase));
        Blend(pDC, rc, GetSkinColor(bRecordBuffer ? kRecordBarColour : kClosingBarColour), 128);
        if (bPreviousSelected)
            Blend(pDC, rc, crSelected, 128);
    }
    if (m_bLinePreview)
    {
        // The shape is closed along the line where the value has no effect: 0.5 for the wheel and
        // 0 for the other types.
        const int yZero = lType == NIVO_WHEEL ? YOfValue(0.5f) : YOfValue(0.0f);
        CBrush brush(crBar);
        CPen pen(PS_SOLID, 1, crBar);
        CBrush* pOldBrush = pDC->SelectObject(&brush);
        CPen* pOldPen = pDC->SelectObject(&pen);
        POINT corners[4] = {{m_ptLine1.x, yZero}, {m_ptLine1.x, m_ptLine1.y}, {m_ptLine2.x, m_ptLine2.y}, {m_ptLine2.x, yZero}};
        pDC->Polygon(corners, 4);
        pDC->SelectObject(pOldPen);
        pDC->SelectObject(pOldBrush);
    }
}

// Returns without drawing unless the pattern is a groove pattern whose clip the transport's
// manager can find by the pattern's id.
void CPatternEditorView::DrawSliceBars(CDC* pDC, CPattern* pPattern, const CRect& rcLane, COLORREF crBar)
{
    CTransport* pTransport = GetTransport();
    CGrooveClipManager* pManager = pTransport ? pTransport->GetGrooveClipManager() : nullptr;
    CGrooveClip* pClip = pManager && pPattern && pPattern->GetType() == PATTERN_GROOVE
                             ? pManager->FindClip(static_cast<ULONG>(pPattern->GetId()))
                             : nullptr;
    if (!pClip)
        return;
    const LONG lParam = GetLaneParamType();
    const int yMiddle = rcLane.CenterPoint().y;
    // Each slice's bar spans the slice at its value, measured from the middle line.
    std::vector<CRect> bars;
    for (int i = 0; i < pClip->GetEventCount(); ++i)
    {
        const CGrooveEvent* pSlice = pClip->GetEvent(i);
        if (!pSlice)
            continue;
        // The values are brought to the lane's range of 0 to 1 with the neutral setting in the
        // middle: a gain of 1.0 gives 0.5, and so does a transpose of 0, as 24 / 48. A transpose
        // of -24 gives 0 and one of +24 gives 1. Pan is used as it is.
        float fValue = 0.0f;
        if (lParam == kSliceGainParam)
            fValue = pSlice->GetGain() * 0.5f;
        else if (lParam == kSlicePanParam)
            fValue = pSlice->GetPan();
        else if (lParam == kSlicePitchParam)
            fValue = (static_cast<float>(pSlice->GetTranspose()) + 24.0f) / 48.0f;
        // Rounded as the lane's values are, so that the middle value has no height.
        const int y = YOfValue(fValue);
        // The limits are applied in 64 bits before the conversion to LONG, so a position out of
        // range ends at the edge instead of wrapping.
        const int x0 = TickToClientX(static_cast<LONG>(std::clamp<LONGLONG>(pSlice->GetStart(GROOVE_UNIT_TICKS), 0, kLongMax)));
        const int x1 = TickToClientX(static_cast<LONG>(std::clamp<LONGLONG>(pSlice->GetEnd(GROOVE_UNIT_TICKS, FALSE), 0, kLongMax)));
        // The width is at least one pixel, but the height may be zero. A slice at the middle value
        // therefore gives an empty rectangle and is left out.
        const CRect rc(x0, std::min(y, yMiddle), std::max(x1, x0 + 1), std::max(y, yMiddle));
        if (!rc.IsRectEmpty())
            bars.push_back(rc);
    }
    BlendRects(pDC, bars, crBar, 128);
}

// Makes two passes over the events, the unselected notes first, so that selected notes lie on top
// where they overlap. Step patterns get cells with an inner outline, flam and legato marks; other
// patterns get bars with edge lines.
void CPatternEditorView::DrawNotes(CDC* pDC, CPattern* pPattern, const std::vector<CNivoEvent>& events, BOOL bRecordBuffer)
{
    const BOOL bStep = pPattern->GetType() == PATTERN_STEP;
    CRect rcClient;
    GetClientRect(&rcClient);
    const int nTop = GetTopRow();
    const int nBottom = nTop + PixelsToRows(rcClient.Height()) + 1;
    const LONG lLeft = ClientXToTick(0);
    const LONG lRight = ClientXToTick(rcClient.right);
    CPen black(PS_SOLID, 1, RGB(0, 0, 0));
    for (int nPass = 0; nPass < 2; ++nPass)
    {
        const BOOL bSelectedPass = nPass == 1;
        for (const CNivoEvent& e : events)
        {
            if (!e.IsNote() || (e.IsSelected() ? TRUE : FALSE) != bSelectedPass)
                continue;
            // As in DrawLaneBars, this relies on time order: once a note starts beyond the right
            // edge, so do all that follow.
            if (e.GetTime() > lRight)
                break;
            const int nRow = 127 - e.note.bKey;
            // The spare row at either end keeps notes that are only partly scrolled out of view.
            if (nRow < nTop - 1 || nRow > nBottom)
                continue;
            const LONGLONG llEnd = static_cast<LONGLONG>(e.GetTime()) + static_cast<DWORD>(e.note.dwDuration);
            // A note that began before the left edge is still drawn if it reaches into view, so it
            // is the end that is tested and not the start.
            if (llEnd < lLeft)
                continue;
            const COLORREF crNote = GetSkinColor(bSelectedPass || bRecordBuffer ? kSelectedNoteColour : kNoteColour);
            CRect rc = NoteRect(e);
            pDC->FillSolidRect(&rc, crNote);
            if (bStep)
            {
                CRect rcInner = rc;
                rcInner.DeflateRect(1, 1);
                CPen* pOld = pDC->SelectObject(&black);
                CBrush* pOldBrush = static_cast<CBrush*>(pDC->SelectStockObject(NULL_BRUSH));
                pDC->Rectangle(&rcInner);
                pDC->SelectObject(pOldBrush);
                // A flam is shown by a line down the middle that splits the cell in two.
                if (e.note.bFlam)
                {
                    pDC->SelectObject(&m_noteOutlinePen);
                    const int xMid = rcInner.CenterPoint().x;
                    pDC->MoveTo(xMid, rcInner.top);
                    pDC->LineTo(xMid, rcInner.bottom);
                }
                if (e.note.bGate == kLegatoGate)
                {
                    // A legato note reaches into the next step: that step outlined, the gap to
                    // it filled.
                    CNivoEvent next = e;
                    // A copy of the note is moved to where this one ends and given one snap
                    // length, so NoteRect works out the next cell just as it does for real notes.
                    // The pattern's own event is not touched.
                    next.SetTime(static_cast<LONG>(std::min<LONGLONG>(llEnd, kLongMax)));
                    next.note.dwDuration = static_cast<DWORD>(GetSnapLength(0));
                    const CRect rcNext = NoteRect(next);
                    CPen notePen(PS_SOLID, 1, crNote);
                    pDC->SelectObject(&notePen);
                    CBrush* pOutlineBrush = static_cast<CBrush*>(pDC->SelectStockObject(NULL_BRUSH));
                    pDC->Rectangle(&rcNext);
                    pDC->SelectObject(pOutlineBrush);
                    if (rcNext.left > rc.right)
                        pDC->FillSolidRect(CRect(rc.right, rc.top, rcNext.left, rc.bottom), crNote);
                    // The black pen goes back in before notePen reaches the end of its scope, so
                    // that no selected pen is destroyed.
                    pDC->SelectObject(&black);
                }
                pDC->SelectObject(pOld);
            }
            else if (rc.Width() >= 3)
            {
                CPen* pOld = pDC->SelectObject(&m_noteOutlinePen);
                pDC->MoveTo(rc.left, rc.top);
                pDC->LineTo(rc.left, rc.bottom);
                pDC->MoveTo(rc.right - 1, rc.top);
                pDC->LineTo(rc.right - 1, rc.bottom);
                if (rc.Height() > 3)
                {
                    pDC->MoveTo(rc.right - 1, rc.bottom - 1);
                    pDC->LineTo(rc.left - 1, rc.bottom - 1);
                }
                pDC->SelectObject(pOld);
            }
        }
    }
}

// Draws in XOR mode, so a second call at the same place takes the line away again and brings back
// what was under it.
void CPatternEditorView::DrawPlayLine(CDC* pDC, LONG lTick)
{
    CPen* pPen = GetHScrollZoomPen();
    if (!pPen)
        return;
    CRect rc;
    GetClientRect(&rc);
    // A tick far outside the view can give a very large x. The limits keep it within 16-bit
    // coordinates, still well off the screen.
    const int x = std::clamp(TickToClientX(lTick), -32768, 32767);
    const int nOldRop = pDC->SetROP2(R2_XORPEN);
    CPen* pOld = pDC->SelectObject(pPen);
    pDC->MoveTo(x, rc.top);
    pDC->LineTo(x, rc.bottom);
    pDC->SelectObject(pOld);
    pDC->SetROP2(nOldRop);
}

// Returns FALSE only when the clip cannot be found, and OnDraw then stops painting. On the other
// paths it draws the peaks of all slices as one running line per channel, with a dashed line at
// each slice's end.
BOOL CPatternEditorView::DrawGrooveClip(CDC* pDC, CPattern* pPattern, const CRect& rcClip)
{
    CTransport* pTransport = GetTransport();
    CGrooveClipManager* pManager = pTransport ? pTransport->GetGrooveClipManager() : nullptr;
    CGrooveClip* pClip = pManager && pPattern ? pManager->FindClip(static_cast<ULONG>(pPattern->GetId())) : nullptr;
    if (!pClip)
        return FALSE;
    CRect rcClient;
    GetClientRect(&rcClient);
    const WAVEFORMATEX* pFormat = pClip->GetWaveFormat(FALSE);
    const int nChannels = pFormat && pFormat->nChannels == 1 ? 1 : 2;
    // Half the height of one channel's strip, used both as its middle and as its scale. In a view
    // 200 high, two channels give 50: the first is centred at 50 and the second at 150. A missing
    // format counts as two channels.
    const int e = rcClient.Height() / (2 * nChannels);
    const int nRight = rcClip.right;
    m_waveChannel1.clear();
    m_waveChannel2.clear();
    // A clip that does not follow the tempo (or syncs only its start) plays its take in real
    // time: its single slice is drawn where the audio really sounds.
    if (IsRealTimeGrooveClip(pPattern))
    {
        DrawGrooveClipRealTime(pDC, pPattern, pClip, e, nChannels, nRight);
        return TRUE;
    }
    CPen slicePen(PS_DASH, 1, GetSkinColor(kSliceLineColour));
    CPen* pOldPen = pDC->SelectObject(&slicePen);
    for (int i = 0; i < pClip->GetEventCount(); ++i)
    {
        const CGrooveEvent* pSlice = pClip->GetEvent(i);
        if (!pSlice)
            continue;
        const LONGLONG llStart = pSlice->GetStart(GROOVE_UNIT_TICKS);
        const LONGLONG llEnd = pSlice->GetEnd(GROOVE_UNIT_TICKS, FALSE);
        const int x0 = TickToClientX(static_cast<LONG>(std::clamp<LONGLONG>(llStart, 0, kLongMax)));
        const int x1 = TickToClientX(static_cast<LONG>(std::clamp<LONGLONG>(llEnd, 0, kLongMax)));
        // Only the points the peak data really holds, however many the slice claims.
        const float* pPeaks = pSlice->GetPeakData();
        // A point takes two floats per channel: p[0] and p[1] for the first and p[2] and p[3] for
        // the second, hence the stride of 2 or 4.
        const INT32 nGroup = 2 * nChannels;
        const INT32 nPoints = pPeaks ? std::min<INT32>(pSlice->GetOverviewLength(), pSlice->GetPeakValueCount() / nGroup) : 0;
        for (INT32 n = 0; n < nPoints; ++n)
        {
            // Spreads the points evenly over the slice: with 50 points on 100 pixels, point 10
            // lands 20 pixels in. The product is made in 64 bits, as a deep zoom can make the
            // slice very wide.
            const int x = x0 + static_cast<int>(static_cast<LONGLONG>(x1 - x0) * n / std::max<INT32>(nPoints, 1));
            if (x < 1)
                continue;
            // Ends this slice only. The loop goes on to the next one, so the slice end lines are
            // still drawn.
            if (x > nRight)
                break;
            const float* p = pPeaks + static_cast<size_t>(n) * nGroup;
            // A value of 1.0 lands at y 0, the top of the strip, and -1.0 at twice the half
            // height, its bottom. Both values of a point share one x, so the line runs up and down
            // there and forms the waveform's body.
            m_waveChannel1.push_back(POINT{x, e - static_cast<int>(p[1] * e)});
            m_waveChannel1.push_back(POINT{x, e - static_cast<int>(p[0] * e)});
            if (nChannels == 2)
            {
                m_waveChannel2.push_back(POINT{x, rcClient.bottom - e - static_cast<int>(p[3] * e)});
                m_waveChannel2.push_back(POINT{x, rcClient.bottom - e - static_cast<int>(p[2] * e)});
            }
        }
        pDC->MoveTo(x1, rcClient.top);
        pDC->LineTo(x1, rcClient.bottom);
    }
    CPen wavePen(PS_SOLID, 1, GetSkinColor(kWaveColour));
    pDC->SelectObject(&wavePen);
    // A polyline needs two points or more; with the clip out of view the vectors may be empty.
    if (m_waveChannel1.size() > 1)
        pDC->Polyline(m_waveChannel1.data(), static_cast<int>(m_waveChannel1.size()));
    if (m_waveChannel2.size() > 1)
        pDC->Polyline(m_waveChannel2.data(), static_cast<int>(m_waveChannel2.size()));
    // Where the slice marker the ruler drags would land (the pen outlives its selection).
    CPen dragPen(PS_DASH, 1, GetSkinColor(kSliceDragColour));
    // -1 means that no slice marker is being dragged.
    if (m_nDraggedSlice != -1)
    {
        pDC->SelectObject(&dragPen);
        const int x = TickToClientX(m_lDraggedSliceTick);
        pDC->MoveTo(x, rcClient.top);
        pDC->LineTo(x, rcClient.bottom);
    }
    pDC->SelectObject(pOldPen);
    return TRUE;
}

// Tells DrawGrooveClipRealTime where on the sample timeline the current repeat of the clip began.
// It returns 0 unless the active instance is found, belongs to this pattern and its position can
// be converted.
LONGLONG CPatternEditorView::GetLoopPassStartSample(CPattern* pPattern, LONGLONG llLoopFrames)
{
    // The pass of the active instance's loop the transport is in now; 0 without one.
    IAudioTransport* pTransport = GetAudioTransport();
    CMidiDoc* pModel = GetModel();
    CPatternInstance* pInstance = nullptr;
    CTrack* pTrack = nullptr;
    if (!pTransport || !pModel || pModel->GetActivePatternInstanceId() == -1 ||
        pModel->FindPatternInstance(pModel->GetActivePatternInstanceId(), &pInstance, &pTrack) != S_OK || !pInstance ||
        pInstance->GetPatternId() != pPattern->GetId())
        return 0;
    LONGLONG llStart = 0;
    LONGLONG llNow = 0;
    if (FAILED(pTransport->TickToSample(pInstance->GetStart(), &llStart)) ||
        FAILED(pTransport->TickToSample(pTransport->GetCurrentTick(), &llNow)))
        return 0;
    // Before the instance starts, or without a loop length, its own start is used. This also keeps
    // the division below from meeting a zero.
    if (llLoopFrames <= 0 || llNow <= llStart)
        return llStart;
    // The integer division drops the unfinished pass: start 1000, loop 500 and position 2300 give
    // 1300 / 500 = 2 whole passes, so the current one began at 2000.
    return llStart + (llNow - llStart) / llLoopFrames * llLoopFrames;
}

// Draws the clip only if it has exactly one slice. Ticks and samples do not keep one ratio when
// the tempo changes, so the audio is laid out in parts whose borders are converted one by one.
void CPatternEditorView::DrawGrooveClipRealTime(CDC* pDC, CPattern* pPattern, CGrooveClip* pClip, int e, int nChannels, int nRight)
{
    const CGrooveEvent* pSlice = pClip->GetEventCount() == 1 ? pClip->GetEvent(0) : nullptr;
    IAudioTransport* pTransport = GetAudioTransport();
    if (!pSlice || !pTransport)
        return;
    CRect rcClient;
    GetClientRect(&rcClient);
    const float* pPeaks = pSlice->GetPeakData();
    const INT32 nGroup = 2 * nChannels;
    const INT32 nPoints = pPeaks ? std::min<INT32>(pSlice->GetOverviewLength(), pSlice->GetPeakValueCount() / nGroup) : 0;
    // If the slice reports no length in frames, the length of the clip's audio stands in for it.
    LONGLONG llFrames = pSlice->GetLength(GROOVE_UNIT_FRAMES, TRUE);
    if (llFrames <= 0)
        llFrames = pClip->GetAudioFrames();
    if (nPoints <= 0 || llFrames <= 0)
        return;
    // Ten parts, each placed on the timeline through the tempo map from where its audio starts
    // in the current loop pass, its points spread evenly up to the next part's start.
    constexpr int kParts = 10;
    const LONGLONG llPass = GetLoopPassStartSample(pPattern, llFrames);
    LONG lPassTick = 0;
    if (FAILED(pTransport->SampleToTick(llPass, &lPassTick)))
        return;
    // One more border than there are parts, since the last part needs an end as well. A single
    // failed conversion gives up the whole waveform instead of drawing it in the wrong place.
    LONG partTicks[kParts + 1];
    for (int k = 0; k <= kParts; ++k)
    {
        LONG lTick = 0;
        if (FAILED(pTransport->SampleToTick(llPass + llFrames * k / kParts, &lTick)))
            return;
        // The pass start is taken off because the editor's ticks count from the beginning of the
        // pattern and not from that of the song.
        partTicks[k] = static_cast<LONG>(std::clamp<LONGLONG>(static_cast<LONGLONG>(lTick) - lPassTick, 0, kLongMax));
    }
    m_waveChannel1.clear();
    m_waveChannel2.clear();
    BOOL bPastEdge = FALSE;
    for (int k = 0; k < kParts && !bPastEdge; ++k)
    {
        // Both borders use the same formula, so each part ends where the next begins and no point
        // is lost or drawn twice: 25 points give 0 to 2 for the first part and 2 to 5 for the
        // second.
        const INT32 nFirst = static_cast<INT32>(static_cast<LONGLONG>(nPoints) * k / kParts);
        const INT32 nEnd = static_cast<INT32>(static_cast<LONGLONG>(nPoints) * (k + 1) / kParts);
        const int x0 = TickToClientX(partTicks[k]);
        const int x1 = TickToClientX(partTicks[k + 1]);
        for (INT32 n = nFirst; n < nEnd; ++n)
        {
            const int x = x0 + static_cast<int>(static_cast<LONGLONG>(x1 - x0) * (n - nFirst) / std::max<INT32>(nEnd - nFirst, 1));
            if (x < 1)
                continue;
            if (x > nRight)
            {
                // The break leaves only the inner loop. The flag ends the outer one too, as the
                // later parts lie further right still.
                bPastEdge = TRUE;
                break;
            }
            const float* p = pPeaks + static_cast<size_t>(n) * nGroup;
            m_waveChannel1.push_back(POINT{x, e - static_cast<int>(p[1] * e)});
            m_waveChannel1.push_back(POINT{x, e - static_cast<int>(p[0] * e)});
            if (nChannels == 2)
            {
                m_waveChannel2.push_back(POINT{x, rcClient.bottom - e - static_cast<int>(p[3] * e)});
                m_waveChannel2.push_back(POINT{x, rcClient.bottom - e - static_cast<int>(p[2] * e)});
            }
        }
    }
    CPen wavePen(PS_SOLID, 1, GetSkinColor(kWaveColour));
    CPen* pOldPen = pDC->SelectObject(&wavePen);
    if (m_waveChannel1.size() > 1)
        pDC->Polyline(m_waveChannel1.data(), static_cast<int>(m_waveChannel1.size()));
    if (m_waveChannel2.size() > 1)
        pDC->Polyline(m_waveChannel2.data(), static_cast<int>(m_waveChannel2.size()));
    pDC->SelectObject(pOldPen);
}

// Hands the pattern's audio event to the shared drawer. It draws nothing without an event, a
// drawer or a length, or when the client area is empty, which also rules out a zero width in the
// division below.
void CPatternEditorView::DrawAudioPattern(CDC* pDC, CPattern* pPattern)
{
    CAudEvent* pEvent = pPattern ? pPattern->GetAudioEvent() : nullptr;
    CAudEventDrawer* pDrawer = GetAudEventDrawer();
    CRect rcClient;
    GetClientRect(&rcClient);
    if (!pEvent || !pDrawer || rcClient.IsRectEmpty())
        return;
    const LONGLONG llLength = pEvent->GetLength();
    if (llLength <= 0)
        return;
    // The whole event always fits the width: the samples per pixel follow the window, not the
    // horizontal zoom.
    const LONG lEnd = static_cast<LONG>(std::min<LONGLONG>(llLength, kLongMax));
    CAudioEventDrawContext context(1.0f, GetSkinColor(kWaveColour), rcClient);
    // The samples per pixel are the length over the width: 441000 samples on 1000 pixels give 441.
    // The request holds the address of the local context, so the context has to live until Draw
    // returns.
    const AudEventDrawRequest request{pDC->GetSafeHdc(), rcClient, pEvent, static_cast<WORD>(pPattern->GetId()), 0, 0, lEnd,
                                      GetSkinColor(kOddMeasureColour), static_cast<float>(static_cast<double>(lEnd) / rcClient.Width()),
                                      &context};
    pDrawer->Draw(request);
}

// Draws the brackets only while this view is the document's active edit target. The cast gives the
// view's address as a CEditContextTarget, the type that the context hands back.
void CPatternEditorView::DrawFocusBrackets(CDC* pDC, const CRect& rcClient)
{
    CEditContext* pContext = GetViewEditContext(GetDocument());
    if (!pContext || pContext->GetActiveTarget() != static_cast<CEditContextTarget*>(this))
        return;
    // The pen is remembered so that the caller's choice is back in place whatever the context
    // selects while drawing.
    CPen* pOldPen = pDC->GetCurrentPen();
    // The rectangle is one pixel smaller on all sides, so the brackets do not cover the frame
    // OnDraw has just drawn.
    pContext->DrawFocusBrackets(pDC, CRect(rcClient.left, rcClient.top + 1, rcClient.right - 1, rcClient.bottom - 1));
    pDC->SelectObject(pOldPen);
}

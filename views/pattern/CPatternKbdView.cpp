/*
 * Draws the column beside the note grid and lets the mouse play and select notes on it: a piano
 * keyboard or a list of the plug-in's note names, or a level scale for groove and audio patterns.
 * OnInitialUpdate finds the enclosing editor splitter and joins its vertical scroll manager, which
 * then supplies the top row and the row height for hit testing and painting; OnDestroy leaves it
 * again. OnUpdate uses the hint bits to refresh the cached trigger key, note names and level marks
 * before repainting, while held notes are read from the edit track during painting. Drag and drop
 * is handed on to the grid.
 */
#include "CPatternKbdView.h"

#include "CAudEvent.h"
#include "CClipboard.h"
#include "CCritSecLock.h"
#include "CEditContext.h"
#include "CGrooveClip.h"
#include "CGrooveClipManager.h"
#include "CMemDC.h"
#include "CMessageView.h"
#include "CMidiDoc.h"
#include "CNWControl.h"
#include "CPSEQBlackSplitterWnd.h"
#include "CPattern.h"
#include "CPatternEditorSplitter.h"
#include "CPatternEditorView.h"
#include "CPatternInstance.h"
#include "CPropPitch.h"
#include "CTrack.h"
#include "CTransport.h"
#include "CVScrollMgr.h"
#include "CommonHelpers.h"
#include "EngineServices.h"
#include "IModelDocument.h"
#include "INivoInstrument.h"
#include "PlugInExceptionGuard.h"
#include "ResStrings.h"
#include "SkinColors.h"
#include "StrmIf.h"
#include "ViewEditFocus.h"

#include <algorithm>
#include <cmath>
#include <cstring>

IMPLEMENT_DYNCREATE(CPatternKbdView, CView)

BEGIN_MESSAGE_MAP(CPatternKbdView, CView)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_SIZE()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_MOUSEMOVE()
    ON_WM_CONTEXTMENU()
    ON_WM_SETFOCUS()
    ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

namespace
{
    // The column's skin colours.
    constexpr int kPenColour = 106;
    constexpr int kKeysBack = 77;
    constexpr int kBlackKey = 78;
    constexpr int kNameText = 79;
    constexpr int kHeld = 80;
    constexpr int kScaleBack = 109;
    constexpr int kScaleText = 107;
    constexpr int kFrame = 108;
    constexpr COLORREF kTrigger = RGB(64, 192, 192);

    // Expects a note number from 0 up, where a multiple of 12 is a C: 61 leaves 1, a C sharp, and
    // is black.
    bool IsBlackKey(int nNote)
    {
        switch (nNote % 12)
        {
        case 1:
        case 3:
        case 6:
        case 8:
        case 10:
            return true;
        default:
            return false;
        }
    }

    // The spaces that the pitch formatter puts into its text are removed, which keeps the name
    // short for the narrow column.
    CString PitchName(int nNote)
    {
        CString text;
        CPropPitch pitch(nNote);
        pitch.Format(&text);
        text.Remove(u' ');
        return text;
    }
}

CPatternKbdView::CPatternKbdView()
{
    // One channel's five marks from top to bottom, mirrored around the 0 dB line. The sequence
    // repeats every five entries, matching the 5 * k + i index used by LayoutLevelMarks.
    const float levels[5] = {-6.0f, -12.0f, 0.0f, -12.0f, -6.0f};
    for (int i = 0; i < kMarkCount; ++i)
    {
        m_levels[i] = levels[i % 5];
        // A position of -1 marks an unused entry, and DrawLevelScale stops at the first one.
        m_marks[i] = -1;
    }
}

CPatternKbdView::~CPatternKbdView() = default;

CMidiDoc* CPatternKbdView::GetModel() const
{
    return ModelOf(GetDocument());
}

CPattern* CPatternKbdView::GetActivePattern() const
{
    CPattern* pPattern = nullptr;
    if (FAILED(GetActivePatternOf(&pPattern, GetModel())))
        return nullptr;
    return pPattern;
}

// Gives null when there is no model or no edit track, so callers have to test the result.
CTrack* CPatternKbdView::GetEditTrack() const
{
    CMidiDoc* pModel = GetModel();
    CTrack* pTrack = nullptr;
    short nChannel = -1;
    if (pModel)
        pModel->GetEditTargetTrack(&pTrack, &nChannel);
    return pTrack;
}

// ---- Lifecycle ----

int CPatternKbdView::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CView::OnCreate(lpCreateStruct) == -1)
        return -1;
    // The outcome is kept so that OnDestroy revokes the drop target only if it was registered.
    m_bDropTargetRegistered = m_dropTarget.Register(this);
    return 0;
}

void CPatternKbdView::OnDestroy()
{
    // The window has to leave the scroll manager while m_pEditor is still set; the pointer is
    // cleared further down, after its last use.
    if (m_pEditor && m_bLinked)
        m_pEditor->GetVScrollMgr().RemoveWindow(this);
    m_bLinked = FALSE;
    if (m_bDropTargetRegistered)
        m_dropTarget.Revoke();
    m_bDropTargetRegistered = FALSE;
    m_noteNames.clear();
    if (m_pen.GetSafeHandle())
        m_pen.DeleteObject();
    m_pEditor = nullptr;
    CView::OnDestroy();
}

// Pen, editor and link are each tested before they are set up, so a further call neither creates
// the pen again nor adds the window to the scroll manager twice.
void CPatternKbdView::OnInitialUpdate()
{
    CView::OnInitialUpdate();
    if (!m_pen.GetSafeHandle())
        m_pen.CreatePen(PS_SOLID, 1, GetSkinColor(kPenColour));
    if (!m_pEditor)
    {
        CWnd* pParent = GetParent();
        // The editor is accepted only if the direct parent is the black splitter and that
        // splitter's parent is the pattern editor splitter. Otherwise m_pEditor stays null and the
        // methods that need it do nothing.
        if (dynamic_cast<CPSEQBlackSplitterWnd*>(pParent))
            m_pEditor = dynamic_cast<CPatternEditorSplitter*>(pParent->GetParent());
    }
    if (m_pEditor && m_hWnd)
    {
        CRect rc;
        GetClientRect(&rc);
        CVScrollMgr& rows = m_pEditor->GetVScrollMgr();
        rows.OnScroll(nullptr, 0, rc.Height(), CPatternEditorSplitter::kRowCount);
        if (!m_bLinked)
        {
            rows.AddWindow(this);
            m_bLinked = TRUE;
        }
    }
    ReadTriggerKey();
    RefreshNoteNames();
}

void CPatternKbdView::OnSize(UINT nType, int cx, int cy)
{
    CView::OnSize(nType, cx, cy);
    // The marks are pixel positions derived from the client height, so each new size needs a new
    // layout.
    LayoutLevelScale();
}

void CPatternKbdView::OnUpdate(CView*, LPARAM lHint, CObject*)
{
    if (!m_hWnd || !GetModel())
        return;
    // Bits 0x40 and 0x01 each trigger this refresh. A zero hint skips it and refreshes the note
    // names below instead.
    if (lHint & 0x41)
    {
        LayoutLevelScale();
        ReadTriggerKey();
    }
    if (lHint == 0 || (lHint & 0x2070))
        RefreshNoteNames();
    if (lHint & 0x800)
    {
        const DWORD dwNow = ::GetTickCount();
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFFB to 5 it
        // gives 10. A hint with this bit that comes too early skips the Invalidate at the end,
        // even if other bits are set, but the refreshes above have been done.
        if (dwNow - m_dwLastRepaint < kRepaintInterval)
            return;
        m_dwLastRepaint = dwNow;
        // The tick alone repaints only when the held notes changed since the last paint.
        if ((lHint & ~static_cast<LPARAM>(0x800)) == 0 && ReadHeldNotes() == m_heldShown)
            return;
    }
    Invalidate(FALSE);
}

// Collects the notes sounding on the edit track into one bit per note number. Without a track, or
// if the track reports a failure, the set is empty.
std::bitset<128> CPatternKbdView::ReadHeldNotes()
{
    std::bitset<128> held;
    if (CTrack* pTrack = GetEditTrack())
    {
        std::map<DWORD, CNoteInfo> notes;
        if (SUCCEEDED(pTrack->GetHeldNotes(&notes)))
            for (const auto& entry : notes)
                held.set((entry.first >> 8) & 0x7F);
    }
    return held;
}

void CPatternKbdView::ReadTriggerKey()
{
    CPattern* pPattern = GetActivePattern();
    // With no pattern the key becomes -1, which equals no note number in DrawKeys.
    m_nTriggerKey = pPattern ? static_cast<int>(pPattern->GetTriggerKey()) : -1;
}

// ---- Note names ----

void CPatternKbdView::SetNoteNames(std::map<LONG, CString> names)
{
    // The names given here last until the next RefreshNoteNames, which clears the map and asks the
    // plug-in again.
    m_noteNames = std::move(names);
    if (m_hWnd)
        Invalidate(FALSE);
}

// Asks the edit track's synth plug-in for its note names. The old names are dropped first, so a
// missing plug-in, a failure or an unusable list brings back the piano keyboard.
void CPatternKbdView::RefreshNoteNames()
{
    m_noteNames.clear();
    CTrack* pTrack = GetModel() ? GetEditTrack() : nullptr;
    IBaseFilter* pPlugIn = pTrack ? pTrack->GetSynthPlugIn(0) : nullptr;
    if (!pPlugIn)
        return;
    std::map<LONG, CString> names;
    // The plug-in is called inside the guard and fills a local map. m_noteNames thus receives a
    // complete result or nothing.
    const HRESULT hr = PlugInGuardedCall("safeGetNoteNames", pPlugIn, [&]() -> HRESULT {
        INivoInstrument* pInstrument = nullptr;
        if (FAILED(pPlugIn->QueryInterface(IID_INivoInstrument, reinterpret_cast<void**>(&pInstrument))) || !pInstrument)
            return S_FALSE;
        INivoNameList* pList = nullptr;
        HRESULT hrList = pInstrument->GetNoteNames(-1, -1, &pList);
        // The list is a COM object with its own reference, so the instrument can be released as
        // soon as the list has been fetched.
        pInstrument->Release();
        if (FAILED(hrList) || !pList)
        {
            if (pList)
                pList->Release();
            return S_FALSE;
        }
        // Releases the list when the lambda is left, also when ReadNoteNames throws.
        struct CRelease
        {
            INivoNameList* p;
            ~CRelease() { p->Release(); }
        } release{pList};
        return ReadNoteNames(pList, &names);
    });
    // Tests for S_OK and not for SUCCEEDED, because S_FALSE is a success code that here means
    // there are no usable names.
    if (hr == S_OK)
        m_noteNames = std::move(names);
    if (m_hWnd)
        Invalidate(FALSE);
}

// Fills the map from the list's second interface, which gives a key with each name, or else from
// the plain list, where the index is the key. It returns S_OK only if at least one name has
// visible text; with S_FALSE the map is empty.
HRESULT CPatternKbdView::ReadNoteNames(INivoNameList* pList, std::map<LONG, CString>* pNames)
{
    if (!pList || !pNames)
        return E_POINTER;
    std::map<LONG, CString>& names = *pNames;
    names.clear();
    // Each name is read from its 64-byte field up to its first zero or the field's end.
    auto add = [&](LONG lKey, const char* field) {
        const size_t n = strnlen(field, kNameBytes);
        CString text;
        // The cast through unsigned char keeps bytes above 127 from being sign-extended: 0xE9
        // becomes U+00E9 and not U+FFE9.
        for (size_t i = 0; i < n; ++i)
            text += static_cast<WCHAR>(static_cast<unsigned char>(field[i]));
        CString name = text;
        if (text.GetLength() > kNameWidth)
        {
            // The buffer has one zeroed element more than the width passed on, so the shortened
            // name is terminated even when it uses the full width.
            WCHAR shortened[kNameWidth + 1] = {};
            AbbreviateText(text, text.GetLength(), shortened, kNameWidth, u' ');
            name = shortened;
        }
        // emplace does not overwrite: if a list gives the same key twice, the first name stays.
        names.emplace(lKey, name);
    };
    HRESULT hr = S_FALSE;
    try
    {
        INivoNameList2* pList2 = nullptr;
        if (SUCCEEDED(pList->QueryInterface(IID_INivoNameList2, reinterpret_cast<void**>(&pList2))) && pList2)
        {
            struct CRelease2
            {
                INivoNameList2* p;
                ~CRelease2() { p->Release(); }
            } release2{pList2};
            LONG lCount = 0;
            // The count only decides whether there is anything to read; the loop below follows the
            // position, not this number.
            if (FAILED(pList2->GetEntryCount(&lCount)) || lCount <= 0)
                return S_FALSE;
            POSITION pos = nullptr;
            if (pList2->GetFirst(&pos) != S_OK)
                return S_FALSE;
            // The guard ends the loop after 65536 entries, in case a plug-in's position never
            // becomes null.
            for (int nGuard = 0; pos && nGuard < 65536; ++nGuard)
            {
                // One byte beyond the field stays zero: a name that fills it is still ended.
                char field[kNameBytes + 1] = {};
                // The key is preset to -1. An entry whose key the plug-in leaves unset is stored
                // under that number, which DrawKeys does not look up.
                LONG lKey = -1;
                if (pList2->GetNext(&pos, &lKey, field, kNameBytes) != S_OK)
                    break;
                add(lKey, field);
            }
        }
        else
        {
            LONG lSize = 0;
            if (FAILED(pList->GetSize(&lSize)) || lSize <= 0)
                return S_FALSE;
            // Here the index is the note number, so entries from 128 on have no row and are not
            // read.
            for (LONG i = 0; i < std::min<LONG>(lSize, 128); ++i)
            {
                char field[kNameBytes + 1] = {};
                // A name that cannot be read leaves a gap at its note, and the loop goes on with
                // the next one.
                if (SUCCEEDED(pList->GetName(i, field, kNameBytes)))
                    add(i, field);
            }
        }
        // Names that are all empty or a single space leave the piano keyboard.
        const bool bAny = std::any_of(names.begin(), names.end(), [](const auto& entry) {
            return !entry.second.IsEmpty() && entry.second != CString(u" ");
        });
        hr = bAny ? S_OK : S_FALSE;
    }
    catch (...)
    {
        // A fault while enumerating empties the map; the guard around the call reports it.
        names.clear();
        throw;
    }
    if (hr != S_OK)
        names.clear();
    return hr;
}

// ---- Level scale ----

HRESULT CPatternKbdView::GetLevelMarks(std::vector<int>* pMarks)
{
    if (!pMarks)
        return E_POINTER;
    // Appends to the caller's vector without clearing it, and copies unused entries as -1 too.
    pMarks->insert(pMarks->end(), m_marks, m_marks + kMarkCount);
    return S_OK;
}

// Computes the pixel rows of the level marks, five for each channel shown. The marks are reset
// first, so zero channels or a missing window leaves an empty scale.
void CPatternKbdView::LayoutLevelMarks(int nChannels)
{
    for (int& m : m_marks)
        m = -1;
    if (nChannels <= 0 || !m_hWnd)
        return;
    // Audio with more than two channels shows its first two.
    const int n = std::min(nChannels, 2);
    CRect rc;
    GetClientRect(&rc);
    // E is half the height of one channel's band. With a height of 400 and two channels E is 100,
    // and the centres M lie at 100 and 300.
    const double E = static_cast<double>(rc.Height()) / (2 * n);
    for (int k = 0; k < n; ++k)
    {
        const double M = E + 2 * k * E;
        // The offsets are half and a quarter of the half band, because -6 dB is about 0.5 of full
        // amplitude and -12 dB about 0.25. With E = 100 and M = 100 the marks fall at 50, 75, 100,
        // 125 and 150. Adding 0.5 before floor rounds to the nearest pixel.
        const int A = static_cast<int>(std::floor(0.5 * E + 0.5));
        const int Q = static_cast<int>(std::floor(0.25 * E + 0.5));
        const int m = static_cast<int>(std::floor(M + 0.5));
        const int ys[5] = {m - A, m - Q, m, m + Q, m + A};
        for (int i = 0; i < 5; ++i)
            m_marks[5 * k + i] = ys[i];
    }
}

void CPatternKbdView::LayoutLevelScale()
{
    CPattern* pPattern = GetActivePattern();
    if (!m_pEditor || !pPattern)
        return;
    // Only groove and audio patterns lay out marks. For other types the old marks remain, but
    // OnDraw then shows keys and does not use them.
    if (pPattern->GetType() == PATTERN_GROOVE)
    {
        CTransport* pTransport = GetTransport();
        CGrooveClipManager* pManager = pTransport ? pTransport->GetGrooveClipManager() : nullptr;
        CGrooveClip* pClip = pManager ? pManager->FindClip(static_cast<ULONG>(pPattern->GetId())) : nullptr;
        // Without a clip the channel count is passed as 0, which clears the marks instead of
        // leaving those of an earlier layout.
        LayoutLevelMarks(pClip ? static_cast<int>(pPattern->GetGrooveChannels()) : 0);
    }
    else if (pPattern->GetType() == PATTERN_AUDIO)
    {
        CAudEvent* pEvent = pPattern->GetAudioEvent();
        LayoutLevelMarks(pEvent ? pEvent->GetChannelCount() : 0);
    }
}

// ---- Rows, velocity, selection ----

int CPatternKbdView::NoteAtPoint(CPoint point)
{
    if (!m_pEditor)
        return -1;
    CVScrollMgr& rows = m_pEditor->GetVScrollMgr();
    // While the mouse is captured, y can be negative. Rows above the top are counted as -1, -2 and
    // so on: with rows of 10 pixels, y = -1 to -10 gives -1 and y = -11 gives -2. Dividing
    // directly could round the first of them to row 0.
    const int nRow = point.y >= 0 ? rows.PixelsToUnits(point.y) : -1 - rows.PixelsToUnits(-point.y - 1);
    // Row 0 of the whole keyboard is note 127. With top row 40, the third row below it gives 127 -
    // 40 - 3 = 84. The clamp keeps a drag beyond either end on the last note.
    return std::clamp(127 - rows.GetTop() - nRow, 0, 127);
}

int CPatternKbdView::VelocityAtPoint(CPoint point)
{
    CRect rc;
    GetClientRect(&rc);
    // The lower bound of 1 prevents a division by zero in a column without width.
    const int W = std::max(1, static_cast<int>(rc.Width()));
    const int x = std::clamp(static_cast<int>(point.x), 0, W);
    // Velocity grows from left to right, from 16 at the left edge to 117 at the right; the middle
    // gives 66.5, cut to 66. It does not reach 0, which PlayNote's callers use to end a note.
    return static_cast<int>(static_cast<double>(x) / W * 101.0 + 16.0);
}

// Makes the notes between two keys, both included, the pattern's note selection. Notes outside are
// deselected and events other than notes keep their state. It returns 1 when there is no active
// pattern.
HRESULT CPatternKbdView::SelectNotesInRange(int a, int b)
{
    CMidiDoc* pModel = GetModel();
    if (!pModel)
        return E_UNEXPECTED;
    CPattern* pPattern = nullptr;
    const HRESULT hr = pModel->GetActivePattern(&pPattern);
    if (FAILED(hr))
        return hr;
    if (!pPattern)
        return 1;
    // A drag may run up or down, so the two keys can come in either order.
    const int lo = std::min(a, b);
    const int hi = std::max(a, b);
    {
        // The pattern lock covers only the loop over the events and is released before the windows
        // are invalidated.
        CCritSecLock lock(pPattern->GetLock());
        for (CNivoEvent& e : *pPattern)
            if (e.IsNote())
                e.SetSelected(e.note.bKey >= lo && e.note.bKey <= hi);
    }
    if (m_hWnd)
        Invalidate(FALSE);
    if (m_pEditor)
        if (CPatternEditorView* pGrid = m_pEditor->GetEditorView())
            pGrid->Invalidate(FALSE);
    return S_OK;
}

// Reads the transposition of the active pattern instance, so that a preview sounds as that
// instance plays. Without an instance it is 0.
int CPatternKbdView::GetPreviewTranspose()
{
    CMidiDoc* pModel = GetModel();
    if (!pModel)
        return 0;
    const LONG lId = pModel->GetActivePatternInstanceId();
    CPatternInstance* pInstance = nullptr;
    CTrack* pTrack = nullptr;
    if (lId == -1 || FAILED(pModel->FindPatternInstance(lId, &pInstance, &pTrack)) || !pInstance)
        return 0;
    return static_cast<int>(pInstance->GetTranspose());
}

int CPatternKbdView::TransposeNote(int nNote, int nTranspose)
{
    // The sum is held within the note range: note 120 transposed by 12 becomes 127.
    return std::clamp(nNote + nTranspose, 0, 127);
}

// Starts a preview note, or ends it when the velocity is 0. It uses the stored m_nTranspose, so a
// note must be ended before that value is read again; otherwise the release could go to a
// different pitch and the first note would keep sounding.
void CPatternKbdView::PlayNote(int nNote, int nVelocity)
{
    if (CMidiDoc* pModel = GetModel())
        pModel->PreviewNoteOnEditTrack(static_cast<BYTE>(TransposeNote(nNote, m_nTranspose)),
                                       static_cast<BYTE>(std::clamp(nVelocity, 0, 127)));
}

// ---- Mouse ----

void CPatternKbdView::OnLButtonDown(UINT, CPoint point)
{
    if (m_pEditor)
    {
        // A press here makes the note grid the active edit target and points the clipboard at the
        // pattern editor, so that edit commands apply to the notes just selected.
        if (CPatternEditorView* pGrid = m_pEditor->GetEditorView())
            if (CEditContext* pContext = GetViewEditContext(GetDocument()))
                if (pContext->GetActiveTarget() != pGrid)
                    pContext->SetActiveTarget(pGrid);
        if (CTransport* pTransport = GetTransport())
            if (CClipboard* pClipboard = pTransport->GetClipboard())
                pClipboard->SetTargetKind(CClipboard::KIND_PATTERN_EDITOR);
    }
    // The capture brings moves and the release to this window even when the mouse leaves the
    // column.
    SetCapture();
    m_nPressNote = m_nCurrentNote = NoteAtPoint(point);
    m_nTranspose = GetPreviewTranspose();
    // The note is negative only when there is no editor; otherwise NoteAtPoint clamps it into the
    // range.
    if (m_nPressNote < 0)
        return;
    SelectNotesInRange(m_nPressNote, m_nPressNote);
    PlayNote(m_nCurrentNote, VelocityAtPoint(point));
}

void CPatternKbdView::OnMouseMove(UINT, CPoint point)
{
    if (!m_pEditor)
        return;
    const int N = NoteAtPoint(point);
    if (m_nPressNote >= 0)
    {
        // Rows count down from note 127, hence 127 - N. During a drag this scrolls the row of the
        // current note into view.
        m_pEditor->GetVScrollMgr().EnsureVisible(127 - N, FALSE);
        if (N != m_nCurrentNote && GetModel())
        {
            // The old note is ended with the transposition it was started with, before
            // m_nTranspose is read again for the new one.
            PlayNote(m_nCurrentNote, 0);
            m_nCurrentNote = N;
            m_nTranspose = GetPreviewTranspose();
            PlayNote(N, VelocityAtPoint(point));
            // The selection is rebuilt from the pressed note to the current one, so it shrinks
            // when the drag turns back.
            SelectNotesInRange(m_nPressNote, N);
        }
    }
    // The pitch under the mouse is reported whether or not a button is down.
    if (CMessageView* pMessages = m_pEditor->GetMessageView())
        pMessages->SetMessages(PitchName(N), LoadResString(kIdsNoPosition));
}

void CPatternKbdView::OnLButtonUp(UINT, CPoint)
{
    if (m_nCurrentNote >= 0 && GetModel())
    {
        // The note is ended before the press state is cleared and the transposition is read again,
        // for the same reason as in OnMouseMove.
        PlayNote(m_nCurrentNote, 0);
        Invalidate(FALSE);
    }
    m_nPressNote = m_nCurrentNote = -1;
    m_nTranspose = GetPreviewTranspose();
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
}

// Takes the second press of a double-click, which Windows delivers here instead of to
// OnLButtonDown. It sets the pressed note without playing it or changing the selection; the button
// release that follows clears it.
void CPatternKbdView::OnLButtonDblClk(UINT, CPoint point)
{
    CPattern* pPattern = GetActivePattern();
    if (pPattern && pPattern->GetType() == PATTERN_GROOVE)
        return;
    m_nPressNote = m_nCurrentNote = NoteAtPoint(point);
    m_nTranspose = GetPreviewTranspose();
}

// Scrolls the shared rows and returns 1, or returns 0 if the screen point lies outside this
// window, so the caller can tell whether the wheel was used.
int CPatternKbdView::HandleMouseWheel(UINT, short zDelta, CPoint ptScreen)
{
    if (!m_hWnd)
        return 0;
    CRect rc;
    GetWindowRect(&rc);
    if (!rc.PtInRect(ptScreen))
        return 0;
    if (m_pEditor)
    {
        CVScrollMgr& rows = m_pEditor->GetVScrollMgr();
        CRect rcClient;
        GetClientRect(&rcClient);
        const int nCode = SB_THUMBTRACK;
        // One notch of WHEEL_DELTA moves one row, and turning up lowers the top row towards note
        // 127: from top row 30, a delta of 240 leads to 28. The position does not go below 0.
        rows.OnScroll(&nCode, std::max(0, rows.GetTop() - zDelta / WHEEL_DELTA), rcClient.Height(), CPatternEditorSplitter::kRowCount);
        Invalidate(FALSE);
    }
    return 1;
}

void CPatternKbdView::OnSetFocus(CWnd* pOldWnd)
{
    CView::OnSetFocus(pOldWnd);
    RefreshNoteNames();
}

void CPatternKbdView::OnKillFocus(CWnd* pNewWnd)
{
    CView::OnKillFocus(pNewWnd);
}

// ---- Drops go to the note grid ----

DROPEFFECT CPatternKbdView::OnDragEnter(COleDataObject* pData, DWORD dwKeyState, CPoint point)
{
    // Without an editor or a grid there is nothing to take the data, so the drop is refused. The
    // other two drag methods do the same.
    CPatternEditorView* pGrid = m_pEditor ? m_pEditor->GetEditorView() : nullptr;
    return pGrid ? pGrid->OnDragEnter(pData, dwKeyState, point) : DROPEFFECT_NONE;
}

DROPEFFECT CPatternKbdView::OnDragOver(COleDataObject* pData, DWORD dwKeyState, CPoint point)
{
    CPatternEditorView* pGrid = m_pEditor ? m_pEditor->GetEditorView() : nullptr;
    return pGrid ? pGrid->OnDragOver(pData, dwKeyState, point) : DROPEFFECT_NONE;
}

BOOL CPatternKbdView::OnDrop(COleDataObject* pData, DROPEFFECT dropEffect, CPoint point)
{
    CPatternEditorView* pGrid = m_pEditor ? m_pEditor->GetEditorView() : nullptr;
    return pGrid ? pGrid->OnDrop(pData, dropEffect, point) : FALSE;
}

// ---- Painting ----

void CPatternKbdView::OnDraw(CDC* pDC)
{
    if (!pDC || !m_pEditor || !GetModel())
        return;
    CRect rcClip;
    pDC->GetClipBox(&rcClip);
    if (rcClip.IsRectEmpty())
        return;
    CRect rcClient;
    GetClientRect(&rcClient);
    CMemDC memDC(pDC);
    // DrawLevelScale and DrawKeys select pens and fonts without putting the old ones back;
    // RestoreDC at the end undoes that.
    const int nSaved = memDC.SaveDC();
    memDC.SetBkMode(TRANSPARENT);
    CPattern* pPattern = GetActivePattern();
    if (!pPattern)
        memDC.FillSolidRect(&rcClient, GetSkinColor(87));
    else if (pPattern->GetType() == PATTERN_GROOVE || pPattern->GetType() == PATTERN_AUDIO)
        DrawLevelScale(&memDC, rcClient);
    else
    {
        DrawKeys(&memDC, rcClient, rcClip);
        if (m_nPressNote >= 0 && m_nCurrentNote >= 0)
        {
            CVScrollMgr& rows = m_pEditor->GetVScrollMgr();
            const int nHigh = std::max(m_nPressNote, m_nCurrentNote);
            const int nLow = std::min(m_nPressNote, m_nCurrentNote);
            // The band covers the pressed to the current note, both included. With top row 50 and
            // notes 60 to 64 it runs from the top of row 13 to the top of row 18, which is five
            // rows.
            const int yTop = rows.UnitsToPixels(127 - nHigh - rows.GetTop());
            const int yBottom = rows.UnitsToPixels(127 - nLow - rows.GetTop() + 1);
            CRect rc(rcClient.left, yTop, rcClient.right, yBottom);
            memDC.InvertRect(&rc);
        }
    }
    CBrush frame;
    if (frame.CreateSolidBrush(GetSkinColor(kFrame)))
        memDC.FrameRect(&rcClient, &frame);
    memDC.RestoreDC(nSaved);
}

void CPatternKbdView::DrawLevelScale(CDC* pDC, const CRect& rc)
{
    pDC->FillSolidRect(&rc, GetSkinColor(kScaleBack));
    pDC->SetTextColor(GetSkinColor(kScaleText));
    if (CNWControl::GetSmallFont())
        pDC->SelectObject(CNWControl::GetSmallFont());
    if (m_pen.GetSafeHandle())
        pDC->SelectObject(&m_pen);
    TEXTMETRIC tm{};
    pDC->GetTextMetrics(&tm);
    const int a = std::max<int>(1, tm.tmAveCharWidth);
    // The loop relies on used marks being filled from the front, so the first -1 ends the scale.
    for (int i = 0; i < kMarkCount && m_marks[i] >= 0; ++i)
    {
        const int y = m_marks[i];
        if (m_levels[i] < 0.0f)
        {
            // In a column of 80 pixels or less the marks lie too close for text, and only the
            // lines are drawn.
            if (rc.Height() > 80)
            {
                CString text;
                text.Format(u"%.0f", static_cast<double>(m_levels[i]));
                CRect rcText(rc.left + 2, y - 5, rc.left + 3 * a, y + 5);
                pDC->DrawText(text, &rcText, DT_SINGLELINE | DT_VCENTER | DT_NOCLIP);
            }
            pDC->MoveTo(rc.left + 3 * a, y);
            pDC->LineTo(rc.right - 1, y);
        }
        else
        {
            // The 0 dB line has no label and runs across nearly the full width, while the others
            // start to the right of their number.
            pDC->MoveTo(2, y);
            pDC->LineTo(rc.right - 2, y);
        }
    }
}

// Paints the trigger key as a polygon in the outline of its piano key. y0 is the top of the row, h
// the row height less one and W the column width. White keys reach half a row into each
// neighbouring black key's row, to the right of Bp.
void CPatternKbdView::DrawTriggerKey(CDC* pDC, int nNote, int y0, int h, int W)
{
    // Right edge of the part beside the black keys: a width of 56 gives 4 * 50 / 5 - 1 = 39.
    const int Bp = 4 * (W - 6) / 5 - 1;
    std::vector<POINT> pts;
    switch (nNote % 12)
    {
    // C and F have a black key above them but none below, so only their right part rises into the
    // row above.
    case 0:
    case 5:
        pts = {{4, y0 - 2}, {Bp, y0 - 2}, {Bp, y0 - h / 2 - 2}, {W, y0 - h / 2 - 2}, {W, y0 + h}, {4, y0 + h}};
        break;
    // D, G and A lie between two black keys, so the right part extends both up and down.
    case 2:
    case 7:
    case 9:
        pts = {{4, y0 - 2}, {Bp, y0 - 2}, {Bp, y0 - h / 2 - 2}, {W, y0 - h / 2 - 2},
               {W, y0 + h + h / 2}, {Bp, y0 + h + h / 2}, {Bp, y0 + h}, {4, y0 + h}};
        break;
    // E and B have a black key only below, so the right part extends down.
    case 4:
    case 11:
        pts = {{4, y0}, {W, y0}, {W, y0 + h + h / 2}, {Bp, y0 + h + h / 2}, {Bp, y0 + h}, {4, y0 + h}};
        break;
    default:
        pts = {{4, y0}, {Bp, y0}, {Bp, y0 + h}, {4, y0 + h}};
        break;
    }
    CBrush brush;
    if (!brush.CreateSolidBrush(kTrigger))
        return;
    // The old brush is selected back before the local one is destroyed, since GDI does not delete
    // a brush that is still selected.
    CBrush* pOld = pDC->SelectObject(&brush);
    pDC->Polygon(pts.data(), static_cast<int>(pts.size()));
    pDC->SelectObject(pOld);
    if (h > 6)
    {
        // The text box relies on each point list starting at the top left corner and ending at the
        // bottom left one.
        CRect rcText(pts.front().x + 3, pts.front().y + 1, pts.front().x + 9, pts.back().y);
        pDC->DrawText(CString(u"T"), &rcText, DT_SINGLELINE | DT_VCENTER);
    }
}

// Paints the visible rows from the top down, either as a list of names or as piano keys. In the
// piano, white keys are the background with lines and held fills added, and black keys are drawn
// over it as rectangles.
void CPatternKbdView::DrawKeys(CDC* pDC, const CRect& rc, const CRect& rcClip)
{
    CVScrollMgr& rows = m_pEditor->GetVScrollMgr();
    const int H = std::max(1, rows.UnitsToPixels(1));
    const int W = rc.Width();
    const int B = 4 * W / 5;
    pDC->FillSolidRect(&rc, GetSkinColor(kKeysBack));
    CBrush blackBrush;
    CBrush heldBrush;
    CPen heldPen;
    blackBrush.CreateSolidBrush(GetSkinColor(kBlackKey));
    heldBrush.CreateSolidBrush(GetSkinColor(kHeld));
    heldPen.CreatePen(PS_SOLID, 1, GetSkinColor(kHeld));
    if (m_pen.GetSafeHandle())
        pDC->SelectObject(&m_pen);
    if (CNWControl::GetSmallFont())
        pDC->SelectObject(CNWControl::GetSmallFont());
    const bool bNames = !m_noteNames.empty();
    pDC->SetTextColor(bNames ? GetSkinColor(kNameText) : GetSkinColor(kPenColour));
    // The notes held at the track (live input), by note number whatever the channel.
    const std::bitset<128> held = ReadHeldNotes();
    // Kept so that OnUpdate can compare it with the current held notes and skip a repaint that
    // would change nothing.
    m_heldShown = held;
    // The previous pen and brush are put back each time, so the separator lines after a fill use
    // the normal pen again.
    auto fillHeld = [&](const CRect& r) {
        CPen* pOldPen = pDC->SelectObject(&heldPen);
        CBrush* pOldBrush = pDC->SelectObject(&heldBrush);
        pDC->Rectangle(&r);
        pDC->SelectObject(pOldBrush);
        pDC->SelectObject(pOldPen);
    };
    const int nTop = rows.GetTop();
    // Nothing below the clip box needs painting, apart from one extra row whose key may reach up
    // into the visible area.
    const int nLastRow = rows.PixelsToUnits(rcClip.bottom) + 1;
    // Starts one row above the top, because a white key there can extend half a row down into the
    // first visible row.
    for (int r = -1; r <= nLastRow; ++r)
    {
        const int nNote = 127 - nTop - r;
        if (nNote < 0 || nNote > 127)
            continue;
        // T and L are the top and bottom of this row and U is the top of the row above, used by
        // keys that reach up.
        const int T = rows.UnitsToPixels(r);
        const int L = T + H;
        const int U = T - H;
        const bool bTrigger = nNote == m_nTriggerKey;
        // The trigger colour wins: a trigger key that is also held is not painted as held.
        const bool bHeld = held[nNote] && !bTrigger;
        if (bTrigger)
            DrawTriggerKey(pDC, nNote, T, H - 1, W);
        if (bNames)
        {
            if (bHeld)
            {
                pDC->FillSolidRect(CRect(6, T, rc.right, L + 1), GetSkinColor(kHeld));
                // The text colour changes for a held row only and is set back below, before the
                // next row is drawn.
                pDC->SetTextColor(GetSkinColor(kPenColour));
            }
            pDC->MoveTo(6, T);
            pDC->LineTo(rc.right, T);
            auto it = m_noteNames.find(nNote);
            if (it != m_noteNames.end())
            {
                CRect rcText(6, T, rc.right - 3, L);
                pDC->DrawText(it->second, &rcText, DT_RIGHT | DT_SINGLELINE | DT_VCENTER | DT_NOCLIP);
            }
            if (bHeld)
                pDC->SetTextColor(GetSkinColor(kNameText));
            // In the list of names the piano shapes below are skipped, and a note without a name
            // shows just its line.
            continue;
        }
        switch (nNote % 12)
        {
        case 0:
            if (bHeld)
            {
                fillHeld(CRect(1, T - 1, B, L - 1));
                // The right part reaches up into the C sharp row. With H = 10 and T = 100, U is 90
                // and the part runs from 95 to 109.
                fillHeld(CRect(B, U + H / 2, W, L - 1));
            }
            pDC->MoveTo(1, L - 1);
            pDC->LineTo(rc.right, L - 1);
            {
                CRect rcText(6, T - H / 2 - 2, rc.right - 3, L);
                // Only the C keys carry a pitch name in the piano view.
                pDC->DrawText(PitchName(nNote), &rcText, DT_RIGHT | DT_SINGLELINE | DT_VCENTER | DT_NOCLIP);
            }
            break;
        case 2:
        case 7:
        case 9:
            if (bHeld)
            {
                fillHeld(CRect(1, T - 1, B, L));
                // This part covers half of both neighbouring black rows: with H = 10 and T = 100
                // it runs from 95 to 115.
                fillHeld(CRect(B, U + H / 2, W, T + 3 * H / 2));
            }
            break;
        case 4:
        case 11:
            if (bHeld)
            {
                fillHeld(CRect(1, T, B, L + 1));
                fillHeld(CRect(B, T, W, T + 3 * H / 2));
            }
            break;
        case 5:
            // No black key lies between E and F, nor between B and C, so these borders are drawn
            // as full lines at the bottom of F and C.
            pDC->MoveTo(1, L - 1);
            pDC->LineTo(rc.right, L - 1);
            if (bHeld)
            {
                fillHeld(CRect(1, T - 1, B, L - 1));
                fillHeld(CRect(B, U + H / 2, W, L - 1));
            }
            break;
        default:
            break;
        }
        if (IsBlackKey(nNote))
        {
            // To the right of the black key, a line through the middle of its row separates the
            // two white keys that meet there.
            pDC->MoveTo(B, T + H / 2 - 1);
            pDC->LineTo(rc.right, T + H / 2 - 1);
            // The trigger polygon has already been painted for this row, and the black rectangle
            // would cover it.
            if (!bTrigger)
            {
                CBrush* pOldBrush = pDC->SelectObject(bHeld ? &heldBrush : &blackBrush);
                pDC->Rectangle(CRect(1, T, B, L - 1));
                pDC->SelectObject(pOldBrush);
            }
        }
    }
}

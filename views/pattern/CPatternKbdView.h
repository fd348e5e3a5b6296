#pragma once

// CPatternKbdView: the column left of the pattern editor's note grid. For MIDI and step
// patterns it shows one row per MIDI note (127 at the top) as a piano keyboard, or as the note
// names the track's instrument gives (a drum map); its rows follow the grid's row scrolling.
// A press plays the note under the mouse at the edited pattern's track (louder to the right) and
// selects the pattern's notes of that key; a drag plays each note in turn and selects the keys
// between. For groove-clip and audio patterns it shows a level scale per channel (two at most).
// Drops on it go to the note grid.
// Ownership: made by the editor's splitter through dynamic creation; deletes itself with its
// window; the editor window is borrowed (its parent's parent).
// Threads: [ui].

#include "CGdiObject.h"
#include "COleDropTarget.h"
#include "CView.h"

#include <bitset>
#include <map>
#include <vector>

class CMidiDoc;
class CPattern;
class CPatternEditorSplitter;
class CTrack;
struct INivoNameList;

class CPatternKbdView : public CView
{
    DECLARE_DYNCREATE(CPatternKbdView)
public:
    static constexpr int kMarkCount = 10;
    // The width in characters to which note names are shortened.
    static constexpr int kNameWidth = 11;
    // The longest note name an instrument gives, in bytes.
    static constexpr int kNameBytes = 64;
    // The timer's repaint runs at most once per this many ms.
    static constexpr DWORD kRepaintInterval = 50;
    static constexpr UINT kIdsNoPosition = 16728;

    CPatternKbdView();
    ~CPatternKbdView() override;

    // [ui] Reads the note names of the edited pattern's track's first instrument (bank and patch
    // -1) into the map, shortened to 11 characters; the map stays empty (the piano shows) when
    // the instrument names nothing, only blanks, or throws.
    void RefreshNoteNames();
    // [ui] may block (the instrument's list). Reads a note-name list into the map: S_OK when it
    // holds a name that is neither empty nor a single space, else S_FALSE and an empty map.
    static HRESULT ReadNoteNames(INivoNameList* pList, std::map<LONG, CString>* pNames);
    const std::map<LONG, CString>& GetNoteNames() const { return m_noteNames; }
    // [ui] The names given as a list read from an instrument would give them (the next refresh
    // reads the instrument again); the column repaints.
    void SetNoteNames(std::map<LONG, CString> names);
    // [ui] 1 when the screen point is inside the column (the rows scroll by one per notch, a
    // forward turn showing higher notes), else 0.
    int HandleMouseWheel(UINT nFlags, short zDelta, CPoint ptScreen);
    // [ui] E_POINTER for a null vector; else appends the ten mark positions (-1: none).
    HRESULT GetLevelMarks(std::vector<int>* pMarks);
    // [ui] The marks laid out for the channel count: two at most; 0 leaves every mark at -1.
    void LayoutLevelMarks(int nChannels);
    // [ui] The note of the row at a client point (-1 without the editor window), 0..127.
    int NoteAtPoint(CPoint point);
    // [ui] The preview velocity from a client x: 16 at the left edge to 117 at the right.
    int VelocityAtPoint(CPoint point);
    // [ui] Selects exactly the active pattern's notes with keys between a and b (either order);
    // other events keep their flag. E_UNEXPECTED without a model; 1 without an active pattern.
    HRESULT SelectNotesInRange(int a, int b);
    // [ui] The active instance's transpose in semitones (0 without one).
    int GetPreviewTranspose();
    static int TransposeNote(int nNote, int nTranspose);

    // State a test reads. [ui]
    int GetPressNote() const { return m_nPressNote; }
    int GetCurrentNote() const { return m_nCurrentNote; }
    CPatternEditorSplitter* GetEditorWindow() const { return m_pEditor; }

    // CView.
    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    void OnDraw(CDC* pDC) override;
    DROPEFFECT OnDragEnter(COleDataObject* pData, DWORD dwKeyState, CPoint point) override;
    DROPEFFECT OnDragOver(COleDataObject* pData, DWORD dwKeyState, CPoint point) override;
    BOOL OnDrop(COleDataObject* pData, DROPEFFECT dropEffect, CPoint point) override;

protected:
    CMidiDoc* GetModel() const;
    CPattern* GetActivePattern() const;
    CTrack* GetEditTrack() const;
    // [ui] Lays the marks out for the active pattern's channels (groove clip or audio).
    void LayoutLevelScale();
    void ReadTriggerKey();
    void PlayNote(int nNote, int nVelocity);
    void DrawLevelScale(CDC* pDC, const CRect& rcClient);
    void DrawKeys(CDC* pDC, const CRect& rcClient, const CRect& rcClip);
    void DrawTriggerKey(CDC* pDC, int nNote, int y0, int h, int W);

    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnContextMenu(CWnd*, CPoint) {}
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    afx_msg void OnKillFocus(CWnd* pNewWnd);
    DECLARE_MESSAGE_MAP()

    float m_levels[kMarkCount];
    int m_marks[kMarkCount];
    CPatternEditorSplitter* m_pEditor = nullptr;  // borrowed
    COleDropTarget m_dropTarget;
    BOOL m_bDropTargetRegistered = FALSE;
    BOOL m_bLinked = FALSE;
    int m_nPressNote = -1;
    int m_nCurrentNote = -1;
    int m_nTranspose = 0;
    int m_nTriggerKey = -1;
    CPen m_pen;
    std::map<LONG, CString> m_noteNames;
    DWORD m_dwLastRepaint = 0;
    // The notes held at the track as the last paint drew them; the tick repaints only when the
    // held notes differ.
    std::bitset<128> m_heldShown;
    // The notes held at the track (live input), by note number whatever the channel.
    std::bitset<128> ReadHeldNotes();
};

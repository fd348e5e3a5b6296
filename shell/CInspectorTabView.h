#pragma once

// CInspectorTabView: the header strip of the tabbed inspector: two tabs ("Editor",
// "Loops/Ptns") choosing the page shown below, the bar's size and float/dock buttons at the
// right and, when the V2EE setting is on, a button that lets the computer keyboard play the
// active track: while it is lit, the keys of the lower two letter rows play notes from middle C
// up (the number row and the upper letter row an octave higher), the up and down arrows move
// the octave, and every key but the space bar is taken from the editor. The notes go straight
// to the track's instrument, transposed by the track once, and to the MIDI recorder while it
// records; held notes are released when the octave moves or the strip loses the focus. Over its
// empty parts the user drags the docked bar's height; a double click there toggles the bar's
// size (docked) or docks it again (floating). The selected tab is saved with the bar's chunk
// (class 0x6024, version 0: one word).
// Ownership: made by the tab frame through dynamic creation; deletes itself with its window;
// owns its controls; the listener and the bar are borrowed.
// Threads: [ui].

#include "AfxWin.h"
#include "CJovPersistObject.h"
#include "CNWWindowHost.h"
#include "CTiler.h"
#include "PersistClassIds.h"

#include <memory>
#include <set>
#include <vector>

class CNWMultiBtn;
class CTabInspectorBar;
class IInspectorTabNotify;

class CInspectorTabView : public CNWWindowHost<CView, FALSE>
{
    DECLARE_DYNCREATE(CInspectorTabView)
public:
    enum
    {
        kTabCount = 2,
        kLeftStrip = 8,  // the strip at the left edge in the panel colour; the first tab's x
        kKeyboardGap = 8
    };

    CInspectorTabView();
    ~CInspectorTabView() override;

    void SetListener(IInspectorTabNotify* pListener) { m_pListener = pListener; }
    // [ui] A tab outside 0..1 is ignored; otherwise it becomes the selected tab, its button
    // alone is lit and the controls are redrawn. The listener is not told.
    void SelectTab(int nTab);
    int GetSelectedTab() const { return m_nSelectedTab; }
    // [ui] The dock button reads "Dock" while the bar floats, "Float" while it is docked.
    void SetDockText(BOOL bFloating);
    // [ui] The size button shows while the bar is docked and the tabs end left of it; it is lit
    // while the bar is in its toggled (collapsed) size.
    void UpdateSizeButton();

    CNWMultiBtn* GetTabButton(int nTab) const;
    CNWMultiBtn* GetSizeButton() const { return m_pSizeButton.get(); }
    CNWMultiBtn* GetDockButton() const { return m_pDockButton.get(); }
    // Null while keyboard input is off (the V2EE setting).
    CNWMultiBtn* GetKeyboardButton() const { return m_pKeyboardButton.get(); }

    // The computer keyboard: the note a key's scan code plays before the octave and the
    // track's transposition (-1: none), the octave offset (-60..36 in steps of 12) and the notes
    // sounding.
    static int NoteForScanCode(UINT nScanCode);
    int GetOctaveOffset() const { return m_nOctaveOffset; }
    std::set<int> GetHeldNotes() const;
    // [ui] A note-off for every held note, each to the track and on the channel it started on
    // (and to the recorder while it records); a note whose track is gone is dropped. The held
    // notes are emptied.
    void ReleaseHeldNotes();
    // [ui] A key message while the keyboard button is lit: TRUE when taken (every key down and
    // up but the space bar's), FALSE when it takes the view's normal path.
    BOOL HandleComputerKey(const MSG& msg);

    // The selected tab in the bar's chunk.
    class CPersist : public CJovPersistObject
    {
    public:
        explicit CPersist(CInspectorTabView* pView) : CJovPersistObject(0, PersistClassId::InspectorTabView), m_pView(pView)
        {
        }
        HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override;

    private:
        CInspectorTabView* m_pView;
    };
    CJovPersistObject* GetPersist() { return &m_persist; }

    // The view.
    void OnDraw(CDC* pDC) override;
    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // The site.
    void LayoutControls() override;
    int GetHostState() override { return 0; }
    int GetIndex() override { return -1; }
    BOOL EditControlValue(CNWControl*, UINT, int*) override { return FALSE; }
    void OnControlClicked(CNWControl* pControl, UINT nFlags) override;
    void OnControlLayout(CNWControl* pControl) override;

protected:
    // The bar the view sits in (through its frame), or null.
    CTabInspectorBar* GetBar() const;
    // Over no control: the bar's height follows the pointer while docked.
    BOOL CanDragHeight(CPoint point);

    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    afx_msg void OnCaptureChanged(CWnd* pWnd);
    afx_msg void OnKillFocus(CWnd* pNewWnd);
    afx_msg LRESULT OnMouseLeaveMessage(WPARAM wParam, LPARAM lParam);
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    DECLARE_MESSAGE_MAP()

    CPersist m_persist{this};
    IInspectorTabNotify* m_pListener = nullptr;
    std::unique_ptr<CNWMultiBtn> m_pTabButtons[kTabCount];
    int m_nSelectedTab = 0;
    std::unique_ptr<CNWMultiBtn> m_pSizeButton;
    std::unique_ptr<CNWMultiBtn> m_pDockButton;
    std::unique_ptr<CNWMultiBtn> m_pKeyboardButton;
    BOOL m_bKeyboardEnabled = FALSE;
    CTiler m_tiler;
    // Resizing the docked bar from the strip.
    BOOL m_bDragging = FALSE;
    CPoint m_ptPress;
    int m_nPressHeight = 0;
    int m_nLastOffset = 0;
    CFont m_font;
    // The computer keyboard: each note sounding remembers the key that started it and where it
    // went, so that it ends there even when the active track or its channel changed meanwhile.
    struct CHeldNote
    {
        UINT nScan;
        short nTrackId;
        int nChannel;
        int nNote;
    };
    int m_nOctaveOffset = 0;
    std::vector<CHeldNote> m_heldNotes;
};

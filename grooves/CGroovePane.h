#pragma once

#include "CGrooveTriggerQueue.h"
#include "CJovPersistObject.h"
#include "CString.h"
#include "IGroovePane.h"
#include "IGrooveMatrixListener.h"
#include "Win32.h"
#include "WinMessages.h"

#include <atomic>
#include <vector>

class CGroovePaneGrooveNames;
class CGroovePaneInstancesParams;
class CGroovePaneGroovesParams;
class CGroovePaneRecorder;
class CMvCommand;
class CPatternInstanceGroove;
class CTrack;

// CGroovePane: the program-wide groove-matrix model: the groove (column) names, the current
// groove, the column width, the trigger mode and quantize grid with the rule that turns a
// request into a start or stop time, the starting and stopping of cells and whole grooves, the
// switch of a track's play source, the record arm and its recorder, the trigger queue through
// which the cells report their starts and stops, and the matrix's settings stored in the
// project (class 0x6028's names inside class 0x6027, versions 0 to 3).
// Ownership: one per program, made by GetGroovePane and deleted by ReleaseGroovePane; owns its
// names list and its recorder (both made with it). The bound document and the listener are
// borrowed. It calls no view: the groove views subscribe through IGrooveMatrixListener, and the
// main window is only posted to (through the core's shell hooks).
// Threads: [ui], except SnapTriggerTime and QueueTrigger ([audio], from the cells' advance) and
// PostTriggerCell and PostToggleGroove ([any]: a remote-control value on the MIDI input thread
// only queues its trigger; the UI thread runs it, since the walk of the cell lists must not meet
// the UI's edits).
// Locks: none. The document, the listener, the trigger grid and snap switch and the trigger
// mode are atomics, so the render and MIDI threads read them without waiting; DetachDocument
// and SetListener(null) clear them before what they point at goes.
class CGroovePane final : public IGroovePane, public CJovPersistObject
{
public:
    static constexpr WORD kClassId = 0x6027;
    static constexpr WORD kCurrentVersion = 3;
    static constexpr int kDefaultGrooveCount = 64;
    static constexpr int kDefaultCellWidth = 73;
    // Posted to the main window (WM_APP + 7) to refresh every view with the hint in wParam.
    static constexpr UINT kMsgUpdateViews = WM_APP + 7;
    static constexpr UINT kCmdRecord = 32851;

    CGroovePane();
    ~CGroovePane() override;
    CGroovePane(const CGroovePane&) = delete;
    CGroovePane& operator=(const CGroovePane&) = delete;

    // IGroovePane: the focus groove (where pastes begin) and the groove count.
    int GetCurrentGroove() override;
    int GetGrooveCount(BOOL bWithDefault) override;
    // [ui] Binds the document and makes its two remote-control parameter sets anew (64 groove
    // parameters for a new project, no cell parameter). S_OK, E_OUTOFMEMORY.
    HRESULT AttachDocument(CMidiDoc* pDoc) override;
    // [ui] Unbinds the document (first, so no render window snaps against it), empties the
    // trigger queue and the names, deletes the parameter sets; the width, grid, arm, current
    // groove and scroll stay. S_OK.
    HRESULT DetachDocument() override;
    // [any] never blocks. The bound document (borrowed), or null.
    CMidiDoc* GetDocument() override { return m_pDocument.load(std::memory_order_acquire); }
    IPersistStreamInit* GetPersist() override { return AsPersistStreamInit(); }

    // IJovPersist: versions 0 (groove, scroll, grid, names), 1 (cell keys and the cell
    // parameters), 2 (the groove parameters), 3 (cell width).
    HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override;
    HRESULT LoadVersion(DWORD dwTag, IStream* pStm, ULONGLONG cbSize) override;

    // --- grooves (columns) ---
    // [ui] The name at the index; empty at or past the end.
    CString GetGrooveName(int nIndex);
    BOOL HasGrooveName(int nIndex);
    // [ui] Appends a name without undo.
    void AppendGrooveName(const CString& name);
    CGroovePaneGrooveNames* GetGrooveNames() { return m_pNames; }

    // --- column edits (CGroovePane_Columns.cpp) ---
    // [ui] may block. With bOpen and no pCommand each opens its own command and submits it on
    // success or cancels it on failure; a given command (borrowed) is only added to; with
    // neither the change has no undo. E_FAIL for an index outside the names (RenameGroove,
    // InsertGrooveName, RemoveGrooveName) or a groove at or past GetGrooveCount(1) (SwapGrooves).
    HRESULT RenameGroove(int nIndex, const CString& name, BOOL bOpen, CMvCommand* pCommand);
    HRESULT InsertGrooveName(int nIndex, const CString& name, BOOL bOpen, CMvCommand* pCommand);
    HRESULT RemoveGrooveName(int nIndex, BOOL bOpen, CMvCommand* pCommand);
    // Exchanges the first cells of the two grooves on every unfrozen track.
    HRESULT SwapGrooves(int a, int b, BOOL bOpen, CMvCommand* pCommand);
    // An empty groove before the index, the cells at or right of it one groove right.
    HRESULT InsertGroove(int nIndex, BOOL bOpen, CMvCommand* pCommand);
    // The groove's name and cells go; the cells right of it move one groove left.
    HRESULT RemoveGroove(int nIndex, BOOL bOpen, CMvCommand* pCommand);
    HRESULT ShiftCellsRight(int nIndex, BOOL bOpen, CMvCommand* pCommand);
    HRESULT ShiftCellsLeft(int nIndex, BOOL bOpen, CMvCommand* pCommand);
    // The header's drag of a groove column: the groove's name and cells move together before the
    // groove nBefore (0..count; the count, or a drop on the last groove, moves it to the end), in
    // one command "Reorder Grooves". E_FAIL for a groove or position outside the grooves.
    HRESULT MoveGroove(int nFrom, int nBefore);
    // Deletes every cell of the groove in one command "Clear Groove %d": 1 when done, else 0.
    int ClearGroove(int nIndex);

    // --- columns and the views ---
    // [ui] The listener has the old and the new current groove repainted.
    void SetCurrentGroove(int nGroove);
    // [ui] The first visible groove, a setting of the project the groove views' column scroll
    // (views/mixer's CGrooveColumns) reads and writes.
    int GetFirstVisibleGroove() const { return m_nFirstVisibleGroove; }
    void SetFirstVisibleGroove(int nGroove) { m_nFirstVisibleGroove = nGroove < 0 ? 0 : nGroove; }
    int GetCellWidth() const { return m_nCellWidth; }
    // [ui] Nothing when unchanged; else the listener lays the columns out again.
    void SetCellWidth(int nPixels);
    // [ui] The groove views' listener (borrowed), or null. The views' column state installs it
    // when the first groove view is made (GetGrooveColumns) and removes it at exit
    // (ReleaseGrooveColumns). Trigger times snap only while it is installed.
    void SetListener(IGrooveMatrixListener* pListener) { m_pListener.store(pListener, std::memory_order_release); }
    IGrooveMatrixListener* GetListener() const { return m_pListener.load(std::memory_order_acquire); }
    // [any] never blocks. Posts WM_APP+7 (hint 0x10) to the main window.
    void PostViewUpdate();
    // [ui] The listener repaints the cells that wait to start or to stop (they blink).
    void RedrawPendingCells();
    // [ui] Nonzero when a document is bound and some unfrozen track has a cell.
    BOOL IsMatrixInUse();

    // --- the trigger grid and mode ---
    LONG GetTriggerGrid() const { return m_lTriggerGrid.load(std::memory_order_relaxed); }
    // [ui] Sets the grid kind (0 for a kind outside the table) and turns snapping on.
    void SetTriggerGrid(LONG lKind);
    BOOL IsTriggerSnapOn() const { return m_bTriggerSnapOn.load(std::memory_order_relaxed); }
    void SetTriggerSnapOn(BOOL bOn) { m_bTriggerSnapOn.store(bOn ? TRUE : FALSE, std::memory_order_relaxed); }
    // 1 Play/Stop (a click on a triggered cell stops it), 0 Play/Retrigger.
    int GetTriggerMode() const { return m_nTriggerMode.load(std::memory_order_relaxed); }
    void SetTriggerMode(int nMode) { m_nTriggerMode.store(nMode ? 1 : 0, std::memory_order_relaxed); }

    // --- triggering (CGroovePane_Triggers.cpp) ---
    // [any] never blocks, never allocates. A trigger from another thread (remote control on the
    // MIDI input thread, the engine's timer): the request is queued and the main window woken
    // (a tick hint posted); the UI thread runs it at its next tick (RunRemoteTriggers) against
    // the cells as they are then, so it never meets a cell the UI is deleting. A full queue
    // drops the request (counted). PostTriggerCell names the cell by its instance id;
    // PostToggleGroove is ToggleGroove's click on a whole groove.
    void PostTriggerCell(DWORD dwInstanceId, BOOL bFlip, BOOL bSelection, BOOL bKeepArrangement);
    void PostToggleGroove(int nGroove, BOOL bKeepOthers, BOOL bKeepArrangement);
    // [ui] Runs the queued remote triggers in their order; a cell gone meanwhile is skipped.
    // The number of requests run.
    int RunRemoteTriggers();
    // [ui] The remote requests dropped because the queue was full, since the last call.
    LONG TakeDroppedRemoteTriggers() { return m_remote.TakeDropped(); }
    // [ui] The click on one cell. The UI thread only: the walk of the tracks' cell lists meets
    // the UI's own edits (other threads use PostTriggerCell).
    void TriggerCell(CPatternInstanceGroove* pCell, int nRow, int nGroove, BOOL bFlip, BOOL bSelection,
                     BOOL bKeepArrangement);
    // [ui] The click on a groove: 1 when it was started and a cell took it (other threads use
    // PostToggleGroove).
    int ToggleGroove(int nGroove, BOOL bKeepOthers, int nExtra, BOOL bKeepArrangement, BOOL bStopAtGrid);
    // [ui] Requests the start (bOn) or the stop of every cell of a groove.
    void SetGrooveTrigger(int nGroove, BOOL bOn, BOOL bKeepOthers, int nExtra, BOOL bKeepArrangement,
                          BOOL bStopAtGrid);
    // [ui] Starts the selected cells (their tracks play the matrix), stops the rest at the grid.
    HRESULT TriggerSelectedCells(BOOL bOn);
    // [ui] Every cell of every unfrozen track stops at the start of the next render window.
    void ResetAllCells();
    // [ui][midi-in] The request of the groove's first requested cell (0 when none); pbAgree: see
    // the cell grid.
    int GetGrooveTriggerState(int nGroove, BOOL* pbAgree);
    // [audio] never blocks. The start or stop time of a request made at the tick.
    LONG SnapTriggerTime(LONG lTicks);
    // [any] never blocks, never allocates. Queues a start (1) or stop (0) record of a cell.
    void QueueTrigger(const GrooveTriggerRecord& record);
    // [ui] Takes the due records off the queue; the listener repaints their cells.
    void ProcessTriggerQueue();
    // [ui] The records taken off the queue and not yet due (oldest first).
    const std::vector<GrooveTriggerRecord>& GetPendingTriggers() const { return m_pending; }
    // [ui][midi-in] A cell is asked to start: record when armed, else play.
    void EnsureTransportRunning();
    // [ui] Row and groove of the cell with the instance id (-1 each when not found).
    void LocateCell(DWORD dwInstanceId, int* pnRow, int* pnGroove, CTrack** ppTrack);
    // [ui] The cell at (row, groove), or null.
    CPatternInstanceGroove* GetCell(const int* pnRow, const int* pnGroove);
    // [ui][midi-in] Sets the track's play source to 2 (keep the arrangement) or 1; posts the
    // view update when bRefresh is set. Also the track's own call for a cell it gains active.
    void SetTrackMode(CTrack* pTrack, BOOL bKeepArrangement, BOOL bRefresh) override;
    // [ui] Keyboard navigation of the cell grid: the next (or previous) track in index order,
    // wrapping, that has a cell (null when none but the row's has one); the track's cell nearest
    // to the groove; the next cell right (or left) of the groove, wrapping to the first (last).
    CTrack* FindNextTrackWithCells(int nRow, BOOL bForward);
    CPatternInstanceGroove* FindNearestCell(CTrack* pTrack, int nGroove);
    CPatternInstanceGroove* FindCellInDirection(CTrack* pTrack, int nGroove, BOOL bRight);
    // [ui] Every track's play source (frozen ones too): 0, or 2 / 1.
    void SetAllPlaySources(BOOL bUseMatrix, BOOL bAlsoArrangement);
    // [ui] Nonzero when an unfrozen track plays the matrix; *pbAllArrangement 1 when none does.
    int GetPlaySourceState(BOOL* pbAllArrangement);

    // --- record arm and recorder ---
    BOOL IsRecordArmed() const { return m_bRecordArm.load(std::memory_order_relaxed); }
    // [ui] may block. Disarming while a pass runs ends it at the play position; arming while the
    // MIDI recorder records begins a pass at once.
    void SetRecordArm(BOOL bArm);
    // [any] never blocks. The recorder, made with the model.
    CGroovePaneRecorder* GetRecorder() { return m_pRecorder; }
    void DeleteRecorder();

    // --- remote control ---
    // [ui] The two parameter sets, made by AttachDocument and deleted by DetachDocument (null
    // while no document is bound).
    CGroovePaneGroovesParams* GetGrooveParams();
    CGroovePaneInstancesParams* GetCellParams();
    // IGroovePane: the sets as the document lists them for remote control.
    CControlParamSet* GetRemoteControlSet(int nIndex) override;
    // [ui] may block. A track removed the cell: the cell parameter's remote-control binding is
    // taken out of the MIDI input (the parameter keeps its place), unless the cell is moving to
    // another track under CKeepCellBindings.
    void OnCellRemoved(DWORD dwInstanceId);
    // [ui] While it lives, the cells with these ids leave their tracks only to arrive in
    // others (a move between tracks): their bindings stay.
    class CKeepCellBindings
    {
    public:
        CKeepCellBindings(CGroovePane* pPane, std::vector<DWORD> ids);
        ~CKeepCellBindings();
        CKeepCellBindings(const CKeepCellBindings&) = delete;
        CKeepCellBindings& operator=(const CKeepCellBindings&) = delete;

    private:
        CGroovePane* m_pPane;
    };

private:
    // The column edits' cell moves, inside a command (or none).
    HRESULT SwapCells(int a, int b, CMvCommand* pCommand);
    HRESULT MoveCells(int nIndex, BOOL bRight, CMvCommand* pCommand);
    // The cells of the row's track in the groove (first in list order), or null.
    static CPatternInstanceGroove* FirstCellInGroove(CTrack* pTrack, int nGroove);
    void ResetSettings();
    // [ui] The listener, when one is installed, is told of the change.
    template <typename F>
    void Notify(F fn)
    {
        if (IGrooveMatrixListener* pListener = GetListener())
            fn(pListener);
    }

    CGroovePaneGrooveNames* m_pNames = nullptr;     // owned
    CGroovePaneRecorder* m_pRecorder = nullptr;     // owned
    int m_nCurrentGroove = 0;
    int m_nCellWidth = kDefaultCellWidth;
    int m_nFirstVisibleGroove = 0;                  // ui only
    std::atomic<LONG> m_lTriggerGrid{0};            // atomic; a kind of the snap-grid table
    std::atomic<BOOL> m_bTriggerSnapOn{TRUE};       // atomic
    std::atomic<int> m_nTriggerMode{1};             // atomic
    std::atomic<BOOL> m_bRecordArm{FALSE};          // atomic
    std::atomic<CMidiDoc*> m_pDocument{nullptr};    // atomic; borrowed
    std::atomic<IGrooveMatrixListener*> m_pListener{nullptr};  // atomic; borrowed
    CGrooveTriggerQueue m_queue;
    CGrooveTriggerQueue m_remote;                   // other threads' triggers for the UI thread
    std::vector<GrooveTriggerRecord> m_pending;     // ui only; reserved to the queue's capacity
    std::vector<DWORD> m_keptBindings;              // ui only; cells moving between tracks
    void DeleteParamSets();
    HRESULT PersistCellParams(CPersistArchive* pArchive);

    CGroovePaneGroovesParams* m_pGrooveParams = nullptr;   // owned while a document is bound
    CGroovePaneInstancesParams* m_pCellParams = nullptr;   // owned while a document is bound
    ULONGLONG m_cbLoadingVersion = 0;               // the size of the version being loaded
};

// [any] never blocks after the first call, which the program's start-up makes on the UI thread
// (InstallProgramServices). The program-wide model: the first call creates it, installs it for
// the clipboard and the project model (CClipboard::SetGroovePane, SetGrooveMatrix, the recorder
// with SetGroovePaneRecorder) and installs the cells' calls into it (PatternInstanceHooks: the
// render thread's SnapTriggerTime and QueueTrigger, the transport's start, the recorder's
// calls, a cell's removal); every later call returns the same object.
CGroovePane* GetGroovePane();
// [any] never blocks. The program-wide model when it exists, else null (makes none).
CGroovePane* FindGroovePane();
// [ui] At exit (RemoveProgramServices, after the views' listener went): removes the installed
// calls, deletes the model and clears the global pointer.
void ReleaseGroovePane();
// [ui] The cell width of the global model.
int GetGrooveCellWidth();

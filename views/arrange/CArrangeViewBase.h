#pragma once

// CArrangeViewBase: the common base of the arrangement's two lane views (the track lanes and the
// bus lanes): one lane per container over the shared musical time axis, pattern instances as
// strips. It owns what both views share: the lane geometry and the tick/lane <-> pixel mapping
// (through the main frame's scroll managers, reached through the view host), the mouse tools and
// their routing, the tool-view operations (selection, trimming, copy-drag, moving), the OLE drag
// and drop of instances, the keyboard edit commands it gives a meaning to and the drawing.
// Every gesture that changes the project is one undoable command; a drag previews its move in
// the model without undo and takes the preview back before performing it as the command.
// With the main frame's automation display on, a lane taller than its strip shows its
// container's automation envelope, which the automation tool paints through the view's
// CAutomationToolHandler role; parameter events are hit, selected and moved like clips.
// While the MIDI recorder records into the arrangement, a lane whose container it records
// automation for also shows the values it holds and has not merged yet, over its own envelope.
// Ownership: made by the splitter through dynamic creation; deletes itself with its window. It
// owns its tools, its drop target and at most one open move or drag command at a time; the
// managers, the snapper and the document are borrowed.
// Threads: [ui]. The MIDI recorder's values are copied under the recorder's lock; the groove
// matrix recorder's snapshot is read only with its guard taken, never waiting for it.

#include "CArrangeFramePane.h"
#include "CAutomationToolHandler.h"
#include "CEditContextTarget.h"
#include "CHatchOverlay.h"
#include "CImageList.h"
#include "CMidiDoc.h"
#include "CNivoEvent.h"
#include "COleDropTarget.h"
#include "CPatternInstance.h"
#include "CToolView.h"
#include "CView.h"
#include "CWaveformOutline.h"

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class CAutomationTool;
class CCommand;
class CControlParamSet;
struct INivoChain;
struct INivoNameList;
class CCropTool;
class CLassoTool;
class CMidiDoc;
class CMvCommand;
class CPattern;
class CPatternDragData;
class CSelectionTool;
class CSnapper;
class CTrack;
class CUndoTrackEditMultiStep;
class CVScrollMgr;
template <class T> class CHScrollZoomMgr;
class IZoomTime;

// The hints of the document updates the lanes react to.
namespace ArrangeHints
{
    constexpr LPARAM kLayout = 0x89;
    constexpr LPARAM kRepaint = 0x166;
    constexpr LPARAM kSelection = 0x100;
    constexpr LPARAM kActiveContainer = 0x20;
    constexpr LPARAM kTick = 0x800;
    constexpr LPARAM kWaveformPictures = 0x20000;
}

class CArrangeViewBase : public CView,
                         public CToolView,
                         public CEditContextTarget,
                         public CAutomationToolHandler,
                         public CArrangeFramePane
{
    DECLARE_DYNAMIC(CArrangeViewBase)
public:
    // The instance strip: 2 pixels below the lane top, 33 pixels high at every row zoom.
    static constexpr int kStripTop = 2;
    static constexpr int kStripBottom = 35;
    static constexpr int kStripLaneHeight = 36;
    // The shortest instance a trim leaves.
    static constexpr LONG kMinTrimLength = 100;
    // The shortest horizontal range in ticks.
    static constexpr LONG kMinContentLength = 61440;
    static constexpr UINT_PTR kHoverTimerId = 77;
    static constexpr UINT kHoverTimerPeriod = 100;

    CArrangeViewBase();
    ~CArrangeViewBase() override;

    // [ui] The lanes' automation display on or off: enables or disables the automation tool.
    void ShowAutomation(BOOL bOn);
    BOOL IsShowingAutomation() const { return m_bShowAutomation; }

    // [ui] The wheel at a screen point: 0 when the point is outside the client area; else 1
    // (one notch of 120 scrolls one lane, nothing while a tool holds the capture).
    int HandleMouseWheel(UINT nFlags, short zDelta, CPoint ptScreen);

    // The project model, the main frame's managers and snapper; null without them.
    CMidiDoc* GetModel() const;
    CHScrollZoomMgr<LONG>* GetHScrollMgr() const;
    CSnapper* GetSnapper() const;
    BOOL HasFrame() const { return GetHScrollMgr() != nullptr; }

    // The time mapping: px(u) and ticks(w) of the horizontal manager; the client x of a time.
    LONG TicksToPixels(LONG lTicks) const;
    LONG PixelsToTicks(LONG lPixels) const;
    LONG GetScrollPos() const;
    int TimeToClientX(LONG lTime) const { return static_cast<int>(TicksToPixels(lTime - GetScrollPos())); }
    LONG ClientXToTime(int x) const { return GetScrollPos() + PixelsToTicks(x); }
    int GetTopLane();
    int GetLaneHeight();
    // The lane under a client y (top lane plus whole lanes; may lie outside the lanes).
    int LaneAtY(int y);

    // [ui] The lane's full rectangle; the strip of an instance at a lane offset from the top.
    CRect GetLaneRect(int nLane);
    CRect GetInstanceRect(const CPatternInstance& instance, int nLaneOffset);
    // [ui] The horizontal range: 1.5 x the latest of the project end, the loop and the now time,
    // at least 61440 ticks, in 64 bits clamped to the largest tick.
    LONG GetContentLength();
    static LONG ContentLengthFor(LONGLONG llLatest);

    // The view's own operations, in slot order (the derived lane views implement the pure ones).
    virtual void DrawContents(CDC* pDC, const CRect& rcClip);
    virtual void DrawOverlay(CDC* pDC);
    virtual HRESULT NudgeSelection(int* pnTime, int* pnLanes, BOOL bCommand, BOOL bSnap, LONG* plAnchor, int* pnTop);
    virtual HRESULT BeginDragDrop(int* pnTime, int* pnLanes, BOOL bIgnored);
    virtual LONG GetGridTicksAt(LONG lTime);
    virtual void GetAutomationRect(CRect* pRect, int nLane) = 0;
    virtual int GetLaneCount() { return 0; }
    virtual int GetScrollRowCount() = 0;
    virtual void DrawLanes(CDC*) {}
    virtual short GetLaneContainerId(int) { return -1; }
    virtual int GetContainerLane(short nId) = 0;
    virtual HRESULT CollectSelectedAutomation(std::vector<CMidiDoc::CSelectedAutomation>* pList) = 0;
    // The container of the lane under the point (-1 for none).
    virtual short GetContainerIdAtPoint(CPoint pt);
    virtual CPatternInstance* GetInstanceAtPoint(CPoint pt) = 0;
    // The automation of the lane under the point (the tolerance is not used by the lanes).
    virtual CPattern* GetAutomationAtPoint(CPoint pt, int nTolerance);
    // The automation pattern of the lane's container, with the container's id; null for a lane
    // without a container or automation.
    virtual CPattern* GetLaneAutomation(int nLane, short* pnContainerId);
    virtual HRESULT CollectInstancesAtPoint(CPoint, UINT, std::vector<CPatternInstance*>*) { return E_UNEXPECTED; }
    virtual BOOL IsAutomationShown(int nLane) = 0;
    // Whether the lane's automation envelope is drawn and hit: where the lanes show their
    // automation areas. The bus lanes are automation areas whole, with no strip above them.
    virtual BOOL HasAutomationArea(int nLane) { return IsAutomationShown(nLane); }
    virtual HRESULT MoveSelection(int* pnTime, int* pnLanes, BOOL bCommand, BOOL bSnap, LONG* plAnchor, int* pnTop);
    virtual CVScrollMgr* GetRowScrollManager();
    virtual BOOL CanDropOnContainer(short) { return FALSE; }
    virtual BOOL IsMoveBlocked(int nTime, int nLanes);

    // The kind of paste target the lanes are for the clipboard (CClipboard::EKind).
    virtual int GetClipboardKind() const = 0;

    // [ui] The track (lane) of a selected entry; null when it is missing.
    CTrack* TrackAtLane(int nLane);

    // [ui] The drag state back to rest: drop kind external, no offsets, no drag flags.
    void ResetDragState();
    // [ui] The cancel-mode handling: a crop in progress is rolled back, the holding tool
    // cancelled, and an open move or drag command of a drag in progress cancelled.
    void CancelMode();
    // [ui] The external drop: the payload's patterns inserted at the pointer (no undo), placed
    // as the pointer moves, and made one command at the drop.
    // The smallest and largest row (position) the payload's items carry.
    static void ItemRowRange(const CPatternDragData* pPayload, LONG* plFirst, LONG* plLast);
    // [ui] The lane step of a placement of an external drag, with the pointer over lane d (-1:
    // no track) and the track there; takes the last lane on when the step holds.
    int ExternalLaneStep(CPatternDragData* pPayload, int d, CTrack* pUnder);
    HRESULT InsertExternalDrop(CPatternDragData* pPayload, CPoint point);
    void PlaceExternalDrop(CPoint point);
    DROPEFFECT DropExternal(CPatternDragData* pPayload);
    // [ui] The drop of the ghost: a new track after the last lane, named after the ghost, added
    // as a step of the command, with the ghost put on it (no undo step yet).
    HRESULT AddGhostTrack(CMidiDoc* pModel, CMvCommand* pCommand);
    const std::vector<LONG>& GetDraggedIds() const { return m_draggedIds; }
    // [ui] may block (a modal message). The long-clip warning after clips were dropped or made:
    // the first of the instances that plays a groove clip (looked up in the groove-clip
    // manager) that IsLongGrooveClip finds too long shows the optional message "Warning:
    // Importing a long Groove clip." (which the user can turn off), at most once per call.
    void WarnLongGrooveClips(const std::vector<LONG>& instanceIds);
    // Whether a groove clip of the frames is worth the warning: more than 120 whole seconds at
    // the sample rate (not asked without a rate), or more bytes (the frames times the block
    // alignment, times 2 without a format) than the physical memory available.
    static BOOL IsLongGrooveClip(LONGLONG llFrames, UINT nBlockAlign, LONG lSampleRate, ULONGLONG ullAvailable);
    // [ui] Rolls a pending crop back: the trimmed instance gets the values it had, by id.
    void CancelCropEdit();

    // Automation. [ui]
    int GetActiveAutomationLane() const { return m_nActiveAutomationLane; }
    void SetActiveAutomationLane(int nLane) { m_nActiveAutomationLane = nLane; }
    void ClearActiveAutomationLane() { m_nActiveAutomationLane = -1; }
    // The index of the parameter event of the lane under the point whose step holds it (-1
    // for none; controller and wheel events are not hit in the lanes), with its pattern.
    int GetAutomationEventAtPoint(CPoint pt, int nTolerance, CPattern** ppPattern);
    // Appends the container id of every lane whose automation has a selected event.
    void CollectLanesWithSelectedAutomation(std::vector<short>* pIds);
    // [ui] The lasso over a lane's automation: each event of the kind and number the lane shows
    // spans from its level to the area's bottom (a wheel event to its middle); it meets a
    // rectangle when that span overlaps the rectangle's height and its time lies between the
    // times of the rectangle's edges. Without toggle an event is selected exactly when it meets
    // the (normalised) rectangle; with toggle it is inverted when that answer differs from the
    // previous rectangle's. Selection changes are made without undo.
    void LassoLaneAutomation(int nLane, const CRect& rc, const CRect& previous, BOOL bHadPrevious, BOOL bToggle);
    // The lane kind (4: MIDI data) and parameter of a container in its automation pattern.
    static void GetLaneSetting(CPattern* pAutomation, short nContainerId, LONG* plKind, LONG* plParam);
    CAutomationTool* GetAutomationTool() const { return m_pAutomationTool; }
    // The track, aux bus or main bus with the container id, as its parameter set; null for none.
    CControlParamSet* GetContainerObject(short nContainerId);
    // The name of a container's automation lane for menus and headers: "Wheel", a controller's
    // display name or the container's label of the parameter, when the lane's events are there
    // (TRUE); otherwise "Unassigned" and FALSE (also for no container, no pattern, the velocity
    // lane and a failure collecting the pattern's contents).
    BOOL GetAutomationLaneName(short nContainerId, CPattern* pAutomation, CString* pText);
    // [ui] Reassigns a lane: every event of the old kind and parameter becomes one of the new
    // kind and parameter at the same time, its value converted, and the pattern's lane setting
    // for the target takes the new parameter and lane kind; the changes and the setting are one
    // command ("Reassign "%s" to "%s""), the setting applied only when every change succeeded.
    // Event kinds: 2 controller, 5 wheel, 0x7FFFFFFF parameter. 1 (nothing) when kind and
    // parameter are unchanged; E_POINTER without a container or pattern; E_FAIL when no command
    // can be opened; else the failure of a change or of the submission.
    HRESULT ReassignAutomation(CPattern* pAutomation, CControlParamSet* pContainer, short nLaneTarget, LONG lOldParam,
                               LONG lNewParam, LONG lOldKind, LONG lNewKind, LONG lNewLaneKind);
    // [ui] The pattern's lane setting for a target changed as a step of the command: applied
    // now, taken back by undo. The failure leaves the setting as it was.
    static HRESULT AddLaneSettingStep(CCommand* pCommand, CPattern* pAutomation, short nTarget, LONG lKind, LONG lParam);

    // CAutomationToolHandler.
    void GetActiveAutomationRect(RECT* pRect) override;
    float ValueAtY(int y) override;
    short ContainerIdAtY(int y) override;
    int YOfValue(float fValue) override;
    float GetEventValue(const CNivoEvent& event) override;
    HRESULT SetEventValue(CNivoEvent* pEvent, float fValue, short nContainerId, LONG lTime) override;
    LONG GetGridTicks() override { return GetGridTicksAt(0); }
    void SetLinePreview(BOOL bOn, int x1, int y1, int x2, int y2) override;
    HRESULT GetActiveAutomation(CPattern** ppPattern, short* pnContainerId) override;
    void InvalidateActiveAutomation() override;
    BOOL IsActiveLaneAssigned() override;
    BOOL IsInAutomationArea(POINT pt) override;

    // The context menus' building blocks: items with ids counted from a base the caller
    // chooses. [ui]
    static constexpr UINT kBringToFrontOffset = 2000000;
    void AppendEditItems(CMenu* pMenu, BOOL bInstances, BOOL bAutomation, UINT nBase);
    void AppendGrooveLoopItem(CMenu* pMenu, UINT nBase);
    // The "Bring to Front" popup of the other instances under the point; their ids go to pIds in
    // item order (item k has id base + kBringToFrontOffset + k), so that any instance id fits.
    void AppendBringToFrontMenu(CMenu* pMenu, CPoint pt, CPatternInstance* pClicked, UINT nBase, std::vector<DWORD>* pIds);
    BOOL SelectionHasAudioOrGroove();
    // The trigger-note popup of a track's MIDI-effect chain: with a plug-in that names trigger
    // notes, the first such plug-in's names as items "%s (Note %d)" with ids base + 9 + note,
    // the clicked clip's trigger key checked (its pattern to *ppPattern), titled with the name
    // of the chain's first plug-in. The count of such plug-ins (0 or a failure: nothing added).
    // [ui]
    static constexpr int kTriggerNoteNameBytes = 17;
    HRESULT AppendTriggerNoteMenu(CMenu* pMenu, CPattern** ppPattern, CString* pPlugInName, std::vector<CString>* pNames,
                                  INivoChain* pChain, CPatternInstance* pClicked, UINT nBase);
    // The reassignment of a lane's automation offered in a context menu: the lane's pattern,
    // its setting for the container and the event kind it shows (2 controller, 5 wheel, 0 the
    // unassigned lane, 0x7FFFFFFF parameter).
    struct LaneReassign
    {
        CPattern* pAutomation = nullptr;
        LONG lLaneKind = 0;
        LONG lLaneParam = 0;
        LONG lShownKind = 0x7FFFFFFF;
    };
    // [ui] When the pattern holds events and the lane has a name: a separator and the popup
    // "Reassign %s To" of the container's parameters (the flags choose its submenus as
    // AppendAutomationParamMenus takes them), with *pLane filled. FALSE when nothing was added.
    BOOL AppendReassignMenu(CMenu* pMenu, short nContainerId, CPattern* pAutomation, int nMidiMode, BOOL bSynth,
                            BOOL bArp, BOOL bEffects, LaneReassign* pLane);
    // [ui] Carries out a choice of that popup: the lane's events move to the chosen parameter
    // as one command. Ignores a choice the popup does not decode and the velocity lane.
    void ReassignFromMenu(UINT nChoice, const LaneReassign& lane, short nContainerId);
    // A trigger note's name: read within its 17 bytes, ended there when the plug-in did not end
    // it, converted from the system code page and cut to 16 characters. [ui]
    static HRESULT ReadTriggerNoteName(INivoNameList* pNames, LONG lIndex, CString* pName);
    // The measures of one band: max(label ticks / bar ticks, (label width + bar width) / bar
    // width), at least 1; the bar's width reads as 1 pixel when it is not positive. [any]
    static int MeasureBandSize(int nLabelWidth, LONG lBarPixels, LONG lLabelTicks, LONG lBarTicks);
    // One piece of an audio clip's visible part between two tempo changes: its samples
    // [llFirst, llEnd), its pixels [xLeft, xRight) and its tempo.
    struct AudioSegment
    {
        LONGLONG llFirst;
        LONGLONG llEnd;
        int xLeft;
        int xRight;
        LONG lTempo;
    };
    // The visible ticks [t0, t1] split at the tempo changes (tick, tempo) inside them: each
    // segment from the sample at its start (llFirst for the first) to the sample at the next
    // change (llLast for the last), from x(start) to x(next change) + 1 cut at xRight; a
    // segment with no samples or pixels leaves its start to the next one. [any]
    static void CollectAudioSegments(LONG t0, LONG t1, LONGLONG llFirst, LONGLONG llLast, int xRight,
                                     const std::vector<std::pair<LONG, LONG>>& changes,
                                     const std::function<LONGLONG(LONG)>& sampleAt, const std::function<int(LONG)>& xAt,
                                     std::vector<AudioSegment>* pSegments);
    // [ui] The band size at the current zoom, measured with the device context's font metrics.
    int GetMeasureBandSize(CDC* pDC);
    BOOL SelectionHasNonAudio();

    CSelectionTool* GetSelectionTool() const { return m_pSelectionTool; }
    CCropTool* GetCropTool() const { return m_pCropTool; }
    CLassoTool* GetLassoTool() const { return m_pLassoTool; }
    CMvCommand* GetOpenMoveCommand() const { return m_pMoveCommand; }
    CMvCommand* GetOpenDragCommand() const { return m_pDragCommand; }

    // CToolView.
    BOOL BeginToolEdit() override;
    void EndToolEdit() override;
    int HitTest(int x, int y, ToolHitInfo* pInfo, int nTolerance) override;
    int GetSelectionAt(int x, int y, int* pSelected, int nTolerance) override;
    int IsLockedAt(int, int, int) override { return 0; }
    HRESULT SelectAt(int x, int y, int nTolerance, BOOL bExclusive) override;
    int ToggleSelectionAt(int x, int y, int* pNewState, int nTolerance) override;
    int MoveSelectionStarts(int nDelta, BOOL bSnap) override;
    int MoveSelectionEnds(int nDelta, BOOL bSnap) override;
    int AdjustSelectedVelocities(int, BOOL) override { return 0; }
    HRESULT DragSelection(int* pTime, int* pRows, BOOL bCommit, BOOL bSnap) override;
    int DuplicateSelection() override;
    // The time axis and the lanes scroll through the frame's managers. A time before the song's
    // start scrolls nothing; rows are whole lanes, counted downward (a point above the top lane
    // lies in lane -1), of the strip's height without a row manager.
    CHScrollZoomMgr<LONG>* GetToolHScrollMgr() override { return GetHScrollMgr(); }
    CVScrollMgr* GetToolVScrollMgr() override { return GetRowScrollManager(); }
    void EnsureTimeVisible(int nViewX, BOOL bGrow) override;
    int PixelsToRows(int nPixels) override;
    int RowsToPixels(int nRows) override;
    HWND GetToolWindow() override { return m_hWnd; }
    int SnapTime(int nTime, int nFlag) override;
    int ClampRow(int nRow) override;

    // The edit target.
    int OnUpdateEditCommand(UINT, CCmdUI*) override { return 0; }
    int OnEditCommand(UINT nId) override;
    void OnActivateEditTarget() override;
    void OnDeactivateEditTarget() override;
    void CloseEditTarget() override {}
    int IsEditTargetVisible() override { return TRUE; }
    int CanCloseEditTarget() override { return 0; }

    // CView.
    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    void OnDraw(CDC* pDC) override;
    DROPEFFECT OnDragEnter(COleDataObject* pData, DWORD dwKeyState, CPoint point) override;
    DROPEFFECT OnDragOver(COleDataObject* pData, DWORD dwKeyState, CPoint point) override;
    void OnDragLeave() override;
    DROPEFFECT OnDropEx(COleDataObject* pData, DROPEFFECT dropDefault, DROPEFFECT dropList, CPoint point) override;
    DROPEFFECT OnDragScroll(DWORD dwKeyState, CPoint point) override;

    // [ui] A failure a test injects into the walk of a move: called before each track entry
    // with the entry's position; a failure stops the walk there. Null in the program.
    using MoveStepHook = HRESULT (*)(int nEntry);
    static void SetMoveStepHookForTest(MoveStepHook pHook);

protected:
    // [ui] The view becomes the document's active edit target.
    void MakeActiveEditTarget();
    // [ui] The horizontal relayout: width and range to the manager; the row manager the height.
    void RelayoutHorizontally(int nWidth);
    void RelayoutRows(int nHeight);
    // [ui] Routes a right-button press as the lanes do (automation tool, holding tool, own
    // selection); the derived views show their menus afterwards.
    void HandleRButtonDown(UINT nFlags, CPoint point);
    // [ui] Routes a right-button release to the automation tool, then to the holding tool;
    // TRUE when one of them took it (then no context menu follows).
    BOOL HandleRButtonUp(UINT nFlags, CPoint point);
    // [ui] All views updated with the hint.
    void UpdateViews(LPARAM lHint);
    // [ui] The selection of instances per track, sorted by track position.
    HRESULT CollectSelectedInstancesSorted(std::vector<CMidiDoc::CSelectedInstances>* pList);
    // [ui] Adds to pCommand one multi-step track edit per group, in order: finds the group's
    // track, opens a step on it, lets fnEdit fill the step and adds it. Stops at the first
    // failure (E_UNEXPECTED for a missing track, E_OUTOFMEMORY, or fnEdit's or the command's
    // answer), cancelling the step it had open; the caller cancels the command.
    using TrackEditFn = std::function<HRESULT(CTrack*, const CMidiDoc::CSelectedInstances&, CUndoTrackEditMultiStep*)>;
    static HRESULT AddTrackEditSteps(CMidiDoc* pModel, const std::vector<CMidiDoc::CSelectedInstances>& groups,
                                     CMvCommand* pCommand, const TrackEditFn& fnEdit);
    // [ui] Deselects every automation event of every lane.
    void DeselectAllAutomation();
    // [ui] Selects every automation event of every lane; whether any lane's automation holds
    // an event.
    void SelectAllLaneAutomation();
    BOOL AnyLaneAutomationEvents();
    // The number of instances in the groups; whether any entry has a selected event.
    static size_t CountInstances(const std::vector<CMidiDoc::CSelectedInstances>& groups);
    static BOOL AnyAutomationSelected(const std::vector<CMidiDoc::CSelectedAutomation>& automation);
    // [ui] Adds to pCommand one step per entry that deletes the entry's selected automation
    // events (each index once, the highest first); entries without events are passed over.
    // Stops at the first failure (E_UNEXPECTED for a container without automation,
    // E_OUTOFMEMORY, or the deletion's or the command's answer), cancelling the step it had
    // open; the caller cancels the command.
    HRESULT AddAutomationDeleteSteps(const std::vector<CMidiDoc::CSelectedAutomation>& automation, CMvCommand* pCommand);
    // [ui] Submits the command when the edit succeeded (hr), else cancels it (also when the
    // submission fails); repaints the lanes. The result.
    HRESULT FinishEdit(CMvCommand* pCommand, HRESULT hr);
    // [ui] The lanes become the clipboard's paste target.
    void MarkClipboardTarget();
    // [ui] The container a context menu is for and its client point: from the keyboard (the
    // screen point -1, -1) the active container, the menu shown near the client area's corner
    // (the screen point moved there); else the container under the point. -1 without a model.
    short GetMenuContainer(CPoint* pScreen, CPoint* pClient);
    // [ui] Carries out an item AppendEditItems added (1 Cut, 2 Copy, 3 Paste at the time,
    // 4 Delete); FALSE for any other item.
    BOOL RunEditItem(UINT nItem, LONG lPasteTime);
    // [ui] Draws one instance's strip, its edge bars and its frames (the derived views call them).
    void DrawPatternInstance(CDC* pDC, int nLaneOffset, CPatternInstance* pInstance, BOOL bUnavailable);
    void DrawInstanceFrames(CDC* pDC, int nLaneOffset, CPatternInstance* pInstance);
    // [ui] The two end bars of a strip in its base colour darkened to 0.9.
    void DrawInstanceEdgeBars(CDC* pDC, int nLaneOffset, CPatternInstance* pInstance);
    // [ui] A lane covered with a translucent overlay of the colour (a bypassed or frozen track).
    void DrawLaneCover(CDC* pDC, int nLane, COLORREF cr);
    // [ui] The outline polygon of a strip clipped to the client (rc): with a loop wider than 2
    // pixels, notched at each boundary from lFirstBoundary every lLoop before lLimit.
    void BuildOutline(const CRect& rc, LONG lFirstBoundary, LONG lLoop, LONG lLimit, std::vector<POINT>* pPoints);
    // [ui] The lanes' icons (bitmap 326: 10-pixel images, magenta transparent; image 1 marks a
    // pattern with a trigger key), loaded on first use; null when the bitmap cannot be had.
    CImageList* GetLaneIcons();
    // [ui] The paint's client rectangle (the window's outside a paint); whether a rectangle of
    // the client area lies outside the paint's clip box (never outside a paint); the paint's
    // solid one-pixel pen and solid brush of a colour (kept until the paint ends).
    CRect PaintClientRect();
    BOOL OutsidePaint(const CRect& rc) const;
    CPen* PaintPen(COLORREF cr);
    CBrush* PaintBrush(COLORREF cr);
    // [ui] An audio clip's waveform in the visible part of its strip, split at the song's tempo
    // changes, each segment at its own samples per pixel (or all at the smallest when that is
    // above 1).
    void DrawAudioWaveform(CDC* pDC, CPatternInstance* pInstance, const CRect& rcVisible, COLORREF crOutline);
    // [ui] Samples per pixel at a tempo (beats per minute x 100) at the current zoom, cached per
    // tempo until the zoom changes; 1 for tempo 0.
    double GetSamplesPerPixel(LONG lTempo);
    // [ui] A groove pattern's clip, one outline per repetition of its loop.
    void DrawGrooveWaveform(CDC* pDC, CPatternInstance* pInstance, const CRect& rcStrip, const CRect& rcClient,
                            COLORREF crOutline);
    void DrawNowLine(CDC* pDC, LONG lTime);
    // [ui] The measure bands and lines: bands of whole measures at least as wide as the label
    // "00000" in the small fixed font, alternating colours, the active container's rows in
    // their own pair.
    void DrawMeasureBands(CDC* pDC, const CRect& rcClip, CMidiDoc* pModel, short nActive);
    // [ui] The automation envelopes of the visible lanes.
    void DrawAutomation(CDC* pDC);
    void DrawEnvelope(CDC* pDC, CPattern* pAutomation, short nContainerId, const CRect& rc);
    // [ui] The steps and tail of an envelope in the rectangle, for the lane setting (kind and
    // parameter), of the events fetch(i, &event) gives from i = 0 until it answers false.
    template <class FetchEvent>
    void DrawEnvelopeSteps(CDC* pDC, LONG lKind, LONG lParam, const CRect& rc, FetchEvent fetch);
    // [ui] Invalidates the strip of every instance of the pattern in the visible lanes.
public:
    void InvalidatePatternInstances(short nPatternId);
    // [ui] While recording into the arrangement: when the now time lies left of the view or at
    // 80 % of its width or beyond, the view pages so that it shows the now time a tenth of its
    // span in, the range growing to hold 80 % of a span past the now time (nothing while a
    // scroll bar's button is down).
    void PageToNowIfOutside(int nWidth);
protected:
    // A move of the selection (MoveSelection): the selected instances per track and the lanes'
    // selected automation, and the move as their limits and the snap leave it.
    struct MovePlan
    {
        std::vector<CMidiDoc::CSelectedInstances> groups;
        std::vector<CMidiDoc::CSelectedAutomation> automation;
        size_t nInstances = 0;
        size_t nTracksWithInstances = 0;
        bool bAutomation = false;
        LONG lTime = 0;
        int nLanes = 0;
    };
    // [ui] The instances' part of the plan: no instance before tick 0 or outside the lanes,
    // the time snapped by the earliest instance; its middle the anchor, its lane the top.
    HRESULT PlanInstanceMove(CMidiDoc* pModel, MovePlan* pPlan, BOOL bSnap, LONG* plAnchor, int* pnTop);
    // [ui] The automation's part: no event's lane outside the lanes, the time snapped by the
    // earliest event, which is then the anchor (its lane the top).
    HRESULT PlanAutomationMove(MovePlan* pPlan, BOOL bSnap, LONG* plAnchor, int* pnTop);
    // [ui] The command the move goes into: the copy-drag's or the drag's, handed over, else a
    // new one named after what moves. 1 when none can be opened; E_UNEXPECTED for none.
    HRESULT TakeMoveCommand(CMidiDoc* pModel, const MovePlan& plan, CMvCommand** ppCommand);
    // [ui] The plan carried out into the command (submitted, or cancelled whole on a failure)
    // or, without one, as a preview taken back whole on a failure (the deltas then 0).
    HRESULT RunMove(CMidiDoc* pModel, const MovePlan& plan, CMvCommand* pCommand, int* pnTime, int* pnLanes);
    // [ui] One lane's selected automation moved as a step of the target, to the lane nLanes
    // away when it has automation (with a command, that lane then shows the parameter of the
    // last event moved), else within its own pattern.
    HRESULT MoveLaneAutomation(const CMidiDoc::CSelectedAutomation& entry, LONG lTime, int nLanes, CCommand* pTarget,
                               BOOL bCommand);
    // [ui] Invalidates the rows of a lane.
    void InvalidateLane(int nLane);
    // [ui] The tick's look at the groove matrix's recorder: with its guard taken, the rows of the
    // lanes whose recorded instance is still open are invalidated.
    void InvalidateGrooveRecordingRows();
    // [ui] The tick's look at the audio recorder: while it records, the rows of the tracks it
    // records are invalidated.
    void InvalidateAudioRecordingRows();
    // [ui] Invalidates the rows of the containers' lanes, across the client width.
    void InvalidateContainerRows(const std::vector<short>& ids);

    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnHScroll(UINT, UINT, CScrollBar*) {}
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    afx_msg void OnCancelMode();
    afx_msg void OnKillFocus(CWnd* pNewWnd);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    // The arrangement's scroll bar entered or left its zoom drag (sent on by the splitter):
    // while it lasts the lanes mark the time the zoom is anchored at.
    afx_msg LRESULT OnZoomModeOn(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnZoomModeOff(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

    BOOL m_bShowAutomation = FALSE;
    int m_nDragMode = 0;                       // 0 none, 1 pressed on an item, 2 the same with Ctrl
    COleDropTarget m_dropTarget;
    BOOL m_bDropTargetRegistered = FALSE;
    CPatternInstance* m_pGhost = nullptr;      // owned: the instance of a drop below the lanes
    LONG m_lNowLineTime = -1;
    CLassoTool* m_pLassoTool = nullptr;        // owned
    CSelectionTool* m_pSelectionTool = nullptr;  // owned
    CCropTool* m_pCropTool = nullptr;          // owned
    CAutomationTool* m_pAutomationTool = nullptr;  // owned
    BOOL m_bLinePreview = FALSE;
    CPoint m_ptLine1{0, 0};
    CPoint m_ptLine2{0, 0};
    CHatchOverlay m_overlays[3];               // normal, selected and tail fills of envelopes
    BOOL m_bOverlaysMade = FALSE;
    BOOL m_bToolsMade = FALSE;
    int m_nActiveAutomationLane = -1;
    CMvCommand* m_pMoveCommand = nullptr;      // owned while open: the copy-drag's command
    CMvCommand* m_pDragCommand = nullptr;      // owned while open: the OLE drag's command
    int m_nDragOffsetTime = 0;                 // the preview already applied during a drag
    int m_nDragOffsetLanes = 0;
    BOOL m_bDropExternal = TRUE;               // cleared while this view drags its own instances
    CPoint m_ptDown{0, 0};
    CPoint m_ptDragRef{0, 0};
    CPoint m_ptDragOrigin{0, 0};
    std::vector<LONG> m_draggedIds;
    CPatternInstance m_cropBackup;             // the instance as the crop tool selected it
    BOOL m_bCropPending = FALSE;
    int m_nLastExternalLane = -1;
    BOOL m_bOleDragOver = FALSE;
    BOOL m_bInDrag = FALSE;                    // BeginDragDrop runs its loop
    BOOL m_bCopyDrag = FALSE;                  // the drag moves a copy-drag's copies
    HWND m_hHoverWnd = nullptr;
    IZoomTime* m_pZoomTime = nullptr;          // the scroll bar's, during its zoom drag
    CWaveformOutline m_waveformOutline;
    CHatchOverlay m_selectionOverlay;          // the shading of selected instances
    BOOL m_bSelectionOverlayMade = FALSE;
    CHatchOverlay m_lassoOverlay;              // the shading of the lasso's rectangle
    BOOL m_bLassoOverlayMade = FALSE;
    std::vector<int> m_measureLines;           // the measure lines of one paint, reused
    std::vector<POINT> m_outline;
    CImageList m_laneIcons;
    // The paint in progress (OnDraw): the client rectangle and the clip box it was asked for,
    // and the pens and brushes of its colours, each made once a paint. Outside a paint the
    // drawing operations ask the window and make their own.
    BOOL m_bPainting = FALSE;
    CRect m_rcPaintClient;
    CRect m_rcPaintClip;
    std::map<COLORREF, std::unique_ptr<CPen>> m_paintPens;
    std::map<COLORREF, std::unique_ptr<CBrush>> m_paintBrushes;
    std::vector<AudioSegment> m_audioSegments; // one audio strip's segments, reused
    std::vector<CNivoEvent> m_recordedTake;    // a lane's automation the MIDI recorder holds, reused
    std::map<LONG, double> m_tempoFactors;     // samples per pixel by tempo at the zoom below
    LONG m_lTempoZoomSample = -1;              // the ticks of 1000 pixels the factors are for              // the outline polygon's points, reused per strip

    static MoveStepHook s_pMoveStepHook;
};

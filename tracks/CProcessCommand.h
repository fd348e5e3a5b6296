#pragma once

#include "CNivoEvent.h"
#include "CPattern.h"
#include "CSelectedAutomation.h"
#include "CString.h"
#include "Win32.h"

#include <memory>
#include <vector>

class CDocument;
class CMidiDoc;
class CMvCommand;
class CPattern;
class CUndoMultiStep;
struct IPatternEditorView;

// CProcessCommand: a command that changes the events of patterns in one undoable step (the
// base of Quantize, Groove Quantize, Retrograde, Transpose, Slide, Length and Scale Velocity).
// It asks for its parameters first, then opens the document command labelled with its name and
// applies itself to every pattern of the scope: the pattern editor's pattern (its selected
// events), the arrangement's selection (the whole patterns of the selected instances, each once,
// and the selected events of the tracks' automation patterns) or the selected automation events
// of the buses. A failure anywhere cancels the whole command; Cancel in a dialog, or parameters
// that change nothing, end the run without a command.
// Each pattern's change is recorded as one step holding the list before and after, so a run and
// its undo and redo take time linear in the number of events.
// Ownership: made for one menu command and scope, then deleted by its maker; the documents are
// borrowed. Threads: [ui] may block (modal dialogs).
class CProcessCommand
{
public:
    // The menu commands.
    static constexpr UINT kQuantize = 32841;
    static constexpr UINT kGrooveQuantize = 33036;
    static constexpr UINT kRetrograde = 32840;
    static constexpr UINT kTranspose = 33034;
    static constexpr UINT kSlide = 33038;
    static constexpr UINT kLength = 33037;
    static constexpr UINT kScaleVelocity = 33039;
    static constexpr int kHint = 0x80;

    // Whether the id is one of the menu commands above.
    static BOOL IsMenuCommand(UINT nId);
    // [ui] The command of a menu command id on the document (pMfcDocument as the constructor
    // takes it); null for another id.
    static std::unique_ptr<CProcessCommand> Create(UINT nId, CMidiDoc* pDocument, CDocument* pMfcDocument);

    // pMfcDocument (optional): the application's document whose views are refreshed.
    CProcessCommand(CMidiDoc* pDocument, UINT nNameId, CDocument* pMfcDocument = nullptr);
    virtual ~CProcessCommand();
    CProcessCommand(const CProcessCommand&) = delete;
    CProcessCommand& operator=(const CProcessCommand&) = delete;

    virtual HRESULT RunOnBusAutomation();
    virtual HRESULT RunOnSelection();
    virtual HRESULT RunOnEditorPattern(IPatternEditorView* pEditor);
    // Changes the events of one pattern (all, or only the selected ones); the base has none.
    virtual HRESULT Apply(CPattern* pPattern, BOOL bAllEvents);
    // 0 to go on, non-zero to cancel; the base asks nothing.
    virtual int AskParameters() { return 0; }

    const CString& GetName() const { return m_strName; }
    CMidiDoc* GetDocument() const { return m_pDocument; }

    // Takes the events (all, or the selected ones) in order, with the earliest start and the
    // latest end (a note's end is its time plus its duration). With pTaken they are copied
    // into it and the others into pKept (both optional).
    static void ExtractEvents(CPattern* pPattern, BOOL bAllEvents, std::vector<CNivoEvent>* pTaken,
                              std::vector<CNivoEvent>* pKept, LONG* plStart, LONG* plEnd);

protected:
    // The events taken (all, or the selected ones) are changed by fnChange(taken, earliest
    // start, latest end) -> HRESULT and put back among the others (PutBack).
    template <typename F>
    HRESULT ChangeTaken(CPattern* pPattern, BOOL bAllEvents, F fnChange);
    // The notes taken (all, or the selected ones) are changed in place by fnChange(note); the
    // other events stay as they are.
    template <typename F>
    HRESULT ChangeNotesInPlace(CPattern* pPattern, BOOL bAllEvents, F fnChange);
    // Puts the changed events back among the kept ones in the pattern's order (each changed
    // event after the kept ones that do not sort after it) and records the new list as one step
    // of the open command.
    HRESULT PutBack(CPattern* pPattern, std::vector<CNivoEvent>& kept, std::vector<CNivoEvent>& changed);
    // Records the pattern's new list as one step of the open command.
    HRESULT RecordNewEvents(CPattern* pPattern, std::vector<CNivoEvent>&& events);
    // Refreshes the views with the process hint.
    void RefreshViews();

    CMidiDoc* m_pDocument;        // borrowed
    CString m_strName;
    CMvCommand* m_pCommand = nullptr;   // the open command while a run lasts
    CDocument* m_pMfcDocument;    // borrowed; may be null

private:
    // The parameters asked for, then the command opened: S_OK to go on, else what the run
    // answers (the dialog's answer, or the failure to open).
    HRESULT AskAndOpen();
    HRESULT Open();
    HRESULT Finish(HRESULT hr);
    // Each container's automation pattern with its selected events.
    HRESULT ApplyToAutomation(const std::vector<CSelectedAutomation>& automation);
};

template <typename F>
HRESULT CProcessCommand::ChangeTaken(CPattern* pPattern, BOOL bAllEvents, F fnChange)
{
    if (!pPattern)
        return E_FAIL;
    std::vector<CNivoEvent> taken;
    std::vector<CNivoEvent> kept;
    LONG lStart = 0;
    LONG lEnd = 0;
    try
    {
        ExtractEvents(pPattern, bAllEvents, &taken, &kept, &lStart, &lEnd);
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    HRESULT hr = fnChange(taken, lStart, lEnd);
    if (FAILED(hr))
        return hr;
    return PutBack(pPattern, kept, taken);
}

template <typename F>
HRESULT CProcessCommand::ChangeNotesInPlace(CPattern* pPattern, BOOL bAllEvents, F fnChange)
{
    if (!pPattern)
        return E_FAIL;
    std::vector<CNivoEvent> events;
    try
    {
        events.assign(pPattern->begin(), pPattern->end());
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    for (CNivoEvent& e : events)
    {
        if (e.IsNote() && (bAllEvents || e.IsSelected()))
            fnChange(e);
    }
    return RecordNewEvents(pPattern, std::move(events));
}

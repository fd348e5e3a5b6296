#pragma once

#include "CPasteSource.h"
#include "IClipboardDevice.h"
#include "CPatternInstance.h"
#include "CPatternInstanceGroove.h"
#include "CSelectedAutomation.h"
#include "CSelectedInstances.h"
#include "Win32.h"

#include <map>
#include <vector>

class CMidiDoc;
class CMvCommand;
class CPattern;
class CTrack;
struct IGroovePane;

// CClipboard: the program's own clipboard for project content (never the system clipboard). It
// holds one content at a time: pattern IDs, pattern events, pattern instances per track with
// their automation, groove-clip instances per track, or one copied device-chain object. The
// views write the kind of the target that has the edit focus into it; a fixed matrix of content
// kind against target kind, then checks on the content, decide what may be pasted where. Cut and
// paste run as undoable commands.
// Ownership: one per program (the transport's); owns the event buffer, the automation patterns
// and the copies it holds; the document, the owner and the groove pane are borrowed.
// Threads: [ui]. Timeline and groove-pane edits take the track's write locks.
class CClipboard : public CPasteSource
{
public:
    // Target kinds (the views set them when clicked or focused) and content kinds (a copy takes
    // the target kind in force).
    enum EKind : int
    {
        KIND_NONE = 0,
        KIND_PATTERN_LIST = 1,
        KIND_PATTERN_EDITOR = 3,
        KIND_ARRANGE_TRACKS = 4,
        KIND_ARRANGE_BUSES = 5,
        KIND_AUDIO_EFFECT = 6,
        KIND_MIDI_EFFECT = 7,
        KIND_TRACK_STRIP = 8,
        KIND_BUS_STRIP = 9,
        KIND_CHAIN_WITH_INSTRUMENT = 10,
        KIND_CHAIN_WITHOUT_INSTRUMENT = 11,
        KIND_GROOVE_MATRIX = 12,
        KIND_FILE_EXPLORER = 13,
        KIND_COUNT = 14,
    };
    enum ECopiedDevice : int
    {
        COPIED_AUDIO_EFFECT = 0,
        COPIED_MIDI_EFFECT = 1,
        COPIED_SYNTH = 2,
    };

    CClipboard();
    ~CClipboard() override;
    CClipboard(const CClipboard&) = delete;
    CClipboard& operator=(const CClipboard&) = delete;

    // The event buffer (a private step pattern, ID 0): CPattern::Create's result.
    HRESULT CreateEventBuffer();
    // Binds the document (null unbinds) and clears the content.
    HRESULT SetDocument(CMidiDoc* pDocument);
    CMidiDoc* GetDocument() const { return m_pDocument; }
    // Empties every content; the first failure of ending a held device copy is returned at once.
    // The content and target kinds stay.
    HRESULT Clear();

    int GetContentKind() const { return m_nContentKind; }
    int GetTargetKind() const { return m_nTargetKind; }
    // The views write the kind of the target that has the focus.
    void SetTargetKind(int nKind) { m_nTargetKind = nKind; }
    // The groove matrix (borrowed; null: none, then groove 0 has the focus and there are 64).
    static void SetGroovePane(IGroovePane* pPane);

    // Whether the held content may be pasted into the current target / the given target.
    BOOL CanPaste();
    BOOL CanPasteTo(int nTarget);

    // Copies (with bCut: cuts, as an undoable command) what the current target kind selects.
    // E_UNEXPECTED without document; S_FALSE when the pattern editor has nothing selected.
    HRESULT Copy(BOOL bCut);
    // The device-chain copies: Copy (cut), then a copy of the object for the transport's plug-in
    // buffer length is held in place of the one held before. The audio effect's copy is kept
    // suspended; E_FAIL when it cannot be made. A MIDI effect or synth that cannot be copied
    // leaves nothing held and answers S_OK. Copy's failure. (On a cut the caller removes the
    // object itself.)
    HRESULT CopyAudioEffect(BOOL bCut, IClipboardDevice* pEffect);
    HRESULT CopyMidiEffect(BOOL bCut, IClipboardDevice* pEffect);
    HRESULT CopySynth(IClipboardDevice* pSynth);
    // The held copy (borrowed) or null. HoldCopy takes a copy that a wrapper made (owned until
    // Clear), ending the one held before.
    IClipboardDevice* GetCopiedAudioEffect() const { return m_pCopiedAudioEffect; }
    IClipboardDevice* GetCopiedMidiEffect() const { return m_pCopiedMidiEffect; }
    IClipboardDevice* GetCopiedSynth() const { return m_pCopiedSynth; }
    HRESULT HoldCopy(ECopiedDevice eWhich, IClipboardDevice* pCopy);
    // With the pattern editor as target: start 0 and the length of the held events (S_OK);
    // otherwise 0, 0 and S_FALSE. Both outs null: E_INVALIDARG.
    HRESULT GetCopiedEventsRange(LONG* plStart, LONG* plLength);

    // The Paste command (ID_EDIT_PASTE): 0 when it pasted through the target, 1 when nothing
    // could be pasted there.
    int OnEditPaste();
    // Into the arrangement at the tick. S_FALSE when nothing may be pasted there.
    HRESULT Paste(LONG lTime);
    // Into the groove matrix from the column. S_FALSE when nothing may be pasted there.
    HRESULT PasteIntoGrooveMatrix(LONG lColumn);

    // CPasteSource
    void SetOwner(IPasteOwner* pOwner) override { m_pOwner = pOwner; }
    HRESULT PasteEventsToActivePattern(LONG lTime) override;
    IPasteOwner* GetOwner() const override { return m_pOwner; }

    // What is held (for the views and the tests).
    CPattern* GetEventBuffer() const { return m_pEventBuffer; }
    const std::vector<short>& GetPatternIds() const { return m_patternIds; }
    const std::map<short, std::vector<CPatternInstance>>& GetCopiedInstances() const { return m_instances; }
    const std::map<short, std::vector<CPatternInstanceGroove>>& GetCopiedGrooveInstances() const { return m_grooveInstances; }
    const std::map<short, CPattern*>& GetCopiedAutomation() const { return m_automation; }

private:
    HRESULT CopyEvents(BOOL bCut);
    HRESULT CopyInstances(BOOL bCut);
    // Copy, then the device's clipboard copy held under the kind; hrWhenNoCopy when none was made.
    HRESULT CopyDevice(BOOL bCut, IClipboardDevice* pDevice, ECopiedDevice eWhich, HRESULT hrWhenNoCopy);
    HRESULT CopyAutomation(const std::vector<CSelectedAutomation>& list);
    HRESULT CutInstancesAndAutomation(const std::vector<CSelectedInstances>& instances,
                                      const std::vector<CSelectedAutomation>& automation);
    HRESULT CopyGrooveInstances(BOOL bCut);
    HRESULT PastePatterns(LONG lTime);
    // Into the timeline at the tick (any target but 12), or the groove matrix from the column.
    HRESULT PasteInstances(LONG lTimeOrColumn, int nTarget);
    HRESULT PasteGrooveInstances(LONG lTimeOrColumn, int nTarget);
    // The copies per track into the groove matrix from the column, or onto the timeline at the
    // tick, in one command; with bAutomation the copied automation too.
    template <typename TCopy>
    HRESULT PasteCopies(const std::map<short, std::vector<TCopy>>& copiesByTrack, LPCWSTR pszLabel, LONG lTimeOrColumn,
                        int nTarget, BOOL bAutomation);
    // The track copied content from one track (bSingle) or several goes to: editable, or null
    // and E_FAIL.
    HRESULT SelectPasteTrack(short nTrackId, BOOL bSingle, CTrack** ppTrack);
    // The automation of the copy, pasted at the time into the command.
    HRESULT PasteAutomation(LONG lTime, CMvCommand* pCommand, bool* pbPasted);
    static int GrooveCount();
    BOOL ContentPatternsExist();
    BOOL HasEditableTrack();

    IPasteOwner* m_pOwner = nullptr;   // borrowed
    int m_nContentKind = KIND_NONE;
    int m_nTargetKind = KIND_NONE;
    int m_matrix[KIND_COUNT][KIND_COUNT] = {};
    CMidiDoc* m_pDocument = nullptr;   // borrowed
    CPattern* m_pEventBuffer = nullptr;   // owned
    IClipboardDevice* m_pCopiedMidiEffect = nullptr;   // owned until Clear
    IClipboardDevice* m_pCopiedAudioEffect = nullptr;
    IClipboardDevice* m_pCopiedSynth = nullptr;
    std::map<short, std::vector<CPatternInstance>> m_instances;
    std::vector<short> m_patternIds;
    std::map<short, std::vector<CPatternInstanceGroove>> m_grooveInstances;
    std::map<short, CPattern*> m_automation;   // owns the patterns
};

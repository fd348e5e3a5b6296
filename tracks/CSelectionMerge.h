#pragma once

#include "CSelectionCommand.h"

class CPattern;

// CSelectionMerge: "Combine Selected Clips": on each track the selected MIDI clips (MIDI and
// step patterns) become one new MIDI pattern and clip spanning them, and the selected audio
// clips (groove and audio patterns) one new audio pattern rendered from the track; a group of
// fewer than two clips stays. Threads: [ui] may block (the audio render).
class CSelectionMerge : public CSelectionCommand
{
public:
    explicit CSelectionMerge(CMidiDoc* pDocument) : CSelectionCommand(pDocument, 16257, 0x45) {}
    BOOL CanRun() override;
    HRESULT ApplyToInstance(CPatternInstance* pInstance, CTrack* pTrack, CUndoTrackEditMultiStep* pMultiStep) override
    {
        UNREFERENCED_PARAMETER(pInstance);
        UNREFERENCED_PARAMETER(pTrack);
        UNREFERENCED_PARAMETER(pMultiStep);
        return 0;
    }
    HRESULT ApplyToTrack(CTrack* pTrack, const std::vector<LONG>& instanceIds, CUndoTrackEditMultiStep* pMultiStep) override;

private:
    // The track's selected instances of the IDs by group (MIDI, audio); IDs not on the track
    // are skipped.
    HRESULT Group(CTrack* pTrack, const std::vector<LONG>& instanceIds, std::vector<CPatternInstance>* pMidi,
                  std::vector<CPatternInstance>* pAudio);
    HRESULT Span(const std::vector<CPatternInstance>& group, LONG* plStart, LONG* plEnd);
    HRESULT CombineMidi(CTrack* pTrack, const std::vector<CPatternInstance>& group, CUndoTrackEditMultiStep* pMultiStep);
    HRESULT CombineAudio(CTrack* pTrack, const std::vector<CPatternInstance>& group, CUndoTrackEditMultiStep* pMultiStep);
    // The group's instances leave the track; one instance of the pattern over [start, end)
    // (audio: moved to start, its length kept) is inserted and made active.
    HRESULT ReplaceGroup(CTrack* pTrack, const std::vector<CPatternInstance>& group, CPattern* pPattern, LONG lStart,
                         LONG lEnd, BOOL bMoveOnly, CUndoTrackEditMultiStep* pMultiStep);
};

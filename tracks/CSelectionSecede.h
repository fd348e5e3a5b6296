#pragma once

#include "CSelectionCommand.h"

// CSelectionSecede: "Unlink Selected Clips": each selected clip whose pattern another clip also
// plays gets a copy of the pattern of its own. Threads: [ui].
class CSelectionSecede : public CSelectionCommand
{
public:
    explicit CSelectionSecede(CMidiDoc* pDocument) : CSelectionCommand(pDocument, 16259, 0x45) {}
    BOOL CanRun() override;
    HRESULT ApplyToInstance(CPatternInstance* pInstance, CTrack* pTrack, CUndoTrackEditMultiStep* pMultiStep) override;

private:
    // Whether another timeline instance of any track plays the instance's pattern.
    BOOL IsShared(const CPatternInstance& instance) const;
};

#pragma once

#include "CSelectionCommand.h"

// CSelectionSplit: "Split Selected Clips": each selected clip that starts before and ends after
// the time becomes two clips meeting there, the right one keeping its content in place; the
// left one becomes the active instance. Threads: [ui].
class CSelectionSplit : public CSelectionCommand
{
public:
    CSelectionSplit(CMidiDoc* pDocument, LONG lTime) : CSelectionCommand(pDocument, 16258, 0x45), m_lTime(lTime) {}
    BOOL CanRun() override;
    HRESULT ApplyToInstance(CPatternInstance* pInstance, CTrack* pTrack, CUndoTrackEditMultiStep* pMultiStep) override;

private:
    BOOL CanSplit(const CPatternInstance& instance) const;

    LONG m_lTime;
};

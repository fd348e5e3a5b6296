#pragma once

#include "CProcessCommand.h"

// CProcessLength: "Length": start times (from the earliest start) and note durations scaled by
// a percentage. Threads: [ui].
class CProcessLength : public CProcessCommand
{
public:
    explicit CProcessLength(CMidiDoc* pDocument, CDocument* pMfcDocument = nullptr)
        : CProcessCommand(pDocument, kLength, pMfcDocument)
    {
    }
    HRESULT Apply(CPattern* pPattern, BOOL bAllEvents) override;
    // The Length dialog (100 percent, both flags on): OK goes on when a flag is set and the
    // percentage is not 100.
    int AskParameters() override;

    void SetParameters(int nPercent, BOOL bStartTimes, BOOL bDurations)
    {
        m_nPercent = nPercent;
        m_bStartTimes = bStartTimes;
        m_bDurations = bDurations;
    }

private:
    int m_nPercent = 100;
    BOOL m_bStartTimes = TRUE;
    BOOL m_bDurations = TRUE;
};

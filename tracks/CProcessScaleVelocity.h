#pragma once

#include "CProcessCommand.h"

// CProcessScaleVelocity: "Scale Velocity": the notes' velocities along a line from a begin to
// an end value over the time the events span (or those percentages of each velocity), in
// place. Threads: [ui].
class CProcessScaleVelocity : public CProcessCommand
{
public:
    explicit CProcessScaleVelocity(CMidiDoc* pDocument, CDocument* pMfcDocument = nullptr)
        : CProcessCommand(pDocument, kScaleVelocity, pMfcDocument)
    {
    }
    HRESULT Apply(CPattern* pPattern, BOOL bAllEvents) override;
    // The Scale Velocity dialog (100, 100, percentages off): OK goes on.
    int AskParameters() override;

    void SetParameters(int nBegin, int nEnd, BOOL bPercentages)
    {
        m_nBegin = nBegin;
        m_nEnd = nEnd;
        m_bPercentages = bPercentages;
    }

private:
    int m_nBegin = 100;
    int m_nEnd = 100;
    BOOL m_bPercentages = FALSE;
};

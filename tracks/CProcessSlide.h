#pragma once

#include "CProcessCommand.h"

// CProcessSlide: "Slide": the events moved by an amount in measures, ticks, seconds or SMPTE
// frames, never before tick 0. Threads: [ui].
class CProcessSlide : public CProcessCommand
{
public:
    explicit CProcessSlide(CMidiDoc* pDocument, CDocument* pMfcDocument = nullptr)
        : CProcessCommand(pDocument, kSlide, pMfcDocument)
    {
    }
    HRESULT Apply(CPattern* pPattern, BOOL bAllEvents) override;
    // The Slide dialog on the lasting settings; OK converts the amount to ticks (0 cancels).
    int AskParameters() override;
    // The amount in the unit as ticks: E_FAIL for an unknown unit.
    HRESULT ConvertToTicks(int nAmount, int nUnits, LONG* plTicks);

    LONG GetShift() const { return m_lTicks; }
    void SetShift(LONG lTicks) { m_lTicks = lTicks; }

private:
    LONG m_lTicks = 0;
};

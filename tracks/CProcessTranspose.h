#pragma once

#include "CProcessCommand.h"

// CProcessTranspose: "Tranpose" (the command's name as the program has it): the notes' keys
// moved by an amount and held within 0..127, in place; other events stay. Threads: [ui].
class CProcessTranspose : public CProcessCommand
{
public:
    explicit CProcessTranspose(CMidiDoc* pDocument, CDocument* pMfcDocument = nullptr)
        : CProcessCommand(pDocument, kTranspose, pMfcDocument)
    {
    }
    HRESULT Apply(CPattern* pPattern, BOOL bAllEvents) override;
    // The Transpose dialog (-127..127, initial 0): OK with a non-zero amount goes on.
    int AskParameters() override;

    int GetAmount() const { return m_nAmount; }
    void SetAmount(int nAmount) { m_nAmount = nAmount; }

private:
    int m_nAmount = 0;
};

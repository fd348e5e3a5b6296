#pragma once

#include "CProcessCommand.h"

// CProcessQuantize: "Quantize" with the document's quantizer, after its page (a property
// sheet titled with the command's name) was confirmed. Threads: [ui].
class CProcessQuantize : public CProcessCommand
{
public:
    explicit CProcessQuantize(CMidiDoc* pDocument, CDocument* pMfcDocument = nullptr)
        : CProcessCommand(pDocument, kQuantize, pMfcDocument)
    {
    }
    HRESULT Apply(CPattern* pPattern, BOOL bAllEvents) override;
    int AskParameters() override;
};

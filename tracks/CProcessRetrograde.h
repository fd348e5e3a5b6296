#pragma once

#include "CProcessCommand.h"

// CProcessRetrograde: "Retrograde": the events in reverse order, each note's end landing
// where its mirror's start was. Threads: [ui].
class CProcessRetrograde : public CProcessCommand
{
public:
    explicit CProcessRetrograde(CMidiDoc* pDocument, CDocument* pMfcDocument = nullptr)
        : CProcessCommand(pDocument, kRetrograde, pMfcDocument)
    {
    }
    HRESULT Apply(CPattern* pPattern, BOOL bAllEvents) override;
};

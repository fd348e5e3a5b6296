#pragma once

#include "CProcessCommand.h"

// CProcessGrooveQuantize: "Groove Quantize" with a groove file's timing. Stand-in: the groove
// files and their dialog belong to the application shell: its dialog answers Cancel
// until the shell installs it, and applying answers E_NOTIMPL. Threads: [ui].
class CProcessGrooveQuantize : public CProcessCommand
{
public:
    explicit CProcessGrooveQuantize(CMidiDoc* pDocument, CDocument* pMfcDocument = nullptr)
        : CProcessCommand(pDocument, kGrooveQuantize, pMfcDocument)
    {
    }
    HRESULT Apply(CPattern* pPattern, BOOL bAllEvents) override;
    int AskParameters() override;
};

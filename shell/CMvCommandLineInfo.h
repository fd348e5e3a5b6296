#pragma once

// CMvCommandLineInfo: the program's command line. Besides the framework's switches it knows
// "ReWirePanel" (any letter case, "/" or "-"), which starts the program as a ReWire panel; the
// same command line may still name a project file.
// Ownership: a stack object of the start-up. Threads: [ui].

#include "AfxWin.h"
#include "CCommandLineInfo.h"

class CMvCommandLineInfo : public CCommandLineInfo
{
public:
    BOOL m_bReWirePanel = FALSE;

    // [ui] never blocks. Marks the ReWire panel switch, then parses as the framework does.
    void ParseParam(LPCTSTR pszParam, BOOL bFlag, BOOL bLast) override;
};

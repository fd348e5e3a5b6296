#pragma once

// CShellViewHost: the application's answers to the views (IViewHost): its main window and, as the
// views grow, the main frame's managers and the document's edit context.
// Ownership: one static instance, installed by InstallProgramServices and removed by
// RemoveProgramServices. Threads: [ui].

#include "IViewHost.h"

class CShellViewHost : public IViewHost
{
public:
    // [ui] The instance the start-up installs.
    static CShellViewHost* GetInstance();

    CWnd* GetMainWnd() override;
};

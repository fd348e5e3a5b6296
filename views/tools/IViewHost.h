#pragma once

// IViewHost: what the views (the arrangement, the strips and inspectors, the pattern editor and
// the groove matrix) ask of the application above them. The views are libraries below the shell,
// so they never name its main window, frame or document classes; each view adds here the calls
// it needs, and the shell answers them.
// Installed by the shell's start-up (InstallProgramServices, which installs CShellViewHost) and
// removed at exit; tests of the views install a fake of their own.
// Threads: [ui].

class CWnd;

class IViewHost
{
public:
    virtual ~IViewHost() = default;

    // [ui] The application's main window; null before it exists and after it is destroyed.
    virtual CWnd* GetMainWnd() = 0;
};

// [ui] The installed host; null when none is installed (a view then does without it).
IViewHost* GetViewHost();
// [ui] Installs the host (null removes it); the caller keeps it alive while installed.
void SetViewHost(IViewHost* pHost);

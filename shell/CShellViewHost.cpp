#include "CShellViewHost.h"

#include "CWinThread.h"

CShellViewHost* CShellViewHost::GetInstance()
{
    static CShellViewHost s_host;
    return &s_host;
}

CWnd* CShellViewHost::GetMainWnd()
{
    return AfxGetMainWnd();
}

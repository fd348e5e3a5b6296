// The test host of the windowless controls.

#include "NWTestHost.h"

#include "ModuleApi.h"

// Binds window messages to the test host's handlers and prepares resources for each suite.
BEGIN_MESSAGE_MAP(CNWTestHost, CWnd)
    ON_WM_CREATE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_MOUSEMOVE()
    ON_WM_RBUTTONUP()
    ON_WM_MOUSELEAVE()
    ON_WM_KEYDOWN()
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
END_MESSAGE_MAP()

void SetUpWindowlessTests()
{
    // A null module name gives the handle of the running program.
    AfxSetResourceHandle(GetModuleHandle(nullptr));
    InitCommonControls();
}

/*
 * Routes the guard's fault text to a message box that has no owner window.
 */
#include "GuardMessageBox.h"

#include "DialogApi.h"
#include "PlugInExceptionGuard.h"

void ShowGuardMessageBox(LPCWSTR text, LPCWSTR caption, void* /*context*/)
{
    MessageBox(nullptr, text, caption, MB_OK | MB_ICONSTOP);
}

void InstallGuardMessageBox()
{
    PlugInGuardSetMessageHook(&ShowGuardMessageBox, nullptr);
}

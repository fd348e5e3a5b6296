#pragma once

#include "CoreShellHooks.h"

// CWaitCursorScope: the wait cursor for the life of a scope.
class CWaitCursorScope
{
public:
    CWaitCursorScope() { GetCoreShellHooks().pfnBeginWaitCursor(); }
    ~CWaitCursorScope() { GetCoreShellHooks().pfnEndWaitCursor(); }
    CWaitCursorScope(const CWaitCursorScope&) = delete;
    CWaitCursorScope& operator=(const CWaitCursorScope&) = delete;
};

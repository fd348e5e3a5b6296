/*
 * Passes the view to the base with a null second argument.
 */
#include "CPencilTool.h"

CPencilTool::CPencilTool(CToolView* pView) : CMouseTool(pView, nullptr)
{
}

CPencilTool::~CPencilTool() = default;

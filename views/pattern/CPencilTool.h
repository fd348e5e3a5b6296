#pragma once

// CPencilTool: a mouse tool of the pattern editor's grid with no behaviour of its own: every
// message goes unhandled to the base, and it shows no cursor of its own.
// Ownership: owned by whoever creates it; the tool view is borrowed. Threads: [ui].

#include "CMouseTool.h"

class CPencilTool : public CMouseTool
{
public:
    explicit CPencilTool(CToolView* pView);
    ~CPencilTool() override;
};

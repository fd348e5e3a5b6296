#pragma once

// CGrooveRenderPass: one render pass over groove clips, from construction to destruction:
// while it lives, no clip, wave or clip table that the pass could reach is freed.
// Ownership: a stack object of the render path. Threads: [audio] [any] never blocks.

#include "CGrooveReclaimer.h"

class CGrooveRenderPass
{
public:
    CGrooveRenderPass() : m_nSlot(CGrooveReclaimer::Instance().EnterPass()) {}
    ~CGrooveRenderPass() { CGrooveReclaimer::Instance().LeavePass(m_nSlot); }
    CGrooveRenderPass(const CGrooveRenderPass&) = delete;
    CGrooveRenderPass& operator=(const CGrooveRenderPass&) = delete;

private:
    int m_nSlot;
};

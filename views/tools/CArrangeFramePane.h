#pragma once

// CArrangeFramePane: a view that is a pane of the arrangement frame keeps the frame's services
// it was given when it was made (IArrangeFrame); without them (a view made outside a frame) it
// does without, as the frame's calls do without a main frame.
// Ownership: borrows the frame's services, which outlive the panes. Threads: [ui].

class IArrangeFrame;

class CArrangeFramePane
{
public:
    // [ui] Given by the maker of the pane before its window is made.
    void SetArrangeFrame(IArrangeFrame* pFrame) { m_pArrangeFrame = pFrame; }
    // [ui] The frame's services (borrowed); null when none were given.
    IArrangeFrame* GetArrangeFrame() const { return m_pArrangeFrame; }

protected:
    ~CArrangeFramePane() = default;

private:
    IArrangeFrame* m_pArrangeFrame = nullptr;
};

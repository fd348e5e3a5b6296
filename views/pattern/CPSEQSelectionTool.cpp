// CPSEQSelectionTool: the pattern editor's additions to the selection tool.

#include "CPSEQSelectionTool.h"

#include "CPattern.h"
#include "CPropPitch.h"
#include "IPatternToolView.h"

#include <algorithm>

CPSEQSelectionTool::CPSEQSelectionTool(CToolView* pView, IPatternToolView* pEditor)
    : CSelectionTool(pView), m_pEditor(pEditor)
{
}

CPSEQSelectionTool::~CPSEQSelectionTool() = default;

// Passes three tests in turn: the editor's hit test gives an index, the pattern yields a copy of
// that event, and the copy is a note. Without an editor the index stays -1, which ends the check
// before the pointer is used.
BOOL CPSEQSelectionTool::IsNoteAt(int x, int y)
{
    const int nIndex = m_pEditor ? m_pEditor->HitTestEvent(x, y, kTolerance) : -1;
    CPattern* pPattern = nullptr;
    if (nIndex < 0 || FAILED(m_pEditor->GetPattern(&pPattern)) || !pPattern)
        return FALSE;
    CNivoEvent event;
    return pPattern->CopyEventAt(nIndex, &event) == S_OK && event.IsNote();
}

int CPSEQSelectionTool::OnLButtonDown(UINT nFlags, int x, int y)
{
    // The base runs first, so GetState already reflects this press when it is tested below.
    const int nResult = CSelectionTool::OnLButtonDown(nFlags, x, y);
    if (m_pEditor && GetState() != kIdle && IsNoteAt(x, y))
        m_pEditor->AuditionNote(m_pEditor->RowToKey(y), kPreviewVelocity);
    return nResult;
}

int CPSEQSelectionTool::OnMouseMove(UINT nFlags, int x, int y)
{
    const int nResult = CSelectionTool::OnMouseMove(nFlags, x, y);
    if (m_pEditor && GetState() == kMoving && IsNoteAt(x, y))
        m_pEditor->AuditionNote(m_pEditor->RowToKey(y), kPreviewVelocity);
    return nResult;
}

int CPSEQSelectionTool::OnLButtonUp(UINT nFlags, int x, int y)
{
    const int nResult = CSelectionTool::OnLButtonUp(nFlags, x, y);
    // Sent on each release, whether or not the press or drag sounded a note.
    if (m_pEditor)
        m_pEditor->AuditionNote(-1, 0);
    return nResult;
}

int CPSEQSelectionTool::Cancel()
{
    const int nResult = CSelectionTool::Cancel();
    if (m_pEditor)
        m_pEditor->AuditionNote(-1, 0);
    return nResult;
}

void CPSEQSelectionTool::OnHover(int y, int nViewX)
{
    CSelectionTool::OnHover(y, nViewX);
    // Keys run downward from 127, one per view unit: view y 0 is key 127 and y 27 is key 100. The
    // clamp keeps a pointer beyond either end on a valid key.
    CPropPitch pitch(std::clamp(127 - ClientToViewY(y), 0, 127));
    CString strName;
    pitch.Format(&strName);
    strName.Remove(u' ');
    ShowCursorInfo(strName, nViewX);
}

int CPSEQSelectionTool::OnLButtonDblClk(UINT nFlags, int x, int y)
{
    CSelectionTool::OnLButtonDblClk(nFlags, x, y);
    if (!m_pEditor)
        return 0;
    // The base's result is dropped; the editor's success or failure alone decides between 1 and 0.
    return SUCCEEDED(m_pEditor->EditRowNote(x, y, kTolerance)) ? 1 : 0;
}

#pragma once

#include "CPatternDragDrop.h"
#include "Win32.h"

#include <vector>

class CMvCommand;

// CPatternDragData: the program's own payload of a pattern drag: the dragged patterns, the ID of
// the drag's source (-1: none), two words the source passes on to the drop target (the pattern
// browser sets the third to 1) and the view that offered the drag. Another program sees only
// the drag's marker; a drop target of this program reads the patterns from here.
// Ownership: one per program (the drag in progress); the owner is borrowed. Threads: [ui].
class CPatternDragData
{
public:
    // Entries emptied, source ID -1, second word 0 (the third word stays). S_OK.
    HRESULT Clear();
    // Appends copies of the entries. E_POINTER for null; S_FALSE when the vector then holds none.
    HRESULT CopyEntriesTo(std::vector<CPatternDragDrop>* pEntries) const;
    // Clears, then takes copies of the entries. S_FALSE when there are none.
    HRESULT Assign(const std::vector<CPatternDragDrop>& entries);

    LONG GetSourceId() const { return m_lSourceId; }
    HRESULT SetSourceId(LONG lId)
    {
        m_lSourceId = lId;
        return S_OK;
    }
    DWORD GetWord2() const { return m_dwWord2; }
    HRESULT SetWord2(DWORD dw)
    {
        m_dwWord2 = dw;
        return S_OK;
    }
    DWORD GetWord3() const { return m_dwWord3; }
    HRESULT SetWord3(DWORD dw)
    {
        m_dwWord3 = dw;
        return S_OK;
    }
    void* GetOwner() const { return m_pOwner; }
    void SetOwner(void* pOwner) { m_pOwner = pOwner; }
    const std::vector<CPatternDragDrop>& GetEntries() const { return m_entries; }

    // The command that travels with the drag (borrowed: its source or the drop owns it; null
    // for none), and whether a drag is in progress: set by the source as its drag loop starts
    // and cleared, together with the command, when any drag loop ends, so that a drop reads
    // only the payload of the drag in progress.
    CMvCommand* GetCommand() const { return m_pCommand; }
    void SetCommand(CMvCommand* pCommand) { m_pCommand = pCommand; }
    BOOL IsDragInProgress() const { return m_bDragInProgress; }
    void SetDragInProgress(BOOL bOn)
    {
        m_bDragInProgress = bOn ? TRUE : FALSE;
        if (!bOn)
            m_pCommand = nullptr;
    }

    // Whether the drag may still be cancelled: a drop target clears it while it handles the
    // drop (CGrooveViewTracks::CScopedDisallowCancel) and sets it again after.
    BOOL IsCancelAllowed() const { return m_bCancelAllowed; }
    void SetCancelAllowed(BOOL bAllowed) { m_bCancelAllowed = bAllowed ? TRUE : FALSE; }
    // A 16-bit ID that is not -1.
    static BOOL IsValidShortId(short nId) { return nId != -1; }

private:
    std::vector<CPatternDragDrop> m_entries;
    LONG m_lSourceId = -1;
    DWORD m_dwWord2 = 0;
    DWORD m_dwWord3 = 0;
    void* m_pOwner = nullptr;   // borrowed
    CMvCommand* m_pCommand = nullptr;   // borrowed
    BOOL m_bDragInProgress = FALSE;
    BOOL m_bCancelAllowed = TRUE;
};

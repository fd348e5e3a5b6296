#pragma once

#include "COleDataSource.h"
#include "CPatternDragDrop.h"
#include "Win32.h"

#include <vector>

class CPatternDragData;

// The clipboard format of a pattern drag ("PatternDataSource"), registered on first use.
CLIPFORMAT GetPatternClipboardFormat();

// CPatternDataSource: the data object of a drag of patterns or pattern instances between the
// pattern browser and bin, the arrangement and the pattern editor. It puts nothing on the
// system clipboard: it offers the pattern format with a one-byte marker, and hands the dragged
// patterns to the program's drag payload, from which the drop target reads them back.
// Ownership: made by the drag source for one drag; the payload and the owner are borrowed.
// Threads: [ui].
class CPatternDataSource : public COleDataSource
{
public:
    CPatternDataSource() = default;

    // Empties the payload, gives it the items, the owner, the source ID and the two words, and
    // caches the marker under the pattern format. E_POINTER for no payload; E_OUTOFMEMORY.
    HRESULT Offer(CPatternDragData* pPayload, const std::vector<CPatternDragDrop>& items, void* pOwner);
    // Takes the source ID, the two words and a copy of the entries from the payload; the copy's
    // result. E_POINTER for no payload.
    HRESULT ReadFrom(const CPatternDragData* pPayload);

    const std::vector<CPatternDragDrop>& GetItems() const { return m_items; }
    void GetPatternIds(std::vector<short>* pIds) const;
    // The smallest and largest item time, items without time (-1) left out; -1, -1 when none.
    void GetTimeRange(LONG* plFirst, LONG* plLast) const;

    LONG GetSourceId() const { return m_lSourceId; }
    void SetSourceId(LONG lId) { m_lSourceId = lId; }
    DWORD GetWord2() const { return m_dwWord2; }
    void SetWord2(DWORD dw) { m_dwWord2 = dw; }
    DWORD GetWord3() const { return m_dwWord3; }
    void SetWord3(DWORD dw) { m_dwWord3 = dw; }

private:
    std::vector<CPatternDragDrop> m_items;
    LONG m_lSourceId = -1;
    DWORD m_dwWord2 = 0;
    DWORD m_dwWord3 = 0;
};

#pragma once

// COleDataSource: the data of a drag and drop or of the clipboard, one global memory block per
// clipboard format, and the drag itself (DoDragDrop). A drag runs between the windows of this
// program: the pointer's window, or its nearest ancestor, with a registered COleDropTarget is
// the target; a drop on anything else drops nothing. The drag follows the mouse and the
// keyboard as a person gives them (a real pointer through the presenter, or synthetic input):
// it runs its own message loop with the mouse captured until the button that started it is
// released (a drop) or Esc is pressed (a cancel); messages meanwhile are dispatched.
// Ownership: owns the blocks it caches (freed by Empty and the destructor).
// Threads: [ui].

#include "AfxOleTypes.h"
#include "CCmdTarget.h"
#include "CRect.h"

#include <vector>

class COleDropSource;

class COleDataSource : public CCmdTarget
{
    DECLARE_DYNAMIC(COleDataSource)
public:
    COleDataSource() = default;
    ~COleDataSource() override;
    COleDataSource(const COleDataSource&) = delete;
    COleDataSource& operator=(const COleDataSource&) = delete;

    // Takes ownership of hGlobal (a GlobalAlloc block) for the format, replacing an earlier one.
    void CacheGlobalData(CLIPFORMAT cfFormat, HGLOBAL hGlobal);
    // Frees every cached block.
    void Empty();
    // The cached block of a format (still owned here), nullptr when none.
    HGLOBAL GetCachedData(CLIPFORMAT cfFormat) const;
    int GetFormatCount() const { return static_cast<int>(m_items.size()); }
    CLIPFORMAT GetFormatAt(int nIndex) const;

    // [ui] may block (runs a message loop until the drag ends). Drags the data: dwEffects are
    // the effects allowed; with lpRectStartDrag (screen coordinates) the drag begins only when
    // the pointer leaves it (a release inside drags nothing); pDropSource answers the loop's
    // questions (nullptr: the default source). Returns the effect of the drop, DROPEFFECT_NONE
    // when nothing was dropped.
    DROPEFFECT DoDragDrop(DWORD dwEffects = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK,
                          LPCRECT lpRectStartDrag = nullptr, COleDropSource* pDropSource = nullptr);

    // [ui] Puts a copy of every cached block on the clipboard (emptied first). FALSE when the
    // clipboard cannot be opened.
    BOOL SetClipboard();

private:
    struct CItem
    {
        CLIPFORMAT cf;
        HGLOBAL hGlobal;
    };
    std::vector<CItem> m_items;
};

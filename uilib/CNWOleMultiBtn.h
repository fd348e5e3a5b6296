#pragma once

// CNWOleMultiBtn: a multi button that clicks itself as soon as an OLE drag carrying its
// clipboard format enters the host window (the host registers it with its CNWDropTarget); it
// never takes the drop.
// Ownership, threads: as CNWMultiBtn.

#include "CNWMultiBtn.h"

class CNWOleMultiBtn : public CNWMultiBtn
{
public:
    CNWOleMultiBtn(CNWControlSite* pSite, UINT nClipboardFormat, BOOL bToggleOnRelease);

    // The site's OnControlClicked when the data offers the format; always 0.
    BOOL OnDragEnter(POINT pt, COleDataObject* pDataObject) override;

    UINT GetClipboardFormat() const { return m_nClipboardFormat; }

protected:
    UINT m_nClipboardFormat;
};

#pragma once

// COleDataObject: what a drop target reads: the data of a drag (attached to its
// COleDataSource) or of the clipboard.
// Ownership: borrows the data source it is attached to. Threads: [ui].

#include "AfxOleTypes.h"

class COleDataSource;

class COleDataObject
{
public:
    COleDataObject() = default;
    ~COleDataObject() = default;

    // Reads the source's data from now on (borrowed; bAutoRelease is ignored).
    void Attach(COleDataSource* pDataSource, BOOL bAutoRelease = TRUE);
    // Reads the clipboard from now on.
    BOOL AttachClipboard();
    // Reads nothing any more.
    void Release();

    BOOL IsDataAvailable(CLIPFORMAT cfFormat) const;
    // A copy of the format's data (the caller frees it with GlobalFree), nullptr when absent.
    HGLOBAL GetGlobalData(CLIPFORMAT cfFormat) const;
    // Enumerates the formats offered.
    void BeginEnumFormats();
    BOOL GetNextFormat(CLIPFORMAT* pcfFormat);

private:
    COleDataSource* m_pSource = nullptr;
    BOOL m_bClipboard = FALSE;
    UINT m_nNextFormat = 0;  // enumeration: an index into the source, or the last clipboard format
};

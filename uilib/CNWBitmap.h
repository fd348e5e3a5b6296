#pragma once

// CNWBitmap: a static bitmap of the bitmap cache with an optional caption; a caption ending in
// "*" that is too wide keeps its end: "prefix...*". Made disabled: it opens no gestures.
// Ownership: holds a cache reference for its bitmap id. Threads: [ui].

#include "CNWControl.h"

class CNWBitmap : public CNWControl
{
public:
    CNWBitmap(CNWControlSite* pSite, int nBitmapId);
    ~CNWBitmap() override;

    void Draw(CDC* pDC) override;
    // The size follows the bitmap: nothing changes.
    void SetSize(SIZE size, BOOL bInvalidate) override;

    // The caption as drawn nWidth wide in the DC's font: a too-wide name ending in "*" becomes
    // its first n characters and "...*" (n as large as fits, at least 0); others are unchanged.
    static CString FitStarredName(CDC* pDC, const CString& strName, int nWidth);

protected:
    int m_nBitmapId;
};

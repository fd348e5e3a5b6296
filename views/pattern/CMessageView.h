#pragma once

// CMessageView: the pattern editor's thin message strip above the keyboard column: two texts
// side by side, the first (the position or the key under the pointer) left-aligned in the left
// half and the second right-aligned in the right half. The first stays empty while a groove-clip
// or audio pattern is edited.
// Ownership: made by the editor's inner splitter through dynamic creation; deletes itself with
// its window. Threads: [ui].

#include "CString.h"
#include "CView.h"

class CPatternEditorSplitter;
class CPattern;

class CMessageView : public CView
{
    DECLARE_DYNCREATE(CMessageView)
public:
    CMessageView();
    ~CMessageView() override;

    // [ui] Stores both texts (the first emptied for groove-clip and audio patterns) and repaints.
    void SetMessages(LPCWSTR pszFirst, LPCWSTR pszSecond);
    const CString& GetFirstMessage() const { return m_strFirst; }
    const CString& GetSecondMessage() const { return m_strSecond; }
    // [ui] The pattern the editor shows: the active pattern, else the active container's
    // automation; 1 with neither; E_POINTER for a null out.
    HRESULT GetEditedPattern(CPattern** ppPattern, CString* pName);

    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    void OnDraw(CDC* pDC) override;

protected:
    afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    DECLARE_MESSAGE_MAP()

    CPatternEditorSplitter* m_pSplitter = nullptr;  // borrowed: the window this strip lies in
    CString m_strFirst;
    CString m_strSecond;
};

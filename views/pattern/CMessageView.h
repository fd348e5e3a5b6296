#pragma once

// CMessageView: the pattern editor's thin message strip above the keyboard column: two labels
// side by side, the first (the position or the key under the pointer) left-aligned in the left
// half and the second right-aligned in the right half. The first stays empty while a groove-clip
// or audio pattern is edited.
// Ownership: made by the editor's inner splitter through dynamic creation; deletes itself with
//   its window; the two labels belong to the control site.
// Threads: [ui] only; no lock.

#include "CNWView.h"
#include "CString.h"

class CNWLabelButton;
class CPatternEditorSplitter;
class CPattern;

class CMessageView : public CNWView
{
    DECLARE_DYNCREATE(CMessageView)
public:
    CMessageView();
    ~CMessageView() override;

    // [ui] Stores both texts (the first emptied for groove-clip and audio patterns) and lets
    // each label take its text.
    void SetMessages(LPCWSTR pszFirst, LPCWSTR pszSecond);
    const CString& GetFirstMessage() const { return m_strFirst; }
    const CString& GetSecondMessage() const { return m_strSecond; }
    // [ui] The labels (null before the window exists).
    CNWLabelButton* GetFirstLabel() const { return m_pFirst; }
    CNWLabelButton* GetSecondLabel() const { return m_pSecond; }
    // [ui] The pattern the editor shows: the active pattern, else the active container's
    // automation; 1 with neither; E_POINTER for a null out.
    HRESULT GetEditedPattern(CPattern** ppPattern, CString* pName);

    // The control site: the labels' halves, and a label's text when it asks for its layout.
    void LayoutControls() override;
    void OnControlLayout(CNWControl* pControl) override;

    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;

protected:
    void OnDraw(CDC* pDC) override;

    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    DECLARE_MESSAGE_MAP()

private:
    CNWLabelButton* MakeLabel(int nAlign);
    // Every label asks for its layout, so that each takes its message.
    void RefreshLabels();

    CPatternEditorSplitter* m_pSplitter = nullptr;  // borrowed: the window this strip lies in
    CNWLabelButton* m_pFirst = nullptr;             // owned by the site
    CNWLabelButton* m_pSecond = nullptr;            // owned by the site
    CString m_strFirst;
    CString m_strSecond;
};

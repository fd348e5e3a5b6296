#pragma once

// CNWControl: the base of every windowless control: a rectangle inside a host window that
// draws itself, reacts to the mouse and keys its host forwards, holds one numeric value with a
// range and a default, a name and a value text, and reports every change to its host through
// the site (CNWControlSite). The shared fonts and highlight pens live from the first control
// made to the last one destroyed.
// Ownership: owned by its creator, or by the site once DeleteAllControls runs; borrows its
// site; owns its own font.
// Threads: [ui] only.

#include "AfxWin.h"
#include "NWAppearance.h"

class CNWControlSite;

class CNWControl
{
public:
    // [ui] Takes the site's next id; the rectangle stays empty until the creator sizes and
    // places the control and adds it to the site.
    explicit CNWControl(CNWControlSite* pSite);
    CNWControl(const CNWControl&) = delete;
    CNWControl& operator=(const CNWControl&) = delete;

    // Virtual operations.
    virtual ~CNWControl();
    virtual void Draw(CDC* pDC) = 0;
    // Stores the focus field; when the new state is set, the site's OnControlUpdated.
    virtual void SetFocusState(int nState, BOOL bInvalidate);
    virtual void RequestLayout();
    // Keeps the top-left corner; then UpdateToolRect and RecalcLayout.
    virtual void SetSize(SIZE size, BOOL bInvalidate);
    virtual CSize GetSize() const;
    virtual void SetPosition(POINT pt, BOOL bInvalidate);
    virtual int GetAuxState() const;
    // Returns the previous state word.
    virtual DWORD SetAuxState(int nState);
    virtual void SetVisible(BOOL bVisible);
    virtual void SetEnabled(BOOL bEnabled);
    virtual BOOL IsEnabled() const;
    virtual DWORD GetMsSinceChange() const;
    // The recent-change field: the last change is under 300 ms old.
    virtual void UpdateRecentChange();
    virtual void SetColors(NWAppearance appearance);
    virtual void GetColors(NWAppearance* pAppearance) const;
    // The point inside the rectangle of a visible control.
    virtual BOOL HitTest(POINT pt) const;
    virtual BOOL IsPressed() const;
    virtual void CancelPress();
    virtual void OnLButtonDown(UINT nFlags, POINT pt);
    virtual void OnLButtonUp(UINT nFlags, POINT pt);
    virtual void OnRButtonDown(UINT nFlags, POINT pt);
    virtual void OnRButtonUp(UINT nFlags, POINT pt);
    virtual void OnLButtonDblClk(UINT nFlags, POINT pt);
    virtual void OnMouseMove(UINT nFlags, POINT pt);
    // Actions 1 to 6 set the minimum, the maximum or step the value; whether it was used.
    virtual BOOL OnKeyAction(int nAction);
    virtual BOOL OnKeyUp(int nAction);
    virtual void OnMouseEnter();
    virtual void OnMouseLeave();
    // Drag and drop over the control (CNWDropTarget); the defaults take nothing.
    virtual BOOL OnDrop(POINT pt, COleDataObject* pDataObject, DROPEFFECT dropEffect);
    virtual BOOL OnDragEnter(POINT pt, COleDataObject* pDataObject);
    virtual BOOL OnDragOver(POINT pt, COleDataObject* pDataObject);
    virtual void SetDropHighlight(BOOL bHighlight);
    // Edit gestures: the first opening calls the site's OnBeginEdit, the last closing its
    // OnEndEdit and OnControlUpdated. A disabled control opens none.
    virtual int BeginEdit();
    virtual int EndEdit();
    virtual CString GetName() const;
    virtual void SetName(LPCTSTR lpszName);
    virtual CString GetValueText() const;
    // The display text, with "@n" (the site's index + 1) when the site has an index.
    virtual void GetToolTipText(CString* pText) const;
    virtual double GetValue() const;
    virtual void SetValue(double dValue, BOOL bNotify);
    virtual double GetDefaultValue() const;
    virtual void SetDefaultValue(double dValue);
    virtual void SetRange(double dMinimum, double dMaximum);
    virtual CString& GetValueTextBuffer();
    virtual void SetIndicatorSize(int nWidth, int nHeight);
    virtual void UpdateToolRect();
    virtual void SetSeparator(LPCTSTR lpszSeparator);
    // The name, then (when the value text is not empty) the separator and the value text.
    virtual void GetDisplayText(CString* pText) const;
    virtual int GetUserId() const;
    virtual void SetUserId(int nUserId);
    virtual void SetAlternate(BOOL bAlternate);
    virtual void SetIndicatorVisible(BOOL bVisible);
    virtual void SetFillColor(COLORREF crFill);
    virtual void SetHighlight(BOOL bHighlight);
    virtual BOOL GetHighlight() const;
    virtual void SetHighlightWide(BOOL bWide);
    virtual void SetActive(BOOL bActive);
    virtual double GetSmallStep() const;
    virtual double GetLargeStep() const;
    virtual double ValueToDisplay(double x) const;
    virtual double DisplayToValue(double x) const;
    virtual void UpdateDisplayName();
    virtual void DrawBorder3d(CDC* pDC);
    virtual void DrawIndicator(CDC* pDC);
    virtual void ShowMouseTip(POINT pt);
    virtual void UpdateMouseTip(const POINT* pPoint);
    virtual void HideMouseTip();
    virtual void DrawHighlightFrame(CDC* pDC);
    virtual void DrawHighlightFrameWide(CDC* pDC);
    virtual void RecalcLayout();
    virtual CRect GetRect() const;

    // Non-virtual operations.
    // Without notify, or on an editable control, sets 1.0 or 0.0; with notify on a control
    // that is not editable, nothing changes.
    void SetCheck(BOOL bOn, BOOL bNotify);
    BOOL GetCheck() const;
    // The context field; when it is set, the press point is copied out.
    int GetPressPoint(POINT* pPoint) const;
    // Replaces the own font by one made from the record.
    void SetFont(const LOGFONT& lf);

    int GetId() const { return m_nId; }
    CNWControlSite* GetSite() const { return m_pSite; }
    const GUID& GetIdentity() const { return m_guidIdentity; }
    void SetIdentity(const GUID& guid) { m_guidIdentity = guid; }
    const GUID& GetClassIdentity() const { return m_guidClass; }
    void SetClassIdentity(const GUID& guid) { m_guidClass = guid; }
    double GetMinimum() const { return m_dMinimum; }
    double GetMaximum() const { return m_dMaximum; }
    CString GetDisplayName() const { return m_strDisplayName; }
    COLORREF GetFillColor() const { return m_crFill; }
    CFont* GetOwnFont() const { return m_pOwnFont; }
    const NWAppearance& GetAppearance() const { return m_appearance; }
    // The font the control's text is drawn in: its own (own-font style), bold or normal.
    CFont* GetTextFont() const;
    // A state or style field (NWST_* / NWS_* shifts).
    int GetStateField(int nShift) const { return NWSignedField(m_dwState, nShift); }
    int GetStyleField(int nShift) const { return NWField(m_appearance.dwStyle, nShift); }
    BOOL IsVisible() const { return GetStateField(NWST_VISIBLE) == 1; }
    BOOL IsTabStop() const { return GetStateField(NWST_TABSTOP) == 1; }
    BOOL IsEditable() const { return GetStyleField(NWS_EDITABLE) != 0; }
    // The shared fonts: small (scale labels), normal and bold.
    static CFont* GetSmallFont();
    static CFont* GetNormalFont();
    static CFont* GetBoldFont();
    // The number of live controls (the shared objects exist while it is above 0).
    static int GetInstanceCount();

protected:
    friend class CNWFaderLogic;

    void SetStateField(int nShift, int nValue) { m_dwState = NWSetField(m_dwState, nShift, nValue); }
    void SetStyleField(int nShift, int nValue) { m_appearance.dwStyle = NWSetField(m_appearance.dwStyle, nShift, nValue); }
    // Asks the site to repaint the control.
    void Invalidate();
    // The rectangle narrowed by the text margin on the aligned side (left or right).
    CRect AlignedTextRect(const RECT& rc) const;
    // The DrawText alignment flag of the appearance.
    UINT AlignFlag() const;
    // The frames of the state: raised while hot (hot-tracking style), the focus border, the
    // indicator and the highlight frame.
    void DrawStateFrames(CDC* pDC);
    // An empty popup menu to the site's OnControlContextMenu, destroyed afterwards.
    void RunContextMenu(UINT nFlags);

    CNWControlSite* m_pSite;
    int m_nId;
    GUID m_guidIdentity = GUID_NULL;
    GUID m_guidClass = GUID_NULL;
    int m_nUserId = -1;
    CRect m_rect;
    CPoint m_ptPress;
    CPoint m_ptMouse;
    double m_dValue = -1.0;
    double m_dDefault = 0.5;
    double m_dAltDefault = 0.5;
    double m_dMinimum = 0.0;
    double m_dMaximum = 1.0;
    double m_dSmallDivisor = 127.0;
    double m_dLargeDivisor = 30.0;
    CString m_strName;
    CString m_strDisplayName;
    CString m_strValueText;
    DWORD m_dwChangeTime = 0;
    int m_nEditDepth = 0;
    NWAppearance m_appearance;
    CString m_strSeparator;
    DWORD m_dwState;
    COLORREF m_crFill = RGB(0, 0, 0);
    int m_nIndicatorWidth = 5;
    int m_nIndicatorHeight = 4;
    CFont* m_pOwnFont = nullptr;
};

#pragma once

// CEditGrooveQuantizeDlg: the page "Groove Quantize" (dialog 343) of the command's sheet: the
// groove file (the groove folder's files and subfolders) and the groove in it, the resolution
// (a name of the list or a number of ticks), the window's sensitivity, what happens outside
// the window, "Only Note Events", and the time, duration and velocity strengths as vertical
// sliders (top: full) with their edits. Choosing a groove that was saved with its settings
// takes them over. "&..." browses for a groove file elsewhere; "Def&ine..." saves the chosen
// groove with the page's settings into a groove file, or deletes one. The sheet's OK and
// "Def&ine..." are enabled only while the groove folder holds files.
// Ownership: a stack object of the command's dialog; the settings are borrowed.
// Threads: [ui].

#include "AfxCtrls.h"
#include "CMvGenPropertyPage.h"

class CGrooveQuantizeSettings;

class CEditGrooveQuantizeDlg : public CMvGenPropertyPage
{
    DECLARE_DYNCREATE(CEditGrooveQuantizeDlg)
public:
    CEditGrooveQuantizeDlg();
    explicit CEditGrooveQuantizeDlg(CGrooveQuantizeSettings* pSettings);
    ~CEditGrooveQuantizeDlg() override;

    CComboBox& GetFileCombo() { return m_comboFile; }
    CComboBox& GetGrooveCombo() { return m_comboGroove; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;

    afx_msg void OnBrowse();
    afx_msg void OnDefine();
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnStrengthChange(UINT nID);
    afx_msg void OnFileSelChange();
    afx_msg void OnFileEditChange();
    afx_msg void OnGrooveChange();
    DECLARE_MESSAGE_MAP()

    void BindSettings();
    // The text shown in a list (bSelectionOnly: the selected item's, empty without one).
    static CString ComboText(CComboBox& combo, BOOL bSelectionOnly = FALSE);
    // Selects the item equal to the text without regard to case, else the first.
    static void SelectText(CComboBox& combo, const CString& text);
    void FillResolutions();
    void ShowResolution(LONG lTicks);
    // The resolution typed or chosen; "1" with the message for a text that is neither.
    LONG TakeResolution();
    // The groove list for the file named, selecting the text given, else the first groove.
    void FillGrooves(const CString& file, const CString& select);
    // The chosen groove's saved settings into the page, when it has some.
    void AdoptGrooveSettings();
    void SetSlidersFromSettings();
    void SetStrength(int nEditId, int nValue);
    // OK and "Def&ine..." follow whether the file list has entries.
    void UpdateButtons();

    CGrooveQuantizeSettings* m_pSettings = nullptr;   // borrowed
    CComboBox m_comboFile;
    CComboBox m_comboGroove;
    CComboBox m_comboResolution;
    CComboBox m_comboOutside;
    BOOL m_bFilling = FALSE;   // notifications of the page's own changes are not acted on
};

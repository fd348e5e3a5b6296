#pragma once

// CGrooveDefineDlg: "Define Groove" (dialog 248): shows the groove's source file, its size,
// length and resolution and the groove folder, and asks for the file and the name to save it
// under and, for a new file, the format ("&Quillane Groove File Format": the extended one). An
// existing file keeps its format; OK asks before replacing a groove of the same name, and
// before a short-format file loses durations and velocities. "&Delete" removes the named groove
// from the file. OK is enabled while both the file and the name are given.
// Ownership: a stack object of the groove quantize page; the groove is borrowed.
// Threads: [ui].

#include "AfxCtrls.h"
#include "CMvGenDialog.h"
#include "CPropBool.h"

struct CGrooveTemplate;

class CGrooveDefineDlg : public CMvGenDialog
{
public:
    // The private command that updates the states after a change of either list.
    static constexpr UINT kUpdateStates = 0x7F10;

    CGrooveDefineDlg(const CGrooveTemplate* pGroove, CWnd* pParent = nullptr);
    ~CGrooveDefineDlg() override;

    // After OK: whether the groove is to be saved in the extended format.
    BOOL GetExtendedFormat() const { return m_format.m_nValue != 0; }
    // Whether a groove was deleted while the dialog ran.
    BOOL GetDeleted() const { return m_bDeleted; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

    void OnDelete();
    void UpdateStates();
    // The file list refilled (selecting the text), then the groove list for its selection.
    void FillLists(const CString& file, const CString& name);
    CString FileText() const;
    CString NameText() const;
    CString PathOf(const CString& file) const;

    const CGrooveTemplate* m_pGroove;   // borrowed
    CPropBool m_format{1};
    CComboBox m_comboFile;
    CComboBox m_comboName;
    BOOL m_bDeleted = FALSE;
    int m_nUserFormat = 1;   // the format the user chose for a new file
    BOOL m_bFilling = FALSE;
};

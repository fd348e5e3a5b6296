/*
 * Copies the model's song texts into the dialog's edits and, on OK, back again. One table pairs
 * each edit with a member of MidiDocSongInfo and both directions loop over it, so they cannot
 * drift apart. The model is fetched from the document at each end instead of being kept.
 */
#include "CSongInfoDlg.h"

#include "CMidiDoc.h"
#include "CMorvaDoc.h"

#include <iterator>

// The template's OK button has the id 3, not the standard IDOK (1), so its click needs this entry
// to reach OnOK.
BEGIN_MESSAGE_MAP(CSongInfoDlg, CMvGenDialog)
    ON_BN_CLICKED(IDC_OK, OnOkButton)
END_MESSAGE_MAP()

namespace
{
    // The model's texts in the order they are stored, with their edits.
    struct CTextField
    {
        int nId;
        CString MidiDocSongInfo::*pText;
    };
    constexpr CTextField kFields[] = {
        {CSongInfoDlg::IDC_TITLE, &MidiDocSongInfo::strTitle},
        {CSongInfoDlg::IDC_SUBTITLE, &MidiDocSongInfo::strSubtitle},
        {CSongInfoDlg::IDC_AUTHOR, &MidiDocSongInfo::strAuthor},
        {CSongInfoDlg::IDC_COPYRIGHT, &MidiDocSongInfo::strCopyright},
        {CSongInfoDlg::IDC_NOTES, &MidiDocSongInfo::strNotes},
    };
}

CSongInfoDlg::CSongInfoDlg(CMorvaDoc* pDocument, CWnd* pParent) : CMvGenDialog(IDD, pParent), m_pDocument(pDocument)
{
}

BOOL CSongInfoDlg::OnInitDialog()
{
    CMvGenDialog::OnInitDialog();
    CMidiDoc* pModel = m_pDocument ? m_pDocument->GetMidiDoc() : nullptr;
    if (pModel)
        for (const CTextField& field : kFields)
            SetDlgItemText(field.nId, pModel->GetSongInfo().*field.pText);
    return TRUE;
}

void CSongInfoDlg::OnOK()
{
    // Without a document or model nothing is stored, yet the dialog still closes with IDOK.
    CMidiDoc* pModel = m_pDocument ? m_pDocument->GetMidiDoc() : nullptr;
    if (pModel)
    {
        BOOL bChanged = FALSE;
        for (const CTextField& field : kFields)
        {
            CString strText;
            GetDlgItemText(field.nId, strText);
            CString& strStored = pModel->GetSongInfo().*field.pText;
            // Compared before the assignment below, which would otherwise make the two equal; one
            // differing text is enough to set the flag.
            if (strText != strStored)
                bChanged = TRUE;
            strStored = strText;
        }
        if (bChanged)
            m_pDocument->SetModifiedFlag(TRUE);
    }
    EndDialog(IDOK);
}

void CSongInfoDlg::OnOkButton()
{
    OnOK();
}

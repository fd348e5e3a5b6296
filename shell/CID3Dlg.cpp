/*
 * Edits copies of the export's texts and hands them back only on success. The constructor copies
 * them from the settings and binds six to their controls, while the genre combo is filled in
 * OnInitDialog and read in OnOK by hand. DoModal writes to the settings only after the base class
 * returned IDOK.
 */
#include "CID3Dlg.h"

#include "CAudioExporter.h"

#include <vector>

CID3Dlg::CID3Dlg(ExportSettings* pSettings, CWnd* pParent)
    : CMvGenDialog(IDD, pParent),
      m_title(pSettings->strTitle, 30),
      m_artist(pSettings->strArtist, 30),
      m_album(pSettings->strAlbum, 30),
      m_year(pSettings->strYear, 4),
      m_comment(pSettings->strComment, 30),
      m_track(pSettings->strTrack, 3),
      m_strGenre(pSettings->strGenre),
      m_pSettings(pSettings)
{
    BindProperty(IDC_TITLE, &m_title);
    BindProperty(IDC_ARTIST, &m_artist);
    BindProperty(IDC_ALBUM, &m_album);
    BindProperty(IDC_YEAR, &m_year);
    BindProperty(IDC_COMMENT, &m_comment);
    BindProperty(IDC_TRACK, &m_track);
}

BOOL CID3Dlg::OnInitDialog()
{
    CMvGenDialog::OnInitDialog();
    HWND hGenre = ::GetDlgItem(m_hWnd, IDC_GENRE);
    std::vector<CString> genres;
    CAudioExporter::GetId3Genres(&genres);
    for (const CString& genre : genres)
        ::SendMessage(hGenre, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCWSTR>(genre)));
    ::SetWindowText(hGenre, m_strGenre);
    return TRUE;
}

void CID3Dlg::OnOK()
{
    // The typed text, else the picked name.
    HWND hGenre = ::GetDlgItem(m_hWnd, IDC_GENRE);
    WCHAR szGenre[256] = {};
    ::GetWindowText(hGenre, szGenre, 256);
    const LRESULT nPicked = ::SendMessage(hGenre, CB_GETCURSEL, 0, 0);
    // The list is asked only when the edit part is empty. CB_GETLBTEXT takes no buffer size, so
    // the length is checked first: 255 characters and the terminator just fit, 256 are skipped.
    if (!szGenre[0] && nPicked != CB_ERR && ::SendMessage(hGenre, CB_GETLBTEXTLEN, static_cast<WPARAM>(nPicked), 0) < 256)
        ::SendMessage(hGenre, CB_GETLBTEXT, static_cast<WPARAM>(nPicked), reinterpret_cast<LPARAM>(szGenre));
    // Stored before the base class checks the fields, so m_strGenre may change though the dialog
    // stays open.
    m_strGenre = szGenre;
    // Every field checked before any is taken; a refused one keeps the dialog open.
    CMvGenDialog::OnOK();
}

INT_PTR CID3Dlg::DoModal()
{
    const INT_PTR nResult = CMvGenDialog::DoModal();
    if (nResult == IDOK)
    {
        m_pSettings->strTitle = m_title.m_strText;
        m_pSettings->strArtist = m_artist.m_strText;
        m_pSettings->strAlbum = m_album.m_strText;
        m_pSettings->strYear = m_year.m_strText;
        m_pSettings->strComment = m_comment.m_strText;
        m_pSettings->strTrack = m_track.m_strText;
        m_pSettings->strGenre = m_strGenre;
        m_pSettings->bWriteId3 = TRUE;
    }
    return nResult;
}

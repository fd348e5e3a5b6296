#pragma once

// CID3Dlg: edits the ID3 texts of an export: title, artist, album and comment (at most 30
// characters each), year (at most 4) and track (at most 3), refused on OK when longer, and the
// genre, picked from the encoder's genre names or typed. It works on a copy: OK hands the texts
// to the settings and asks for the tag to be written; Cancel changes nothing.
// Ownership: on its caller's stack; the settings are borrowed. Threads: [ui].

#include "CMvGenDialog.h"
#include "CPropText.h"

struct ExportSettings;

class CID3Dlg : public CMvGenDialog
{
public:
    enum
    {
        IDD = 325,
        IDC_TITLE = 1123,
        IDC_ARTIST = 1124,
        IDC_ALBUM = 1125,
        IDC_YEAR = 1126,
        IDC_COMMENT = 1127,
        IDC_TRACK = 1128,
        IDC_GENRE = 1129
    };

    CID3Dlg(ExportSettings* pSettings, CWnd* pParent = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override;
    // IDOK (the settings take the texts, the tag is to be written) or IDCANCEL.
    INT_PTR DoModal() override;

    CPropText m_title;
    CPropText m_artist;
    CPropText m_album;
    CPropText m_year;
    CPropText m_comment;
    CPropText m_track;
    CString m_strGenre;

private:
    ExportSettings* m_pSettings;   // borrowed
};

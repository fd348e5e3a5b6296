#pragma once

#include "CRCContainer.h"
#include "Win32.h"

#include <vector>

// IRCQuickModDialog: the "MIDI Remote Control" dialog as the document's quick assignment runs
// it. The document lies below the windows, so the shell installs its dialog here (tests give a
// scripted one).
// Threads: [ui].
class IRCQuickModDialog
{
public:
    // The dialog's results (the window layer's IDOK and IDCANCEL).
    static constexpr INT_PTR kOk = 1;
    static constexpr INT_PTR kCancel = 2;

    // [ui] may block (modal). Runs over the entries, which it edits in place (the working
    // copies), with the preselected row (-1: none). kOk: pEntries holds the remaining entries
    // and pDeleted those the user deleted; kCancel: every entry is back in pEntries and
    // pDeleted is empty.
    virtual INT_PTR Run(std::vector<CRCBinding>* pEntries, int nSelected, std::vector<CRCBinding>* pDeleted) = 0;

protected:
    ~IRCQuickModDialog() = default;
};

// The installed dialog (null: none; the quick assignment then answers E_NOTIMPL).
IRCQuickModDialog* GetRCQuickModDialog();
void SetRCQuickModDialog(IRCQuickModDialog* pDialog);

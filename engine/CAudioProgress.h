#pragma once

#include "CString.h"
#include "Win32.h"

// CAudioProgress: the progress of one long audio operation (saving, compacting or converting
// audio files), reported to the active progress target while the scope lives; it learns of a
// cancel. A scope that allows no cancel always lets the work go on.
// Ownership: a stack object of the operation. Threads: [ui].
class CAudioProgress
{
public:
    // The caption from the string table (at most 256 characters) or as given.
    CAudioProgress(UINT nCaptionId, BOOL bCancelAllowed);
    CAudioProgress(LPCWSTR pszCaption, BOOL bCancelAllowed);
    // Closes the dialog (a report with a total of 0).
    ~CAudioProgress();
    CAudioProgress(const CAudioProgress&) = delete;
    CAudioProgress& operator=(const CAudioProgress&) = delete;

    void SetDetail(LPCWSTR pszDetail);
    // Reports the position; whether the work may go on (FALSE once cancelled).
    BOOL Step(LONG lPosition, LONG lTotal);
    BOOL IsCancelled() const { return m_bCancelled; }

private:
    CString m_strCaption;
    CString m_strDetail;
    BOOL m_bHasDetail = FALSE;
    BOOL m_bCancelAllowed;
    BOOL m_bCancelled = FALSE;
};

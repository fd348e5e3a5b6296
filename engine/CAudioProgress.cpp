/*
 * Passes an operation's position to whichever target is active at that moment, and latches the
 * first refusal so that later steps stop without reporting.
 */
#include "CAudioProgress.h"

#include "CAudioProgressDlg.h"
#include "ResStrings.h"

CAudioProgress::CAudioProgress(UINT nCaptionId, BOOL bCancelAllowed) : m_bCancelAllowed(bCancelAllowed)
{
    m_strCaption = CString(LoadResString(nCaptionId)).Left(256);
}

CAudioProgress::CAudioProgress(LPCWSTR pszCaption, BOOL bCancelAllowed)
    : m_strCaption(pszCaption ? pszCaption : u""), m_bCancelAllowed(bCancelAllowed)
{
}

CAudioProgress::~CAudioProgress()
{
    // A total of 0 makes the target drop its dialog, so the next operation starts with a new one.
    if (CAudioProgressDlg* pTarget = GetActiveProgressDlg())
        pTarget->Report(0, 0, m_strCaption, nullptr, m_bCancelAllowed);
}

void CAudioProgress::SetDetail(LPCWSTR pszDetail)
{
    m_bHasDetail = pszDetail != nullptr;
    m_strDetail = pszDetail ? pszDetail : u"";
}

BOOL CAudioProgress::Step(LONG lPosition, LONG lTotal)
{
    if (m_bCancelled)
        return FALSE;
    CAudioProgressDlg* pTarget = GetActiveProgressDlg();
    if (pTarget && !pTarget->Report(lPosition, lTotal, m_strCaption, m_bHasDetail ? static_cast<LPCWSTR>(m_strDetail) : nullptr,
                                    m_bCancelAllowed))
    {
        // A refusal counts only where cancel is allowed; once latched it is never reset in this
        // scope.
        if (m_bCancelAllowed)
            m_bCancelled = TRUE;
    }
    return m_bCancelled ? FALSE : TRUE;
}

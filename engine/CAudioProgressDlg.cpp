/*
 * Shows one dialog at a time for progress reports: a nonzero total creates it when none is up,
 * later reports only move its position, and a total of 0 destroys it.
 */
#include "CAudioProgressDlg.h"

#include "EngineUiHooks.h"
#include "IAudioFileProgress.h"

#include <new>

namespace
{
    CAudioProgressDlg* g_pInstance = nullptr;   // [ui]
    CAudioProgressDlg* g_pActive = nullptr;     // [ui]
}

CAudioProgressDlg::~CAudioProgressDlg()
{
    if (m_pDialog)
        m_pDialog->Destroy();
}

int CAudioProgressDlg::Report(LONG lPosition, LONG lTotal, LPCWSTR pszCaption, LPCWSTR pszDetail, BOOL bCancelAllowed)
{
    if (lTotal == 0)
    {
        if (m_pDialog)
            m_pDialog->Destroy();
        // Cleared so that the destructor does not destroy it again and the next nonzero total
        // creates a new dialog.
        m_pDialog = nullptr;
        return 1;
    }
    if (!m_pDialog)
    {
        m_pDialog = GetEngineUiHooks().pfnCreateProgress();
        // Without a window (no display, nothing installed) the work goes on unseen.
        if (!m_pDialog)
            return 1;
        m_pDialog->SetCaption(pszCaption ? pszCaption : u"");
        m_pDialog->SetText(pszDetail ? pszDetail : u"");
        m_pDialog->SetRange(0, static_cast<int>(lTotal));
    }
    if (m_pDialog->IsCancelled() && bCancelAllowed)
        return 0;
    m_pDialog->SetPos(static_cast<int>(lPosition));
    return 1;
}

CAudioProgressDlg* GetAudioProgressDlg()
{
    if (!g_pInstance)
    {
        g_pInstance = new (std::nothrow) CAudioProgressDlg();
        // After a failed allocation this registers null, and the next call tries again.
        SetActiveProgressDlg(g_pInstance);
    }
    return g_pInstance;
}

void DestroyAudioProgressDlg()
{
    // Compared before the delete, so no dangling target stays active; a different target set
    // meanwhile is kept.
    if (g_pActive == g_pInstance)
        g_pActive = nullptr;
    delete g_pInstance;
    g_pInstance = nullptr;
}

void SetActiveProgressDlg(CAudioProgressDlg* pDialog)
{
    g_pActive = pDialog;
}

CAudioProgressDlg* GetActiveProgressDlg()
{
    return g_pActive;
}

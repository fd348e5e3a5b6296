/*
 * Ties the dialog's three controls to the properties holding their values.
 */
#include "CLengthDlg.h"

CLengthDlg::CLengthDlg(CWnd* pParent) : CMvGenDialog(IDD, pParent)
{
    BindProperty(IDC_PERCENT, &m_percent);
    BindProperty(IDC_START_TIMES, &m_startTimes);
    BindProperty(IDC_DURATIONS, &m_durations);
}

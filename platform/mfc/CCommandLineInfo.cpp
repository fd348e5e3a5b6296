/*
 * Cuts a command line into parameters and turns parameters into the fields that tell the
 * application what to do at start. ParseParam passes each one to the flag or the non-flag parser
 * and then to ParseLast, which may still change the command after the last one. Both parsers share
 * m_nShellCommand, so a print-to flag has to come before the printer names that depend on it.
 */
#include "CCommandLineInfo.h"

void CCommandLineInfo::ParseParam(LPCTSTR pszParam, BOOL bFlag, BOOL bLast)
{
    if (bFlag)
        ParseParamFlag(pszParam);
    else
        ParseParamNotFlag(pszParam);
    ParseLast(bLast);
}

// An unknown flag changes nothing, and of several flags that set m_nShellCommand the last one
// wins.
void CCommandLineInfo::ParseParamFlag(LPCTSTR pszParam)
{
    CString strParam(pszParam);
    if (strParam.CompareNoCase(_T("pt")) == 0)
        m_nShellCommand = FilePrintTo;
    else if (strParam.CompareNoCase(_T("p")) == 0)
        m_nShellCommand = FilePrint;
    else if (strParam.CompareNoCase(_T("Unregister")) == 0 || strParam.CompareNoCase(_T("Unregserver")) == 0)
        m_nShellCommand = AppUnregister;
    else if (strParam.CompareNoCase(_T("dde")) == 0)
        m_nShellCommand = FileDDE;
    else if (strParam.CompareNoCase(_T("Embedding")) == 0)
    {
        m_bRunEmbedded = TRUE;
        m_bShowSplash = FALSE;
    }
    else if (strParam.CompareNoCase(_T("Automation")) == 0)
    {
        m_bRunAutomated = TRUE;
        m_bShowSplash = FALSE;
    }
}

// Fills the first empty slot: after the flag pt, the names a.txt, P, D, O become file, printer,
// driver and port, and a fifth is dropped.
void CCommandLineInfo::ParseParamNotFlag(LPCTSTR pszParam)
{
    if (m_strFileName.IsEmpty())
        m_strFileName = pszParam;
    else if (m_nShellCommand == FilePrintTo && m_strPrinterName.IsEmpty())
        m_strPrinterName = pszParam;
    else if (m_nShellCommand == FilePrintTo && m_strDriverName.IsEmpty())
        m_strDriverName = pszParam;
    else if (m_nShellCommand == FilePrintTo && m_strPortName.IsEmpty())
        m_strPortName = pszParam;
}

void CCommandLineInfo::ParseLast(BOOL bLast)
{
    // A file name alone means: open it.
    if (bLast && m_nShellCommand == FileNew && !m_strFileName.IsEmpty())
        m_nShellCommand = FileOpen;
}

std::vector<CString> AfxSplitCommandLine(LPCTSTR lpszCmdLine)
{
    std::vector<CString> params;
    if (lpszCmdLine == nullptr)
        return params;
    const TCHAR* p = lpszCmdLine;
    for (;;)
    {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p == 0)
            break;
        CString strParam;
        bool bQuoted = false;
        for (; *p != 0; ++p)
        {
            if (*p == '"')
            {
                // Inside quotes a doubled quote stands for one character, so "a ""b""" gives the
                // single parameter a "b".
                if (bQuoted && p[1] == '"')
                {
                    strParam.AppendChar('"');
                    ++p;
                }
                else
                {
                    bQuoted = !bQuoted;
                }
            }
            else if (!bQuoted && (*p == ' ' || *p == '\t'))
            {
                break;
            }
            else
            {
                strParam.AppendChar(*p);
            }
        }
        // An empty pair of quotes also gets here and gives an empty parameter.
        params.push_back(strParam);
    }
    return params;
}

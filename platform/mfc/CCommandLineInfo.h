#pragma once

// CCommandLineInfo: what the command line asks the application to do (a new document, open
// a file, nothing, ...). CWinApp::ParseCommandLine hands it each parameter (a flag when it
// starts with '/' or '-', without that character); a program with switches of its own
// derives from it and overrides ParseParam.
// Ownership: a plain value. Threads: [ui].

#include "Afx.h"

#include <vector>

class CCommandLineInfo : public CObject
{
public:
    enum
    {
        FileNew,
        FileOpen,
        FilePrint,
        FilePrintTo,
        FileDDE,
        AppUnregister,
        FileNothing = -1
    } m_nShellCommand = FileNew;

    BOOL m_bShowSplash = TRUE;
    BOOL m_bRunEmbedded = FALSE;
    BOOL m_bRunAutomated = FALSE;
    CString m_strFileName;
    CString m_strPrinterName;
    CString m_strDriverName;
    CString m_strPortName;

    CCommandLineInfo() = default;
    ~CCommandLineInfo() override = default;

    // [ui] never blocks. One parameter; bLast for the last one.
    virtual void ParseParam(LPCTSTR pszParam, BOOL bFlag, BOOL bLast);

protected:
    void ParseParamFlag(LPCTSTR pszParam);
    void ParseParamNotFlag(LPCTSTR pszParam);
    void ParseLast(BOOL bLast);
};

// [any] never blocks. Splits a command line into its parameters: blanks separate them,
// double quotes group blanks into one ("" inside quotes is a quote).
std::vector<CString> AfxSplitCommandLine(LPCTSTR lpszCmdLine);

#pragma once

// CHtmlHelper: the program's connection to its help file ("Morva.CHM" beside the program).
// The help viewer does not exist on this system: initialisation always fails, so every call
// reports that help is not available (E_INVALIDARG) and nothing is shown.
// Ownership: a member of the application object. Threads: [ui].

#include "Win32.h"
#include "CString.h"

// The help commands that callers pass to WinHelp.
#ifndef HELP_CONTEXT
#define HELP_CONTEXT 0x0001
#define HELP_QUIT 0x0002
#define HELP_INDEX 0x0003
#define HELP_CONTENTS 0x0003
#define HELP_HELPONHELP 0x0004
#define HELP_SETINDEX 0x0005
#define HELP_SETCONTENTS 0x0005
#define HELP_CONTEXTPOPUP 0x0008
#define HELP_CONTEXTMENU 0x000a
#define HELP_FINDER 0x000b
#define HELP_WM_HELP 0x000c
#endif

class CHtmlHelper
{
public:
    // The help viewer's commands.
    enum
    {
        HH_DISPLAY_TOPIC = 0x0000,
        HH_DISPLAY_INDEX = 0x0002,
        HH_DISPLAY_TEXT_POPUP = 0x000E,
        HH_HELP_CONTEXT = 0x000F,
        HH_TP_HELP_CONTEXTMENU = 0x0010,
        HH_TP_HELP_WM_HELP = 0x0011,
        HH_CLOSE_ALL = 0x0012,
        HH_INITIALIZE = 0x001C,
        HH_UNINITIALIZE = 0x001D,
    };

    // [ui] may block (file lookup). A bare file name (no "\" and no "/") is joined to the
    // folder of hModule; a name with a path is used unchanged. Stores the path and the owner and
    // initialises the viewer; returns its cookie, 0 on failure (always here: no viewer). A bare
    // name without a module, or an empty name, fails without touching anything.
    DWORD_PTR Init(HMODULE hModule, HWND hWndOwner, LPCWSTR pszFileName);
    // [ui] Shows help: the command goes through the WinHelp-to-viewer table. E_INVALIDARG when
    // not initialised or without a file (none given, none stored); E_FAIL when nothing shows.
    HRESULT Invoke(UINT nCommand, DWORD_PTR dwData, LPCWSTR pszFileName);
    // [ui] Shows path + "::/" + topic. E_INVALIDARG when not initialised, without a topic or
    // with an empty path; E_FAIL when nothing shows.
    HRESULT DisplayTopic(LPCWSTR pszTopic);
    // [ui] Ends the viewer's session when there is one; clears the cookie.
    void Uninit();

    // [any] The viewer command of a WinHelp command.
    static UINT MapCommand(UINT nWinHelpCommand);

    const CString& GetPath() const { return m_strPath; }
    HWND GetOwner() const { return m_hWndOwner; }
    void SetOwner(HWND hWnd) { m_hWndOwner = hWnd; }
    DWORD_PTR GetCookie() const { return m_dwCookie; }

private:
    // The help viewer. Stand-in: absent on this system, it shows nothing and answers null, which
    // every caller takes as a failure (waits for the help viewer of the shell).
    static HWND CallViewer(HWND hWndCaller, LPCWSTR pszFile, UINT uCommand, DWORD_PTR dwData);

    CString m_strPath;
    HWND m_hWndOwner = nullptr;
    DWORD_PTR m_dwCookie = 0;
};

#pragma once

#include "Win32.h"

// Two small services of the program's core that touch the operating system: the version line
// written to the log at start-up, and the switch that turns the system's minimise/restore
// animation off for the program's lifetime (its old value is kept in the registry under the
// application key's "Settings" until exit, so that the next exit restores it after a crash).
// Threads: [ui] may block (registry I/O).

// The operating-system version as the version query answers it.
struct OSVersionRecord
{
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;  // 2: the NT family
    WCHAR szCSDVersion[128];
};

// [ui] never blocks. The version query (GetVersionEx); the default answers FALSE (unknown),
// which leaves every flag clear. Null goes back to the default.
void SetOSVersionReader(BOOL (*pfnReader)(OSVersionRecord* pRecord));

// [ui] never blocks. Reads the version once and sets the flags (Windows 2000: NT 5.0, XP: 5.1,
// 2003: 5.2; anything else leaves them clear). Later calls do nothing.
void DetectOSVersion();
BOOL IsWindows2000();
BOOL IsWindowsXP();
BOOL IsWindows2003();
// [ui] may block. "OS: <name>, Build <major>.<minor>.<build> <service pack>" at level 15 on the
// log client's default channel.
void LogOSVersion();

// [ui] may block. When the animation is on and the application key's "Settings" exists, keeps
// its value as "SPI_Animation_BAK" there and switches the animation off.
void DisableWindowAnimation();
// [ui] may block. When "SPI_Animation_BAK" exists, sets the animation back to it and deletes it.
void RestoreWindowAnimation();

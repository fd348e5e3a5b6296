/*
 * Detects the system version through a replaceable reader and logs it, and switches the window
 * animation off and puts it back. The reader, the record and the three flags are shared under
 * s_versionLock; each query first runs DetectOSVersion and then takes the lock for its own read.
 * For the animation the registry backup carries the state: DisableWindowAnimation writes it before
 * changing the setting, and RestoreWindowAnimation acts only when it finds it.
 */
#include "SystemTweaks.h"

#include "AppProfile.h"
#include "CDebugLog.h"
#include "CRegKeyBase.h"
#include "CoreUiHooks.h"

#include <mutex>

namespace
{
const UINT kSpiGetAnimation = 0x0048;
const UINT kSpiSetAnimation = 0x0049;
const UINT kSpifSendChange = 0x0002;
const DWORD kPlatformNT = 2;
const WCHAR kBackupValue[] = u"SPI_Animation_BAK";

struct AnimationInfo
{
    UINT cbSize;
    int iMinAnimate;
};
static_assert(sizeof(AnimationInfo) == 8, "ANIMATIONINFO keeps the Windows layout");

BOOL DefaultReader(OSVersionRecord*)
{
    return FALSE;
}

BOOL (*s_pfnReader)(OSVersionRecord*) = DefaultReader;

std::mutex s_versionLock;
BOOL s_bVersionRead = FALSE;  // guarded by s_versionLock, like the fields below
OSVersionRecord s_version = {};
BOOL s_bWindows2000 = FALSE;
BOOL s_bWindowsXP = FALSE;
BOOL s_bWindows2003 = FALSE;

CString SettingsKeyPath()
{
    return CString(GetAppRegistryKeyPath()) + u"\\Settings";
}
}  // namespace

void SetOSVersionReader(BOOL (*pfnReader)(OSVersionRecord* pRecord))
{
    std::lock_guard<std::mutex> lock(s_versionLock);
    s_pfnReader = pfnReader ? pfnReader : DefaultReader;
    // The former reader's answer no longer counts; the next query asks the new one.
    s_bVersionRead = FALSE;
}

void DetectOSVersion()
{
    std::lock_guard<std::mutex> lock(s_versionLock);
    if (s_bVersionRead)
        return;
    // Set before asking, so a reader that fails is not asked again until SetOSVersionReader is
    // called.
    s_bVersionRead = TRUE;
    s_version = OSVersionRecord{};
    s_bWindows2000 = s_bWindowsXP = s_bWindows2003 = FALSE;
    // Runs with s_versionLock held, so a reader must not call back into these functions: the mutex
    // is not recursive.
    if (!s_pfnReader(&s_version))
    {
        s_version = OSVersionRecord{};
        return;
    }
    s_version.szCSDVersion[127] = 0;
    if (s_version.dwPlatformId == kPlatformNT && s_version.dwMajorVersion == 5)
    {
        s_bWindows2000 = s_version.dwMinorVersion == 0;
        s_bWindowsXP = s_version.dwMinorVersion == 1;
        s_bWindows2003 = s_version.dwMinorVersion == 2;
    }
}

BOOL IsWindows2000()
{
    // DetectOSVersion takes the same mutex, so it must have returned before the lock is taken
    // here.
    DetectOSVersion();
    std::lock_guard<std::mutex> lock(s_versionLock);
    return s_bWindows2000;
}

BOOL IsWindowsXP()
{
    DetectOSVersion();
    std::lock_guard<std::mutex> lock(s_versionLock);
    return s_bWindowsXP;
}

BOOL IsWindows2003()
{
    DetectOSVersion();
    std::lock_guard<std::mutex> lock(s_versionLock);
    return s_bWindows2003;
}

void LogOSVersion()
{
    DetectOSVersion();
    OSVersionRecord version;
    const char16_t* pszName = u"";
    {
        std::lock_guard<std::mutex> lock(s_versionLock);
        // Copied out, so that the log call runs without the lock. When the version is unknown the
        // numbers are 0.0.0 and the name is empty.
        version = s_version;
        if (s_bWindows2000)
            pszName = u"Windows 2000";
        else if (s_bWindowsXP)
            pszName = u"Windows XP";
        else if (s_bWindows2003)
            pszName = u"Windows 2003";
    }
    LogPrintf(CDebugLog::GetLog(), JOVLOG_LEVEL_HEADER, "OS: %s, Build %d.%d.%d %s\r\n", pszName,
              static_cast<int>(version.dwMajorVersion), static_cast<int>(version.dwMinorVersion),
              static_cast<int>(version.dwBuildNumber), version.szCSDVersion);
}

void DisableWindowAnimation()
{
    AnimationInfo info = {sizeof(AnimationInfo), 0};
    BOOL bRead = GetCoreUiHooks().pfnSystemParametersInfo(kSpiGetAnimation, sizeof(info), &info, 0);
    CRegKeyBase key(SettingsKeyPath(), u"", FALSE, CRegKeyBase::kRootCurrentUser);
    // With the animation already off, leaving here also keeps a backup from an earlier run from
    // being overwritten with 0.
    if (!bRead || !key.IsOpen() || info.iMinAnimate == 0)
        return;
    // Without a backup the old value could never come back: switch off only once it is kept.
    if (!key.WriteDword(kBackupValue, static_cast<DWORD>(info.iMinAnimate)))
        return;
    AnimationInfo off = {sizeof(AnimationInfo), 0};
    GetCoreUiHooks().pfnSystemParametersInfo(kSpiSetAnimation, sizeof(off), &off, kSpifSendChange);
}

void RestoreWindowAnimation()
{
    CRegKeyBase key(SettingsKeyPath(), u"", FALSE, CRegKeyBase::kRootCurrentUser);
    if (!key.IsOpen())
        return;
    DWORD dwType = 0;
    DWORD dwValue = 0;
    DWORD cb = sizeof(dwValue);
    // A value of another type or size is left where it is, and the animation is not touched.
    if (RegQueryValueEx(key.GetKey(), kBackupValue, nullptr, &dwType, reinterpret_cast<BYTE*>(&dwValue), &cb) !=
            ERROR_SUCCESS ||
        dwType != REG_DWORD || cb != sizeof(dwValue))
        return;
    AnimationInfo info = {sizeof(AnimationInfo), static_cast<int>(dwValue)};
    GetCoreUiHooks().pfnSystemParametersInfo(kSpiSetAnimation, sizeof(info), &info, kSpifSendChange);
    // Deleted, so that a later restore does not set this old value over a choice made since.
    key.DeleteValue(kBackupValue);
}

#pragma once

#include "Win32.h"
#include "CString.h"
#include "IAudioConfig.h"
#include "IMidiConfig.h"

#include <atomic>
#include <memory>

class CUserFolder;

// CAppConfig: the program's settings: the 61 settings of section [Options] of the settings file
// "MORVANE.INI" in the program folder, the 14 user folders, the content folder and the most
// recently used project file. The audio devices and the MIDI input reach theirs through
// IAudioConfig and IMidiConfig. Read once at start-up (Init), written back at the end of
// start-up (Save) and at exit (Shutdown); changes live in memory until then. The whole section
// is written in one replacement of the file, so a crash or a full disk leaves the old file.
// Ownership: one process-wide instance (GetAppConfig, DeleteAppConfig); owns its folders.
// Threads: getters [any] never block (32-bit values and fixed text buffers, no lock); setters
// [ui] or [engine] never block; Init, Save, Shutdown, the folder and file accessors [ui] may
// block (file and registry I/O).
class CAppConfig : public IAudioConfig, public IMidiConfig
{
public:
    enum Setting
    {
        kNumSynthControls,
        kNumFxControls,
        kUndoDepth,
        kMidiInPortCount,
        kBufferMsec,
        kSampleRate,
        kDriverType,
        kDSoundOutput,
        kDSoundInput,
        kWDMOutput,
        kWDMInput,
        kListMenuMax,
        kMidiNoDeviceWarn,
        kBitDepth,
        kBit24Mode,
        kUsePatColors,
        kAsioOutput,
        kAsioInput,
        kMidiSyncOutputPort,
        kSendMidiSPP,
        kSendMidiStartNeverContinue,
        kRewireDecimationMS,
        kRewireChannelLimit,
        kDisableDSound,
        kXOmniFollowsActiveTrack,
        kDefaultStepSize,
        kDefaultStepCount,
        kDisableAsio,
        kAutoModeZoom,
        kDefaultBitDepth,
        kExtraDiskBuffers,
        kFlushWriteBeforeRead,
        kDiskBufKBytes,
        kEnableReadCache,
        kEnableWriteCache,
        kFlushMultiple,
        kWavePicCacheMB,
        kWavePicCacheLevels,
        kWavePicCacheZoom,
        kPatchBrowseWidth,
        kDiskRecBufKBytes,
        kContainerInspOpen,
        kPatchPopupPickerWidth,
        kPatchPopupPickerHeight,
        kShowParamControls,
        kPatchBrowserAlpha,
        kCatchExceptions,
        kShowMessageOnExceptions,
        kPatternBrowseMaxNodes,
        kAddNewPatternToTrack,
        kMidiRoutingViewIsOpen,
        kOutputCtlsViewIsOpen,
        kFreezeTailLength100,
        kBaseFontSize,
        kV2EE,
        kMouseDnTrigger,
        kOpenLastProjectAtStartup,
        kLeftClickSetsNow,
        kRightClickSetsNow,
        kShowTransportMultiMonitors,
        kShowRAMMeter,
        kSettingCount
    };
    // The user folders, in the order Init creates them.
    enum Folder
    {
        kSaveFolder,
        kImportFolder,
        kExportFolder,
        kGrooveFolder,
        kOpenFolder,
        kMidiPatternsFolder,
        kAudioPatternsFolder,
        kDeviceChainsFolder,
        kPictureCacheFolder,
        kMetronomeWaveFilesFolder,
        kArpeggiatorPresetFolder,
        kBrowserFolder,
        kExplorerFolder,
        kGrvFilesFolder,
        kFolderCount
    };

    CAppConfig();
    ~CAppConfig() override;

    CAppConfig(const CAppConfig&) = delete;
    CAppConfig& operator=(const CAppConfig&) = delete;

    // [ui] may block. Reads the settings file, works out the content folder, creates the user
    // folders (and missing default folders below the program folder) and loads the parameter
    // assignments. E_UNEXPECTED when already initialised or when a default folder cannot be
    // created (the folders made so far stay; the object is not initialised).
    HRESULT Init();
    // [ui] may block. Writes every setting into the settings file, then "RewireChannelLimit"
    // into the application profile. E_UNEXPECTED when not initialised; the file's error (old
    // file kept) when it cannot be written.
    HRESULT Save();
    // [ui] may block. Save, then releases the folders and saves the parameter assignments.
    // S_FALSE when not initialised; a failure of Save or of the assignments is returned.
    HRESULT Shutdown();
    BOOL IsInitialised() const { return m_bInitialised; }

    // [ui] never blocks. The settings file; by default "MORVANE.INI" in the program folder.
    void SetIniFile(LPCWSTR pszPath);
    CString GetIniFile() const;

    // [ui] never blocks. While the program runs as a ReWire panel "BitDepth" reads 32 and
    // "24BitMode" 4.
    void SetReWirePanelMode(BOOL bOn) { m_bReWirePanelMode.store(bOn ? TRUE : FALSE); }
    BOOL IsReWirePanelMode() const { return m_bReWirePanelMode.load(); }

    // [ui] never blocks. The loading and saving of the per-class parameter assignments, which
    // the remote-control code installs; null (the default) does nothing.
    static void SetParamAssignmentHooks(HRESULT (*pfnLoad)(), HRESULT (*pfnSave)());

    // The settings, named after their keys.
    LONG GetNumSynthControls();
    LONG GetNumFxControls();
    LONG GetUndoDepth();
    void SetUndoDepth(LONG nValue);
    LONG GetMidiInPortCount() override;
    void SetMidiInPortCount(LONG nValue) override;
    LONG GetBufferMsec();
    void SetBufferMsec(LONG nValue);
    LONG GetSampleRate();
    void SetSampleRate(LONG nValue);
    LONG GetDriverType();
    void SetDriverType(LONG nValue);
    LPCWSTR GetDSoundOutput() override;
    void SetDSoundOutput(LPCWSTR pszText) override;
    LPCWSTR GetDSoundInput() override;
    void SetDSoundInput(LPCWSTR pszText) override;
    LPCWSTR GetWDMOutput() override;
    void SetWDMOutput(LPCWSTR pszText) override;
    LPCWSTR GetWDMInput() override;
    void SetWDMInput(LPCWSTR pszText) override;
    LONG GetListMenuMax();
    void SetListMenuMax(LONG nValue);
    LONG GetMidiNoDeviceWarn() override;
    void SetMidiNoDeviceWarn(LONG nValue);
    LONG GetBitDepth();
    void SetBitDepth(LONG nValue);
    LONG Get24BitMode();
    void Set24BitMode(LONG nValue);
    LONG GetUsePatColors();
    void SetUsePatColors(LONG nValue);
    LPCWSTR GetAsioOutput() override;
    void SetAsioOutput(LPCWSTR pszText) override;
    LPCWSTR GetAsioInput() override;
    void SetAsioInput(LPCWSTR pszText) override;
    LONG GetMidiSyncOutputPort();
    void SetMidiSyncOutputPort(LONG nValue);
    LONG GetSendMidiSPP();
    void SetSendMidiSPP(LONG nValue);
    LONG GetSendMidiStartNeverContinue();
    void SetSendMidiStartNeverContinue(LONG nValue);
    LONG GetRewireDecimationMS() override;
    void SetRewireDecimationMS(LONG nValue) override;
    LONG GetRewireChannelLimit();
    LONG SetRewireChannelLimit(LONG nValue);
    LONG GetDisableDSound();
    void SetDisableDSound(LONG nValue);
    LONG GetXOmniFollowsActiveTrack();
    void SetXOmniFollowsActiveTrack(LONG nValue);
    LONG GetDefaultStepSize();
    LONG SetDefaultStepSize(LONG nValue);
    LONG GetDefaultStepCount();
    void SetDefaultStepCount(LONG nValue);
    LONG GetDisableAsio();
    void SetDisableAsio(LONG nValue);
    LONG GetAutoModeZoom();
    void SetAutoModeZoom(LONG nValue);
    LONG GetDefaultBitDepth();
    void SetDefaultBitDepth(LONG nValue);
    LONG GetExtraDiskBuffers();
    void SetExtraDiskBuffers(LONG nValue);
    LONG GetFlushWriteBeforeRead();
    void SetFlushWriteBeforeRead(LONG nValue);
    LONG GetDiskBufKBytes();
    void SetDiskBufKBytes(LONG nValue);
    LONG GetEnableReadCache();
    void SetEnableReadCache(LONG nValue);
    LONG GetEnableWriteCache();
    void SetEnableWriteCache(LONG nValue);
    LONG GetFlushMultiple();
    void SetFlushMultiple(LONG nValue);
    LONG GetWavePicCacheMB();
    void SetWavePicCacheMB(LONG nValue);
    LONG GetWavePicCacheLevels();
    void SetWavePicCacheLevels(LONG nValue);
    LONG GetWavePicCacheZoom();
    void SetWavePicCacheZoom(LONG nValue);
    LONG GetPatchBrowseWidth();
    void SetPatchBrowseWidth(LONG nValue);
    LONG GetDiskRecBufKBytes();
    void SetDiskRecBufKBytes(LONG nValue);
    LONG GetContainerInspOpen();
    void SetContainerInspOpen(LONG nValue);
    LONG GetPatchPopupPickerWidth();
    void SetPatchPopupPickerWidth(LONG nValue);
    LONG GetPatchPopupPickerHeight();
    void SetPatchPopupPickerHeight(LONG nValue);
    LONG GetShowParamControls();
    void SetShowParamControls(LONG nValue);
    LONG GetPatchBrowserAlpha();
    void SetPatchBrowserAlpha(LONG nValue);
    LONG GetCatchExceptions();
    void SetCatchExceptions(LONG nValue);
    LONG GetShowMessageOnExceptions();
    void SetShowMessageOnExceptions(LONG nValue);
    LONG GetPatternBrowseMaxNodes();
    void SetPatternBrowseMaxNodes(LONG nValue);
    LONG GetAddNewPatternToTrack();
    void SetAddNewPatternToTrack(LONG nValue);
    LONG GetMidiRoutingViewIsOpen();
    void SetMidiRoutingViewIsOpen(LONG nValue);
    LONG GetOutputCtlsViewIsOpen();
    void SetOutputCtlsViewIsOpen(LONG nValue);
    LONG GetFreezeTailLength100();
    void SetFreezeTailLength100(LONG nValue);
    LONG GetBaseFontSize();
    LONG GetV2EE();
    void SetV2EE(LONG nValue);
    LONG GetMouseDnTrigger();
    void SetMouseDnTrigger(LONG nValue);
    LONG GetOpenLastProjectAtStartup();
    void SetOpenLastProjectAtStartup(LONG nValue);
    LONG GetLeftClickSetsNow();
    void SetLeftClickSetsNow(LONG nValue);
    LONG GetRightClickSetsNow();
    void SetRightClickSetsNow(LONG nValue);
    LONG GetShowTransportMultiMonitors();
    void SetShowTransportMultiMonitors(LONG nValue);
    LONG GetShowRAMMeter();
    void SetShowRAMMeter(LONG nValue);

    // "PatchPopupPickerWidth" and "PatchPopupPickerHeight" as a pair.
    void GetPatchPopupPickerSize(SIZE* pSize);
    void SetPatchPopupPickerSize(LONG cx, LONG cy);

    // The user folders: a getter answers null while the folder object does not exist (a
    // setter then does nothing); a setter normalises, validates and stores the path at once.
    LPCWSTR GetSaveFolder();
    void SetSaveFolder(LPCWSTR pszPath);
    LPCWSTR GetImportFolder();
    void SetImportFolder(LPCWSTR pszPath);
    LPCWSTR GetExportFolder();
    void SetExportFolder(LPCWSTR pszPath);
    LPCWSTR GetGrooveFolder();
    void SetGrooveFolder(LPCWSTR pszPath);
    LPCWSTR GetOpenFolder();
    void SetOpenFolder(LPCWSTR pszPath);
    LPCWSTR GetMidiPatternsFolder();
    void SetMidiPatternsFolder(LPCWSTR pszPath);
    LPCWSTR GetAudioPatternsFolder();
    void SetAudioPatternsFolder(LPCWSTR pszPath);
    LPCWSTR GetDeviceChainsFolder();
    void SetDeviceChainsFolder(LPCWSTR pszPath);
    LPCWSTR GetPictureCacheFolder();
    void SetPictureCacheFolder(LPCWSTR pszPath);
    LPCWSTR GetMetronomeWaveFilesFolder();
    void SetMetronomeWaveFilesFolder(LPCWSTR pszPath);
    LPCWSTR GetArpeggiatorPresetFolder();
    void SetArpeggiatorPresetFolder(LPCWSTR pszPath);
    LPCWSTR GetBrowserFolder();
    void SetBrowserFolder(LPCWSTR pszPath);
    LPCWSTR GetExplorerFolder();
    void SetExplorerFolder(LPCWSTR pszPath);
    // The folder objects themselves (null while they do not exist); the groove-quantize files
    // folder is used only this way.
    CUserFolder* GetFolder(Folder eFolder) const;
    CUserFolder* GetGrvFilesFolder() const { return GetFolder(kGrvFilesFolder); }

    // [ui] may block. The content folder: the registry's "ProjectDir" when it is a folder (made
    // when missing), else the program folder.
    CString GetContentFolder();

    // [ui] may block. "MostRecentlyUsedFile" of the application key's "Options" (the cached
    // value when it is missing), and its setter.
    CString GetMostRecentlyUsedFile();
    BOOL SetMostRecentlyUsedFile(LPCWSTR pszPath);

    // Raw access by table position (the accessors above apply their rules; these do not).
    LPCWSTR GetSettingName(Setting eSetting) const;
    LONG GetInt(Setting eSetting) const;
    void SetInt(Setting eSetting, LONG nValue);
    LPCWSTR GetText(Setting eSetting) const;
    void SetText(Setting eSetting, LPCWSTR pszText);

private:
    struct Entry
    {
        LPCWSTR pszName;
        LPCWSTR pszSection;
        BOOL bIsInteger;
        WCHAR szText[80];
        std::atomic<LONG> nValue;
    };

    LPCWSTR GetFolderPath(Folder eFolder) const;
    void SetFolderPath(Folder eFolder, LPCWSTR pszPath);
    void ReleaseFolders();

    Entry m_entries[kSettingCount];
    BOOL m_bInitialised = FALSE;
    std::unique_ptr<CUserFolder> m_folders[kFolderCount];
    CString m_strMostRecentlyUsedFile;
    CString m_strIniFile;
    std::atomic<BOOL> m_bReWirePanelMode{FALSE};
};

// [any] may block on the first call. The one settings object, made on first use (null when
// memory runs out).
CAppConfig* GetAppConfig();
// [ui] never blocks. Deletes it (at exit).
void DeleteAppConfig();

// [ui] never blocks. 1 when the Scroll Lock key's toggle is off ("Scroll with Now Time" is
// that toggle), else 0.
BOOL IsScrollLockOff();

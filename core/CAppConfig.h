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
    // folders (and their missing default folders, in the user's content and data folders:
    // GetUserContentFolderPath, GetUserDataFolderPath) and loads the parameter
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

    // The settings, named after their keys. Most read and write their entry of the key table as
    // it stands (defined here); those with rules of their own are defined in CAppConfig.cpp.
    LONG GetNumSynthControls() { return GetInt(kNumSynthControls); }
    LONG GetNumFxControls() { return GetInt(kNumFxControls); }
    LONG GetUndoDepth() { return GetInt(kUndoDepth); }
    void SetUndoDepth(LONG nValue) { SetInt(kUndoDepth, nValue); }
    LONG GetMidiInPortCount() override { return GetInt(kMidiInPortCount); }
    void SetMidiInPortCount(LONG nValue) override { SetInt(kMidiInPortCount, nValue); }
    LONG GetBufferMsec();
    void SetBufferMsec(LONG nValue);
    LONG GetSampleRate();
    void SetSampleRate(LONG nValue);
    LONG GetDriverType() { return GetInt(kDriverType); }
    void SetDriverType(LONG nValue) { SetInt(kDriverType, nValue); }
    LPCWSTR GetDSoundOutput() override { return GetText(kDSoundOutput); }
    void SetDSoundOutput(LPCWSTR pszText) override { SetText(kDSoundOutput, pszText); }
    LPCWSTR GetDSoundInput() override { return GetText(kDSoundInput); }
    void SetDSoundInput(LPCWSTR pszText) override { SetText(kDSoundInput, pszText); }
    LPCWSTR GetWDMOutput() override { return GetText(kWDMOutput); }
    void SetWDMOutput(LPCWSTR pszText) override { SetText(kWDMOutput, pszText); }
    LPCWSTR GetWDMInput() override { return GetText(kWDMInput); }
    void SetWDMInput(LPCWSTR pszText) override { SetText(kWDMInput, pszText); }
    LONG GetListMenuMax() { return GetInt(kListMenuMax); }
    void SetListMenuMax(LONG nValue) { SetInt(kListMenuMax, nValue); }
    LONG GetMidiNoDeviceWarn() override { return GetInt(kMidiNoDeviceWarn); }
    void SetMidiNoDeviceWarn(LONG nValue) { SetInt(kMidiNoDeviceWarn, nValue); }
    LONG GetBitDepth();
    void SetBitDepth(LONG nValue) { SetInt(kBitDepth, nValue); }
    LONG Get24BitMode();
    void Set24BitMode(LONG nValue) { SetInt(kBit24Mode, nValue); }
    LONG GetUsePatColors() { return GetInt(kUsePatColors); }
    void SetUsePatColors(LONG nValue) { SetInt(kUsePatColors, nValue); }
    LPCWSTR GetAsioOutput() override { return GetText(kAsioOutput); }
    void SetAsioOutput(LPCWSTR pszText) override { SetText(kAsioOutput, pszText); }
    LPCWSTR GetAsioInput() override { return GetText(kAsioInput); }
    void SetAsioInput(LPCWSTR pszText) override { SetText(kAsioInput, pszText); }
    LONG GetMidiSyncOutputPort() { return GetInt(kMidiSyncOutputPort); }
    void SetMidiSyncOutputPort(LONG nValue) { SetInt(kMidiSyncOutputPort, nValue); }
    LONG GetSendMidiSPP() { return GetInt(kSendMidiSPP); }
    void SetSendMidiSPP(LONG nValue) { SetInt(kSendMidiSPP, nValue); }
    LONG GetSendMidiStartNeverContinue() { return GetInt(kSendMidiStartNeverContinue); }
    void SetSendMidiStartNeverContinue(LONG nValue) { SetInt(kSendMidiStartNeverContinue, nValue); }
    LONG GetRewireDecimationMS() override { return GetInt(kRewireDecimationMS); }
    void SetRewireDecimationMS(LONG nValue) override { SetInt(kRewireDecimationMS, nValue); }
    LONG GetRewireChannelLimit() { return GetInt(kRewireChannelLimit); }
    LONG SetRewireChannelLimit(LONG nValue);
    LONG GetDisableDSound() { return GetInt(kDisableDSound); }
    void SetDisableDSound(LONG nValue) { SetInt(kDisableDSound, nValue); }
    LONG GetXOmniFollowsActiveTrack() { return GetInt(kXOmniFollowsActiveTrack); }
    void SetXOmniFollowsActiveTrack(LONG nValue) { SetInt(kXOmniFollowsActiveTrack, nValue); }
    LONG GetDefaultStepSize() { return GetInt(kDefaultStepSize); }
    LONG SetDefaultStepSize(LONG nValue);
    LONG GetDefaultStepCount() { return GetInt(kDefaultStepCount); }
    void SetDefaultStepCount(LONG nValue);
    LONG GetDisableAsio() { return GetInt(kDisableAsio); }
    void SetDisableAsio(LONG nValue) { SetInt(kDisableAsio, nValue); }
    LONG GetAutoModeZoom() { return GetInt(kAutoModeZoom); }
    void SetAutoModeZoom(LONG nValue) { SetInt(kAutoModeZoom, nValue); }
    LONG GetDefaultBitDepth() { return GetInt(kDefaultBitDepth); }
    void SetDefaultBitDepth(LONG nValue);
    LONG GetExtraDiskBuffers() { return GetInt(kExtraDiskBuffers); }
    void SetExtraDiskBuffers(LONG nValue) { SetInt(kExtraDiskBuffers, nValue); }
    LONG GetFlushWriteBeforeRead() { return GetInt(kFlushWriteBeforeRead); }
    void SetFlushWriteBeforeRead(LONG nValue) { SetInt(kFlushWriteBeforeRead, nValue); }
    LONG GetDiskBufKBytes() { return GetInt(kDiskBufKBytes); }
    void SetDiskBufKBytes(LONG nValue) { SetInt(kDiskBufKBytes, nValue); }
    LONG GetEnableReadCache() { return GetInt(kEnableReadCache); }
    void SetEnableReadCache(LONG nValue) { SetInt(kEnableReadCache, nValue); }
    LONG GetEnableWriteCache() { return GetInt(kEnableWriteCache); }
    void SetEnableWriteCache(LONG nValue) { SetInt(kEnableWriteCache, nValue); }
    LONG GetFlushMultiple() { return GetInt(kFlushMultiple); }
    void SetFlushMultiple(LONG nValue) { SetInt(kFlushMultiple, nValue); }
    LONG GetWavePicCacheMB() { return GetInt(kWavePicCacheMB); }
    void SetWavePicCacheMB(LONG nValue) { SetInt(kWavePicCacheMB, nValue); }
    LONG GetWavePicCacheLevels() { return GetInt(kWavePicCacheLevels); }
    void SetWavePicCacheLevels(LONG nValue) { SetInt(kWavePicCacheLevels, nValue); }
    LONG GetWavePicCacheZoom() { return GetInt(kWavePicCacheZoom); }
    void SetWavePicCacheZoom(LONG nValue) { SetInt(kWavePicCacheZoom, nValue); }
    LONG GetPatchBrowseWidth() { return GetInt(kPatchBrowseWidth); }
    void SetPatchBrowseWidth(LONG nValue) { SetInt(kPatchBrowseWidth, nValue); }
    LONG GetDiskRecBufKBytes() { return GetInt(kDiskRecBufKBytes); }
    void SetDiskRecBufKBytes(LONG nValue) { SetInt(kDiskRecBufKBytes, nValue); }
    LONG GetContainerInspOpen() { return GetInt(kContainerInspOpen); }
    void SetContainerInspOpen(LONG nValue) { SetInt(kContainerInspOpen, nValue); }
    LONG GetPatchPopupPickerWidth() { return GetInt(kPatchPopupPickerWidth); }
    void SetPatchPopupPickerWidth(LONG nValue) { SetInt(kPatchPopupPickerWidth, nValue); }
    LONG GetPatchPopupPickerHeight() { return GetInt(kPatchPopupPickerHeight); }
    void SetPatchPopupPickerHeight(LONG nValue) { SetInt(kPatchPopupPickerHeight, nValue); }
    LONG GetShowParamControls() { return GetInt(kShowParamControls); }
    void SetShowParamControls(LONG nValue) { SetInt(kShowParamControls, nValue); }
    LONG GetPatchBrowserAlpha() { return GetInt(kPatchBrowserAlpha); }
    void SetPatchBrowserAlpha(LONG nValue) { SetInt(kPatchBrowserAlpha, nValue); }
    LONG GetCatchExceptions() { return GetInt(kCatchExceptions); }
    void SetCatchExceptions(LONG nValue) { SetInt(kCatchExceptions, nValue); }
    LONG GetShowMessageOnExceptions() { return GetInt(kShowMessageOnExceptions); }
    void SetShowMessageOnExceptions(LONG nValue) { SetInt(kShowMessageOnExceptions, nValue); }
    LONG GetPatternBrowseMaxNodes() { return GetInt(kPatternBrowseMaxNodes); }
    void SetPatternBrowseMaxNodes(LONG nValue) { SetInt(kPatternBrowseMaxNodes, nValue); }
    LONG GetAddNewPatternToTrack() { return GetInt(kAddNewPatternToTrack); }
    void SetAddNewPatternToTrack(LONG nValue) { SetInt(kAddNewPatternToTrack, nValue); }
    LONG GetMidiRoutingViewIsOpen() { return GetInt(kMidiRoutingViewIsOpen); }
    void SetMidiRoutingViewIsOpen(LONG nValue) { SetInt(kMidiRoutingViewIsOpen, nValue); }
    LONG GetOutputCtlsViewIsOpen() { return GetInt(kOutputCtlsViewIsOpen); }
    void SetOutputCtlsViewIsOpen(LONG nValue) { SetInt(kOutputCtlsViewIsOpen, nValue); }
    LONG GetFreezeTailLength100() { return GetInt(kFreezeTailLength100); }
    void SetFreezeTailLength100(LONG nValue) { SetInt(kFreezeTailLength100, nValue); }
    LONG GetBaseFontSize() { return GetInt(kBaseFontSize); }
    LONG GetV2EE() { return GetInt(kV2EE); }
    void SetV2EE(LONG nValue) { SetInt(kV2EE, nValue); }
    LONG GetMouseDnTrigger() { return GetInt(kMouseDnTrigger); }
    void SetMouseDnTrigger(LONG nValue) { SetInt(kMouseDnTrigger, nValue); }
    LONG GetOpenLastProjectAtStartup() { return GetInt(kOpenLastProjectAtStartup); }
    void SetOpenLastProjectAtStartup(LONG nValue) { SetInt(kOpenLastProjectAtStartup, nValue); }
    LONG GetLeftClickSetsNow() { return GetInt(kLeftClickSetsNow); }
    void SetLeftClickSetsNow(LONG nValue) { SetInt(kLeftClickSetsNow, nValue); }
    LONG GetRightClickSetsNow() { return GetInt(kRightClickSetsNow); }
    void SetRightClickSetsNow(LONG nValue) { SetInt(kRightClickSetsNow, nValue); }
    LONG GetShowTransportMultiMonitors() { return GetInt(kShowTransportMultiMonitors); }
    void SetShowTransportMultiMonitors(LONG nValue) { SetInt(kShowTransportMultiMonitors, nValue); }
    LONG GetShowRAMMeter() { return GetInt(kShowRAMMeter); }
    void SetShowRAMMeter(LONG nValue) { SetInt(kShowRAMMeter, nValue); }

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
    // when missing), else the user's content folder (GetUserContentFolderPath).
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

// [any] may block on the first call only (the render path finds it made at start-up and takes no
// lock). The one settings object, made on first use (null when memory runs out).
CAppConfig* GetAppConfig();
// [ui] never blocks. Deletes it (at exit).
void DeleteAppConfig();

// [ui] never blocks. 1 when the Scroll Lock key's toggle is off ("Scroll with Now Time" is
// that toggle), else 0.
BOOL IsScrollLockOff();

#pragma once

// CMorvaDoc: the program's document. It owns the project model (CMidiDoc) and frames how a
// project comes into being (new, the last project at start-up, from the template file), how it
// is opened and saved through the project file (a save under a new name takes copies of the
// project's audio along into its audio folder), how files are imported, and what a failed load
// or save leaves behind: a load that fails leaves an empty untitled project and nothing of the
// file; a save that fails leaves the old file as it was and the project modified.
// Ownership: made by the document template; owns its model. Threads: [ui].

#include "AfxWin.h"
#include "CDocument.h"
#include "CEditContext.h"
#include "CHScrollZoomMgr.h"
#include "IModelDocument.h"

#include <memory>
#include <vector>

class CMidiDoc;
class CProjectFileBinding;
class CSnapper;
class CTrack;
struct ITimePropertyHost;

class CMorvaDoc : public CDocument, public IModelDocument
{
    DECLARE_DYNCREATE(CMorvaDoc)
public:
    // The new-project mode (program-wide): from the template file, or blank.
    enum NewProjectMode : LONG
    {
        kNewFromTemplate = 0,
        kNewBlank = 1
    };

    CMorvaDoc();
    ~CMorvaDoc() override;

    // [ui] never blocks.
    static void SetNewProjectMode(LONG nMode);
    static LONG GetNewProjectMode();
    // [ui] never blocks. A program start: the first new project may be the last one opened
    // (with OpenLastProjectAtStartup on); the first request for a new project and every open
    // take that chance away.
    static void ArmStartupLastProject();

    BOOL OnNewDocument() override;
    // [ui] may block (reads the file). With the application's load depth held.
    BOOL OnOpenDocument(LPCTSTR lpszPathName) override;
    // [ui] may block (writes the file).
    BOOL OnSaveDocument(LPCTSTR lpszPathName) override;
    void DeleteContents() override;
    // [ui] Only a project that opened goes into the recent list: a file whose load failed (or
    // that found no project model) keeps the list as it was.
    void SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU = TRUE) override;
    // [ui] may block. The project through an archive on its file (the file's path names the
    // project): loading holds the engine's renderer lock for the whole load, reads the project
    // and the main window's layout and clears the command history (a failure sets the
    // load-failed flag); storing writes the project and the layout (a failure shows message
    // 16388 and is kept for the save, GetSerializeResult).
    void Serialize(CArchive& ar) override;
    HRESULT GetSerializeResult() const { return m_hrSerialize; }
    // [any] never blocks. 1 while a project file is read or written (Serialize), else 0.
    static LONG GetProjectPersistFlag();

    // [ui] may block. Opens a project file as a template: the project stays untitled. TRUE
    // when the file exists and was opened.
    virtual BOOL OpenTemplate(LPCTSTR lpszPathName);
    // The program folder plus "TEMPLATE.MVT" or "AUTORUN.MVP".
    static CString GetTemplatePath();
    static CString GetAutorunPath();

    // [ui] may block (the file dialog, then the save). Without a path, asks for one (from the
    // current path or the title); a cancel answers FALSE. With replace the document takes the
    // new path.
    BOOL DoSave(LPCTSTR lpszPathName, BOOL bReplace = TRUE) override;
    // [ui] The project's audio folder for the current path (the path without its extension,
    // a blank and "Audio"; the user's content folder's "Audio" for an untitled project) goes to
    // the model.
    void SetDefaultAudioFolder();
    // [ui] may block (writes the file). Saves a copy of the project as a template file; the
    // document keeps its path, its audio folder and its modified state. TRUE when saved.
    BOOL SaveAsTemplate(LPCTSTR lpszPathName);
    // [ui] may block (reads the file). Imports one file into the project: a ".wav" (any case)
    // through the wave import, every other file through the Standard MIDI File import (before
    // the active track, at the now time, when asked). A failure shows once that the file, named,
    // could not be opened (FileOpenErrorText; a cancelled wave import is silent). The file's
    // folder becomes the import folder.
    HRESULT ImportFile(LPCTSTR lpszPathName, int nOption, BOOL bAtActiveTrack, BOOL bAtNowTime);
    // Transport. [ui]
    // TRUE when the transport's audio device is open; else the engine is asked to reopen it.
    BOOL EnsureAudioDeviceOpen();
    // TRUE while MIDI recording runs, or while only a browser preview plays (not recording).
    BOOL IsTransportCommandBlocked();
    // The control bar's Play/Stop: stops when playing, else plays; 0 when a recording was
    // running or the device is not open, else 1.
    BOOL TogglePlayStop();
    // The control bar's request to learn a remote control for one of its transport commands:
    // the quick assignment dialog, preset to the command. E_UNEXPECTED for the id 0xFFFF.
    HRESULT LearnRemoteCommand(POINT ptPosition, UINT nCommandId);
    // The now time a jog moves to: with snapping on, the grid line before or after (a time on
    // a line moves a whole grid step, never below 0); else the start of the measure holding
    // the time (the one before when the time starts a measure, never before measure 1) or of
    // the next one.
    static LONG JogTarget(LONG lTime, BOOL bForward, const CSnapper& snapper, ITimePropertyHost* pHost);

    // [ui] The Save As dialog's preparation: drops the patterns no track uses.
    HRESULT PrepareSaveAs();
    // [ui] may block (copies files, handling messages meanwhile). Copies the project's audio
    // files that lie elsewhere into the folder (empty: the model's folder), which becomes the
    // model's audio folder; names taken there are made unique, files already there stay. S_OK
    // when files were copied and the model refers to the copies; S_FALSE when nothing needed
    // copying; E_UNEXPECTED without a model or when the folder cannot be made; E_FAIL when the
    // copy failed or was cancelled. A failure says why (a cancel is silent) and leaves nothing
    // behind: the copies made so far go, and the folder when this call made it. What a copy
    // made is kept until the next one, for UndoAudioCopy.
    HRESULT CopyAudioToFolder(LPCTSTR lpszFolder);
    // [ui] may block. Takes back what the last CopyAudioToFolder made: the model refers to the
    // files it copied again, and the copies (and the folder it made) go.
    void UndoAudioCopy();
    // The audio folder of a project path: the path without its extension, a blank and "Audio";
    // for no path the user's content folder's "Audio" (GetUserContentFolderPath).
    static CString AudioFolderFor(LPCTSTR lpszPathName);
    // [ui] may block (the dialog, then the offline render). File > Export: the export dialog
    // over an exporter in the project's format, the whole song or the loop region, a warning
    // when cells launched in the groove matrix would play in it, then the export; a failure
    // shows message 16726 (a cancel is silent). S_FALSE when the user stopped before the export.
    HRESULT ExportAudio();

    // The project model (null only while one model is replaced by the next).
    CMidiDoc* GetMidiDoc() const override { return m_pMidiDoc; }
    // The program's edit focus: the view that Cut, Copy, Paste and Delete go to.
    CEditContext& GetEditContext() { return m_editContext; }
    // Why the last model could not be made (a plug-in every project needs may be missing):
    // a failure code while the document has no model, else S_OK.
    HRESULT GetModelError() const { return m_hrModel; }
    // Set by a load that failed; the template reports it.
    BOOL HasLoadFailed() const { return m_bLoadFailed; }
    void ClearLoadFailed() { m_bLoadFailed = FALSE; }

protected:
    // [ui] may block. The project file's load (under the renderer's lock) and save; a load
    // that fails sets the load-failed flag and leaves an empty project.
    void LoadProject(LPCTSTR lpszPathName);
    HRESULT SaveProject(LPCTSTR lpszPathName);
    // [ui] may block. The two halves of Serialize, on the archive's file.
    void ReadProject(CArchive& ar);
    void WriteProject(CArchive& ar);
    // [ui] Releases the model and makes an empty one; when that fails the document stays
    // without one and keeps the reason.
    void ReplaceModel();

    // Releases the model and what is bound to it.
    void ReleaseModel();
    // [ui] The jog commands' now time move; a forward jog scrolls the arrangement along.
    void Jog(BOOL bForward);
    // [ui] The arrangement's panes scroll to the tick (one thumb-position scroll).
    static void ScrollArrangementTo(CHScrollZoomMgr<LONG>& scroll, LONG lPosition);
    // [ui] Some track is selected or the groove matrix is armed to record.
    BOOL CanRecord();
    // [ui] The arrangement follows the now time: Scroll Lock is off.
    static BOOL IsScrollingWithNowTime();
    // [ui] The active container when it is a track of the model, else null.
    CTrack* GetActiveTrack();
    // [ui] The model has room for another track and no command is open.
    BOOL CanAddTrack();

    afx_msg void OnTransportPlay();
    afx_msg void OnUpdateTransportPlay(CCmdUI* pCmdUI);
    afx_msg void OnTransportStop();
    afx_msg void OnUpdateTransportStop(CCmdUI* pCmdUI);
    afx_msg void OnTransportPlayStop();
    afx_msg void OnTransportPatternPreview();
    afx_msg void OnUpdateTransportPatternPreview(CCmdUI* pCmdUI);
    afx_msg void OnTransportPreviewKey();
    afx_msg void OnTransportJogBackward();
    afx_msg void OnTransportJogForward();
    afx_msg void OnTransportRecord();
    afx_msg void OnUpdateTransportRecord(CCmdUI* pCmdUI);
    afx_msg void OnTransportLoopToSelection();
    afx_msg void OnFileImport();
    afx_msg void OnUpdateFileImport(CCmdUI* pCmdUI);
    afx_msg void OnFileSaveAsTemplate();
    afx_msg void OnTransportRewind();
    afx_msg void OnUpdateTransportNotBlocked(CCmdUI* pCmdUI);
    afx_msg void OnTransportLoop();
    afx_msg void OnUpdateTransportLoop(CCmdUI* pCmdUI);
    afx_msg void OnTransportMetronome();
    afx_msg void OnUpdateTransportMetronome(CCmdUI* pCmdUI);
    afx_msg void OnTransportCountIn();
    afx_msg void OnUpdateTransportCountIn(CCmdUI* pCmdUI);
    afx_msg void OnFileExport();
    afx_msg void OnOptionsFreezeTail();

    // Edit, track, time-signature and process commands (CMorvaDoc_Edit.cpp).
    afx_msg void OnEditUndo();
    afx_msg void OnUpdateEditUndo(CCmdUI* pCmdUI);
    afx_msg void OnEditRedo();
    afx_msg void OnUpdateEditRedo(CCmdUI* pCmdUI);
    afx_msg void OnEditCut();
    afx_msg void OnEditCopy();
    afx_msg void OnEditPaste();
    afx_msg void OnUpdateEditPaste(CCmdUI* pCmdUI);
    afx_msg void OnForwardedCommand(UINT nId);
    // [ui] may block (the pane's menus). Passes the key on to the first MIDI routing pane.
    afx_msg void OnRoutingCommand(UINT nId);
    // [ui] may block (a plug-in's preset). P and Shift+P: the next and the previous preset of
    // the effect selected in the first device-chain view.
    afx_msg void OnDeviceChainCommand(UINT nId);
    afx_msg void OnUpdateForwardedCommand(CCmdUI* pCmdUI);
    afx_msg void OnEditTab();
    afx_msg void OnEditInsertTrack();
    afx_msg void OnUpdateEditInsertTrack(CCmdUI* pCmdUI);
    afx_msg void OnEditDeleteTrack();
    afx_msg void OnUpdateNoCommandOpen(CCmdUI* pCmdUI);
    afx_msg void OnRemoveTrackLayer();
    afx_msg void OnUpdateRemoveTrackLayer(CCmdUI* pCmdUI);
    afx_msg void OnEditCloneInstrument();
    afx_msg void OnUpdateEditCloneInstrument(CCmdUI* pCmdUI);
    afx_msg void OnCreateLayer();
    afx_msg void OnUpdateCreateLayer(CCmdUI* pCmdUI);
    afx_msg void OnEditFreezeTrack();
    afx_msg void OnEditDeleteTimeSignature();
    afx_msg void OnUpdateEditDeleteTimeSignature(CCmdUI* pCmdUI);
    afx_msg void OnDumpXml();

    // The commands that run the shell's small dialogs (CMorvaDoc_Dialogs.cpp): Undo History...,
    // Insert and Change Time Signature..., File > Info....
    afx_msg void OnEditUndoHistory();
    afx_msg void OnUpdateEditUndoHistory(CCmdUI* pCmdUI);
    afx_msg void OnEditInsertTimeSignature();
    afx_msg void OnEditChangeTimeSignature();
    afx_msg void OnFileInfo();

    // Options and help (CMorvaDoc_Options.cpp).
    afx_msg void OnTapTempo();
    afx_msg void OnUpdateTapTempo(CCmdUI* pCmdUI);
    afx_msg void OnOptionsSwitch(UINT nId);
    afx_msg void OnUpdateOptionsSwitch(CCmdUI* pCmdUI);
    afx_msg void OnOptionsScrollWithNow();
    afx_msg void OnUpdateOptionsScrollWithNow(CCmdUI* pCmdUI);
    afx_msg void OnOptionsMidiSync();
    afx_msg void OnUpdateOptionsMidiSync(CCmdUI* pCmdUI);
    afx_msg void OnOptionsStepDefault(UINT nId);
    afx_msg void OnUpdateOptionsStepDefault(CCmdUI* pCmdUI);
    afx_msg void OnHelpLink(UINT nId);
    afx_msg void OnHelpKeyboardShortcuts();
    afx_msg void OnHelpReadme();

    CMidiDoc* m_pMidiDoc = nullptr;
    CEditContext m_editContext;
    // Makes the model savable and loadable as a project file while it lives.
    std::unique_ptr<CProjectFileBinding> m_pBinding;
    BOOL m_bLoadFailed = FALSE;
    // The last storing Serialize's result.
    HRESULT m_hrSerialize = S_OK;
    // What the last CopyAudioToFolder made: per audio file its source and its copy (empty for
    // a file not copied), and the folder when it made it.
    std::vector<CString> m_copiedFrom;
    std::vector<CString> m_copiedTo;
    CString m_strMadeAudioFolder;
    HRESULT m_hrModel = S_OK;

    DECLARE_MESSAGE_MAP()
};

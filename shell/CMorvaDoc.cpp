/*
 * Carries one project through its life as a document: starting, opening, saving, importing into it
 * and emptying it. New and open both pass through DeleteContents, which swaps in a fresh model
 * before LoadProject and Serialize fill it from the file. Saving first moves the audio references
 * to the target's audio folder, then writes the project, and takes the audio copies back if the
 * writing fails. Results travel in members rather than in return values: m_bLoadFailed for a read,
 * m_hrSerialize for a write, m_hrModel for the creation of the model. Callers must therefore look
 * at these and at m_pMidiDoc, since an open answers TRUE even when it failed.
 */
#include "CMorvaDoc.h"

#include "AfxMessageBox.h"
#include "CCmdUI.h"
#include "CAppConfig.h"
#include "CArchive.h"
#include "CAudioRenderer.h"
#include "CCommandHistory.h"
#include "CFilterWrap.h"
#include "CMainFrame.h"
#include "CMidiDoc.h"
#include "CMorvaApp.h"
#include "CMvDocTemplate.h"
#include "CImportDlg.h"
#include "CMvCommand.h"
#include "CMvFile.h"
#include "COurFileDialog.h"
#include "CPropertyPageManager.h"
#include "CProjectFileBinding.h"
#include "CTransport.h"
#include "FolderPaths.h"
#include "FormatMessageApi.h"
#include "RenderThrottleWake.h"
#include "ResStrings.h"
#include "ShellFileOperation.h"
#include "resource.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <string>
#include <vector>

// Lets the framework create the document from its runtime class, which needs the default
// constructor. In the map below a range with equal ends is still useful: ON_COMMAND_RANGE passes
// the command id to its handler, so one handler can serve many commands, which a plain ON_COMMAND
// handler could not tell apart.
IMPLEMENT_DYNCREATE(CMorvaDoc, CDocument)

BEGIN_MESSAGE_MAP(CMorvaDoc, CDocument)
    ON_COMMAND(32777, OnTransportPlay)
    ON_UPDATE_COMMAND_UI(32777, OnUpdateTransportPlay)
    ON_COMMAND(32778, OnTransportStop)
    ON_UPDATE_COMMAND_UI(32778, OnUpdateTransportStop)
    ON_COMMAND(32801, OnTransportPlayStop)
    ON_COMMAND(32802, OnTransportPatternPreview)
    ON_UPDATE_COMMAND_UI(32802, OnUpdateTransportPatternPreview)
    ON_COMMAND(32803, OnTransportPreviewKey)
    ON_COMMAND(32828, OnTransportJogBackward)
    ON_UPDATE_COMMAND_UI(32828, OnUpdateTransportNotBlocked)
    ON_COMMAND(32829, OnTransportJogForward)
    ON_UPDATE_COMMAND_UI(32829, OnUpdateTransportNotBlocked)
    ON_COMMAND(32851, OnTransportRecord)
    ON_UPDATE_COMMAND_UI(32851, OnUpdateTransportRecord)
    ON_COMMAND(32871, OnTransportLoopToSelection)
    ON_COMMAND(32785, OnFileImport)
    ON_UPDATE_COMMAND_UI(32785, OnUpdateFileImport)
    ON_COMMAND(32904, OnFileSaveAsTemplate)
    ON_COMMAND(32779, OnTransportRewind)
    ON_UPDATE_COMMAND_UI(32779, OnUpdateTransportNotBlocked)
    ON_COMMAND(32870, OnTransportLoop)
    ON_UPDATE_COMMAND_UI(32870, OnUpdateTransportLoop)
    ON_COMMAND(32879, OnTransportMetronome)
    ON_UPDATE_COMMAND_UI(32879, OnUpdateTransportMetronome)
    ON_COMMAND(32880, OnTransportCountIn)
    ON_UPDATE_COMMAND_UI(32880, OnUpdateTransportCountIn)
    ON_COMMAND(32826, OnFileExport)
    ON_COMMAND(33055, OnOptionsFreezeTail)
    // Edit (CMorvaDoc_Edit.cpp).
    ON_COMMAND(57643, OnEditUndo)
    ON_UPDATE_COMMAND_UI(57643, OnUpdateEditUndo)
    ON_COMMAND(57644, OnEditRedo)
    ON_UPDATE_COMMAND_UI(57644, OnUpdateEditRedo)
    ON_COMMAND(32775, OnEditUndoHistory)
    ON_UPDATE_COMMAND_UI(32775, OnUpdateEditUndoHistory)
    ON_COMMAND(57635, OnEditCut)
    ON_UPDATE_COMMAND_UI(57635, OnUpdateForwardedCommand)
    ON_COMMAND(57634, OnEditCopy)
    ON_UPDATE_COMMAND_UI(57634, OnUpdateForwardedCommand)
    ON_COMMAND(57637, OnEditPaste)
    ON_UPDATE_COMMAND_UI(57637, OnUpdateEditPaste)
    // Delete, Select All, the clip edits and the Process menu go to the edit focus.
    ON_COMMAND_RANGE(32806, 32806, OnForwardedCommand)
    ON_UPDATE_COMMAND_UI(32806, OnUpdateForwardedCommand)
    ON_COMMAND_RANGE(32837, 32837, OnForwardedCommand)
    ON_UPDATE_COMMAND_UI(32837, OnUpdateForwardedCommand)
    ON_COMMAND_RANGE(33052, 33052, OnForwardedCommand)
    ON_UPDATE_COMMAND_UI(33052, OnUpdateForwardedCommand)
    ON_COMMAND_RANGE(33051, 33051, OnForwardedCommand)
    ON_UPDATE_COMMAND_UI(33051, OnUpdateForwardedCommand)
    ON_COMMAND_RANGE(33054, 33054, OnForwardedCommand)
    ON_UPDATE_COMMAND_UI(33054, OnUpdateForwardedCommand)
    ON_COMMAND_RANGE(32823, 32823, OnForwardedCommand)
    ON_UPDATE_COMMAND_UI(32823, OnUpdateForwardedCommand)
    ON_COMMAND_RANGE(32925, 32925, OnForwardedCommand)
    ON_UPDATE_COMMAND_UI(32925, OnUpdateForwardedCommand)
    ON_COMMAND_RANGE(32926, 32926, OnForwardedCommand)
    ON_UPDATE_COMMAND_UI(32926, OnUpdateForwardedCommand)
    ON_COMMAND_RANGE(32841, 32841, OnForwardedCommand)
    ON_UPDATE_COMMAND_UI(32841, OnUpdateForwardedCommand)
    ON_COMMAND_RANGE(33036, 33036, OnForwardedCommand)
    ON_UPDATE_COMMAND_UI(33036, OnUpdateForwardedCommand)
    ON_COMMAND_RANGE(33034, 33034, OnForwardedCommand)
    ON_UPDATE_COMMAND_UI(33034, OnUpdateForwardedCommand)
    ON_COMMAND_RANGE(33038, 33038, OnForwardedCommand)
    ON_UPDATE_COMMAND_UI(33038, OnUpdateForwardedCommand)
    ON_COMMAND_RANGE(33037, 33037, OnForwardedCommand)
    ON_UPDATE_COMMAND_UI(33037, OnUpdateForwardedCommand)
    ON_COMMAND_RANGE(33039, 33039, OnForwardedCommand)
    ON_UPDATE_COMMAND_UI(33039, OnUpdateForwardedCommand)
    ON_COMMAND_RANGE(32840, 32840, OnForwardedCommand)
    ON_UPDATE_COMMAND_UI(32840, OnUpdateForwardedCommand)
    // The MIDI routing keys: Shift+O, Shift+C, B and Shift+B, carried out by the routing pane.
    ON_COMMAND_RANGE(32910, 32910, OnRoutingCommand)
    ON_COMMAND_RANGE(32912, 32913, OnRoutingCommand)
    ON_COMMAND_RANGE(32946, 32946, OnRoutingCommand)
    ON_COMMAND_RANGE(32911, 32911, OnDeviceChainCommand)
    ON_COMMAND_RANGE(32945, 32945, OnDeviceChainCommand)
    // Keys the focused view gives a meaning.
    ON_COMMAND_RANGE(32807, 32807, OnForwardedCommand)
    ON_COMMAND_RANGE(32808, 32808, OnForwardedCommand)
    ON_COMMAND_RANGE(32812, 32812, OnForwardedCommand)
    ON_COMMAND_RANGE(32813, 32813, OnForwardedCommand)
    ON_COMMAND_RANGE(32811, 32811, OnForwardedCommand)
    ON_COMMAND_RANGE(32809, 32809, OnForwardedCommand)
    ON_COMMAND_RANGE(32810, 32810, OnForwardedCommand)
    ON_COMMAND_RANGE(32860, 32860, OnForwardedCommand)
    ON_COMMAND_RANGE(32861, 32861, OnForwardedCommand)
    ON_COMMAND_RANGE(32862, 32862, OnForwardedCommand)
    ON_COMMAND_RANGE(32863, 32863, OnForwardedCommand)
    ON_COMMAND_RANGE(33079, 33079, OnForwardedCommand)
    ON_COMMAND_RANGE(33080, 33080, OnForwardedCommand)
    ON_COMMAND_RANGE(33081, 33081, OnForwardedCommand)
    ON_COMMAND_RANGE(33082, 33082, OnForwardedCommand)
    ON_COMMAND_RANGE(33085, 33085, OnForwardedCommand)
    ON_COMMAND_RANGE(33086, 33086, OnForwardedCommand)
    ON_COMMAND_RANGE(33087, 33087, OnForwardedCommand)
    ON_COMMAND_RANGE(33088, 33088, OnForwardedCommand)
    ON_COMMAND_RANGE(33089, 33089, OnForwardedCommand)
    ON_COMMAND_RANGE(33090, 33090, OnForwardedCommand)
    ON_COMMAND_RANGE(33091, 33091, OnForwardedCommand)
    ON_COMMAND_RANGE(32858, 32858, OnForwardedCommand)
    ON_COMMAND_RANGE(32859, 32859, OnForwardedCommand)
    ON_COMMAND_RANGE(32872, 32872, OnForwardedCommand)
    ON_COMMAND_RANGE(32873, 32873, OnForwardedCommand)
    ON_COMMAND_RANGE(32874, 32874, OnForwardedCommand)
    ON_COMMAND_RANGE(32875, 32875, OnForwardedCommand)
    ON_COMMAND_RANGE(32876, 32876, OnForwardedCommand)
    ON_COMMAND_RANGE(32877, 32877, OnForwardedCommand)
    ON_COMMAND_RANGE(32878, 32878, OnForwardedCommand)
    ON_COMMAND_RANGE(32881, 32881, OnForwardedCommand)
    ON_COMMAND_RANGE(32882, 32882, OnForwardedCommand)
    ON_COMMAND_RANGE(32883, 32883, OnForwardedCommand)
    ON_COMMAND_RANGE(32884, 32884, OnForwardedCommand)
    ON_COMMAND_RANGE(32885, 32885, OnForwardedCommand)
    ON_COMMAND_RANGE(32889, 32889, OnForwardedCommand)
    ON_COMMAND_RANGE(32886, 32886, OnForwardedCommand)
    ON_COMMAND_RANGE(32888, 32888, OnForwardedCommand)
    ON_COMMAND_RANGE(32887, 32887, OnForwardedCommand)
    ON_COMMAND_RANGE(33017, 33017, OnForwardedCommand)
    ON_COMMAND_RANGE(33018, 33018, OnForwardedCommand)
    ON_COMMAND_RANGE(32905, 32905, OnForwardedCommand)
    ON_COMMAND_RANGE(32949, 32949, OnForwardedCommand)
    ON_COMMAND_RANGE(33002, 33002, OnForwardedCommand)
    ON_COMMAND_RANGE(33068, 33068, OnForwardedCommand)
    ON_COMMAND_RANGE(33069, 33069, OnForwardedCommand)
    ON_COMMAND_RANGE(33070, 33070, OnForwardedCommand)
    ON_COMMAND_RANGE(33076, 33076, OnForwardedCommand)
    ON_COMMAND_RANGE(32827, 32827, OnForwardedCommand)
    ON_COMMAND(32814, OnEditTab)
    ON_COMMAND(32772, OnEditInsertTrack)
    ON_UPDATE_COMMAND_UI(32772, OnUpdateEditInsertTrack)
    ON_COMMAND(32773, OnEditDeleteTrack)
    ON_UPDATE_COMMAND_UI(32773, OnUpdateNoCommandOpen)
    ON_COMMAND(33031, OnRemoveTrackLayer)
    ON_UPDATE_COMMAND_UI(33031, OnUpdateRemoveTrackLayer)
    ON_COMMAND(32852, OnEditCloneInstrument)
    ON_UPDATE_COMMAND_UI(32852, OnUpdateEditCloneInstrument)
    ON_COMMAND(33030, OnCreateLayer)
    ON_UPDATE_COMMAND_UI(33030, OnUpdateCreateLayer)
    ON_COMMAND(33033, OnEditFreezeTrack)
    ON_COMMAND(32890, OnEditInsertTimeSignature)
    ON_UPDATE_COMMAND_UI(32890, OnUpdateNoCommandOpen)
    ON_COMMAND(32891, OnEditChangeTimeSignature)
    ON_UPDATE_COMMAND_UI(32891, OnUpdateNoCommandOpen)
    ON_COMMAND(33029, OnFileInfo)
    ON_COMMAND(32892, OnEditDeleteTimeSignature)
    ON_UPDATE_COMMAND_UI(32892, OnUpdateEditDeleteTimeSignature)
    ON_COMMAND(32805, OnDumpXml)
    // Options and help (CMorvaDoc_Options.cpp).
    ON_COMMAND(33032, OnTapTempo)
    ON_UPDATE_COMMAND_UI(33032, OnUpdateTapTempo)
    ON_COMMAND_RANGE(33094, 33097, OnOptionsSwitch)
    ON_UPDATE_COMMAND_UI_RANGE(33094, 33097, OnUpdateOptionsSwitch)
    ON_COMMAND(33067, OnOptionsScrollWithNow)
    ON_UPDATE_COMMAND_UI(33067, OnUpdateOptionsScrollWithNow)
    ON_COMMAND(33083, OnOptionsMidiSync)
    ON_UPDATE_COMMAND_UI(33083, OnUpdateOptionsMidiSync)
    ON_COMMAND_RANGE(33006, 33016, OnOptionsStepDefault)
    ON_UPDATE_COMMAND_UI_RANGE(33006, 33016, OnUpdateOptionsStepDefault)
    ON_COMMAND_RANGE(32843, 32844, OnOptionsStepDefault)
    ON_UPDATE_COMMAND_UI_RANGE(32843, 32844, OnUpdateOptionsStepDefault)
    ON_COMMAND_RANGE(32941, 32941, OnHelpLink)
    ON_COMMAND_RANGE(33098, 33098, OnHelpLink)
    ON_COMMAND(32942, OnHelpKeyboardShortcuts)
    ON_COMMAND(32943, OnHelpReadme)
END_MESSAGE_MAP()

namespace
{
    // Shared by the whole program, not kept per document: OnNewDocument tries the template only
    // while this holds kNewFromTemplate.
    LONG g_nNewProjectMode = CMorvaDoc::kNewFromTemplate;
    // The start-up last-project flag: cleared by the first new project that looks at it and by
    // every open.
    BOOL g_bStartupLastProject = TRUE;

    // The framework's titles of the project save dialog: Save As, Save Copy As.
    constexpr UINT kSaveAsTitleId = 61441;
    constexpr UINT kSaveCopyAsTitleId = 61444;
    // The import dialog's help.
    constexpr UINT kImportHelpId = 480;
    // "Copying...": the title of the audio copy's progress window.
    constexpr UINT kCopyingTitleId = 209;
    // "Save As Template": the title of its file dialog.
    constexpr UINT kSaveAsTemplateTitleId = 16772;

    // The cause a failure code gives, in the program's words ("Access was denied.").
    CString CauseText(HRESULT hr)
    {
        // A text that does not fit into the buffer, or a code the system does not know, gives an
        // empty string, which SaveProject takes as "no cause to tell".
        // FORMAT_MESSAGE_IGNORE_INSERTS is needed because no arguments are passed for placeholders
        // a system text may contain.
        WCHAR szCause[256] = {};
        if (::FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(hr), 0,
                            szCause, static_cast<DWORD>(std::size(szCause)), nullptr) == 0)
            return CString();
        return CString(szCause);
    }

    // Must be called straight after the call that failed, before another system call can change
    // the thread's last error.
    HRESULT LastErrorResult()
    {
        const DWORD dwError = ::GetLastError();
        // HRESULT_FROM_WIN32(0) is S_OK, so a failure that left no error code would look like a
        // success; E_FAIL keeps it a failure.
        return dwError ? HRESULT_FROM_WIN32(dwError) : E_FAIL;
    }

    // A step of the save of the project's audio failed: the message names the audio folder
    // (its name: it lies beside the file being saved) and the cause.
    void ReportAudioSaveFailure(UINT nFormatId, const CString& strFolder, HRESULT hr)
    {
        // For "C:\Songs\Tune Audio" the message shows "Tune Audio"; a path without a backslash is
        // shown whole.
        const int nSlash = strFolder.ReverseFind(u'\\');
        const CString strName = nSlash >= 0 ? strFolder.Mid(nSlash + 1) : strFolder;
        CString strFormat;
        strFormat.LoadString(nFormatId);
        CString strMessage;
        // The format resource has to take two strings in this order: the folder's name, then the
        // cause.
        strMessage.Format(strFormat, static_cast<LPCWSTR>(strName), static_cast<LPCWSTR>(CauseText(hr)));
        AfxMessageBox(strMessage, MB_OK);
    }

    // A folder of that name does not count, so a path that passes here can go on to be opened as a
    // file.
    BOOL FileExists(LPCWSTR pszPath)
    {
        const DWORD dwAttributes = ::GetFileAttributes(pszPath);
        return dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    }

    // Holds the engine's renderer lock for a load: the render path only tries it and renders
    // silence meanwhile, so no buffer comes from a half-built project.
    std::atomic<LONG> g_lProjectPersistFlag{0};

    // Raises the program-wide project-persist flag for one read or write of a project file.
    class CProjectPersistScope
    {
    public:
        // The flag is a plain 0 or 1, not a count. Scopes must not nest or overlap: the end of the
        // inner one would clear the flag while the outer one still reads or writes.
        CProjectPersistScope() { g_lProjectPersistFlag = 1; }
        ~CProjectPersistScope() { g_lProjectPersistFlag = 0; }
        // A copy would clear the flag a second time, at the end of its own life.
        CProjectPersistScope(const CProjectPersistScope&) = delete;
        CProjectPersistScope& operator=(const CProjectPersistScope&) = delete;
    };

    // Scope guard for the renderer's lock: taken in the constructor, given back in the destructor
    // on every way out of the scope. Without a renderer, or when its lock has no section, it holds
    // nothing and the load goes on unlocked.
    class CRendererLock
    {
    public:
        CRendererLock()
        {
            CAudioRenderer* pRenderer = GetTransport()->GetAudioRenderer();
            if (pRenderer && pRenderer->GetLock().GetSection())
            {
                // The lock itself is remembered, not looked up again at the end, so the destructor
                // releases exactly what was entered here.
                m_pLock = &pRenderer->GetLock();
                EnterRenderSharedLock(m_pLock->GetSection());
            }
        }
        ~CRendererLock()
        {
            if (m_pLock)
                m_pLock->Unlock();
        }
        CRendererLock(const CRendererLock&) = delete;
        CRendererLock& operator=(const CRendererLock&) = delete;

    private:
        CCritSecPtr* m_pLock = nullptr;
    };
}

CMorvaDoc::CMorvaDoc() = default;

// Detaches the document from what outlives it, the command history and the open-document
// registration, before the model goes.
CMorvaDoc::~CMorvaDoc()
{
    // The history refreshes and marks the document it holds: never one that is gone.
    CCommandHistory* pHistory = GetCommandHistory();
    // Another document may have taken over the history meanwhile; its registration must stay.
    if (pHistory->GetDocument() == this)
        pHistory->SetDocument(nullptr);
    ReleaseModel();
}

void CMorvaDoc::ReleaseModel()
{
    if (!m_pMidiDoc)
        return;
    // The binding was built on the model and on two maps inside it, so it has to go before the
    // model does.
    m_pBinding.reset();
    // Clears the registration only when it names this model, so that a model registered by another
    // document is left alone.
    if (CMidiDoc::GetOpenDocument() == m_pMidiDoc)
        CMidiDoc::SetOpenDocument(nullptr);
    CMidiDoc::ReleaseMidiDoc(&m_pMidiDoc);
}

void CMorvaDoc::SetNewProjectMode(LONG nMode)
{
    g_nNewProjectMode = nMode;
}

LONG CMorvaDoc::GetNewProjectMode()
{
    return g_nNewProjectMode;
}

CString CMorvaDoc::GetTemplatePath()
{
    return ProgramFolderFile(u"TEMPLATE.MVT");
}

CString CMorvaDoc::GetAutorunPath()
{
    return ProgramFolderFile(u"AUTORUN.MVP");
}

// Makes the next OnNewDocument consider the last project again; without this call an earlier open
// has already cleared the flag for good.
void CMorvaDoc::ArmStartupLastProject()
{
    g_bStartupLastProject = TRUE;
}

// A path enters the recent files only if the caller asks for it, the last load did not fail and
// there is a model. A file that could not be read is thus not offered again.
void CMorvaDoc::SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU)
{
    CDocument::SetPathName(lpszPathName, bAddToMRU && !m_bLoadFailed && m_pMidiDoc);
}

// Tries its sources in order until one succeeds: the autorun project on a first run or else the
// last project, then the template, then an empty project. A candidate that is missing or does not
// load simply falls through to the next source.
BOOL CMorvaDoc::OnNewDocument()
{
    CMorvaApp* pApp = GetApp();
    CString strCandidate;
    if (pApp && pApp->TakeFirstRunFlag())
    {
        strCandidate = GetAutorunPath();
    }
    else if (GetAppConfig()->GetOpenLastProjectAtStartup() && g_bStartupLastProject)
    {
        // The last project is tried once: a project that cannot be opened (or ends the
        // program) is not tried again at the next start.
        g_bStartupLastProject = FALSE;
        // The path is copied out and the setting emptied before the open starts, so the setting is
        // already clear if the open never returns.
        strCandidate = GetAppConfig()->GetMostRecentlyUsedFile();
        GetAppConfig()->SetMostRecentlyUsedFile(u"");
    }
    // OnOpenDocument answers TRUE even for a file it could not load, so the load flag and the
    // model are checked as well. Testing FileExists first avoids emptying the document for a path
    // that leads nowhere.
    if (!strCandidate.IsEmpty() && FileExists(strCandidate) && OnOpenDocument(strCandidate) && !m_bLoadFailed &&
        m_pMidiDoc)
    {
        // OnOpenDocument does not set the path itself; done here, the project keeps its file name
        // and a later save goes back to it.
        SetPathName(strCandidate, TRUE);
        return TRUE;
    }
    if (g_nNewProjectMode == kNewFromTemplate && OpenTemplate(GetTemplatePath()))
        return TRUE;
    // The base class empties the document through DeleteContents, which also clears away whatever
    // a failed candidate or template left behind.
    if (!CDocument::OnNewDocument())
        return FALSE;
    SetDefaultAudioFolder();
    GetTransport()->Locate(0);
    return TRUE;
}

// Opens a file as the starting content of an unnamed project. FALSE means the caller has to
// provide another start; when the file is missing, the document has not been touched.
BOOL CMorvaDoc::OpenTemplate(LPCTSTR lpszPathName)
{
    if (!FileExists(lpszPathName) || !OnOpenDocument(lpszPathName) || m_bLoadFailed || !m_pMidiDoc)
        return FALSE;
    // With no path the next save asks for a name instead of writing over the template. The path
    // must be emptied before the audio folder is set, because the folder is derived from it.
    m_strPathName.Empty();
    SetDefaultAudioFolder();
    return TRUE;
}

// Replaces the content with that of the file. The load depth stays raised throughout, which keeps
// commands that wait for 0, such as Import, from starting in the middle. The answer is always
// TRUE; success shows in m_bLoadFailed and m_pMidiDoc.
BOOL CMorvaDoc::OnOpenDocument(LPCTSTR lpszPathName)
{
    CMorvaApp* pApp = GetApp();
    if (pApp)
        pApp->IncrementLoadDepth();
    BeginWaitCursor();
    g_bStartupLastProject = FALSE;
    // Must come before the load: it creates the new, empty model that LoadProject reads into.
    DeleteContents();
    SetModifiedFlag(FALSE);
    // Without a model there is nothing to load into: the file is not read (the template says
    // why).
    if (m_pMidiDoc)
        LoadProject(lpszPathName);
    EndWaitCursor();
    if (pApp)
        pApp->DecrementLoadDepth();
    return TRUE;
}

// Reads the file into the present model. Both a file that does not open and one that does not read
// end in m_bLoadFailed; no message is shown here.
void CMorvaDoc::LoadProject(LPCTSTR lpszPathName)
{
    m_bLoadFailed = FALSE;
    CFile file;
    CFileException error;
    if (!file.Open(lpszPathName, CFile::modeRead | CFile::shareDenyWrite, &error))
    {
        m_bLoadFailed = TRUE;
    }
    else
    {
        // The archive only carries the file to Serialize: ReadProject reads from the file object
        // directly, so there is nothing in the archive's buffer to keep and Abort can drop it.
        CArchive ar(&file, CArchive::load | CArchive::bNoFlushOnDelete);
        Serialize(ar);
        ar.Abort();
    }
    if (m_bLoadFailed)
    {
        // Nothing of the file stays: an empty project takes its place.
        DeleteContents();
        SetModifiedFlag(FALSE);
    }
}

// Writes the project through CMvFile::SaveReplacing and tells the user about a failure once. Two
// results are kept apart: m_hrSerialize for the writing itself and hr for the whole operation.
HRESULT CMorvaDoc::SaveProject(LPCTSTR lpszPathName)
{
    // Reset before each save: if the callback is never reached, a failure left from an earlier
    // save would otherwise be taken for this one's.
    m_hrSerialize = S_OK;
    BOOL bWritten = FALSE;
    const HRESULT hr = CMvFile::SaveReplacing(lpszPathName, [this, &bWritten](CFile* pFile) {
        CArchive ar(pFile, CArchive::store | CArchive::bNoFlushOnDelete);
        Serialize(ar);
        ar.Abort();
        // Tells a failure before the writing, when this is still FALSE, from one during or after
        // it.
        bWritten = TRUE;
        return m_hrSerialize;
    });
    // What failed around the writing (the temporary file, the flush, the rename) is told here;
    // the writing told its own failure. Want of room, or a write fault without a cause, is the
    // usual message; any other cause the file system gave (a folder that is not there or not
    // writable, a name too long) is told as it was given.
    if (FAILED(hr) && (!bWritten || SUCCEEDED(m_hrSerialize)))
    {
        const bool bRoom = hr == STG_E_MEDIUMFULL || hr == STG_E_WRITEFAULT || hr == HRESULT_FROM_WIN32(ERROR_DISK_FULL) ||
                           hr == HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
        const CString strCause = bRoom ? CString() : CauseText(hr);
        if (!strCause.IsEmpty())
        {
            CString strFormat;
            strFormat.LoadString(IDS_FILE_SAVE_FAILED_CAUSE);
            CString strMessage;
            strMessage.Format(strFormat, static_cast<LPCWSTR>(strCause));
            AfxMessageBox(strMessage, MB_OK);
        }
        else
        {
            AfxMessageBox(IDS_FILE_SAVE_FAILED, MB_OK);
        }
    }
    return hr;
}

void CMorvaDoc::Serialize(CArchive& ar)
{
    if (ar.IsLoading())
    {
        // Held until the history is cleared too, so rendering resumes only once the project and
        // its history belong together. Writing takes no such lock.
        CRendererLock lock;
        ReadProject(ar);
        GetCommandHistory()->Clear();
    }
    else
    {
        WriteProject(ar);
    }
}

// Fills the model from the archive's file and reports only through m_bLoadFailed. The main frame's
// layout is passed along to be read from the same file; without a main frame there is no layout
// object and null is passed.
void CMorvaDoc::ReadProject(CArchive& ar)
{
    m_bLoadFailed = FALSE;
    CMvFile root(m_pMidiDoc, ar.GetFile()->GetFilePath());
    root.InitHeaderStrings();
    CProjectPersistScope persisting;
    CMainFrame* pFrame = CMainFrame::GetMainFrame();
    if (FAILED(root.LoadFromOpenFile(ar.GetFile(), pFrame ? pFrame->GetLayout().AsPersistStreamInit() : nullptr)))
        m_bLoadFailed = TRUE;
}

// Counterpart of ReadProject. The result goes into m_hrSerialize, where SaveProject's callback
// picks it up, and a failure is told to the user right here.
void CMorvaDoc::WriteProject(CArchive& ar)
{
    CMvFile root(m_pMidiDoc, ar.GetFile()->GetFilePath());
    root.InitHeaderStrings();
    CProjectPersistScope persisting;
    CMainFrame* pFrame = CMainFrame::GetMainFrame();
    m_hrSerialize = root.SaveToOpenFile(ar.GetFile(), pFrame ? pFrame->GetLayout().AsPersistStreamInit() : nullptr);
    if (FAILED(m_hrSerialize))
        AfxMessageBox(IDS_FILE_SAVE_FAILED, MB_OK);
}

// Gives 1 while a project file is being read or written, otherwise 0; the value is atomic, so any
// thread may ask.
LONG CMorvaDoc::GetProjectPersistFlag()
{
    return g_lProjectPersistFlag.load();
}

// Writes the project to the given path but leaves m_strPathName alone: DoSave adopts the new name
// afterwards. The comparison with the old name, which ignores case, decides whether the audio has
// to move; an unnamed project has an empty path and so always takes the copying branch.
BOOL CMorvaDoc::OnSaveDocument(LPCTSTR lpszPathName)
{
    if (!m_pMidiDoc)
        return FALSE;
    BOOL bCopied = FALSE;
    if (m_strPathName.CompareNoCase(lpszPathName) != 0)
    {
        // A save under a new name: the project's audio goes along into the new audio folder,
        // and the old folder goes when nothing was put into it.
        m_pMidiDoc->RemoveProjectFolder();
        const HRESULT hrCopy = CopyAudioToFolder(AudioFolderFor(lpszPathName));
        if (FAILED(hrCopy))
        {
            // CopyAudioToFolder has already undone its copies and told its own failures, but it
            // leaves the model pointed at the new folder; this turns it back.
            SetDefaultAudioFolder();
            return FALSE;
        }
        bCopied = hrCopy == S_OK;
    }
    else
    {
        m_pMidiDoc->ReleaseAllPatterns();
    }
    BeginWaitCursor();
    const HRESULT hr = SaveProject(lpszPathName);
    EndWaitCursor();
    if (FAILED(hr))
    {
        // The project stays where it was, with its own audio: the copies made for the new
        // name go, and new audio goes into its own folder again.
        if (bCopied)
            UndoAudioCopy();
        SetDefaultAudioFolder();
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

// Saves under the given path, or asks for one when it is empty. With bReplace the document takes
// over the new name (Save As); without it the name stays (Save Copy As). FALSE covers both a
// cancelled prompt and a failed save.
BOOL CMorvaDoc::DoSave(LPCTSTR lpszPathName, BOOL bReplace)
{
    CString strPath(lpszPathName ? lpszPathName : u"");
    const BOOL bAsked = strPath.IsEmpty();
    if (bAsked)
    {
        strPath = m_strPathName;
        if (strPath.IsEmpty())
        {
            // An unnamed project proposes its title, cut at the first character from the set,
            // which includes the space: "My Song" becomes "My". A title that starts with such a
            // character proposes an empty name.
            strPath = m_strTitle;
            const int nCut = strPath.FindOneOf(u" #%;/\\");
            if (nCut >= 0)
                strPath = strPath.Left(nCut);
            CString strExtension;
            if (bReplace && m_pDocTemplate && m_pDocTemplate->GetDocString(strExtension, CDocTemplate::filterExt) &&
                !strExtension.IsEmpty())
                strPath += strExtension;
        }
        CMorvaApp* pApp = GetApp();
        if (!pApp || !pApp->PromptFileName(strPath, bReplace ? kSaveAsTitleId : kSaveCopyAsTitleId, 0x804, FALSE,
                                           m_pDocTemplate))
            return FALSE;
    }
    BeginWaitCursor();
    const BOOL bSaved = OnSaveDocument(strPath);
    EndWaitCursor();
    if (!bSaved)
        return FALSE;
    // Only after the save succeeded: OnSaveDocument compares against the old path to notice a new
    // name, and a failed save must leave the old name in place. The audio folder follows, as it is
    // derived from the path just set.
    if (bReplace)
    {
        SetPathName(strPath, TRUE);
        SetDefaultAudioFolder();
    }
    return TRUE;
}

// Gives the audio folder that belongs to a project path. With "Audio" as the resource text,
// "C:\Songs\Tune.mvp" gives "C:\Songs\Tune Audio". In "C:\My.Songs\Tune" the last dot (index 5)
// lies before the last backslash (index 11), so nothing is cut. An empty path, an unnamed project,
// gives "Audio" in the user content folder.
CString CMorvaDoc::AudioFolderFor(LPCTSTR lpszPathName)
{
    const CString strPath(lpszPathName ? lpszPathName : u"");
    if (strPath.IsEmpty())
    {
        CString strFolder = GetUserContentFolderPath();
        if (!strFolder.IsEmpty() && strFolder.Right(1) != u"\\")
            strFolder += u"\\";
        return strFolder + u"Audio";
    }
    CString strAudio;
    if (!strAudio.LoadString(IDS_AUDIO_FOLDER_NAME))
        strAudio = u"Audio";
    // The extension is the file name's: a dot in a folder's name (either separator) is not one.
    const int nDot = strPath.ReverseFind(u'.');
    const int nSlash = std::max(strPath.ReverseFind(u'\\'), strPath.ReverseFind(u'/'));
    return (nDot > nSlash ? strPath.Left(nDot) : strPath) + u" " + strAudio;
}

// Points the model at the folder derived from the current m_strPathName. It must be called again
// whenever the path or the model changes, or after a save has pointed the model elsewhere.
void CMorvaDoc::SetDefaultAudioFolder()
{
    if (m_pMidiDoc)
        m_pMidiDoc->SetPathName(AudioFolderFor(m_strPathName));
}

// Copies the audio files the project uses from other folders into lpszFolder and moves the
// references to the copies; an empty lpszFolder means the model's present folder. S_FALSE means
// nothing needed copying. Failures other than a cancelled copy or a missing model are told here.
// The lists of copies stay filled after a success, so that the caller can still call UndoAudioCopy
// if its own save fails.
HRESULT CMorvaDoc::CopyAudioToFolder(LPCTSTR lpszFolder)
{
    m_copiedFrom.clear();
    m_copiedTo.clear();
    m_strMadeAudioFolder.Empty();
    if (!m_pMidiDoc)
        return E_UNEXPECTED;
    CString strFolder(lpszFolder ? lpszFolder : u"");
    if (!strFolder.IsEmpty())
        m_pMidiDoc->SetPathName(strFolder);
    else
        strFolder = m_pMidiDoc->GetProjectPath();
    std::vector<CString> sources;
    HRESULT hr = m_pMidiDoc->GatherAudioFileRefs(&sources);
    if (FAILED(hr))
    {
        ReportAudioSaveFailure(IDS_FILE_SAVE_AUDIO_COPY_FAILED, strFolder, hr);
        return hr;
    }

    // Each file from another folder gets a name of its own there: none chosen before in this
    // run, none of a file that exists.
    std::vector<CString> destinations(sources.size());
    // An entry of destinations left empty marks a file that stays where it is; the index ties it
    // to its source throughout.
    bool bAnyToCopy = false;
    for (size_t i = 0; i < sources.size(); ++i)
    {
        const CString& strSource = sources[i];
        const int nSlash = strSource.ReverseFind(u'\\');
        // Files that already lie directly in the folder, and references without a backslash, are
        // not copied.
        if (nSlash < 0 || strSource.Left(nSlash).CompareNoCase(strFolder) == 0)
            continue;
        const CString strName = strSource.Mid(nSlash + 1);
        const int nDot = strName.ReverseFind(u'.');
        const CString strExtension = nDot >= 0 ? strName.Mid(nDot) : CString();
        CString strDestination = strFolder + u"\\" + strName;
        auto taken = [&](const CString& strPath) {
            for (size_t j = 0; j < i; ++j)
            {
                if (!destinations[j].IsEmpty() && destinations[j].CompareNoCase(strPath) == 0)
                    return true;
            }
            return ::GetFileAttributes(strPath) != INVALID_FILE_ATTRIBUTES;
        };
        // Checked again after each new name, because a name that is free on disk may already be
        // promised to an earlier file of this run.
        while (taken(strDestination))
        {
            // Drops a number in parentheses before asking for a new name, so that numbers do not
            // pile up: "Kick (2)" is cut to "Kick " and trimmed to "Kick". A name that starts with
            // a parenthesis is kept whole, as cutting it would leave nothing.
            CString strBase = nDot >= 0 ? strName.Left(nDot) : strName;
            const int nParen = strBase.Find(u'(');
            if (nParen > 0)
                strBase = strBase.Left(nParen);
            strBase.TrimRight();
            CString strUnique;
            hr = m_pMidiDoc->MakeUniqueAudioFileName(&strUnique, strBase, 0, nullptr, strFolder, 0, FALSE);
            if (FAILED(hr))
            {
                ReportAudioSaveFailure(IDS_FILE_SAVE_AUDIO_COPY_FAILED, strFolder, hr);
                return hr;
            }
            // The result is used as a full path without an extension, so the source's own
            // extension is put back.
            strDestination = strUnique + strExtension;
        }
        destinations[i] = strDestination;
        bAnyToCopy = true;
    }
    if (!bAnyToCopy)
        return S_FALSE;

    // The folder is made only now, when there is something to put into it. CreateDirectory makes
    // just the last level, so the parent folder must exist.
    const DWORD dwAttributes = ::GetFileAttributes(strFolder);
    if (dwAttributes == INVALID_FILE_ATTRIBUTES)
    {
        if (!::CreateDirectory(strFolder, nullptr))
        {
            ReportAudioSaveFailure(IDS_FILE_SAVE_AUDIO_FOLDER_FAILED, strFolder, LastErrorResult());
            return E_UNEXPECTED;
        }
        // Remembered only when this run made the folder, so that the undo never tries to remove
        // one that was there before.
        m_strMadeAudioFolder = strFolder;
    }
    else if (!(dwAttributes & FILE_ATTRIBUTE_DIRECTORY))
    {
        ReportAudioSaveFailure(IDS_FILE_SAVE_AUDIO_FOLDER_FAILED, strFolder, HRESULT_FROM_WIN32(ERROR_FILE_EXISTS));
        return E_UNEXPECTED;
    }
    // The shell takes each list as names that end in a zero, with one more zero after the last:
    // two files give "a", 0, "b", 0, 0. Both lists must hold the same number of names in the same
    // order, since each source has its own destination.
    std::u16string from;
    std::u16string to;
    std::vector<CString> oldPaths(sources.size());
    for (size_t i = 0; i < sources.size(); ++i)
    {
        if (destinations[i].IsEmpty())
            continue;
        from.append(sources[i].GetString(), static_cast<size_t>(sources[i].GetLength()));
        from.push_back(0);
        to.append(destinations[i].GetString(), static_cast<size_t>(destinations[i].GetLength()));
        to.push_back(0);
        oldPaths[i] = sources[i];
    }
    from.push_back(0);
    to.push_back(0);
    CString strTitle;
    if (!strTitle.LoadString(kCopyingTitleId))
        strTitle = u"Copying...";
    CWnd* pMain = AfxGetMainWnd();
    SHFILEOPSTRUCT op{};
    op.hwnd = pMain ? pMain->GetSafeHwnd() : nullptr;
    op.wFunc = FO_COPY;
    // These pointers are taken after the last change to both strings, which must stay alive and
    // unchanged until the operation returns.
    op.pFrom = from.c_str();
    op.pTo = to.c_str();
    // The save tells a failure itself, with what it meant for the save.
    op.fFlags = FOF_MULTIDESTFILES | FOF_NOERRORUI;
    op.lpszProgressTitle = strTitle;
    // Noted before the copy starts, so that UndoAudioCopy can also clear up after a copy that
    // stops halfway.
    m_copiedFrom = oldPaths;
    m_copiedTo = destinations;
    const int nCopy = SHFileOperation(&op);
    if (nCopy != 0 || op.fAnyOperationsAborted)
    {
        // What was copied before the failure goes again.
        const BOOL bCancelled = op.fAnyOperationsAborted || nCopy == static_cast<int>(ERROR_CANCELLED);
        UndoAudioCopy();
        // A user who cancelled knows why the save ended; only a real failure gets a message. The
        // result is a failure either way.
        if (!bCancelled)
            ReportAudioSaveFailure(IDS_FILE_SAVE_AUDIO_COPY_FAILED, strFolder, HRESULT_FROM_WIN32(static_cast<DWORD>(nCopy)));
        return E_FAIL;
    }
    // The files left where they are keep their references (an empty old path matches none).
    hr = m_pMidiDoc->RelocateAudioFiles(destinations, oldPaths);
    if (FAILED(hr))
    {
        UndoAudioCopy();
        ReportAudioSaveFailure(IDS_FILE_SAVE_AUDIO_COPY_FAILED, strFolder, hr);
    }
    return hr;
}

// Takes back the last CopyAudioToFolder: the relocation runs with its lists swapped, then the
// copies and a folder made for them are removed. With empty lists no file is deleted.
void CMorvaDoc::UndoAudioCopy()
{
    // Back to the sources first (a reference to a copy would hold it), then the copies go.
    if (m_pMidiDoc)
        m_pMidiDoc->RelocateAudioFiles(m_copiedFrom, m_copiedTo);
    for (const CString& strCopy : m_copiedTo)
    {
        // These names were checked to be unused when they were chosen, so no source file is among
        // them; empty entries stand for files that were not copied.
        if (!strCopy.IsEmpty())
            ::DeleteFile(strCopy);
    }
    // RemoveDirectory only removes an empty folder, so anything else put there in the meantime
    // keeps it in place.
    if (!m_strMadeAudioFolder.IsEmpty())
        ::RemoveDirectory(m_strMadeAudioFolder);
    m_copiedFrom.clear();
    m_copiedTo.clear();
    m_strMadeAudioFolder.Empty();
}

// Empties the document and leaves it with a new, empty model, ready for a load or a new project.
// The busy count stays raised while the old model is taken apart and the new one is not yet
// complete.
void CMorvaDoc::DeleteContents()
{
    CMorvaApp* pApp = GetApp();
    if (pApp)
        pApp->IncrementBusyCount();
    // No plug-in window of the old project stays open.
    if (CPropertyPageManager* pPages = PeekPropertyPageManager())
        pPages->CloseAll();
    // The history is emptied without refreshing anything, and from now on marks and refreshes
    // this document.
    CCommandHistory* pHistory = GetCommandHistory();
    pHistory->SetDocument(nullptr);
    pHistory->Clear();
    pHistory->SetDocument(this);
    CFilterWrap::ClearMissingPlugins();
    // Comes after the plug-in windows are closed and the history is emptied, so that neither is
    // left over from the model released here. The new model then needs its audio folder set.
    ReplaceModel();
    SetDefaultAudioFolder();
    if (m_pDocTemplate)
        m_pDocTemplate->SetDefaultTitle(this);
    CDocument::DeleteContents();
    AppDecrementBusyCount();
}

// Releases the old model, if there is one, and creates the next. The outcome is kept in m_hrModel;
// after a failure there is no binding and no registered open document.
void CMorvaDoc::ReplaceModel()
{
    if (m_pMidiDoc)
    {
        // Records the closing project as the last one used while m_strPathName still holds its
        // path; an unnamed project records an empty path.
        GetAppConfig()->SetMostRecentlyUsedFile(m_strPathName);
        m_pMidiDoc->SetActivePattern(-1, nullptr);
        // The views are notified twice: once while the old model still exists, and again after it
        // has been released.
        UpdateAllViews(nullptr, 0x40);
        ReleaseModel();
        UpdateAllViews(nullptr, 0x9);
    }
    m_hrModel = CMidiDoc::CreateMidiDoc(&m_pMidiDoc);
    // A success without an object counts as a failure, so the lines below can rely on the pointer.
    if (SUCCEEDED(m_hrModel) && !m_pMidiDoc)
        m_hrModel = E_UNEXPECTED;
    if (SUCCEEDED(m_hrModel))
    {
        // Other success codes are reduced to plain S_OK.
        m_hrModel = S_OK;
        m_pMidiDoc->StampTime();
        m_pBinding = std::make_unique<CProjectFileBinding>(m_pMidiDoc, &m_pMidiDoc->GetSongTempoMap(),
                                                           &m_pMidiDoc->GetMeterKeySigMap());
        CMidiDoc::SetOpenDocument(m_pMidiDoc);
    }
}

// Chooses the importer by extension, ignoring case: "D:\Loops\Beat.WAV" goes to the audio import
// and stores "D:\Loops" as the import folder; everything else is handed to the MIDI file import.
// nOption matters only for audio, and the two placement flags only for MIDI.
HRESULT CMorvaDoc::ImportFile(LPCTSTR lpszPathName, int nOption, BOOL bAtActiveTrack, BOOL bAtNowTime)
{
    if (!m_pMidiDoc)
        return E_UNEXPECTED;
    CString strPath(lpszPathName);
    const int nSlash = strPath.ReverseFind(u'\\');
    if (nSlash > 0)
        GetAppConfig()->SetImportFolder(strPath.Left(nSlash));
    const int nDot = strPath.ReverseFind(u'.');
    CString strExtension = nDot > nSlash ? strPath.Mid(nDot) : CString();
    strExtension.MakeLower();
    HRESULT hr = S_OK;
    BOOL bToldByReader = FALSE;
    if (strExtension == u".wav")
    {
        // A new audio track (or the active one when it has no instrument) with the file as
        // its pattern at the play position, one command.
        hr = m_pMidiDoc->ImportFileIntoProject(lpszPathName, nOption);
    }
    else
    {
        // The file must open for reading with writers kept out, as the import reads it whole.
        HANDLE hFile = ::CreateFile(lpszPathName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        // The handle serves only as a test and is closed again before ImportSmf gets the path. A
        // file that cannot be opened is told below, since the reader never saw it.
        if (hFile == INVALID_HANDLE_VALUE)
        {
            hr = HRESULT_FROM_WIN32(::GetLastError());
        }
        else
        {
            ::CloseHandle(hFile);
            // The MIDI file reader tells a file it cannot read itself: once is enough.
            hr = m_pMidiDoc->ImportSmf(lpszPathName, bAtActiveTrack, bAtNowTime);
            bToldByReader = TRUE;
        }
    }
    // E_ABORT ends silently, and a failure of the MIDI reader is not told twice.
    if (FAILED(hr) && hr != E_ABORT && !bToldByReader)
        AfxMessageBox(FileOpenErrorText(lpszPathName), MB_OK, 57670);
    return hr;
}

void CMorvaDoc::OnFileImport()
{
    CMorvaApp* pApp = GetApp();
    if (pApp && pApp->GetLoadDepth() > 0)
        return;
    // Raised before the dialog opens, because its message loop could otherwise deliver a second
    // Import command; the test above then turns that one away.
    if (pApp)
        pApp->IncrementLoadDepth();
    CImportDlg dialog;
    CString strPath;
    if (dialog.DoPromptFileName(strPath, IDS_IMPORT_TITLE, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, TRUE, nullptr,
                                kImportHelpId))
        ImportFile(strPath, dialog.GetConvertToGrooveClip(), FALSE, FALSE);
    if (pApp)
        pApp->DecrementLoadDepth();
}

// Import is also disabled while a command is open, in addition to the load depth that OnFileImport
// checks itself.
void CMorvaDoc::OnUpdateFileImport(CCmdUI* pCmdUI)
{
    CMorvaApp* pApp = GetApp();
    pCmdUI->Enable((!pApp || pApp->GetLoadDepth() <= 0) && !CMvCommand::IsOpen());
}

void CMorvaDoc::OnFileSaveAsTemplate()
{
    // The program's template file is proposed: File > New > Project From Template opens it.
    CString strPath = GetTemplatePath();
    COurFileDialog dialog(FALSE, u"mvt", OFN_ENABLESIZING | OFN_EXPLORER | OFN_OVERWRITEPROMPT, nullptr,
                          AfxGetMainWnd());
    CString strFilter;
    strFilter.LoadString(IDS_PROJECT_FILTER);
    dialog.SetFilterString(strFilter);
    if (!dialog.DoPromptFileName(strPath, kSaveAsTemplateTitleId, OFN_PATHMUSTEXIST | OFN_HIDEREADONLY, FALSE,
                                 nullptr, 0))
        return;
    const int nDot = strPath.ReverseFind(u'.');
    // Adds the extension only when the file name has none: in "C:\My.Songs\Base" the last dot
    // belongs to the folder, so the result is "C:\My.Songs\Base.mvt".
    if (nDot <= strPath.ReverseFind(u'\\'))
        strPath += u".mvt";
    SaveAsTemplate(strPath);
}

BOOL CMorvaDoc::SaveAsTemplate(LPCTSTR lpszPathName)
{
    // Kept because a successful OnSaveDocument clears the modified flag, although the project's
    // own file has not received the changes.
    const BOOL bModified = IsModified();
    BeginWaitCursor();
    const BOOL bSaved = OnSaveDocument(lpszPathName);
    EndWaitCursor();
    // The project stays what it was: its own audio folder, its own file still to be saved.
    SetDefaultAudioFolder();
    SetModifiedFlag(bModified);
    return bSaved;
}

// Removes the unused patterns ahead of a save. Success codes other than S_OK are reduced to S_OK,
// so callers can compare directly.
HRESULT CMorvaDoc::PrepareSaveAs()
{
    if (!m_pMidiDoc)
        return E_UNEXPECTED;
    const HRESULT hr = m_pMidiDoc->DeleteUnusedPatterns(TRUE, nullptr);
    return FAILED(hr) ? hr : S_OK;
}

#include "CMorvaDoc.h"

#include "AfxMessageBox.h"
#include "CCmdUI.h"
#include "CAppConfig.h"
#include "CAudioRenderer.h"
#include "CCommandHistory.h"
#include "CMainFrame.h"
#include "CMidiDoc.h"
#include "CMorvaApp.h"
#include "CMvDocTemplate.h"
#include "CImportDlg.h"
#include "CMvCommand.h"
#include "CMvFile.h"
#include "COurFileDialog.h"
#include "CProjectFileBinding.h"
#include "CTransport.h"
#include "ShellFileOperation.h"
#include "resource.h"

#include <string>
#include <vector>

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
END_MESSAGE_MAP()

namespace
{
    LONG g_nNewProjectMode = CMorvaDoc::kNewFromTemplate;
    // The start-up last-project flag: cleared by the first new project that looks at it and by
    // every open.
    BOOL g_bStartupLastProject = TRUE;

    // The framework's titles of the project save dialog: Save As, Save Copy As.
    constexpr UINT kSaveAsTitleId = 61441;
    constexpr UINT kSaveCopyAsTitleId = 61444;
    // "There was an error opening the specified file".
    constexpr UINT kImportFailedId = 16500;
    // The import dialog's help.
    constexpr UINT kImportHelpId = 480;
    // "Copying...": the title of the audio copy's progress window.
    constexpr UINT kCopyingTitleId = 209;
    // "Save As Template": the title of its file dialog.
    constexpr UINT kSaveAsTemplateTitleId = 16772;

    BOOL FileExists(LPCWSTR pszPath)
    {
        const DWORD dwAttributes = ::GetFileAttributes(pszPath);
        return dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    }

    // Holds the engine's renderer lock for a load: the render path only tries it and renders
    // silence meanwhile, so no buffer comes from a half-built project.
    class CRendererLock
    {
    public:
        CRendererLock()
        {
            CAudioRenderer* pRenderer = GetTransport()->GetAudioRenderer();
            if (pRenderer && pRenderer->GetLock().GetSection())
            {
                m_pLock = &pRenderer->GetLock();
                m_pLock->Lock();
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

CMorvaDoc::~CMorvaDoc()
{
    ReleaseModel();
}

void CMorvaDoc::ReleaseModel()
{
    if (!m_pMidiDoc)
        return;
    m_pBinding.reset();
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

void CMorvaDoc::ArmStartupLastProject()
{
    g_bStartupLastProject = TRUE;
}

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
        strCandidate = GetAppConfig()->GetMostRecentlyUsedFile();
        GetAppConfig()->SetMostRecentlyUsedFile(u"");
    }
    if (!strCandidate.IsEmpty() && FileExists(strCandidate) && OnOpenDocument(strCandidate) && !m_bLoadFailed &&
        m_pMidiDoc)
    {
        SetPathName(strCandidate, TRUE);
        return TRUE;
    }
    if (g_nNewProjectMode == kNewFromTemplate && OpenTemplate(GetTemplatePath()))
        return TRUE;
    if (!CDocument::OnNewDocument())
        return FALSE;
    SetDefaultAudioFolder();
    GetTransport()->Locate(0);
    return TRUE;
}

BOOL CMorvaDoc::OpenTemplate(LPCTSTR lpszPathName)
{
    if (!FileExists(lpszPathName) || !OnOpenDocument(lpszPathName) || m_bLoadFailed || !m_pMidiDoc)
        return FALSE;
    m_strPathName.Empty();
    SetDefaultAudioFolder();
    return TRUE;
}

BOOL CMorvaDoc::OnOpenDocument(LPCTSTR lpszPathName)
{
    CMorvaApp* pApp = GetApp();
    if (pApp)
        pApp->IncrementLoadDepth();
    BeginWaitCursor();
    g_bStartupLastProject = FALSE;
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

void CMorvaDoc::LoadProject(LPCTSTR lpszPathName)
{
    m_bLoadFailed = FALSE;
    {
        CRendererLock lock;
        CMvFile root(m_pMidiDoc, lpszPathName);
        root.InitHeaderStrings();
        CMainFrame* pFrame = CMainFrame::GetMainFrame();
        if (FAILED(root.LoadFromFile(pFrame ? pFrame->GetLayout().AsPersistStreamInit() : nullptr)))
            m_bLoadFailed = TRUE;
        GetCommandHistory()->Clear();
    }
    if (m_bLoadFailed)
    {
        // Nothing of the file stays: an empty project takes its place.
        DeleteContents();
        SetModifiedFlag(FALSE);
    }
}

HRESULT CMorvaDoc::SaveProject(LPCTSTR lpszPathName)
{
    CMvFile root(m_pMidiDoc, lpszPathName);
    root.InitHeaderStrings();
    CMainFrame* pFrame = CMainFrame::GetMainFrame();
    const HRESULT hr = root.SaveToFile(pFrame ? pFrame->GetLayout().AsPersistStreamInit() : nullptr);
    if (FAILED(hr))
        AfxMessageBox(IDS_FILE_SAVE_FAILED, MB_OK);
    return hr;
}

BOOL CMorvaDoc::OnSaveDocument(LPCTSTR lpszPathName)
{
    if (!m_pMidiDoc)
        return FALSE;
    if (m_strPathName.CompareNoCase(lpszPathName) != 0)
    {
        // A save under a new name: the project's audio goes along into the new audio folder,
        // and the old folder goes when nothing was put into it.
        m_pMidiDoc->RemoveProjectFolder();
        if (FAILED(CopyAudioToFolder(AudioFolderFor(lpszPathName))))
        {
            SetDefaultAudioFolder();
            return FALSE;
        }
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
        // The project stays where it was: new audio goes into its own folder again.
        SetDefaultAudioFolder();
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CMorvaDoc::DoSave(LPCTSTR lpszPathName, BOOL bReplace)
{
    CString strPath(lpszPathName ? lpszPathName : u"");
    const BOOL bAsked = strPath.IsEmpty();
    if (bAsked)
    {
        strPath = m_strPathName;
        if (strPath.IsEmpty())
        {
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
    if (bReplace)
    {
        SetPathName(strPath, TRUE);
        SetDefaultAudioFolder();
    }
    return TRUE;
}

CString CMorvaDoc::AudioFolderFor(LPCTSTR lpszPathName)
{
    const CString strPath(lpszPathName ? lpszPathName : u"");
    if (strPath.IsEmpty())
        return ProgramFolderFile(u"Audio");
    CString strAudio;
    if (!strAudio.LoadString(IDS_AUDIO_FOLDER_NAME))
        strAudio = u"Audio";
    const int nDot = strPath.ReverseFind(u'.');
    const int nSlash = strPath.ReverseFind(u'\\');
    return (nDot > nSlash ? strPath.Left(nDot) : strPath) + u" " + strAudio;
}

void CMorvaDoc::SetDefaultAudioFolder()
{
    if (m_pMidiDoc)
        m_pMidiDoc->SetPathName(AudioFolderFor(m_strPathName));
}

HRESULT CMorvaDoc::CopyAudioToFolder(LPCTSTR lpszFolder)
{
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
        return hr;

    // Each file from another folder gets a name of its own there: none chosen before in this
    // run, none of a file that exists.
    std::vector<CString> destinations(sources.size());
    bool bAnyToCopy = false;
    for (size_t i = 0; i < sources.size(); ++i)
    {
        const CString& strSource = sources[i];
        const int nSlash = strSource.ReverseFind(u'\\');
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
        while (taken(strDestination))
        {
            CString strBase = nDot >= 0 ? strName.Left(nDot) : strName;
            const int nParen = strBase.Find(u'(');
            if (nParen > 0)
                strBase = strBase.Left(nParen);
            strBase.TrimRight();
            CString strUnique;
            hr = m_pMidiDoc->MakeUniqueAudioFileName(&strUnique, strBase, 0, nullptr, strFolder, 0, FALSE);
            if (FAILED(hr))
                return hr;
            strDestination = strUnique + strExtension;
        }
        destinations[i] = strDestination;
        bAnyToCopy = true;
    }
    if (!bAnyToCopy)
        return S_FALSE;

    const DWORD dwAttributes = ::GetFileAttributes(strFolder);
    if (dwAttributes == INVALID_FILE_ATTRIBUTES)
    {
        if (!::CreateDirectory(strFolder, nullptr))
            return E_UNEXPECTED;
    }
    else if (!(dwAttributes & FILE_ATTRIBUTE_DIRECTORY))
    {
        return E_UNEXPECTED;
    }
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
    op.pFrom = from.c_str();
    op.pTo = to.c_str();
    op.fFlags = FOF_MULTIDESTFILES;
    op.lpszProgressTitle = strTitle;
    if (SHFileOperation(&op) != 0 || op.fAnyOperationsAborted)
        return E_FAIL;
    // The files left where they are keep their references (an empty old path matches none).
    return m_pMidiDoc->RelocateAudioFiles(destinations, oldPaths);
}

void CMorvaDoc::DeleteContents()
{
    CMorvaApp* pApp = GetApp();
    if (pApp)
        pApp->IncrementBusyCount();
    GetCommandHistory()->Clear();
    ReplaceModel();
    SetDefaultAudioFolder();
    if (m_pDocTemplate)
        m_pDocTemplate->SetDefaultTitle(this);
    CDocument::DeleteContents();
    AppDecrementBusyCount();
}

void CMorvaDoc::ReplaceModel()
{
    if (m_pMidiDoc)
    {
        GetAppConfig()->SetMostRecentlyUsedFile(m_strPathName);
        m_pMidiDoc->SetActivePattern(-1, nullptr);
        UpdateAllViews(nullptr, 0x40);
        ReleaseModel();
        UpdateAllViews(nullptr, 0x9);
    }
    m_hrModel = CMidiDoc::CreateMidiDoc(&m_pMidiDoc);
    if (SUCCEEDED(m_hrModel) && !m_pMidiDoc)
        m_hrModel = E_UNEXPECTED;
    if (SUCCEEDED(m_hrModel))
    {
        m_hrModel = S_OK;
        m_pMidiDoc->StampTime();
        m_pBinding = std::make_unique<CProjectFileBinding>(m_pMidiDoc, &m_pMidiDoc->GetSongTempoMap(),
                                                           &m_pMidiDoc->GetMeterKeySigMap());
        CMidiDoc::SetOpenDocument(m_pMidiDoc);
    }
}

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
        if (hFile == INVALID_HANDLE_VALUE)
        {
            hr = HRESULT_FROM_WIN32(::GetLastError());
        }
        else
        {
            ::CloseHandle(hFile);
            hr = m_pMidiDoc->ImportSmf(lpszPathName, bAtActiveTrack, bAtNowTime);
        }
    }
    if (FAILED(hr) && hr != E_ABORT)
        AfxMessageBox(kImportFailedId, MB_OK, 57670);
    return hr;
}

void CMorvaDoc::OnFileImport()
{
    CMorvaApp* pApp = GetApp();
    if (pApp && pApp->GetLoadDepth() > 0)
        return;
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
    if (nDot <= strPath.ReverseFind(u'\\'))
        strPath += u".mvt";
    SaveAsTemplate(strPath);
}

BOOL CMorvaDoc::SaveAsTemplate(LPCTSTR lpszPathName)
{
    const BOOL bModified = IsModified();
    BeginWaitCursor();
    const BOOL bSaved = OnSaveDocument(lpszPathName);
    EndWaitCursor();
    // The project stays what it was: its own audio folder, its own file still to be saved.
    SetDefaultAudioFolder();
    SetModifiedFlag(bModified);
    return bSaved;
}

HRESULT CMorvaDoc::PrepareSaveAs()
{
    if (!m_pMidiDoc)
        return E_UNEXPECTED;
    const HRESULT hr = m_pMidiDoc->DeleteUnusedPatterns(TRUE, nullptr);
    return FAILED(hr) ? hr : S_OK;
}

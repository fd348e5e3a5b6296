#include "CMorvaDoc.h"

#include "AfxMessageBox.h"
#include "CAppConfig.h"
#include "CAudioRenderer.h"
#include "CCommandHistory.h"
#include "CMainFrame.h"
#include "CMidiDoc.h"
#include "CMorvaApp.h"
#include "CMvDocTemplate.h"
#include "CMvFile.h"
#include "CProjectFileBinding.h"
#include "CTransport.h"
#include "resource.h"

IMPLEMENT_DYNCREATE(CMorvaDoc, CDocument)

BEGIN_MESSAGE_MAP(CMorvaDoc, CDocument)
    ON_COMMAND(32777, OnTransportPlay)
    ON_UPDATE_COMMAND_UI(32777, OnUpdateTransportPlay)
    ON_COMMAND(32778, OnTransportStop)
    ON_UPDATE_COMMAND_UI(32778, OnUpdateTransportStop)
    ON_COMMAND(32801, OnTransportPlayStop)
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
    if (!strCandidate.IsEmpty() && FileExists(strCandidate) && OnOpenDocument(strCandidate) && !m_bLoadFailed)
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
    if (!FileExists(lpszPathName) || !OnOpenDocument(lpszPathName) || m_bLoadFailed)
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
    BeginWaitCursor();
    const HRESULT hr = SaveProject(lpszPathName);
    EndWaitCursor();
    if (FAILED(hr))
        return FALSE;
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

void CMorvaDoc::SetDefaultAudioFolder()
{
    if (!m_pMidiDoc)
        return;
    CString strFolder;
    if (m_strPathName.IsEmpty())
    {
        strFolder = ProgramFolderFile(u"Audio");
    }
    else
    {
        CString strAudio;
        if (!strAudio.LoadString(IDS_AUDIO_FOLDER_NAME))
            strAudio = u"Audio";
        const int nDot = m_strPathName.ReverseFind(u'.');
        const int nSlash = m_strPathName.ReverseFind(u'\\');
        strFolder = (nDot > nSlash ? m_strPathName.Left(nDot) : m_strPathName) + u" " + strAudio;
    }
    m_pMidiDoc->SetPathName(strFolder);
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
    if (SUCCEEDED(CMidiDoc::CreateMidiDoc(&m_pMidiDoc)) && m_pMidiDoc)
    {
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

HRESULT CMorvaDoc::PrepareSaveAs()
{
    if (!m_pMidiDoc)
        return E_UNEXPECTED;
    const HRESULT hr = m_pMidiDoc->DeleteUnusedPatterns(TRUE, nullptr);
    return FAILED(hr) ? hr : S_OK;
}

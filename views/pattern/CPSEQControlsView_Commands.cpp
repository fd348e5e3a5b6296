// CPSEQControlsView: the pattern commands of the first strip: New, Duplicate, Open, Save As,
// Export loop, Send (click and drag), the pattern menu and the placing of new patterns.

#include "CPSEQControlsView.h"

#include "AfxMessageBox.h"
#include "CAppConfig.h"
#include "CCommandHistory.h"
#include "CFileStream.h"
#include "CGrooveClip.h"
#include "CGrooveClipManager.h"
#include "CMeterKey.h"
#include "CMidiDoc.h"
#include "CMvCommand.h"
#include "CMvFile.h"
#include "CNWControl.h"
#include "COurFileDialog.h"
#include "CPattern.h"
#include "CPatternDataSource.h"
#include "CPatternDragData.h"
#include "CPatternDragDrop.h"
#include "CPatternEditorSplitter.h"
#include "CPatternEditorView.h"
#include "CPatternInstance.h"
#include "CTrack.h"
#include "CTransport.h"
#include "EngineServices.h"
#include "FileApi.h"
#include "IAudioTransport.h"
#include "PopupMenuBuilders.h"
#include "ResStrings.h"

#include <algorithm>
#include <new>

namespace
{
    // These are string resource ids. The filter and the import label are loaded with
    // LoadResString, while the dialog titles are passed on to DoPromptFileName as plain ids.
    constexpr UINT kStrPatternFilter = 16588;
    constexpr UINT kStrOpenTitle = 16668;
    constexpr UINT kStrSaveTitle = 16669;
    constexpr UINT kStrImportLabel = 16595;
    constexpr UINT kStrExportTitle = 16918;
    constexpr int kOpenHint = 0x41;
    constexpr LPARAM kMenuHint = 0x60;
    constexpr DWORD kOpenDialogFlags = 0x880012;

    // The file's title: its name without folder and extension.
    CString FileTitleOf(const CString& strPath)
    {
        // ReverseFind gives -1 when a separator is absent, so a bare file name starts at 0. Both
        // slash styles count, and the later one wins.
        int nStart = std::max(strPath.ReverseFind(u'\\'), strPath.ReverseFind(u'/')) + 1;
        CString title = strPath.Mid(nStart);
        const int nDot = title.ReverseFind(u'.');
        // Only the last dot is cut, so "my.loop.ptn" becomes "my.loop". The test against 0 keeps a
        // name such as ".ptn" whole instead of leaving it empty.
        if (nDot > 0)
            title = title.Left(nDot);
        return title;
    }

    // A temporary name beside the target, in the same folder, so that one rename replaces it.
    CString TemporaryBeside(const CString& strPath)
    {
        // For example "D:\x\a.wav" becomes "D:\x\~a.wav.tmp"; a path without a folder just gets
        // the prefix and the suffix.
        const int nSlash = std::max(strPath.ReverseFind(u'\\'), strPath.ReverseFind(u'/')) + 1;
        return strPath.Left(nSlash) + u"~" + strPath.Mid(nSlash) + u".tmp";
    }

    // Runs a save dialog in the patterns folder with the name proposed; FALSE when cancelled.
    BOOL AskSavePath(CString* pPath, LPCWSTR pszExtension, UINT nFilter, UINT nTitle, const CString& strName)
    {
        COurFileDialog dialog(FALSE, pszExtension, OFN_ENABLESIZING | OFN_EXPLORER | OFN_OVERWRITEPROMPT, nullptr,
                              AfxGetMainWnd());
        CString strFilter;
        // A filter id of 0 means there is no resource string, so one pair of text and pattern is
        // built from the extension: "wav" gives "*.wav|*.wav|".
        if (nFilter)
            strFilter = LoadResString(nFilter);
        else
            strFilter.Format(u"*.%s|*.%s|", pszExtension, pszExtension);
        dialog.SetFilterString(strFilter);
        CString strFolder;
        if (CAppConfig* pConfig = GetAppConfig())
            strFolder = pConfig->GetMidiPatternsFolder();
        // The dialog structure holds only a pointer into strFolder, so the string has to stay
        // alive and unchanged until the dialog has run.
        dialog.m_ofn.lpstrInitialDir = strFolder.IsEmpty() ? nullptr : static_cast<LPCTSTR>(strFolder);
        // The same string carries the proposed name in and the chosen path out.
        CString strPath = strName;
        if (!dialog.DoPromptFileName(strPath, nTitle, OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                                     FALSE, nullptr, 0))
            return FALSE;
        const int nDot = strPath.ReverseFind(u'.');
        // A dot counts as an extension only after the last separator. In "D:\v1.2\beat" the dot is
        // at 5 and the backslash at 7, so ".ptn" is added; "beat.old" keeps its own extension.
        // With neither dot nor separator both sides are -1 and the extension is added too.
        if (nDot <= std::max(strPath.ReverseFind(u'\\'), strPath.ReverseFind(u'/')))
        {
            strPath += u".";
            strPath += pszExtension;
        }
        *pPath = strPath;
        return TRUE;
    }
}

// Gives the start time for a placed pattern, taken from the play position; without a transport it
// is 0.
LONG CPSEQControlsView::PlacementTime(const CPattern* pPattern)
{
    IAudioTransport* pTransport = GetAudioTransport();
    if (!pTransport)
        return 0;
    LONG lNow = std::max<LONG>(0, pTransport->GetPlayPosition(TRUE));
    // When the lowest play mode bit is set, the position is wrapped into the pattern's length:
    // position 5000 with a duration of 1920 gives 1160. The duration test also keeps the modulus
    // from dividing by zero.
    if ((pTransport->GetPlayMode() & 1) && pPattern && pPattern->GetDuration() > 0)
        lNow %= pPattern->GetDuration();
    return lNow;
}

// Prefers the track of the active container and falls back to the first track. A document without
// tracks gives S_FALSE and a null track, which passes SUCCEEDED, so callers must test the pointer
// as well.
HRESULT CPSEQControlsView::FindTargetTrack(CMidiDoc* pModel, CTrack** ppTrack)
{
    *ppTrack = nullptr;
    CTrack* pTrack = nullptr;
    const short nContainer = pModel->GetActiveContainerId();
    // An id that no longer leads to a track is not an error here; the search simply goes on to the
    // first track.
    if (nContainer != -1 && SUCCEEDED(pModel->GetTrack(nContainer, &pTrack)) && pTrack)
    {
        *ppTrack = pTrack;
        return S_OK;
    }
    if (pModel->GetTrackCount() == 0)
        return S_FALSE;
    return pModel->GetTrackByIndex(0, ppTrack);
}

// The answer is in the value, not in success or failure: 1 when both a pattern and a container are
// active, 0 when either id is -1. Both pass SUCCEEDED, so callers have to compare the number.
HRESULT CPSEQControlsView::CanSendPattern()
{
    CMidiDoc* pModel = Model();
    if (!pModel)
        return E_UNEXPECTED;
    return (pModel->GetActivePatternId() == -1 || pModel->GetActiveContainerId() == -1) ? 0 : 1;
}

// Places a newly made pattern as part of the caller's open command. It returns 1 when the option
// is off and 0 otherwise, even if nothing could be placed; a failure code comes back only for a
// missing document or pattern or a failed AddTrack, and makes FinishPatternCommand cancel the
// whole command.
HRESULT CPSEQControlsView::AddPatternToActiveTrack(CPattern* pPattern, CMvCommand* pCommand)
{
    CAppConfig* pConfig = GetAppConfig();
    if (pConfig && pConfig->GetAddNewPatternToTrack() == 0)
        return 1;
    CMidiDoc* pModel = Model();
    if (!pModel)
        return E_FAIL;
    if (!pPattern)
        return E_POINTER;
    // A document without tracks gets its first one inside the same command, so it belongs to the
    // same step as the pattern.
    if (pModel->GetTrackCount() == 0)
    {
        const HRESULT hr = pModel->AddTrack(0, FALSE, nullptr, nullptr, pCommand);
        if (FAILED(hr))
            return hr;
    }
    CTrack* pTrack = nullptr;
    // A frozen or missing track only skips the placing. Returning 0 rather than an error lets the
    // new pattern itself survive.
    if (FAILED(FindTargetTrack(pModel, &pTrack)) || !pTrack || pTrack->IsFrozen())
        return 0;
    CPatternInstance instance(pPattern);
    const LONG lStart = PlacementTime(pPattern);
    instance.SetStart(lStart);
    // The end is derived from the start: a start of 1160 and a duration of 1920 give an end of
    // 3080.
    instance.SetEnd(lStart + pPattern->GetDuration());
    if (SUCCEEDED(pTrack->AddPatternInstance(instance, FALSE, pCommand)))
        pModel->SetActivePatternInstance(static_cast<LONG>(instance.GetInstanceId()), pCommand);
    return 0;
}

// The end of every command that makes a pattern (new, duplicate, open): the pattern becomes the
// active one, is placed on the active track and the command is submitted; on any failure
// (hr's, or a step's here) the command is cancelled.
HRESULT CPSEQControlsView::FinishPatternCommand(CMidiDoc* pModel, CMvCommand* pCommand, CPattern* pPattern, short nId, HRESULT hr)
{
    // The old instance is deselected first, because the placing below may make a new instance
    // active and a later reset would undo that. A failed hr from the caller skips every step and
    // goes straight to the cancel.
    if (SUCCEEDED(hr))
        hr = pModel->SetActivePatternInstance(-1, pCommand);
    if (SUCCEEDED(hr))
        hr = pModel->SetActivePattern(nId, pCommand);
    if (SUCCEEDED(hr))
    {
        // The result is kept apart so that only a real failure stops the command; the code 1 for a
        // switched-off option does not.
        const HRESULT hrPlace = AddPatternToActiveTrack(pPattern, pCommand);
        if (FAILED(hrPlace))
            hr = hrPlace;
    }
    if (FAILED(hr))
    {
        // When this method returns, the command has been either submitted or deleted, so callers
        // must not touch pCommand afterwards.
        pCommand->CancelAndDelete();
        return hr;
    }
    hr = pCommand->Submit(GetCommandHistory());
    if (FAILED(hr))
        pCommand->CancelAndDelete();
    return hr;
}

// Shared by New and Duplicate: a source id of -1 creates an empty MIDI pattern, any other id
// copies that pattern. Once the command is open, errors are not returned directly but carried in
// hr to FinishPatternCommand, which does the cancelling.
HRESULT CPSEQControlsView::RunNewCommand(const CString& strLabel, short nSourceId)
{
    CMidiDoc* pModel = Model();
    if (!pModel)
        return E_FAIL;
    CMvCommand* pCommand = nullptr;
    const HRESULT hrOpen = CMvCommand::Open(&pCommand, pModel, strLabel, kNewPatternHint, 1, 1);
    if (FAILED(hrOpen))
        return hrOpen == E_OUTOFMEMORY ? E_OUTOFMEMORY : E_FAIL;
    if (!pCommand)
        return E_OUTOFMEMORY;
    // The id is chosen up front because creating, setting attributes, looking up and activating
    // all refer to the pattern by it.
    const short nId = CPattern::GetNextFreeId();
    HRESULT hr = S_OK;
    CPattern* pPattern = nullptr;
    if (nSourceId == -1)
    {
        hr = pModel->CreatePattern(nId, FALSE, pCommand, &pPattern, PATTERN_MIDI);
        if (SUCCEEDED(hr) && pPattern)
        {
            // One measure of the first time signature.
            CMeterKey meter;
            // Four quarters are the fallback when there is no usable first meter entry: at 480
            // ticks per quarter that is 1920 ticks.
            LONG lMeasure = 4L * pModel->GetTempoMap().GetTicksPerQuarter();
            if (SUCCEEDED(pModel->GetMeterKeySigMap().Get(0, &meter)) && meter.m_nTicksPerMeasure > 0)
                lMeasure = meter.m_nTicksPerMeasure;
            hr = pModel->SetPatternAttributes(nId, nullptr, &lMeasure, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, pCommand);
        }
    }
    else
    {
        hr = pModel->DuplicatePatternCommand(nSourceId, nId, FALSE, pCommand);
        // The duplicate call hands back no pointer, so the copy is fetched by its new id.
        if (SUCCEEDED(hr))
            hr = pModel->GetPattern(nId, &pPattern);
    }
    // Success without a pattern is turned into a failure, so that the command is cancelled and a
    // null pattern is never activated or placed.
    if (SUCCEEDED(hr) && !pPattern)
        hr = E_FAIL;
    return FinishPatternCommand(pModel, pCommand, pPattern, nId, hr);
}

HRESULT CPSEQControlsView::NewPattern()
{
    // The -1 asks for an empty pattern. Tool and lane are changed only after this succeeds, so a
    // failed command leaves the editor as it was.
    const HRESULT hr = RunNewCommand(CString(LoadResString(kIdsCreateNewPattern)), -1);
    if (FAILED(hr))
        return hr;
    // A new pattern is written with the notes tool over the velocity lane.
    m_laneSelector.SetLaneParam(CPatternLaneSelector::kVelocity);
    if (CPatternEditorView* pView = EditorView())
    {
        pView->SelectNotesTool();
        pView->SetLaneParam(128);
        pView->SetLaneKind(4, TRUE);
    }
    RefreshAllControls();
    return hr;
}

HRESULT CPSEQControlsView::DuplicatePattern()
{
    CMidiDoc* pModel = Model();
    if (!pModel)
        return E_FAIL;
    // Having nothing to duplicate is not an error: 1 is a success code, and no command is opened.
    if (pModel->GetActivePatternId() == -1)
        return 1;
    CPattern* pPattern = nullptr;
    const HRESULT hr = pModel->GetActivePattern(&pPattern);
    if (FAILED(hr))
        return hr;
    if (!pPattern)
        return 1;
    CString strLabel;
    // The source's name goes only into the command's label here; RunNewCommand receives just the
    // id.
    strLabel.Format(LoadResString(kIdsDuplicatePattern), static_cast<LPCWSTR>(pPattern->GetName()));
    return RunNewCommand(strLabel, pPattern->GetId());
}

// Places the active pattern on explicit request. Unlike AddPatternToActiveTrack it ignores the
// add-to-track option, and it does not create a track when there is none.
HRESULT CPSEQControlsView::SendPatternToTrack()
{
    CMidiDoc* pModel = Model();
    if (!pModel)
        return E_FAIL;
    if (pModel->GetTrackCount() == 0 || pModel->GetActivePatternId() == -1)
        return 1;
    CPattern* pPattern = nullptr;
    if (FAILED(pModel->GetActivePattern(&pPattern)) || !pPattern)
        return 1;
    CTrack* pTrack = nullptr;
    const HRESULT hr = FindTargetTrack(pModel, &pTrack);
    if (FAILED(hr) || !pTrack)
        return hr;
    // A frozen track is left untouched, and the success code of the track search is returned.
    if (pTrack->IsFrozen())
        return hr;
    CPatternInstance instance(pPattern);
    instance.MoveTo(PlacementTime(pPattern));
    // The track makes its own undoable command for the addition.
    if (FAILED(pTrack->AddPatternInstance(instance, TRUE, nullptr)))
        return 1;
    // No command is open in this method, so the active instance is set through the call that takes
    // none.
    pModel->SetActivePatternInstanceNoUndo(static_cast<LONG>(instance.GetInstanceId()));
    return 0;
}

// ---- Open, Save As, Export ----

HRESULT CPSEQControlsView::OpenPatternFile()
{
    CMidiDoc* pModel = Model();
    if (!pModel)
        return E_FAIL;
    CMvCommand* pCommand = nullptr;
    // This command is never submitted: both paths below cancel it, and ReadPatternFile opens its
    // own with a proper label. Its effect is that the method returns before showing the dialog if
    // no command can be opened.
    HRESULT hr = CMvCommand::Open(&pCommand, pModel, CString(), kOpenHint, 1, 1);
    if (FAILED(hr) || !pCommand)
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    COurFileDialog dialog(TRUE, nullptr, kOpenDialogFlags, nullptr, AfxGetMainWnd());
    dialog.SetFilterString(LoadResString(kStrPatternFilter));
    CString strFolder;
    if (CAppConfig* pConfig = GetAppConfig())
        strFolder = pConfig->GetMidiPatternsFolder();
    dialog.m_ofn.lpstrInitialDir = strFolder.IsEmpty() ? nullptr : static_cast<LPCTSTR>(strFolder);
    CString strPath;
    if (!dialog.DoPromptFileName(strPath, kStrOpenTitle, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, FALSE, nullptr, 0))
    {
        pCommand->CancelAndDelete();
        return S_FALSE;
    }
    // Cancelled before the import so that it does not overlap with the command that
    // ReadPatternFile opens.
    pCommand->CancelAndDelete();
    return ImportPatternFile(strPath);
}

HRESULT CPSEQControlsView::ImportPatternFile(LPCWSTR pszPath)
{
    CMidiDoc* pModel = Model();
    if (!pModel || !pszPath)
        return E_FAIL;
    // The pattern is named after the file, not after anything stored in it. If the document
    // already has "Beat", then "Beat.ptn" is imported as "Beat_1".
    CString strName = FileTitleOf(pszPath);
    MakeUniquePatternName(&strName);
    return ReadPatternFile(pszPath, strName);
}

// Reads the file into a new pattern under one command. The document is not tested here, so the
// caller must have made sure there is one, as ImportPatternFile does.
HRESULT CPSEQControlsView::ReadPatternFile(LPCWSTR pszPath, const CString& strName)
{
    CMidiDoc* pModel = Model();
    CFile file;
    // The file is opened before the command, so a file that cannot be opened leaves nothing to
    // cancel. Others may still read it meanwhile but not write to it.
    if (!file.Open(pszPath, CFile::modeRead | CFile::shareDenyWrite))
    {
        AfxMessageBox(FileOpenErrorText(pszPath), MB_OK);
        return E_FAIL;
    }
    CString strLabel;
    strLabel.Format(LoadResString(kStrImportLabel), static_cast<LPCWSTR>(strName));
    CMvCommand* pCommand = nullptr;
    HRESULT hr = CMvCommand::Open(&pCommand, pModel, strLabel, kOpenHint, 1, 1);
    if (FAILED(hr) || !pCommand)
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    CWaitCursor wait;
    const short nId = CPattern::GetNextFreeId();
    CPattern* pPattern = nullptr;
    {
        // The inner block ends the stream's life before the file beneath it is closed.
        CFileStream stream(&file);
        hr = pModel->CreatePattern(nId, FALSE, pCommand, &pPattern, PATTERN_STEP);
        if (SUCCEEDED(hr) && !pPattern)
            hr = E_FAIL;
        // FALSE makes StreamPattern read; WritePatternFile passes TRUE to the same method to
        // write.
        if (SUCCEEDED(hr))
            hr = pModel->StreamPattern(pPattern, &stream, FALSE);
    }
    // Abort closes the file without throwing, unlike Close; nothing was written, so nothing can be
    // lost.
    file.Abort();
    if (FAILED(hr))
    {
        // The command is ended before the message box, which is modal, so it does not stay open
        // while the user reads.
        pCommand->CancelAndDelete();
        AfxMessageBox(FileOpenErrorText(pszPath), MB_OK);
        return hr;
    }
    // The name is set after the stream has been read, so it prevails over any name that reading
    // may have set. A failure is passed on to FinishPatternCommand, which cancels.
    hr = pModel->SetPatternAttributes(nId, &strName, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, pCommand);
    return FinishPatternCommand(pModel, pCommand, pPattern, nId, hr);
}

HRESULT CPSEQControlsView::SavePatternAs()
{
    CMidiDoc* pModel = Model();
    CPattern* pPattern = nullptr;
    if (!pModel)
        return E_FAIL;
    // No active pattern and a cancelled dialog both give S_FALSE, which callers can tell from a
    // real save and which shows no message.
    if (FAILED(GetActivePattern(&pPattern)) || !pPattern)
        return S_FALSE;
    CString strPath;
    if (!AskSavePath(&strPath, u"ptn", kStrPatternFilter, kStrSaveTitle, pPattern->GetName()))
        return S_FALSE;
    const HRESULT hr = WritePatternFile(strPath);
    if (FAILED(hr))
        AfxMessageBox(FileSaveErrorText(strPath, hr), MB_OK);
    return hr;
}

// Writes the active pattern to a given path without any dialog or message; errors are only
// returned, and SavePatternAs shows them.
HRESULT CPSEQControlsView::WritePatternFile(LPCWSTR pszPath)
{
    CMidiDoc* pModel = Model();
    CPattern* pPattern = nullptr;
    if (!pModel || !pszPath)
        return E_FAIL;
    if (FAILED(GetActivePattern(&pPattern)) || !pPattern)
        return S_FALSE;
    // The pattern goes to a temporary file beside the target, written in large pieces; only a
    // whole file replaces it.
    return CMvFile::SaveStreamReplacing(pszPath, [pModel, pPattern](IStream* pStream) {
        return pModel->StreamPattern(pPattern, pStream, TRUE);
    });
}

HRESULT CPSEQControlsView::ExportLoopToWav()
{
    CMidiDoc* pModel = Model();
    CPattern* pPattern = nullptr;
    if (!pModel)
        return E_FAIL;
    // Only groove patterns have a clip to export; for other types this does nothing and returns
    // S_FALSE.
    if (FAILED(GetActivePattern(&pPattern)) || !pPattern || pPattern->GetType() != PATTERN_GROOVE)
        return S_FALSE;
    CTransport* pTransport = GetTransport();
    CGrooveClipManager* pManager = pTransport ? pTransport->GetGrooveClipManager() : nullptr;
    // The clip is found under the pattern's id. A missing transport, manager or clip all end in
    // the same E_UNEXPECTED below.
    CGrooveClip* pClip = pManager ? pManager->FindClip(static_cast<ULONG>(pPattern->GetId())) : nullptr;
    if (!pClip)
        return E_UNEXPECTED;
    CString strPath;
    if (!AskSavePath(&strPath, u"wav", 0, kStrExportTitle, pPattern->GetName()))
        return S_FALSE;
    const CString strTemp = TemporaryBeside(strPath);
    // The wave is written to the temporary name, so a failed export leaves an existing target file
    // as it was.
    HRESULT hr = pClip->ExportWave(strTemp);
    // A last error of 0 needs the E_FAIL branch, because HRESULT_FROM_WIN32(0) is S_OK and would
    // report the failed move as a success.
    if (SUCCEEDED(hr) && !::MoveFileEx(strTemp, strPath, MOVEFILE_REPLACE_EXISTING))
        hr = ::GetLastError() ? HRESULT_FROM_WIN32(::GetLastError()) : E_FAIL;
    // Covers both a failed export and a failed move. The error is already stored in hr, so
    // deleting the temporary file cannot change what the message reports.
    if (FAILED(hr))
    {
        ::DeleteFile(strTemp);
        AfxMessageBox(FileSaveErrorText(strPath, hr), MB_OK);
    }
    return hr;
}

// ---- The pattern menu ----

BOOL CPSEQControlsView::GetAddNewPatternToTrack()
{
    CAppConfig* pConfig = GetAppConfig();
    // Without a configuration the option counts as on, matching the test in
    // AddPatternToActiveTrack.
    return !pConfig || pConfig->GetAddNewPatternToTrack() != 0;
}

void CPSEQControlsView::SetAddNewPatternToTrack(BOOL bOn)
{
    if (CAppConfig* pConfig = GetAppConfig())
        pConfig->SetAddNewPatternToTrack(bOn ? 1 : 0);
}

void CPSEQControlsView::FillPatternMenu(CMenu* pMenu)
{
    CMidiDoc* pModel = Model();
    if (!pMenu || !pModel)
        return;
    CPattern* pPattern = nullptr;
    // The result is not checked: pPattern stays null when there is no active pattern, and that
    // null greys Save As and leaves out Export.
    GetActivePattern(&pPattern);
    // The command ids also serve as string resource ids, so changing one changes both the command
    // and its text.
    pMenu->AppendMenu(MF_STRING, kCmdOpenPattern, LoadResString(kCmdOpenPattern));
    pMenu->AppendMenu(MF_STRING | (pPattern ? MF_ENABLED : MF_GRAYED), kCmdSavePatternAs,
                      LoadResString(kCmdSavePatternAs));
    pMenu->AppendMenu(MF_STRING, kCmdDuplicatePattern, LoadResString(kCmdDuplicatePattern));
    pMenu->AppendMenu(MF_SEPARATOR, 0, static_cast<LPCTSTR>(nullptr));
    pMenu->AppendMenu(MF_STRING | (GetAddNewPatternToTrack() ? MF_CHECKED : MF_UNCHECKED), kCmdAutoSend,
                      LoadResString(kCmdAutoSend));
    pMenu->AppendMenu(MF_SEPARATOR, 0, static_cast<LPCTSTR>(nullptr));
    if (pPattern && pPattern->GetType() == PATTERN_GROOVE)
        pMenu->AppendMenu(MF_STRING, kCmdExportLoop, LoadResString(kCmdExportLoop));
    AppendPatternMenus(pMenu, pModel, false, 0, 0, 1);
}

void CPSEQControlsView::RunPatternMenu(CNWControl* pControl, CMenu* pMenu)
{
    if (!Model() || !pControl || !pControl->IsVisible() || !pMenu)
        return;
    FillPatternMenu(pMenu);
    const UINT nId = TrackMenuBelow(pControl, pMenu);
    // 0 stands for no choice, and the command handler ignores it as well.
    if (nId != 0)
        OnPatternMenuCommand(nId);
}

void CPSEQControlsView::OnPatternMenuCommand(UINT nId)
{
    CMidiDoc* pModel = Model();
    if (!pModel || nId == 0)
        return;
    switch (nId)
    {
    case kCmdOpenPattern:
        OpenPatternFile();
        break;
    case kCmdSavePatternAs:
        SavePatternAs();
        break;
    case kCmdDuplicatePattern:
        DuplicatePattern();
        break;
    case kCmdAutoSend:
        SetAddNewPatternToTrack(!GetAddNewPatternToTrack());
        break;
    case kCmdExportLoop:
        ExportLoopToWav();
        break;
    default:
        // Other ids are read as a pattern id plus one, since 0 already means no choice. Ids 1 to
        // 0x8000 thus map to patterns 0 to 32767, the whole non-negative range of short. The
        // command cases above are matched first, so their values must stay clear of the pattern
        // ids in use.
        if (nId >= 1 && nId <= 0x8000)
        {
            // The instance is deselected before the pattern changes, in the same order as in
            // FinishPatternCommand, but here with no command.
            pModel->SetActivePatternInstance(-1, nullptr);
            pModel->SetActivePattern(static_cast<short>(nId - 1), nullptr);
        }
        break;
    }
    // The views are told after every choice, including a cancelled dialog, because the commands'
    // results are not looked at.
    if (CDocument* pDoc = GetDocument())
        pDoc->UpdateAllViews(nullptr, kMenuHint, nullptr);
}

// ---- Unique names ----

CString CPSEQControlsView::SplitNameSuffix(const CString& strName, int* pnNumber)
{
    // -1 reports that the name has no number, and it stands on each path that returns the name
    // whole.
    if (pnNumber)
        *pnNumber = -1;
    const int nUnderscore = strName.ReverseFind(u'_');
    if (nUnderscore < 0)
        return strName;
    const CString strTail = strName.Mid(nUnderscore + 1);
    // _wtoi gives 0 for text that does not start with a number, so "Beat_x" and "Beat_0" both come
    // back whole. "Beat_3" splits into "Beat" and 3, and "Beat_3b" does too, because parsing stops
    // at the first non-digit.
    const int n = _wtoi(strTail);
    if (n == 0)
        return strName;
    if (pnNumber)
        *pnNumber = n;
    return strName.Left(nUnderscore);
}

void CPSEQControlsView::MakeUniquePatternName(CString* pName)
{
    CMidiDoc* pModel = Model();
    if (!pName || !pModel || pModel->GetPatternCount() == 0)
        return;
    // 0 means that no pattern shares the name so far, and the name is then left unchanged.
    int nCandidate = 0;
    for (int i = 0; i < pModel->GetPatternCount(); ++i)
    {
        CPattern* pPattern = nullptr;
        if (FAILED(pModel->GetPatternByIndex(i, &pPattern)) || !pPattern)
            return;
        int nNumber = -1;
        const CString strBase = SplitNameSuffix(pPattern->GetName(), &nNumber);
        // Case is ignored, so "beat_2" also counts against "Beat".
        if (strBase.CompareNoCase(*pName) != 0)
            continue;
        // The candidate ends up one above the highest number in use, and gaps are not filled: with
        // "Beat", "Beat_1" and "Beat_4" present, "Beat" becomes "Beat_5". A match without a
        // positive number asks for at least 1.
        nCandidate = nNumber > 0 ? std::max(nCandidate, nNumber + 1) : std::max(nCandidate, 1);
    }
    if (nCandidate > 0)
    {
        CString strUnique;
        strUnique.Format(u"%s_%d", static_cast<LPCWSTR>(*pName), nCandidate);
        *pName = strUnique;
    }
}

// ---- Send by drag ----

HRESULT CPSEQControlsView::DragPatternOut()
{
    CMidiDoc* pModel = Model();
    if (!pModel)
        return E_UNEXPECTED;
    const short nId = pModel->GetActivePatternId();
    if (nId == -1)
        return E_INVALIDARG;
    CTransport* pTransport = GetTransport();
    CPatternDragData* pPayload = pTransport ? pTransport->GetDragPayload() : nullptr;
    if (!pPayload)
        return E_UNEXPECTED;
    CPatternDataSource source;
    // Offers a single entry that identifies the pattern by its id; the payload object itself
    // belongs to the transport and is only borrowed here.
    HRESULT hr = source.Offer(pPayload, {CPatternDragDrop(nId, u"", 0, 0, -1)}, this);
    if (FAILED(hr))
        return hr;
    // DoDragDrop returns only when the drag has ended, so the flag is set for exactly that time.
    // Any new exit between the two calls would have to clear it.
    pPayload->SetDragInProgress(TRUE);
    source.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK);
    pPayload->SetDragInProgress(FALSE);
    // The drop effect is not examined, so a drag that was abandoned also returns S_OK.
    return S_OK;
}

// ---- The lane selector ----

void CPSEQControlsView::UpdateLaneSelector(CNWControl* pControl)
{
    if (!pControl)
        return;
    // The control is usable only with an editor and an active pattern type, but its display is
    // refreshed in either case.
    pControl->SetEnabled(m_pEditor != nullptr && ActiveType() != -1);
    m_laneSelector.UpdateLaneDisplay(Model(), pControl, EditorView());
}

void CPSEQControlsView::RunLaneMenu(CNWControl* pControl, CMenu* pMenu)
{
    if (!pControl || !pMenu || !m_pEditor || ActiveType() == -1)
        return;
    // The comparison is with S_OK itself, because SUCCEEDED would also refresh the display for
    // other success codes such as S_FALSE.
    if (m_laneSelector.RunLaneMenu(Model(), pControl, pMenu, this, EditorView(), this) == S_OK)
        UpdateLaneSelector(pControl);
}

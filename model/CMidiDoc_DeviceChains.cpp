// Device-chain files: a track's whole chain saved to a file, a new track read from one, and a
// track replaced by one read from a file that keeps the old track's instances and layers.

#include "CMidiDoc.h"

#include "CAppConfig.h"
#include "CMRUManager.h"
#include "CMvCommand.h"
#include "CMvFile.h"
#include "CPatch.h"
#include "CPatternInstance.h"
#include "CPatternInstanceGroove.h"
#include "CTrack.h"
#include "CUndoCheckIsRewirePanelAppOpen.h"
#include "CUndoSetTrackMasterTIDStep.h"
#include "CWaitCursorScope.h"
#include "ComStream.h"
#include "CoreShellHooks.h"
#include "DocumentFileDialog.h"
#include "FileApi.h"
#include "ISynthWrap.h"
#include "InstrumentClassIds.h"
#include "MissingPlugIns.h"
#include "PathHelpers.h"
#include "ResStrings.h"
#include "UndoRecord.h"

#include <new>
#include <vector>

namespace
{
    const int kLoadDeviceChainHint = 0x2038;
    const int kMaxChainPath = 257;
    const int kCutChainPath = 254;
    const UINT kMbWarning = 0x30;   // MB_OK | MB_ICONEXCLAMATION

    void ShowMessage(UINT nId, LPCWSTR pszFallback, LPCWSTR pszArgument = nullptr)
    {
        CString text = LoadResText(nId, pszFallback);
        if (pszArgument)
        {
            CString format = text;
            text.Format(format, pszArgument);
        }
        GetCoreShellHooks().pfnMessageBox(text, kMbWarning);
    }

    BOOL IsSeparator(WCHAR c) { return c == u'\\' || c == u'/'; }

    // The sub-folder of the user's device-chain folder that holds the file ("\" for the folder
    // itself); empty when the file lies elsewhere. Compared without regard to case.
    CString DeviceChainSubFolder(const CString& strPath)
    {
        CAppConfig* pConfig = GetAppConfig();
        CString folder = pConfig ? CString(pConfig->GetDeviceChainsFolder()) : CString();
        while (!folder.IsEmpty() && IsSeparator(folder[folder.GetLength() - 1]))
            folder = folder.Left(folder.GetLength() - 1);
        if (folder.IsEmpty() || strPath.GetLength() <= folder.GetLength() || !IsSeparator(strPath[folder.GetLength()]))
            return CString();
        CString head = strPath.Left(folder.GetLength());
        head.MakeLower();
        folder.MakeLower();
        if (head != folder)
            return CString();
        // The rest after the folder, less the file name.
        CString rest = strPath.Mid(folder.GetLength());
        int nLast = rest.GetLength() - 1;
        while (nLast > 0 && !IsSeparator(rest[nLast]))
            --nLast;
        if (nLast <= 0)
            return CString(u"\\");
        rest = rest.Left(nLast);
        rest.Replace(u'/', u'\\');
        return rest;
    }

    // The file the device chain is read from: the track's and the synth lists' records.
    void RememberChain(CTrack* pTrack, LPCWSTR pszPath)
    {
        CMRUManager* pMru = CMRUManager::GetInstance();
        if (!pMru)
            return;
        pMru->AddPatch(pszPath);
        ISynthWrap* pSynth = pTrack ? pTrack->GetSynth(0) : nullptr;
        if (pSynth)
            pMru->AddSynth(pSynth->GetClassId(), pSynth->IsRewireDevice() ? pSynth->GetDisplayName().GetString() : nullptr);
    }
}

HRESULT CMidiDoc::StreamTrackDeviceChain(CTrack* pTrack, IStream* pStream, BOOL bSave)
{
    if (!pTrack || !pStream)
        return E_INVALIDARG;
    CPatch patch(pTrack);
    IPersistStreamInit* pPersist = patch.AsPersistStreamInit();
    return bSave ? pPersist->Save(pStream, TRUE) : pPersist->Load(pStream);
}

HRESULT CMidiDoc::SaveTrackDeviceChain(CTrack* pTrack)
{
    if (!pTrack || pTrack->IsLayer())
        return E_INVALIDARG;
    // The track's name as file name, in the user's device-chain folder.
    const CString extension = LoadResText(16865, u".MvH");
    CString path = pTrack->GetName();
    MakeSafeFileName(path, FALSE);
    path += extension;
    CAppConfig* pConfig = GetAppConfig();
    const CString folder = pConfig ? CString(pConfig->GetDeviceChainsFolder()) : CString();
    // The save dialog.
    if (!GetDocumentFileDialog().pfnPromptSave(LoadResText(16867, u"Save Device Chain"),
                                               LoadResText(16866, u"Device Chain Files (*.mvh)|*.mvh|"), extension,
                                               folder, &path))
        return S_FALSE;
    return SaveTrackDeviceChainTo(pTrack, path);
}

HRESULT CMidiDoc::SaveTrackDeviceChainTo(CTrack* pTrack, LPCWSTR pszPath)
{
    if (!pTrack || pTrack->IsLayer() || !pszPath)
        return E_INVALIDARG;
    // The extension, and a path cut to fit.
    const CString extension = LoadResText(16865, u".MvH");
    CString path(pszPath);
    CString tail = path.Right(extension.GetLength());
    if (tail.CompareNoCase(extension) != 0)
        path += extension;
    if (path.GetLength() > kMaxChainPath)
    {
        path = path.Left(kCutChainPath) + extension;
        ShowMessage(107, u"The name provided is too long. It has been truncated to fit:\n '%s'", path);
    }
    // Written beside the file in large pieces, renamed over it when complete. A file that
    // cannot be made or written is told with its cause (a full disk, a missing folder, one
    // that may not be written): the user is sent to free space only when that is the cause.
    BOOL bCreated = FALSE;
    HRESULT hr = S_OK;
    {
        CWaitCursorScope wait;
        hr = CMvFile::SaveStreamReplacing(
            path, [this, pTrack](IStream* pStream) { return StreamTrackDeviceChain(pTrack, pStream, TRUE); }, &bCreated);
    }
    if (FAILED(hr))
    {
        GetCoreShellHooks().pfnMessageBox(FileSaveErrorText(path, hr), kMbWarning);
        return bCreated ? hr : E_UNEXPECTED;
    }
    // The track remembers where its chains are kept.
    const CString sub = DeviceChainSubFolder(path);
    if (!sub.IsEmpty())
        pTrack->SetDeviceChainFolder(sub);
    return S_OK;
}

HRESULT CMidiDoc::CreateTrackFromFile(int nPos, BOOL bOpenCommand, LPCWSTR pszPath, LPCWSTR pszName,
                                      CMvCommand* pCommand)
{
    // The position and the track limit; a track without instrument.
    short nId = -1;
    HRESULT hr = TakeNewTrackId(nPos, &nId);
    if (FAILED(hr))
        return hr;
    CTrack* pTrack = nullptr;
    hr = CTrack::CreateWithInstrument(this, nId, &CLSID_SynthlessTrack, u"", &pTrack);
    if (FAILED(hr))
        return hr;
    if (!pTrack)
        return E_OUTOFMEMORY;
    // The file.
    const CString path(pszPath ? pszPath : u"");
    IStream* pStream = nullptr;
    if (path.IsEmpty() || FAILED(SHCreateStreamOnFile(path, STGM_READ | STGM_SHARE_DENY_WRITE, &pStream)) || !pStream)
    {
        ShowMessage(16387, u"The file could not be opened. It may be corrupted, or the format may be incorrect.");
        CTrack::Delete(&pTrack);
        return E_UNEXPECTED;
    }
    // The chain, with the list of missing plug-ins cleared first. A chain that cannot be read
    // adds no track: what was read of it would stand in for the user's chain unnoticed.
    {
        CWaitCursorScope wait;
        GetMissingPlugIns().pfnClear();
        hr = StreamTrackDeviceChain(pTrack, pStream, FALSE);
    }
    pStream->Release();
    if (FAILED(hr))
    {
        GetCoreShellHooks().pfnMessageBox(FileOpenErrorText(path), kMbWarning);
        CTrack::Delete(&pTrack);
        return hr;
    }
    if (GetMissingPlugIns().pfnAny())
    {
        CTrack::Delete(&pTrack);
        return E_FAIL;
    }
    // A ReWire device that another track uses already: told, the track is still added.
    ISynthWrap* pSynth = pTrack->GetSynth(0);
    if (pSynth && pSynth->IsRewireDevice() && IsReWireDeviceInUse(pSynth->GetName()))
    {
        ShowMessage(364, u"This device chain failed to load. %s is currently open. You can only open one instance of a "
                         u"ReWire application at a time.",
                    pSynth->GetName());
    }
    // The recent lists, the name and where the chain came from.
    RememberChain(pTrack, path);
    pTrack->SetName(pszName ? pszName : u"");
    const CString sub = DeviceChainSubFolder(path);
    if (!sub.IsEmpty())
        pTrack->SetDeviceChainFolder(sub);
    // Inserted as AddTrack inserts.
    return InsertNewTrack(nPos, pTrack, bOpenCommand, pCommand);
}

HRESULT CMidiDoc::LoadDeviceChain(int nPos, BOOL bOpenCommand, LPCWSTR pszPath, LPCWSTR pszName, CMvCommand* pCommand)
{
    // A track that is no layer, whose instrument may be replaced.
    CTrack* pOld = nullptr;
    HRESULT hr = GetTrackByIndex(nPos, &pOld);
    if (FAILED(hr))
        return hr;
    if (!pOld)
        return E_UNEXPECTED;
    if (pOld->IsLayer())
        return E_INVALIDARG;
    if (!pOld->CanReplaceInstrument())
        return S_FALSE;
    // The command.
    CMvCommand* pOwn = nullptr;
    if (bOpenCommand && !pCommand)
    {
        CString label;
        label.Format(LoadResText(123, u"Load Device Chain %s"), pszName ? pszName : u"");
        hr = OpenOwnCommand(&pOwn, this, label, kLoadDeviceChainHint, 1, 1, S_FALSE);
        if (hr != S_OK)
            return hr;
        pCommand = pOwn;
    }
    // The new track in front of the old one, the old one's contents moved over, the old one
    // out of the project.
    GetMissingPlugIns().pfnClear();
    const short nOldId = pOld->GetId();
    const bool bOldActive = GetActiveContainerId() == nOldId;
    const int nTracksBefore = GetTrackCount();
    CTrack* pNew = nullptr;
    hr = UndoRecord::Catch([&] {
        HRESULT hrStep = CreateTrackFromFile(nPos, FALSE, pszPath, pszName, pCommand);
        if (FAILED(hrStep))
            throw static_cast<long>(hrStep);
        if (FAILED(GetTrackByIndex(nPos, &pNew)) || !pNew || pNew == pOld)
            throw static_cast<long>(E_UNEXPECTED);
        hrStep = TransferTrackContents(nOldId, pNew->GetId(), pCommand);
        if (FAILED(hrStep))
            throw static_cast<long>(hrStep);
        if (bOldActive)
        {
            // A neighbour of the old track, or none when it was the only one.
            short nNext = -1;
            if (nTracksBefore > 1)
            {
                const int nOldAt = IndexOfTrack(nOldId);
                nNext = nOldAt + 1 < GetTrackCount() ? TrackIdAt(nOldAt + 1) : TrackIdAt(nOldAt - 1);
            }
            hrStep = RecordActiveContainer(nNext, pCommand);
            if (FAILED(hrStep))
                throw static_cast<long>(hrStep);
        }
        hrStep = RemoveTrack(nOldId, pCommand);
        if (FAILED(hrStep))
            throw static_cast<long>(hrStep);
        RememberChain(pNew, pszPath);
        if (pOwn)
            UndoRecord::Record(static_cast<CCommand*>(pOwn), new (std::nothrow) CUndoCheckIsRewirePanelAppOpen(pNew));
        return S_OK;
    });
    // Submitted, or everything taken back (and the missing plug-ins told).
    if (!pOwn)
        return hr;
    if (FAILED(hr) && GetMissingPlugIns().pfnAny())
    {
        ShowMessage(124, u"This device chain requires components that are either not present\n on your system or are "
                         u"not allowed by the application.\n\nThe device chain will not be loaded.");
    }
    return CMvCommand::FinishOwn(pOwn, hr);
}

HRESULT CMidiDoc::TransferTrackContents(short nOldId, short nNewId, CCommand* pCommand, int nOption)
{
    UNREFERENCED_PARAMETER(nOption);
    CTrack* pOld = nullptr;
    CTrack* pNew = nullptr;
    HRESULT hr = GetTrack(nOldId, &pOld);
    if (FAILED(hr))
        return hr;
    hr = GetTrack(nNewId, &pNew);
    if (FAILED(hr))
        return hr;
    if (!pOld || !pNew)
        return E_INVALIDARG;
    // The track's data and its automation.
    hr = pNew->CopyParamsFrom(pOld, FALSE, pCommand);
    if (FAILED(hr))
        return hr;
    hr = pNew->CopyAutomationFrom(pOld, FALSE, pCommand);
    if (FAILED(hr))
        return hr;
    // Copies of the instances under new IDs; the first failure is kept for after the pass.
    HRESULT hrFirst = S_OK;
    std::vector<CPatternInstance> timeline;
    std::vector<CPatternInstanceGroove> cells;
    try
    {
        pOld->ForEachTimelineInstance(
            [&](const CPatternInstance& instance) { timeline.push_back(CPatternInstance::CopyConstructNewId(instance)); });
        pOld->ForEachGrooveInstance(
            [&](const CPatternInstanceGroove& cell) { cells.push_back(CPatternInstanceGroove::CopyConstructNewId(cell)); });
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    for (const CPatternInstance& copy : timeline)
    {
        hr = pNew->AddPatternInstance(copy, FALSE, pCommand);
        if (FAILED(hr) && SUCCEEDED(hrFirst))
            hrFirst = hr;
    }
    for (const CPatternInstanceGroove& copy : cells)
    {
        hr = pNew->AddGrooveInstance(copy, FALSE, pCommand);
        if (FAILED(hr) && SUCCEEDED(hrFirst))
            hrFirst = hr;
    }
    // The layers follow the new track.
    const std::vector<short> layers(pOld->GetLayerSet().begin(), pOld->GetLayerSet().end());
    hr = UndoRecord::Catch([&] {
        for (short nLayer : layers)
            UndoRecord::Record(pCommand, new (std::nothrow) CUndoSetTrackMasterTIDStep(&m_trackMap, nLayer, nNewId));
        return S_OK;
    });
    if (FAILED(hr) && SUCCEEDED(hrFirst))
        hrFirst = hr;
    return hrFirst;
}

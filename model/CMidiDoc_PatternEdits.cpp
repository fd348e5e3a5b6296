// The document's edits of whole patterns: create, duplicate, delete, change attributes,
// convert step patterns, combine, split and import, and the selections the commands work on.

#include "CMidiDoc.h"

#include "CCommandHistory.h"
#include "CDxFilterGraph.h"
#include "CGroovePaneList.h"
#include "CMultiStepCommand.h"
#include "CClipboard.h"
#include "CMvCommand.h"
#include "CommitMultiStep.h"
#include "CPattern.h"
#include "CPatternImporter.h"
#include "CPatternUsersLock.h"
#include "CTimeline.h"
#include "CTrack.h"
#include "IBus.h"
#include "CUndoGroovePaneEditMultiStep.h"
#include "CUndoInsertPtrStep.h"
#include "CUndoInsertStep.h"
#include "CUndoMultiTrackEditMultiStep.h"
#include "CUndoRemovePtrStep.h"
#include "CUndoRemoveStep.h"
#include "CUndoSetPatternAttributeStep.h"
#include "IBus.h"
#include "CUndoSetPatternDurationStep.h"
#include "CUndoSetPatternNameStep.h"
#include "CUndoTrackEditMultiStep.h"
#include "CWaitCursorScope.h"
#include "FileApi.h"
#include "FolderPaths.h"
#include "IAudioTransport.h"
#include "IGroovePatternClips.h"
#include "InstrumentClassIds.h"
#include "PathHelpers.h"
#include "ProgressWindowHook.h"
#include "ResStrings.h"
#include "StepTicks.h"
#include "UndoRecord.h"

#include <algorithm>
#include <iterator>
#include <new>

namespace
{
    const int kCreatePatternHint = 0x41;
    const int kPatternEditHint = 0x1;
    const int kAttributesHint = 0x2;
    const int kStepConversionHint = 0x86;
    const int kCombineHint = 0x84;
    const int kImportHint = 0x69;
    const BYTE kDefaultGate = 240;
    const BYTE kDefaultFlam = 120;
    // The lane a pattern's editor opens on.
    const short kDefaultLane = 0;
    // "Exporting": the caption of a groove clip's export progress.
    const UINT kExportingCaptionId = 16558;

    CString Formatted(UINT nId, LPCWSTR pszArg)
    {
        CString text;
        text.Format(LoadResString(nId), pszArg);
        return text;
    }

    // Runs an edit of a pattern's events: into a compound step added to the command, or without
    // undo record when there is no command. The failure of the edit is returned (its steps are
    // then undone). Every list that plays the pattern is write-locked while the edit runs, and
    // again while its step is undone or redone, so no window plays the events half changed.
    template <typename F>
    HRESULT RecordPatternEdit(CMidiDoc* pDoc, CPattern* pPattern, CCommand* pCommand, F fnEdit)
    {
        const short nPatternId = pPattern ? pPattern->GetId() : short(-1);
        if (!pCommand)
        {
            CPatternUsersLock users(pDoc, nPatternId);
            return fnEdit(static_cast<CUndoMultiStep*>(nullptr), FALSE);
        }
        CUndoMultiStep* pMulti = new (std::nothrow) CUndoMultiTrackEditMultiStep(pDoc, nPatternId);
        if (!pMulti)
            return E_OUTOFMEMORY;
        HRESULT hr;
        {
            CPatternUsersLock users(pDoc, nPatternId);
            hr = fnEdit(pMulti, TRUE);
        }
        return CommitMultiStep(pCommand, pMulti, hr);
    }

    // Runs an edit of one pattern whose steps fnSteps records into the command it is given:
    // they become one compound step, made, undone and redone while every list that plays the
    // pattern is write-locked (RecordPatternEdit), so no window plays the pattern between two
    // of them (events already converted but the type not yet, say).
    template <typename F>
    HRESULT RecordPatternCommand(CMidiDoc* pDoc, CPattern* pPattern, CCommand* pCommand, F fnSteps)
    {
        return RecordPatternEdit(pDoc, pPattern, pCommand, [&](CUndoMultiStep* pMulti, BOOL) -> HRESULT {
            CMultiStepCommand inner(pMulti);
            return UndoRecord::Catch([&] { return fnSteps(inner.Target()); });
        });
    }

    // Records the removal of the instances with the IDs from one list of the track, as one
    // compound step added to the command (without undo record when there is none).
    template <typename TMulti, typename FRemove>
    HRESULT RecordListRemovals(CTrack* pTrack, const std::vector<LONG>& ids, CCommand* pCommand, FRemove fnRemove)
    {
        if (ids.empty())
            return S_OK;
        TMulti* pMulti = nullptr;
        if (pCommand)
        {
            pMulti = new (std::nothrow) TMulti(pTrack);
            if (!pMulti)
                return E_OUTOFMEMORY;
        }
        HRESULT hr = S_OK;
        for (LONG lId : ids)
        {
            hr = fnRemove(pTrack, lId, pMulti);
            if (FAILED(hr))
                break;
        }
        if (!pMulti)
            return hr;
        if (FAILED(hr))
        {
            pMulti->CancelAndDelete();
            return hr;
        }
        HRESULT hrAdd = pCommand->AddSubCommand(pMulti);
        if (FAILED(hrAdd))
            pMulti->CancelAndDelete();
        return hrAdd;
    }

    // Inserts the pattern into the map and the order as steps of the command; *pbTaken tells
    // whether the document (or a step) took it, even on failure.
    HRESULT InsertPatternStepsImpl(CMidiDoc* pDoc, CPattern* pPattern, CCommand* pCommand, bool* pbTaken)
    {
        *pbTaken = false;
        const short nId = pPattern->GetId();
        return UndoRecord::Catch([&] {
            UndoRecord::Record(pCommand, new (std::nothrow) CUndoInsertPtrStep<short, CPattern>(&pDoc->GetPatternMap(), nId, pPattern));
            *pbTaken = true;
            try
            {
                UndoRecord::Record(pCommand, new (std::nothrow) CUndoInsertStep<int, short>(
                                                 &pDoc->GetPatternIds(), pDoc->GetPatternCount(), nId));
            }
            catch (long)
            {
                if (!pCommand)
                {
                    // Done without record: the map gives the pattern back.
                    pDoc->GetPatternMap().Remove(nId);
                    *pbTaken = false;
                }
                throw;
            }
            return S_OK;
        });
    }
}

// ---------------------------------------------------------------------------------------------
// Shared command handling

template <typename F>
HRESULT CMidiDoc::RunPatternEdit(const CString& strLabel, int nHint, int bUpdate, int bModified, BOOL bMakeCommand,
                                 CCommand* pCommand, HRESULT hrOpenFailed, F fnSteps)
{
    CMvCommand* pOwn = nullptr;
    if (!pCommand && bMakeCommand)
    {
        HRESULT hrOpen = OpenOwnCommand(&pOwn, this, strLabel, nHint, bUpdate, bModified, hrOpenFailed);
        if (hrOpen != S_OK)
            return hrOpen;
        pCommand = pOwn;
    }
    HRESULT hr = UndoRecord::Catch([&] { return fnSteps(pCommand); });
    return CMvCommand::FinishOwn(pOwn, hr);
}

// ---------------------------------------------------------------------------------------------
// Create, duplicate, delete

HRESULT CMidiDoc::InsertPatternSteps(CPattern* pPattern, CCommand* pCommand)
{
    if (!pPattern)
        return E_INVALIDARG;
    bool bTaken = false;
    return InsertPatternStepsImpl(this, pPattern, pCommand, &bTaken);
}

HRESULT CMidiDoc::InsertPattern(CPattern* pPattern, BOOL bMakeCommand, CCommand* pCommand)
{
    if (!pPattern)
        return E_INVALIDARG;
    CMvCommand* pOwn = nullptr;
    if (!pCommand && bMakeCommand)
    {
        HRESULT hrOpen = CMvCommand::Open(&pOwn, this, Formatted(16404, pPattern->GetName()), kCreatePatternHint);
        if (FAILED(hrOpen) && hrOpen != E_OUTOFMEMORY)
            return E_FAIL;
        if (!pOwn)
        {
            CPattern::Destroy(pPattern);
            return E_OUTOFMEMORY;
        }
        pCommand = pOwn;
    }
    bool bTaken = false;
    HRESULT hr = InsertPatternStepsImpl(this, pPattern, pCommand, &bTaken);
    if (FAILED(hr) && !bTaken)
        CPattern::Destroy(pPattern);
    return CMvCommand::FinishOwn(pOwn, hr);
}

HRESULT CMidiDoc::CreatePattern(short nId, BOOL bMakeCommand, CCommand* pCommand, CPattern** ppPattern, LONG lType)
{
    if (ppPattern)
        *ppPattern = nullptr;
    if (nId < 0 || m_patternMap.count(nId))
        return E_INVALIDARG;
    CPattern* pPattern = nullptr;
    HRESULT hr = CPattern::Create(nId, lType, &pPattern);
    if (FAILED(hr))
        return hr;
    hr = InsertPattern(pPattern, bMakeCommand, pCommand);
    if (SUCCEEDED(hr) && ppPattern)
        *ppPattern = pPattern;
    return hr;
}

HRESULT CMidiDoc::CreatePatternInCommand(short nId, CCommand* pCommand, CPattern** ppPattern, LONG lType)
{
    if (ppPattern)
        *ppPattern = nullptr;
    if (nId < 0 || m_patternMap.count(nId))
        return E_INVALIDARG;
    CPattern* pPattern = nullptr;
    HRESULT hr = CPattern::Create(nId, lType, &pPattern);
    if (FAILED(hr))
        return hr;
    return InsertNewPattern(pPattern, S_OK, pCommand, ppPattern);
}

CString CMidiDoc::MakeCopyName(const CString& strName)
{
    auto inUse = [&](const CString& candidate) {
        for (auto& [id, pPattern] : m_patternMap)
        {
            if (pPattern && pPattern->GetName() == candidate)
                return true;
        }
        return false;
    };
    CString name;
    name.Format(LoadResString(16644), static_cast<LPCWSTR>(strName));
    for (int n = 2; inUse(name) && n < 0x7FFFFFFF; ++n)
        name.Format(LoadResString(16645), n, static_cast<LPCWSTR>(strName));
    return name;
}

HRESULT CMidiDoc::DuplicatePattern(short nSourceId, short nNewId, CCommand* pCommand)
{
    CPattern* pSource = nullptr;
    if (nNewId < 0 || m_patternMap.count(nNewId) || FAILED(GetPattern(nSourceId, &pSource)) || !pSource)
        return E_INVALIDARG;
    CPattern* pCopy = nullptr;
    HRESULT hr = CPattern::Create(nNewId, pSource->GetType(), &pCopy);
    if (FAILED(hr))
        return hr;
    hr = pCopy->CopyFrom(pSource);
    if (FAILED(hr))
    {
        CPattern::Destroy(pCopy);
        return hr;
    }
    pCopy->SetName(MakeCopyName(pSource->GetName()));
    bool bTaken = false;
    hr = InsertPatternStepsImpl(this, pCopy, pCommand, &bTaken);
    if (FAILED(hr) && !bTaken)
        CPattern::Destroy(pCopy);
    return hr;
}

HRESULT CMidiDoc::DuplicatePatternCommand(short nSourceId, short nNewId, BOOL bMakeCommand, CCommand* pCommand)
{
    CPattern* pSource = nullptr;
    if (nNewId < 0 || m_patternMap.count(nNewId) || FAILED(GetPattern(nSourceId, &pSource)) || !pSource)
        return E_INVALIDARG;
    return RunPatternEdit(Formatted(16592, pSource->GetName()), kPatternEditHint, 0, 0, bMakeCommand, pCommand, E_FAIL,
                          [&](CCommand* pTarget) { return DuplicatePattern(nSourceId, nNewId, pTarget); });
}

HRESULT CMidiDoc::RecordPatternRemoval(short nId, CCommand* pCommand)
{
    return UndoRecord::Catch([&] {
        const int nPos = static_cast<int>(std::find(m_patternIds.begin(), m_patternIds.end(), nId) - m_patternIds.begin());
        UndoRecord::Record(pCommand, new (std::nothrow) CUndoRemovePtrStep<short, CPattern>(&m_patternMap, nId));
        if (nPos < GetPatternCount())
            UndoRecord::Record(pCommand, new (std::nothrow) CUndoRemoveStep<int, short>(&m_patternIds, nPos));
        return S_OK;
    });
}

HRESULT CMidiDoc::DeletePattern(short nId, BOOL bMakeCommand, CCommand* pCommand)
{
    CPattern* pPattern = nullptr;
    if (FAILED(GetPattern(nId, &pPattern)) || !pPattern)
        return E_INVALIDARG;
    return RunPatternEdit(Formatted(16405, pPattern->GetName()), kPatternEditHint, 0, 0, bMakeCommand, pCommand, E_FAIL,
                          [&](CCommand* pTarget) -> HRESULT {
                              // Every instance of the pattern leaves its timeline or groove pane:
                              // one compound step per list, all made while every list that plays
                              // the pattern is write-locked.
                              CPatternUsersLock users(this, nId);
                              for (auto& [id, pTrack] : m_trackMap)
                              {
                                  if (!pTrack)
                                      continue;
                                  std::vector<short> patterns;
                                  std::vector<LONG> instances;
                                  if (pTrack->ListInstances(&patterns, &instances) != S_OK)
                                      continue;
                                  std::vector<LONG> timelineIds;
                                  std::vector<LONG> cellIds;
                                  for (size_t i = 0; i < instances.size(); ++i)
                                  {
                                      if (patterns[i] == nId)
                                          (pTrack->FindPatternInstance(instances[i]) ? timelineIds : cellIds).push_back(instances[i]);
                                  }
                                  HRESULT hr = RecordListRemovals<CUndoTrackEditMultiStep>(
                                      pTrack, timelineIds, pTarget, [](CTrack* pList, LONG lId, CUndoTrackEditMultiStep* pMulti) {
                                          return pList->RemovePatternInstanceStep(lId, pMulti);
                                      });
                                  if (SUCCEEDED(hr))
                                      hr = RecordListRemovals<CUndoGroovePaneEditMultiStep>(
                                          pTrack, cellIds, pTarget, [](CTrack* pList, LONG lId, CUndoGroovePaneEditMultiStep* pMulti) {
                                              return pList->RemoveGrooveInstanceStep(lId, pMulti);
                                          });
                                  if (FAILED(hr))
                                      return hr;
                              }
                              if (GetActivePatternId() == nId)
                              {
                                  HRESULT hr = SetActivePattern(-1, pTarget);
                                  if (FAILED(hr))
                                      return hr;
                              }
                              return RecordPatternRemoval(nId, pTarget);
                          });
}

HRESULT CMidiDoc::DeleteUnusedPatterns(BOOL bMakeCommand, CCommand* pCommand)
{
    std::set<short> inUse;
    std::set<short> notInUse;
    HRESULT hr = CollectUnusedPatterns(&inUse, &notInUse);
    if (FAILED(hr))
        return hr;
    if (notInUse.empty())
        return S_FALSE;
    return RunPatternEdit(CString(LoadResString(16477)), kCreatePatternHint, 1, 1, bMakeCommand, pCommand, E_FAIL,
                          [&](CCommand* pTarget) -> HRESULT {
                              for (short nId : notInUse)
                              {
                                  HRESULT hrDelete = DeletePattern(nId, FALSE, pTarget);
                                  if (FAILED(hrDelete))
                                      return hrDelete;
                              }
                              if (m_pClipboard)
                                  return m_pClipboard->Clear();
                              return S_OK;
                          });
}

// ---------------------------------------------------------------------------------------------
// Attributes

HRESULT CMidiDoc::SetPatternAttributes(short nId, const CString* pName, const LONG* plDuration, const LONG* plType,
                                       const LONG* plSwing, const LONG* plEditMarker, const LONG* plStepMult,
                                       const LONG* plStepMod, const BYTE* pbStepGate, const BYTE* pbStepFlam,
                                       CCommand* pCommand)
{
    CPattern* pPattern = nullptr;
    if (nId == -1 || FAILED(GetPattern(nId, &pPattern)) || !pPattern)
        return E_INVALIDARG;
    const int nGiven = (pName != nullptr) + (plDuration != nullptr) + (plType != nullptr) + (plSwing != nullptr) +
                       (plEditMarker != nullptr) + (plStepMult != nullptr) + (plStepMod != nullptr) +
                       (pbStepGate != nullptr) + (pbStepFlam != nullptr);
    if (nGiven == 0)
        return E_INVALIDARG;
    // Values the pattern refuses are refused before anything is recorded.
    if ((plDuration && *plDuration < 1) || (plType && (*plType < PATTERN_MIDI || *plType > PATTERN_AUDIO)) ||
        (plSwing && (*plSwing < CPattern::kMinSwing || *plSwing > CPattern::kMaxSwing)) ||
        (plStepMult && (*plStepMult < CPattern::kMinStepMult || *plStepMult > CPattern::kMaxStepMult)) ||
        (plStepMod && (*plStepMod < 0 || *plStepMod > 2)))
        return E_INVALIDARG;
    CString label;
    if (nGiven > 1)
        label = LoadResString(16452);
    else if (pName)
        label = Formatted(16450, *pName);
    else if (plDuration)
        label = LoadResString(16451);
    else if (plType)
        label = LoadResString(132);
    else if (plSwing)
        label = LoadResString(*plSwing != 0 ? 16681 : 16682);
    else if (plEditMarker)
        label = LoadResString(16746);
    else if (plStepMult)
        label = LoadResString(33003);
    else if (plStepMod)
        label = LoadResString(33004);
    else if (pbStepGate)
        label = LoadResString(33005);
    else
        label = LoadResString(33006);
    return RunPatternEdit(label, kAttributesHint, 1, 1, TRUE, pCommand, S_FALSE, [&](CCommand* pCmd) {
        return RecordPatternCommand(this, pPattern, pCmd, [&](CCommand* pTarget) {
            CPatternMap* pMap = &m_patternMap;
            if (pName)
                UndoRecord::Record(pTarget, new (std::nothrow) CUndoSetPatternNameStep(pMap, nId, *pName));
            if (plDuration)
                UndoRecord::Record(pTarget, new (std::nothrow) CUndoSetPatternDurationStep(pMap, nId, *plDuration));
            if (plType)
                UndoRecord::Record(pTarget, new (std::nothrow) CUndoSetPatternTypeStep(pMap, nId, *plType));
            if (plSwing)
                UndoRecord::Record(pTarget, new (std::nothrow) CUndoSetPatternSwingStep(pMap, nId, *plSwing));
            if (plEditMarker)
                UndoRecord::Record(pTarget, new (std::nothrow) CUndoSetPatternEditMarkerStep(pMap, nId, *plEditMarker));
            if (plStepMult)
                UndoRecord::Record(pTarget, new (std::nothrow) CUndoSetPatternSSMultStep(pMap, nId, *plStepMult));
            if (plStepMod)
                UndoRecord::Record(pTarget, new (std::nothrow) CUndoSetPatternSSModStep(pMap, nId, *plStepMod));
            if (pbStepGate)
                UndoRecord::Record(pTarget, new (std::nothrow) CUndoSetPatternSSGateStep(pMap, nId, *pbStepGate));
            if (pbStepFlam)
                UndoRecord::Record(pTarget, new (std::nothrow) CUndoSetPatternSSFlamStep(pMap, nId, *pbStepFlam));
            return S_OK;
        });
    });
}

HRESULT CMidiDoc::SetGroovePatternAttributes(short nId, const LONG* plBeats, const LONG* plDivisions,
                                             const LONG* plTransient, BOOL bResetTransients, CCommand* pCommand)
{
    CPattern* pPattern = nullptr;
    const int nGiven = (plBeats != nullptr) + (plDivisions != nullptr) + (plTransient != nullptr) + (bResetTransients ? 1 : 0);
    if (nId == -1 || nGiven == 0 || FAILED(GetPattern(nId, &pPattern)))
        return E_INVALIDARG;
    if (!pPattern)
        return E_UNEXPECTED;
    UINT nLabel = 17001;
    if (nGiven == 1)
        nLabel = plBeats ? 17006 : plDivisions ? 17007 : plTransient ? 17008 : 17010;
    return RunPatternEdit(CString(LoadResString(nLabel)), kAttributesHint, 1, 1, TRUE, pCommand, S_FALSE,
                          [&](CCommand* pTarget) -> HRESULT {
                              CUndoMultiTrackEditMultiStep* pMulti = new (std::nothrow) CUndoMultiTrackEditMultiStep(this, nId);
                              if (!pMulti)
                                  return E_OUTOFMEMORY;
                              HRESULT hr;
                              {
                                  CPatternUsersLock lock(this, nId);
                                  hr = UndoRecord::Catch([&] {
                                      CPatternMap* pMap = &m_patternMap;
                                      auto slices = [&]() {
                                          HRESULT hrSync = pPattern->SyncGrooveClipSlices(pMulti);
                                          if (FAILED(hrSync))
                                              throw static_cast<long>(hrSync);
                                      };
                                      if (plBeats)
                                      {
                                          UndoRecord::Record(pMulti, new (std::nothrow) CUndoSetPatternGrooveBeats(pMap, nId, *plBeats));
                                          slices();
                                      }
                                      if (plDivisions)
                                      {
                                          UndoRecord::Record(pMulti, new (std::nothrow) CUndoSetPatternGrooveDivisions(pMap, nId, *plDivisions));
                                          slices();
                                      }
                                      if (plTransient)
                                      {
                                          UndoRecord::Record(pMulti, new (std::nothrow) CUndoSetPatternGrooveTransient(pMap, nId, *plTransient));
                                          slices();
                                      }
                                      if (bResetTransients)
                                      {
                                          HRESULT hrEdit = pPattern->SyncGrooveClipEdit(pMulti);
                                          if (FAILED(hrEdit))
                                              return hrEdit;
                                      }
                                      return S_OK;
                                  });
                              }
                              if (FAILED(hr))
                              {
                                  pMulti->CancelAndDelete();
                                  return hr;
                              }
                              if (!pTarget)
                              {
                                  delete pMulti;
                                  return hr;
                              }
                              HRESULT hrAdd = pTarget->AddSubCommand(pMulti);
                              if (FAILED(hrAdd))
                                  pMulti->CancelAndDelete();
                              return FAILED(hrAdd) ? hrAdd : hr;
                          });
}

// ---------------------------------------------------------------------------------------------
// Step patterns

HRESULT CMidiDoc::AddPatternEventSteps(CPattern* pPattern, CCommand* pCommand, const std::vector<CNivoEvent>& events,
                                       BOOL bClearFirst)
{
    return RecordPatternEdit(this, pPattern, pCommand, [&](CUndoMultiStep* pMulti, BOOL bUndo) -> HRESULT {
        if (bClearFirst)
        {
            HRESULT hr = pPattern->Clear(bUndo, pMulti);
            if (FAILED(hr))
                return hr;
        }
        for (const CNivoEvent& e : events)
        {
            HRESULT hr = pPattern->InsertEvent(e, bUndo, pMulti, FALSE, nullptr);
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    });
}

HRESULT CMidiDoc::NormalizePatterns(short nId, CCommand* pCommand)
{
    CPattern* pPattern = nullptr;
    if (FAILED(GetPattern(nId, &pPattern)) || !pPattern || pPattern->GetType() != PATTERN_STEP)
        return E_INVALIDARG;
    const LONG lMult = pPattern->GetStepMult();
    const LONG lMod = pPattern->GetStepMod();
    auto scale = [&](LONG t) { return StepTicks::Compute(t, lMult, lMod); };
    // The events at track time, notes with their gates and flams made explicit.
    std::vector<CNivoEvent> events;
    try
    {
        const BYTE bFlam = std::min<BYTE>(pPattern->GetStepFlam(), 239);
        for (const CNivoEvent& source : *pPattern)
        {
            CNivoEvent e(source);
            e.SetTime(scale(e.GetTime()));
            if (e.IsNote())
            {
                LONG g = pPattern->GetStepGate();
                if (g > 240)
                    g = e.note.bGate;
                else if (e.note.bGate > 240)
                    g = 241;
                const LONG lRest = scale(static_cast<LONG>(e.note.dwDuration) - 240);
                e.note.dwDuration = static_cast<DWORD>(std::max<LONG>(1, scale(g)) + (lRest > 0 ? lRest : 0));
            }
            const bool bFlammed = e.IsNote() && e.note.bFlam != 0 && bFlam > 0;
            if (e.IsNote())
            {
                e.note.bGate = kDefaultGate;
                e.note.bFlam = 0;
            }
            events.push_back(e);
            if (bFlammed)
            {
                CNivoEvent second(e);
                second.SetTime(e.GetTime() + scale(bFlam));
                events.push_back(second);
            }
        }
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    return RunPatternEdit(Formatted(126, pPattern->GetName()), kStepConversionHint, 1, 1, TRUE, pCommand, E_FAIL,
                          [&](CCommand* pCmd) {
                              return RecordPatternCommand(this, pPattern, pCmd, [&](CCommand* pTarget) -> HRESULT {
                                  // The events replaced.
                                  HRESULT hr = AddPatternEventSteps(pPattern, pTarget, events, TRUE);
                                  if (FAILED(hr))
                                      return hr;
                                  // The pattern becomes a MIDI pattern.
                                  const LONG lDuration = std::max<LONG>(1, scale(pPattern->GetDuration()));
                                  const LONG lType = PATTERN_MIDI;
                                  const LONG lSwing =
                                      pPattern->GetSwing() == 0 ? 0 : std::clamp<LONG>(10 - lMult, 1, 3);
                                  const LONG lMarker = scale(pPattern->GetEditMarker());
                                  const LONG lNewMult = CPattern::kDefaultStepMult;
                                  const LONG lNewMod = 0;
                                  return SetPatternAttributes(nId, nullptr, &lDuration, &lType, &lSwing, &lMarker, &lNewMult,
                                                              &lNewMod, &kDefaultGate, &kDefaultFlam, pTarget);
                              });
                          });
}

HRESULT CMidiDoc::MakePatternsStepBased(short nId, LONG lStepMult, LONG lStepMod, CCommand* pCommand)
{
    CPattern* pPattern = nullptr;
    if (FAILED(GetPattern(nId, &pPattern)) || !pPattern || pPattern->GetType() == PATTERN_STEP)
        return E_INVALIDARG;
    if (lStepMult < CPattern::kMinStepMult || lStepMult > CPattern::kMaxStepMult || lStepMod < 0 || lStepMod > 2)
        return E_INVALIDARG;
    auto toStep = [&](LONG t) { return StepTicks::RoundToStep(StepTicks::Inverse(t, lStepMult, lStepMod)); };
    std::vector<CNivoEvent> events;
    try
    {
        for (const CNivoEvent& source : *pPattern)
        {
            CNivoEvent e(source);
            if (e.IsNote())
            {
                e.note.bFlam = 0;
                e.note.bGate = kDefaultGate;
                e.note.dwDuration = static_cast<DWORD>(std::max<LONG>(240, toStep(static_cast<LONG>(e.note.dwDuration))));
            }
            e.SetTime(toStep(e.GetTime()));
            events.push_back(e);
        }
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    return RunPatternEdit(Formatted(135, pPattern->GetName()), kStepConversionHint, 1, 1, TRUE, pCommand, E_FAIL,
                          [&](CCommand* pCmd) -> HRESULT {
                              return RecordPatternCommand(this, pPattern, pCmd, [&](CCommand* pTarget) -> HRESULT {
                                  // The step settings first (a pattern shorter than half a step
                                  // keeps one step).
                                  const LONG lDuration = std::max<LONG>(240, toStep(pPattern->GetDuration()));
                                  const LONG lType = PATTERN_STEP;
                                  const LONG lSwing = pPattern->GetSwing() != 0 ? 2 : 0;
                                  const LONG lMarker = toStep(pPattern->GetEditMarker());
                                  HRESULT hr = SetPatternAttributes(nId, nullptr, &lDuration, &lType, &lSwing, &lMarker,
                                                                    &lStepMult, &lStepMod, &kDefaultGate, &kDefaultFlam, pTarget);
                                  if (FAILED(hr))
                                      return hr;
                                  // The events at step times, from the last to the first, each
                                  // replacing the notes it covers.
                                  return RecordPatternEdit(this, pPattern, pTarget, [&](CUndoMultiStep* pMulti, BOOL bUndo) -> HRESULT {
                                      HRESULT hrEdit = pPattern->Clear(bUndo, pMulti);
                                      for (auto it = events.rbegin(); SUCCEEDED(hrEdit) && it != events.rend(); ++it)
                                      {
                                          hrEdit = pPattern->DeleteCoveredEvents(*it, bUndo, pMulti);
                                          if (SUCCEEDED(hrEdit))
                                              hrEdit = pPattern->InsertEvent(*it, bUndo, pMulti, FALSE, nullptr);
                                      }
                                      return hrEdit;
                                  });
                              });
                          });
}

// ---------------------------------------------------------------------------------------------
// Combine, append, split

BOOL CMidiDoc::IsMidiPatternWithEvents(CPattern* pPattern)
{
    return pPattern && pPattern->GetEventCount() > 0 && pPattern->GetType() != PATTERN_GROOVE;
}

BOOL CMidiDoc::AnyMidiPatternWithEvents(const std::vector<short>& ids)
{
    for (short nId : ids)
    {
        CPattern* pPattern = nullptr;
        if (FAILED(GetPattern(nId, &pPattern)))
            return FALSE;
        if (IsMidiPatternWithEvents(pPattern))
            return TRUE;
    }
    return FALSE;
}

HRESULT CMidiDoc::CombinePatterns(const std::vector<short>& sources, short nTargetId, BOOL bAppend, CCommand* pCommand)
{
    CPattern* pTarget = nullptr;
    if (FAILED(GetPattern(nTargetId, &pTarget)))
        return E_INVALIDARG;
    std::vector<CPattern*> kept;
    LONG lLongest = 0;
    for (short nId : sources)
    {
        CPattern* pSource = nullptr;
        if (FAILED(GetPattern(nId, &pSource)))
            return E_INVALIDARG;
        if (!pSource)
            return E_UNEXPECTED;
        if (IsMidiPatternWithEvents(pSource))
        {
            try
            {
                kept.push_back(pSource);
            }
            catch (...)
            {
                return E_OUTOFMEMORY;
            }
            lLongest = std::max(lLongest, pSource->GetDuration());
        }
    }
    if (kept.empty() || !pTarget)
        return E_INVALIDARG;
    CString label;
    if (sources.size() > 1)
        label.Format(LoadResString(bAppend ? 102 : 101), static_cast<LPCWSTR>(pTarget->GetName()));
    else
        label.Format(LoadResString(bAppend ? 16745 : 16744), static_cast<LPCWSTR>(kept[0]->GetName()),
                     static_cast<LPCWSTR>(pTarget->GetName()));
    const long long llOffset = bAppend ? pTarget->GetDuration() : pTarget->GetEditMarker();
    const long long llNew = bAppend ? static_cast<long long>(pTarget->GetDuration()) + lLongest
                                    : std::max<long long>(pTarget->GetDuration(), llOffset + lLongest);
    const LONG lNewDuration = StepTicks::Clamp32(llNew);
    return RunPatternEdit(label, kCombineHint, 1, 1, TRUE, pCommand, E_FAIL, [&](CCommand* pOuter) -> HRESULT {
        return RecordPatternCommand(this, pTarget, pOuter, [&](CCommand* pCmd) -> HRESULT {
            HRESULT hr = RecordPatternEdit(this, pTarget, pCmd, [&](CUndoMultiStep* pMulti, BOOL bUndo) -> HRESULT {
                for (CPattern* pSource : kept)
                {
                    std::vector<CNivoEvent> copies(pSource->begin(), pSource->end());
                    for (CNivoEvent& e : copies)
                    {
                        e.SetTime(StepTicks::Clamp32(e.GetTime() + llOffset));
                        HRESULT hrInsert = pTarget->InsertEvent(e, bUndo, pMulti, FALSE, nullptr);
                        if (FAILED(hrInsert))
                            return hrInsert;
                    }
                }
                return S_OK;
            });
            if (FAILED(hr))
                return hr;
            return SetPatternAttributes(nTargetId, nullptr, &lNewDuration, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, pCmd);
        });
    });
}

HRESULT CMidiDoc::SplitPattern(CPattern* pSource, LONG lFrom, LONG lTo, LONG lNewDuration)
{
    if (!pSource || lFrom < 0 || lFrom >= lTo)
        return E_INVALIDARG;
    return RunPatternEdit(Formatted(16822, pSource->GetName()), kCreatePatternHint, 1, 1, TRUE, nullptr, S_FALSE,
                          [&](CCommand* pCmd) -> HRESULT {
                              CPattern* pNew = nullptr;
                              HRESULT hr = CreatePatternInCommand(CPattern::GetNextFreeId(), pCmd, &pNew, pSource->GetType());
                              if (FAILED(hr))
                                  return hr;
                              std::vector<CNivoEvent> events;
                              for (const CNivoEvent& e : *pSource)
                              {
                                  if (e.GetTime() >= lFrom && e.GetTime() < lTo)
                                  {
                                      events.push_back(e);
                                      events.back().SetTime(e.GetTime() - lFrom);
                                  }
                              }
                              if (events.empty() || lNewDuration < 1)
                                  return E_FAIL;
                              hr = AddPatternEventSteps(pNew, pCmd, events, FALSE);
                              if (FAILED(hr))
                                  return hr;
                              const CString name = Formatted(16823, pSource->GetName());
                              hr = SetPatternAttributes(pNew->GetId(), &name, &lNewDuration, nullptr, nullptr, nullptr,
                                                        nullptr, nullptr, nullptr, nullptr, pCmd);
                              if (SUCCEEDED(hr))
                                  hr = SetActivePatternInstance(-1, pCmd);
                              if (SUCCEEDED(hr))
                                  hr = SetActivePattern(pNew->GetId(), pCmd);
                              return hr;
                          });
}

// ---------------------------------------------------------------------------------------------
// Import

HRESULT CMidiDoc::ImportPatternFile(CCommand* pCommand, LPCWSTR pszPath, CPattern** ppFirst, LONG lOption1, LONG lOption2)
{
    if (ppFirst)
        *ppFirst = nullptr;
    CWaitCursorScope wait;
    std::vector<CPattern*> patterns;
    HRESULT hr = CPatternImporter::ImportFile(pszPath, &patterns, pCommand, lOption1 != 0, lOption2 != 0);
    if (FAILED(hr))
        return hr;
    for (size_t i = 0; i < patterns.size(); ++i)
    {
        HRESULT hrInsert = InsertPattern(patterns[i], FALSE, pCommand);
        if (FAILED(hrInsert))
        {
            for (size_t j = i + 1; j < patterns.size(); ++j)
                CPattern::Destroy(patterns[j]);
            return hrInsert;
        }
        if (i == 0 && ppFirst)
            *ppFirst = patterns[i];
    }
    return hr;
}

HRESULT CMidiDoc::ImportSharedPattern(CCommand* pCommand, LPCWSTR pszName, LPCWSTR pszFolder, CPattern** ppPattern)
{
    CString path;
    path.Format(u"%s\\%s%s", pszFolder ? pszFolder : u"", pszName ? pszName : u"", LoadResString(16594));
    return ImportPatternFile(pCommand, path, ppPattern, 0, 0);
}

HRESULT CMidiDoc::ImportFileIntoProject(LPCWSTR pszPath, LONG lOption)
{
    CString name(pszPath ? pszPath : u"");
    const int nSlash = std::max(name.ReverseFind(u'\\'), name.ReverseFind(u'/'));
    name = name.Mid(nSlash + 1);
    const int nDot = name.ReverseFind(u'.');
    if (nDot >= 0)
        name = name.Left(nDot);
    return RunPatternEdit(Formatted(16595, name), kImportHint, 1, 1, TRUE, nullptr, E_FAIL, [&](CCommand* pCmd) -> HRESULT {
        CPattern* pPattern = nullptr;
        HRESULT hr = ImportPatternFile(pCmd, pszPath, &pPattern, lOption, 0);
        if (FAILED(hr))
            return hr;
        if (!pPattern)
            return E_UNEXPECTED;
        // The target: the active track when it has no instrument and is not frozen, else a new
        // track without instrument at the end.
        CTrack* pTrack = nullptr;
        if (!(SUCCEEDED(GetTrack(GetActiveContainerId(), &pTrack)) && pTrack && pTrack->HasNullSynth() && !pTrack->IsFrozen()))
        {
            pTrack = nullptr;
            const short nId = NextTrackId();
            if (nId == -1)
                return E_UNEXPECTED;
            hr = CTrack::CreateWithInstrument(this, nId, &CLSID_NullSynth, LoadResString(177), &pTrack);
            if (FAILED(hr))
                return hr;
            if (!pTrack)
                return E_OUTOFMEMORY;
            pTrack->SetName(LoadResString(177));
            hr = AddTrack(pTrack, pCmd);
            if (FAILED(hr))
                return hr;
        }
        const LONG lTick = GetAudioTransport()->GetPlayPosition(FALSE);
        CPatternInstance instance(pPattern);
        if (pPattern->GetType() == PATTERN_GROOVE)
        {
            hr = instance.SetEnd(StepTicks::Clamp32(static_cast<long long>(lTick) + pPattern->GetDuration()));
            if (SUCCEEDED(hr))
                hr = instance.SetStart(lTick);
        }
        else if (pPattern->GetType() == PATTERN_AUDIO)
            hr = instance.MoveTo(lTick);
        else
            return E_UNEXPECTED;
        if (FAILED(hr))
            return hr;
        hr = pTrack->AddPatternInstance(instance, FALSE, pCmd);
        if (SUCCEEDED(hr))
            hr = SetActivePatternInstance(static_cast<LONG>(instance.GetInstanceId()), pCmd);
        return hr;
    });
}

BOOL CMidiDoc::IsArrangementEmpty()
{
    for (auto& [id, pTrack] : m_trackMap)
    {
        if (pTrack && pTrack->GetTimeline() && !pTrack->GetTimeline()->empty())
            return FALSE;
    }
    return TRUE;
}

HRESULT CMidiDoc::ImportSmf(LPCWSTR pszPath, BOOL bIntoActiveTrack, BOOL bAtTransportPosition)
{
    CWaitCursorScope wait;
    CPatternImporter::SmfOptions options;
    if (IsArrangementEmpty())
    {
        HRESULT hr = m_songTempo.Reset();
        if (FAILED(hr))
            return hr;
        options.bEmptyProject = TRUE;
    }
    if (bIntoActiveTrack)
    {
        const int nPos = IndexOfTrack(GetActiveContainerId());
        options.lTrackPosition = nPos >= 0 ? nPos : GetTrackCount();
    }
    if (bAtTransportPosition)
        options.lStartTick = GetAudioTransport()->GetCurrentTick();
    return CPatternImporter::ReadSmf(this, pszPath, options);
}

HRESULT CMidiDoc::LoadGroovePatternClip(CPattern* pPattern, LPCWSTR pszPath, void** ppClip)
{
    if (ppClip)
        *ppClip = nullptr;
    if (!pPattern)
        return E_POINTER;
    IGroovePatternClips* pClips = GetGroovePatternClips();
    if (!pClips)
        return E_UNEXPECTED;
    CWaitCursorScope wait;
    // Without the engine's graph the clip keeps the file's rate; the topology rebuild brings it
    // to the engine's format later.
    WAVEFORMATEX wfx{};
    const WAVEFORMATEX* pFormat = SUCCEEDED(GetEngineWaveFormat(&wfx)) ? &wfx : nullptr;
    LONG lTicks = 0;
    CGrooveClip* pClip = nullptr;
    HRESULT hr = pClips->LoadClipFile(pPattern->GetId(), pszPath, pFormat, &lTicks, &pClip);
    if (FAILED(hr))
        return hr;
    pPattern->SetFileName(pszPath);
    pPattern->SetDuration(lTicks);
    if (ppClip)
        *ppClip = pClip;
    return S_OK;
}

HRESULT CMidiDoc::ExportGrooveClipWave(CPattern* pPattern, LPCWSTR pszPath, BOOL bAcid, BOOL bProgress)
{
    if (!pPattern)
        return E_UNEXPECTED;
    IGroovePatternClips* pClips = GetGroovePatternClips();
    if (!pClips)
        return E_FAIL;
    CWaitCursorScope wait;
    // A clip longer than ten seconds shows its progress, with Cancel, when the caller asks.
    const short nId = pPattern->GetId();
    IAudioFileProgress* pProgress = nullptr;
    LONG lFrames = 0;
    LONG lRate = 0;
    if (bProgress && pClips->GetSetting(nId, IGroovePatternClips::SETTING_FRAMES, &lFrames) &&
        pClips->GetSetting(nId, IGroovePatternClips::SETTING_SAMPLE_RATE, &lRate) && lRate > 0 &&
        static_cast<LONGLONG>(lFrames) > 10LL * lRate)
    {
        pProgress = GetProgressWindowHook().pfnCreateProgress();
        if (pProgress)
        {
            CString strCaption = LoadResString(kExportingCaptionId);
            if (strCaption.IsEmpty())
                strCaption = u"Exporting";
            pProgress->SetCaption(strCaption);
            pProgress->SetText(pPattern->GetName());
            pProgress->SetRange(0, 100);
        }
    }
    const HRESULT hr = pClips->ExportClipWave(nId, pszPath, GetProjectBitDepth(), bAcid, pProgress);
    if (pProgress)
        pProgress->Destroy();
    return hr;
}

HRESULT CMidiDoc::MakeGroovePatternFromAudioInstance(CPatternInstance* pInstance, CCommand* pCommand, CPattern** ppOut)
{
    if (ppOut)
        *ppOut = nullptr;
    if (!pCommand || !pInstance || pInstance->GetPatternType() != PATTERN_AUDIO)
        return E_INVALIDARG;
    CPattern* pPattern = nullptr;
    HRESULT hr = CreateConvertedPattern(pInstance->GetPattern(), PATTERN_GROOVE, &pPattern);
    if (FAILED(hr))
        return hr;
    pPattern->SetName(Formatted(16920, pInstance->GetDisplayName()));
    hr = BuildGrooveClipFromAudioInstance(pInstance, pPattern);
    return InsertNewPattern(pPattern, hr, pCommand, ppOut);
}

HRESULT CMidiDoc::BuildGrooveClipFromAudioInstance(CPatternInstance* pInstance, CPattern* pPattern)
{
    if (!pInstance || !pPattern)
        return E_POINTER;
    CPattern* pSource = pInstance->GetPattern();
    if (!pSource || !pSource->GetAudioEvent())
        return E_FAIL;
    IGroovePatternClips* pClips = GetGroovePatternClips();
    if (!pClips)
        return E_UNEXPECTED;
    // The frames the instance plays: from its start, where its audio's loop began, for its
    // length in samples.
    LONGLONG llStart = 0;
    LONGLONG llEnd = 0;
    HRESULT hr = pInstance->GetAudioSampleRange(&llStart, &llEnd);
    if (FAILED(hr))
        return hr;
    const LONGLONG llFirst = std::max<LONGLONG>(0, llStart - pInstance->GetLoopStartSample());
    WAVEFORMATEX wfx{};
    hr = GetEngineWaveFormat(&wfx);
    if (FAILED(hr))
        return hr;
    CWaitCursorScope wait;
    const LONG lBpm = m_liveTempo.TempoAtTick(pInstance->GetStart()) / 100;
    LONG lTicks = 0;
    CString path;
    hr = pClips->BuildClipFromAudio(pPattern->GetId(), pInstance->GetDisplayName(), pSource->GetAudioEvent(), llFirst,
                                    pInstance->GetSampleLength(), &wfx, lBpm, &lTicks, &path);
    if (FAILED(hr))
        return hr;
    pPattern->SetFileName(path);
    pPattern->SetDuration(lTicks);
    return S_OK;
}

HRESULT CMidiDoc::GetEngineWaveFormat(WAVEFORMATEX* pFormat)
{
    if (!pFormat)
        return E_POINTER;
    CDxFilterGraph* pGraph = GetAudioTransport()->GetFilterGraph();
    if (!pGraph)
        return E_UNEXPECTED;
    *pFormat = WAVEFORMATEX{};
    pFormat->wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    pFormat->nChannels = 2;
    pFormat->nSamplesPerSec = pGraph->GetSampleRate();
    pFormat->nBlockAlign = 8;
    pFormat->nAvgBytesPerSec = pFormat->nSamplesPerSec * 8;
    pFormat->wBitsPerSample = 32;
    pFormat->cbSize = 0;
    return S_OK;
}

HRESULT CMidiDoc::MakeAudioPatternFromGrooveInstance(CPatternInstanceBase* pInstance, CCommand* pCommand, CPattern** ppOut)
{
    if (ppOut)
        *ppOut = nullptr;
    if (!pCommand || !pInstance || pInstance->GetPatternType() != PATTERN_GROOVE)
        return E_INVALIDARG;
    CPattern* pSource = pInstance->GetPattern();
    if (!pSource)
        return E_UNEXPECTED;
    CPattern* pPattern = nullptr;
    HRESULT hr = CreateConvertedPattern(pSource, PATTERN_AUDIO, &pPattern);
    if (FAILED(hr))
        return hr;
    CString name = pSource->GetName();
    const CString suffix = LoadResString(16919);
    if (name.GetLength() >= suffix.GetLength() && name.Right(suffix.GetLength()) == suffix)
        name = name.Left(name.GetLength() - suffix.GetLength());
    pPattern->SetName(name);
    // The clip written as a new wave file of the project, which the pattern takes as its audio.
    WCHAR szPath[1024] = {};
    hr = MakeAudioFilePath(name, szPath, static_cast<int>(std::size(szPath)));
    BOOL bWritten = FALSE;
    if (SUCCEEDED(hr))
    {
        hr = ExportGrooveClipWave(pSource, szPath, FALSE, FALSE);
        bWritten = SUCCEEDED(hr);
    }
    if (SUCCEEDED(hr))
        hr = pPattern->LoadAudioFile(szPath);
    // The groove pattern's lane of slice data becomes the audio pattern's velocity lane.
    const auto& lanes = pPattern->GetLaneMap();
    if (auto it = lanes.find(kDefaultLane); SUCCEEDED(hr) && it != lanes.end() && it->second.lKind == 5)
    {
        pPattern->SetLaneKind(kDefaultLane, 4);
        pPattern->SetLaneParam(kDefaultLane, 128);
    }
    hr = InsertNewPattern(pPattern, hr, pCommand, ppOut);
    // A failed conversion leaves no file behind (the pattern and its audio are gone by now).
    if (FAILED(hr) && bWritten)
        DeleteFile(szPath);
    return hr;
}

HRESULT CMidiDoc::CreateConvertedPattern(CPattern* pSource, LONG lType, CPattern** ppPattern)
{
    *ppPattern = nullptr;
    if (!pSource)
        return E_UNEXPECTED;
    CPattern* pPattern = nullptr;
    HRESULT hr = CPattern::Create(CPattern::GetNextFreeId(), lType, &pPattern);
    if (FAILED(hr))
        return hr;
    hr = pPattern->SetStepMod(pSource->GetStepMod());
    if (SUCCEEDED(hr))
        hr = pPattern->SetStepMult(pSource->GetStepMult());
    if (SUCCEEDED(hr))
        hr = pPattern->SetStepFlam(pSource->GetStepFlam());
    if (SUCCEEDED(hr))
        hr = pPattern->SetStepGate(pSource->GetStepGate());
    if (SUCCEEDED(hr))
        hr = pPattern->SetSwing(pSource->GetSwing());
    if (SUCCEEDED(hr))
        hr = pPattern->SetEditMarker(pSource->GetEditMarker());
    if (FAILED(hr))
    {
        CPattern::Destroy(pPattern);
        return hr;
    }
    pPattern->SetTriggerKey(pSource->GetTriggerKey());
    pPattern->CopyLaneMap(pSource);
    *ppPattern = pPattern;
    return S_OK;
}

HRESULT CMidiDoc::InsertNewPattern(CPattern* pPattern, HRESULT hrMade, CCommand* pCommand, CPattern** ppOut)
{
    bool bTaken = false;
    HRESULT hr = SUCCEEDED(hrMade) ? InsertPatternStepsImpl(this, pPattern, pCommand, &bTaken) : hrMade;
    if (FAILED(hr))
    {
        // The pattern's destruction also releases a groove clip made under its id.
        if (!bTaken)
            CPattern::Destroy(pPattern);
        return hr;
    }
    if (ppOut)
        *ppOut = pPattern;
    return hr;
}

HRESULT CMidiDoc::RegisterPatternUser(CPattern* pPattern)
{
    if (!pPattern)
        return E_POINTER;
    try
    {
        m_deferredPatterns.insert(pPattern);
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CMidiDoc::ReleaseAllPatterns()
{
    ReleaseDeferredPatterns(FALSE);
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Automation moved or copied to another track

namespace
{
    // The track whose parameters a pattern's automation addresses, for a new home on pTarget:
    // the first other track (in track-ID order) that plays the pattern; null when none does.
    template <typename TTracks>
    CTrack* FindAutomationOwner(TTracks& tracks, short nPatternId, CTrack* pTarget)
    {
        CTrack* pTargetRoot = pTarget->GetRootTrack();
        for (const auto& [id, pTrack] : tracks)
        {
            if (!pTrack || pTrack == pTarget || pTrack->GetRootTrack() == pTargetRoot)
                continue;
            if (pTrack->UsesPattern(nPatternId) || pTrack->GroovePaneUsesPattern(nPatternId))
                return pTrack;
        }
        return nullptr;
    }

    // The handle on pTo of the parameter that dwHandle names on pFrom: the same parameter of
    // the same source; a plug-in's source is matched by its class and its place among the
    // set's sources of that class. FALSE when pTo has no such parameter.
    BOOL MapParamHandle(CControlParamSet* pFrom, CControlParamSet* pTo, DWORD dwHandle, DWORD* pdwMapped)
    {
        DWORD dwIndex = 0;
        GUID source = GUID_NULL;
        GUID identity = GUID_NULL;
        if (pFrom->GetParamIdentity(dwHandle, &dwIndex, &source, &identity) != S_OK)
            return FALSE;
        GUID targetIdentity = identity;
        if (!IsEqualGUID(identity, GUID_NULL))
        {
            std::vector<CControlParamSet::CSourceId> fromSources;
            std::vector<CControlParamSet::CSourceId> toSources;
            pFrom->ListSources(&fromSources, nullptr);
            pTo->ListSources(&toSources, nullptr);
            int nPlace = 0;
            for (const auto& id : fromSources)
            {
                if (IsEqualGUID(id.identity, identity) && IsEqualGUID(id.source, source))
                    break;
                if (IsEqualGUID(id.source, source))
                    ++nPlace;
            }
            BOOL bFound = FALSE;
            for (const auto& id : toSources)
            {
                if (!IsEqualGUID(id.source, source))
                    continue;
                if (nPlace-- == 0)
                {
                    targetIdentity = id.identity;
                    bFound = TRUE;
                    break;
                }
            }
            if (!bFound)
                return FALSE;
        }
        DWORD dwMapped = 0;
        if (pTo->FindSource(source, targetIdentity, dwIndex, &dwMapped) != S_OK || !pTo->HasParam(dwMapped))
            return FALSE;
        *pdwMapped = dwMapped;
        return TRUE;
    }

    // The automation events of a pattern not in the document yet, moved from pFrom's parameters
    // onto pTo's; an event whose parameter pTo lacks is left out (it would play nothing there).
    HRESULT MapAutomationEvents(CPattern* pPattern, CControlParamSet* pFrom, CControlParamSet* pTo)
    {
        for (int i = pPattern->GetEventCount() - 1; i >= 0; --i)
        {
            CNivoEvent event;
            HRESULT hr = pPattern->Get(i, &event);
            if (FAILED(hr))
                return hr;
            if (event.lKind != NIVO_AUTOMATION)
                continue;
            const DWORD dwHandle = static_cast<DWORD>(event.automation.lParam);
            DWORD dwMapped = 0;
            if (!MapParamHandle(pFrom, pTo, dwHandle, &dwMapped))
                hr = pPattern->Remove(i);
            else if (dwMapped != dwHandle)
            {
                event.automation.lParam = static_cast<LONG>(dwMapped);
                hr = pPattern->Set(i, event);
            }
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    }
}

HRESULT CMidiDoc::RetargetAutomation(short nSourceId, CTrack* pTarget, CUndoMultiStep* pMultiStep, short* pnNewId)
{
    if (!pnNewId)
        return E_POINTER;
    *pnNewId = -1;
    CPattern* pSource = nullptr;
    HRESULT hr = GetPattern(nSourceId, &pSource);
    if (FAILED(hr))
        return hr;
    CPattern* pCopy = nullptr;
    const short nNewId = CPattern::GetNextFreeId();
    hr = CPattern::Create(nNewId, pSource->GetType(), &pCopy);
    if (FAILED(hr))
        return hr;
    hr = pCopy->CopyFrom(pSource);
    if (SUCCEEDED(hr) && pTarget)
    {
        // The copy's automation addresses the target track's parameters. Without another track
        // playing the pattern nothing tells whose parameters it named: the handles stay.
        CTrack* pOwner = FindAutomationOwner(m_trackMap, nSourceId, pTarget);
        CControlParamSet* pFrom = pOwner ? pOwner->GetParamView() : nullptr;
        CControlParamSet* pTo = pTarget->GetParamView();
        if (pFrom && pTo && pFrom != pTo)
            hr = MapAutomationEvents(pCopy, pFrom, pTo);
    }
    if (FAILED(hr))
    {
        CPattern::Destroy(pCopy);
        return hr;
    }
    pCopy->SetName(pSource->GetRawName());
    CMultiStepCommand target(pMultiStep);
    bool bTaken = false;
    hr = InsertPatternStepsImpl(this, pCopy, target.Target(), &bTaken);
    if (FAILED(hr))
    {
        if (!bTaken)
            CPattern::Destroy(pCopy);
        return hr;
    }
    *pnNewId = nNewId;
    return S_OK;
}

HRESULT CMidiDoc::RetargetAutomationOnMove(short nSourceId, CTrack* pTarget, CUndoMultiStep* pMultiStep, short* pnNewId)
{
    return RetargetAutomation(nSourceId, pTarget, pMultiStep, pnNewId);
}

HRESULT CMidiDoc::RetargetAutomationOnCopy(short nSourceId, CTrack* pTarget, CUndoMultiStep* pMultiStep, short* pnNewId)
{
    return RetargetAutomation(nSourceId, pTarget, pMultiStep, pnNewId);
}

// ---------------------------------------------------------------------------------------------
// New audio files

HRESULT CMidiDoc::MakeUniqueAudioFileName(CString* pPath, LPCWSTR pszFirst, int nKind, LPCWSTR pszSecond,
                                          LPCWSTR pszFolder, int nFileType, BOOL bStrict)
{
    if (!pPath)
        return E_POINTER;
    // The name of its parts.
    CString first(pszFirst ? pszFirst : u"");
    CString second(nKind != 0 && pszSecond ? pszSecond : u"");
    if (nKind != 0 && first.IsEmpty())
        first = m_songInfo.strTitle;
    CString kind;
    switch (nKind)
    {
    case 2:
        kind = LoadResString(156);
        break;
    case 3:
        kind = LoadResString(159);
        break;
    case 4:
        kind = LoadResString(160);
        break;
    case 5:
        kind = LoadResString(161);
        break;
    default:
        break;
    }
    // At most 54 characters before the number: the first part keeps 20, the second 24.
    auto joined = [&]() {
        CString name = first;
        for (const CString* pPart : {&second, &kind})
        {
            if (pPart->IsEmpty())
                continue;
            if (!name.IsEmpty())
                name += u", ";
            name += *pPart;
        }
        return name;
    };
    CString name = joined();
    while (name.GetLength() + 10 > 64)
    {
        const int nExcess = name.GetLength() - 54;
        if (first.GetLength() > 20)
        {
            first = first.Left(std::max(20, first.GetLength() - nExcess));
            first.TrimRight();
        }
        else if (second.GetLength() > 24)
        {
            second = second.Left(std::max(24, second.GetLength() - nExcess));
            second.TrimRight();
        }
        else
            break;
        name = joined();
    }
    // Safe for a file name, without a trailing number in parentheses.
    MakeSafeFileName(name, bStrict);
    name.Trim();
    if (name.GetLength() > 2 && name[name.GetLength() - 1] == u')')
    {
        const int nOpen = name.ReverseFind(u'(');
        if (nOpen >= 0)
        {
            CString digits = name.Mid(nOpen + 1, name.GetLength() - nOpen - 2);
            bool bNumber = !digits.IsEmpty();
            for (int i = 0; i < digits.GetLength(); ++i)
                bNumber = bNumber && digits[i] >= u'0' && digits[i] <= u'9';
            bool bNonZero = false;
            for (int i = 0; i < digits.GetLength(); ++i)
                bNonZero = bNonZero || digits[i] != u'0';
            if (bNumber && bNonZero)
            {
                name = name.Left(nOpen);
                name.Trim();
            }
        }
    }
    // The folder, then the first free running number. A document that has no project folder yet
    // (one the program has not given a file) keeps its new audio where the program keeps an
    // untitled project's, never at the root of the file system.
    CString base(pszFolder && *pszFolder ? pszFolder : static_cast<LPCWSTR>(m_strProjectPath));
    if (base.IsEmpty())
    {
        base = GetUserContentFolderPath();
        if (!base.IsEmpty() && base[base.GetLength() - 1] != u'\\')
            base += u"\\";
        base += u"Audio";
        if (FAILED(CreateFolderPath(base)))
            return E_FAIL;
    }
    base += u"\\";
    base += name;
    static const UINT kNotStrict[] = {162, 163, 164, 165};
    static const UINT kStrict[] = {166, 167, 168, 169};
    const UINT nPattern = (nFileType >= 0 && nFileType <= 3) ? (bStrict ? kStrict : kNotStrict)[nFileType] : 162;
    CString path;
    for (int nTries = 0; nTries < 0x100000; ++nTries)
    {
        ++m_ulAudioFileNumber;
        path.Format(LoadResString(nPattern), static_cast<LPCWSTR>(base), static_cast<unsigned long>(m_ulAudioFileNumber));
        if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES)
        {
            *pPath = path;
            return S_OK;
        }
    }
    return E_FAIL;
}

// ---------------------------------------------------------------------------------------------
// Selections

HRESULT CMidiDoc::GetSelectedPatternInstances(std::vector<CSelectedInstances>* pList)
{
    if (!pList)
        return E_POINTER;
    try
    {
        for (auto& [id, pTrack] : m_trackMap)
        {
            if (!pTrack || !pTrack->GetTimeline())
                continue;
            CSelectedInstances entry{id, {}};
            for (const CPatternInstance& instance : *pTrack->GetTimeline())
            {
                if (instance.IsSelected())
                    entry.instanceIds.push_back(static_cast<LONG>(instance.GetInstanceId()));
            }
            if (!entry.instanceIds.empty())
                pList->push_back(std::move(entry));
        }
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CMidiDoc::GetSelectedTrackAutomation(std::vector<CSelectedAutomation>* pList)
{
    if (!pList)
        return E_POINTER;
    try
    {
        for (auto& [id, pTrack] : m_trackMap)
        {
            CPattern* pAutomation = pTrack && !pTrack->IsLayer() ? pTrack->GetAutomationPattern() : nullptr;
            if (!pAutomation)
                continue;
            CSelectedAutomation entry{id, {}};
            if (pAutomation->GetSelectedEventIndexes(&entry.eventIndexes, nullptr) == S_OK && !entry.eventIndexes.empty())
                pList->push_back(std::move(entry));
        }
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CMidiDoc::GetSelectedBusAutomation(std::vector<CSelectedAutomation>* pList)
{
    if (!pList)
        return E_POINTER;
    try
    {
        // The aux buses in list order, then the main bus.
        std::vector<IBus*> buses;
        for (short nAux : m_auxBusIds)
        {
            IBus* pAux = nullptr;
            if (SUCCEEDED(GetAuxBus(nAux, &pAux)) && pAux)
                buses.push_back(pAux);
        }
        for (IBus* pMain : m_mainBuses)
        {
            if (pMain)
                buses.push_back(pMain);
        }
        for (IBus* pBus : buses)
        {
            CPattern* pAutomation = pBus->GetAutomationPattern();
            if (!pAutomation)
                continue;
            CSelectedAutomation entry{pBus->GetId(), {}};
            if (pAutomation->GetSelectedEventIndexes(&entry.eventIndexes, nullptr) == S_OK && !entry.eventIndexes.empty())
                pList->push_back(std::move(entry));
        }
    }
    catch (...)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

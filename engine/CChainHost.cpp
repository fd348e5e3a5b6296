/*
 * Edits an effect chain through undoable commands and passes transport events on to the effects
 * that have a soft synth. The chain holds its wrappers twice: in a map keyed by wrapper pointer,
 * and in a vector that gives the playing order. An insertion or a removal therefore records one
 * step for each container inside a single command, while a move changes the vector alone.
 * Arguments are checked and the label is built before the command opens; the steps are then
 * recorded and submitted by one shared helper, which cancels the command when recording fails.
 */
#include "CChainHost.h"

#include "CCommandHistory.h"
#include "CControlParamSet.h"
#include "CFxWrap.h"
#include "CMRUManager.h"
#include "CMvCommand.h"
#include "CUndoInsertPtrStep.h"
#include "CUndoInsertStep.h"
#include "CUndoRemovePtrStep.h"
#include "CUndoRemoveStep.h"
#include "IAudioTransport.h"
#include "PlugInPageHost.h"
#include "ResStrings.h"
#include "ShellApi.h"
#include "TextApi.h"
#include "UndoRecord.h"

#include <new>
#include <utility>

// Undo steps destroy an effect wrapper they own through its Destroy.
template <>
struct CUndoObjectRelease<CFxWrap>
{
    static void Release(CFxWrap* pWrap) { CFxWrap::Destroy(pWrap); }
};

namespace
{
const int kChainHint = 0x400;

// The count of step allocations left before one fails (a test's seam; -1: none fails).
int g_nStepsBeforeFailure = -1;

// An undo step of the chain's edits, or null where the seam makes the allocation fail.
template <class TStep, class... TArgs>
TStep* NewStep(TArgs&&... args)
{
    // The count stops at 0, so failures continue until the seam is set again. Set to 1, an
    // insertion gets its map step and a null vector step.
    if (g_nStepsBeforeFailure == 0)
        return nullptr;
    if (g_nStepsBeforeFailure > 0)
        --g_nStepsBeforeFailure;
    // With nothrow, exhausted memory gives null as the seam does, so both take the same path in
    // the recording.
    return new (std::nothrow) TStep(std::forward<TArgs>(args)...);
}

// The insertion into the chain's map, noting when it took the wrapper: from then on the step
// owns it whenever the command is cancelled.
class CInsertWrapStep : public CUndoInsertPtrStep<CFxWrap*, CFxWrap>
{
public:
    // The wrapper is passed twice because it is both the map's key and the object the step may
    // have to destroy.
    CInsertWrapStep(CFxMap<CFxWrap>* pMap, CFxWrap* pWrap, bool* pbTaken)
        : CUndoInsertPtrStep<CFxWrap*, CFxWrap>(pMap, pWrap, pWrap), m_pbTaken(pbTaken)
    {
    }
    HRESULT Do() override
    {
        const HRESULT hr = CUndoInsertPtrStep<CFxWrap*, CFxWrap>::Do();
        if (SUCCEEDED(hr))
            *m_pbTaken = true;
        return hr;
    }

private:
    bool* m_pbTaken;
};

// A host without an owner gives an empty name, so the command labels can still be formatted.
CString OwnerName(CChainHost* pHost)
{
    CControlParamSet* pOwner = pHost->GetOwner();
    return pOwner != nullptr ? pOwner->GetName() : CString();
}

// Runs the recording of the steps inside the open command: a thrown HRESULT cancels and deletes
// the command and is returned; otherwise the command goes to the history.
template <typename TRecord>
HRESULT RecordAndSubmit(CMvCommand* pCommand, TRecord record)
{
    try
    {
        record();
    }
    catch (long hr)
    {
        pCommand->CancelAndDelete();
        return static_cast<HRESULT>(hr);
    }
    catch (...)
    {
        // Whatever else is thrown ends here as E_FAIL, so no exception from the recording leaves
        // with the command still open.
        pCommand->CancelAndDelete();
        return E_FAIL;
    }
    CCommandHistory* pHistory = GetCommandHistory();
    if (pHistory == nullptr)
    {
        pCommand->CancelAndDelete();
        return E_UNEXPECTED;
    }
    return pCommand->Submit(pHistory);
}

// Percent-encodes every byte of the UTF-8 form that is not unreserved (RFC 3986).
CString PercentEncode(LPCWSTR pszText)
{
    // Works on UTF-8 bytes, not characters, so one letter can give several escapes: a space
    // becomes %20, and é (bytes C3 A9) becomes %C3%A9. Null text gives an empty result.
    CString out;
    std::u16string text(pszText != nullptr ? pszText : u"");
    std::string utf8 = ToUtf8(text.c_str(), text.size());
    static const char kHex[] = "0123456789ABCDEF";
    for (unsigned char b : utf8)
    {
        const bool bUnreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
                                 b == '_' || b == '.' || b == '~';
        if (bUnreserved)
            out += static_cast<WCHAR>(b);
        else
        {
            out += u'%';
            out += static_cast<WCHAR>(kHex[b >> 4]);
            out += static_cast<WCHAR>(kHex[b & 0x0F]);
        }
    }
    return out;
}
} // namespace

CChainHost::CChainHost(CCritSecPtr* pOwnerLock) : m_chain(this, pOwnerLock)
{
}

CChainHost::~CChainHost() = default;

// Goes round the undo history. The wrappers are destroyed through the map's keys; the vector
// merely repeats the same pointers, so it is cleared without destroying anything. Both must be
// emptied together, or the vector would keep pointers to destroyed wrappers.
void CChainHost::DestroyEffects()
{
    for (auto& entry : m_chain.GetMap())
        CFxWrap::Destroy(entry.first);
    m_chain.GetMap().clear();
    m_chain.GetVector().clear();
}

HRESULT CChainHost::HandFilterToGraph(IBaseFilter* pFilter)
{
    CDxFilterGraph* pGraph = m_chain.GetGraph();
    if (pGraph == nullptr)
        return E_UNEXPECTED;
    return pGraph->RetireFilter(pFilter);
}

namespace
{
// Calls the soft synths in chain order and stops at the first failure, so the effects after it are
// not told. Empty slots and effects without a soft synth are skipped: of three effects where the
// second has none, 0 and 2 are called. A chain with no soft synth returns S_OK.
template <typename TCall>
HRESULT NotifySoftSynthEffects(CFxChain& chain, TCall call)
{
    for (int i = 0; i < chain.GetEffectCount(); ++i)
    {
        CFxWrap* pWrap = chain.GetEffect(i);
        INivoSoftSynth* pSynth = pWrap != nullptr ? pWrap->GetSoftSynth() : nullptr;
        if (pSynth == nullptr)
            continue;
        HRESULT hr = call(pSynth);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}
} // namespace

HRESULT CChainHost::NotifyEffectsStart(LONG lTick)
{
    return NotifySoftSynthEffects(m_chain, [&](INivoSoftSynth* p) { return p->Start(lTick); });
}

HRESULT CChainHost::NotifyEffectsLoop(LONG lFrom, LONG lTo)
{
    return NotifySoftSynthEffects(m_chain, [&](INivoSoftSynth* p) { return p->Loop(lFrom, lTo); });
}

HRESULT CChainHost::NotifyEffectsStop(LONG lTick)
{
    return NotifySoftSynthEffects(m_chain, [&](INivoSoftSynth* p) { return p->Stop(lTick); });
}

HRESULT CChainHost::InsertEffect(int nIndex, REFCLSID clsid, LPCWSTR pszName)
{
    // An index equal to the count is valid and appends. The check comes before the plug-in is
    // created, so a bad index costs no creation.
    if (nIndex < 0 || nIndex > m_chain.GetEffectCount())
        return E_INVALIDARG;
    IAudioTransport* pTransport = GetAudioTransport();
    CDxFilterGraph* pGraph = pTransport->GetFilterGraph();
    if (pGraph == nullptr)
        return E_UNEXPECTED;
    CFxWrap* pWrap = nullptr;
    HRESULT hr = CFxWrap::Create(clsid, pszName, pGraph, pTransport->GetNivoHostSite(), &pWrap,
                                 pTransport->GetPluginBufferFrames(), FALSE);
    // InsertEffectAt takes over the wrapper whether it succeeds or fails, so nothing is destroyed
    // here afterwards.
    if (SUCCEEDED(hr))
        hr = InsertEffectAt(nIndex, pWrap);
    if (CMRUManager* pMru = CMRUManager::GetInstance())
        pMru->AddFx(clsid);
    return hr;
}

// Takes ownership of the wrapper in every outcome: on success it belongs to the chain, on failure
// it is destroyed. The caller must not use it after a failure.
HRESULT CChainHost::InsertEffectAt(int nIndex, CFxWrap* pWrap)
{
    if (pWrap == nullptr)
        return E_INVALIDARG;
    // Tells the two kinds of failure apart. A bad index fails before the map step, so the wrapper
    // is destroyed here; a vector step failing after the map step leaves that to the cancelled
    // command, and destroying it here too would free it twice.
    bool bTaken = false;
    const HRESULT hr = RecordInsertion(nIndex, pWrap, &bTaken);
    // Once the map took the wrapper, the cancelled command has destroyed it.
    if (FAILED(hr) && !bTaken)
        CFxWrap::Destroy(pWrap);
    return hr;
}

void CChainHost::SetStepAllocFailureForTest(int nSteps)
{
    g_nStepsBeforeFailure = nSteps;
}

HRESULT CChainHost::RecordInsertion(int nIndex, CFxWrap* pWrap, bool* pbTaken)
{
    // Checked again because InsertEffectAt has no index check of its own.
    if (nIndex < 0 || nIndex > m_chain.GetEffectCount())
        return E_INVALIDARG;
    CString label;
    label.Format(LoadResText(16431, u"Insert %s in %s"), static_cast<LPCWSTR>(pWrap->GetDisplayName()),
                 static_cast<LPCWSTR>(OwnerName(this)));
    CMvCommand* pCommand = nullptr;
    HRESULT hr = CMvCommand::Open(&pCommand, nullptr, label, kChainHint, 1, 1);
    if (hr == E_OUTOFMEMORY)
        return E_OUTOFMEMORY;
    // This must be a failure code, unlike the S_FALSE of a removal or a move: InsertEffectAt frees
    // the wrapper only when the result is a failure.
    if (FAILED(hr) || pCommand == nullptr)
        return E_FAIL;
    CFxMap<CFxWrap>* pMap = &m_chain.GetMap();
    CFxOrdinalVect<CFxWrap>* pVector = &m_chain.GetVector();
    hr = RecordAndSubmit(pCommand, [&] {
        UndoRecord::Record(pCommand, NewStep<CInsertWrapStep>(pMap, pWrap, pbTaken));
        UndoRecord::Record(pCommand, NewStep<CUndoInsertStep<int, CFxWrap*>>(pVector, nIndex, pWrap));
    });
    return hr;
}

// Does not destroy the wrapper: the map step takes it over, so that an undo can put the same
// effect back at its index. Here the index must be below the count, as there has to be an effect
// to remove.
HRESULT CChainHost::RemoveEffect(int nIndex)
{
    if (nIndex < 0 || nIndex >= m_chain.GetEffectCount())
        return E_INVALIDARG;
    IAudioTransport* pTransport = GetAudioTransport();
    if (pTransport->GetFilterGraph() == nullptr)
        return E_UNEXPECTED;
    CMidiDoc* pDocument = nullptr;
    HRESULT hr = pTransport->GetDocument(&pDocument);
    if (FAILED(hr))
        return hr;
    if (pDocument == nullptr)
        return E_UNEXPECTED;
    CFxWrap* pWrap = m_chain.GetEffect(nIndex);
    if (pWrap == nullptr)
        return E_UNEXPECTED;
    CString label;
    // The label counts positions from one, so index 0 reads as position 1.
    label.Format(LoadResText(16432, u"Remove %s From %s, Position %d"), static_cast<LPCWSTR>(pWrap->GetDisplayName()),
                 static_cast<LPCWSTR>(OwnerName(this)), nIndex + 1);
    CMvCommand* pCommand = nullptr;
    hr = CMvCommand::Open(&pCommand, pDocument, label, kChainHint, 1, 1);
    if (hr == E_OUTOFMEMORY)
        return E_OUTOFMEMORY;
    if (FAILED(hr) || pCommand == nullptr)
        return S_FALSE;
    CFxMap<CFxWrap>* pMap = &m_chain.GetMap();
    CFxOrdinalVect<CFxWrap>* pVector = &m_chain.GetVector();
    // The map step finds the effect by pointer and the vector step by index; they agree because
    // pWrap was read from nIndex just above.
    return RecordAndSubmit(pCommand, [&] {
        UndoRecord::Record(pCommand, NewStep<CUndoRemovePtrStep<CFxWrap*, CFxWrap>>(pMap, pWrap));
        UndoRecord::Record(pCommand, NewStep<CUndoRemoveStep<int, CFxWrap*>>(pVector, nIndex));
    });
}

// nTo is the effect's final index, counted after it has been taken out. With A, B, C, D, a move
// from 0 to 2 leaves B, C, D and then gives B, C, A, D; a move from 0 to 3 puts A last. The map is
// left alone, since the chain still holds the same effects.
HRESULT CChainHost::MoveEffect(int nFrom, int nTo)
{
    const int nCount = m_chain.GetEffectCount();
    if (nFrom < 0 || nFrom >= nCount || nTo < 0 || nTo >= nCount)
        return E_INVALIDARG;
    CFxWrap* pWrap = m_chain.GetEffect(nFrom);
    if (pWrap == nullptr)
        return E_UNEXPECTED;
    CString label;
    label.Format(LoadResText(16433, u"Move %s From %d to %d in Track %s"), static_cast<LPCWSTR>(pWrap->GetDisplayName()),
                 nFrom + 1, nTo + 1, static_cast<LPCWSTR>(OwnerName(this)));
    CMvCommand* pCommand = nullptr;
    HRESULT hr = CMvCommand::Open(&pCommand, nullptr, label, kChainHint, 0, 1);
    if (hr == E_OUTOFMEMORY)
        return E_OUTOFMEMORY;
    if (FAILED(hr) || pCommand == nullptr)
        return S_FALSE;
    CFxOrdinalVect<CFxWrap>* pVector = &m_chain.GetVector();
    return RecordAndSubmit(pCommand, [&] {
        UndoRecord::Record(pCommand, NewStep<CUndoRemoveStep<int, CFxWrap*>>(pVector, nFrom));
        UndoRecord::Record(pCommand, NewStep<CUndoInsertStep<int, CFxWrap*>>(pVector, nTo, pWrap));
    });
}

CString CChainHost::GetLookupAddress(REFCLSID clsid, LPCWSTR pszName)
{
    WCHAR szClsid[40] = {};
    // The text with braces is 38 characters, 39 with the terminator, so the buffer of 40 holds it.
    StringFromGUID2(clsid, szClsid, 40);
    // The class id in registry form without its braces: 36 characters.
    CString clsidText(szClsid + 1);
    clsidText = clsidText.Left(36);
    CString clsidPart;
    clsidPart.Format(LoadResText(140, u"CLSID_%d="), 1);
    CString namePart;
    namePart.Format(LoadResText(141, u"NAME_%d="), 1);
    CString address = LoadResText(138, u"https://www.quillane.com/Owners/GetPlugin.asp?");
    address += clsidPart;
    address += clsidText;
    address += u"&";
    address += namePart;
    // The name is encoded because a reserved character would break the query: A&B must go as
    // A%26B. The class id needs no encoding, being hexadecimal digits and hyphens.
    address += PercentEncode(pszName);
    return address;
}

// An effect whose plug-in is missing has no page to show, so a web lookup for its class id and
// name is opened instead. Without a title, the page takes the effect's display name.
HRESULT CChainHost::ShowEffectProperties(int nIndex, HWND hwndParent, LPCWSTR pszTitle)
{
    CFxWrap* pWrap = m_chain.GetEffect(nIndex);
    if (pWrap == nullptr)
        return E_FAIL;
    if (!pWrap->IsMissing())
        return ShowPlugInPropertyPage(pszTitle != nullptr ? CString(pszTitle) : pWrap->GetDisplayName(), pWrap, FALSE, TRUE);
    CString address = GetLookupAddress(pWrap->GetClassId(), pWrap->GetName());
    HINSTANCE hResult = ShellExecute(hwndParent, nullptr, address, nullptr, nullptr, SW_HIDE);
    // ShellExecute's result is not a real handle: a value above 32 means success, a lower one is
    // an error code.
    return reinterpret_cast<INT_PTR>(hResult) > 32 ? S_OK : E_FAIL;
}

HRESULT CChainHost::CloseProperties(CFxWrap* pWrap)
{
    if (pWrap == nullptr)
        return E_FAIL;
    return ClosePlugInPropertyPage(pWrap);
}

HRESULT CChainHost::CloseEffectProperties(int nIndex)
{
    // An index that yields no effect needs no check here, as CloseProperties answers null with
    // E_FAIL.
    return CloseProperties(m_chain.GetEffect(nIndex));
}

// The flag is cleared only after the effects are connected, so a failed attempt stays dirty and
// the next call tries again. A clear flag returns S_OK without touching the graph.
HRESULT CChainHost::ConnectChainIfDirty(CDxFilterGraph* pGraph, BOOL* pbDirty)
{
    if (!*pbDirty)
        return S_OK;
    HRESULT hr = m_chain.ConnectEffects(pGraph);
    if (FAILED(hr))
        return hr;
    *pbDirty = FALSE;
    return S_OK;
}

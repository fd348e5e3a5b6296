// The automation-parameter menu: its submenus, their "In use" lists and the id decoder.

#include "AutomationParamMenu.h"

#include "CControlParamSet.h"
#include "CMidiDoc.h"
#include "CPattern.h"
#include "CTrack.h"
#include "ControllerNames.h"
#include "ISynthWrap.h"
#include "MenuApi.h"
#include "PopupMenuBuilders.h"

#include <algorithm>
#include <set>
#include <vector>

namespace
{
    using namespace AutomationMenu;

    // String-table ids. Each is loaded with a literal text beside it as fallback, so a missing
    // string does not leave an item without a title.
    constexpr UINT kIdsOutputs = 16884;
    constexpr UINT kIdsAutomationMidi = 16799;
    constexpr UINT kIdsOrbi = 16467;
    constexpr UINT kIdsEffects = 16466;
    constexpr UINT kIdsArpeggiator = 16903;
    constexpr UINT kIdsSliceEnvelopes = 16264;
    constexpr UINT kIdsAutomationInUse = 16445;
    constexpr UINT kIdsUnassigned = 16582;
    constexpr UINT kIdsParam = 16640;
    constexpr UINT kIdsOut = 16591;
    constexpr UINT kIdsAux = 16429;
    constexpr UINT kIdsVelocity = 16462;
    constexpr UINT kIdsWheel = 16464;
    constexpr UINT kIdsDxAutomation = 16800;
    constexpr UINT kIdsNivoAutomation = 16826;
    constexpr UINT kIdsAutomationInstrumentController = 16855;
    constexpr DWORD kOwnBlock = 0x10000;   // the container's own parameters lie below it

    // {8F2F46A2-...} and {B70586FC-...}: the document's and the arpeggiator's sources, which are
    // no effects.
    const GUID kDocumentSource = {0x8F2F46A2, 0xA9D4, 0x41C8, {0x93, 0x5A, 0xDA, 0x17, 0x28, 0x54, 0x63, 0x43}};
    const GUID kArpSource = {0xB70586FC, 0x7DA5, 0x4F82, {0x84, 0xED, 0xE1, 0x9D, 0x4D, 0xDC, 0x6F, 0x22}};

    // An entry that exists but is empty counts as missing too.
    CString AutomationResText(UINT nId, LPCWSTR pszFallback)
    {
        CString text;
        if (!text.LoadString(nId) || text.IsEmpty())
            text = pszFallback;
        return text;
    }

    // The loaded string serves as the format, so the table entry must hold exactly one integer
    // placeholder, like the fallback's %d.
    CString Formatted(UINT nId, LPCWSTR pszFallback, int n)
    {
        CString text;
        text.Format(AutomationResText(nId, pszFallback), n);
        return text;
    }

    // A popup menu for the time of a build; Release hands it to a parent.
    class CPopup
    {
    public:
        CPopup() { m_menu.CreatePopupMenu(); }
        // A popup that was never handed over still has its handle here and is destroyed, along
        // with the submenus attached to it. This is what lets the builders return early on a
        // failure without leaking a half-built menu.
        ~CPopup()
        {
            if (m_menu.GetSafeHmenu())
                m_menu.DestroyMenu();
        }
        // A copy would hold the same handle and destroy it a second time.
        CPopup(const CPopup&) = delete;
        CPopup& operator=(const CPopup&) = delete;
        CMenu* operator->() { return &m_menu; }
        CMenu* Get() { return &m_menu; }
        int Count() const { return m_menu.GetMenuItemCount(); }
        // Appends the popup to the parent under the title (the parent owns it from then on);
        // greys it when it is empty and bGrayEmpty.
        BOOL AppendTo(CMenu* pParent, LPCWSTR pszTitle, bool bGrayEmpty = true)
        {
            // Must be read before Detach: afterwards the wrapper has no menu to count.
            const bool bEmpty = Count() == 0;
            if (!pParent->AppendMenu(MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(m_menu.GetSafeHmenu()), pszTitle))
                return FALSE;
            // Detached only once the parent has taken the popup. After a failed append the handle
            // stays here for the destructor.
            m_menu.Detach();
            GrayLastMenuItem(pParent, bGrayEmpty && bEmpty);
            return TRUE;
        }
        // Unlike AppendTo, this does not grey an empty popup; both callers insert one only when it
        // holds items.
        BOOL InsertInto(CMenu* pParent, UINT nPosition, LPCWSTR pszTitle)
        {
            if (!pParent->InsertMenu(nPosition, MF_BYPOSITION | MF_POPUP | MF_STRING,
                                     reinterpret_cast<UINT_PTR>(m_menu.GetSafeHmenu()), pszTitle))
                return FALSE;
            m_menu.Detach();
            return TRUE;
        }

    private:
        CMenu m_menu;
    };

    // What the automation pattern holds: parameter targets, controller numbers, groove
    // parameter numbers.
    struct CInUse
    {
        std::set<DWORD> params;
        std::set<int> controllers;
        std::set<DWORD> grooveParams;
    };

    // Scans the pattern's events once and sorts what they drive into three sets, which drop
    // duplicates and iterate in ascending order. Without a pattern the sets are empty, so the
    // builders put nothing under "In use".
    CInUse CollectInUse(CPattern* pAutomation)
    {
        CInUse used;
        if (pAutomation == nullptr)
            return used;
        for (const CNivoEvent& e : *pAutomation)
        {
            const LONG lKind = e.lKind;
            if (lKind == NIVO_AUTOMATION)
            {
                // A negative target is skipped; cast to DWORD it would turn into a huge parameter
                // number.
                const LONG lParam = e.automation.lParam;
                if (lParam >= 0)
                    used.params.insert(static_cast<DWORD>(lParam));
            }
            else if (lKind == NIVO_CONTROLLER)
            {
                // The mask keeps the number within 0 to 127, the range the controller list runs
                // over.
                const int nNumber = e.controller.bNumber & 0x7F;
                used.controllers.insert(nNumber);
            }
            else if (lKind == NIVO_GROOVEPARAM)
            {
                const DWORD dwNumber = e.other.dwWord;   // a copy: the event's fields are packed
                used.grooveParams.insert(dwNumber);
            }
        }
        return used;
    }

    // The named parameters of one source of the container's set, by ascending number.
    struct CParams
    {
        std::vector<CString> names;
        std::vector<DWORD> numbers;
    };

    // What GetContainerParams reads for one container. names[i] is the title of sources[i]. The
    // two ids start as GUID_NULL.
    struct CContainerParams
    {
        CControlParamSet* pSet = nullptr;
        std::vector<CControlParamSet::CSourceId> sources;
        std::vector<CString> names;
        CControlParamSet::CSourceId synthIds = {GUID_NULL, GUID_NULL};
        CControlParamSet::CSourceId group = {GUID_NULL, GUID_NULL};
    };

    // FALSE without a document, for the id -1 (no container), when the lookup fails, or when it
    // succeeds without a parameter set. After TRUE, pSet can be used without a test.
    BOOL GetContainerParams(CMidiDoc* pDocument, short nContainerId, CContainerParams* pOut)
    {
        if (pDocument == nullptr || nContainerId == -1)
            return FALSE;
        return SUCCEEDED(pDocument->GetContainerParamGroup(nContainerId, &pOut->sources, &pOut->names, &pOut->pSet,
                                                           &pOut->synthIds, &pOut->group)) &&
               pOut->pSet != nullptr;
    }

    // Returns names and numbers of equal length, or both empty, so callers may index them side by
    // side. Only S_OK counts: a success code such as S_FALSE also gives the empty result.
    CParams SourceParams(CControlParamSet* pSet, const GUID& source, const GUID& identity)
    {
        CParams params;
        if (pSet == nullptr ||
            pSet->ListSourceParams(source, identity, &params.names, &params.numbers, nullptr) != S_OK ||
            params.names.size() != params.numbers.size())
            return CParams();
        return params;
    }

    // The container's track, or null for a bus.
    CTrack* ContainerTrack(CMidiDoc* pDocument, short nContainerId)
    {
        CTrack* pTrack = nullptr;
        if (pDocument == nullptr || FAILED(pDocument->GetTrack(nContainerId, &pTrack)))
            return nullptr;
        return pTrack;
    }

    // Accepts a null track, so the result of ContainerTrack can be passed straight in; a bus
    // therefore has no synth. Only the synth at index 0 is asked.
    BOOL HasRealSynth(CTrack* pTrack)
    {
        ISynthWrap* pSynth = pTrack ? pTrack->GetSynth(0) : nullptr;
        return pSynth != nullptr && !pSynth->IsNullSynth();
    }

    // The scheme of the instrument, effect and arpeggiator lists: the parameters in use go into
    // pInUse (named by fnName); the rest are appended to pTarget (grouped when long).
    template <typename FName>
    HRESULT SplitInUse(const CParams& params, const CInUse& used, UINT nBase, CMenu* pInUse, CMenu* pTarget, FName fnName)
    {
        std::vector<int> ids;
        std::vector<CString> names;
        int nCounter = 0;
        for (size_t i = 0; i < params.numbers.size(); ++i)
        {
            const DWORD dwNumber = params.numbers[i];
            if (used.params.count(dwNumber) != 0)
            {
                // The id is the base plus the parameter number, which DecodeParamMenuId undoes by
                // subtracting the same base. The counter runs through this one call, for the
                // column breaks.
                HRESULT hr = AppendMenuItemWithBreak(pInUse, nBase + dwNumber, fnName(params.names[i]), &nCounter);
                if (FAILED(hr))
                    return hr;
                continue;
            }
            ids.push_back(static_cast<int>(dwNumber));
            names.push_back(params.names[i]);
        }
        // The ids collected here are bare numbers; the base goes along as a separate argument.
        // With a null pTarget only the in-use items are built and the rest is dropped, which the
        // synth and arpeggiator builders use to get that submenu first.
        return pTarget ? AppendMenuItemsGrouped(pTarget, ids, names, static_cast<int>(nBase)) : S_OK;
    }

    // A search by command also reaches items in attached submenus, so callers check after they
    // have attached them. An id that is not in the menu changes nothing.
    void Check(CMenu* pMenu, UINT nId)
    {
        pMenu->CheckMenuItem(nId, MF_BYCOMMAND | MF_CHECKED);
    }
}

// Splits a command id into its kind and a number by finding the range it lies in. Both outputs
// stay untouched on failure. Effects and the arpeggiator share kind 3, so the kind alone does not
// tell them apart.
HRESULT DecodeParamMenuId(UINT nId, LONG* plIndex, LONG* plKind)
{
    if (plIndex == nullptr || plKind == nullptr)
        return E_POINTER;
    if (nId == 0)
        return E_INVALIDARG;
    struct CRange
    {
        UINT nFirst;
        LONG lKind;
        UINT nOrigin;
    };
    // Highest first: the first range the id reaches.
    static const CRange kRanges[] = {
        {0x60000000, 5, kSliceBase}, {0x40000000, 3, kArpBase},   {0x30000000, 3, kEffectBase},
        {0x20000000, 2, kSynthBase}, {0x10000000, 4, kMidiBase}, {1, 1, 1},
    };
    // The order of the table matters: each range has no upper bound of its own, and an id is taken
    // by the first start it reaches. Id 5 passes the five higher starts and ends in the last row
    // as kind 1, number 4.
    for (const CRange& r : kRanges)
    {
        if (nId >= r.nFirst)
        {
            *plKind = r.lKind;
            *plIndex = static_cast<LONG>(nId - r.nOrigin);
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

// Builds the popup from top to bottom: "In use" with its "Unassigned" part, a separator, then the
// free parameters in blocks. Ids are the number + 1, so number 0 does not become id 0. Without a
// container or document the popup stays empty and is appended greyed.
HRESULT AppendOutputParamMenu(CMenu* pMenu, CMidiDoc* pDocument, short nContainerId, CPattern* pAutomation,
                              LONG lCurrentKind, LONG lCurrentNumber)
{
    if (pMenu == nullptr)
        return E_POINTER;
    CPopup outputs;
    if (nContainerId != -1 && pDocument != nullptr)
    {
        // The container's parameters, none when the names and numbers do not pair up.
        CParams params;
        if (FAILED(pDocument->GetParamTarget(-1, nContainerId, &params.names, &params.numbers)) ||
            params.names.size() != params.numbers.size())
            params = CParams();
        // An "In use" submenu of the parameters the automation already drives, with the unlisted
        // ones under "Unassigned", and a separator after it.
        const CInUse used = CollectInUse(pAutomation);
        // Used targets below kOwnBlock that the container does not list go under "Unassigned",
        // labelled by a running count, not by number. If the pattern drives 3, 70 and 0x10005 and
        // only 3 is listed, 70 becomes "Param 1" with id 71, and 0x10005 is left out as it lies
        // outside the block.
        const std::set<DWORD> listed(params.numbers.begin(), params.numbers.end());
        CPopup inUse;
        int nCounter = 0;
        for (size_t i = 0; i < params.numbers.size(); ++i)
            if (used.params.count(params.numbers[i]) != 0)
                AppendMenuItemWithBreak(inUse.Get(), params.numbers[i] + 1, params.names[i], &nCounter);
        CPopup unassigned;
        int nUnassigned = 0;
        for (DWORD dwParam : used.params)
            if (dwParam < kOwnBlock && listed.count(dwParam) == 0)
                unassigned->AppendMenu(MF_STRING, dwParam + 1, Formatted(kIdsParam, u"Param %d", ++nUnassigned));
        if (unassigned.Count() > 0)
            unassigned.AppendTo(inUse.Get(), AutomationResText(kIdsUnassigned, u"Unassigned"));
        if (inUse.Count() > 0)
        {
            inUse.AppendTo(outputs.Get(), AutomationResText(kIdsAutomationInUse, u"In use"));
            outputs->AppendMenu(MF_SEPARATOR);
        }
        // The parameters not in use: the first eight (of each output) directly, the rest in "Aux <n>"
        // submenus of eight.
        // A track whose instrument has several outputs: each output's parameters fill a block
        // of 64 numbers, shown as "Out <n>".
        CTrack* pTrack = ContainerTrack(pDocument, nContainerId);
        // The number of outputs is asked of the root track, not of the track itself; a bus has
        // neither and gets the plain layout.
        CTrack* pRoot = pTrack ? pTrack->GetRootTrack() : nullptr;
        const bool bPerOutput = pRoot != nullptr && pRoot->GetOwnOutputCount() > 1;
        std::unique_ptr<CPopup> pOut;
        std::unique_ptr<CPopup> pAux;
        // No number divided by 8 or 64 gives this value, so the first parameter that needs a
        // submenu opens one.
        DWORD dwAuxBlock = static_cast<DWORD>(-1);
        DWORD dwOutBlock = static_cast<DWORD>(-1);
        int nOut = 0;
        auto closeAux = [&](CMenu* pParent) {
            if (pAux)
            {
                pAux->AppendTo(pParent, Formatted(kIdsAux, u"Aux %d", static_cast<int>(dwAuxBlock)));
                pAux.reset();
            }
        };
        // The open "Aux" popup must go into its "Out" popup before that one is appended: AppendTo
        // detaches the handle, and nothing could be added through pOut afterwards.
        auto closeOut = [&]() {
            if (pOut)
            {
                closeAux(pOut->Get());
                pOut->AppendTo(outputs.Get(), Formatted(kIdsOut, u"Out %d", nOut));
                pOut.reset();
            }
        };
        // Example with several outputs: number 75 lies in block 75 / 64 = 1, shown as "Out 2".
        // Within it, 75 % 64 = 11 is not below 8, and 11 / 8 = 1 puts it under "Aux 1", with id
        // 76. With a single output, 75 / 8 = 9 puts it under "Aux 9". One popup is open per level,
        // so the numbers must arrive grouped by block; coming back to an earlier block would open
        // a second submenu of the same title.
        for (size_t i = 0; i < params.numbers.size(); ++i)
        {
            const DWORD dwNumber = params.numbers[i];
            const DWORD dwWithin = bPerOutput ? dwNumber % 64 : dwNumber;
            if (bPerOutput && dwNumber / 64 != dwOutBlock)
            {
                closeOut();
                dwOutBlock = dwNumber / 64;
                nOut = static_cast<int>(dwOutBlock) + 1;
                dwAuxBlock = static_cast<DWORD>(-1);
                pOut = std::make_unique<CPopup>();
            }
            CMenu* pParent = pOut ? pOut->Get() : outputs.Get();
            CMenu* pTarget = pParent;
            if (dwWithin >= 8)
            {
                if (dwWithin / 8 != dwAuxBlock)
                {
                    closeAux(pParent);
                    dwAuxBlock = dwWithin / 8;
                    // Opened before the test for use below, so a block whose parameters are all in
                    // use still appears, empty and greyed.
                    pAux = std::make_unique<CPopup>();
                }
                pTarget = pAux->Get();
            }
            if (used.params.count(dwNumber) == 0)
                pTarget->AppendMenu(MF_STRING, dwNumber + 1, params.names[i]);
        }
        // The loop closes a popup only when the next block begins, so the last one is still open
        // here.
        if (pOut)
            closeOut();
        else
            closeAux(outputs.Get());
        // The parameter the automation drives now is checked.
        if (lCurrentKind == kParamAutomation && lCurrentNumber >= 0)
            Check(outputs.Get(), static_cast<UINT>(lCurrentNumber) + 1);
    }
    return outputs.AppendTo(pMenu, AutomationResText(kIdsOutputs, u"Outputs")) ? S_OK : E_FAIL;
}

// Lists Velocity (when asked for), Wheel and the 128 controllers. Controllers the pattern already
// uses are left out of the long list and shown under "In use" instead. A failure on the way
// returns before pMenu is touched.
HRESULT AppendMidiParamMenu(CMenu* pMenu, CMidiDoc* pDocument, CPattern* pAutomation, BOOL bVelocity, LONG lCurrentKind,
                            LONG lCurrentNumber)
{
    if (pMenu == nullptr)
        return E_POINTER;
    CPopup midi;
    if (bVelocity)
        midi->AppendMenu(MF_STRING, kVelocityId, AutomationResText(kIdsVelocity, u"Velocity"));
    midi->AppendMenu(MF_STRING, kWheelId, AutomationResText(kIdsWheel, u"Wheel"));
    midi->AppendMenu(MF_SEPARATOR);
    const CInUse used = CollectInUse(pAutomation);
    CTrack* pTrack = nullptr;
    // Without a naming track the instrument's names are skipped and the general ones serve.
    if (FAILED(FindControllerNamingTrack(pDocument, &pTrack)))
        pTrack = nullptr;
    const BOOL bNamed = pTrack != nullptr && HasInstrumentControllerNames(pTrack);
    const CString format = AutomationResText(kIdsAutomationInstrumentController, u"%d: %s (Instrument)");
    int nCounter = 0;
    for (int n = 0; n < 128; ++n)
    {
        if (used.controllers.count(n) != 0)
            continue;
        // The instrument's own name is preferred, but only on S_OK; otherwise the general name is
        // asked for with the document, and if that fails, without it. The cast is needed because
        // Format takes its arguments untyped and %s expects a plain string pointer.
        CString text;
        CString name;
        if (bNamed && GetInstrumentControllerName(pTrack, n, &name) == S_OK)
            text.Format(format, n, static_cast<LPCWSTR>(name));
        else if (FAILED(GetControllerName(n, &text, pDocument)))
            GetControllerName(n, &text, nullptr);
        HRESULT hr = AppendMenuItemWithBreak(midi.Get(), kMidiBase + static_cast<UINT>(n), text, &nCounter);
        if (FAILED(hr))
            return hr;
    }
    if (!used.controllers.empty())
    {
        CPopup inUse;
        for (int n : used.controllers)
        {
            CString text;
            if (FAILED(GetControllerName(n, &text, pDocument)))
                GetControllerName(n, &text, nullptr);
            inUse->AppendMenu(MF_STRING, kMidiBase + static_cast<UINT>(n), text);
        }
        // After the Wheel item, with a separator before it.
        const UINT nAfterWheel = bVelocity ? 2 : 1;
        // With Velocity the popup begins Velocity (0), Wheel (1), separator (2). The new separator
        // goes in at 2 and "In use" at 3, which pushes the old separator to 4, between "In use"
        // and the controllers. Without Velocity each position is one lower.
        midi->InsertMenu(nAfterWheel, MF_BYPOSITION | MF_SEPARATOR);
        inUse.InsertInto(midi.Get(), nAfterWheel + 1, AutomationResText(kIdsAutomationInUse, u"In use"));
    }
    if (lCurrentKind == kController && lCurrentNumber >= 0 && lCurrentNumber <= 127)
        Check(midi.Get(), kMidiBase + static_cast<UINT>(lCurrentNumber));
    else if (lCurrentKind == kVelocity && bVelocity)
        Check(midi.Get(), kVelocityId);
    else if (lCurrentKind == kWheel)
        Check(midi.Get(), kWheelId);
    return midi.AppendTo(pMenu, AutomationResText(kIdsAutomationMidi, u"MIDI")) ? S_OK : E_FAIL;
}

// Needs a track with a real synth; for other containers the popup is appended empty and greyed,
// and the result is still S_OK. The in-use items are split off first so that their submenu stands
// at the top.
HRESULT AppendSynthParamMenu(CMenu* pMenu, CMidiDoc* pDocument, short nContainerId, CPattern* pAutomation,
                             LONG lCurrentKind, LONG lCurrentNumber)
{
    if (pMenu == nullptr)
        return E_POINTER;
    CPopup synth;
    CContainerParams container;
    CTrack* pTrack = ContainerTrack(pDocument, nContainerId);
    if (HasRealSynth(pTrack) && GetContainerParams(pDocument, nContainerId, &container))
    {
        const CParams params = SourceParams(container.pSet, container.synthIds.source, container.synthIds.identity);
        const CInUse used = CollectInUse(pAutomation);
        CPopup inUse;
        HRESULT hr = SplitInUse(params, used, kSynthBase, inUse.Get(), nullptr, [](const CString& s) { return s; });
        if (FAILED(hr))
            return hr;
        // The rest, divided by kind: the plug-in's own (media) parameters and its MIDI ones.
        CParams lists[2];
        for (size_t i = 0; i < params.numbers.size(); ++i)
        {
            if (used.params.count(params.numbers[i]) != 0)
                continue;
            // Preset because the call's result is not tested: when it writes no kind, the
            // parameter counts as a media parameter.
            LONG lKind = CControlParamSet::kMediaParam;
            SHORT nNumber = -1;
            container.pSet->GetParamRangeInfo(params.numbers[i], &lKind, &nNumber);
            CParams& list = lists[lKind == CControlParamSet::kMediaParam ? 0 : 1];
            list.numbers.push_back(params.numbers[i]);
            list.names.push_back(params.names[i]);
        }
        if (inUse.Count() > 0)
        {
            inUse.AppendTo(synth.Get(), AutomationResText(kIdsAutomationInUse, u"In use"));
            synth->AppendMenu(MF_SEPARATOR);
        }
        auto append = [](CMenu* pTarget, const CParams& list) {
            std::vector<int> ids(list.numbers.begin(), list.numbers.end());
            return AppendMenuItemsGrouped(pTarget, ids, list.names, static_cast<int>(kSynthBase));
        };
        // Submenus by kind are worth it only when both kinds are present. With one kind its
        // parameters go straight into the popup, and with neither an empty list is appended.
        if (lists[0].numbers.empty() || lists[1].numbers.empty())
        {
            hr = append(synth.Get(), lists[0].numbers.empty() ? lists[1] : lists[0]);
        }
        else
        {
            CPopup dx;
            CPopup nivo;
            hr = append(dx.Get(), lists[0]);
            if (SUCCEEDED(hr))
                hr = append(nivo.Get(), lists[1]);
            dx.AppendTo(synth.Get(), AutomationResText(kIdsDxAutomation, u"DX Automation"));
            nivo.AppendTo(synth.Get(), AutomationResText(kIdsNivoAutomation, u"NIVO Automation"));
        }
        if (FAILED(hr))
            return hr;
        if (lCurrentKind == kParamAutomation && lCurrentNumber >= 0)
            Check(synth.Get(), kSynthBase + static_cast<UINT>(lCurrentNumber));
    }
    return synth.AppendTo(pMenu, AutomationResText(kIdsOrbi, u"Orbi")) ? S_OK : E_FAIL;
}

// Gives each effect of the container its own submenu and gathers the used parameters of all of
// them in one "In use" list above. It needs no track, so a bus is served too.
HRESULT AppendEffectParamMenu(CMenu* pMenu, CMidiDoc* pDocument, short nContainerId, CPattern* pAutomation,
                              LONG lCurrentKind, LONG lCurrentNumber)
{
    if (pMenu == nullptr)
        return E_POINTER;
    CPopup effects;
    CContainerParams container;
    if (GetContainerParams(pDocument, nContainerId, &container))
    {
        const CInUse used = CollectInUse(pAutomation);
        CPopup inUse;
        // Held back until the last source has been read: only then is it known whether "In use"
        // must be placed above them. Pointers, because CPopup can be neither copied nor moved.
        std::vector<std::unique_ptr<CPopup>> popups;
        std::vector<CString> titles;
        for (size_t s = 0; s < container.sources.size() && s < container.names.size(); ++s)
        {
            // Sources that are not effects are passed over: the synth's, the group's, the
            // document's and the arpeggiator's.
            const GUID& source = container.sources[s].source;
            if (container.sources[s] == container.synthIds || container.sources[s] == container.group ||
                source == container.synthIds.source || source == container.group.source || source == kDocumentSource ||
                source == kArpSource)
                continue;
            const CString effect = container.names[s];
            const CParams params = SourceParams(container.pSet, source, container.sources[s].identity);
            auto pPopup = std::make_unique<CPopup>();
            // The shared list mixes effects, so its items carry the effect's name: parameter
            // "Depth" of "Chorus" reads "Chorus - Depth". Inside the effect's own submenu the
            // plain name is kept.
            HRESULT hr = SplitInUse(params, used, kEffectBase, inUse.Get(), pPopup->Get(),
                                    [&effect](const CString& name) { return effect + u" - " + name; });
            if (FAILED(hr))
                return hr;
            popups.push_back(std::move(pPopup));
            titles.push_back(effect);
        }
        // "In use" and its separator only when some effect parameter is in use.
        if (inUse.Count() > 0)
        {
            inUse.AppendTo(effects.Get(), AutomationResText(kIdsAutomationInUse, u"In use"));
            effects->AppendMenu(MF_SEPARATOR);
        }
        // An effect with no free parameters left still gets its submenu, greyed.
        for (size_t i = 0; i < popups.size(); ++i)
            popups[i]->AppendTo(effects.Get(), titles[i]);
        if (lCurrentKind == kParamAutomation && lCurrentNumber >= 0)
            Check(effects.Get(), kEffectBase + static_cast<UINT>(lCurrentNumber));
    }
    return effects.AppendTo(pMenu, AutomationResText(kIdsEffects, u"Effects")) ? S_OK : E_FAIL;
}

// Like the synth menu this needs a track with a real synth, and it stays empty and greyed when no
// source of the container is the arpeggiator's.
HRESULT AppendArpParamMenu(CMenu* pMenu, CMidiDoc* pDocument, short nContainerId, CPattern* pAutomation,
                           LONG lCurrentKind, LONG lCurrentNumber)
{
    if (pMenu == nullptr)
        return E_POINTER;
    CPopup arp;
    CContainerParams container;
    CTrack* pTrack = ContainerTrack(pDocument, nContainerId);
    if (HasRealSynth(pTrack) && GetContainerParams(pDocument, nContainerId, &container))
    {
        for (const CControlParamSet::CSourceId& id : container.sources)
        {
            if (id.source != kArpSource)
                continue;
            const CParams params = SourceParams(container.pSet, id.source, id.identity);
            const CInUse used = CollectInUse(pAutomation);
            CPopup inUse;
            // The split runs twice because order matters: the free parameters go straight into
            // arp, and "In use" with its separator must already stand there. This first pass has
            // no target and fills only the in-use list.
            HRESULT hr = SplitInUse(params, used, kArpBase, inUse.Get(), nullptr, [](const CString& s) { return s; });
            if (FAILED(hr))
                return hr;
            if (inUse.Count() > 0)
            {
                inUse.AppendTo(arp.Get(), AutomationResText(kIdsAutomationInUse, u"In use"));
                arp->AppendMenu(MF_SEPARATOR);
            }
            CPopup none;   // the in-use items again, thrown away: only the rest goes to the menu
            hr = SplitInUse(params, used, kArpBase, none.Get(), arp.Get(), [](const CString& s) { return s; });
            if (FAILED(hr))
                return hr;
            // Only the first arpeggiator source is shown.
            break;
        }
        if (lCurrentKind == kParamAutomation && lCurrentNumber >= 0)
            Check(arp.Get(), kArpBase + static_cast<UINT>(lCurrentNumber));
    }
    return arp.AppendTo(pMenu, AutomationResText(kIdsArpeggiator, u"Arpeggiator")) ? S_OK : E_FAIL;
}

// Works from the pattern alone, as the three envelopes are fixed. Each goes either into the popup
// itself or under "In use", never into both.
HRESULT AppendSliceEnvelopeMenu(CMenu* pMenu, CPattern* pAutomation, LONG lCurrentKind, LONG lCurrentNumber)
{
    if (pMenu == nullptr)
        return E_POINTER;
    struct CEnvelope
    {
        DWORD dwNumber;
        UINT nTextId;
        LPCWSTR pszText;
    } const envelopes[] = {{512, 16261, u"Gain"}, {513, 16262, u"Pan"}, {514, 16263, u"Pitch"}};
    const CInUse used = CollectInUse(pAutomation);
    CPopup slices;
    CPopup inUse;
    for (const CEnvelope& e : envelopes)
    {
        CMenu* pTarget = used.grooveParams.count(e.dwNumber) != 0 ? inUse.Get() : slices.Get();
        pTarget->AppendMenu(MF_STRING, kSliceBase + e.dwNumber, AutomationResText(e.nTextId, e.pszText));
    }
    if (inUse.Count() > 0)
    {
        // "In use" holds at least one of the three envelopes here, so at most two are left and the
        // position is the end of the popup. With Pan in use, Gain and Pitch stand at 0 and 1, the
        // separator goes to 2 and "In use" to 3.
        const UINT nPosition = static_cast<UINT>(std::min(2, slices.Count()));
        slices->InsertMenu(nPosition, MF_BYPOSITION | MF_SEPARATOR);
        inUse.InsertInto(slices.Get(), nPosition + 1, AutomationResText(kIdsAutomationInUse, u"In use"));
    }
    if (lCurrentKind == kGrooveParam && lCurrentNumber >= 0)
        Check(slices.Get(), kSliceBase + static_cast<UINT>(lCurrentNumber));
    return slices.AppendTo(pMenu, AutomationResText(kIdsSliceEnvelopes, u"Slice Envelopes")) ? S_OK : E_FAIL;
}

// Appends the submenus in a fixed order: Outputs, MIDI, synth, effects, arpeggiator, slice
// envelopes. The results of the parts are not passed on, so one that fails is simply absent and
// the answer is still S_OK; only a null menu is an error. nMidiMode 0 leaves the MIDI submenu out,
// 2 includes Velocity, and other values show it without Velocity.
HRESULT AppendAutomationParamMenus(CMenu* pMenu, CMidiDoc* pDocument, short nContainerId, CPattern* pAutomation,
                                   LONG lCurrentKind, LONG lCurrentNumber, int nMidiMode, BOOL bSynth, BOOL bArp,
                                   BOOL bSliceEnvelopes, BOOL bEffects)
{
    if (pMenu == nullptr)
        return E_POINTER;
    AppendOutputParamMenu(pMenu, pDocument, nContainerId, pAutomation, lCurrentKind, lCurrentNumber);
    if (nMidiMode != 0)
        AppendMidiParamMenu(pMenu, pDocument, pAutomation, nMidiMode == 2, lCurrentKind, lCurrentNumber);
    if (bSynth)
        AppendSynthParamMenu(pMenu, pDocument, nContainerId, pAutomation, lCurrentKind, lCurrentNumber);
    if (bEffects)
        AppendEffectParamMenu(pMenu, pDocument, nContainerId, pAutomation, lCurrentKind, lCurrentNumber);
    if (bArp)
        AppendArpParamMenu(pMenu, pDocument, nContainerId, pAutomation, lCurrentKind, lCurrentNumber);
    if (bSliceEnvelopes)
    {
        // Sets the slice envelopes apart from the parameter submenus above them.
        pMenu->AppendMenu(MF_SEPARATOR);
        AppendSliceEnvelopeMenu(pMenu, pAutomation, lCurrentKind, lCurrentNumber);
    }
    return S_OK;
}

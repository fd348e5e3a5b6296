// The data menus of the views: columns, grouping, pattern, controller, folder and patch menus.

#include "PopupMenuBuilders.h"

#include "CAppConfig.h"
#include "CDirectoryMenu.h"
#include "CMidiDoc.h"
#include "CPattern.h"
#include "CSharedPatterns.h"
#include "CTrack.h"
#include "ControllerNames.h"
#include "FileApi.h"
#include "INivoSoftSynth.h"
#include "ISynthWrap.h"
#include "MenuApi.h"
#include "StrmIf.h"
#include "SysMetrics.h"
#include "TextApi.h"

#include <algorithm>
#include <memory>
#include <set>

namespace
{
    // String resource ids; each is used with a fallback text through ResText, so a missing string
    // still gives a readable title.
    constexpr UINT kIdsDisk = 16444;
    constexpr UINT kIdsMidi = 16799;
    constexpr UINT kIdsAudio = 16798;
    constexpr UINT kIdsInUse = 16445;
    constexpr UINT kIdsNotInUse = 16446;
    constexpr UINT kIdsInstrumentController = 16855;
    constexpr UINT kIdsDeviceChainExtension = 16865;
    constexpr UINT kIdsArpPresetExtension = 16909;
    constexpr UINT kIdsFolderPlaceholder = 16868;
    constexpr UINT kIdsNone = 16539;
    // Exactly 128 entries still count as flat, which keeps the 128 patch names of a bank in one
    // submenu; a lower limit would split them.
    constexpr size_t kFlatLimit = 128;
    constexpr int kDirectoryDepth = 10;

    // An empty resource string counts as missing, so both cases yield the fallback.
    CString ResText(UINT nId, LPCWSTR pszFallback)
    {
        CString text;
        if (!text.LoadString(nId) || text.IsEmpty())
            text = pszFallback;
        return text;
    }

    // An ANSI name of a plug-in read within its buffer (cut at the first zero), in this code page.
    CString PlugInText(const char* pszName, size_t cbBuffer)
    {
        // strnlen stops at the buffer's end, so a name left without a terminator is not read past
        // it.
        std::string bounded(pszName, strnlen(pszName, cbBuffer));
        if (bounded.empty())
            return CString();
        // An ANSI string of n bytes converts to at most n wide characters; the extra one holds the
        // terminator, which the length of -1 makes the call convert too.
        std::vector<WCHAR> wide(bounded.size() + 1, 0);
        if (MultiByteToWideChar(CP_ACP, 0, bounded.c_str(), -1, wide.data(), static_cast<int>(wide.size())) <= 0)
            return CString();
        return CString(wide.data());
    }

    // A new popup appended to the menu under the title (the menu owns it); null on failure.
    HMENU AppendPopup(CMenu* pMenu, LPCWSTR pszTitle)
    {
        HMENU hPopup = ::CreatePopupMenu();
        if (hPopup == nullptr)
            return nullptr;
        // A successful append hands the popup to pMenu, which destroys it later; after a failed
        // one it has to be destroyed here.
        if (!pMenu->AppendMenu(MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(hPopup), pszTitle))
        {
            ::DestroyMenu(hPopup);
            return nullptr;
        }
        return hPopup;
    }

    // The static is created on the first call and returned by reference, so FolderMenuOfSetting
    // can replace the object and DeleteDeviceChainDirMenu can reset it.
    std::unique_ptr<CDirectoryMenu>& DeviceChainMenu()
    {
        static std::unique_ptr<CDirectoryMenu> s_pMenu;
        return s_pMenu;
    }

    std::unique_ptr<CDirectoryMenu>& ArpPresetMenu()
    {
        static std::unique_ptr<CDirectoryMenu> s_pMenu;
        return s_pMenu;
    }

    // The singleton of a folder setting, made on first use and made again for the folder the
    // setting names when it has changed since (a menu never lists a folder the user left).
    CDirectoryMenu* FolderMenuOfSetting(std::unique_ptr<CDirectoryMenu>& pMenu, LPCWSTR pszFolder, const CString& extension)
    {
        const CString folder = pszFolder != nullptr ? pszFolder : u"";
        // Only the folder is compared, so a changed extension alone keeps the old object.
        // Replacing the object destroys the previous one, and pointers handed out earlier become
        // invalid.
        if (!pMenu || pMenu->GetRootFolder() != folder)
            pMenu = std::make_unique<CDirectoryMenu>(folder, std::vector<CString>{extension}, kDirectoryDepth);
        return pMenu.get();
    }

    // Works in a fixed order: append a placeholder, make sure the folder exists, then let the
    // directory menu turn the placeholder into a submenu. If the folder step fails, the
    // placeholder stays behind as a plain item.
    HRESULT AppendFolderMenu(CMenu* pMenu, int nFirstId, BOOL bClearMaps, LPCWSTR pszFolder, CDirectoryMenu* pDirectory)
    {
        if (pMenu == nullptr)
            return E_POINTER;
        // A placeholder item at the end of the menu (made when it has none yet).
        if (pMenu->GetSafeHmenu() == nullptr && !pMenu->CreatePopupMenu())
            return E_FAIL;
        const CString placeholder = ResText(kIdsFolderPlaceholder, u"DEVICE_CHAIN_FILES");
        // Taken before the append, the count is the index the placeholder will get: with 3 items
        // present it lands at position 3, which is checked at the end.
        const int nPosition = pMenu->GetMenuItemCount();   // 0 for a new menu
        if (!pMenu->AppendMenu(MF_STRING, static_cast<UINT_PTR>(nFirstId), placeholder))
            return E_FAIL;
        // The folder is made when it is missing.
        HRESULT hr = EnsureFolderExists(pszFolder);
        if (FAILED(hr))
            return hr;
        // A submenu of the folder's files takes the placeholder's place.
        if (pDirectory == nullptr)
            return E_OUTOFMEMORY;
        pDirectory->Populate(pMenu, placeholder, nFirstId, bClearMaps);
        // Success only when the placeholder did become that submenu.
        return pMenu->GetSubMenu(nPosition) != nullptr ? S_OK : E_FAIL;
    }

    // Where a synth's banks and patch names come from: the channel's own instrument when the
    // synth offers one, else the synth itself (the two offer the same name calls).
    class CBankSource
    {
    public:
        // When the query or GetInstrument yields nothing, m_pInstrument stays null and the other
        // methods fall back to the synth. The INivoSoftSynth2 reference is dropped at once, the
        // instrument's is kept until destruction. The synth itself gets no extra reference and
        // must outlive this object.
        CBankSource(INivoSoftSynth* pSynth, int nChannel) : m_pSynth(pSynth)
        {
            INivoSoftSynth2* pSynth2 = nullptr;
            if (SUCCEEDED(pSynth->QueryInterface(IID_INivoSoftSynth2, reinterpret_cast<void**>(&pSynth2))) && pSynth2)
            {
                pSynth2->GetInstrument(nChannel, &m_pInstrument);
                pSynth2->Release();
            }
        }
        ~CBankSource()
        {
            if (m_pInstrument)
                m_pInstrument->Release();
        }
        // A copy would release the same instrument reference a second time.
        CBankSource(const CBankSource&) = delete;
        CBankSource& operator=(const CBankSource&) = delete;

        // The bank numbers (copied out of the plug-in's task-allocated block).
        std::vector<LONG> Banks()
        {
            LONG* pBanks = nullptr;
            LONG lCount = 0;
            HRESULT hr = m_pInstrument ? m_pInstrument->GetBanks(&pBanks, &lCount) : m_pSynth->GetBanks(&pBanks, &lCount);
            std::vector<LONG> banks;
            if (SUCCEEDED(hr) && pBanks && lCount > 0)
                banks.assign(pBanks, pBanks + lCount);
            // Freed whatever the result code or count was; the numbers have already been copied.
            if (pBanks)
                CoTaskMemFree(pBanks);
            return banks;
        }
        // The caller has to release the list it receives, as AppendSynthPatchMenu does.
        HRESULT PatchNames(LONG lBank, INivoNameList** ppList)
        {
            *ppList = nullptr;
            return m_pInstrument ? m_pInstrument->GetPatchNames(lBank, ppList) : m_pSynth->GetPatchNames(lBank, ppList);
        }

    private:
        INivoSoftSynth* m_pSynth;                  // borrowed
        INivoInstrument* m_pInstrument = nullptr;  // owned reference
    };

    // The track's soft synth for the patch menu: E_INVALIDARG for the null synth, E_UNEXPECTED
    // without a synth or plug-in.
    HRESULT PatchSynth(CTrack* pTrack, int nChannel, ISynthWrap** ppWrap, INivoSoftSynth** ppSynth)
    {
        if (pTrack == nullptr)
            return E_POINTER;
        if (nChannel < 0 || nChannel > 15)
            return E_INVALIDARG;
        ISynthWrap* pWrap = pTrack->GetSynth(0);
        if (pWrap == nullptr)
            return E_UNEXPECTED;
        if (pWrap->IsNullSynth())
            return E_INVALIDARG;
        INivoSoftSynth* pSynth = pWrap->GetSoftSynth();
        if (pSynth == nullptr)
            return E_UNEXPECTED;
        *ppWrap = pWrap;
        *ppSynth = pSynth;
        // Both outputs are written only on this path, so callers must check the result before
        // using them. They use the pointers without releasing them.
        return S_OK;
    }
}

// Uses four fifths of the primary screen's height: 1080 pixels with 20-pixel items give 864 / 20 =
// 43 items. The inner max prevents a division by zero, the outer one guarantees at least one item
// per column.
int GetMenuItemsPerColumn()
{
    const int nScreen = GetSystemMetrics(SM_CYSCREEN);
    const int nItem = std::max(1, GetSystemMetrics(SM_CYMENU));
    return std::max(1, static_cast<int>(nScreen * 0.8) / nItem);
}

// The counter holds the number of items in the current column and belongs to the caller, who
// starts it at 0 for each menu and passes it to every append.
HRESULT AppendMenuItemWithBreak(CMenu* pMenu, UINT nId, LPCWSTR pszText, int* pnCounter)
{
    if (pnCounter == nullptr || pMenu == nullptr)
        return E_POINTER;
    UINT nFlags = MF_STRING;
    // With 43 items per column, the 44th item finds the counter at 43, opens a new column and
    // leaves the counter at 1. The test is for equality, so a counter that starts above the limit
    // would not cause a break.
    if (*pnCounter == GetMenuItemsPerColumn())
    {
        nFlags |= MF_MENUBARBREAK;
        *pnCounter = 0;
    }
    if (!pMenu->AppendMenu(nFlags, nId, pszText))
        return E_FAIL;
    ++*pnCounter;
    return S_OK;
}

// Fills the menu directly for short lists and splits longer ones into submenus titled by their
// first and last names. ids and names run in parallel, and an entry's command is nIdBase plus its
// id. After a failure the entries already added stay in the menu.
HRESULT AppendMenuItemsGrouped(CMenu* pMenu, const std::vector<int>& ids, const std::vector<CString>& names, int nIdBase)
{
    if (pMenu == nullptr)
        return E_POINTER;
    if (ids.size() != names.size())
        return E_INVALIDARG;
    const size_t count = names.size();
    if (count <= kFlatLimit)
    {
        int nCounter = 0;
        for (size_t i = 0; i < count; ++i)
        {
            HRESULT hr = AppendMenuItemWithBreak(pMenu, static_cast<UINT>(nIdBase + ids[i]), names[i], &nCounter);
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    }
    // A setting below 1 counts as the default, one above the count as the count.
    long long llMax = GetAppConfig()->GetListMenuMax();
    if (llMax < 1)
        llMax = 25;
    // Clamped to 1..count, so count / nMax below is at least 1 and can serve as a divisor.
    const size_t nMax = static_cast<size_t>(std::min<long long>(llMax, static_cast<long long>(count)));
    // Spreads the entries over whole groups, which can make a group larger than nMax: 130 entries
    // with a maximum of 25 give 130 / 5 = 26 per group, so five full groups instead of a sixth
    // with 5 entries.
    const size_t nGroup = count / (count / nMax);
    for (size_t s = 0; s < count; s += nGroup)
    {
        // The last group may be short: 199 entries in groups of 28 end with one from 196 to 198.
        const size_t last = std::min(s + nGroup - 1, count - 1);
        CString title;
        title.Format(u"%s - %s", static_cast<LPCWSTR>(names[s]), static_cast<LPCWSTR>(names[last]));
        HMENU hPopup = ::CreatePopupMenu();
        if (hPopup == nullptr)
            return E_OUTOFMEMORY;
        for (size_t i = s; i <= last; ++i)
        {
            if (!::AppendMenu(hPopup, MF_STRING, static_cast<UINT_PTR>(nIdBase + ids[i]), names[i]))
            {
                ::DestroyMenu(hPopup);
                return E_FAIL;
            }
        }
        // Until this append succeeds no menu owns the popup, so each failure path destroys it by
        // hand.
        if (!pMenu->AppendMenu(MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(hPopup), title))
        {
            ::DestroyMenu(hPopup);
            return E_FAIL;
        }
    }
    return S_OK;
}

// Takes the flag as a parameter so that callers can call it after each append without a test of
// their own; an empty menu is left alone.
void GrayLastMenuItem(CMenu* pMenu, bool bGray)
{
    if (pMenu == nullptr || !bGray)
        return;
    const int nCount = pMenu->GetMenuItemCount();
    if (nCount > 0)
        pMenu->EnableMenuItem(static_cast<UINT>(nCount - 1), MF_BYPOSITION | MF_GRAYED);
}

// Gives the full monitor rectangle, taskbar included. A point outside all monitors resolves to the
// nearest one, and the primary screen's size is the fallback when the query fails.
RECT GetMonitorRectAt(POINT pt)
{
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    HMONITOR hMonitor = MonitorFromPoint(pt, MONITOR_DEFAULTTONEAREST);
    if (hMonitor == nullptr || !GetMonitorInfo(hMonitor, &info))
        return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return info.rcMonitor;
}

// Windows scrolls a menu that is taller than this limit. The limit reaches the submenus attached
// at the time of the call, so set it after the menu is built.
HRESULT SetMenuMaxHeight(CMenu* pMenu, int nHeight)
{
    if (pMenu == nullptr)
        return E_POINTER;
    MENUINFO info = {};
    info.cbSize = sizeof(info);
    info.fMask = MIM_MAXHEIGHT | MIM_APPLYTOSUBMENUS;
    // A negative height would turn into a huge unsigned value; it becomes 0, which Windows takes
    // as its default limit.
    info.cyMax = static_cast<UINT>(std::max(0, nHeight));
    return SetMenuInfo(pMenu->GetSafeHmenu(), &info) ? S_OK : E_FAIL;
}

HRESULT LimitMenuHeightToMonitor(CMenu* pMenu, POINT pt)
{
    const RECT rc = GetMonitorRectAt(pt);
    // The difference is needed because a monitor's top is not always 0: one above the primary may
    // run from -1080 to 0, a height of 1080.
    return SetMenuMaxHeight(pMenu, rc.bottom - rc.top);
}

// Creates only the last folder of the path, so a missing parent gives E_UNEXPECTED. So does a
// plain file of that name, since CreateDirectory fails on it.
HRESULT EnsureFolderExists(LPCWSTR pszPath)
{
    if (pszPath == nullptr || *pszPath == 0)
        return E_UNEXPECTED;
    const DWORD dwAttributes = GetFileAttributes(pszPath);
    if (dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return S_OK;
    return CreateDirectory(pszPath, nullptr) ? S_OK : E_UNEXPECTED;
}

// Shared patterns get commands by their position in the shared list, project patterns by their
// pattern number. The three bases must lie far enough apart for these ranges not to overlap.
HRESULT AppendPatternMenus(CMenu* pMenu, CMidiDoc* pDocument, bool bWithDisk, int nDiskMidiBase, int nDiskAudioBase,
                           int nProjectBase)
{
    if (pMenu == nullptr || pDocument == nullptr)
        return E_POINTER;
    auto indices = [](size_t n) {
        std::vector<int> ids(n);
        for (size_t i = 0; i < n; ++i)
            ids[i] = static_cast<int>(i);
        return ids;
    };
    // With the disk wanted and shared MIDI patterns present, a "DISK" submenu of the shared
    // patterns (split into "MIDI" and "Audio" when there are audio ones too).
    if (bWithDisk)
    {
        const CSharedPatterns& shared = CSharedPatterns::Get();
        auto list = [&shared](int nKind) {
            // A negative count would become an enormous size, so it is treated as 0. A name that
            // cannot be read leaves an empty entry, which keeps positions equal to list indices.
            std::vector<CString> names(static_cast<size_t>(std::max(0, shared.GetCount(nKind))));
            for (size_t i = 0; i < names.size(); ++i)
                shared.GetName(nKind, static_cast<int>(i), &names[i]);
            return names;
        };
        const std::vector<CString> midi = list(1);
        const std::vector<CString> audio = list(2);
        if (!midi.empty())
        {
            HMENU hDisk = AppendPopup(pMenu, ResText(kIdsDisk, u"DISK"));
            if (hDisk == nullptr)
                return E_FAIL;
            CMenu disk;
            // Attach lets the CMenu helpers work on a popup that pMenu already owns. It must be
            // detached before the wrapper goes out of scope, because the CMenu destructor destroys
            // an attached menu.
            disk.Attach(hDisk);
            HRESULT hr = S_OK;
            if (audio.empty())
            {
                hr = AppendMenuItemsGrouped(&disk, indices(midi.size()), midi, nDiskMidiBase);
            }
            else
            {
                CMenu sub;
                HMENU hMidi = AppendPopup(&disk, ResText(kIdsMidi, u"MIDI"));
                HMENU hAudio = hMidi ? AppendPopup(&disk, ResText(kIdsAudio, u"Audio")) : nullptr;
                // hAudio is null when either popup failed, so this one test covers both.
                hr = hAudio ? S_OK : E_FAIL;
                if (SUCCEEDED(hr))
                {
                    sub.Attach(hMidi);
                    hr = AppendMenuItemsGrouped(&sub, indices(midi.size()), midi, nDiskMidiBase);
                    sub.Detach();
                }
                if (SUCCEEDED(hr))
                {
                    sub.Attach(hAudio);
                    hr = AppendMenuItemsGrouped(&sub, indices(audio.size()), audio, nDiskAudioBase);
                    sub.Detach();
                }
            }
            // Comes before the error return, so the handle is detached on failure as well.
            disk.Detach();
            if (FAILED(hr))
                return hr;
        }
    }
    // The project's patterns, in an "In use" and a "Not in use" submenu.
    std::set<short> inUse;
    std::set<short> notInUse;
    HRESULT hr = pDocument->CollectUnusedPatterns(&inUse, &notInUse);
    if (FAILED(hr))
        return hr;
    struct CSet
    {
        const std::set<short>* pIds;
        UINT nTitle;
        LPCWSTR pszTitle;
    } sets[] = {{&inUse, kIdsInUse, u"In use"}, {&notInUse, kIdsNotInUse, u"Not in use"}};
    for (const CSet& set : sets)
    {
        if (set.pIds->empty())
            continue;
        std::vector<int> ids;
        std::vector<CString> names;
        for (short nId : *set.pIds)   // ascending
        {
            CPattern* pPattern = nullptr;
            // A pattern that cannot be fetched is skipped in both lists, which keeps them the same
            // length as AppendMenuItemsGrouped requires.
            if (FAILED(pDocument->GetPattern(nId, &pPattern)) || pPattern == nullptr)
                continue;
            ids.push_back(nId);
            names.push_back(pPattern->GetName());
        }
        HMENU hPopup = AppendPopup(pMenu, ResText(set.nTitle, set.pszTitle));
        if (hPopup == nullptr)
            return E_FAIL;
        CMenu popup;
        popup.Attach(hPopup);
        hr = AppendMenuItemsGrouped(&popup, ids, names, nProjectBase);
        popup.Detach();
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Adds one item for each of the 128 controllers, so command nIdBase + n means controller n. Names
// come from the track's instrument, then from GetControllerName with the document, and last from
// GetControllerName without one.
HRESULT AppendControllerMenu(CMenu* pMenu, CMidiDoc* pDocument, int nIdBase)
{
    if (pMenu == nullptr)
        return E_POINTER;
    CTrack* pTrack = nullptr;
    HRESULT hr = FindControllerNamingTrack(pDocument, &pTrack);
    // A failed lookup is not an error for the menu; it only means that no instrument names are
    // used.
    if (FAILED(hr))
        pTrack = nullptr;
    const BOOL bNamed = pTrack != nullptr && HasInstrumentControllerNames(pTrack);
    // The resource text serves as a format string, so a translation must keep the number before
    // the name.
    const CString format = ResText(kIdsInstrumentController, u"%d: %s (Instrument)");
    int nCounter = 0;
    for (int n = 0; n < 128; ++n)
    {
        CString text;
        CString name;
        // Compared with S_OK because S_FALSE, meaning no name for this number, would pass a
        // SUCCEEDED test with an empty text.
        if (bNamed && GetInstrumentControllerName(pTrack, n, &name) == S_OK)
            text.Format(format, n, static_cast<LPCWSTR>(name));
        else if (FAILED(GetControllerName(n, &text, pDocument)))
            GetControllerName(n, &text, nullptr);
        hr = AppendMenuItemWithBreak(pMenu, static_cast<UINT>(nIdBase + n), text, &nCounter);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// The singleton keeps ownership of the result. Don't hold the pointer for long: a later call after
// the folder setting changed, or DeleteDeviceChainDirMenu, destroys the object.
CDirectoryMenu* GetDeviceChainDirMenu()
{
    return FolderMenuOfSetting(DeviceChainMenu(), GetAppConfig()->GetDeviceChainsFolder(),
                               ResText(kIdsDeviceChainExtension, u".MvH"));
}

CDirectoryMenu* GetArpPresetDirMenu()
{
    return FolderMenuOfSetting(ArpPresetMenu(), GetAppConfig()->GetArpeggiatorPresetFolder(),
                               ResText(kIdsArpPresetExtension, u".ARP"));
}

// The next GetDeviceChainDirMenu call builds the object again, so this may be called more than
// once.
void DeleteDeviceChainDirMenu()
{
    DeviceChainMenu().reset();
}

void DeleteArpPresetDirMenu()
{
    ArpPresetMenu().reset();
}

HRESULT AppendDeviceChainFileMenu(CMenu* pMenu, int nFirstId, BOOL bClearMaps)
{
    return AppendFolderMenu(pMenu, nFirstId, bClearMaps, GetAppConfig()->GetDeviceChainsFolder(), GetDeviceChainDirMenu());
}

HRESULT AppendArpPresetFileMenu(CMenu* pMenu, int nFirstId, BOOL bClearMaps)
{
    return AppendFolderMenu(pMenu, nFirstId, bClearMaps, GetAppConfig()->GetArpeggiatorPresetFolder(), GetArpPresetDirMenu());
}

// Expects an empty menu, since "None" is addressed as position 0 below. Command 1 is "None"; patch
// p of the bank at index i gets i * 128 + p + 2, which ApplySynthPatchMenuChoice decodes.
HRESULT AppendSynthPatchMenu(CMenu* pMenu, CTrack* pTrack, int nChannel)
{
    if (pMenu == nullptr)
        return E_POINTER;
    // The synth playing the channel, and its wrapper.
    ISynthWrap* pWrap = nullptr;
    INivoSoftSynth* pSynth = nullptr;
    HRESULT hr = PatchSynth(pTrack, nChannel, &pWrap, &pSynth);
    if (FAILED(hr))
        return hr;
    // "None" first.
    if (!pMenu->AppendMenu(MF_STRING, 1, ResText(kIdsNone, u"None")))
        return E_FAIL;
    // "None" is checked while the channel has no bank.
    LONG lBank = -1;
    // Both start at -1, so a value the wrapper does not fill in counts as not set.
    LONG lPatch = -1;
    pWrap->GetChannelBank(nChannel, &lBank);
    pWrap->GetChannelPatch(nChannel, &lPatch);
    if (lBank == -1)
        pMenu->CheckMenuItem(0, MF_BYPOSITION | MF_CHECKED);
    // The banks, from the channel's instrument or else the synth.
    CBankSource source(pSynth, nChannel);
    const std::vector<LONG> banks = source.Banks();
    // One submenu of the 128 patch names per bank (a number where a name is missing), the
    // channel's patch checked in its bank.
    for (size_t i = 0; i < banks.size(); ++i)
    {
        const LONG b = banks[i];
        // A skipped bank still uses up its index i, so the commands of later banks keep matching
        // their positions in the list.
        if (b == -1)
            continue;
        INivoNameList* pNames = nullptr;
        if (FAILED(source.PatchNames(b, &pNames)) || pNames == nullptr)
            continue;
        std::vector<int> ids(128);
        std::vector<CString> names(128);
        for (int p = 0; p < 128; ++p)
        {
            // The buffer is zeroed and one byte longer than the size passed on, so even a name
            // that fills all 256 bytes ends with a zero.
            char szName[257] = {};
            if (SUCCEEDED(pNames->GetName(p, szName, 256)))
                names[p] = PlugInText(szName, 256);
            if (names[p].IsEmpty())
                names[p].Format(u"%d", p);
            // Patch 5 of the second bank gets 1 * 128 + 5 + 2 = 135.
            ids[p] = static_cast<int>(i) * 128 + p + 2;
        }
        char szTitle[257] = {};
        pNames->GetTitle(szTitle, 256);
        pNames->Release();
        HMENU hPopup = ::CreatePopupMenu();
        if (hPopup == nullptr)
            return E_OUTOFMEMORY;
        CMenu popup;
        popup.Attach(hPopup);
        // The ids are already complete commands, hence the base of 0.
        hr = AppendMenuItemsGrouped(&popup, ids, names, 0);
        // The range test also protects the index into ids, as lPatch can be -1 or any other value
        // the wrapper reports.
        if (SUCCEEDED(hr) && b == lBank && lPatch >= 0 && lPatch <= 127)
            popup.CheckMenuItem(static_cast<UINT>(ids[lPatch]), MF_BYCOMMAND | MF_CHECKED);
        CString title;
        title.Format(u"%u-%s", static_cast<unsigned>(b), static_cast<LPCWSTR>(PlugInText(szTitle, 256)));
        // Detached before the append, so that the handle has one owner: pMenu on success, the
        // DestroyMenu call on failure.
        popup.Detach();
        if (FAILED(hr) || !pMenu->AppendMenu(MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(hPopup), title))
        {
            // A failed submenu is left out; the rest is still built.
            ::DestroyMenu(hPopup);
            continue;
        }
    }
    // When no bank submenu was added, "None" stays alone: unchecked and greyed.
    if (pMenu->GetMenuItemCount() == 1)
    {
        pMenu->CheckMenuItem(0, MF_BYPOSITION | MF_UNCHECKED);
        pMenu->EnableMenuItem(0, MF_BYPOSITION | MF_GRAYED);
    }
    return S_OK;
}

// Reads the bank list again to decode the command, so the synth must report the same banks in the
// same order as when AppendSynthPatchMenu built the menu.
HRESULT ApplySynthPatchMenuChoice(UINT nId, CTrack* pTrack, int nChannel)
{
    ISynthWrap* pWrap = nullptr;
    INivoSoftSynth* pSynth = nullptr;
    HRESULT hr = PatchSynth(pTrack, nChannel, &pWrap, &pSynth);
    if (FAILED(hr))
        return hr;
    if (nId == 1)
    {
        // "None" only clears the wrapper's record of bank and patch; no bank select or program
        // change is sent.
        pWrap->SetChannelBank(nChannel, -1);
        return pWrap->SetChannelPatch(nChannel, -1);
    }
    if (nId < 2)
        return E_INVALIDARG;
    // Reverses the numbering of the menu: 135 gives k = 133, so bank index 1 and patch 5.
    const UINT k = nId - 2;
    CBankSource source(pSynth, nChannel);
    const std::vector<LONG> banks = source.Banks();
    // Catches a command beyond the current banks, for instance when the list has become shorter
    // since the menu was built.
    if (k / 128 >= banks.size())
        return E_INVALIDARG;
    const LONG lBank = banks[k / 128];
    const LONG lPatch = static_cast<LONG>(k % 128);
    // The bank select has to go first, because a MIDI program change picks its patch from the bank
    // selected before it.
    hr = pTrack->SendBankSelect(nChannel, lBank, 0);
    if (SUCCEEDED(hr))
        hr = pTrack->SendProgramChange(nChannel, lPatch);
    if (FAILED(hr))
        return hr;
    // Recorded only after both messages were sent, so a failed send leaves the old bank and patch
    // checked in the next menu.
    pWrap->SetChannelBank(nChannel, lBank);
    return pWrap->SetChannelPatch(nChannel, lPatch);
}

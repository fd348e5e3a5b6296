// The process clipboard and dropped files. CF_TEXT and CF_UNICODETEXT stand for each other
// (the missing one is made on demand); with a presenter, text also goes to and comes from the
// display's clipboard (ClipboardText.cpp).

#include "ClipboardApi.h"
#include "ClipboardText.h"
#include "UiInternal.h"
#include "Memory.h"

#include <map>

namespace
{
// Keeps the clipboard as one process-wide table from format number to memory block, and dropped
// files as a second table from handle value to paths and point, each under its own lock. A thread
// opens the clipboard, empties, fills or reads it, then closes it; those middle steps are refused
// to a thread that does not have it open. Text set here is also published outward, and reads of
// text first import what came from outside. A drop is stored, its handle posted to the accepting
// window, and its record kept until DragFinish.
std::mutex g_clipLock;
struct CClipboard
{
    HWND owner = nullptr;
    HWND openedBy = nullptr;
    DWORD openedThread = 0;
    bool open = false;
    // Ordered by format number, which EnumClipboardFormats relies on to step upwards.
    std::map<UINT, HGLOBAL> data;
    // Goes up when contents are emptied, set or imported; a text form made on demand by
    // GetClipboardData leaves it alone.
    DWORD sequence = 0;
    std::unordered_map<std::u16string, UINT> formats;
    std::map<UINT, std::u16string> names;
    UINT nextFormat = 0xC000;
};

// Made at first use and never deleted, so it still exists for code that runs while statics are
// being destroyed. The caller holds g_clipLock while using it.
CClipboard& Clip()
{
    static auto* c = new CClipboard();
    return *c;
}

bool OpenedByCaller(CClipboard& c)
{
    // Compares the thread, not the window, so code for another window on the opening thread passes
    // too. The caller holds g_clipLock.
    return c.open && c.openedThread == GetCurrentThreadId();
}

struct CDrop
{
    std::vector<std::u16string> files;
    POINT pt{0, 0};
};

std::mutex g_dropLock;
std::unordered_map<uintptr_t, CDrop>& Drops()
{
    static auto* table = new std::unordered_map<uintptr_t, CDrop>();
    return *table;
}
uintptr_t g_nextDrop = 0x90000;

bool IsText(UINT format)
{
    return format == CF_TEXT || format == CF_UNICODETEXT;
}

// Text another program put on the display's clipboard replaces the contents (g_clipLock
// taken here).
void ImportForeignText()
{
    // Null means there is nothing to import, and the contents, owner and sequence number stay as
    // they are.
    HGLOBAL foreign = UiClipboardForeignText();
    if (!foreign)
        return;
    std::lock_guard<std::mutex> lock(g_clipLock);
    CClipboard& c = Clip();
    for (auto& [format, mem] : c.data)
    {
        (void)format;
        GlobalFree(mem);
    }
    c.data.clear();
    c.data[CF_UNICODETEXT] = foreign;
    // The text was not put there by a window of this process, so no window owns it.
    c.owner = nullptr;
    c.sequence++;
}
}  // namespace

UINT RegisterClipboardFormat(LPCWSTR lpszFormat)
{
    if (!lpszFormat || !*lpszFormat)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard<std::mutex> lock(g_clipLock);
    CClipboard& c = Clip();
    std::u16string key = UiUpper(lpszFormat);
    auto it = c.formats.find(key);
    if (it != c.formats.end())
        return it->second;
    UINT id = c.nextFormat++;
    c.formats[key] = id;
    // Keeps the spelling of the first registration; a later one differing only in case gets the
    // same number and does not change the name.
    c.names[id] = lpszFormat;
    return id;
}

int GetClipboardFormatName(UINT format, LPWSTR lpszFormatName, int cchMaxCount)
{
    std::lock_guard<std::mutex> lock(g_clipLock);
    auto it = Clip().names.find(format);
    if (it == Clip().names.end() || !lpszFormatName || cchMaxCount <= 0)
        return 0;
    // cchMaxCount counts the terminator: a 10-character name with room for 5 is cut to 4
    // characters plus the NUL, and 4 is returned.
    int n = std::min(static_cast<int>(it->second.size()), cchMaxCount - 1);
    std::copy(it->second.begin(), it->second.begin() + n, lpszFormatName);
    lpszFormatName[n] = 0;
    return n;
}

BOOL OpenClipboard(HWND hWndNewOwner)
{
    std::lock_guard<std::mutex> lock(g_clipLock);
    CClipboard& c = Clip();
    // The same thread may open again with the same window. Opens are not counted, so a single
    // CloseClipboard ends them all.
    if (c.open && !(c.openedThread == GetCurrentThreadId() && c.openedBy == hWndNewOwner))
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    c.open = true;
    c.openedBy = hWndNewOwner;
    c.openedThread = GetCurrentThreadId();
    return TRUE;
}

BOOL CloseClipboard()
{
    std::lock_guard<std::mutex> lock(g_clipLock);
    CClipboard& c = Clip();
    if (!OpenedByCaller(c))
        return FALSE;
    c.open = false;
    c.openedBy = nullptr;
    c.openedThread = 0;
    return TRUE;
}

BOOL EmptyClipboard()
{
    std::lock_guard<std::mutex> lock(g_clipLock);
    CClipboard& c = Clip();
    if (!OpenedByCaller(c))
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    for (auto& [format, mem] : c.data)
    {
        (void)format;
        GlobalFree(mem);
    }
    c.data.clear();
    // Ownership passes here, not in OpenClipboard: a window that opens the clipboard just to read
    // does not become its owner.
    c.owner = c.openedBy;
    c.sequence++;
    return TRUE;
}

HANDLE SetClipboardData(UINT uFormat, HANDLE hMem)
{
    std::lock_guard<std::mutex> lock(g_clipLock);
    CClipboard& c = Clip();
    // Nothing is stored when refused, so hMem stays with the caller.
    if (!OpenedByCaller(c) || !hMem || uFormat == 0)
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    auto it = c.data.find(uFormat);
    // Setting the very block already held must not free it, as it stays in the table.
    if (it != c.data.end() && it->second != hMem)
        GlobalFree(it->second);
    c.data[uFormat] = hMem;
    c.sequence++;
    if (IsText(uFormat))
    {
        // The other text form no longer matches; it is made again when asked for.
        UINT other = uFormat == CF_TEXT ? CF_UNICODETEXT : CF_TEXT;
        auto stale = c.data.find(other);
        if (stale != c.data.end())
        {
            GlobalFree(stale->second);
            c.data.erase(stale);
        }
        // Publishing takes the Unicode form. For CF_TEXT that is a temporary block, freed below;
        // when hMem itself is passed it belongs to the clipboard and is kept.
        HGLOBAL unicode = uFormat == CF_UNICODETEXT ? hMem : UiClipboardConvertText(CF_UNICODETEXT, hMem);
        UiClipboardPublishText(unicode);
        if (unicode != hMem && unicode)
            GlobalFree(unicode);
    }
    return hMem;
}

HANDLE GetClipboardData(UINT uFormat)
{
    // Done before locking, because ImportForeignText takes g_clipLock itself and a std::mutex
    // cannot be locked twice by one thread.
    if (IsText(uFormat))
        ImportForeignText();
    std::lock_guard<std::mutex> lock(g_clipLock);
    CClipboard& c = Clip();
    if (!OpenedByCaller(c))
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    auto it = c.data.find(uFormat);
    if (it == c.data.end() && IsText(uFormat))
    {
        auto other = c.data.find(uFormat == CF_TEXT ? CF_UNICODETEXT : CF_TEXT);
        // The converted block is stored beside its source, so the clipboard owns it and a repeated
        // read finds the same one. If the conversion fails, the result is null.
        if (other != c.data.end())
            if (HGLOBAL made = UiClipboardConvertText(uFormat, other->second))
                it = c.data.emplace(uFormat, made).first;
    }
    return it == c.data.end() ? nullptr : it->second;
}

BOOL IsClipboardFormatAvailable(UINT format)
{
    if (IsText(format))
        ImportForeignText();
    std::lock_guard<std::mutex> lock(g_clipLock);
    const CClipboard& c = Clip();
    // Either form is enough, since GetClipboardData can make the other from it.
    if (IsText(format))
        return c.data.count(CF_TEXT) || c.data.count(CF_UNICODETEXT) ? TRUE : FALSE;
    return c.data.count(format) ? TRUE : FALSE;
}

int CountClipboardFormats()
{
    std::lock_guard<std::mutex> lock(g_clipLock);
    // Counts the blocks held, not the forms that could be made: after CF_UNICODETEXT alone is set
    // on an empty clipboard this is 1, and 2 once CF_TEXT has been read.
    return static_cast<int>(Clip().data.size());
}

UINT EnumClipboardFormats(UINT format)
{
    std::lock_guard<std::mutex> lock(g_clipLock);
    CClipboard& c = Clip();
    // With formats 1 and 13 held, passing 0 gives 1, passing 1 gives 13, and passing 13 gives 0,
    // the end.
    auto it = format == 0 ? c.data.begin() : c.data.upper_bound(format);
    return it == c.data.end() ? 0 : it->first;
}

HWND GetClipboardOwner()
{
    std::lock_guard<std::mutex> lock(g_clipLock);
    return Clip().owner;
}

DWORD GetClipboardSequenceNumber()
{
    std::lock_guard<std::mutex> lock(g_clipLock);
    return Clip().sequence;
}

void DragAcceptFiles(HWND hWnd, BOOL fAccept)
{
    DWORD ex = static_cast<DWORD>(GetWindowLongPtr(hWnd, GWL_EXSTYLE));
    SetWindowLongPtr(hWnd, GWL_EXSTYLE, fAccept ? (ex | WS_EX_ACCEPTFILES) : (ex & ~WS_EX_ACCEPTFILES));
}

UINT DragQueryFile(HDROP hDrop, UINT iFile, LPWSTR lpszFile, UINT cch)
{
    std::lock_guard<std::mutex> lock(g_dropLock);
    auto it = Drops().find(reinterpret_cast<uintptr_t>(hDrop));
    if (it == Drops().end())
        return 0;
    const auto& files = it->second.files;
    // Tested before the range check below, which would otherwise answer 0 for this index.
    if (iFile == 0xFFFFFFFF)
        return static_cast<UINT>(files.size());
    if (iFile >= files.size())
        return 0;
    const std::u16string& f = files[iFile];
    // The length leaves out the NUL, so the buffer needs one character more.
    if (!lpszFile)
        return static_cast<UINT>(f.size());
    if (cch == 0)
        return 0;
    // cch is at least 1 here; the test above keeps cch - 1 from wrapping round.
    UINT n = std::min<UINT>(static_cast<UINT>(f.size()), cch - 1);
    std::copy(f.begin(), f.begin() + n, lpszFile);
    lpszFile[n] = 0;
    return n;
}

BOOL DragQueryPoint(HDROP hDrop, LPPOINT ppt)
{
    std::lock_guard<std::mutex> lock(g_dropLock);
    auto it = Drops().find(reinterpret_cast<uintptr_t>(hDrop));
    if (it == Drops().end() || !ppt)
        return FALSE;
    *ppt = it->second.pt;
    return TRUE;
}

void DragFinish(HDROP hDrop)
{
    std::lock_guard<std::mutex> lock(g_dropLock);
    Drops().erase(reinterpret_cast<uintptr_t>(hDrop));
}

BOOL HeadlessDropFiles(HWND hWnd, const LPCWSTR* ppszFiles, UINT cFiles, POINT ptClient)
{
    // The window, or its nearest ancestor, that accepts files.
    HWND target = hWnd;
    // Climbs through child windows only: a window without WS_CHILD ends the search, so a popup's
    // owner is not tried.
    while (target && !(GetWindowLongPtr(target, GWL_EXSTYLE) & WS_EX_ACCEPTFILES))
        target = (GetWindowLongPtr(target, GWL_STYLE) & WS_CHILD) ? GetParent(target) : nullptr;
    if (!target || !ppszFiles || cFiles == 0)
        return FALSE;
    // The point came relative to hWnd, and DragQueryPoint must give it relative to the window that
    // gets the message.
    if (target != hWnd)
        MapWindowPoints(hWnd, target, &ptClient, 1);
    CDrop drop;
    for (UINT i = 0; i < cFiles; ++i)
        drop.files.push_back(UiString(ppszFiles[i]));
    drop.pt = ptClient;
    uintptr_t h;
    {
        std::lock_guard<std::mutex> lock(g_dropLock);
        // The handle is a lookup key, not a pointer: the first drop gets 0x90000, the next
        // 0x90004. The record is stored before the message is posted, so the receiver can find it.
        h = g_nextDrop;
        g_nextDrop += 4;
        Drops()[h] = std::move(drop);
    }
    return PostMessage(target, WM_DROPFILES, static_cast<WPARAM>(h), 0);
}

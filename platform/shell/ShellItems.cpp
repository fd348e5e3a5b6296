/*
 * Converts shell ID lists and program-form names to paths of typed items and back, and answers
 * from those paths where an item lies on the host, what it is called, what it holds and how it
 * sorts. DecodeIdList and ParseName build an ItemPath; the naming, attribute, listing and icon
 * functions read one, and MakeIdList packs it into bytes again. HostPathOf is the bridge to the
 * disk for listing, entering and looking for subfolders. No state is kept here between calls, and
 * an entry's folder flag records what the disk said when the item was made.
 */
#include "ShellItems.h"

#include "FileApi.h"
#include "PathApi.h"
#include "TextApi.h"
#include "UserFolders.h"
#include "ComApi.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace shellns
{

// NameOf hands these out as parsing names and ParseName takes them back without regard to case, so
// the mixed case of the hex digits does not matter.
const char16_t kDocumentsClass[] = u"::{450d8fba-ad25-11d0-98a8-0800361b1103}";
const char16_t kComputerClass[] = u"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}";
const char16_t kNetworkClass[] = u"::{208D2C60-3AEA-1069-A2D7-08002B30309D}";

namespace
{
    constexpr size_t kItemHeader = 4;   // count, kind, flags

    // stat follows links, so a link to a folder counts as a folder and a dangling link does not.
    bool IsFolderOnDisk(const std::string& host)
    {
        struct stat st;
        return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }

    // A name passes when its bytes survive the trip to UTF-16 and back unchanged; one that does
    // not could not be found again from its program-form name.
    bool IsValidUtf8(const std::string& text)
    {
        return ToUtf8(FromUtf8(text)) == text;
    }

    // The root "/" already ends in a separator, so "/" and "home" give "/home" and not "//home".
    std::string JoinHost(const std::string& folder, const std::string& name)
    {
        if (!folder.empty() && folder.back() == '/')
            return folder + name;
        return folder + "/" + name;
    }

    // C: is the host root. For another letter the path layer maps "D:\", and trailing slashes are
    // then cut, though a lone "/" stays.
    std::string DriveHostFolder(char letter)
    {
        if (letter == 'C')
            return "/";
        char16_t root[] = {static_cast<char16_t>(letter), u':', u'\\', 0};
        std::string host = HostPathFromWindowsNoResolve(root);
        while (host.size() > 1 && host.back() == '/')
            host.pop_back();
        return host;
    }

    bool DriveExists(char letter)
    {
        return letter == 'C' || IsFolderOnDisk(DriveHostFolder(letter));
    }

    std::u16string Lower(std::u16string text)
    {
        for (auto& ch : text)
            ch = towlower(ch);
        return text;
    }

    // Stops at the first subfolder, dot folders included. A folder that cannot be opened counts as
    // having none.
    bool HasSubfolder(const std::string& host)
    {
        DIR* dir = ::opendir(host.c_str());
        if (!dir)
            return false;
        bool found = false;
        while (dirent* entry = ::readdir(dir))
        {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            // The entry type from readdir settles most cases without a stat; only links and
            // unknown types need one.
            if (entry->d_type == DT_DIR ||
                ((entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) && IsFolderOnDisk(JoinHost(host, entry->d_name))))
            {
                found = true;
                break;
            }
        }
        ::closedir(dir);
        return found;
    }

    // Names without regard to case: ASCII byte by byte, the rest through UTF-16.
    int CompareNoCase(const std::string& a, const std::string& b)
    {
        const size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i)
        {
            const auto ca = static_cast<unsigned char>(a[i]);
            const auto cb = static_cast<unsigned char>(b[i]);
            if (ca >= 0x80 || cb >= 0x80)
            {
                // Every byte before i was ASCII in both names, so i is the start of a character in
                // each and the tails can be converted on their own.
                const int c = Lower(FromUtf8(a.substr(i))).compare(Lower(FromUtf8(b.substr(i))));
                return c < 0 ? -1 : c > 0 ? 1 : 0;
            }
            const int la = ca >= 'A' && ca <= 'Z' ? ca + 32 : ca;
            const int lb = cb >= 'A' && cb <= 'Z' ? cb + 32 : cb;
            if (la != lb)
                return la < lb ? -1 : 1;
        }
        if (a.size() == b.size())
            return 0;
        // One name is the start of the other, and the shorter goes first: "Take" before "Take 2".
        return a.size() < b.size() ? -1 : 1;
    }

    // A total order: 0 means equal kind, flags and data. "Abc" and "abc" tie without case, so
    // their bytes decide and 'A' (0x41) puts "Abc" first. Without that last step two different
    // files could compare as the same item.
    int CompareItems(const Item& a, const Item& b)
    {
        if (a.kind != b.kind)
            return a.kind < b.kind ? -1 : 1;
        if (a.kind == kKindEntry)
        {
            if (a.IsFolder() != b.IsFolder())
                return a.IsFolder() ? -1 : 1;
            if (int c = CompareNoCase(a.data, b.data); c != 0)
                return c;
        }
        if (int c = a.data.compare(b.data); c != 0)
            return c < 0 ? -1 : 1;
        if (a.flags != b.flags)
            return a.flags < b.flags ? -1 : 1;
        return 0;
    }

    // Splits a program-form path into names ('\' and '/' separate; "." is skipped, ".." goes up).
    bool SplitNames(const std::u16string& text, std::vector<std::u16string>& names)
    {
        std::u16string name;
        // Ends the name collected so far. Empty names are dropped, so doubled and trailing
        // separators change nothing: "\a\\b\..\c\" gives "a", "c".
        auto flush = [&]() {
            if (name.empty() || name == u".")
            {
            }
            else if (name == u"..")
            {
                // Going above the starting folder is an error; it is not held at the top.
                if (names.empty())
                    return false;
                names.pop_back();
            }
            else
            {
                names.push_back(name);
            }
            name.clear();
            return true;
        };
        for (char16_t ch : text)
        {
            if (ch == u'\\' || ch == u'/')
            {
                if (!flush())
                    return false;
            }
            else
            {
                name += ch;
            }
        }
        // The last name has no separator after it and still has to be flushed.
        return flush();
    }

    // Names below a host folder, matched as written, else without regard to case.
    HRESULT ParseEntries(const std::string& base, const std::vector<std::u16string>& names, ItemPath& out)
    {
        // Each round looks up one name in folder, appends its item and steps down. With no names
        // it succeeds and adds nothing, which is how "C:\" comes to mean the drive itself. After a
        // failure out may hold the items found so far, so go by the result.
        std::string folder = base;
        for (size_t i = 0; i < names.size(); ++i)
        {
            const bool last = i + 1 == names.size();
            const HRESULT missing = HRESULT_FROM_WIN32(last ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
            for (char16_t ch : names[i])
            {
                if (ch < 0x20 || std::u16string_view(u"<>:\"|?*").find(ch) != std::u16string_view::npos)
                    return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
            }
            std::string name = ToUtf8(names[i]);
            std::string host = JoinHost(folder, name);
            struct stat st;
            // The name as written wins over any other spelling. lstat does not follow links, so a
            // dangling link still counts as present.
            if (::lstat(host.c_str(), &st) != 0)
            {
                DIR* dir = ::opendir(folder.c_str());
                if (!dir)
                    return missing;
                std::u16string wanted = Lower(names[i]);
                std::string match;
                while (dirent* entry = ::readdir(dir))
                {
                    // Several names may differ only in case. The smallest by bytes is taken, so
                    // the answer does not depend on the order of readdir: for "SONG.WAV",
                    // "Song.wav" wins over "song.wav".
                    if (Lower(FromUtf8(entry->d_name)) == wanted && IsValidUtf8(entry->d_name) &&
                        (match.empty() || match > entry->d_name))
                        match = entry->d_name;
                }
                ::closedir(dir);
                if (match.empty())
                    return missing;
                // The item keeps the spelling on disk, not the one typed, so both ways of writing
                // a name lead to the same item bytes.
                name = match;
                host = JoinHost(folder, name);
            }
            Item item;
            item.kind = kKindEntry;
            item.data = name;
            item.flags = IsFolderOnDisk(host) ? kItemFolder : 0;
            // Only the last name may be a file, as nothing lies below one.
            if (!last && !item.IsFolder())
                return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
            out.push_back(item);
            folder = host;
        }
        return S_OK;
    }

    bool EqualsNoCase(const std::u16string& a, const char16_t* b)
    {
        return Lower(a) == Lower(b);
    }

    // Cuts trailing backslashes but leaves three characters, so "C:\" stays a root while
    // "C:\home\" becomes "C:\home".
    std::u16string WindowsFolder(const std::string& host)
    {
        std::u16string path = WindowsPathFromHost(host.c_str());
        while (path.size() > 3 && path.back() == u'\\')
            path.pop_back();
        return path;
    }
} // namespace

Item VirtualItem(VirtualId id)
{
    Item item;
    item.kind = kKindVirtual;
    item.data.assign(1, static_cast<char>(id));
    return item;
}

// The letter is stored as given and must already be upper-case, since items compare by their
// bytes; ParseName raises it first.
Item DriveItem(char letter)
{
    Item item;
    item.kind = kKindDrive;
    item.data.assign(1, letter);
    return item;
}

LPITEMIDLIST MakeIdList(const ItemPath& items)
{
    // Two bytes for the zero count that ends the list. My Computer and C: take 5 + 5 + 2 = 12
    // bytes, and an empty path is the terminator alone.
    size_t size = 2;
    for (const Item& item : items)
        size += kItemHeader + item.data.size();
    auto* bytes = static_cast<BYTE*>(CoTaskMemAlloc(size));
    if (!bytes)
        return nullptr;
    BYTE* p = bytes;
    for (const Item& item : items)
    {
        const size_t cb = kItemHeader + item.data.size();
        // The count is stored low byte first and includes the header: a 255-byte name gives 259,
        // or 0x0103, written as 03 01.
        p[0] = static_cast<BYTE>(cb & 0xFF);
        p[1] = static_cast<BYTE>(cb >> 8);
        p[2] = item.kind;
        p[3] = item.flags;
        std::memcpy(p + kItemHeader, item.data.data(), item.data.size());
        p += cb;
    }
    p[0] = 0;
    p[1] = 0;
    return reinterpret_cast<LPITEMIDLIST>(bytes);
}

bool DecodeIdList(LPCITEMIDLIST pidl, ItemPath& out)
{
    // A null list means the desktop, just like a list with only a terminator: nothing is appended.
    if (!pidl)
        return true;
    const auto* p = reinterpret_cast<const BYTE*>(pidl);
    // No length is passed in, so the walk relies on the zero count at the end of the list.
    for (;;)
    {
        const size_t cb = p[0] | (p[1] << 8);
        if (cb == 0)
            return true;
        // A count below the header size would make the data length wrap around below zero in the
        // subtraction further on.
        if (cb < kItemHeader || cb > 0x7FFF)
            return false;
        Item item;
        item.kind = p[2];
        item.flags = p[3];
        item.data.assign(reinterpret_cast<const char*>(p + kItemHeader), cb - kItemHeader);
        // Empty data is refused because the functions here read data[0] without testing for it.
        if (item.kind < kKindVirtual || item.kind > kKindEntry || item.data.empty())
            return false;
        out.push_back(std::move(item));
        p += cb;
    }
}

std::string DocumentsHostFolder()
{
    return HostDocumentsFolder();
}

std::string DesktopHostFolder()
{
    return HostDesktopFolder();
}

// Virtual items and drives restart the path, entries extend it: My Computer gives "", C: gives
// "/", then "home" gives "/home". The desktop, with no items, gives an empty path.
std::string HostPathOf(const ItemPath& items)
{
    std::string host;
    for (const Item& item : items)
    {
        switch (item.kind)
        {
        case kKindVirtual:
            host = item.data[0] == kVirtualDocuments ? DocumentsHostFolder() : std::string();
            break;
        case kKindDrive:
            host = DriveHostFolder(item.data[0]);
            break;
        default:
            // An entry directly below something without a host folder has no place on disk.
            if (host.empty())
                return std::string();
            host = JoinHost(host, item.data);
            break;
        }
    }
    return host;
}

std::u16string NameOf(const ItemPath& items, DWORD flags)
{
    const bool parsing = (flags & SHGDN_FORPARSING) != 0;
    const bool inFolder = (flags & SHGDN_INFOLDER) != 0;
    // The desktop is a virtual root, yet its parsing name is the path of the user's desktop
    // folder.
    if (items.empty())
        return parsing ? WindowsFolder(DesktopHostFolder()) : u"Desktop";
    const Item& last = items.back();
    if (last.kind == kKindVirtual)
    {
        switch (last.data[0])
        {
        case kVirtualDocuments:
            return parsing ? kDocumentsClass : u"My Documents";
        case kVirtualComputer:
            return parsing ? kComputerClass : u"My Computer";
        default:
            return parsing ? kNetworkClass : u"My Network Places";
        }
    }
    if (last.kind == kKindDrive)
    {
        std::u16string letter(1, static_cast<char16_t>(last.data[0]));
        return parsing ? letter + u":\\" : u"Local Disk (" + letter + u":)";
    }
    // SHGDN_INFOLDER reduces the parsing form to the bare name for entries only; drives and
    // virtual items have answered above in either case.
    if (!parsing || inFolder)
        return FromUtf8(last.data);
    // The full path: from the drive or from My Documents' folder.
    std::u16string path;
    for (const Item& item : items)
    {
        if (item.kind == kKindDrive)
            path = std::u16string(1, static_cast<char16_t>(item.data[0])) + u":";
        else if (item.kind == kKindVirtual)
            path = item.data[0] == kVirtualDocuments ? WindowsFolder(DocumentsHostFolder()) : std::u16string();
        else
        {
            // A drive starts as "C:" without a backslash, so the first name adds it: "C:",
            // "C:\home", "C:\home\a.wav". The test avoids a second one when the documents folder
            // is itself a drive root.
            if (path.empty() || path.back() != u'\\')
                path += u'\\';
            path += FromUtf8(item.data);
        }
    }
    return path;
}

// Cheap attributes are all gathered first and masked at the end. Subfolders are either known at
// once (the subfolders flag) or need a look at the folder in host; when both are unset, as for the
// network and for files, there are none.
ULONG AttributesOf(const ItemPath& items, ULONG requested)
{
    ULONG attributes = 0;
    bool subfolders = false;
    std::string host;
    if (items.empty())
    {
        attributes = SFGAO_FOLDER | SFGAO_FILESYSANCESTOR;
        subfolders = true;
    }
    else
    {
        const Item& last = items.back();
        if (last.kind == kKindVirtual)
        {
            attributes = SFGAO_FOLDER;
            if (last.data[0] == kVirtualComputer)
            {
                attributes |= SFGAO_FILESYSANCESTOR;
                // C: is always there, so My Computer has a child without asking the disk.
                subfolders = true;
            }
            else if (last.data[0] == kVirtualDocuments)
            {
                attributes |= SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR;
                host = DocumentsHostFolder();
            }
        }
        else if (last.kind == kKindDrive)
        {
            attributes = SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR;
            host = HostPathOf(items);
        }
        else
        {
            attributes = SFGAO_FILESYSTEM | SFGAO_CANCOPY | SFGAO_CANMOVE | SFGAO_CANRENAME | SFGAO_CANDELETE;
            if (last.IsFolder())
            {
                attributes |= SFGAO_FOLDER | SFGAO_FILESYSANCESTOR;
                host = HostPathOf(items);
            }
            else
            {
                attributes |= SFGAO_STREAM;
            }
            if (last.data[0] == '.')
                attributes |= SFGAO_HIDDEN;
        }
    }
    // The requested bit is tested first, so the directory is opened only for a caller that wants
    // this answer.
    if ((requested & SFGAO_HASSUBFOLDER) && (subfolders || (!host.empty() && HasSubfolder(host))))
        attributes |= SFGAO_HASSUBFOLDER;
    return attributes & requested;
}

// Appends to children and leaves what is already there. The virtual items and the drives are added
// in the order CompareItems would give them, so only disk entries need sorting.
bool ListChildren(const ItemPath& folder, DWORD contentFlags, std::vector<Item>& children)
{
    const bool folders = (contentFlags & SHCONTF_FOLDERS) != 0;
    const bool files = (contentFlags & SHCONTF_NONFOLDERS) != 0;
    const bool hidden = (contentFlags & SHCONTF_INCLUDEHIDDEN) != 0;
    if (folder.empty())
    {
        if (folders)
        {
            children.push_back(VirtualItem(kVirtualDocuments));
            children.push_back(VirtualItem(kVirtualComputer));
            children.push_back(VirtualItem(kVirtualNetwork));
        }
        return true;
    }
    const Item& last = folder.back();
    // The network is an empty folder, not an unreadable one, so this is a success.
    if (last.kind == kKindVirtual && last.data[0] == kVirtualNetwork)
        return true;
    if (last.kind == kKindVirtual && last.data[0] == kVirtualComputer)
    {
        if (folders)
        {
            for (char letter = 'A'; letter <= 'Z'; ++letter)
            {
                if (DriveExists(letter))
                    children.push_back(DriveItem(letter));
            }
        }
        return true;
    }
    if (!last.IsFolder())
        return false;
    const std::string host = HostPathOf(folder);
    DIR* dir = host.empty() ? nullptr : ::opendir(host.c_str());
    if (!dir)
        return false;
    const size_t first = children.size();
    while (dirent* entry = ::readdir(dir))
    {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        if (name[0] == '.' && !hidden)
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        // A link is listed as what it points to; a dangling one is listed as a file.
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN)
            isFolder = IsFolderOnDisk(JoinHost(host, name));
        if (isFolder ? !folders : !files)
            continue;
        Item item;
        item.kind = kKindEntry;
        item.flags = isFolder ? kItemFolder : 0;
        item.data = name;
        children.push_back(std::move(item));
    }
    ::closedir(dir);
    // readdir gives no useful order. Only the entries added by this call are sorted.
    std::sort(children.begin() + static_cast<std::ptrdiff_t>(first), children.end(),
              [](const Item& a, const Item& b) { return CompareItems(a, b) < 0; });
    return true;
}

HRESULT ParseName(const ItemPath& folder, const std::u16string& name, ItemPath& out)
{
    // The result is a full path from the desktop, not one relative to folder.
    out = folder;
    if (!folder.empty())
    {
        const std::string host = HostPathOf(folder);
        // My Computer and the network have no host folder, so names are not parsed below them;
        // full paths go through the desktop.
        if (host.empty() || !folder.back().IsFolder())
            return E_INVALIDARG;
        std::vector<std::u16string> names;
        if (!SplitNames(name, names))
            return E_INVALIDARG;
        return ParseEntries(host, names, out);
    }
    // Two leading separators, in any mix of '\' and '/', mark a network path.
    if (name.size() >= 2 && (name[0] == u'\\' || name[0] == u'/') && (name[1] == u'\\' || name[1] == u'/'))
        return HRESULT_FROM_WIN32(ERROR_BAD_NETPATH);
    std::u16string rest;
    if (name.compare(0, 3, u"::{") == 0)
    {
        const size_t close = name.find(u'}');
        if (close == std::u16string::npos)
            return E_INVALIDARG;
        const std::u16string cls = name.substr(0, close + 1);
        rest = name.substr(close + 1);
        // After the closing brace only a separator or the end may follow.
        if (!rest.empty() && rest[0] != u'\\' && rest[0] != u'/')
            return E_INVALIDARG;
        if (EqualsNoCase(cls, kDocumentsClass))
        {
            out.push_back(VirtualItem(kVirtualDocuments));
            std::vector<std::u16string> names;
            if (!SplitNames(rest, names))
                return E_INVALIDARG;
            return ParseEntries(DocumentsHostFolder(), names, out);
        }
        if (EqualsNoCase(cls, kNetworkClass))
        {
            out.push_back(VirtualItem(kVirtualNetwork));
            return rest.find_first_not_of(u"\\/") == std::u16string::npos ? S_OK : HRESULT_FROM_WIN32(ERROR_BAD_NETPATH);
        }
        if (!EqualsNoCase(cls, kComputerClass))
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        out.push_back(VirtualItem(kVirtualComputer));
        // What follows My Computer's class name is read as a drive path, so "::{...}\C:\x" and
        // "C:\x" give the same items.
        const size_t start = rest.find_first_not_of(u"\\/");
        if (start == std::u16string::npos)
            return S_OK;
        rest = rest.substr(start);
    }
    else
    {
        rest = name;
        out.push_back(VirtualItem(kVirtualComputer));
    }
    // iswalpha may also accept letters outside ASCII, which are no drive letters, hence the upper
    // limit.
    if (rest.size() < 2 || rest[1] != u':' || !iswalpha(rest[0]) || rest[0] > 0x7F)
        return E_INVALIDARG;
    if (rest.size() > 2 && rest[2] != u'\\' && rest[2] != u'/')
        return E_INVALIDARG;   // drive-relative paths do not name one item
    const char letter = static_cast<char>(towupper(rest[0]));
    if (!DriveExists(letter))
        return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    out.push_back(DriveItem(letter));
    std::vector<std::u16string> names;
    // Only the part after the colon is split, so ".." cannot climb out of the drive: "C:\a\.." is
    // the drive and "C:\.." is an error.
    if (!SplitNames(rest.substr(2), names))
        return E_INVALIDARG;
    return ParseEntries(DriveHostFolder(letter), names, out);
}

bool CanEnter(const ItemPath& items)
{
    if (items.empty() || items.back().kind == kKindVirtual)
        return true;
    if (!items.back().IsFolder())
        return false;
    const std::string host = HostPathOf(items);
    struct stat target;
    // The folder flag may be out of date, so the disk is asked again. target then identifies the
    // folder in the link check below.
    if (host.empty() || ::stat(host.c_str(), &target) != 0 || !S_ISDIR(target.st_mode))
        return false;
    // Every name on the way counts, not just the last, because the program-form path is made of
    // them all.
    for (const Item& item : items)
    {
        if (item.kind == kKindEntry && !IsValidUtf8(item.data))
            return false;
    }
    // A link back to a folder on its own path would be entered without end.
    for (size_t n = 1; n < items.size(); ++n)
    {
        ItemPath ancestor(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(n));
        const std::string up = HostPathOf(ancestor);
        struct stat st;
        // Device and inode identify a folder whatever path led to it. With /a/b/loop linking to
        // /a, the ancestors tried are "", "/", "/a" and "/a/b", and "/a" matches. The virtual one
        // has no path and is passed over.
        if (!up.empty() && ::stat(up.c_str(), &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino)
            return false;
    }
    return true;
}

// The first differing item decides. If one path is the start of the other, the shorter goes first,
// so a folder comes before its contents.
int Compare(const ItemPath& a, const ItemPath& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
    {
        if (int c = CompareItems(a[i], b[i]); c != 0)
            return c;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

// open matters only for folders on disk; the other items have one picture each.
int IconOf(const ItemPath& items, bool open)
{
    if (items.empty())
        return kShellIconComputer;
    const Item& last = items.back();
    if (last.kind == kKindVirtual)
    {
        switch (last.data[0])
        {
        case kVirtualDocuments:
            return kShellIconDocuments;
        case kVirtualComputer:
            return kShellIconComputer;
        default:
            return kShellIconNetwork;
        }
    }
    if (last.kind == kKindDrive)
        return kShellIconDrive;
    if (last.IsFolder())
        return open ? kShellIconFolderOpen : kShellIconFolder;
    // Only the text from the last dot counts, in lower case: "take.1.WAV" gives ".wav". A name
    // without a dot gets the plain file picture.
    const size_t dot = last.data.rfind('.');
    std::u16string ext = dot == std::string::npos ? std::u16string() : Lower(FromUtf8(last.data.substr(dot)));
    if (ext == u".wav")
        return kShellIconWave;
    if (ext == u".mid" || ext == u".midi")
        return kShellIconMidi;
    if (ext == u".ptn")
        return kShellIconPattern;
    return kShellIconFile;
}

} // namespace shellns

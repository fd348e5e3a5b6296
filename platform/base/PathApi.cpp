/*
 * Edits Windows-style path strings and translates them to and from the host's UTF-8 paths with
 * forward slashes. The string functions share RootLength as their notion of a root, and many build
 * the result in a std::u16string before it is copied to the caller's buffer, so that a refusal can
 * come before the write. PathAppend rests on PathCombine, which rests on PathCanonicalize and
 * Canonical. On the way to the host, HostPathFromWindowsNoResolve does the textual mapping and
 * ResolveCase then consults the disk for names whose case differs. No state is kept between calls:
 * the environment and the current folder are read again when needed.
 */
#include "PathApi.h"

#include "FileApi.h"
#include "TextApi.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string_view>
#include <vector>

namespace
{
    bool IsSeparator(WCHAR ch)
    {
        return ch == '\\' || ch == '/';
    }

    bool IsDriveLetter(WCHAR ch)
    {
        return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
    }

    bool HasDrive(const WCHAR* path)
    {
        return path[0] && IsDriveLetter(path[0]) && path[1] == ':';
    }

    // The second character is read only after the first matched, so an empty string is a valid
    // argument. Unlike IsSeparator, this test does not accept '/'.
    bool IsUnc(const WCHAR* path)
    {
        return path[0] == '\\' && path[1] == '\\';
    }

    // Copies text into a MAX_PATH buffer; false (buffer untouched) when it does not fit.
    bool Store(LPWSTR dest, const std::u16string& text, size_t capacity = MAX_PATH)
    {
        // One place is kept for the terminator, which the copy below includes: the longest text
        // that fits has capacity - 1 characters.
        if (text.size() >= capacity)
            return false;
        std::memcpy(dest, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
        return true;
    }

    // The length of the root of a path: "C:\" 3, "C:" 2, "\" 1, "\\server\share" up to the
    // share's end, 0 for a relative path.
    size_t RootLength(const std::u16string& path)
    {
        if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':')
            return (path.size() >= 3 && path[2] == '\\') ? 3 : 2;
        if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\')
        {
            // In "\\srv\data\x" the server ends at 5 and the share at 10, so the root is the first
            // 10 characters, without the separator after it. Code that appends to such a root has
            // to add one.
            size_t server = path.find('\\', 2);
            if (server == std::u16string::npos)
                return path.size();
            size_t share = path.find('\\', server + 1);
            return share == std::u16string::npos ? path.size() : share;
        }
        if (!path.empty() && path[0] == '\\')
            return 1;
        return 0;
    }

    // Removes "." and ".." segments; ".." never climbs above the root. A relative path keeps
    // leading ".." segments. Repeated separators are kept when keepEmpty, else collapsed.
    std::u16string Canonical(const std::u16string& path, bool keepEmpty)
    {
        size_t rootLength = RootLength(path);
        std::u16string root = path.substr(0, rootLength);
        // Only a path with no root at all counts as relative: "C:x" has the root "C:", so a ".."
        // at its start is dropped, not kept.
        bool relative = rootLength == 0;
        std::vector<std::u16string> parts;
        size_t pos = rootLength;
        if (IsUnc(path.c_str()) && pos < path.size())
            ++pos;  // the separator after a network share
        // The loop does not store the empty segment after a final separator, so it is remembered
        // here and put back at the end. With no parts left it is not put back, because "C:\"
        // already has its separator.
        bool trailing = path.size() > rootLength && path.back() == '\\';
        // Traced for "C:\a\.\..\b": the root is "C:\", "a" is stored, "." is skipped, ".." removes
        // "a", "b" is stored, and the result is "C:\b". The bound includes path.size(), where
        // substr still gives an empty part; the next step moves pos past it and ends the loop.
        while (pos <= path.size())
        {
            size_t next = path.find('\\', pos);
            if (next == std::u16string::npos)
                next = path.size();
            std::u16string part = path.substr(pos, next - pos);
            if (part == u"..")
            {
                // A stored ".." must not be cancelled by the next one, or "..\..\x" would turn
                // into "x". Stored ones occur only in relative paths; under a root a surplus ".."
                // is dropped.
                if (!parts.empty() && parts.back() != u"..")
                    parts.pop_back();
                else if (relative)
                    parts.push_back(part);
            }
            else if (part != u"." && (!part.empty() || (keepEmpty && next < path.size())))
            {
                parts.push_back(part);
            }
            pos = next + 1;
        }
        std::u16string result = root;
        // The root of a share ends without a separator, so the first part needs one. "C:\" and "\"
        // bring their own, and "C:" must not gain one, since "C:x" and "C:\x" are different paths.
        bool needSeparator = IsUnc(path.c_str());
        for (size_t i = 0; i < parts.size(); ++i)
        {
            if (i > 0 || needSeparator)
                result += u'\\';
            result += parts[i];
        }
        if (trailing && !parts.empty())
            result += u'\\';
        return result;
    }

    // Works on a copy and folds each UTF-16 unit by itself, so the length does not change.
    std::u16string Lowered(std::u16string text)
    {
        for (auto& ch : text)
            ch = towlower(ch);
        return text;
    }

    // An empty variable counts as unset. The pointer may refer to the environment's own storage,
    // so callers copy the text at once.
    const char* DriveFolder()
    {
        const char* folder = std::getenv("MORVANE_DRIVES");
        return (folder && *folder) ? folder : "/mnt";
    }

    bool IsAscii(std::string_view text)
    {
        for (char c : text)
        {
            if (static_cast<unsigned char>(c) >= 0x80)
                return false;
        }
        return true;
    }

    // Folds A to Z alone, whatever the locale. FindEntryNoCase uses it only when both names are
    // ASCII and otherwise compares the lowered UTF-16 forms.
    bool EqualAsciiNoCase(std::string_view a, std::string_view b)
    {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
        {
            char x = a[i];
            char y = b[i];
            if (x >= 'A' && x <= 'Z')
                x = static_cast<char>(x - 'A' + 'a');
            if (y >= 'A' && y <= 'Z')
                y = static_cast<char>(y - 'A' + 'a');
            if (x != y)
                return false;
        }
        return true;
    }

    // Finds the entry of folder whose name matches name without regard to case.
    bool FindEntryNoCase(const std::string& folder, const std::string& name, std::string& found)
    {
        // ResolveCase passes an empty folder for the first name of a relative path, which means
        // the current folder.
        DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
        if (!dir)
            return false;
        std::u16string wanted = Lowered(FromUtf8(name));
        const bool bAsciiName = IsAscii(name);
        bool any = false;
        while (dirent* entry = readdir(dir))
        {
            const char* pszEntry = entry->d_name;
            if (std::strcmp(pszEntry, ".") == 0 || std::strcmp(pszEntry, "..") == 0)
                continue;
            // Plain ASCII names on both sides (the common case, and a folder of thousands of
            // entries is searched for every name that is missing) compare without conversion.
            if (bAsciiName && IsAscii(pszEntry))
            {
                if (!EqualAsciiNoCase(pszEntry, name))
                    continue;
            }
            else if (Lowered(FromUtf8(pszEntry)) != wanted)
                continue;
            std::string candidate = pszEntry;
            // Several entries can differ only in case. Taking the smallest in byte order makes the
            // answer independent of the order readdir delivers: for "readme", "README" wins over
            // "Readme".
            if (!any || candidate < found)
            {
                found = candidate;
                any = true;
            }
        }
        closedir(dir);
        return any;
    }

    // Walks the path name by name and replaces those that are missing with the entry that matches
    // without regard to case. With "/data/file.txt" on disk, "/Data/File.txt" first becomes
    // "/data/" and then "/data/file.txt". Each name is looked up in the folder already corrected,
    // so the order from left to right matters.
    std::string ResolveCase(const std::string& host)
    {
        struct stat st;
        // A path that exists as written is returned after one call, without reading a folder.
        // lstat does not follow a final symbolic link, so a link whose target is gone still counts
        // as existing.
        if (host.empty() || lstat(host.c_str(), &st) == 0)
            return host;
        std::string result = host[0] == '/' ? "/" : "";
        size_t pos = host[0] == '/' ? 1 : 0;
        while (pos < host.size())
        {
            size_t next = host.find('/', pos);
            if (next == std::string::npos)
                next = host.size();
            std::string part = host.substr(pos, next - pos);
            bool last = next >= host.size();
            // Empty parts come from doubled slashes and are skipped, so a path that has to be
            // walked loses them.
            if (!part.empty())
            {
                std::string candidate = result + part;
                if (part != "." && part != ".." && lstat(candidate.c_str(), &st) != 0)
                {
                    std::string found;
                    // Without a match nothing below can exist either. The names corrected so far
                    // are kept and the rest, from its slash on, is appended as written, which lets
                    // a new file be created in an existing folder.
                    if (!FindEntryNoCase(result, part, found))
                        return candidate + host.substr(next);  // the rest does not exist
                    candidate = result + found;
                }
                result = candidate;
                if (!last)
                    result += '/';
            }
            pos = next + 1;
        }
        if (!host.empty() && host.back() == '/' && (result.empty() || result.back() != '/'))
            result += '/';
        return result;
    }
}

// Turns separators first and then looks at the drive: "C:\x" gives "/x", "D:\x" gives "/mnt/d/x"
// with the default drive folder, and "a\b" gives "a/b". A null or empty path gives an empty
// string, the same answer as for a network path.
std::string HostPathFromWindowsNoResolve(LPCWSTR path)
{
    if (!path || !*path)
        return std::string();
    std::u16string text(path);
    // "\\?\C:\x" is the long form of "C:\x".
    if (text.size() >= 4 && IsSeparator(text[0]) && IsSeparator(text[1]) && text[2] == '?' &&
        IsSeparator(text[3]))
        text.erase(0, 4);
    for (auto& ch : text)
    {
        if (ch == '\\')
            ch = '/';
    }
    if (text.size() >= 2 && text[0] == '/' && text[1] == '/')
        return std::string();  // network and device paths have no host form
    std::string host;
    if (HasDrive(text.c_str()))
    {
        WCHAR drive = towlower(text[0]);
        std::u16string rest = text.substr(2);
        if (rest.empty() || rest[0] != '/')
        {
            // Relative to the drive's current folder: the process's own on its drive, else
            // the drive's root.
            char cwd[4096];
            // If getcwd fails, the process is taken to be on drive C. With the current folder on
            // C, "C:foo" gives "foo" and "C:" gives "."; "D:foo" does not match and becomes
            // "/mnt/d/foo" below.
            std::u16string current = getcwd(cwd, sizeof(cwd)) ? WindowsPathFromHost(cwd) : std::u16string(u"C:");
            if (towlower(current[0]) == drive)
                return rest.empty() ? std::string(".") : ToUtf8(rest);
        }
        // Drive C is the host root itself, so host stays empty and the rest supplies the leading
        // slash. The cast below cannot lose anything, because HasDrive accepts only ASCII letters.
        if (drive != 'c')
        {
            host = DriveFolder();
            host += '/';
            host += static_cast<char>(drive);
        }
        if (rest.empty() || rest[0] != '/')
            host += '/';
        host += ToUtf8(rest);
        return host;
    }
    return ToUtf8(text);
}

std::string HostPathFromWindows(LPCWSTR path)
{
    return ResolveCase(HostPathFromWindowsNoResolve(path));
}

std::string ResolveHostPathCase(const std::string& hostPath)
{
    return ResolveCase(hostPath);
}

std::u16string WindowsPathFromHost(const char* hostPath)
{
    if (!hostPath)
        return std::u16string();
    std::string host = hostPath;
    std::u16string result;
    if (!host.empty() && host[0] == '/')
    {
        std::string drives = DriveFolder();
        // Trailing slashes would break the comparison below, which expects the slash right after
        // the folder's name. A lone "/" is kept.
        while (drives.size() > 1 && drives.back() == '/')
            drives.pop_back();
        // The letter must be a whole component: "/mnt/d/x" becomes "D:\x", but "/mnt/data" becomes
        // "C:\mnt\data". The letter c is left out because C: is the host root, so "/mnt/c/x"
        // becomes "C:\mnt\c\x", which maps back to the same host path.
        if (host.size() > drives.size() + 2 && host.compare(0, drives.size(), drives) == 0 &&
            host[drives.size()] == '/' && host[drives.size() + 1] >= 'a' &&
            host[drives.size() + 1] <= 'z' && host[drives.size() + 1] != 'c' &&
            (host.size() == drives.size() + 2 || host[drives.size() + 2] == '/'))
        {
            result += static_cast<char16_t>(host[drives.size() + 1] - 'a' + 'A');
            result += u':';
            host = host.substr(drives.size() + 2);
            if (host.empty())
                host = "/";
        }
        else
        {
            result = u"C:";
        }
    }
    result += FromUtf8(host);
    for (auto& ch : result)
    {
        if (ch == '/')
            ch = '\\';
    }
    return result;
}

// Returns the position of the terminator, so that a caller can go on writing there, or null if the
// separator does not fit. An empty path stays empty, since a separator would turn it into the
// root.
LPWSTR PathAddBackslash(LPWSTR path)
{
    if (!path)
        return nullptr;
    size_t length = wcslen(path);
    if (length && path[length - 1] != '\\')
    {
        if (length + 1 >= MAX_PATH)
            return nullptr;
        path[length++] = '\\';
        path[length] = 0;
    }
    return path + length;
}

// A backslash or a space discards the dot seen before it, so "dir.x\file" has no extension.
// Without one the result points at the terminator and not at null, which PathAddExtension,
// PathRemoveExtension and PathRenameExtension rely on.
LPWSTR PathFindExtension(LPCWSTR path)
{
    if (!path)
        return nullptr;
    LPCWSTR dot = nullptr;
    LPCWSTR p = path;
    for (; *p; ++p)
    {
        if (*p == '\\' || *p == ' ')
            dot = nullptr;
        else if (*p == '.')
            dot = p;
    }
    return const_cast<LPWSTR>(dot ? dot : p);
}

// A name starts after a separator only if another name character follows, so a trailing separator
// stays with its name: "C:\dir\" gives "dir\". Without a usable separator the whole path is the
// name. The result points into the argument.
LPWSTR PathFindFileName(LPCWSTR path)
{
    if (!path)
        return nullptr;
    LPCWSTR name = path;
    for (LPCWSTR p = path; *p; ++p)
    {
        if ((*p == '\\' || *p == '/' || *p == ':') && p[1] && p[1] != '\\' && p[1] != '/')
            name = p + 1;
    }
    return const_cast<LPWSTR>(name);
}

BOOL PathAddExtension(LPWSTR path, LPCWSTR extension)
{
    if (!path)
        return FALSE;
    if (*PathFindExtension(path))
        return FALSE;
    if (!extension || !*extension)
        extension = u".exe";
    std::u16string result = std::u16string(path) + extension;
    return Store(path, result) ? TRUE : FALSE;
}

void PathRemoveExtension(LPWSTR path)
{
    if (path)
        *PathFindExtension(path) = 0;
}

// The extension is added as given, with its own dot: "a.txt" and ".bak" give "a.bak". A path
// without an extension simply gets it appended, because PathFindExtension then points at the end.
BOOL PathRenameExtension(LPWSTR path, LPCWSTR extension)
{
    if (!path || !extension)
        return FALSE;
    LPWSTR dot = PathFindExtension(path);
    std::u16string result = std::u16string(path, static_cast<size_t>(dot - path)) + extension;
    return Store(path, result) ? TRUE : FALSE;
}

// Drive 2 gives "C:\", so root needs room for 4 characters. A number outside 0 to 25 writes
// nothing, yet root is still returned: the return value does not tell success.
LPWSTR PathBuildRoot(LPWSTR root, int drive)
{
    if (root && drive >= 0 && drive < 26)
    {
        root[0] = static_cast<WCHAR>('A' + drive);
        root[1] = ':';
        root[2] = '\\';
        root[3] = 0;
    }
    return root;
}

BOOL PathCanonicalize(LPWSTR dest, LPCWSTR path)
{
    if (!dest || !path)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::u16string result = *path ? Canonical(path, true) : std::u16string(u"\\");
    // Segments can cancel each other completely, as in "a\..", and the result is then the root, as
    // for an empty path.
    if (result.empty())
        result = u"\\";
    if (!Store(dest, result))
    {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        *dest = 0;
        return FALSE;
    }
    return TRUE;
}

// The file decides the result: with a drive or a server it replaces dir, with a leading '\' it
// keeps only dir's root, and otherwise it goes below dir. Null is returned, and dest emptied, when
// both inputs are null or the result is refused.
LPWSTR PathCombine(LPWSTR dest, LPCWSTR dir, LPCWSTR file)
{
    if (!dest)
        return nullptr;
    if ((!dir || !*dir) && (!file || !*file))
    {
        if (!dir && !file)
        {
            *dest = 0;
            return nullptr;
        }
        dest[0] = '\\';
        dest[1] = 0;
        return dest;
    }
    std::u16string combined;
    if (!file || !*file)
    {
        combined = dir;
    }
    else if (!dir || !*dir || HasDrive(file) || IsUnc(file))
    {
        combined = file;
    }
    else if (file[0] == '\\')
    {
        std::u16string folder(dir);
        size_t root = RootLength(folder);
        // For "C:\a" and "\b" the root "C:\" is cut to "C:" and gives "C:\b". The root of a share
        // has no final separator and is used whole: "\\srv\share\x" and "\b" give "\\srv\share\b".
        if (root > 0 && folder[root - 1] == '\\')
            --root;  // the file brings its own separator
        combined = folder.substr(0, root) + file;
    }
    else
    {
        combined = dir;
        if (combined.back() != '\\')
            combined += u'\\';
        combined += file;
    }
    WCHAR buffer[MAX_PATH];
    // The length is tested before ".." is resolved, so a combination that is too long is refused
    // even if it would have shrunk enough to fit.
    if (combined.size() >= MAX_PATH || !PathCanonicalize(buffer, combined.c_str()))
    {
        *dest = 0;
        return nullptr;
    }
    std::memcpy(dest, buffer, (wcslen(buffer) + 1) * sizeof(WCHAR));
    return dest;
}

// Combines into a local buffer and copies back only on success, so path is unchanged after a
// failure.
BOOL PathAppend(LPWSTR path, LPCWSTR more)
{
    if (!path || !more)
        return FALSE;
    // A rooted tail is appended below the path; a tail with a drive or a server replaces it.
    if (!HasDrive(more) && !IsUnc(more))
    {
        while (*more == '\\')
            ++more;
    }
    WCHAR buffer[MAX_PATH];
    if (!PathCombine(buffer, *path ? path : nullptr, more))
        return FALSE;
    std::memcpy(path, buffer, (wcslen(buffer) + 1) * sizeof(WCHAR));
    return TRUE;
}

// Compares character by character, but moves the result forward only where both paths end a
// component. "C:\abc" and "C:\abd" therefore share 3 characters, not 5, and "C:\a\b" and "C:\a\c"
// share 4. Letter case is ignored and the prefix is copied from path1.
int PathCommonPrefix(LPCWSTR path1, LPCWSTR path2, LPWSTR prefix)
{
    if (prefix)
        *prefix = 0;
    if (!path1 || !path2)
        return 0;
    if (IsUnc(path1) != IsUnc(path2))
        return 0;
    size_t common = 0;  // the length of the prefix found so far
    size_t i = 0;
    for (;; ++i)
    {
        WCHAR a = path1[i];
        WCHAR b = path2[i];
        bool endA = a == 0 || a == '\\';
        bool endB = b == 0 || b == '\\';
        if (endA && endB)
        {
            // Both reach the end of a component: everything so far is common.
            if (i == 2 && path1[1] == ':' && a == '\\')
                common = 3;  // "C:\" keeps its separator
            else if (i == 0 && a == '\\')
                common = 1;
            else if (!(IsUnc(path1) && i < 2))
                common = i;
            if (a == 0 || b == 0)
                break;
            continue;
        }
        if (towlower(a) != towlower(b) || a == 0 || b == 0)
            break;
    }
    if (IsUnc(path1))
    {
        // A network prefix needs the whole server name.
        size_t server = 2;
        while (path1[server] && path1[server] != '\\')
            ++server;
        if (common < server)
            common = 0;
    }
    if (prefix && common)
    {
        std::memcpy(prefix, path1, common * sizeof(WCHAR));
        prefix[common] = 0;
    }
    return static_cast<int>(common);
}

// maxChars includes the terminator. For "C:\folder\sub\file.txt" and 16, room is 15, the name
// takes 8 and "...\" takes 4, which leaves a head of 3: "C:\...\file.txt".
BOOL PathCompactPathEx(LPWSTR dest, LPCWSTR path, UINT maxChars, DWORD flags)
{
    UNREFERENCED_PARAMETER(flags);
    if (!dest || !path || maxChars == 0)
        return FALSE;
    size_t length = wcslen(path);
    // One character holds only the terminator, so just an empty path succeeds.
    if (maxChars < 2)
    {
        *dest = 0;
        return length == 0 ? TRUE : FALSE;
    }
    if (length < maxChars)
    {
        // memmove, because dest may be the same buffer as path. The shortened forms are likewise
        // built in strings before dest is written.
        std::memmove(dest, path, (length + 1) * sizeof(WCHAR));
        return TRUE;
    }
    size_t room = maxChars - 1;  // characters that fit
    std::u16string full(path);
    LPCWSTR name = PathFindFileName(path);
    std::u16string file(name);
    std::u16string result;
    bool hasFolder = name != path;
    if (hasFolder && file.size() + 4 <= room)
    {
        // The start of the path, "...", the separator and the whole file name.
        size_t head = room - file.size() - 4;
        result = full.substr(0, head) + u"...\\" + file;
    }
    else if (room > 3)
    {
        // Not even the file name fits: its start and "...".
        result = file.substr(0, room - 3) + u"...";
    }
    else
    {
        result = std::u16string(u"...").substr(0, room);
    }
    std::memcpy(dest, result.c_str(), (result.size() + 1) * sizeof(WCHAR));
    return TRUE;
}

BOOL PathFileExists(LPCWSTR path)
{
    if (!path)
        return FALSE;
    return GetFileAttributes(path) != INVALID_FILE_ATTRIBUTES ? TRUE : FALSE;
}

// Returns the directory bit itself, not TRUE, so test the result against zero. The invalid value
// must be ruled out first, since it has the directory bit set too.
BOOL PathIsDirectory(LPCWSTR path)
{
    if (!path)
        return FALSE;
    DWORD attributes = GetFileAttributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return FALSE;
    return static_cast<BOOL>(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

UINT PathGetCharType(WCHAR ch)
{
    if (ch == '*' || ch == '?')
        return GCT_WILD;
    if (ch == '\\' || ch == '/' || ch == ':')
        return GCT_SEPARATOR;
    if (ch < ' ' || ch == '"' || ch == '<' || ch == '>' || ch == '|')
        return GCT_INVALID;
    if (ch >= 0x80)
        return GCT_LFNCHAR;
    // These characters are allowed in long names but not in short 8.3 ones. The remaining ones get
    // both flags.
    if (ch == ' ' || ch == ';' || ch == ',' || ch == '+' || ch == '=' || ch == '[' || ch == ']')
        return GCT_LFNCHAR;
    return GCT_LFNCHAR | GCT_SHORTCHAR;
}

// "C:x" counts as not relative, although it depends on the drive's current folder. A null or empty
// path counts as relative.
BOOL PathIsRelative(LPCWSTR path)
{
    if (!path || !*path)
        return TRUE;
    if (path[0] == '\\' || HasDrive(path))
        return FALSE;
    return TRUE;
}

// Changes only paths without a lower-case letter, as one such letter shows that the case was
// chosen. The first character keeps its case: "README.TXT" becomes "Readme.txt".
BOOL PathMakePretty(LPWSTR path)
{
    if (!path || !*path)
        return FALSE;
    for (LPWSTR p = path; *p; ++p)
    {
        if (iswlower(*p))
            return FALSE;
    }
    for (LPWSTR p = path + 1; *p; ++p)
        *p = towlower(*p);
    return TRUE;
}

// FALSE means that nothing was changed: no space in the path, quotes already there, or no room for
// two more characters and the terminator.
BOOL PathQuoteSpaces(LPWSTR path)
{
    if (!path)
        return FALSE;
    size_t length = wcslen(path);
    if (!wcschr(path, u' ') || (length >= 2 && path[0] == '"' && path[length - 1] == '"'))
        return FALSE;
    if (length + 2 >= MAX_PATH)
        return FALSE;
    std::memmove(path + 1, path, length * sizeof(WCHAR));
    path[0] = '"';
    // The shift left the old terminator out, so the closing quote and a new terminator are written
    // after the moved text.
    path[length + 1] = '"';
    path[length + 2] = 0;
    return TRUE;
}

BOOL PathUnquoteSpaces(LPWSTR path)
{
    if (!path)
        return FALSE;
    size_t length = wcslen(path);
    // The length test keeps a lone quote, which is both first and last character, from passing as
    // a pair. Two quotes with nothing between become an empty string.
    if (length < 2 || path[0] != '"' || path[length - 1] != '"')
        return FALSE;
    std::memmove(path, path + 1, (length - 2) * sizeof(WCHAR));
    path[length - 2] = 0;
    return TRUE;
}

// Climbs from the folder to the common prefix and descends to the target: "C:\a\b" as a directory
// and "C:\a\c\f.txt" share "C:\a", which gives "..\c\f.txt". dest is emptied before from and to
// are read, so it must not overlap them, and it stays empty on failure.
BOOL PathRelativePathTo(LPWSTR dest, LPCWSTR from, DWORD fromAttributes, LPCWSTR to, DWORD toAttributes)
{
    UNREFERENCED_PARAMETER(toAttributes);
    if (!dest || !from || !to)
        return FALSE;
    *dest = 0;
    WCHAR folder[MAX_PATH];
    if (wcslen(from) >= MAX_PATH)
        return FALSE;
    wcscpy(folder, from);
    if (!(fromAttributes & FILE_ATTRIBUTE_DIRECTORY))
        PathRemoveFileSpec(folder);
    int common = PathCommonPrefix(folder, to, nullptr);
    if (common == 0)
        return FALSE;
    const WCHAR* restFrom = folder + common;
    const WCHAR* restTo = to + common;
    if (*restFrom == '\\')
        ++restFrom;
    std::u16string result;
    if (*restFrom)
    {
        // One ".." stands for the first remaining component and one more for each separator with
        // something after it, so a trailing separator adds no level.
        result = u"..";
        for (const WCHAR* p = restFrom; *p; ++p)
        {
            if (*p == '\\' && p[1])
                result += u"\\..";
        }
    }
    else
    {
        result = u".";
    }
    // When the common prefix is "C:\", its separator has already been consumed and must be added
    // here: "C:\a" and "C:\b" give "..\b". Otherwise the rest of the target starts with its own.
    if (*restTo && *restTo != '\\')
        result += u'\\';
    result += restTo;
    return Store(dest, result) ? TRUE : FALSE;
}

// Returns the new terminator if a separator was removed, otherwise the last character. The
// separator of "C:\" or "\" belongs to the root and stays, since "C:" would mean another folder.
LPWSTR PathRemoveBackslash(LPWSTR path)
{
    if (!path)
        return nullptr;
    size_t length = wcslen(path);
    if (length == 0)
        return path;
    LPWSTR last = path + length - 1;
    std::u16string text(path);
    if (*last == '\\' && RootLength(text) != length)
    {
        *last = 0;
        return last;
    }
    return last;
}

// Removes spaces only, not tabs. With nothing but spaces, start stops at the terminator and the
// result is empty.
void PathRemoveBlanks(LPWSTR path)
{
    if (!path)
        return;
    size_t start = 0;
    while (path[start] == ' ')
        ++start;
    size_t length = wcslen(path + start);
    while (length && path[start + length - 1] == ' ')
        --length;
    std::memmove(path, path + start, length * sizeof(WCHAR));
    path[length] = 0;
}

BOOL PathRemoveFileSpec(LPWSTR path)
{
    if (!path || !*path)
        return FALSE;
    std::u16string text(path);
    size_t last = text.rfind('\\');
    if (IsUnc(path))
    {
        // "\\server\share" loses its share, "\\server" stays as it is.
        if (last <= 1)
            return FALSE;
        path[last] = 0;
        return TRUE;
    }
    // "C:\a\b" is cut to "C:\a", "C:\a" to "C:\", "C:foo" to "C:" and "foo" to an empty string. A
    // path that is nothing but its root returns FALSE unchanged.
    size_t root = RootLength(text);  // 0, "\" 1, "C:" 2 or "C:\" 3
    if (last == std::u16string::npos || last + 1 < root)
    {
        // No separator: keep only the drive, if any.
        if (root == text.size())
            return FALSE;
        path[root] = 0;
        return TRUE;
    }
    if (last + 1 == root)
    {
        // The separator is the root's own: keep the root.
        if (root == text.size())
            return FALSE;
        path[root] = 0;
        return TRUE;
    }
    path[last] = 0;
    return TRUE;
}

BOOL PathSearchAndQualify(LPCWSTR path, LPWSTR dest, UINT destChars)
{
    if (!path || !dest || destChars == 0)
        return FALSE;
    DWORD length = GetFullPathName(path, destChars, dest, nullptr);
    // GetFullPathName returns the length without the terminator on success, but the size it needs
    // when the buffer is too small, so only a value below destChars means a complete result.
    return (length > 0 && length < destChars) ? TRUE : FALSE;
}

void PathStripPath(LPWSTR path)
{
    if (!path)
        return;
    LPWSTR name = PathFindFileName(path);
    if (name != path)
        std::memmove(path, name, (wcslen(name) + 1) * sizeof(WCHAR));
}

// A relative path has no root: it is emptied and FALSE is returned. "C:\a\b" becomes "C:\", and
// "\\srv\share\x" becomes "\\srv\share".
BOOL PathStripToRoot(LPWSTR path)
{
    if (!path)
        return FALSE;
    std::u16string text(path);
    size_t root = RootLength(text);
    if (root == 0)
    {
        *path = 0;
        return FALSE;
    }
    path[root] = 0;
    return TRUE;
}

void _wsplitpath(const WCHAR* path, WCHAR* drive, WCHAR* dir, WCHAR* fname, WCHAR* ext)
{
    // Skips an output the caller left null and cuts the others to capacity - 1 characters, so that
    // the terminator always has its place. A part that is absent is passed with a count of 0 and
    // becomes an empty string.
    auto put = [](WCHAR* out, const WCHAR* from, size_t count, size_t capacity) {
        if (!out)
            return;
        count = std::min(count, capacity - 1);
        std::memcpy(out, from, count * sizeof(WCHAR));
        out[count] = 0;
    };
    if (!path)
        path = u"";
    const WCHAR* p = path;
    if (HasDrive(p))
    {
        put(drive, p, 2, _MAX_DRIVE);
        p += 2;
    }
    else
    {
        put(drive, p, 0, _MAX_DRIVE);
    }
    const WCHAR* lastSeparator = nullptr;
    const WCHAR* lastDot = nullptr;
    const WCHAR* end = p;
    for (; *end; ++end)
    {
        if (IsSeparator(*end))
            lastSeparator = end;
        else if (*end == '.')
            lastDot = end;
    }
    const WCHAR* name = lastSeparator ? lastSeparator + 1 : p;
    put(dir, p, static_cast<size_t>(name - p), _MAX_DIR);
    // A dot before the file name belongs to a folder, as in "a.b\c", and starts no extension.
    // "C:\dir\file.tar.gz" splits into "C:", "\dir\", "file.tar" and ".gz".
    if (lastDot && lastDot >= name)
    {
        put(fname, name, static_cast<size_t>(lastDot - name), _MAX_FNAME);
        put(ext, lastDot, static_cast<size_t>(end - lastDot), _MAX_EXT);
    }
    else
    {
        put(fname, name, static_cast<size_t>(end - name), _MAX_FNAME);
        put(ext, end, 0, _MAX_EXT);
    }
}

WCHAR* _wfullpath(WCHAR* absPath, const WCHAR* relPath, size_t maxLength)
{
    if (!relPath || !*relPath)
        relPath = u".";
    // A call without a buffer returns the size needed, terminator included, so it serves directly
    // as the allocation size and as the limit for maxLength.
    DWORD needed = GetFullPathName(relPath, 0, nullptr, nullptr);
    if (needed == 0)
        return nullptr;
    if (!absPath)
    {
        absPath = static_cast<WCHAR*>(std::malloc(needed * sizeof(WCHAR)));
        if (!absPath)
            return nullptr;
        GetFullPathName(relPath, needed, absPath, nullptr);
        return absPath;
    }
    if (needed > maxLength)
    {
        errno = ERANGE;
        return nullptr;
    }
    GetFullPathName(relPath, static_cast<DWORD>(maxLength), absPath, nullptr);
    return absPath;
}

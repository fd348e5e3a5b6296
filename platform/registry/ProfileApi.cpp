/*
 * Answers INI-file calls by reading the whole file into lines, working on those lines and, for a
 * change, writing the whole file back. A call that passes its argument checks takes g_profileLock,
 * turns the file name into a path with FilePath and loads a fresh CIniFile, so no file content is
 * kept between calls. Reads go through FindSection and FindKey and end in CopyString or CopyList,
 * which fit the result to the caller's buffer. Writes edit m_lines by index and finish with Save,
 * so lines the parser does not recognise, such as comments, are carried over as text.
 */
#include "ProfileApi.h"

#include "PathApi.h"
#include "TextApi.h"

#include "CRegistryStore.h"
#include "RegUnicode.h"
#include "WinError.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
    // Held from Load to the end of Save in a write call, so that two threads changing the same
    // file do not drop each other's edit. It is not recursive: a function that holds it must not
    // call another of the exported functions here.
    std::mutex g_profileLock;

    // Found by Load and used again by Save, so that an edited file keeps the encoding it had.
    enum class EEncoding
    {
        Utf8,
        Utf8Bom,
        Utf16Le,
        Cp1252
    };

    bool IsBlank(char16_t c)
    {
        return c == u' ' || c == u'\t';
    }

    // Only spaces and tabs count as blanks. The second loop stops at start, so a text of nothing
    // but blanks gives an empty string.
    std::u16string Trim(const std::u16string& text)
    {
        size_t start = 0, end = text.size();
        while (start < end && IsBlank(text[start]))
            ++start;
        while (end > start && IsBlank(text[end - 1]))
            --end;
        return text.substr(start, end - start);
    }

    // The size test comes first because it spares building two folded strings for names that
    // cannot match.
    bool SameName(const std::u16string& a, const std::u16string& b)
    {
        return a.size() == b.size() && CRegistryStore::Fold(a) == CRegistryStore::Fold(b);
    }

    // An INI file as lines, with the encoding it was read in.
    class CIniFile
    {
    public:
        // Lines are held without their line ends; Save adds them. Section and key positions are
        // plain indexes into this vector, so an insert or erase makes the indexes behind it stale.
        std::vector<std::u16string> m_lines;
        // An absent file leaves this default in place, so a newly made file is written as UTF-8
        // without a mark.
        EEncoding m_encoding = EEncoding::Utf8;

        // [any] may block. False when the file exists but cannot be read (an absent file is empty).
        bool Load(const std::string& path)
        {
            m_lines.clear();
            FILE* file = std::fopen(path.c_str(), "rb");
            // ENOENT and ENOTDIR both mean that there is no such file, which counts as empty.
            // Another failure, such as a denied permission, returns false so that LoadForChange
            // stops the write instead of replacing contents nobody has seen.
            if (!file)
                return errno == ENOENT || errno == ENOTDIR;
            std::string bytes;
            char buffer[65536];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
                bytes.append(buffer, n);
            // fread returns 0 both at the end and on an error. Without this test a half-read file
            // would pass as complete, and the next Save would cut it short on disk. The flag has
            // to be read before fclose ends the stream.
            bool ok = !std::ferror(file);
            std::fclose(file);
            if (!ok)
                return false;

            std::u16string text;
            if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF && static_cast<uint8_t>(bytes[1]) == 0xFE)
            {
                m_encoding = EEncoding::Utf16Le;
                // Counts whole 16-bit units after the two mark bytes, which keeps index 3 + 2 * i
                // inside the data: 8 bytes give 3 units, the last one taken from bytes 6 and 7.
                text.resize((bytes.size() - 2) / 2);
                // Units are put together low byte first, whatever the host's byte order. The casts
                // to uint8_t matter where char is signed: a byte of 0xE9 would otherwise extend
                // its sign into the high half.
                for (size_t i = 0; i < text.size(); ++i)
                    text[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 + 2 * i]) |
                                                    (static_cast<uint8_t>(bytes[3 + 2 * i]) << 8));
            }
            else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
            {
                // The encoding stays Utf8Bom even when the bytes after the mark are not valid
                // UTF-8 and are taken as CP1252, so a later Save writes them out as UTF-8.
                m_encoding = EEncoding::Utf8Bom;
                if (!RegUnicode::FromUtf8(bytes.substr(3), text))
                    text = RegUnicode::FromCp1252(bytes.substr(3));
            }
            else if (RegUnicode::FromUtf8(bytes, text))
            {
                m_encoding = EEncoding::Utf8;
            }
            else
            {
                // Reached only when the bytes carry no known mark and fail as UTF-8, so plain
                // ASCII files are treated as UTF-8 and do not come here.
                m_encoding = EEncoding::Cp1252;
                text = RegUnicode::FromCp1252(bytes);
            }

            // Splits at line feeds and drops one carriage return before each. "a\r\n\r\nb" gives
            // "a", "" and "b"; a line feed at the very end adds no empty last line, because pos
            // then equals the size.
            size_t pos = 0;
            while (pos < text.size())
            {
                size_t end = text.find(u'\n', pos);
                if (end == std::u16string::npos)
                    end = text.size();
                std::u16string line = text.substr(pos, end - pos);
                if (!line.empty() && line.back() == u'\r')
                    line.pop_back();
                m_lines.push_back(line);
                pos = end + 1;
            }
            return true;
        }

        // [any] may block. Writes the whole file through a temporary file in the same folder.
        bool Save(const std::string& givenPath)
        {
            // Each line is ended with CR LF, the last one too, so a file that used bare line feeds
            // is converted by its first save.
            std::u16string text;
            for (const std::u16string& line : m_lines)
            {
                text += line;
                text += u"\r\n";
            }
            std::string bytes;
            // A CP1252 file that gained a character outside that code page is written as UTF-8,
            // since the character would otherwise be lost. The next Load then recognises it as
            // UTF-8.
            EEncoding encoding = m_encoding;
            if (encoding == EEncoding::Cp1252 && !RegUnicode::FitsCp1252(text))
                encoding = EEncoding::Utf8;
            switch (encoding)
            {
            case EEncoding::Utf16Le:
                bytes.resize(2 + 2 * text.size());
                bytes[0] = '\xFF';
                bytes[1] = '\xFE';
                for (size_t i = 0; i < text.size(); ++i)
                {
                    bytes[2 + 2 * i] = static_cast<char>(text[i] & 0xFF);
                    bytes[3 + 2 * i] = static_cast<char>(text[i] >> 8);
                }
                break;
            case EEncoding::Utf8Bom:
                bytes = RegUnicode::ToUtf8(text);
                bytes.insert(0, "\xEF\xBB\xBF", 3);
                break;
            case EEncoding::Utf8:
                bytes = RegUnicode::ToUtf8(text);
                break;
            case EEncoding::Cp1252:
                bytes = RegUnicode::ToCp1252(text);
                break;
            }

            // Write over the file a symbolic link names, keeping the link.
            std::error_code ec;
            // The path has to be resolved before the rename below, because rename replaces a link
            // itself and not the file it points to.
            std::string path = givenPath;
            if (std::filesystem::is_symlink(path, ec))
            {
                auto target = std::filesystem::canonical(path, ec);
                if (!ec)
                    path = target.string();
            }
            // The rename puts a new file in place of the old one, so the old permission bits are
            // copied by hand; 0644 serves a file that did not exist yet.
            mode_t mode = 0644;
            struct stat st;
            if (::stat(path.c_str(), &st) == 0)
                mode = st.st_mode & 07777;

            // The temporary file lies beside the target because rename cannot cross file systems.
            // The process id keeps two processes from writing to the same temporary file; threads
            // are kept apart by g_profileLock.
            std::string temp = path + ".tmp." + std::to_string(::getpid());
            // Opened as 0600 so that others cannot read the contents while they are written;
            // fchmod sets the final mode, which the umask does not alter.
            int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            // Holds the first failure. Each later step runs only while it is zero, except close,
            // so a failed write never reaches the rename.
            int error = fd < 0 ? errno : 0;
            size_t written = 0;
            while (!error && written < bytes.size())
            {
                // write may take fewer bytes than asked, hence the running offset. An interrupted
                // call is repeated; another error ends the loop through its condition.
                ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
                if (n < 0)
                {
                    if (errno != EINTR)
                        error = errno;
                    continue;
                }
                written += static_cast<size_t>(n);
            }
            if (!error && ::fchmod(fd, mode) != 0)
                error = errno;
            // The data must be on disk before the rename. In the other order, a crash could leave
            // the real name pointing at an empty or partial file.
            if (!error && ::fsync(fd) != 0)
                error = errno;
            // Closes the descriptor after a failure as well, but keeps the earlier error as the
            // one reported.
            if (fd >= 0 && ::close(fd) != 0 && !error)
                error = errno;
            if (!error && ::rename(temp.c_str(), path.c_str()) != 0)
                error = errno;
            if (error)
            {
                ::unlink(temp.c_str());
                // Uses the saved error, not errno, which the unlink may have changed. On this path
                // the rename has not taken place, so the target still has its old contents.
                SetLastError(error == ENOSPC ? ERROR_DISK_FULL : error == EACCES || error == EPERM ? ERROR_ACCESS_DENIED
                                                                                                 : ERROR_WRITE_FAULT);
                return false;
            }
            return true;
        }

        // Line kinds.
        static bool IsSection(const std::u16string& line, std::u16string* name)
        {
            std::u16string t = Trim(line);
            if (t.empty() || t[0] != u'[')
                return false;
            if (name)
            {
                // The name ends at the first closing bracket and anything after it is ignored: in
                // "[ Main ] x" close is 7, the six characters from index 1 are " Main ", and the
                // result is "Main". Without a closing bracket the rest of the line is the name.
                size_t close = t.find(u']');
                *name = Trim(t.substr(1, close == std::u16string::npos ? std::u16string::npos : close - 1));
            }
            return true;
        }

        // Splits at the first equals sign, so "a = b=c" gives key "a" and value "b=c". A line
        // without one, or one that starts with a semicolon, is no key. Either output may be null
        // when the caller needs only the test.
        static bool IsKey(const std::u16string& line, std::u16string* key, std::u16string* value)
        {
            std::u16string t = Trim(line);
            if (t.empty() || t[0] == u';' || t[0] == u'[')
                return false;
            size_t eq = t.find(u'=');
            if (eq == std::u16string::npos)
                return false;
            if (key)
                *key = Trim(t.substr(0, eq));
            if (value)
                *value = Trim(t.substr(eq + 1));
            return true;
        }

        // The header line of the first section of that name, or -1.
        int FindSection(const std::u16string& name) const
        {
            std::u16string found;
            for (size_t i = 0; i < m_lines.size(); ++i)
            {
                if (IsSection(m_lines[i], &found) && SameName(found, name))
                    return static_cast<int>(i);
            }
            return -1;
        }

        // The line after the last line of the section that starts at header.
        int SectionEnd(int header) const
        {
            // For the last section this gives the number of lines, so the result is a valid end
            // for a loop or an erase but not always a line that can be read.
            size_t i = static_cast<size_t>(header) + 1;
            while (i < m_lines.size() && !IsSection(m_lines[i], nullptr))
                ++i;
            return static_cast<int>(i);
        }

        // The line of the first key of that name in the section, or -1.
        int FindKey(int header, const std::u16string& key, std::u16string* value) const
        {
            int end = SectionEnd(header);
            std::u16string found;
            for (int i = header + 1; i < end; ++i)
            {
                // IsKey fills value for each key line it passes, before the name is compared.
                // After a result of -1, value may therefore hold another key's text and must not
                // be used.
                if (IsKey(m_lines[i], &found, value) && SameName(found, key))
                    return i;
            }
            return -1;
        }

        // Where a new key line goes: after the last non-blank line of the section.
        int InsertPoint(int header) const
        {
            // With "[A]", "a=1", "" and "[B]" the section ends at 3 and the result is 2, so the
            // blank line still separates the sections after the insert. The bound header + 1 keeps
            // the result behind the header when the section has no content.
            int end = SectionEnd(header);
            while (end > header + 1 && Trim(m_lines[end - 1]).empty())
                --end;
            return end;
        }

        // Takes out the header and everything up to the next one, including comments and
        // separating blank lines.
        void DeleteSection(int header)
        {
            m_lines.erase(m_lines.begin() + header, m_lines.begin() + SectionEnd(header));
        }

        // Returns the index of the new header, which is the last line, so InsertPoint on it gives
        // the end of the file.
        int AppendSection(const std::u16string& name)
        {
            m_lines.push_back(u"[" + name + u"]");
            return static_cast<int>(m_lines.size()) - 1;
        }
    };

    // A name with a slash or backslash is converted as a Windows path. A bare name such as
    // "app.ini" is placed in the configuration folder, next to the registry folder. The pointer
    // must not be null; the exported functions check that first.
    std::string FilePath(LPCWSTR fileName)
    {
        std::u16string name = fileName;
        bool hasFolder = false;
        for (char16_t& c : name)
        {
            if (c == u'\\')
                c = u'/';
            if (c == u'/')
                hasFolder = true;
        }
        if (hasFolder)
            return HostPathFromWindows(fileName);
        std::string path = RegUnicode::ToUtf8(name);
        std::string folder = CRegistryStore::Folder();
        // Depends on Folder() ending in "/registry": the last nine characters are cut to get its
        // parent. A change to that ending must be made here too.
        folder.resize(folder.size() - std::strlen("/registry"));
        std::error_code ec;
        // A failure is not reported here. It shows up later: a read finds no file and falls back
        // to defaults, and Save fails when it opens the temporary file.
        std::filesystem::create_directories(folder, ec);
        return folder + "/" + path;
    }

    // A value as GetPrivateProfileString gives it: one pair of matching quotes removed.
    std::u16string Unquote(const std::u16string& value)
    {
        // The size test keeps a value that is a single quote character from being taken as a pair.
        if (value.size() >= 2 && (value[0] == u'"' || value[0] == u'\'') && value.back() == value[0])
            return value.substr(1, value.size() - 2);
        return value;
    }

    // Returns the characters copied without the NUL. "hello" with a size of 4 stores "hel" and
    // returns 3, so a result of size - 1 tells the caller that the text may have been cut.
    DWORD CopyString(const std::u16string& text, LPWSTR buffer, DWORD size)
    {
        if (!buffer || size == 0)
            return 0;
        size_t n = std::min<size_t>(text.size(), size - 1);
        std::memcpy(buffer, text.data(), n * sizeof(WCHAR));
        buffer[n] = 0;
        return static_cast<DWORD>(n);
    }

    // NUL-separated strings followed by one more NUL, cut to fit with two NULs at the end.
    DWORD CopyList(const std::vector<std::u16string>& items, LPWSTR buffer, DWORD size)
    {
        if (!buffer || size == 0)
            return 0;
        std::u16string all;
        for (const std::u16string& item : items)
        {
            all += item;
            all += u'\0';
        }
        // The list {"a", "bc"} takes 5 units with its NULs and needs a size of 6 for the closing
        // one. With a size of 5 it is cut instead: "a", NUL and "b" are copied, two NULs follow,
        // and 3 is returned.
        if (all.size() + 1 <= size)
        {
            std::memcpy(buffer, all.data(), all.size() * sizeof(WCHAR));
            buffer[all.size()] = 0;
            return static_cast<DWORD>(all.size());
        }
        // Needed before the cut below, where size - 2 is unsigned and would wrap round to a huge
        // length.
        if (size == 1)
        {
            buffer[0] = 0;
            return 0;
        }
        std::memcpy(buffer, all.data(), (size - 2) * sizeof(WCHAR));
        buffer[size - 2] = 0;
        buffer[size - 1] = 0;
        return size - 2;
    }

    // The given names are trimmed because names parsed from the file are too. Value is left
    // untouched when the section or key is missing; app and key must not be null.
    bool Lookup(const CIniFile& ini, LPCWSTR app, LPCWSTR key, std::u16string& value)
    {
        int header = ini.FindSection(Trim(app));
        if (header < 0)
            return false;
        std::u16string raw;
        if (ini.FindKey(header, Trim(key), &raw) < 0)
            return false;
        value = Unquote(raw);
        return true;
    }

    // Loads the file a write call changes (the caller holds g_profileLock). FALSE with
    // ERROR_READ_FAULT when it exists but could not be read: such a file is never replaced.
    bool LoadForChange(const std::string& path, CIniFile& ini)
    {
        if (ini.Load(path))
            return true;
        SetLastError(ERROR_READ_FAULT);
        return false;
    }
}

// A null section name lists the sections, a null key name lists the keys of one section, and
// otherwise one value is returned. The result of Load is not looked at, so an unreadable file acts
// like an empty one and the default is given.
DWORD GetPrivateProfileString(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault, LPWSTR lpReturnedString,
                              DWORD nSize, LPCWSTR lpFileName)
{
    if (!lpFileName || !lpReturnedString || nSize == 0)
        return 0;
    std::lock_guard<std::mutex> lock(g_profileLock);
    CIniFile ini;
    ini.Load(FilePath(lpFileName));
    if (!lpAppName)
    {
        std::vector<std::u16string> names;
        std::u16string name;
        for (const std::u16string& line : ini.m_lines)
        {
            if (CIniFile::IsSection(line, &name))
                names.push_back(name);
        }
        return CopyList(names, lpReturnedString, nSize);
    }
    if (!lpKeyName)
    {
        std::vector<std::u16string> keys;
        int header = ini.FindSection(Trim(lpAppName));
        if (header >= 0)
        {
            std::u16string key;
            for (int i = header + 1; i < ini.SectionEnd(header); ++i)
            {
                if (CIniFile::IsKey(ini.m_lines[i], &key, nullptr))
                    keys.push_back(key);
            }
        }
        return CopyList(keys, lpReturnedString, nSize);
    }
    std::u16string value;
    if (Lookup(ini, lpAppName, lpKeyName, value))
        return CopyString(value, lpReturnedString, nSize);
    // Trailing blanks are cut from the default but leading ones stay, and quotes in it are not
    // removed, unlike those of a value found in the file.
    std::u16string fallback = lpDefault ? lpDefault : u"";
    while (!fallback.empty() && IsBlank(fallback.back()))
        fallback.pop_back();
    return CopyString(fallback, lpReturnedString, nSize);
}

// The default is returned only when a name is null or the key is not found. A key that exists
// without leading digits gives 0.
UINT GetPrivateProfileInt(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault, LPCWSTR lpFileName)
{
    if (!lpAppName || !lpKeyName || !lpFileName)
        return static_cast<UINT>(nDefault);
    std::u16string value;
    {
        std::lock_guard<std::mutex> lock(g_profileLock);
        CIniFile ini;
        ini.Load(FilePath(lpFileName));
        if (!Lookup(ini, lpAppName, lpKeyName, value))
            return static_cast<UINT>(nDefault);
    }
    // Reads one optional sign and then decimal digits up to the first other character: "12abc"
    // gives 12 and "0x10" gives 0.
    size_t i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == u'-' || value[i] == u'+'))
        negative = value[i++] == u'-';
    int64_t result = 0;
    for (; i < value.size() && value[i] >= u'0' && value[i] <= u'9'; ++i)
    {
        result = result * 10 + (value[i] - u'0');
        // Clamping at every digit keeps the next multiplication by ten far inside 64 bits, however
        // long the digits run.
        if (result > 0xFFFFFFFFll)
            result = 0xFFFFFFFFll;
    }
    // A negative number wraps into the unsigned result: "-1" comes back as 0xFFFFFFFF, which a
    // caller can cast back to INT.
    return static_cast<UINT>(negative ? -result : result);
}

DWORD GetPrivateProfileSection(LPCWSTR lpAppName, LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName)
{
    if (!lpAppName || !lpFileName || !lpReturnedString || nSize == 0)
        return 0;
    std::lock_guard<std::mutex> lock(g_profileLock);
    CIniFile ini;
    ini.Load(FilePath(lpFileName));
    std::vector<std::u16string> lines;
    int header = ini.FindSection(Trim(lpAppName));
    if (header >= 0)
    {
        std::u16string key, value;
        for (int i = header + 1; i < ini.SectionEnd(header); ++i)
        {
            // Lines are rebuilt from their parts, so blanks around the equals sign vanish while
            // quotes stay. Comments and lines without an equals sign are left out.
            if (CIniFile::IsKey(ini.m_lines[i], &key, &value))
                lines.push_back(key + u"=" + value);
        }
    }
    return CopyList(lines, lpReturnedString, nSize);
}

DWORD GetPrivateProfileSectionNames(LPWSTR lpszReturnBuffer, DWORD nSize, LPCWSTR lpFileName)
{
    // A null section name selects the list of sections. The lock is taken inside that call, so it
    // must not be held here.
    return GetPrivateProfileString(nullptr, nullptr, nullptr, lpszReturnBuffer, nSize, lpFileName);
}

// A null key name deletes the whole section and a null string deletes the key; otherwise the line
// is replaced or added. Deleting something that is not there succeeds without touching the file.
BOOL WritePrivateProfileString(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString, LPCWSTR lpFileName)
{
    if (!lpFileName)
        return FALSE;
    if (!lpAppName)
    {
        if (!lpKeyName && !lpString)
            return TRUE;  // "flush the cache": nothing is cached
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(g_profileLock);
    std::string path = FilePath(lpFileName);
    CIniFile ini;
    if (!LoadForChange(path, ini))
        return FALSE;
    std::u16string app = Trim(lpAppName);
    int header = ini.FindSection(app);
    if (!lpKeyName)
    {
        if (header < 0)
            return TRUE;
        ini.DeleteSection(header);
        return ini.Save(path) ? TRUE : FALSE;
    }
    std::u16string key = Trim(lpKeyName);
    int line = header >= 0 ? ini.FindKey(header, key, nullptr) : -1;
    if (!lpString)
    {
        if (line < 0)
            return TRUE;
        ini.m_lines.erase(ini.m_lines.begin() + line);
        return ini.Save(path) ? TRUE : FALSE;
    }
    std::u16string text = key + u"=" + lpString;
    if (line >= 0)
    {
        std::u16string oldValue;
        CIniFile::IsKey(ini.m_lines[line], nullptr, &oldValue);
        // Compares the whole line as well as the value, so "a = 1" is rewritten as "a=1" and a key
        // given in different letter case takes the new spelling. Only an identical line skips the
        // disk write.
        if (oldValue == Trim(lpString) && Trim(ini.m_lines[line]) == Trim(text))
            return TRUE;  // unchanged
        ini.m_lines[line] = text;
    }
    else
    {
        if (header < 0)
            header = ini.AppendSection(app);
        // The insert point is worked out after a missing section has been appended, so header is
        // valid here in both cases.
        ini.m_lines.insert(ini.m_lines.begin() + ini.InsertPoint(header), text);
    }
    return ini.Save(path) ? TRUE : FALSE;
}

// Replaces the content of a section with the given lines, or removes the section when lpString is
// null. An empty list leaves the bare header.
BOOL WritePrivateProfileSection(LPCWSTR lpAppName, LPCWSTR lpString, LPCWSTR lpFileName)
{
    if (!lpAppName || !lpFileName)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(g_profileLock);
    std::string path = FilePath(lpFileName);
    CIniFile ini;
    if (!LoadForChange(path, ini))
        return FALSE;
    std::u16string app = Trim(lpAppName);
    int header = ini.FindSection(app);
    if (!lpString)
    {
        if (header >= 0)
            ini.DeleteSection(header);
        return ini.Save(path) ? TRUE : FALSE;
    }
    std::vector<std::u16string> lines;
    // Steps over each string and its NUL and stops at an empty string, so "a=1", NUL, "b=2", NUL,
    // NUL gives two lines. The caller must supply that second NUL, or the walk runs past the
    // buffer.
    for (const WCHAR* p = lpString; *p; p += wcslen(p) + 1)
        lines.emplace_back(p);
    if (header < 0)
    {
        header = ini.AppendSection(app);
    }
    else
    {
        // Keep the blank lines that separate this section from the next one.
        int keepFrom = ini.InsertPoint(header);
        // InsertPoint is never below header + 1, so the range is at worst empty. Comments inside
        // the section are erased along with its keys.
        ini.m_lines.erase(ini.m_lines.begin() + header + 1, ini.m_lines.begin() + keepFrom);
    }
    ini.m_lines.insert(ini.m_lines.begin() + header + 1, lines.begin(), lines.end());
    return ini.Save(path) ? TRUE : FALSE;
}

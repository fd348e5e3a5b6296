/*
 * Pulls the version record out of an ELF file and looks up values in it. ReadVersionRecord finds
 * the section by name and returns its record, which the size query measures and GetFileVersionInfo
 * copies into the caller's buffer. VerQueryValue then works on that buffer alone: it reads the
 * root node and goes down one level per path part, with ReadNode checking each node against the
 * end of its parent. All offsets in a node count from the start of the record, and the results
 * point into the caller's buffer, so they last only as long as it does.
 */
#include "VersionApi.h"
#include "ModuleInternal.h"
#include "ResourceApi.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace
{
    // Reads exactly count bytes at offset; false on a short read.
    bool ReadAt(int fd, uint64_t offset, void* p, size_t count)
    {
        // pread may return fewer bytes than asked for, so the loop goes on from where it stopped.
        // End of file and a read error both count as failure; a count of 0 succeeds without
        // reading.
        size_t done = 0;
        while (done < count)
        {
            ssize_t n = pread(fd, static_cast<char*>(p) + done, count - done, static_cast<off_t>(offset + done));
            if (n <= 0)
                return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

    class CFileDescriptor
    {
    public:
        explicit CFileDescriptor(int fd) : m_fd(fd)
        {
        }
        ~CFileDescriptor()
        {
            if (m_fd >= 0)
                close(m_fd);
        }
        // The destructor closes the descriptor, so a copy would close the same number twice.
        CFileDescriptor(const CFileDescriptor&) = delete;
        CFileDescriptor& operator=(const CFileDescriptor&) = delete;
        int Get() const
        {
            return m_fd;
        }

    private:
        int m_fd;
    };

    // The version record of a module file: the contents of its version section, cut to the
    // record's own length. Every offset and size read from the file is checked against it.
    DWORD ReadVersionRecord(LPCWSTR pszFile, std::vector<BYTE>& record)
    {
        record.clear();
        if (!pszFile || !pszFile[0])
            return ERROR_INVALID_PARAMETER;
        std::string path = ModuleInternal::ResolveModuleFile(pszFile);
        if (path.empty())
            return ERROR_FILE_NOT_FOUND;
        CFileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (file.Get() < 0)
            return ERROR_FILE_NOT_FOUND;
        struct stat status;
        // Only a regular file has a size that the range checks below can rely on; folders, pipes
        // and devices are reported as not found.
        if (fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode))
            return ERROR_FILE_NOT_FOUND;
        const uint64_t fileSize = static_cast<uint64_t>(status.st_size);

        Elf64_Ehdr header;
        // The fields are used as they are read, without swapping bytes, so only 64-bit
        // little-endian files are accepted.
        if (fileSize < sizeof(header) || !ReadAt(file.Get(), 0, &header, sizeof(header)) ||
            std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
            header.e_ident[EI_DATA] != ELFDATA2LSB)
            return ERROR_RESOURCE_DATA_NOT_FOUND;
        // e_shoff is compared with the file size before it is subtracted from it, since the
        // unsigned difference would otherwise wrap to a huge number and let any table through. The
        // name-table and record checks below use the same order.
        if (header.e_shnum == 0 || header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shstrndx >= header.e_shnum ||
            header.e_shoff > fileSize || uint64_t(header.e_shnum) * sizeof(Elf64_Shdr) > fileSize - header.e_shoff)
            return ERROR_RESOURCE_DATA_NOT_FOUND;

        std::vector<Elf64_Shdr> sections(header.e_shnum);
        if (!ReadAt(file.Get(), header.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr)))
            return ERROR_RESOURCE_DATA_NOT_FOUND;
        const Elf64_Shdr& names = sections[header.e_shstrndx];
        // A NOBITS section takes up no bytes in the file, so its offset and size describe nothing
        // that can be read. The limit of 1 << 24 bytes (16 MiB) bounds the allocation that
        // follows.
        if (names.sh_type == SHT_NOBITS || names.sh_offset > fileSize || names.sh_size > fileSize - names.sh_offset ||
            names.sh_size > (1u << 24))
            return ERROR_RESOURCE_DATA_NOT_FOUND;
        // The extra zero byte ends the last name even when the table itself does not, so strcmp
        // cannot run past the buffer.
        std::vector<char> nameTable(names.sh_size + 1, 0);
        if (!ReadAt(file.Get(), names.sh_offset, nameTable.data(), names.sh_size))
            return ERROR_RESOURCE_DATA_NOT_FOUND;

        // The first section with the right name decides the result: if its record is damaged, the
        // search does not go on to a later one.
        for (const Elf64_Shdr& section : sections)
        {
            if (section.sh_name >= names.sh_size || std::strcmp(&nameTable[section.sh_name], MORVANE_VERSION_SECTION) != 0)
                continue;
            // A record is at most 65535 bytes (its length is a 16-bit word).
            if (section.sh_type == SHT_NOBITS || section.sh_offset > fileSize ||
                section.sh_size > fileSize - section.sh_offset || section.sh_size < 6)
                return ERROR_BAD_FORMAT;
            WORD length = 0;
            // The record's first word is its own length. It may be smaller than the section, which
            // can carry padding: a length of 800 in a section of 808 bytes gives a record of 800.
            if (!ReadAt(file.Get(), section.sh_offset, &length, sizeof(length)) || length < 6 || length > section.sh_size)
                return ERROR_BAD_FORMAT;
            record.resize(length);
            if (!ReadAt(file.Get(), section.sh_offset, record.data(), length))
            {
                record.clear();
                return ERROR_BAD_FORMAT;
            }
            return ERROR_SUCCESS;
        }
        return ERROR_RESOURCE_TYPE_NOT_FOUND;
    }

    // Rounds up to a multiple of 4: 38 becomes 40, and 40 stays 40.
    size_t Align4(size_t offset)
    {
        return (offset + 3) & ~size_t(3);
    }

    // Copies the two bytes instead of casting the pointer, so p need not be aligned for a WORD.
    WORD ReadWord(const BYTE* p)
    {
        WORD value;
        std::memcpy(&value, p, sizeof(value));
        return value;
    }

    // One node of a version record: its length, value length and type, its key (NUL-ended),
    // its value (4-aligned) and its children (4-aligned).
    struct CVersionNode
    {
        size_t offset = 0;
        size_t end = 0;  // offset + length, within the record
        WORD wValueLength = 0;
        WORD wType = 0;  // 1: text value (length in characters), 0: binary (length in bytes)
        size_t key = 0;
        size_t value = 0;
        size_t children = 0;
    };

    // Reads the node at offset and fails unless its header, key and value all lie below limit,
    // which is the end of the parent or of the record. Example: a root with the key
    // "VS_VERSION_INFO" has its key at 6 and the NUL at 36, so its value starts at Align4(38) =
    // 40; with 52 bytes of fixed information its children start at 92.
    bool ReadNode(const BYTE* pBlock, size_t offset, size_t limit, CVersionNode& node)
    {
        if (offset + 6 > limit)
            return false;
        WORD length = ReadWord(pBlock + offset);
        if (length < 6 || offset + length > limit)
            return false;
        node.offset = offset;
        node.end = offset + length;
        node.wValueLength = ReadWord(pBlock + offset + 2);
        node.wType = ReadWord(pBlock + offset + 4);
        node.key = offset + 6;
        size_t p = node.key;
        while (true)
        {
            if (p + 2 > node.end)
                return false;
            if (ReadWord(pBlock + p) == 0)
                break;
            p += 2;
        }
        node.value = Align4(p + 2);
        size_t valueBytes = node.wType == 1 ? size_t(node.wValueLength) * 2 : node.wValueLength;
        if (node.value + valueBytes > node.end)
        {
            // Aligning the value's offset can carry it past the end of a node that has no value.
            // Such a node is valid, and its value is placed at its end; a value that has a size
            // and does not fit is damage.
            if (valueBytes != 0)
                return false;
            node.value = node.end;
        }
        node.children = Align4(node.value + valueBytes);
        return true;
    }

    // pszKey points into the query path and is not NUL-ended there, hence the count. ReadNode has
    // already found the NUL of the node's key, and the loop stops at it, so the reads stay inside
    // the node. The last test rejects a longer key: "File" does not match "FileVersion".
    bool KeyEquals(const BYTE* pBlock, const CVersionNode& node, const WCHAR* pszKey, size_t cchKey)
    {
        size_t i = 0;
        for (; i < cchKey; ++i)
        {
            WCHAR c = static_cast<WCHAR>(ReadWord(pBlock + node.key + 2 * i));
            if (c == 0 || ModuleInternal::AsciiUpper(c) != ModuleInternal::AsciiUpper(pszKey[i]))
                return false;
        }
        return ReadWord(pBlock + node.key + 2 * i) == 0;
    }
}

DWORD GetFileVersionInfoSize(LPCWSTR lptstrFilename, LPDWORD lpdwHandle)
{
    if (lpdwHandle)
        *lpdwHandle = 0;
    std::vector<BYTE> record;
    DWORD error = ReadVersionRecord(lptstrFilename, record);
    if (error != ERROR_SUCCESS)
    {
        SetLastError(error);
        return 0;
    }
    return static_cast<DWORD>(record.size());
}

BOOL GetFileVersionInfo(LPCWSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData)
{
    UNREFERENCED_PARAMETER(dwHandle);
    if (!lpData || dwLen == 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<BYTE> record;
    DWORD error = ReadVersionRecord(lptstrFilename, record);
    if (error != ERROR_SUCCESS)
    {
        SetLastError(error);
        return FALSE;
    }
    // Tested after the file has been read, so a missing file or a damaged record is reported ahead
    // of a short buffer.
    if (dwLen < 6)
    {
        // Too small for a node header: nothing a query could read.
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    size_t count = record.size() < dwLen ? record.size() : dwLen;
    std::memcpy(lpData, record.data(), count);
    if (count < record.size())
    {
        // A cut copy says how long it is, so that VerQueryValue stays inside the caller's buffer.
        WORD length = static_cast<WORD>(count);
        // The root's length is the first word of the record. With a record of 800 bytes and a
        // buffer of 512 it becomes 512, and a later query fails to read a node that crosses the
        // cut.
        std::memcpy(lpData, &length, sizeof(length));
    }
    return TRUE;
}

BOOL VerQueryValue(LPCVOID pBlock, LPCWSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen)
{
    if (lplpBuffer)
        *lplpBuffer = nullptr;
    if (puLen)
        *puLen = 0;
    if (!pBlock || !lpSubBlock || !lplpBuffer || !puLen)
        return FALSE;
    const BYTE* pBytes = static_cast<const BYTE*>(pBlock);
    // The block's size is not passed in, so the root's own length word is the limit for everything
    // below.
    const size_t limit = ReadWord(pBytes);
    CVersionNode node;
    if (!ReadNode(pBytes, 0, limit, node))
        return FALSE;

    const WCHAR* p = lpSubBlock;
    while (true)
    {
        // Runs of backslashes count as one separator, and a path of backslashes alone leaves the
        // root selected.
        while (*p == u'\\')
            ++p;
        if (!*p)
            break;
        const WCHAR* pKey = p;
        while (*p && *p != u'\\')
            ++p;
        size_t cchKey = static_cast<size_t>(p - pKey);
        bool bFound = false;
        size_t offset = node.children;
        CVersionNode child;
        // The children lie one after another, each starting at a multiple of 4. A node that cannot
        // be read ends the search, because its length is needed to find the next one. A valid
        // length is at least 6, so the offset moves forward on every pass.
        while (offset < node.end && ReadNode(pBytes, offset, node.end, child))
        {
            if (KeyEquals(pBytes, child, pKey, cchKey))
            {
                bFound = true;
                break;
            }
            offset = Align4(child.end);
        }
        if (!bFound)
            return FALSE;
        node = child;
    }

    // Only the root has offset 0, since a child begins after its parent's header and key.
    if (node.offset == 0)
    {
        // The root's value is the fixed information.
        if (node.wValueLength != sizeof(VS_FIXEDFILEINFO))
            return FALSE;
        VS_FIXEDFILEINFO info;
        std::memcpy(&info, pBytes + node.value, sizeof(info));
        if (info.dwSignature != VS_FFI_SIGNATURE)
            return FALSE;
    }
    if (node.wType == 1)
    {
        static const WCHAR s_empty[1] = {0};
        // A text's length counts its NUL, so the last counted character must be zero. A length of
        // 5 is tested at character index 4.
        if (node.wValueLength == 0 ||
            ReadWord(pBytes + node.value + 2 * (size_t(node.wValueLength) - 1)) != 0)
        {
            // An empty text, or one whose NUL is missing (damaged): only the empty one is kept.
            if (node.wValueLength != 0)
                return FALSE;
            *lplpBuffer = const_cast<WCHAR*>(s_empty);
            *puLen = 0;
            return TRUE;
        }
    }
    *lplpBuffer = const_cast<BYTE*>(pBytes + node.value);
    *puLen = node.wValueLength;
    return TRUE;
}

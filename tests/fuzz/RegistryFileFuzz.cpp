/*
 * Turns one input into a file on disk and reads it back through the registry or profile functions.
 * The first byte picks the target and the rest becomes the file's content. The registry path walks
 * the keys, and if the store accepted the file, changes it, puts the written result back in place
 * and walks again. The ini path lists sections and keys, reads values into roomy and tiny buffers,
 * then writes. Both leave their verdict in one shared variable, and the entry point deletes the
 * store's files afterwards, because a leftover would colour the next input.
 */
#include "RegistryFileFuzz.h"

#include "CRegistryStore.h"
#include "FuzzScratch.h"
#include "PathApi.h"
#include "ProfileApi.h"
#include "RegApi.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
    // Verdict of the latest input that was run: E_FAIL when the store set the registry file aside,
    // otherwise S_OK. An input skipped for its size leaves the earlier value standing.
    HRESULT g_hrLast = S_OK;

    // Puts the bytes in place as a writer does: a temporary file renamed over the old one.
    void Place(const std::string& path, const uint8_t* pData, size_t cb)
    {
        // The temporary lies beside its target, so the rename stays within one file system.
        const std::string temporary = path + ".fuzz";
        FuzzScratch::Write(temporary, pData, cb);
        std::rename(temporary.c_str(), path.c_str());
    }

    // A ".damaged" file beside the store's own is the sign of a refusal. This holds only while no
    // such file is left from an earlier input.
    bool SetAside(const std::string& path)
    {
        return std::filesystem::exists(path + ".damaged");
    }

    // Every sub key and value below the key, to a bounded depth and count.
    void Walk(HKEY hKey, int nDepth, int* pnBudget)
    {
        DWORD cSubKeys = 0, cValues = 0, cchMaxSub = 0, cchMaxValueName = 0, cbMaxValue = 0;
        RegQueryInfoKey(hKey, nullptr, nullptr, nullptr, &cSubKeys, &cchMaxSub, nullptr, &cValues, &cchMaxValueName,
                        &cbMaxValue, nullptr, nullptr);
        // Values and sub keys draw on one budget shared by the whole recursion. It is lowered
        // before the test, so a budget of 2000 admits 1999 entries.
        for (DWORD i = 0; i < cValues && --*pnBudget > 0; ++i)
        {
            WCHAR szName[MORVANE_REG_MAX_VALUE_NAME + 1];
            DWORD cchName = MORVANE_REG_MAX_VALUE_NAME + 1;
            DWORD dwType = 0;
            // Four bytes hold a REG_DWORD; longer data takes the second read below, with a buffer
            // sized from the reported length.
            BYTE small[4];
            DWORD cbSmall = sizeof(small);
            if (RegEnumValue(hKey, i, szName, &cchName, nullptr, &dwType, small, &cbSmall) == ERROR_MORE_DATA ||
                cbSmall > sizeof(small))
            {
                std::vector<BYTE> data(cbSmall + 2);
                DWORD cbData = static_cast<DWORD>(data.size());
                RegQueryValueEx(hKey, szName, nullptr, &dwType, data.data(), &cbData);
            }
            // A name buffer too small.
            WCHAR szShort[2];
            DWORD cchShort = 2;
            RegEnumValue(hKey, i, szShort, &cchShort, nullptr, nullptr, nullptr, nullptr);
        }
        // The root is depth 0, so values are still read at depth 8 but no key below that is
        // opened.
        if (nDepth >= 8)
            return;
        for (DWORD i = 0; i < cSubKeys && --*pnBudget > 0; ++i)
        {
            WCHAR szName[MORVANE_REG_MAX_KEY_NAME + 1];
            DWORD cchName = MORVANE_REG_MAX_KEY_NAME + 1;
            WCHAR szClass[64];
            DWORD cchClass = 64;
            if (RegEnumKeyEx(hKey, i, szName, &cchName, nullptr, szClass, &cchClass, nullptr) != ERROR_SUCCESS)
                continue;
            HKEY hSub = nullptr;
            if (RegOpenKeyEx(hKey, szName, 0, KEY_READ, &hSub) == ERROR_SUCCESS)
            {
                Walk(hSub, nDepth + 1, pnBudget);
                RegCloseKey(hSub);
            }
        }
    }

    void Registry(const uint8_t* pData, size_t cb)
    {
        const std::string path = CRegistryStore::FilePath(CRegistryStore::kRootCurrentUser);
        std::filesystem::create_directories(CRegistryStore::Folder());
        Place(path, pData, cb);
        int nBudget = 2000;
        // The walk must come before the check for a refusal, since it is the registry calls that
        // make the store read the file.
        Walk(HKEY_CURRENT_USER, 0, &nBudget);
        if (SetAside(path))
        {
            g_hrLast = E_FAIL;
            return;
        }
        g_hrLast = S_OK;
        // Changed and written back: what the store writes it must read again.
        HKEY hKey = nullptr;
        if (RegCreateKeyEx(HKEY_CURRENT_USER, u"Software\\Fuzz", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr) ==
            ERROR_SUCCESS)
        {
            const DWORD dwValue = static_cast<DWORD>(cb);
            RegSetValueEx(hKey, u"Length", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue), sizeof(dwValue));
            // The second half of the input: 5 bytes give offset 2 and length 3, and an empty input
            // gives a value of length 0.
            RegSetValueEx(hKey, u"Tail", 0, REG_BINARY, pData + cb / 2, static_cast<DWORD>(cb - cb / 2));
            RegDeleteValue(hKey, u"Length");
            RegCloseKey(hKey);
        }
        // Put in place again (a new file), so that the store reads what it wrote.
        std::ifstream in(path, std::ios::binary);
        const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Place(path, reinterpret_cast<const uint8_t*>(written.data()), written.size());
        nBudget = 2000;
        Walk(HKEY_CURRENT_USER, 0, &nBudget);
        // The first check found nothing set aside, so a refusal now concerns the store's own
        // output. Aborting makes the fuzzer record it as a crash.
        if (SetAside(path))
        {
            std::fprintf(stderr, "the registry store set aside the file it wrote itself\n");
            std::abort();
        }
    }

    void Ini(const uint8_t* pData, size_t cb, const std::string& folder)
    {
        const std::string path = folder + "/fuzz.ini";
        Place(path, pData, cb);
        const std::u16string file = WindowsPathFromHost(path.c_str());
        g_hrLast = S_OK;
        std::vector<WCHAR> names(8192);
        const DWORD cchNames = GetPrivateProfileSectionNames(names.data(), static_cast<DWORD>(names.size()), file.c_str());
        WCHAR tiny[3];
        GetPrivateProfileSectionNames(tiny, 3, file.c_str());
        int nSections = 0;
        // The names lie end to end, each closed by a null: for "A", "BC" the offset goes 0, 2, 5
        // and the loop stops.
        for (DWORD at = 0; at < cchNames && names[at] && nSections < 64; ++nSections)
        {
            const LPCWSTR pszSection = names.data() + at;
            std::vector<WCHAR> lines(8192);
            GetPrivateProfileSection(pszSection, lines.data(), static_cast<DWORD>(lines.size()), file.c_str());
            GetPrivateProfileSection(pszSection, tiny, 3, file.c_str());
            std::vector<WCHAR> keys(8192);
            // A null key name asks for the section's key names, in the same null-separated form,
            // instead of a value.
            const DWORD cchKeys = GetPrivateProfileString(pszSection, nullptr, u"", keys.data(), static_cast<DWORD>(keys.size()),
                                                          file.c_str());
            int nKeys = 0;
            for (DWORD k = 0; k < cchKeys && keys[k] && nKeys < 64; ++nKeys)
            {
                const LPCWSTR pszKey = keys.data() + k;
                WCHAR value[256];
                GetPrivateProfileString(pszSection, pszKey, u"none", value, 256, file.c_str());
                GetPrivateProfileString(pszSection, pszKey, u"none", tiny, 2, file.c_str());
                GetPrivateProfileInt(pszSection, pszKey, -1, file.c_str());
                while (k < cchKeys && keys[k])
                    ++k;
                ++k;
            }
            while (at < cchNames && names[at])
                ++at;
            ++at;
        }
        WritePrivateProfileString(u"Fuzz", u"Key", u"value", file.c_str());
        // The literal's own closing null supplies the second null that ends the list.
        WritePrivateProfileSection(u"Other", u"a=1\0b=2\0", file.c_str());
        // A null value deletes the key.
        WritePrivateProfileString(u"Fuzz", u"Key", nullptr, file.c_str());
        WCHAR value[16];
        GetPrivateProfileString(u"Other", u"b", u"", value, 16, file.c_str());
        std::remove(path.c_str());
    }
}

long RegistryFileFuzzLastResult()
{
    return g_hrLast;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cb)
{
    // An empty input has no byte to choose the target by; more than 1 MiB is skipped.
    if (cb == 0 || cb > (1u << 20))
        return 0;
    static const std::string s_folder = [] {
        const std::string folder = FuzzScratch::Path("registry-fuzz");
        std::filesystem::create_directories(folder);
        // The handler builds the path anew because the static string is already destroyed when it
        // runs: it was registered before that string's construction finished.
        std::atexit([] { std::filesystem::remove_all(FuzzScratch::Path("registry-fuzz")); });
        return folder;
    }();
    // An even first byte, such as 0x30, goes to the registry and an odd one, such as 0x31, to the
    // ini functions. A single byte means an empty file.
    if (pData[0] % 2 == 0)
        Registry(pData + 1, cb - 1);
    else
        Ini(pData + 1, cb - 1, s_folder);
    // Nothing of this input stays for the next: the store's files and what it set aside.
    std::error_code ec;
    // With the error code, a folder that does not exist yet, as when only ini inputs have run,
    // gives an empty loop instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(CRegistryStore::Folder(), ec))
    {
        // Matching the start of the name also catches the files with ".damaged" or ".fuzz"
        // appended.
        if (entry.path().filename().string().rfind("HKEY_CURRENT_USER.txt", 0) == 0)
            std::filesystem::remove(entry.path(), ec);
    }
    return 0;
}

/*
 * Stores the input as a preset named Fuzz in the registry, in one of four ways, then lists and
 * loads it through the preset manager for a new arpeggiator. The preset key is deleted before and
 * after the load, so that one input's preset does not reach the next. The user data folder is set
 * first, since the file case asks for the preset folder.
 */
#include "PresetLoaderFuzz.h"

#include "CArpeggiator.h"
#include "CPresetMgr.h"
#include "FileApi.h"
#include "FolderPaths.h"
#include "PlugInRegInfo.h"
#include "RegApi.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
    HRESULT g_hrLast = S_OK;

    // A wrapper around one arpeggiator, as a track's MIDI-effect wrapper is.
    class CFuzzWrap final : public IPresetWrap
    {
    public:
        explicit CFuzzWrap(CArpeggiator* pArp) : m_pArp(pArp) {}
        IUnknown* GetPlugInObject() override { return static_cast<INivoEventFilter*>(m_pArp); }
        const CLSID& GetClassId() const override { return CLSID_Arpeggiator; }
        CString GetPresetName() const override { return m_name; }
        void SetPresetName(const CString& strName) override { m_name = strName; }

    private:
        // Borrowed: the wrapper adds and releases no reference, so the arpeggiator has to outlive
        // it.
        CArpeggiator* m_pArp;
        CString m_name;
    };

    class CFuzzListener final : public IAdviseNewPreset
    {
    public:
        HRESULT OnNewPreset() override { return S_OK; }
        HRESULT OnPresetsChanged() override { return S_OK; }
    };

    // The user's data folder (whose "Presets" folder holds the preset files): a folder of this
    // process's own under the temporary folder, made once and removed when the process ends.
    struct SProgramFolder
    {
        SProgramFolder() : host("/tmp/morvane-preset-fuzz-" + std::to_string(getpid()))
        {
            // Copying char by char is enough, as the path is ASCII: a fixed prefix and the digits
            // of the process id.
            const std::u16string wide(host.begin(), host.end());
            CreateDirectory(wide.c_str(), nullptr);
            SetUserFoldersPath(wide.c_str());
        }
        ~SProgramFolder()
        {
            std::error_code ec;
            std::filesystem::remove_all(host, ec);
        }
        std::string host;
    };

    void PrepareProgramFolder()
    {
        static SProgramFolder s_folder;
    }
}

long PresetLoaderFuzzLastResult()
{
    return g_hrLast;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cb)
{
    if (cb == 0 || cb > (1u << 20))
        return 0;
    PrepareProgramFolder();
    CArpeggiator* pArp = nullptr;
    if (FAILED(CArpeggiator::CreateInstance(&pArp)))
        return 0;
    const CString root = CPresetMgr::RootKeyFor(static_cast<INivoEventFilter*>(pArp));
    const CString classKey = root + u"\\" + ClassIdRegistryText(CLSID_Arpeggiator);
    // Clears what a run that ended before the deletion below may have left.
    SHDeleteKey(HKEY_CURRENT_USER, root.GetString());
    HKEY hKey = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, classKey.GetString(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr) !=
        ERROR_SUCCESS)
    {
        pArp->Release();
        return 0;
    }
    const BYTE* pRest = pData + 1;
    const DWORD cbRest = static_cast<DWORD>(cb - 1);
    // Only the low two bits count: 0x05 picks case 1, and 3 reaches the default.
    switch (pData[0] & 3)
    {
    case 0:
        RegSetValueEx(hKey, u"Fuzz", 0, REG_BINARY, pRest, cbRest);
        break;
    case 1:
    {
        const CString folder = CPresetMgr::PresetFolderFor(CLSID_Arpeggiator);
        CreateFolderPath(folder.GetString());
        const CString path = folder + u"\\" + CPresetMgr::FileNameFor(u"Fuzz");
        // CREATE_ALWAYS empties an earlier input's file of the same name, so its tail cannot
        // follow shorter bytes.
        HANDLE hFile = CreateFile(path.GetString(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (hFile != INVALID_HANDLE_VALUE)
        {
            DWORD cbWritten = 0;
            WriteFile(hFile, pRest, cbRest, &cbWritten, nullptr);
            CloseHandle(hFile);
        }
        // The size is in bytes and includes the terminator: 10 characters give (10 + 1) * 2 = 22.
        RegSetValueEx(hKey, u"Fuzz", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.GetString()),
                      static_cast<DWORD>((path.GetLength() + 1) * sizeof(WCHAR)));
        break;
    }
    case 2:
        // Stored as given, so the text may lack a terminator or have an odd byte count.
        RegSetValueEx(hKey, u"Fuzz", 0, REG_SZ, pRest, cbRest);
        break;
    default:
        RegSetValueEx(hKey, u"Fuzz", 0, REG_DWORD, pRest, cbRest);
        break;
    }
    RegCloseKey(hKey);

    // Stands unless the loop loads the preset, so one that is not even listed counts as refused.
    g_hrLast = E_FAIL;
    {
        // The inner scope ends the wrapper before pArp, which it points to, is released.
        CFuzzWrap wrap(pArp);
        CFuzzListener listener;
        CPresetMgr* pMgr = nullptr;
        if (GetPresetMgr(&listener, &wrap, &pMgr) == S_OK && pMgr)
        {
            for (int i = 0; i < pMgr->GetPresetCount(); ++i)
            {
                CString name;
                LONG id = 0;
                if (pMgr->GetPresetName(i, &name, &id) && id == -1 && name == u"Fuzz" && pMgr->LoadPreset(i))
                    g_hrLast = S_OK;
            }
            ReleasePresetMgr(pMgr, &listener);
        }
    }
    SHDeleteKey(HKEY_CURRENT_USER, root.GetString());
    pArp->Release();
    return 0;
}

/*
 * Writes and removes the registry entries of the property page and of every plug-in in the world.
 * Registration runs RemoveListed, then registers all classes in one call, then writes a list key
 * and a kind key for each plug-in. The list key links one run to the next: RemoveListed takes away
 * the plug-ins it names and no others. Both public functions wrap their work in a batch and report
 * its closing status if nothing failed earlier.
 */
#include "Lv2Registration.h"

#include "AMovieSetup.h"
#include "CLv2World.h"
#include "CRegistryBatch.h"
#include "ComApi.h"
#include "PlugInModule.h"
#include "RegApi.h"
#include "Uuids.h"

#include <memory>
#include <string>
#include <vector>

namespace
{
// The two prefixes end in a backslash because a class id is appended directly; the list key has
// none, as it is also opened and deleted whole.
const WCHAR kListKey[] = u"Lv2HostPlugIns";
const WCHAR kSynthsKey[] = u"NivoSoftSynths\\";
const WCHAR kEffectsKey[] = u"QuillanePlugIns\\";

const REGPINTYPES kAudioType = {&MEDIATYPE_Audio, &GUID_NULL};
const AMOVIESETUP_PIN kEffectPins[2] = {
    {u"Input", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, u"Output", 1, &kAudioType},
    {u"Output", FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, u"Input", 1, &kAudioType},
};

// Creates the key if it is missing; an empty pszValue sets the key's default value. The size
// counts the closing NUL in bytes: "Delay" is (5 + 1) * 2 = 12.
LSTATUS WriteText(HKEY root, const std::u16string& path, LPCWSTR pszValue, const std::u16string& text)
{
    HKEY hKey = nullptr;
    LSTATUS status = RegCreateKeyEx(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr);
    if (status != ERROR_SUCCESS)
        return status;
    status = RegSetValueEx(hKey, pszValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
    RegCloseKey(hKey);
    return status;
}

// A key that was not there counts as removed, so a removal can be repeated.
bool IsGone(LSTATUS status)
{
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

// Takes away every class the list names, then the list.
HRESULT RemoveListed()
{
    // The names are gathered and the handle closed before the list key itself is deleted. With no
    // list key the vector stays empty and the result is still S_OK.
    std::vector<std::u16string> listed;
    HKEY hList = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, kListKey, 0, KEY_READ, &hList) == ERROR_SUCCESS)
    {
        WCHAR name[64] = {};
        for (DWORD i = 0; RegEnumKey(hList, i, name, 64) == ERROR_SUCCESS; ++i)
            listed.emplace_back(name);
        RegCloseKey(hList);
    }
    for (const std::u16string& text : listed)
    {
        CLSID clsid = GUID_NULL;
        if (SUCCEEDED(CLSIDFromString(text.c_str(), &clsid)))
        {
            // The result is not checked: instruments are listed too, and WriteAll gives them no
            // filter record to remove.
            const AMOVIESETUP_FILTER setup = {&clsid, u"", MERIT_DO_NOT_USE, 0, nullptr};
            AMovieSetupRegister(&setup, FALSE);
        }
        // The list does not tell a plug-in's kind, so both kind keys are tried; the one that does
        // not exist passes IsGone.
        for (const std::u16string& key : {std::u16string(u"CLSID\\") + text, std::u16string(kSynthsKey) + text,
                                          std::u16string(kEffectsKey) + text})
            if (!IsGone(SHDeleteKey(HKEY_CLASSES_ROOT, key.c_str())))
                return E_FAIL;
    }
    // The list goes last: a failure above returns with it still in place, so the next run can find
    // the same classes again.
    return IsGone(SHDeleteKey(HKEY_CLASSES_ROOT, kListKey)) ? S_OK : E_FAIL;
}

// Takes away what the last registration listed and registers every plug-in of the world.
HRESULT WriteAll(const CFactoryTemplate& pageTemplate, LPCWSTR pszModulePath);
} // namespace

// Every key and value of a plug-in goes into one batch: the store is written once at its end, not
// at every key closed (hundreds of plug-ins, at every start of the program).
HRESULT Lv2RegisterAll(const CFactoryTemplate& pageTemplate, LPCWSTR pszModulePath)
{
    CRegistryBatch batch;
    HRESULT hr = WriteAll(pageTemplate, pszModulePath);
    const LSTATUS status = batch.End();
    if (SUCCEEDED(hr) && status != ERROR_SUCCESS)
        hr = HRESULT_FROM_WIN32(status);
    return hr;
}

HRESULT Lv2UnregisterAll(const CFactoryTemplate& pageTemplate, LPCWSTR pszModulePath)
{
    CRegistryBatch batch;
    HRESULT hr = RemoveListed();
    if (SUCCEEDED(hr))
        hr = AMovieDllRegisterServer2(FALSE, &pageTemplate, 1, pszModulePath);
    const LSTATUS status = batch.End();
    if (SUCCEEDED(hr) && status != ERROR_SUCCESS)
        hr = HRESULT_FROM_WIN32(status);
    return hr;
}

namespace
{
HRESULT WriteAll(const CFactoryTemplate& pageTemplate, LPCWSTR pszModulePath)
{
    HRESULT hr = RemoveListed();
    if (FAILED(hr))
        return hr;
    CLv2World& world = CLv2World::Instance();
    const size_t count = world.Count();
    // Sized at once and not grown afterwards, because the templates keep pointers to its elements.
    std::vector<AMOVIESETUP_FILTER> setups(count);
    std::vector<CFactoryTemplate> templates;
    templates.reserve(count + 1);
    templates.push_back(pageTemplate);
    for (size_t i = 0; i < count; ++i)
    {
        const Lv2PlugInInfo& info = world.At(i);
        setups[i] = {&info.clsid, info.name.c_str(), MERIT_DO_NOT_USE, 2, kEffectPins};
        // The creation slots stay null, as DllGetClassObject makes the plug-in factories itself.
        // An instrument passes no filter setup, so it gets no filter-mapper record.
        templates.push_back({info.name.c_str(), &info.clsid, nullptr, nullptr,
                             info.kind == Lv2PlugInKind::Effect ? &setups[i] : nullptr});
    }
    hr = AMovieDllRegisterServer2(TRUE, templates.data(), static_cast<int>(templates.size()), pszModulePath);
    if (FAILED(hr))
        return hr;
    for (size_t i = 0; i < count; ++i)
    {
        const Lv2PlugInInfo& info = world.At(i);
        const std::u16string text = PlugInClassIdText(info.clsid);
        // The list entry is written before the kind key, so a kind key that exists is one
        // RemoveListed can find.
        LSTATUS status = WriteText(HKEY_CLASSES_ROOT, std::u16string(kListKey) + u"\\" + text, u"", Lv2Utf16(info.uri.c_str()));
        if (status == ERROR_SUCCESS)
        {
            if (info.kind == Lv2PlugInKind::Instrument)
                status = WriteText(HKEY_CLASSES_ROOT, kSynthsKey + text, u"Description", info.className);
            else
                status = WriteText(HKEY_CLASSES_ROOT, kEffectsKey + text, u"Description", info.className);
        }
        if (status != ERROR_SUCCESS)
            return HRESULT_FROM_WIN32(status);
    }
    return S_OK;
}
} // namespace

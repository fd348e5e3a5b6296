/*
 * Stores filter records as registry keys and reads them back, with CKey closing each handle when
 * it leaves scope. Write deletes a filter's key and builds it anew, with WritePin adding one
 * numbered sub key per pin. Read and Enumerate both go through ReadFilter, which calls ReadPin for
 * each numbered pin and accepts a record only if its required parts are sound. Values left out
 * because they are empty come back as defaults, so what Write leaves out and what the readers
 * tolerate must stay in step.
 */
#include "CFilterRegistry.h"

#include "WinReg.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace
{
const char16_t kRoot[] = u"Filter";

std::u16string GuidText(REFGUID guid)
{
    // A GUID in braces takes 38 characters (32 digits, 4 hyphens, 2 braces), so 40 leaves room for
    // the terminator.
    WCHAR text[40] = {};
    GuidToString(guid, text, 40);
    return text;
}

std::u16string FilterKey(REFCLSID clsid)
{
    std::u16string key(kRoot);
    key += u'\\';
    key += GuidText(clsid);
    return key;
}

HRESULT FromStatus(LSTATUS status)
{
    return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status);
}

// An open key, closed when it goes.
class CKey
{
public:
    CKey() = default;
    ~CKey()
    {
        if (m_hKey != nullptr)
            RegCloseKey(m_hKey);
    }
    CKey(const CKey&) = delete;
    CKey& operator=(const CKey&) = delete;

    // RegCreateKeyEx also creates missing keys along the path, which WritePin uses for "Types\0".
    // Call Create or Open once per CKey, as a second handle would replace the first without
    // closing it.
    LSTATUS Create(HKEY hParent, const std::u16string& path)
    {
        return RegCreateKeyEx(hParent, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_hKey, nullptr);
    }
    LSTATUS Open(HKEY hParent, const std::u16string& path)
    {
        return RegOpenKeyEx(hParent, path.c_str(), 0, KEY_READ, &m_hKey);
    }
    LSTATUS SetString(LPCWSTR pszName, const std::u16string& value)
    {
        // REG_SZ data includes the terminator in its byte count: "abc" is stored as (3 + 1) * 2 =
        // 8 bytes.
        return RegSetValueEx(m_hKey, pszName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR)));
    }
    LSTATUS SetDword(LPCWSTR pszName, DWORD value)
    {
        return RegSetValueEx(m_hKey, pszName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    }
    LSTATUS SetGuid(LPCWSTR pszName, REFGUID guid)
    {
        return SetString(pszName, GuidText(guid));
    }
    // FALSE when the value is missing or not a string.
    bool GetString(LPCWSTR pszName, std::u16string* pValue) const
    {
        DWORD dwType = 0;
        DWORD cb = 0;
        // The first query passes no buffer and fetches just the type and the size in bytes.
        if (RegQueryValueEx(m_hKey, pszName, nullptr, &dwType, nullptr, &cb) != ERROR_SUCCESS || dwType != REG_SZ)
            return false;
        // One extra zero character ends the text even if the stored data has no terminator: 6
        // bytes of "abc" get a buffer of 4 characters.
        std::u16string text(cb / sizeof(WCHAR) + 1, u'\0');
        cb = static_cast<DWORD>(text.size() * sizeof(WCHAR));
        if (RegQueryValueEx(m_hKey, pszName, nullptr, &dwType, reinterpret_cast<BYTE*>(text.data()), &cb) != ERROR_SUCCESS)
            return false;
        // Cuts at the first zero, dropping the stored terminator and the spare character.
        text.resize(std::char_traits<char16_t>::length(text.c_str()));
        *pValue = text;
        return true;
    }
    bool GetDword(LPCWSTR pszName, DWORD* pValue) const
    {
        DWORD dwType = 0;
        DWORD cb = sizeof(DWORD);
        return RegQueryValueEx(m_hKey, pszName, nullptr, &dwType, reinterpret_cast<BYTE*>(pValue), &cb) == ERROR_SUCCESS &&
               dwType == REG_DWORD && cb == sizeof(DWORD);
    }
    // A GUID value; a missing one reads as GUID_NULL, a damaged one fails.
    bool GetGuid(LPCWSTR pszName, GUID* pGuid) const
    {
        std::u16string text;
        // GetString also fails for a value that is not a string, so that reads as GUID_NULL too.
        if (!GetString(pszName, &text))
        {
            *pGuid = GUID_NULL;
            return true;
        }
        return GuidFromString(text.c_str(), pGuid) != FALSE;
    }
    // The names of the sub keys that are decimal numbers, in numeric order.
    std::vector<std::u16string> NumberedSubKeys() const
    {
        std::vector<std::pair<unsigned long, std::u16string>> found;
        WCHAR name[MORVANE_REG_MAX_KEY_NAME + 1];
        for (DWORD i = 0;; ++i)
        {
            // The call overwrites cch with the length of the name found, so the full capacity must
            // be set again each round.
            DWORD cch = MORVANE_REG_MAX_KEY_NAME + 1;
            if (RegEnumKeyEx(m_hKey, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            std::string digits;
            // Up to nine digits are accepted, which keeps the value at 999999999 or less, within a
            // 32-bit unsigned long.
            bool numeric = cch > 0 && cch < 10;
            for (DWORD c = 0; c < cch && numeric; ++c)
            {
                numeric = name[c] >= u'0' && name[c] <= u'9';
                digits.push_back(static_cast<char>(name[c]));
            }
            if (numeric)
                found.emplace_back(std::strtoul(digits.c_str(), nullptr, 10), std::u16string(name, cch));
        }
        // Numeric order restores the order of writing, where text order would put "10" before "2".
        // Equal numbers such as "01" and "1" are both kept, ordered by their text.
        std::sort(found.begin(), found.end());
        std::vector<std::u16string> names;
        for (auto& entry : found)
            names.push_back(entry.second);
        return names;
    }
    HKEY Get() const { return m_hKey; }

private:
    HKEY m_hKey = nullptr;
};

std::u16string Number(size_t n)
{
    std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

// The first failing step sets status and the remaining ones are skipped, so the caller gets the
// original error.
LSTATUS WritePin(HKEY hPins, size_t index, const CFilterPinRecord& pin)
{
    CKey key;
    LSTATUS status = key.Create(hPins, Number(index));
    if (status == ERROR_SUCCESS)
        status = key.SetString(u"Name", pin.name);
    if (status == ERROR_SUCCESS)
        status = key.SetDword(u"Direction", pin.bOutput ? 1 : 0);
    if (status == ERROR_SUCCESS)
        status = key.SetDword(u"IsRendered", pin.bRendered ? 1 : 0);
    if (status == ERROR_SUCCESS)
        status = key.SetDword(u"AllowedZero", pin.bZero ? 1 : 0);
    if (status == ERROR_SUCCESS)
        status = key.SetDword(u"AllowedMany", pin.bMany ? 1 : 0);
    // Empty connection values are not written; ReadPin gets GUID_NULL and an empty string back for
    // them.
    if (status == ERROR_SUCCESS && pin.clsConnectsToFilter != GUID_NULL)
        status = key.SetGuid(u"ConnectsToFilter", pin.clsConnectsToFilter);
    if (status == ERROR_SUCCESS && !pin.connectsToPin.empty())
        status = key.SetString(u"ConnectsToPin", pin.connectsToPin);
    for (size_t t = 0; t < pin.types.size() && status == ERROR_SUCCESS; ++t)
    {
        CKey type;
        // The Types key comes into being with the first type, so a pin without types has none, and
        // ReadPin accepts that.
        status = type.Create(key.Get(), u"Types\\" + Number(t));
        if (status == ERROR_SUCCESS)
            status = type.SetGuid(u"MajorType", pin.types[t].major);
        if (status == ERROR_SUCCESS)
            status = type.SetGuid(u"SubType", pin.types[t].minor);
    }
    return status;
}

// A false result makes ReadFilter refuse the whole filter. Direction is required and must be 0 or
// 1, while a missing name or flag falls back to empty or 0.
bool ReadPin(HKEY hPins, const std::u16string& name, CFilterPinRecord* pPin)
{
    CKey key;
    DWORD dwDirection = 0;
    DWORD dwRendered = 0;
    DWORD dwZero = 0;
    DWORD dwMany = 0;
    if (key.Open(hPins, name) != ERROR_SUCCESS || !key.GetDword(u"Direction", &dwDirection) || dwDirection > 1)
        return false;
    key.GetString(u"Name", &pPin->name);
    key.GetDword(u"IsRendered", &dwRendered);
    key.GetDword(u"AllowedZero", &dwZero);
    key.GetDword(u"AllowedMany", &dwMany);
    pPin->bOutput = dwDirection == 1;
    pPin->bRendered = dwRendered != 0;
    pPin->bZero = dwZero != 0;
    pPin->bMany = dwMany != 0;
    if (!key.GetGuid(u"ConnectsToFilter", &pPin->clsConnectsToFilter))
        return false;
    key.GetString(u"ConnectsToPin", &pPin->connectsToPin);
    CKey types;
    if (types.Open(key.Get(), u"Types") != ERROR_SUCCESS)
        return true;
    for (const std::u16string& typeName : types.NumberedSubKeys())
    {
        CKey type;
        // A missing major or sub type reads as GUID_NULL; only text that does not parse as a GUID
        // counts as damage.
        CFilterPinRecord::Type entry{};
        if (type.Open(types.Get(), typeName) != ERROR_SUCCESS || !type.GetGuid(u"MajorType", &entry.major) ||
            !type.GetGuid(u"SubType", &entry.minor))
            return false;
        pPin->types.push_back(entry);
    }
    return true;
}

// Fills a local record and hands it over only on success, so a failure leaves the caller's record
// as it was. The mapper's three-argument RegisterFilter depends on this for new filters.
HRESULT ReadFilter(HKEY hRoot, const std::u16string& keyName, CFilterRecord* pRecord)
{
    CKey key;
    LSTATUS status = key.Open(hRoot, keyName);
    if (status != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(status);
    CFilterRecord record;
    // The class id comes from the key's own name, so a sub key not named by a GUID is refused.
    // Merit is required, but a missing category reads as GUID_NULL.
    if (!GuidFromString(keyName.c_str(), &record.clsid) || !key.GetDword(u"Merit", &record.dwMerit) ||
        !key.GetGuid(u"Category", &record.category))
        return VFW_E_INVALID_FILE_FORMAT;
    // A null value name means the key's default value; without one the name stays empty.
    key.GetString(nullptr, &record.name);
    CKey pins;
    if (pins.Open(key.Get(), u"Pins") == ERROR_SUCCESS)
    {
        for (const std::u16string& pinName : pins.NumberedSubKeys())
        {
            CFilterPinRecord pin;
            if (!ReadPin(pins.Get(), pinName, &pin))
                return VFW_E_INVALID_FILE_FORMAT;
            record.pins.push_back(std::move(pin));
        }
    }
    *pRecord = std::move(record);
    return S_OK;
}
} // namespace

HRESULT CFilterRegistry::Write(const CFilterRecord& record)
{
    const std::u16string path = FilterKey(record.clsid);
    // Deleting first clears leftovers: if a filter went from three pins to two, the old Pins\2
    // would otherwise still be read as a pin. A missing key is normal for a new filter.
    LSTATUS status = SHDeleteKey(HKEY_CLASSES_ROOT, path.c_str());
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
        return HRESULT_FROM_WIN32(status);
    CKey key;
    status = key.Create(HKEY_CLASSES_ROOT, path);
    if (status == ERROR_SUCCESS)
        status = key.SetString(nullptr, record.name);
    if (status == ERROR_SUCCESS)
        status = key.SetDword(u"Merit", record.dwMerit);
    if (status == ERROR_SUCCESS && record.category != GUID_NULL)
        status = key.SetGuid(u"Category", record.category);
    if (status == ERROR_SUCCESS && !record.pins.empty())
    {
        CKey pins;
        status = pins.Create(key.Get(), u"Pins");
        for (size_t i = 0; i < record.pins.size() && status == ERROR_SUCCESS; ++i)
            status = WritePin(pins.Get(), i, record.pins[i]);
    }
    return FromStatus(status);
}

HRESULT CFilterRegistry::Read(REFCLSID clsid, CFilterRecord* pRecord)
{
    if (pRecord == nullptr)
        return E_POINTER;
    CKey root;
    // If the root key does not exist yet, the caller gets the same not-found code as for a single
    // missing filter.
    LSTATUS status = root.Open(HKEY_CLASSES_ROOT, kRoot);
    if (status != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(status);
    return ReadFilter(root.Get(), GuidText(clsid), pRecord);
}

HRESULT CFilterRegistry::Remove(REFCLSID clsid)
{
    // SHDeleteKey takes the sub keys along, so pins and types go with the filter.
    return FromStatus(SHDeleteKey(HKEY_CLASSES_ROOT, FilterKey(clsid).c_str()));
}

HRESULT CFilterRegistry::Enumerate(std::vector<CFilterRecord>* pRecords)
{
    if (pRecords == nullptr)
        return E_POINTER;
    pRecords->clear();
    CKey root;
    LSTATUS status = root.Open(HKEY_CLASSES_ROOT, kRoot);
    // No root key means nothing was ever registered, which is an empty list and not a failure.
    if (status == ERROR_FILE_NOT_FOUND)
        return S_OK;
    if (status != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(status);
    WCHAR name[MORVANE_REG_MAX_KEY_NAME + 1];
    for (DWORD i = 0;; ++i)
    {
        DWORD cch = MORVANE_REG_MAX_KEY_NAME + 1;
        status = RegEnumKeyEx(root.Get(), i, name, &cch, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            return S_OK;
        if (status != ERROR_SUCCESS)
            return HRESULT_FROM_WIN32(status);
        CFilterRecord record;
        // A key that does not read as a record is passed over, so one damaged filter does not hide
        // the rest.
        if (ReadFilter(root.Get(), std::u16string(name, cch), &record) == S_OK)
            pRecords->push_back(std::move(record));
    }
}

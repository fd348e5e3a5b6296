/*
 * Collects the installed MIDI effects from the registry and supplies the texts of their insert
 * menu. Enumerate takes each subkey through the class id, the skip list and the user type name,
 * adds the optional description and help data, and hands the result to the base class;
 * SortAndGroup runs once after the loop.
 */
#include "CMidiPlugInManager.h"

#include "CRegNivoPlugIn.h"
#include "CRegKeyBase.h"
#include "PlugInClassIds.h"
#include "PlugInRegInfo.h"
#include "ResStrings.h"
#include "resource.h"

#include <new>

const WCHAR kMidiFiltersKey[] = u"Software\\Quillane Music Software\\MIDI Filters";

namespace
{
const int kMaxText = 127;
} // namespace

LPCWSTR CMidiPlugInManager::GetCategoryLabel()
{
    return u"Nivo";
}

UINT CMidiPlugInManager::GetMenuTitleId()
{
    return IDS_MIDI_PLUGIN_MENU;
}

BOOL CMidiPlugInManager::BuildInsertMenu(HMENU hMenu, UINT uFirstId)
{
    const CString title = LoadResString(GetMenuTitleId());
    return CPlugInManager::BuildInsertMenu(hMenu, GetCategoryLabel(), title.GetString(), uFirstId);
}

BOOL CMidiPlugInManager::Enumerate()
{
    // Opened once for the whole loop. When the key is missing, the effects are still listed,
    // without description and help.
    CRegKeyBase descriptions(u"QuillanePlugIns", u"", FALSE, CRegKeyBase::kRootClassesRoot);
    for (DWORD i = 0; i < CountPlugInSubKeys(HKEY_LOCAL_MACHINE, kMidiFiltersKey); ++i)
    {
        CString keyName;
        CLSID clsid = GUID_NULL;
        if (!ReadPlugInSubKeyName(HKEY_LOCAL_MACHINE, kMidiFiltersKey, i, &keyName) || keyName.IsEmpty())
            continue;
        if (!ClassIdFromKeyName(keyName.GetString(), &clsid))
        {
            LogPlugInWarning(u"MIDI plug-ins: \"%s\" is no class id; passed over.", keyName.GetString());
            continue;
        }
        // A class on the skip list is passed over without a log line, unlike a bad key name or a
        // missing type name.
        if (IsClassIdIn(clsid, g_MidiSkipClassIds, g_MidiSkipCount))
            continue;
        CString name;
        if (!ReadPlugInUserTypeName(clsid, &name))
        {
            LogPlugInWarning(u"MIDI plug-ins: %s has no name; passed over.", keyName.GetString());
            continue;
        }
        CString description;
        CString helpPath;
        // The topic stays -1 when the class has no entry of its own.
        LONG lTopic = -1;
        HKEY hInfo = nullptr;
        if (descriptions.IsOpen() && RegOpenKeyEx(descriptions.GetKey(), ClassIdRegistryText(clsid).GetString(), 0, KEY_READ, &hInfo) ==
                                         ERROR_SUCCESS)
        {
            description = ReadPlugInText(hInfo, u"Description", kMaxText);
            helpPath = ReadPlugInText(hInfo, u"HelpFilePath", kMaxText);
            lTopic = ReadPlugInTopic(hInfo, u"HelpFileTopic");
            RegCloseKey(hInfo);
        }
        InsertSorted(new (std::nothrow) CRegNivoPlugIn(clsid, name.GetString(), name.GetString(), description.GetString(),
                                                        helpPath.GetString(), lTopic));
    }
    SortAndGroup();
    // The answer is 1 even when no effect was found.
    return 1;
}

/*
 * Answers by a chain of probes that stops at the first hit: the process's class table, then the
 * registry places of the kind asked. A probe that fails for whatever reason counts as a miss, and
 * no plug-in is created on the way.
 */
#include "PlugInRegistryLookup.h"

#include "CFilterRegistry.h"
#include "ComApi.h"
#include "ITethraDevice.h"
#include "InstrumentClassIds.h"
#include "WinReg.h"

namespace
{
BOOL HasSubkey(HKEY root, LPCWSTR pszPath, REFCLSID clsid)
{
    // The braced text form takes 38 characters and a terminator, so 40 are enough.
    WCHAR szClsid[40] = {};
    if (StringFromGUID2(clsid, szClsid, 40) == 0)
        return FALSE;
    std::u16string path(pszPath);
    path += u"\\";
    path += szClsid;
    HKEY hKey = nullptr;
    if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return FALSE;
    RegCloseKey(hKey);
    return TRUE;
}

// A class object in the process's own class table (not a server library).
BOOL IsInClassTable(REFCLSID clsid)
{
    IUnknown* pFactory = nullptr;
    if (FAILED(CoGetClassObject(clsid, CLSCTX_LOCAL_SERVER, nullptr, IID_IUnknown, reinterpret_cast<void**>(&pFactory))) ||
        pFactory == nullptr)
        return FALSE;
    pFactory->Release();
    return TRUE;
}
} // namespace

BOOL IsPlugInClassRegistered(PlugInKind kind, REFCLSID clsid)
{
    if (IsEqualGUID(clsid, GUID_NULL))
        return FALSE;
    // A hit here answers for whatever kind was asked; the kind matters only to the registry probes
    // below.
    if (IsInClassTable(clsid))
        return TRUE;
    const BOOL bSynth = HasSubkey(HKEY_CLASSES_ROOT, u"NivoSoftSynths", clsid);
    switch (kind)
    {
    case PlugInKind::Synth:
        return bSynth || IsEqualGUID(clsid, CLSID_Tethra);
    case PlugInKind::Effect:
    {
        // The synth listing is tested before the effect registries, so a class present in both is
        // refused as an effect.
        if (bSynth)
            return FALSE;
        CFilterRecord record;
        return SUCCEEDED(CFilterRegistry::Read(clsid, &record)) || HasSubkey(HKEY_CLASSES_ROOT, u"QuillanePlugIns", clsid);
    }
    case PlugInKind::MidiEffect:
        return HasSubkey(HKEY_LOCAL_MACHINE, u"Software\\Quillane Music Software\\MIDI Filters", clsid);
    }
    return FALSE;
}

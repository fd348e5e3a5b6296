#pragma once

#include "CJovPersistObject.h"
#include "CString.h"
#include "ISynthWrap.h"

#include <vector>

// CSynthWrap: the wrapper of one track instrument (class 0x6009), as ISynthWrap. Provisional: no
// plug-in is hosted yet; the wrapper carries the instrument's class id, instance id, name,
// output count and the plug-in's saved state, and persists them. Only the built-in instrument
// classes may be instantiated (the plug-in registries do not exist yet); any other class id, from
// a call or from a file, becomes the missing-plug-in placeholder: a silent wrapper that keeps
// the class id, name, output count and state it was given, so that saving the project again
// loses nothing.
// Ownership: owned by its track through ISynthWrap (made by class id, freed by Destroy).
// Threads: [ui].
class CSynthWrap : public CJovPersistObject, public ISynthWrap
{
public:
    // [ui] Registers a built-in instrument class with its output count (1..64). Built-in
    // instruments announce themselves at start-up. E_INVALIDARG for a bad count.
    static HRESULT RegisterBuiltInClass(REFCLSID clsid, LPCWSTR pszName, int nOutputs);
    // [any] Nonzero when the class may be instantiated as an instrument.
    static BOOL IsAllowedClass(REFCLSID clsid);

    // ISynthWrap
    HRESULT InitClass(REFCLSID clsid, LPCWSTR pszName) override;
    void Destroy() override { delete this; }
    const CLSID& GetClassId() const override { return m_clsid; }
    const GUID& GetInstanceId() const override { return m_instanceId; }
    void SetInstanceId(REFGUID instanceId) override { m_instanceId = instanceId; }
    CString GetName() const override { return m_strName; }
    CString GetDisplayName() const override;
    int GetOutputCount() const override { return m_nOutputs; }
    BOOL IsMissing() const override { return m_bMissing; }
    BOOL IsNullSynth() const override;
    void DetachFromEngine() override {}
    IPersistStreamInit* GetPersist() override { return AsPersistStreamInit(); }
    // The copy carries the class, name, output count and the kept state, with an instance id
    // of its own (no plug-in is hosted to copy more). No ReWire device is hosted yet.
    HRESULT Duplicate(ISynthWrap** ppOut, LONG lBufferFrames) override;
    BOOL IsRewireDevice() const override { return FALSE; }
    BOOL IsRewirePanelOpen() const override { return FALSE; }
    // The names are kept for the device choice, which waits for the ReWire host.
    HRESULT AddUsedReWireDevice(LPCWSTR pszName) override;
    const std::vector<CString>& GetUsedReWireDevices() const { return m_usedReWireDevices; }

    HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override;
    HRESULT EndPersist(CPersistArchive* pArchive) override;

    // [ui] Made by class id (CreateEngineObject); freed by Destroy.
    CSynthWrap();

private:
    ~CSynthWrap() override = default;
    void ApplyClass(REFCLSID clsid, LPCWSTR pszName);

    CLSID m_clsid = GUID_NULL;
    GUID m_instanceId = GUID_NULL;
    CString m_strName;
    int m_nOutputs = 1;
    BOOL m_bMissing = FALSE;
    std::vector<BYTE> m_state;   // the plug-in's saved state, kept as it was read
    std::vector<CString> m_usedReWireDevices;   // ReWire devices other tracks already use
};

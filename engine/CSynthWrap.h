#pragma once

#include "CJovPersistObject.h"
#include "CString.h"

#include <vector>

// CSynthWrap: the wrapper of one track instrument. Provisional: no plug-in is hosted yet; the
// wrapper carries the instrument's class id, instance id, name, output count and the plug-in's
// saved state, and persists them (class 0x6009). Only the built-in instrument classes may be
// instantiated (the plug-in registries do not exist yet); any other class id, from a call or
// from a file, becomes the missing-plug-in placeholder: a silent wrapper that keeps the class id,
// name, output count and state it was given, so that saving the project again loses nothing.
// Ownership: owned by its track's synth vector; made by Create, freed by Destroy.
// Threads: [ui].
class CSynthWrap : public CJovPersistObject
{
public:
    // [ui] A wrapper for the class. E_POINTER for a null out; E_OUTOFMEMORY. The synthless-track
    // id makes a wrapper without plug-in. A class that is not a built-in instrument gives the
    // missing-plug-in placeholder and S_FALSE.
    static HRESULT Create(REFCLSID clsid, LPCWSTR pszName, CSynthWrap** ppOut);
    // [ui] Deletes the wrapper and clears the pointer (null allowed).
    static void Destroy(CSynthWrap** ppWrap);

    // [ui] Registers a built-in instrument class with its output count (1..64). Built-in
    // instruments announce themselves at start-up. E_INVALIDARG for a bad count.
    static HRESULT RegisterBuiltInClass(REFCLSID clsid, LPCWSTR pszName, int nOutputs);
    // [any] Nonzero when the class may be instantiated as an instrument.
    static BOOL IsAllowedClass(REFCLSID clsid);

    const CLSID& GetClassId() const { return m_clsid; }
    const GUID& GetInstanceId() const { return m_instanceId; }
    // The filter name of the instrument.
    CString GetName() const { return m_strName; }
    // The name shown: "(%s)" around a missing plug-in's name.
    CString GetDisplayName() const;
    int GetOutputCount() const { return m_nOutputs; }
    BOOL IsMissing() const { return m_bMissing; }
    BOOL IsNullSynth() const;

    // [ui] Tells the wrapper that the document is being detached from the engine.
    void DetachFromEngine() {}

    HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override;
    HRESULT EndPersist(CPersistArchive* pArchive) override;

private:
    CSynthWrap();
    ~CSynthWrap() override = default;
    void ApplyClass(REFCLSID clsid, LPCWSTR pszName);

    CLSID m_clsid = GUID_NULL;
    GUID m_instanceId = GUID_NULL;
    CString m_strName;
    int m_nOutputs = 1;
    BOOL m_bMissing = FALSE;
    std::vector<BYTE> m_state;   // the plug-in's saved state, kept as it was read
};

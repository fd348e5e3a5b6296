#pragma once

#include "CJovPersistObject.h"
#include "CString.h"
#include "IFxChain.h"

#include <vector>

// CFxChain: the audio-effect chain of an output branch or bus. Provisional: no effect is hosted
// yet; the chain keeps, per effect, the class id, instance GUID, name and saved state, and
// persists them (class 0x6007). Only registered effect classes would be instantiated; until the
// plug-in registries exist none is, so every loaded effect is a missing-plug-in placeholder that
// keeps what was stored.
// Ownership: owned by its output branch (or bus), or, made by class id, by whoever asked for it
// (freed by Destroy). Threads: [ui].
class CFxChain : public CJovPersistObject, public IFxChain
{
public:
    CFxChain();
    ~CFxChain() override = default;

    // IFxChain
    void Destroy() override { delete this; }
    int GetEffectCount() const override { return static_cast<int>(m_effects.size()); }
    IPersistStreamInit* GetPersist() override { return AsPersistStreamInit(); }
    // The class id, instance GUID, name of an effect; GUID_NULL / empty out of range.
    GUID GetEffectClsid(int nIndex) const;
    GUID GetEffectInstanceGuid(int nIndex) const;
    CString GetEffectName(int nIndex) const;
    BOOL IsEffectMissing(int nIndex) const;
    // [any] Nonzero when the class may be instantiated as an audio effect.
    static BOOL IsAllowedEffectClass(REFCLSID clsid);

    // [ui] Tells every effect the value (stop, flush and restart in the engine). S_OK.
    HRESULT ResetEffects(LONG lValue) override;

    HRESULT PersistData(DWORD dwTag, CPersistArchive* pArchive) override;

private:
    struct Effect
    {
        CLSID clsid = GUID_NULL;
        GUID instance = GUID_NULL;
        CString name;
        BOOL missing = TRUE;
        std::vector<BYTE> state;
    };
    std::vector<Effect> m_effects;
};

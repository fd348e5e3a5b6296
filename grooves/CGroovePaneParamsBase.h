#pragma once

#include "CControlParamSet.h"

class CGroovePane;
class CMidiDoc;

// CGroovePaneParamsBase: what the groove matrix's two remote-controllable parameter sets (its
// grooves and its chosen cells) share: every parameter is a trigger described by its label only,
// whose value runs 0..1 and reads "On" or "Off"; the set registers one source, its own owner,
// named "Vuvado Viroru"; the document's graph lock is its structure lock. Each set says what a
// value does (which click it queues) and how its handles are laid out.
// Ownership: made, persisted and deleted by the model (CGroovePane) while it is bound to a
//   document; the model and the document are borrowed.
// Threads: [ui] builds and persists; FormatValue and the identity are [any] like the set's.
// Locks: the document's graph lock as structure lock, like the tracks' sets.
class CGroovePaneParamsBase : public CControlParamSet
{
public:
    // "On" from 0.5 up, "Off" below. E_POINTER for a null out, E_INVALIDARG for a handle without
    // description, E_UNEXPECTED when the set's source is not registered.
    HRESULT FormatValue(DWORD dwHandle, float fValue, CString* pText) override;
    // "Vuvado Viroru" for the set's own owner, "unknown" for any other.
    CString GetSourceName(REFGUID source, REFGUID identity) override;
    // The index of one of the set's handles in its source: 1 and the index; E_POINTER for a
    // null owner or parameter out, E_INVALIDARG for a handle without description or of no source.
    HRESULT GetOwnParamIdentity(DWORD dwHandle, int* pnIndex, GUID* pOwner, GUID* pParameter);

protected:
    // The set of the model and the document (either may be null), registering under owner.
    CGroovePaneParamsBase(CGroovePane* pPane, CMidiDoc* pDoc, REFGUID owner);
    ~CGroovePaneParamsBase() override = default;

    // [ui] may block. Takes every remote-control binding of the set out of the MIDI input. Each
    // set calls it first in its own destructor: the router waits for a message being handled,
    // which could otherwise reach the set's value hook with the set half destroyed.
    void UnbindAll();
    // The description of one trigger: the label (at most 31 characters) is its own; the value
    // runs 0..1, so any controller value is a change.
    static MP_PARAMINFO MakeTriggerInfo(const CString& label);

    CGroovePane* m_pPane;   // borrowed

private:
    const GUID m_owner;
};

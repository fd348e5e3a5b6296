#pragma once

#include "CGroovePaneParamsBase.h"

// CGroovePaneGroovesParams: the groove matrix's grooves as remote-controllable parameters, one
// per groove (handle i is groove i, labelled "Groove %d" with i + 1). Any value a bound
// controller sends acts as one click on the groove's header button: the groove is toggled.
// Ownership: made, persisted and deleted by the model (CGroovePane) while it is bound to a
// document; the model and the document are borrowed.
// Threads: [ui] builds and persists; ApplyNormalizedValue is [any] (the MIDI input thread or the
// remote-control timer): it stores the value and only queues the toggle for the UI thread.
// Locks: the document's graph lock as structure lock, like the tracks' sets.
class CGroovePaneGroovesParams final : public CGroovePaneParamsBase
{
public:
    // {6EE6488B-508E-40E8-9403-D9C0A6C93170}
    static constexpr GUID kOwner = {0x6EE6488B, 0x508E, 0x40E8, {0x94, 0x03, 0xD9, 0xC0, 0xA6, 0xC9, 0x31, 0x70}};

    CGroovePaneGroovesParams(CGroovePane* pPane, CMidiDoc* pDoc);
    ~CGroovePaneGroovesParams() override;

    // [ui] Registers the groove source with a handle per groove of the model (its count with the
    // default) and labels every handle without a description. The registration's failure;
    // E_FAIL when a description cannot be added.
    HRESULT RebuildParams();
    // [ui] The set's data (version 0, else 0x8CA20007); when loading, every handle of the groove
    // source then lacking a description gets its label.
    HRESULT PersistParams(CPersistArchive* pArchive, WORD wVersion);

    // [any] never blocks. Stores the value, then queues the toggle of groove dwHandle.
    HRESULT ApplyNormalizedValue(DWORD dwHandle, double dValue) override;

private:
    HRESULT LabelMissing(DWORD dwFirst, DWORD dwCount);
};

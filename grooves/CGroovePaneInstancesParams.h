#pragma once

#include "CGroovePaneParamsBase.h"

#include <vector>

// CGroovePaneInstancesParams: the groove-matrix cells the user chose to control remotely, one
// parameter per cell. The key list holds each controlled cell's instance id; handle i is the
// cell whose key is at index i (a key of -1 keeps the place of a cell that was gone when the
// project was loaded, so the later handles, and their bindings, stay with their cells). Any
// value a bound controller sends acts as one click on the cell.
// Ownership: made, persisted and deleted by the model (CGroovePane) while it is bound to a
// document; the model and the document are borrowed.
// Threads: [ui] builds and persists; ApplyNormalizedValue is [any] (the MIDI input thread or the
// remote-control timer): it stores the value and only queues the cell's trigger for the UI
// thread, which looks the cell up by its key when it runs it.
// Locks: the document's graph lock as structure lock, like the tracks' sets. The key list is
// changed on the UI thread only, under the structure lock; KeyOfHandle may be read from another
// thread only under that lock, which CMvRCParam holds (tried) while it applies a value.
class CGroovePaneInstancesParams final : public CGroovePaneParamsBase
{
public:
    // {4432CA8F-3E08-4451-AEBE-867FD5FD40F7}
    static constexpr GUID kOwner = {0x4432CA8F, 0x3E08, 0x4451, {0xAE, 0xBE, 0x86, 0x7F, 0xD5, 0xFD, 0x40, 0xF7}};
    static constexpr DWORD kNoKey = 0xFFFFFFFFu;

    CGroovePaneInstancesParams(CGroovePane* pPane, CMidiDoc* pDoc);
    ~CGroovePaneInstancesParams() override;

    // [ui] A parameter for the cell with the key, labelled with the name; its handle is the
    // key's index in the key list. The registration's failure; E_FAIL when a description
    // cannot be added.
    HRESULT AddCellParam(DWORD dwKey, const CString& name);
    // The key of a handle, kNoKey at or past the end of the list.
    DWORD KeyOfHandle(DWORD dwHandle) const;
    // The index of the key in the list, -1 when absent.
    int FindParamIndex(DWORD dwKey) const;
    // [ui] may block (the MIDI input finishing a message). The cell with the key is gone: its
    // parameter's remote-control binding is removed, so no controller reaches its handle any
    // more. The key and the description keep their places. Nothing for a key without one.
    void DetachCellBinding(DWORD dwKey);
    // TRUE when a handle of [range[0], range[0] + range[1]) has a description.
    BOOL HasParamInRange(const DWORD range[2]) const;
    const std::vector<DWORD>& GetKeys() const { return m_keys; }
    // [ui] may block (the structure lock). The stored key list (version 1 of the model's chunk,
    // read before the set's data): the list is emptied, then each read key appended.
    void ClearKeys();
    HRESULT AppendKey(DWORD dwKey);

    // [ui] The set's data (version 0, else 0x8CA20007). When loading, every key whose cell is
    // no longer in the document becomes kNoKey and its handle's binding is removed; then each
    // key with a cell and without a description gets one labelled with the cell's name.
    HRESULT PersistParams(CPersistArchive* pArchive, WORD wVersion);

    // [any] never blocks. Stores the value, then queues the click on the handle's cell.
    HRESULT ApplyNormalizedValue(DWORD dwHandle, double dValue) override;

private:
    CMidiDoc* m_pDocument;          // borrowed
    std::vector<DWORD> m_keys;
};

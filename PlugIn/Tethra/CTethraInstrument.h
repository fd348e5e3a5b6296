#pragma once

// CTethraInstrument: the names of one MIDI channel of the wrapper (its instrument name and its
// patch, note, controller, RPN and NRPN lists), as the host's editors ask for them. When a
// device opens, the channel is named after the device's event channel and its note and
// controller lists are bound to it (filled on first read).
// Ownership: COM-counted; the soft synth makes 16 (one per channel) and keeps one reference
// each; each list is made on first request and kept (one reference).
// Threads: [any] may block (its own lock; a list's lock is taken after it).

#include "CCritSec.h"
#include "INivoInstrument.h"
#include "ReWireMixer.h"

#include <atomic>
#include <string>

namespace Tethra
{
class CTethraNameList;

class CTethraInstrument : public INivoInstrument
{
public:
    // The instrument holds no reference yet (the creator adds one).
    CTethraInstrument(int channel, const char* pszName);
    virtual ~CTethraInstrument();

    // IUnknown: IUnknown and INivoInstrument.
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // INivoInstrument.
    // The name and its 0: E_POINTER for a null buffer or one shorter than that.
    HRESULT GetName(char* buffer, LONG length) override;
    // One bank, number 0, in memory of the task allocator (the caller frees it).
    HRESULT GetBanks(LONG** ppBanks, LONG* pCount) override;
    // E_INVALIDARG for a bank outside -1 .. 16383 or a patch outside -1 .. 127; else S_FALSE
    // (and for the second: S_OK when the instrument's flag is set).
    HRESULT HasPatch(LONG bank, LONG patch) override;
    HRESULT IsPatchValid(LONG bank, LONG patch) override;
    // The lists (AddRef'd, caller releases); E_OUTOFMEMORY when one cannot be made.
    HRESULT GetPatchNames(LONG bank, INivoNameList** ppList) override;
    HRESULT GetNoteNames(LONG bank, LONG patch, INivoNameList** ppList) override;
    HRESULT GetControllerNames(INivoNameList** ppList) override;
    HRESULT GetRpnNames(INivoNameList** ppList) override;
    HRESULT GetNrpnNames(INivoNameList** ppList) override;

    // [any] may block. Renames the instrument and every list it has made.
    void SetName(const char* pszName);
    std::string GetNameText();
    // [any] may block. Makes the controller and note lists unless they exist.
    HRESULT EnsureDeviceLists();
    // [any] may block. Binds the controller and note lists to a device channel (dirty).
    void BindDeviceLists(RWM2DeviceHandle hDevice, BYTE bus, WORD channel);
    // [any] may block. Empties the controller and note lists.
    void EmptyDeviceLists();

private:
    enum EList
    {
        kControllers,
        kPatches,
        kNotes,
        kRpns,
        kNrpns,
        kListCount
    };

    // With m_lock held: the list, made on first request (null when out of memory).
    CTethraNameList* ListLocked(EList list);
    HRESULT HandOut(EList list, INivoNameList** ppList);

    std::atomic<LONG> m_cRef{0};
    CCritSec m_lock;
    const int m_channel;
    std::string m_name;                          // guarded by m_lock
    BOOL m_bPatchFlag = FALSE;                   // read by the second patch query; never set
    CTethraNameList* m_apLists[kListCount] = {}; // guarded by m_lock; one reference each
};
} // namespace Tethra

#pragma once

// CTethraNameList: one titled list of names of an instrument (patches, notes, controllers, RPNs,
// NRPNs), numbered 0 .. capacity - 1. A note or controller list can be bound to a channel of a
// ReWire device: marked dirty when the device is opened, it is filled from the mixer library
// the first time the host reads a name.
// Ownership: COM-counted; made by its instrument, which keeps one reference; hosts keep their own.
// Threads: [any] may block (its own lock; a fill calls the library under the system's global
// lock, taken after this one).

#include "CCritSec.h"
#include "INivoNameList.h"
#include "ReWireMixer.h"

#include <atomic>
#include <map>
#include <string>

namespace Tethra
{
class CTethraNameList : public INivoNameList2
{
public:
    // What a device-bound list is filled with.
    enum EFill
    {
        kFillNone,
        kFillNotes,
        kFillControllers,
    };

    // The list holds no reference yet (the creator adds one).
    CTethraNameList(const char* pszTitle, LONG capacity, EFill fill);
    virtual ~CTethraNameList() = default;

    // IUnknown: IUnknown, INivoNameList and INivoNameList2.
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // INivoNameList: the title cut to length - 1 characters, the capacity, the name of a number
    // (empty when it has none; E_INVALIDARG for a number outside 0 .. capacity - 1).
    HRESULT GetTitle(char* buffer, LONG length) override;
    HRESULT GetSize(LONG* pCapacity) override;
    HRESULT GetName(LONG number, char* buffer, LONG length) override;
    // INivoNameList2: the number of named entries, enumeration in number order, a name by
    // number (S_FALSE when it has none).
    HRESULT GetEntryCount(LONG* pCount) override;
    HRESULT GetFirst(POSITION* pPosition) override;
    HRESULT GetNext(POSITION* pPosition, LONG* pNumber, char* buffer, LONG length) override;
    HRESULT GetNameOf(LONG number, char* buffer, LONG length) override;

    // [any] may block. The title (renaming the instrument renames its lists).
    void SetTitle(const char* pszTitle);
    // [any] may block. Binds the list to a device channel and marks it dirty.
    void BindToDevice(RWM2DeviceHandle hDevice, BYTE bus, WORD channel);
    // [any] may block. Empties the list (a bound list stays bound but clean).
    void Empty();
    void SetName(LONG number, const char* pszName);

    // Copies at most length - 1 characters and a closing 0: E_POINTER for a null buffer,
    // E_INVALIDARG for a length of 0 or less.
    static HRESULT CopyName(const std::string& name, char* buffer, LONG length);

private:
    // With m_lock held: fills a dirty device-bound list. The library's failure as E_FAIL.
    HRESULT FillLocked();

    std::atomic<LONG> m_cRef{0};
    CCritSec m_lock;
    std::string m_title;                  // guarded by m_lock
    const LONG m_capacity;
    const EFill m_fill;
    std::map<LONG, std::string> m_names;  // guarded by m_lock
    BOOL m_bDirty = FALSE;                // guarded by m_lock
    RWM2DeviceHandle m_hDevice = 0;       // guarded by m_lock
    BYTE m_bus = 0;                       // guarded by m_lock
    WORD m_channel = 0;                   // guarded by m_lock
};
} // namespace Tethra

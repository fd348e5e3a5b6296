/*
 * Answers questions about the names of one channel: its instrument name, its single bank and its
 * name lists. Lists are made on first request by ListLocked and kept; HandOut adds a reference for
 * the caller, so a list can outlive the instrument. The name and the list table share m_lock, and
 * the lists' own locks are taken while it is held, never the other way round. For a device,
 * EnsureDeviceLists has to run before BindDeviceLists, which skips lists that do not exist yet.
 */
#include "CTethraInstrument.h"

#include "CTethraNameList.h"
#include "ComApi.h"

#include <cstring>
#include <new>

namespace Tethra
{
namespace
{
struct ListKind
{
    LONG capacity;
    CTethraNameList::EFill fill;
};

// Indexed by EList, so the rows must keep the order of that enum.
const ListKind kLists[] = {
    {128, CTethraNameList::kFillControllers}, // controllers
    {128, CTethraNameList::kFillNone},        // patches
    {128, CTethraNameList::kFillNotes},       // notes
    {16383, CTethraNameList::kFillNone},      // RPNs
    {16383, CTethraNameList::kFillNone},      // NRPNs
};

bool IsBank(LONG bank)
{
    return bank >= -1 && bank <= 16383;
}

bool IsPatch(LONG patch)
{
    return patch >= -1 && patch <= 127;
}
} // namespace

CTethraInstrument::CTethraInstrument(int channel, const char* pszName) : m_channel(channel), m_name(pszName != nullptr ? pszName : "")
{
}

CTethraInstrument::~CTethraInstrument()
{
    for (CTethraNameList*& pList : m_apLists)
    {
        // Only the instrument's own reference is dropped; a list that a host still holds lives on.
        if (pList != nullptr)
            pList->Release();
        pList = nullptr;
    }
}

HRESULT CTethraInstrument::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_INivoInstrument))
    {
        *ppv = static_cast<INivoInstrument*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG CTethraInstrument::AddRef()
{
    return static_cast<ULONG>(++m_cRef);
}

ULONG CTethraInstrument::Release()
{
    // The new count is kept in a local because the member is gone after the delete.
    const LONG c = --m_cRef;
    if (c == 0)
        delete this;
    return static_cast<ULONG>(c);
}

HRESULT CTethraInstrument::GetName(char* buffer, LONG length)
{
    CAutoLock lock(&m_lock);
    // The closing 0 counts too: a five-character name needs a length of at least 6. A shorter
    // buffer fails instead of getting a cut name.
    if (buffer == nullptr || length < static_cast<LONG>(m_name.size()) + 1)
        return E_POINTER;
    std::memcpy(buffer, m_name.c_str(), m_name.size() + 1);
    return S_OK;
}

HRESULT CTethraInstrument::GetBanks(LONG** ppBanks, LONG* pCount)
{
    if (ppBanks == nullptr || pCount == nullptr)
        return E_POINTER;
    *ppBanks = static_cast<LONG*>(CoTaskMemAlloc(sizeof(LONG)));
    if (*ppBanks == nullptr)
        return E_OUTOFMEMORY;
    (*ppBanks)[0] = 0;
    *pCount = 1;
    return S_OK;
}

HRESULT CTethraInstrument::HasPatch(LONG bank, LONG patch)
{
    if (!IsBank(bank) || !IsPatch(patch))
        return E_INVALIDARG;
    // A valid pair still gets S_FALSE, so no patch is ever reported as present.
    return S_FALSE;
}

HRESULT CTethraInstrument::IsPatchValid(LONG bank, LONG patch)
{
    if (!IsBank(bank) || !IsPatch(patch))
        return E_INVALIDARG;
    CAutoLock lock(&m_lock);
    return m_bPatchFlag ? S_OK : S_FALSE;
}

CTethraNameList* CTethraInstrument::ListLocked(EList list)
{
    if (m_apLists[list] == nullptr)
    {
        // The list starts with the current name as its title; nothrow turns a failed allocation
        // into the null that callers test for.
        auto* pList = new (std::nothrow) CTethraNameList(m_name.c_str(), kLists[list].capacity, kLists[list].fill);
        if (pList == nullptr)
            return nullptr;
        // A new list has a count of 0; this reference is the table's own, dropped in the
        // destructor.
        pList->AddRef();
        m_apLists[list] = pList;
    }
    return m_apLists[list];
}

HRESULT CTethraInstrument::HandOut(EList list, INivoNameList** ppList)
{
    if (ppList == nullptr)
        return E_POINTER;
    *ppList = nullptr;
    CAutoLock lock(&m_lock);
    CTethraNameList* pList = ListLocked(list);
    if (pList == nullptr)
        return E_OUTOFMEMORY;
    // This one belongs to the caller, on top of the table's.
    pList->AddRef();
    *ppList = pList;
    return S_OK;
}

HRESULT CTethraInstrument::GetPatchNames(LONG bank, INivoNameList** ppList)
{
    if (!IsBank(bank))
        return E_INVALIDARG;
    return HandOut(kPatches, ppList);
}

HRESULT CTethraInstrument::GetNoteNames(LONG bank, LONG, INivoNameList** ppList)
{
    if (!IsBank(bank))
        return E_INVALIDARG;
    // The bank is only checked for its range and the patch is ignored, so every valid bank shares
    // one list.
    return HandOut(kNotes, ppList);
}

HRESULT CTethraInstrument::GetControllerNames(INivoNameList** ppList)
{
    return HandOut(kControllers, ppList);
}

HRESULT CTethraInstrument::GetRpnNames(INivoNameList** ppList)
{
    return HandOut(kRpns, ppList);
}

HRESULT CTethraInstrument::GetNrpnNames(INivoNameList** ppList)
{
    return HandOut(kNrpns, ppList);
}

void CTethraInstrument::SetName(const char* pszName)
{
    CAutoLock lock(&m_lock);
    m_name = pszName != nullptr ? pszName : "";
    // Lists not made yet need no renaming, since ListLocked gives them the name that is current by
    // then.
    for (CTethraNameList* pList : m_apLists)
    {
        if (pList != nullptr)
            pList->SetTitle(m_name.c_str());
    }
}

std::string CTethraInstrument::GetNameText()
{
    CAutoLock lock(&m_lock);
    return m_name;
}

HRESULT CTethraInstrument::EnsureDeviceLists()
{
    CAutoLock lock(&m_lock);
    // If the second list fails, the first stays in the table and a later call reuses it.
    if (ListLocked(kControllers) == nullptr || ListLocked(kNotes) == nullptr)
        return E_OUTOFMEMORY;
    return S_OK;
}

void CTethraInstrument::BindDeviceLists(RWM2DeviceHandle hDevice, BYTE bus, WORD channel)
{
    CAutoLock lock(&m_lock);
    for (EList list : {kControllers, kNotes})
    {
        // This only records the target and marks the list; the device is not asked until a name is
        // read.
        if (m_apLists[list] != nullptr)
            m_apLists[list]->BindToDevice(hDevice, bus, channel);
    }
}

void CTethraInstrument::EmptyDeviceLists()
{
    CAutoLock lock(&m_lock);
    for (EList list : {kControllers, kNotes})
    {
        // Emptying also clears the dirty mark, so the list does not ask the device again until it
        // is bound anew.
        if (m_apLists[list] != nullptr)
            m_apLists[list]->Empty();
    }
}
} // namespace Tethra

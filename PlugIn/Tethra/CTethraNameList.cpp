/*
 * Keeps a sorted map from numbers to names and fills it from a ReWire device only when a read
 * needs it. BindToDevice records the device channel and marks the list dirty; the next call that
 * reads names or counts them runs FillLocked, which clears the map and asks the library. Reading
 * the title or capacity triggers no fill. The title, the names and the binding are guarded by
 * m_lock, which stays held during a fill, so other users of the list wait for the library.
 */
#include "CTethraNameList.h"

#include "CReWireSystem.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace Tethra
{
namespace
{
// A position is the entry's number + 1 (null: past the end), so that it stays meaningful while
// the list changes.
POSITION PositionOf(LONG number)
{
    // The + 1 keeps entry 0 apart from the null that marks the end: number 0 becomes position 1,
    // number 127 becomes 128.
    return reinterpret_cast<POSITION>(static_cast<intptr_t>(number) + 1);
}

LONG NumberOf(POSITION position)
{
    return static_cast<LONG>(reinterpret_cast<intptr_t>(position) - 1);
}

bool HasNoteBit(const DWORD* pMask, int bit)
{
    // Bit 60, for example, lies in word 60 / 32 = 1 at place 60 % 32 = 28.
    return (pMask[bit / 32] >> (bit % 32)) & 1u;
}

// A name field of the library, terminated within the field.
std::string FieldText(const char* pField, size_t size)
{
    // strnlen stops at the end of the field, so a name that fills it without a closing 0 is not
    // read past its end.
    return std::string(pField, strnlen(pField, size));
}
} // namespace

CTethraNameList::CTethraNameList(const char* pszTitle, LONG capacity, EFill fill)
    : m_title(pszTitle != nullptr ? pszTitle : ""), m_capacity(capacity), m_fill(fill)
{
}

HRESULT CTethraNameList::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_INivoNameList) || IsEqualIID(riid, IID_INivoNameList2))
    {
        *ppv = static_cast<INivoNameList2*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG CTethraNameList::AddRef()
{
    return static_cast<ULONG>(++m_cRef);
}

ULONG CTethraNameList::Release()
{
    const LONG c = --m_cRef;
    if (c == 0)
        delete this;
    return static_cast<ULONG>(c);
}

HRESULT CTethraNameList::CopyName(const std::string& name, char* buffer, LONG length)
{
    if (buffer == nullptr)
        return E_POINTER;
    if (length <= 0)
        return E_INVALIDARG;
    // One place is kept for the closing 0: a 10-character name in a buffer of 8 gives n = 7, with
    // the 0 at index 7. A length of 1 yields just the 0.
    const size_t n = std::min(name.size(), static_cast<size_t>(length - 1));
    std::memcpy(buffer, name.data(), n);
    buffer[n] = 0;
    return S_OK;
}

HRESULT CTethraNameList::GetTitle(char* buffer, LONG length)
{
    CAutoLock lock(&m_lock);
    return CopyName(m_title, buffer, length);
}

HRESULT CTethraNameList::GetSize(LONG* pCapacity)
{
    if (pCapacity == nullptr)
        return E_POINTER;
    *pCapacity = m_capacity;
    return S_OK;
}

HRESULT CTethraNameList::GetName(LONG number, char* buffer, LONG length)
{
    if (buffer == nullptr && length > 0)
        return E_POINTER;
    if (number < 0 || number >= m_capacity)
        return E_INVALIDARG;
    CAutoLock lock(&m_lock);
    HRESULT hr = FillLocked();
    if (FAILED(hr))
        return hr;
    auto it = m_names.find(number);
    // A number without a name gives an empty text and S_OK here, while GetNameOf returns S_FALSE
    // and leaves the buffer alone.
    return CopyName(it != m_names.end() ? it->second : std::string(), buffer, length);
}

HRESULT CTethraNameList::GetEntryCount(LONG* pCount)
{
    if (pCount == nullptr)
        return E_POINTER;
    CAutoLock lock(&m_lock);
    HRESULT hr = FillLocked();
    if (FAILED(hr))
        return hr;
    *pCount = static_cast<LONG>(m_names.size());
    return S_OK;
}

HRESULT CTethraNameList::GetFirst(POSITION* pPosition)
{
    if (pPosition == nullptr)
        return E_POINTER;
    *pPosition = nullptr;
    CAutoLock lock(&m_lock);
    HRESULT hr = FillLocked();
    if (FAILED(hr))
        return hr;
    if (m_names.empty())
        return S_FALSE;
    *pPosition = PositionOf(m_names.begin()->first);
    return S_OK;
}

HRESULT CTethraNameList::GetNext(POSITION* pPosition, LONG* pNumber, char* buffer, LONG length)
{
    if (pPosition == nullptr || pNumber == nullptr)
        return E_POINTER;
    CAutoLock lock(&m_lock);
    HRESULT hr = FillLocked();
    if (FAILED(hr))
        return hr;
    if (*pPosition == nullptr)
        return S_FALSE;
    // Finds the entry or, if it has gone since the position was given out, the next one above it:
    // with 5 removed, the walk goes on at 7, say.
    auto it = m_names.lower_bound(NumberOf(*pPosition));
    if (it == m_names.end())
    {
        *pPosition = nullptr;
        return S_FALSE;
    }
    // The copy comes before the number and position are written, so after a failure the caller
    // still has its position and can try again with a proper buffer.
    hr = CopyName(it->second, buffer, length);
    if (FAILED(hr))
        return hr;
    *pNumber = it->first;
    // On the last entry the position turns null but the call still returns S_OK; S_FALSE comes
    // with the next call.
    ++it;
    *pPosition = it != m_names.end() ? PositionOf(it->first) : nullptr;
    return S_OK;
}

HRESULT CTethraNameList::GetNameOf(LONG number, char* buffer, LONG length)
{
    CAutoLock lock(&m_lock);
    HRESULT hr = FillLocked();
    if (FAILED(hr))
        return hr;
    auto it = m_names.find(number);
    if (it == m_names.end())
        return S_FALSE;
    return CopyName(it->second, buffer, length);
}

void CTethraNameList::SetTitle(const char* pszTitle)
{
    CAutoLock lock(&m_lock);
    m_title = pszTitle != nullptr ? pszTitle : "";
}

void CTethraNameList::BindToDevice(RWM2DeviceHandle hDevice, BYTE bus, WORD channel)
{
    CAutoLock lock(&m_lock);
    m_hDevice = hDevice;
    m_bus = bus;
    m_channel = channel;
    // The old names stay in the map until the fill clears them.
    m_bDirty = TRUE;
}

void CTethraNameList::Empty()
{
    CAutoLock lock(&m_lock);
    m_names.clear();
    m_bDirty = FALSE;
}

void CTethraNameList::SetName(LONG number, const char* pszName)
{
    CAutoLock lock(&m_lock);
    // Replaces a name that is already there. A name set while the list is dirty is lost when the
    // next read fills it.
    m_names[number] = pszName != nullptr ? pszName : "";
}

HRESULT CTethraNameList::FillLocked()
{
    if (!m_bDirty)
        return S_OK;
    m_names.clear();
    // The mark goes before the library is asked, so a failed fill is reported once; later reads
    // return what was stored up to then, without asking again until the next bind.
    m_bDirty = FALSE;
    const RWM2EventTarget target{m_bus, m_channel};
    const RWM2DeviceHandle hDevice = m_hDevice;
    const EFill fill = m_fill;
    std::map<LONG, std::string>& names = m_names;
    const int answer = CReWireSystem::Instance().CallForOpenDevice(hDevice, [&](const CReWireLibrary& library) {
        RWM2EventChannelInfo channel{};
        channel.dwSize = sizeof(channel);
        if (library.RWM2GetEventChannelInfoImp(hDevice, target, &channel) != RWM2_OK)
            return 2;
        // The channel query above has run by now, so a controller list also reports a channel that
        // the library refuses.
        if (fill != kFillNotes)
            return RWM2_OK; // controller names are not taken from the device
        for (int note = 0; note < 128; ++note)
        {
            // Notes outside the channel's mask are not asked for and get no entry, just like notes
            // of a kind other than named.
            if (!HasNoteBit(channel.adwNoteMask, note))
                continue;
            RWM2NoteInfo info{};
            info.dwSize = sizeof(info);
            if (library.RWM2GetNoteInfoImp(hDevice, target, note, &info) != RWM2_OK)
                return 2;
            if (info.bKind == RWM2_NOTE_NAMED)
                names[note] = FieldText(info.szName, sizeof(info.szName));
        }
        return RWM2_OK;
    });
    return answer == RWM2_OK ? S_OK : E_FAIL;
}
} // namespace Tethra

/*
 * DMOEnum ignores its category, flags and type filters and allocates a CEmptyDmoEnum, whose count
 * already stands at one for the caller. With no position to keep, Next and Skip answer from the
 * requested number alone, and Clone is simply another new object. The enumerator deletes itself in
 * the Release that brings its count to zero.
 */
#include "DmoReg.h"

#include <atomic>
#include <new>

namespace
{

// CEmptyDmoEnum: the enumerator of a machine without DirectX Media Objects.
// COM-counted; any thread; no lock (its only state is the count).
class CEmptyDmoEnum final : public IEnumDMO
{
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IEnumDMO)
        {
            *ppv = static_cast<IEnumDMO*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }

    ULONG AddRef() override { return ++m_cRef; }

    ULONG Release() override
    {
        // The new count is kept in a local because the object may be gone by the time it is
        // returned.
        const ULONG n = --m_cRef;
        if (n == 0)
            delete this;
        return n;
    }

    HRESULT Next(DWORD cItemsToFetch, CLSID* pCLSID, WCHAR** Names, DWORD* pcItemsFetched) override
    {
        (void)pCLSID;
        (void)Names;
        if (pcItemsFetched != nullptr)
            *pcItemsFetched = 0;
        // S_FALSE means fewer entries than asked for: a request for 5 fetches 0 and gets S_FALSE,
        // while a request for 0 is fully met.
        return cItemsToFetch == 0 ? S_OK : S_FALSE;
    }

    HRESULT Skip(DWORD cItemsToSkip) override { return cItemsToSkip == 0 ? S_OK : S_FALSE; }

    HRESULT Reset() override { return S_OK; }

    HRESULT Clone(IEnumDMO** ppEnum) override
    {
        if (ppEnum == nullptr)
            return E_POINTER;
        *ppEnum = new (std::nothrow) CEmptyDmoEnum();
        return *ppEnum != nullptr ? S_OK : E_OUTOFMEMORY;
    }

private:
    ~CEmptyDmoEnum() = default;

    // Starts at one, so DMOEnum and Clone hand the object out without an AddRef.
    std::atomic<ULONG> m_cRef{1};
};

} // namespace

HRESULT DMOEnum(REFGUID guidCategory, DWORD dwFlags, DWORD cInTypes, const DMO_PARTIAL_MEDIATYPE* pInTypes,
                DWORD cOutTypes, const DMO_PARTIAL_MEDIATYPE* pOutTypes, IEnumDMO** ppEnum)
{
    (void)guidCategory;
    (void)dwFlags;
    (void)cInTypes;
    (void)pInTypes;
    (void)cOutTypes;
    (void)pOutTypes;
    if (ppEnum == nullptr)
        return E_POINTER;
    *ppEnum = new (std::nothrow) CEmptyDmoEnum();
    return *ppEnum != nullptr ? S_OK : E_OUTOFMEMORY;
}

/*
 * Builds a marshaler that lives inside another object and is reached through two IUnknown
 * identities. The creator receives the inner unknown, which alone holds the marshaler's own
 * reference count and finds IMarshal. The IMarshal pointer sends its three IUnknown methods to the
 * outer object, so clients see one object with one identity and one count. The outer object must
 * keep the inner unknown for its whole life and release it when it is destroyed.
 */
#include "FreeThreadedMarshaler.h"

#include "WinError.h"

#include <atomic>
#include <new>

namespace
{
    // The marshaler's interfaces delegate to the outer object; the inner unknown counts the
    // outer object's one reference to it.
    class CFreeThreadedMarshaler : public IMarshal
    {
    public:
        explicit CFreeThreadedMarshaler(IUnknown* pOuter) : m_inner(this), m_pOuter(pOuter)
        {
        }
        virtual ~CFreeThreadedMarshaler() = default;

        IUnknown* GetInner()
        {
            return &m_inner;
        }

        HRESULT QueryInterface(REFIID riid, void** ppv) override
        {
            return m_pOuter->QueryInterface(riid, ppv);
        }
        ULONG AddRef() override
        {
            return m_pOuter->AddRef();
        }
        ULONG Release() override
        {
            return m_pOuter->Release();
        }

        HRESULT GetUnmarshalClass(REFIID, void*, DWORD, void*, DWORD, CLSID* pCid) override
        {
            // The out-parameter is cleared even though the call fails, so a caller that ignores
            // the result reads a defined value.
            if (pCid)
                *pCid = CLSID_NULL;
            return E_NOTIMPL;
        }
        HRESULT GetMarshalSizeMax(REFIID, void*, DWORD, void*, DWORD, DWORD* pSize) override
        {
            if (pSize)
                *pSize = 0;
            return E_NOTIMPL;
        }
        HRESULT MarshalInterface(IUnknown*, REFIID, void*, DWORD, void*, DWORD) override
        {
            return E_NOTIMPL;
        }
        HRESULT UnmarshalInterface(IUnknown*, REFIID, void** ppv) override
        {
            if (ppv)
                *ppv = nullptr;
            return E_NOTIMPL;
        }
        HRESULT ReleaseMarshalData(IUnknown*) override
        {
            return E_NOTIMPL;
        }
        HRESULT DisconnectObject(DWORD) override
        {
            // Succeeds because there are no remote connections to cut, unlike the marshaling
            // calls, which answer E_NOTIMPL.
            return S_OK;
        }

    private:
        class Inner : public IUnknown
        {
        public:
            explicit Inner(CFreeThreadedMarshaler* pOwner) : m_pOwner(pOwner)
            {
            }
            HRESULT QueryInterface(REFIID riid, void** ppv) override
            {
                if (!ppv)
                    return E_POINTER;
                *ppv = nullptr;
                if (IsEqualIID(riid, IID_IUnknown))
                    *ppv = static_cast<IUnknown*>(this);
                else if (IsEqualIID(riid, IID_IMarshal))
                    *ppv = static_cast<IMarshal*>(m_pOwner);
                else
                    return E_NOINTERFACE;
                // Counts through the pointer being returned: for IUnknown this raises the inner
                // count, for IMarshal it reaches the outer object's AddRef. The matching Release
                // takes the same route.
                static_cast<IUnknown*>(*ppv)->AddRef();
                return S_OK;
            }
            ULONG AddRef() override
            {
                return ++m_cRef;
            }
            ULONG Release() override
            {
                ULONG cRef = --m_cRef;
                // This object is a member of its owner, so the delete destroys it too. Only the
                // local cRef may be used afterwards.
                if (cRef == 0)
                    delete m_pOwner;
                return cRef;
            }

        private:
            CFreeThreadedMarshaler* m_pOwner;
            // Starts at one, which is the reference CoCreateFreeThreadedMarshaler hands out
            // without a further AddRef.
            std::atomic<ULONG> m_cRef{1};
        };

        Inner m_inner;
        // Not counted, because the outer object already holds the inner unknown and a reference
        // back would form a cycle that keeps both alive.
        IUnknown* m_pOuter;  // borrowed: the aggregating object
    };
}

HRESULT CoCreateFreeThreadedMarshaler(LPUNKNOWN punkOuter, LPUNKNOWN* ppunkMarshal)
{
    if (!ppunkMarshal)
        return E_POINTER;
    *ppunkMarshal = nullptr;
    if (!punkOuter)
        return E_INVALIDARG;
    auto* pMarshaler = new (std::nothrow) CFreeThreadedMarshaler(punkOuter);
    if (!pMarshaler)
        return E_OUTOFMEMORY;
    *ppunkMarshal = pMarshaler->GetInner();
    return S_OK;
}

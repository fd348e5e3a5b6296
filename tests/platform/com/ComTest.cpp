/*
 * Checks the COM basics inside one process: initialisation per thread, the class table, GUID text,
 * BSTRs, task memory and the type library calls. A counting factory is put in the class table, and
 * its public counters show when the table takes or drops a reference and how often an object is
 * asked for. Tests that register it also revoke it before they return, since it lives on their
 * stack.
 */
#include "Com.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace
{
    DEFINE_GUID(CLSID_Double, 0x1C2D3E4F, 0x0A0B, 0x4C0D, 0x8E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15);

    // A test double registered in the class table of the process.
    class CDoubleFactory final : public IClassFactory
    {
    public:
        HRESULT QueryInterface(REFIID riid, void** ppv) override
        {
            if (riid == IID_IUnknown || riid == IID_IClassFactory)
            {
                *ppv = static_cast<IClassFactory*>(this);
                // A handed-out interface carries its own reference, which the receiver releases.
                AddRef();
                return S_OK;
            }
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        ULONG AddRef() override { return ++m_refs; }
        // Reaching zero deletes nothing, because the factory is a local variable of the test.
        ULONG Release() override { return --m_refs; }
        HRESULT CreateInstance(IUnknown*, REFIID riid, void** ppv) override
        {
            // Counted before the interface check, so refused requests count too.
            ++m_created;
            *ppv = nullptr;
            if (riid != IID_IStream)
                return E_NOINTERFACE;
            // The null handle makes the stream allocate its own memory, and TRUE frees that memory
            // with the stream.
            return CreateStreamOnHGlobal(nullptr, TRUE, reinterpret_cast<IStream**>(ppv));
        }
        HRESULT LockServer(BOOL) override { return S_OK; }

        // The 1 stands for the test's own reference; anything above it is held by others.
        ULONG m_refs = 1;
        int m_created = 0;
    };
}

TEST(Com, InitialisationIsCountedPerThread)
{
    EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    // S_FALSE is still a success and needs its own CoUninitialize. The refused mode change below
    // does not, hence two calls and not three.
    EXPECT_EQ(S_FALSE, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    EXPECT_EQ(RPC_E_CHANGED_MODE, CoInitialize(nullptr));
    std::thread([] {
        // The new thread has no mode yet, so it may choose another one than the thread that
        // started it.
        EXPECT_EQ(S_OK, CoInitialize(nullptr));
        CoUninitialize();
    }).join();
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(S_OK, CoInitialize(nullptr));
    // OleInitialize joins the same count, so it reports S_FALSE as the second initialisation.
    EXPECT_EQ(S_FALSE, OleInitialize(nullptr));
    OleUninitialize();
    CoUninitialize();
}

TEST(Com, TheClassTableOfTheProcessComesFirstAndCanBeRevoked)
{
    CDoubleFactory factory;
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_Double, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));
    // The test's reference plus the one the class table holds.
    EXPECT_EQ(2u, factory.m_refs);

    CComPtr<IStream> stream;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_Double, nullptr, CLSCTX_ALL, IID_IStream, reinterpret_cast<void**>(&stream)));
    EXPECT_NE(nullptr, stream.p);
    EXPECT_EQ(1, factory.m_created);

    // Revoking returns the table's reference, and the count drops from 2 to 1. The cookie is spent
    // afterwards.
    ASSERT_EQ(S_OK, CoRevokeClassObject(cookie));
    EXPECT_EQ(1u, factory.m_refs);
    EXPECT_EQ(E_INVALIDARG, CoRevokeClassObject(cookie));
    IClassFactory* gone = nullptr;
    EXPECT_EQ(REGDB_E_CLASSNOTREG,
              CoGetClassObject(CLSID_Double, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&gone)));
    EXPECT_EQ(E_POINTER, CoCreateInstance(CLSID_Double, nullptr, CLSCTX_ALL, IID_IStream, nullptr));

    // The simpler form for built-in classes.
    ASSERT_EQ(S_OK, MorvaneRegisterBuiltInClass(CLSID_Double, &factory));
    CComPtr<IStream> again;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_Double, nullptr, CLSCTX_INPROC_SERVER, IID_IStream, reinterpret_cast<void**>(&again)));
    EXPECT_EQ(S_OK, MorvaneRevokeBuiltInClass(CLSID_Double));
    // A repeated revoke by class id is a mild S_FALSE, where a spent cookie gives E_INVALIDARG.
    EXPECT_EQ(S_FALSE, MorvaneRevokeBuiltInClass(CLSID_Double));
    EXPECT_EQ(1u, factory.m_refs);
}

TEST(Com, GuidText)
{
    const GUID kId = {0xA6190AD9, 0xC20F, 0x49FC, {0xBF, 0x24, 0x3F, 0xF2, 0xAD, 0xAE, 0xF9, 0xB1}};
    WCHAR text[39];
    // The text has 38 characters, braces included, and the count covers the terminator. With room
    // for 38 the call returns 0.
    EXPECT_EQ(39, StringFromGUID2(kId, text, 39));
    EXPECT_EQ(std::u16string(u"{A6190AD9-C20F-49FC-BF24-3FF2ADAEF9B1}"), text);
    EXPECT_EQ(0, StringFromGUID2(kId, text, 38));

    LPOLESTR owned = nullptr;
    ASSERT_EQ(S_OK, StringFromCLSID(kId, &owned));
    EXPECT_EQ(std::u16string(text), owned);
    CoTaskMemFree(owned);

    CLSID parsed;
    EXPECT_EQ(S_OK, CLSIDFromString(u"{a6190ad9-c20f-49fc-bf24-3ff2adaef9b1}", &parsed));
    EXPECT_EQ(kId, parsed);
    // One digit short in the last group.
    EXPECT_EQ(CO_E_CLASSSTRING, CLSIDFromString(u"{A6190AD9-C20F-49FC-BF24-3FF2ADAEF9B}", &parsed));
    EXPECT_EQ(CO_E_CLASSSTRING, CLSIDFromString(u"No.Such.ProgId", &parsed));
    IID iid;
    // The same digits without braces are refused.
    EXPECT_EQ(E_INVALIDARG, IIDFromString(u"A6190AD9-C20F-49FC-BF24-3FF2ADAEF9B1", &iid));
    EXPECT_EQ(S_OK, IIDFromString(u"{0000000C-0000-0000-C000-000000000046}", &iid));
    EXPECT_EQ(IID_IStream, iid);
}

TEST(Com, BstrIsLengthPrefixed)
{
    const OLECHAR text[] = u"ab\0cd";
    // The explicit length carries the text past its embedded zero; a terminator search would stop
    // after "ab".
    BSTR bstr = SysAllocStringLen(text, 5);
    ASSERT_NE(nullptr, bstr);
    EXPECT_EQ(5u, SysStringLen(bstr));
    EXPECT_EQ(10u, SysStringByteLen(bstr));
    DWORD prefix;
    // The four bytes before the text hold its length in bytes, not characters: 5 * 2 = 10, without
    // the terminator.
    std::memcpy(&prefix, reinterpret_cast<BYTE*>(bstr) - 4, 4);
    EXPECT_EQ(10u, prefix);
    EXPECT_EQ(0, std::memcmp(bstr, text, 10));
    EXPECT_EQ(0, bstr[5]);

    // The source lies inside the string being replaced, so the new copy must be made before the
    // old one is freed.
    EXPECT_TRUE(SysReAllocString(&bstr, bstr + 3));  // from its own characters
    EXPECT_EQ(std::u16string(u"cd"), std::u16string(bstr, SysStringLen(bstr)));
    SysFreeString(bstr);

    EXPECT_EQ(nullptr, SysAllocString(nullptr));
    EXPECT_EQ(0u, SysStringLen(nullptr));
    SysFreeString(nullptr);
    // Without a source text the string still gets the requested length of 3.
    BSTR empty = SysAllocStringLen(nullptr, 3);
    EXPECT_EQ(3u, SysStringLen(empty));
    EXPECT_EQ(0, empty[0]);
    SysFreeString(empty);
}

TEST(Com, TaskMemoryReallocatesAndFrees)
{
    auto* p = static_cast<BYTE*>(CoTaskMemAlloc(4));
    ASSERT_NE(nullptr, p);
    std::memcpy(p, "abc", 4);
    // The block may move, so the old pointer is replaced; the contents must survive the growth.
    p = static_cast<BYTE*>(CoTaskMemRealloc(p, 4096));
    ASSERT_NE(nullptr, p);
    EXPECT_STREQ("abc", reinterpret_cast<char*>(p));
    // Size 0 frees the block and returns null, so p must not be freed again.
    EXPECT_EQ(nullptr, CoTaskMemRealloc(p, 0));
    CoTaskMemFree(nullptr);
}

TEST(TypeLibraries, NoneLoadsFromAnyFileSoRegistrationIsNeverReached)
{
    // The junk start value shows that a failed load clears the output.
    ITypeLib* pLib = reinterpret_cast<ITypeLib*>(0x1);
    EXPECT_EQ(TYPE_E_CANTLOADLIBRARY, LoadTypeLib(u"C:\\Program Files\\Morvane\\libPanmix.so", &pLib));
    EXPECT_EQ(nullptr, pLib);
    EXPECT_EQ(E_INVALIDARG, LoadTypeLib(nullptr, &pLib));
    EXPECT_EQ(E_INVALIDARG, RegisterTypeLib(nullptr, u"x", nullptr));
    // A page's description keeps pointer-sized strings: its size is the record's own.
    PROPPAGEINFO info{};
    // With 8-byte pointers: 4 + 4 padding, title 8, size 8, two strings 16, help context 4 + 4
    // padding, 48 in all. With 4-byte pointers there is no padding: 4 + 4 + 8 + 8 + 4 = 28.
    EXPECT_EQ(sizeof(void*) == 8 ? 48u : 28u, sizeof(info));
}

// An in-process server registered with regsvr, created by class id, unregistered.

#include "BuildTreePath.h"
#include "Com.h"
#include "TestServer.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>
#include <vector>

namespace
{
    // Runs the built regsvr with the given arguments; returns its exit code.
    int RunRegsvr(std::vector<std::string> args)
    {
        // The program's path goes ahead of its arguments; args is a by-value copy, so the caller's
        // list stays as it was.
        args.insert(args.begin(), MORVANE_REGSVR_PATH);
        return ChildProcess::Run(args);
    }

    bool IsLoaded()
    {
        // RTLD_NOLOAD yields a handle only if the library is already loaded. That handle adds a
        // reference, which dlclose gives back; kept, it would pin the library and spoil the unload
        // check.
        void* handle = dlopen(MORVANE_TEST_SERVER_PATH, RTLD_NOW | RTLD_NOLOAD);
        if (handle)
            dlclose(handle);
        return handle != nullptr;
    }

    HRESULT Create(ITestCounter** counter)
    {
        return CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCounter,
                                reinterpret_cast<void**>(counter));
    }
}

TEST(ComServer, RegisteredWithRegsvrCreatedByClassIdAndGoneWhenUnregistered)
{
    ASSERT_EQ(S_OK, CoInitialize(nullptr));
    // Starts as a non-null junk value, so the null check shows that a failed creation clears the
    // output.
    ITestCounter* counter = reinterpret_cast<ITestCounter*>(0x1);
    EXPECT_EQ(REGDB_E_CLASSNOTREG, Create(&counter));
    EXPECT_EQ(nullptr, counter);

    // Registration happens in a child process, so this process must see what another one
    // registered.
    ASSERT_EQ(0, RunRegsvr({"/s", MORVANE_TEST_SERVER_PATH}));

    CComPtr<ITestCounter> first, second;
    ASSERT_EQ(S_OK, Create(&first));
    ASSERT_EQ(S_OK, Create(&second));
    first->Increment();
    first->Increment();
    second->Increment();
    LONG count = 0;
    // Two increments against one show that each creation made a separate object.
    first->GetCount(&count);
    EXPECT_EQ(2, count);
    second->GetCount(&count);
    EXPECT_EQ(1, count);

    // The factory's answers pass through.
    IUnknown* object = reinterpret_cast<IUnknown*>(0x1);
    // Passing an outer object asks for aggregation, which this factory refuses.
    EXPECT_EQ(CLASS_E_NOAGGREGATION, CoCreateInstance(CLSID_TestCounter, first, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                                       reinterpret_cast<void**>(&object)));
    EXPECT_EQ(nullptr, object);
    EXPECT_EQ(E_NOINTERFACE, CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_IStream,
                                              reinterpret_cast<void**>(&object)));
    // The class is registered in-process only, so asking for a local server finds nothing.
    EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown,
                                                    reinterpret_cast<void**>(&object)));

    // The ProgID the server registered.
    CLSID clsid;
    EXPECT_EQ(S_OK, CLSIDFromProgID(TEST_COUNTER_PROGID, &clsid));
    EXPECT_EQ(CLSID_TestCounter, clsid);
    // CLSIDFromString takes a ProgID as well as text in braces.
    EXPECT_EQ(S_OK, CLSIDFromString(TEST_COUNTER_PROGID, &clsid));
    LPOLESTR progId = nullptr;
    ASSERT_EQ(S_OK, ProgIDFromCLSID(CLSID_TestCounter, &progId));
    EXPECT_EQ(std::u16string(TEST_COUNTER_PROGID), progId);
    // The returned text belongs to the caller, who frees it with the task allocator.
    CoTaskMemFree(progId);
    LPOLESTR userType = nullptr;
    ASSERT_EQ(S_OK, OleRegGetUserType(CLSID_TestCounter, USERCLASSTYPE_FULL, &userType));
    EXPECT_EQ(std::u16string(u"Morvane Test Counter"), userType);
    CoTaskMemFree(userType);

    // Objects alive: the library stays; released: it goes, and comes back on demand.
    CoFreeUnusedLibraries();
    EXPECT_TRUE(IsLoaded());
    first->GetCount(&count);
    // Both references must go before CoFreeUnusedLibraries, as one living object keeps the library
    // loaded.
    first.Release();
    second.Release();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(IsLoaded());
    // No new registration is needed: unloading the library leaves its entries in place.
    ASSERT_EQ(S_OK, Create(&first));
    EXPECT_TRUE(IsLoaded());
    // Released by hand, because the pointer's destructor would run only after CoUninitialize.
    first.Release();

    ASSERT_EQ(0, RunRegsvr({"/u", "/s", MORVANE_TEST_SERVER_PATH}));
    EXPECT_EQ(REGDB_E_CLASSNOTREG, Create(&first));
    EXPECT_EQ(CO_E_CLASSSTRING, CLSIDFromProgID(TEST_COUNTER_PROGID, &clsid));
    EXPECT_EQ(REGDB_E_CLASSNOTREG, OleRegGetUserType(CLSID_TestCounter, USERCLASSTYPE_FULL, &userType));
    CoUninitialize();
}

TEST(ComServer, RegsvrReportsWhatWentWrong)
{
    // The exit codes differ: 1 without arguments, 2 for a library that does not exist.
    EXPECT_EQ(1, RunRegsvr({}));
    EXPECT_EQ(2, RunRegsvr({"/s", "/nonexistent/libnothing.so"}));
}

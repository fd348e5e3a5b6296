// Creating the wrapper by class id and binding the ReWire mixer library: the ordinary library,
// none at all, the debug one first, a wrong version and a missing entry point. Each suite runs
// against its own library folder (tests/PlugIn/Tethra/CMakeLists.txt).

#include "BuildTreePath.h"
#include "CReWireLibrary.h"
#include "ModuleTestSupport.h"
#include "TethraStreamingTest.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using namespace tethratest;

namespace
{
// What the host's ReWire plug-in manager does at start-up: a temporary wrapper lists the
// devices; its own name is hidden; a wrapper that cannot be made leaves the list empty and
// start-up goes on (1), a count that cannot be read stops it (0).
int EnumerateReWireDevices(std::vector<std::string>* pNames)
{
    ITethraDevice* pDevice = nullptr;
    if (FAILED(CoCreateInstance(CLSID_Tethra, nullptr, CLSCTX_INPROC_SERVER, IID_ITethraDevice, reinterpret_cast<void**>(&pDevice))))
        return 1;
    int count = 0;
    if (FAILED(pDevice->GetDeviceCount(&count)))
    {
        pDevice->Release();
        return 0;
    }
    for (int i = 0; i < count; ++i)
    {
        char name[256];
        // A name that cannot be read ends the list but keeps the names already found, and the
        // result is still 1.
        if (FAILED(pDevice->GetDeviceName(i, name, 256)))
            break;
        // Only this copy is lower-cased for the comparison; the list gets the name as the device
        // gave it.
        std::string lower(name);
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (lower != "morvane version 2")
            pNames->push_back(name);
    }
    // Sorted, so the expected lists below are in name order and not in the library's device order.
    std::sort(pNames->begin(), pNames->end());
    pDevice->Release();
    return 1;
}

// Registers the module into the test's registry for the scope.
class CRegisteredTethra
{
public:
    // The member is constructed before the body runs, so the module is loaded before COM is
    // initialised.
    CRegisteredTethra() : module(u"Tethra")
    {
        CoInitialize(nullptr);
        // An ASSERT cannot be used in a constructor, so the failure is recorded and the guard
        // below skips registering.
        EXPECT_TRUE(module.Loaded());
        if (module.Loaded())
        {
            EXPECT_EQ(module.Register(), S_OK);
        }
    }
    ~CRegisteredTethra() { CoUninitialize(); }

    CTestModule module;
};
} // namespace

TEST(TethraModule, RegistersItsClassAndIsCreatedByClassId)
{
    CRegisteredTethra registered;
    const std::u16string clsid = ClsidText(CLSID_Tethra);
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, u"CLSID\\" + clsid, nullptr), u"Quillane ReWire Wrapper");
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, u"CLSID\\" + clsid + u"\\InprocServer32", u"ThreadingModel"), u"Both");
    EXPECT_NE(ReadText(HKEY_CLASSES_ROOT, u"CLSID\\" + clsid + u"\\InprocServer32", nullptr).find(u"libTethra.so"), std::u16string::npos);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"Filter\\" + clsid)); // nothing for the filter mapper

    std::vector<std::string> names;
    EXPECT_EQ(EnumerateReWireDevices(&names), 1);
    // The library has six devices. "Morvane Version 2" is hidden as the host's own name, and the
    // two with extreme channel or event figures are still listed.
    EXPECT_EQ(names, (std::vector<std::string>{"ReBirth Test Machine", "Tethra Big Synth", "Tethra Test Synth", "Tethra Too Chatty",
                                               "Tethra Too Wide"}));
    CTestReWire rewire;
    EXPECT_FALSE(rewire.IsOpen()); // the temporary wrapper closed the system
    // The library counts entry point calls that come while it is closed; the wrapper must make
    // none.
    EXPECT_EQ(rewire.CallsAfterClose(), 0);
    EXPECT_EQ(registered.module.CanUnloadNow(), S_OK);
    EXPECT_EQ(registered.module.Unregister(), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"CLSID\\" + clsid));
}

TEST(TethraModule, RegsvrWritesTheClassKey)
{
    // Both paths are quoted so that folders with spaces work. The registering happens in another
    // process, and the reads below look at what it left in the registry.
    const std::string command = std::string("\"") + REGSVR_PATH + "\" /s \"" + TETHRA_MODULE_PATH + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::u16string clsid = ClsidText(CLSID_Tethra);
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, u"CLSID\\" + clsid, nullptr), u"Quillane ReWire Wrapper");
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, u"CLSID\\" + clsid + u"\\InprocServer32", u"ThreadingModel"), u"Both");
}

TEST(TethraModule, AnInstanceWithAnOpenDeviceKeepsTheModuleUntilItIsReleased)
{
    CRegisteredTethra registered;
    ITethraDevice* pDevice = nullptr;
    // Asked for as ITethraDevice2 but used through an ITethraDevice pointer, which relies on the
    // second interface beginning with the methods of the first.
    ASSERT_EQ(CoCreateInstance(CLSID_Tethra, nullptr, CLSCTX_INPROC_SERVER, IID_ITethraDevice2, reinterpret_cast<void**>(&pDevice)), S_OK);
    ASSERT_EQ(pDevice->SelectDevice("Tethra Test Synth"), S_OK);
    ASSERT_EQ(pDevice->OpenDevice(), S_OK);
    EXPECT_EQ(registered.module.CanUnloadNow(), S_FALSE);
    EXPECT_EQ(pDevice->CloseDevice(1000), S_OK);
    pDevice->Release();
    EXPECT_EQ(registered.module.CanUnloadNow(), S_OK); // the idle thread ended with the system
    CTestReWire rewire;
    // An idle call after the close would be counted here, so zero shows that the idle thread
    // stopped before the system closed.
    EXPECT_EQ(rewire.CallsAfterClose(), 0);
}

TEST(TethraModule, LoadFailuresMapToTheLibrarysCodes)
{
    struct Case
    {
        DWORD error;
        int code;
    };
    // Errors about the file's content or reading give the bad library code, and errors about
    // resources give the memory code. A file or module that is not found gives the general
    // failure, not RWM2_LOAD_NO_LIBRARY, which in this table belongs to 1157 alone.
    const Case cases[] = {
        {1157, RWM2_LOAD_NO_LIBRARY},     {ERROR_BAD_FORMAT, RWM2_LOAD_BAD_LIBRARY},     {ERROR_READ_FAULT, RWM2_LOAD_BAD_LIBRARY},
        {31, RWM2_LOAD_BAD_LIBRARY},      {ERROR_TOO_MANY_OPEN_FILES, RWM2_LOAD_NO_MEMORY}, {ERROR_NOT_ENOUGH_MEMORY, RWM2_LOAD_NO_MEMORY},
        {ERROR_OUTOFMEMORY, RWM2_LOAD_NO_MEMORY}, {ERROR_MOD_NOT_FOUND, RWM2_LOAD_FAILED}, {ERROR_FILE_NOT_FOUND, RWM2_LOAD_FAILED},
    };
    // The error number is printed on a mismatch, since the rows share one line of code.
    for (const Case& c : cases)
        EXPECT_EQ(Tethra::CReWireLibrary::CodeOfLoadError(c.error), c.code) << c.error;
    Tethra::CReWireLibrary library;
    EXPECT_EQ(library.Load(), RWM2_OK);
    EXPECT_NE(library.RWM2GetControllerInfoImp, nullptr); // all 20 bound
    library.Unload();
    // Unload also clears the bound pointers, so a late caller finds null and not an address in an
    // unloaded library.
    EXPECT_EQ(library.RWM2OpenImp, nullptr);
}

TEST(TethraNoLibrary, CreationFailsAndTheHostListsNothing)
{
    CRegisteredTethra registered;
    IBaseFilter* pFilter = nullptr;
    // The wrapper loads the library while it is being created, so a failed load shows up as a
    // failed creation.
    EXPECT_EQ(CoCreateInstance(CLSID_Tethra, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&pFilter)), E_FAIL);
    std::vector<std::string> names;
    EXPECT_EQ(EnumerateReWireDevices(&names), 1); // start-up goes on
    EXPECT_TRUE(names.empty());
    Tethra::CReWireLibrary library;
    // The same general code that the table above gives for a module that is not found.
    EXPECT_EQ(library.Load(), RWM2_LOAD_FAILED);
    // A creation that failed must not leave the module counted as in use.
    EXPECT_EQ(registered.module.CanUnloadNow(), S_OK);
}

TEST(TethraDebugLibrary, TheDebugLibraryIsTakenFirst)
{
    CRegisteredTethra registered;
    std::vector<std::string> names;
    EXPECT_EQ(EnumerateReWireDevices(&names), 1);
    // This device exists only in the debug build of the library, so its name alone proves which
    // one was loaded.
    EXPECT_EQ(names, std::vector<std::string>{"Tethra Debug Synth"});
}

TEST(TethraVersion2Library, IsRefusedAndUnloaded)
{
    Tethra::CReWireLibrary library;
    EXPECT_EQ(library.Load(), RWM2_LOAD_FAILED);
    // GetModuleHandle finds only libraries that are loaded and adds no reference, so null means
    // the refused one was let go.
    EXPECT_EQ(GetModuleHandle(u"ReWire.dll"), nullptr);
    // The same refusal again, this time through creating a filter, which must not keep the library
    // either.
    FilterRef filter;
    EXPECT_EQ(filter.hr, E_FAIL);
    EXPECT_EQ(GetModuleHandle(u"ReWire.dll"), nullptr);
}

TEST(TethraMissingEntryLibrary, IsRefusedAndUnloaded)
{
    Tethra::CReWireLibrary library;
    EXPECT_EQ(library.Load(), RWM2_LOAD_MISSING_ENTRY);
    EXPECT_EQ(GetModuleHandle(u"ReWire.dll"), nullptr);
    // This build does export RWM2OpenImp, so null shows that a failed load leaves no entry points
    // bound.
    EXPECT_EQ(library.RWM2OpenImp, nullptr);
    FilterRef filter;
    EXPECT_EQ(filter.hr, E_FAIL);
}

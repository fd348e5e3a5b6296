/*
 * Drives the Panmix plug-in module the way a host does, through registration, creation by class id
 * and COM interfaces. The first test follows the registry entries from registering to removal and
 * watches whether a living filter holds the module. The second puts a filter between a test source
 * and a recording sink, pushes two sample blocks through it and reads back what the filter wrote
 * into the test's tap memory. In both, every reference has to be given back before the module
 * reports that it can unload.
 */
#include "CFilterRegistry.h"
#include "CNivoBufferFactory.h"
#include "CScheduleThread.h"
#include "EffectTestSamples.h"
#include "IRewireAudioTap.h"
#include "ModuleTestSupport.h"
#include "PanmixClassIds.h"
#include "StrmIf.h"

#include <vector>

TEST(PanmixModule, RegistersIsCreatedByClassIdAndUnregistersTwice)
{
    CoInitialize(nullptr);
    {
        // The inner block ends the module's life before CoUninitialize runs.
        CTestModule module(u"Panmix");
        ASSERT_TRUE(module.Loaded());
        const std::u16string filter = ClsidText(CLSID_Panmix);
        const std::u16string page = ClsidText(CLSID_PanmixPropPage);
        const std::u16string plugIn = u"QuillanePlugIns\\" + filter;
        const std::u16string excluded = u"Software\\Quillane Music Software\\ExcludedPlugIns\\" + filter;
        for (int pass = 0; pass < 2; ++pass)
            ASSERT_EQ(module.Register(), S_OK); // twice rewrites the same values

        EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, u"CLSID\\" + filter + u"\\InprocServer32", u"ThreadingModel"), u"Both");
        // The stored path depends on the build folder, so the file name is looked for anywhere
        // inside it.
        EXPECT_NE(ReadText(HKEY_CLASSES_ROOT, u"CLSID\\" + filter + u"\\InprocServer32", nullptr).find(u"libPanmix.so"), std::u16string::npos);
        EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, u"CLSID\\" + page));
        CFilterRecord record;
        ASSERT_EQ(CFilterRegistry::Read(CLSID_Panmix, &record), S_OK);
        EXPECT_EQ(record.name, u"Panmix Plug-In");
        EXPECT_EQ(record.dwMerit, 0x200000u);
        // One input and one output, the pair that the streaming test below connects.
        EXPECT_EQ(record.pins.size(), 2u);
        EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, plugIn, u"Description"), u"Panmix Plug-In");
        EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, plugIn, u"HelpFilePath"), u"");
        EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, plugIn, u"HelpFileTopic"), u"");
        EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, excluded));
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"QuillanePlugIns\\" + page)); // pages get no plug-in key
        // The keys and texts exactly as installed copies stored them: the "PlugIns" spelling,
        // wide texts with their terminator, and the exclusion key's empty default value.
        EXPECT_EQ(StoredKeyName(HKEY_CLASSES_ROOT, u"QuillanePlugIns"), u"QuillanePlugIns");
        for (auto [name, text] : {std::pair<LPCWSTR, LPCWSTR>{u"Description", u"Panmix Plug-In"}, {u"HelpFilePath", u""}, {u"HelpFileTopic", u""}})
            ExpectStoredText(HKEY_CLASSES_ROOT, plugIn, name, text);
        ExpectStoredText(HKEY_CURRENT_USER, excluded, nullptr, u"");

        IBaseFilter* pFilter = nullptr;
        ASSERT_EQ(CoCreateInstance(CLSID_Panmix, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&pFilter)), S_OK);
        // Zeroed first: the result of GetClassID is not looked at, and a call that wrote nothing
        // then fails the comparison.
        CLSID clsid{};
        pFilter->GetClassID(&clsid);
        EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_Panmix));
        EXPECT_EQ(module.CanUnloadNow(), S_FALSE);
        // This has to be the last reference, since the unload answer changes from S_FALSE to S_OK
        // only when the filter is gone.
        pFilter->Release();
        EXPECT_EQ(module.CanUnloadNow(), S_OK);

        // A subkey another tool added goes with the plug-in key.
        HKEY hKey = nullptr;
        // One call creates both levels. A removal that handled only direct subkeys would stumble
        // over the deeper one.
        ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, (plugIn + u"\\Extra\\Deeper").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(hKey);
        // The exclusion key gets a subkey too, because it lies under another root and is removed
        // separately.
        ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, (excluded + u"\\Sub").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(hKey);
        EXPECT_EQ(module.Unregister(), S_OK);
        // The second call finds nothing left to delete and must still succeed, so missing keys
        // count as removed.
        EXPECT_EQ(module.Unregister(), S_OK);
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"CLSID\\" + filter));
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"CLSID\\" + page));
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, plugIn));
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, excluded));
        // Only the subkey named by the class id goes; the parent key stays.
        EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, u"Software\\Quillane Music Software\\ExcludedPlugIns"));
        EXPECT_EQ(CFilterRegistry::Read(CLSID_Panmix, &record), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    }
    CoUninitialize();
}

// The program makes its gain/pan filters from the registered module, and hands each a tap block
// it allocated in its own buffer factory; the module's meters run on the program's one schedule
// thread. A module with copies of its own of the factory and the thread finds no such block and
// fills nothing, and starts a second thread.
TEST(PanmixModule, AFilterFromTheRegisteredModuleFillsATapTheHostAllocatedAndUsesTheHostsScheduleThread)
{
    CoInitialize(nullptr);
    {
        CTestModule module(u"Panmix");
        ASSERT_TRUE(module.Loaded());
        ASSERT_EQ(module.Register(), S_OK);
        CScheduleThread& schedule = CScheduleThread::GetInstance();
        // Something earlier in the process may have started the thread. Stopped here, it can only
        // be found running below if creating the filter started it.
        schedule.Stop();
        ASSERT_FALSE(schedule.IsStarted());

        IBaseFilter* pFilter = nullptr;
        ASSERT_EQ(CoCreateInstance(CLSID_Panmix, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&pFilter)), S_OK);
        // Its meter servers start the schedule thread of the process.
        EXPECT_TRUE(schedule.IsStarted());

        IEnumPins* pEnum = nullptr;
        ASSERT_EQ(pFilter->EnumPins(&pEnum), S_OK);
        IPin* pins[2] = {};
        ULONG cFetched = 0;
        // S_OK means that both pins were delivered, input first. Each carries a reference,
        // released at the end.
        ASSERT_EQ(pEnum->Next(2, pins, &cFetched), S_OK);
        pEnum->Release();
        CMediaType mt;
        graphtest::FloatType(&mt, 2, 44100);
        auto* pSource = new graphtest::CPassFilter("source", 0, 1);
        auto* pSink = new CRecordingSink;
        // The input is connected first with an explicit type; the output then passes none and
        // leaves the two pins to agree on one.
        ASSERT_EQ(pSource->Out(0)->Connect(pins[0], &mt), S_OK);
        ASSERT_EQ(pins[1]->Connect(pSink->pin, nullptr), S_OK);
        // A paused filter already takes samples, so the test does not have to run it.
        ASSERT_EQ(pFilter->Pause(), S_OK);

        // Two blocks into a tap of 600 frames: the first block's frames, then the second's, and
        // nothing past the capacity.
        constexpr LONG kCapacity = 600;
        CNivoBufferFactory& factory = CNivoBufferFactory::Instance();
        DWORD dwHandle = 0;
        // Room for 700 stereo float frames of 8 bytes, 5600 bytes in all. The 100 frames beyond
        // the tap's capacity catch an overrun inside the test's own memory.
        ASSERT_EQ(factory.AllocHandle((kCapacity + 100) * 8, &dwHandle), S_OK);
        BYTE* pTapBytes = nullptr;
        ULONG cbTap = 0;
        ASSERT_EQ(factory.GetHandlePointer(dwHandle, &pTapBytes, &cbTap), S_OK);
        float* pTap = reinterpret_cast<float*>(pTapBytes);
        // Neither block holds -7, so a float that still has this value was not written.
        for (LONG i = 0; i < 2 * (kCapacity + 100); ++i)
            pTap[i] = -7.0f;
        IRewireAudioTap* pTapHost = nullptr;
        ASSERT_EQ(pFilter->QueryInterface(IID_IRewireAudioTap, reinterpret_cast<void**>(&pTapHost)), S_OK);
        // The capacity is given in frames and is smaller than the block behind the handle.
        const RewireTapBuffer tap{dwHandle, kCapacity, 0};
        ASSERT_EQ(pTapHost->SetTapBuffer(&tap), S_OK);
        IMemInputPin* pInput = nullptr;
        ASSERT_EQ(pins[0]->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&pInput)), S_OK);
        // The samples outlive the loop, so one that the graph still refers to after Receive stays
        // valid.
        std::vector<std::unique_ptr<CTestSample>> samples;
        for (float fValue : {0.25f, 0.5f})
        {
            // 441 stereo frames are 10 ms at 44100 Hz, or 882 floats.
            samples.emplace_back(new CTestSample(441));
            for (LONG i = 0; i < 2 * 441; ++i)
                samples.back()->Floats()[i] = fValue;
            EXPECT_EQ(pInput->Receive(samples.back().get()), S_OK);
        }
        // Filling the tap must not keep the blocks from the next filter.
        EXPECT_EQ(pSink->pin->received.size(), 2u);
        // The first block takes frames 0 to 440, floats 0 to 881. The second starts at float 882,
        // and only 600 - 441 = 159 of its frames fit, so the last float written is 1199 and float
        // 1200 keeps its mark.
        EXPECT_FLOAT_EQ(pTap[0], 0.25f);
        EXPECT_FLOAT_EQ(pTap[2 * 440 + 1], 0.25f);
        EXPECT_FLOAT_EQ(pTap[2 * 441], 0.5f);
        EXPECT_FLOAT_EQ(pTap[2 * kCapacity - 1], 0.5f);
        EXPECT_EQ(pTap[2 * kCapacity], -7.0f);

        // The tap is withdrawn before its handle is freed, so the filter is not left with a handle
        // to released memory.
        pTapHost->SetTapBuffer(nullptr);
        pTapHost->Release();
        pInput->Release();
        factory.FreeHandle(dwHandle);
        // Stopping comes before disconnecting because pins refuse to disconnect while their filter
        // is active. Disconnect ends one side only, hence a call for both ends of each connection.
        pFilter->Stop();
        pSource->Out(0)->Disconnect();
        pins[0]->Disconnect();
        pins[1]->Disconnect();
        pSink->pin->Disconnect();
        // A pin reference left over would keep the filter alive, and with it the module.
        pins[0]->Release();
        pins[1]->Release();
        pFilter->Release();
        pSource->Release();
        pSink->Release();
        EXPECT_EQ(module.CanUnloadNow(), S_OK);
        EXPECT_EQ(module.Unregister(), S_OK);
    }
    CoUninitialize();
}

// The MIDI-effect event and data queues: order, validation, payload handles, growth, limits.

#include "CNivoBufferFactory.h"
#include "CNivoDataQueue.h"
#include "CNivoEvent.h"
#include "CNivoEventQueue.h"
#include "NivoEventBuffers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
    struct QueueRelease
    {
        void operator()(IUnknown* p) const { p->Release(); }
    };

    // Zeroing the whole record first gives the union bytes and the padding known values, so a test
    // that changes one field knows that field alone decides the result, and byte comparisons are
    // repeatable.
    NivoEvent MakeRecord(LONG lTime, LONG lKind, BYTE bChannel = 0)
    {
        NivoEvent e;
        std::memset(&e, 0, sizeof(e));
        e.lTime = lTime;
        e.lKind = lKind;
        e.bChannel = bChannel;
        return e;
    }

    // Gives each test its own queue and frees the payload blocks the test made. The destructor
    // runs after TearDown, so the queue has been released before the blocks its records name go
    // back to the factory.
    class EventQueueTest : public ::testing::Test
    {
    protected:
        // The 128 is the step in which the queue's capacity grows; the capacity test counts on
        // this value.
        void SetUp() override { ASSERT_EQ(S_OK, CNivoEventQueue::Create(nullptr, 128, &m_pQueue)); }
        void TearDown() override
        {
            // A result of 0 proves that no reference is left over, so a test that obtains further
            // interfaces must release them before it ends.
            EXPECT_EQ(0u, m_pQueue->Release());
        }

        LONG Count() { return m_pQueue->GetCount(); }

        // A payload block of the process-wide factory holding the bytes; its handle.
        DWORD MakeBlock(const std::vector<BYTE>& bytes)
        {
            CNivoBufferFactory& factory = CNivoBufferFactory::Instance();
            BYTE* pBlock = nullptr;
            // EXPECT rather than ASSERT: the ASSERT macros return without a value, which does not
            // compile in a function that returns a handle.
            EXPECT_EQ(S_OK, factory.Alloc(static_cast<ULONG>(bytes.size()), &pBlock));
            BYTE* pData = nullptr;
            ULONG cb = 0;
            EXPECT_EQ(S_OK, factory.GetPointer(pBlock, &pData, &cb));
            // An empty vector may give a null data pointer, which memcpy must not receive even for
            // zero bytes. MakeBlock({}) takes this path.
            if (!bytes.empty())
                std::memcpy(pData, bytes.data(), bytes.size());
            // The destructor frees what is listed here, so a test that frees a block itself must
            // also take it off the list.
            m_blocks.push_back(pBlock);
            return factory.GetHandle(pBlock);
        }

        // Taking the record by value lets a test pass the temporary that PayloadRecord returns and
        // still hand Add an address.
        HRESULT AddRecord(NivoEvent e) { return m_pQueue->Add(&e); }

        NivoEvent PayloadRecord(LONG lKind, DWORD dwHandle)
        {
            NivoEvent e = MakeRecord(0, lKind);
            e.payload.dwHandle = dwHandle;
            return e;
        }

        ~EventQueueTest() override
        {
            for (BYTE* p : m_blocks)
                CNivoBufferFactory::Instance().Free(p);
        }

        CNivoEventQueue* m_pQueue = nullptr;
        std::vector<BYTE*> m_blocks;
    };
}

TEST_F(EventQueueTest, RecordsOfEqualTimeKeepTheOrderOfAdding)
{
    // Times 10, 5, 10, 7 carry ports 0 to 3. Sorted they give ports 1, 3, 0, 2: the two records at
    // time 10 stay in the order 0, 2, so a new record goes behind those of equal time.
    const LONG times[] = {10, 5, 10, 7};
    for (int i = 0; i < 4; ++i)
    {
        NivoEvent e = MakeRecord(times[i], NIVO_NOTE);
        e.bPort = static_cast<BYTE>(i);   // marks the record
        ASSERT_EQ(S_OK, m_pQueue->Add(&e));
    }
    const LONG expectedTimes[] = {5, 7, 10, 10};
    const BYTE expectedPorts[] = {1, 3, 0, 2};
    for (LONG i = 0; i < 4; ++i)
    {
        // Starts with a time and kind that no added record has, so a GetAt that succeeds without
        // writing would be noticed.
        NivoEvent out = MakeRecord(-5, 99);
        ASSERT_EQ(S_OK, m_pQueue->GetAt(i, &out));
        // The plus passes a copy of the value, since the macro would otherwise bind a reference to
        // the record's field; for a BYTE it also makes a failure print a number.
        EXPECT_EQ(expectedTimes[i], +out.lTime);
        EXPECT_EQ(expectedPorts[i], +out.bPort);
    }
}

TEST_F(EventQueueTest, OnlyTheSeventeenBytesOfARecordAreCopied)
{
    NivoEvent e = MakeRecord(3, NIVO_NOTE);
    e.note.bKey = 60;
    e.note.bFlam = 1;   // byte 17: outside the queue record
    ASSERT_EQ(S_OK, m_pQueue->Add(&e));
    NivoEvent out;
    // The fill tells three outcomes apart at byte 17: 1 if it had been copied from the source, 0
    // if cleared, and 0xEE only if GetAt left it alone.
    std::memset(&out, 0xEE, sizeof(out));
    ASSERT_EQ(S_OK, m_pQueue->GetAt(0, &out));
    EXPECT_EQ(0, std::memcmp(&out, &e, 17));
    EXPECT_EQ(0xEE, out.note.bFlam);
}

TEST_F(EventQueueTest, ValidationTable)
{
    struct Case
    {
        const char* name;
        NivoEvent record;
        bool valid;
    };
    // Works on its own copy of the record and returns it, so each row is a zeroed record with just
    // the named fields changed.
    auto with = [](NivoEvent e, auto f) { f(e); return e; };
    // Limits are tested on both sides where they matter: a bank may run from -1 to 16383, a wheel
    // value from -8192 to 8191. Kind 16 passes with all seven data bytes at 0xFF, so its data is
    // not range-checked, while its neighbours 15 and 17 are refused outright.
    const Case cases[] = {
        {"note", with(MakeRecord(0, NIVO_NOTE), [](NivoEvent& e) { e.note.bKey = 127; e.note.bVelocity = 127; }), true},
        {"negative time", MakeRecord(-1, NIVO_NOTE), false},
        {"channel 15", MakeRecord(0, NIVO_NOTE, 15), true},
        {"channel 16", MakeRecord(0, NIVO_NOTE, 16), false},
        {"note key 128", with(MakeRecord(0, NIVO_NOTE), [](NivoEvent& e) { e.note.bKey = 128; }), false},
        {"note release 128", with(MakeRecord(0, NIVO_NOTE), [](NivoEvent& e) { e.note.bReleaseVelocity = 128; }), false},
        {"controller value 128", with(MakeRecord(0, NIVO_CONTROLLER), [](NivoEvent& e) { e.controller.bValue = 128; }), false},
        {"patch bank -1", with(MakeRecord(0, NIVO_PATCH), [](NivoEvent& e) { e.patch.nBank = -1; }), true},
        {"patch bank -2", with(MakeRecord(0, NIVO_PATCH), [](NivoEvent& e) { e.patch.nBank = -2; }), false},
        {"patch bank 16383", with(MakeRecord(0, NIVO_PATCH), [](NivoEvent& e) { e.patch.nBank = 16383; }), true},
        {"patch bank 16384", with(MakeRecord(0, NIVO_PATCH), [](NivoEvent& e) { e.patch.nBank = 16384; }), false},
        {"patch second byte 4", with(MakeRecord(0, NIVO_PATCH), [](NivoEvent& e) { e.patch.bSecond = 4; }), false},
        {"wheel -8192", with(MakeRecord(0, NIVO_WHEEL), [](NivoEvent& e) { e.wheel.nValue = -8192; }), true},
        {"wheel 8191", with(MakeRecord(0, NIVO_WHEEL), [](NivoEvent& e) { e.wheel.nValue = 8191; }), true},
        {"wheel 8192", with(MakeRecord(0, NIVO_WHEEL), [](NivoEvent& e) { e.wheel.nValue = 8192; }), false},
        {"rpn value 16384", with(MakeRecord(0, NIVO_RPN), [](NivoEvent& e) { e.rpn.wValue = 16384; }), false},
        {"nrpn 16383", with(MakeRecord(0, NIVO_NRPN), [](NivoEvent& e) { e.rpn.wNumber = 16383; e.rpn.wValue = 16383; }), true},
        {"kind 11", MakeRecord(0, 11), false},
        {"kind 15", MakeRecord(0, 15), false},
        {"kind 16", with(MakeRecord(0, 16), [](NivoEvent& e) { std::memset(e.abData, 0xFF, 7); }), true},
        {"kind 17", MakeRecord(0, 17), false},
        {"automation kind", MakeRecord(0, NIVO_AUTOMATION), false},
        {"raw without handle", MakeRecord(0, NIVO_RAW), false},
    };
    for (const Case& c : cases)
    {
        LONG before = Count();
        EXPECT_EQ(c.valid ? S_OK : E_INVALIDARG, m_pQueue->Add(&c.record)) << c.name;
        // A refused record must leave the queue as it was; an accepted one adds exactly one.
        EXPECT_EQ(before + (c.valid ? 1 : 0), Count()) << c.name;
    }
    EXPECT_EQ(E_POINTER, m_pQueue->Add(nullptr));
}

TEST_F(EventQueueTest, PayloadRecordsAreCheckedThroughTheBlockTable)
{
    // A raw payload must start with 0xF0 and end with 0xF7, the MIDI system exclusive frame. The
    // next two blocks break this with a wrong last byte and with a single byte that cannot be both
    // ends.
    EXPECT_EQ(S_OK, AddRecord(PayloadRecord(NIVO_RAW, MakeBlock({0xF0, 0x7E, 0x7F, 0xF7}))));
    EXPECT_EQ(E_INVALIDARG, AddRecord(PayloadRecord(NIVO_RAW, MakeBlock({0xF0, 0x7E, 0x7F, 0x00}))));
    EXPECT_EQ(E_INVALIDARG, AddRecord(PayloadRecord(NIVO_RAW, MakeBlock({0xF0}))));
    // A text must end within its block: the scan never runs past it.
    EXPECT_EQ(S_OK, AddRecord(PayloadRecord(NIVO_TEXT1, MakeBlock({'h', 0, 'i', 0, 0, 0}))));
    // Text is read in 16-bit units. The block above holds 'h', 'i' and a zero unit in six bytes;
    // these four bytes hold the two letters and no terminator, and an empty block has no room for
    // one.
    EXPECT_EQ(E_INVALIDARG, AddRecord(PayloadRecord(NIVO_TEXT2, MakeBlock({'h', 0, 'i', 0}))));
    EXPECT_EQ(E_INVALIDARG, AddRecord(PayloadRecord(NIVO_TEXT2, MakeBlock({}))));

    // A freed block's handle no longer resolves.
    DWORD dwStale = MakeBlock({0xF0, 0xF7});
    CNivoBufferFactory::Instance().Free(m_blocks.back());
    // The block is already freed, so the fixture must not free it a second time.
    m_blocks.pop_back();
    EXPECT_EQ(E_INVALIDARG, AddRecord(PayloadRecord(NIVO_RAW, dwStale)));
    EXPECT_EQ(E_INVALIDARG, AddRecord(PayloadRecord(NIVO_RAW, 0x12345)));
    // Only the first raw block and the terminated text got in.
    EXPECT_EQ(2, Count());
}

TEST_F(EventQueueTest, EventPayloadsAreHandlesTheQueueResolves)
{
    // Must come before the events take payloads: with these operations installed, their buffers
    // are blocks of the factory, and so have handles the queue can resolve.
    CNivoBufferFactory::InstallEventBufferOps();
    {
        CNivoEvent sysex(NIVO_RAW);
        const BYTE bytes[] = {0xF0, 0x43, 0x10, 0xF7};
        ASSERT_EQ(S_OK, sysex.SetBufferData(bytes, sizeof(bytes)));
        ASSERT_NE(0u, +sysex.payload.dwHandle);
        CNivoEvent text(NIVO_TEXT1);
        ASSERT_EQ(S_OK, text.SetText(u"lyric"));
        EXPECT_EQ(S_OK, m_pQueue->Add(&sysex));
        EXPECT_EQ(S_OK, m_pQueue->Add(&text));

        NivoEvent out;
        ASSERT_EQ(S_OK, m_pQueue->GetAt(0, &out));
        BYTE* pData = nullptr;
        ULONG cb = 0;
        CNivoBufferFactory& factory = CNivoBufferFactory::Instance();
        // The record carries only the handle. FromHandle turns it into the block pointer, and
        // GetPointer then yields the data and the length asked for, here 4.
        ASSERT_EQ(S_OK, factory.GetPointer(factory.FromHandle(+out.payload.dwHandle), &pData, &cb));
        ASSERT_EQ(4u, cb);
        EXPECT_EQ(0, std::memcmp(pData, bytes, 4));

        // A copy of the event owns a block of its own under another handle.
        CNivoEvent copy(sysex);
        EXPECT_NE(+copy.payload.dwHandle, +sysex.payload.dwHandle);
        EXPECT_EQ(S_OK, m_pQueue->Add(&copy));
    }
    // The inner scope has ended, so all three events were destroyed while the operations were
    // still installed; removing them earlier would leave the events to drop their blocks without
    // them.
    SetNivoEventBufferOps(nullptr);
}

TEST_F(EventQueueTest, CapacityStaysAMultipleOfTheStepAboveTheCount)
{
    EXPECT_EQ(128, m_pQueue->GetCapacity());
    NivoEvent e = MakeRecord(0, NIVO_NOTE);
    // The queue grows as soon as it becomes full, so one slot is always spare after an add: 127
    // records fit in 128, the 128th makes it 256, and the 256th makes it 384.
    for (LONG i = 1; i <= 256; ++i)
    {
        e.lTime = 1000 - i;   // reverse order: every add inserts at the front
        ASSERT_EQ(S_OK, m_pQueue->Add(&e));
        if (i == 127)
        {
            EXPECT_EQ(128, m_pQueue->GetCapacity());
        }
        else if (i == 128 || i == 255)
        {
            EXPECT_EQ(256, m_pQueue->GetCapacity()) << i;
        }
    }
    EXPECT_EQ(384, m_pQueue->GetCapacity());
    NivoEvent first;
    m_pQueue->GetAt(0, &first);
    // The last record added has the smallest time, 1000 - 256 = 744, and so stands first.
    EXPECT_EQ(1000 - 256, +first.lTime);

    // Clear keeps the block; GetAt at the count and null pointers are refused.
    m_pQueue->Clear();
    EXPECT_EQ(0, Count());
    EXPECT_EQ(384, m_pQueue->GetCapacity());
    ASSERT_EQ(S_OK, m_pQueue->Add(&e));
    EXPECT_EQ(E_INVALIDARG, m_pQueue->GetAt(1, &first));
    EXPECT_EQ(E_INVALIDARG, m_pQueue->GetAt(-1, &first));
    EXPECT_EQ(E_POINTER, m_pQueue->GetAt(0, nullptr));
    LONG* pNull = nullptr;
    EXPECT_EQ(E_POINTER, m_pQueue->GetCount(pNull));

    EXPECT_EQ(S_OK, m_pQueue->RemoveAt(0));
    // The only record is gone, so index 0 now equals the count and is refused.
    EXPECT_EQ(E_INVALIDARG, m_pQueue->RemoveAt(0));

    // A record added from the queue's own block survives the block moving as it grows.
    m_pQueue->Clear();
    // 383 records leave the capacity at 384; the next add is the one that makes the block grow.
    for (LONG i = 0; i < 383; ++i)
        ASSERT_EQ(S_OK, m_pQueue->Add(&e));
    ASSERT_EQ(384, m_pQueue->GetCapacity());
    // The source lies inside the block that this add replaces, so its bytes must still be readable
    // when the new record is written. With equal times throughout, it lands last, at index 383.
    ASSERT_EQ(S_OK, m_pQueue->Add(reinterpret_cast<const NivoEvent*>(m_pQueue->GetItem(0))));
    EXPECT_EQ(512, m_pQueue->GetCapacity());
    NivoEvent last;
    ASSERT_EQ(S_OK, m_pQueue->GetAt(383, &last));
    EXPECT_EQ(0, std::memcmp(&last, &e, 17));
}

TEST_F(EventQueueTest, InterfacesShareOnePointerAndTheFactoryIsCounted)
{
    void* p1 = nullptr;
    void* p2 = nullptr;
    void* p3 = nullptr;
    ASSERT_EQ(S_OK, m_pQueue->QueryInterface(IID_INivoEventQueue, &p1));
    ASSERT_EQ(S_OK, m_pQueue->QueryInterface(IID_INivoEventQueue2, &p2));
    ASSERT_EQ(S_OK, m_pQueue->QueryInterface(IID_IUnknown, &p3));
    EXPECT_EQ(p1, p2);
    EXPECT_EQ(p2, p3);
    // Starts non-null, so the check below proves that a failed query clears the output.
    void* pOther = &p1;
    EXPECT_EQ(E_NOINTERFACE, m_pQueue->QueryInterface(IID_INivoDataQueue, &pOther));
    EXPECT_EQ(nullptr, pOther);
    // Gives back the three references the successful queries added; otherwise the Release in
    // TearDown would not return 0.
    for (int i = 0; i < 3; ++i)
        m_pQueue->Release();

    INivoBufferFactory* pFactory = nullptr;
    ASSERT_EQ(S_OK, m_pQueue->GetBufferFactory(&pFactory));
    EXPECT_EQ(static_cast<INivoBufferFactory*>(&CNivoBufferFactory::Instance()), pFactory);
    // GetBufferFactory hands out a counted reference, which the caller has to release.
    pFactory->Release();
    EXPECT_EQ(E_POINTER, m_pQueue->GetBufferFactory(nullptr));

    CNivoEventQueue* pBad = nullptr;
    EXPECT_EQ(E_INVALIDARG, CNivoEventQueue::Create(nullptr, 0, &pBad));
    EXPECT_EQ(E_POINTER, CNivoEventQueue::Create(nullptr, 128, nullptr));
}

TEST(DataQueue, HoldsAtMost2048RecordsUntilCleared)
{
    CNivoDataQueue* pQueue = CNivoDataQueue::Create();
    ASSERT_NE(nullptr, pQueue);
    NivoData record{0, 0x403C90};
    for (LONG i = 0; i < CNivoDataQueue::kCapacity; ++i)
    {
        // Each record carries its own index, so reading one back shows that it sits at the place
        // where it was added.
        record.dwReserved = static_cast<DWORD>(i);
        ASSERT_EQ(S_OK, pQueue->Add(&record));
    }
    // Unlike the event queue, this one does not grow: record 2049 is refused, and the count below
    // stays at 2048.
    EXPECT_EQ(E_FAIL, pQueue->Add(&record));
    LONG lCount = 0;
    ASSERT_EQ(S_OK, pQueue->GetCount(&lCount));
    EXPECT_EQ(2048, lCount);
    NivoData out{};
    ASSERT_EQ(S_OK, pQueue->GetAt(2047, &out));
    EXPECT_EQ(2047u, out.dwReserved);
    EXPECT_EQ(0x403C90u, out.dwMessage);
    EXPECT_EQ(E_INVALIDARG, pQueue->GetAt(2048, &out));
    EXPECT_EQ(E_POINTER, pQueue->GetAt(0, nullptr));
    EXPECT_EQ(E_POINTER, pQueue->Add(nullptr));

    pQueue->Clear();
    EXPECT_EQ(S_OK, pQueue->Add(&record));
    // After Clear the new record is at index 0 and the count is 1, so an index that was valid
    // before is refused again.
    EXPECT_EQ(E_INVALIDARG, pQueue->GetAt(1, &out));

    void* pOther = &out;
    EXPECT_EQ(E_NOINTERFACE, pQueue->QueryInterface(IID_INivoEventQueue, &pOther));
    EXPECT_EQ(nullptr, pOther);
    EXPECT_EQ(E_POINTER, pQueue->QueryInterface(IID_INivoDataQueue, nullptr));
    // Reaching 0 also shows that the failed queries above added no reference.
    EXPECT_EQ(0u, pQueue->Release());
}

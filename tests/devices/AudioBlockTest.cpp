// The project's audio block: its bytes, the file table, missing and shortened files, damaged
// blocks, and the events' chunks that find their data by key.

#include "AudioEventTestSupport.h"
#include "AudioFileResults.h"
#include "CAudPersist.h"
#include "CAudioBlockContext.h"
#include "CFileRef.h"
#include "CTransport.h"
#include "ComStream.h"
#include "TextApi.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace AudioEventTest;
using namespace WaveTest;

namespace
{
    class CEventList : public CAudPersist::IEventSource
    {
    public:
        HRESULT CollectAudioEvents(std::vector<CAudEvent*>* pEvents) override
        {
            *pEvents = events;
            return S_OK;
        }
        std::vector<CAudEvent*> events;
    };

    IStream* MemoryStream(const std::string& bytes = "")
    {
        IStream* p = nullptr;
        EXPECT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &p));
        ULONG written = 0;
        if (!bytes.empty())
            p->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
        LARGE_INTEGER zero{};
        p->Seek(zero, STREAM_SEEK_SET, nullptr);
        return p;
    }

    std::string Contents(IStream* p)
    {
        STATSTG stat{};
        p->Stat(&stat, STATFLAG_NONAME);
        std::string bytes(static_cast<size_t>(stat.cbSize.QuadPart), '\0');
        LARGE_INTEGER zero{};
        p->Seek(zero, STREAM_SEEK_SET, nullptr);
        ULONG read = 0;
        p->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
        return bytes;
    }

    // The block the events make, as bytes.
    std::string Save(IAudDocument* pDocument, const std::vector<CAudEvent*>& events, HRESULT* phr = nullptr)
    {
        CEventList list;
        list.events = events;
        CAudPersist persist(pDocument, &list);
        IStream* p = MemoryStream();
        CAudioBlockContext block(p, pDocument);
        const HRESULT hr = persist.SaveAudio(&block);
        if (phr)
            *phr = hr;
        else
            EXPECT_EQ(S_OK, hr);
        std::string bytes = Contents(p);
        p->Release();
        return bytes;
    }

    std::string Str(const std::string& text)
    {
        return text.empty() ? Le32(0) : Le32(static_cast<uint32_t>(text.size() + 1)) + text + std::string(1, '\0');
    }

    // Loads a block and makes one event per key 1..n from the loaded data.
    HRESULT Load(CAudPersist& persist, IAudDocument* pDocument, const std::string& bytes)
    {
        IStream* p = MemoryStream(bytes);
        CAudioBlockContext block(p, pDocument);
        const HRESULT hr = persist.LoadAudio(&block);
        p->Release();
        return hr;
    }

    CAudEvent* EventOfKey(DWORD key)
    {
        CAudEvent* pEvent = CAudEvent::Create();
        if (CAudEventImp* pLoaded = LookupLoadedEventData(key))
        {
            EXPECT_EQ(S_OK, pEvent->GetData()->CopyContentFrom(*pLoaded));
        }
        return pEvent;
    }
}

TEST(AudioBlockTest, AProjectWithoutAudioStoresOneZeroWord)
{
    CFakeDocument document;
    EXPECT_EQ(Le32(0), Save(&document, {}));
}

// One event of one segment: the bytes as laid down, the size field 37.
TEST(AudioBlockTest, TheBlockByteForByte)
{
    const std::string folder = Folder();
    CFakeDocument document(Win(folder));
    const std::string wav = IndexWave(folder, "Kick", 100, 1, 2);
    CAudEvent* pEvent = MakeEvent({{wav, 10, 80}});
    const std::string bytes = Save(&document, {pEvent});
    const std::string expected = Le32(1) + "aud1" + Le32(37) + Le32(1) + Le32(1) + Le32(0xFFFFFFFF) + Le32(1) + Le32(1) +
                                 Le32(0) + Le32(10) + Le32(80) + std::string(1, '\0') + "fref" + Le32(1) + Str("Kick.wav") +
                                 Le32(0);
    EXPECT_EQ(expected, bytes);
    EXPECT_TRUE(pEvent->GetSegment(0)->pFile->IsSaved());
    CAudEvent::Delete(pEvent);
}

// Clones are two records; segments on one file share one table entry; a loop writes its part.
TEST(AudioBlockTest, ClonesAreTwoRecordsOnOneFileEntry)
{
    const std::string folder = Folder();
    CFakeDocument document(Win(folder));
    const std::string wav = IndexWave(folder, "loop", 100, 2, 2);
    CAudEvent* pEvent = MakeEvent({{wav, 0, 50}, {wav, 50, 50}});
    pEvent->GetData()->m_lLoop = 1;
    pEvent->GetData()->m_dTicksPerFrame = 0.5;
    CAudEvent* pClone = pEvent->Clone();
    pClone->GetData()->m_lLoop = 0;
    const std::string bytes = Save(&document, {pEvent, pClone, pEvent});
    EXPECT_EQ(2u, Get32(bytes, 12));  // event count
    const size_t fref = bytes.find("fref");
    ASSERT_NE(std::string::npos, fref);
    EXPECT_EQ(1u, Get32(bytes, fref + 4));
    EXPECT_EQ(4u + 4 + (4 + 4 + 4 + 32 + 1 + 24) + (4 + 4 + 4 + 32 + 1), Get32(bytes, 8));

    CAudPersist persist(&document, nullptr);
    ASSERT_EQ(S_OK, Load(persist, &document, bytes));
    CAudEvent* pFirst = EventOfKey(1);
    CAudEvent* pSecond = EventOfKey(2);
    EXPECT_EQ(100, pFirst->GetLength());
    EXPECT_EQ(pFirst->GetSegment(0)->pFile, pSecond->GetSegment(1)->pFile);
    EXPECT_EQ(0, pFirst->GetData()->m_lLoop);  // a loaded loop plays unfitted
    EXPECT_DOUBLE_EQ(0.5, pFirst->GetData()->m_dTicksPerFrame);
    EXPECT_TRUE(pFirst->GetSegment(0)->pFile->IsResident(0, 50));  // its samples are loaded
    for (CAudEvent* p : {pEvent, pClone, pFirst, pSecond})
        CAudEvent::Delete(p);
}

TEST(AudioBlockTest, TagsReadAndRefused)
{
    const std::string folder = Folder();
    CFakeDocument document(Win(folder));
    const std::string wav = IndexWave(folder, "t", 100, 1, 2);
    CAudEvent* pEvent = MakeEvent({{wav, 0, 100}});
    const std::string bytes = Save(&document, {pEvent});
    CAudEvent::Delete(pEvent);
    const struct
    {
        const char* tag;
        HRESULT hr;
    } cases[] = {{"evnt", S_OK}, {"aud2", S_OK}, {"aud3", S_OK}, {"aud4", E_UNEXPECTED}, {"AUD1", E_UNEXPECTED}};
    for (const auto& c : cases)
    {
        std::string tagged = bytes;
        tagged.replace(4, 4, c.tag);
        CAudPersist persist(&document, nullptr);
        EXPECT_EQ(c.hr, Load(persist, &document, tagged)) << c.tag;
        if (FAILED(c.hr))
            EXPECT_EQ(E_AUD_CHUNK_MISSING, GetAudioFileLastError()) << c.tag;
        else
            EXPECT_NE(nullptr, LookupLoadedEventData(1)) << c.tag;
    }
}

// Three files, the middle one missing and skipped: it loads silent, asked once, and the project
// saves again byte for byte.
TEST(AudioBlockTest, AMissingFileSkippedSavesBackUnchanged)
{
    const std::string folder = Folder();
    CFakeDocument document(Win(folder));
    const std::string one = IndexWave(folder, "one", 100, 1, 2);
    const std::string two = IndexWave(folder, "two", 100, 1, 2);
    const std::string three = IndexWave(folder, "three", 100, 1, 2);
    const std::string four = IndexWave(folder, "four", 100, 1, 2);
    CAudEvent* pEvent = MakeEvent({{one, 0, 100}, {two, 0, 100}, {three, 0, 100}, {four, 0, 100}});
    const std::string bytes = Save(&document, {pEvent});
    CAudEvent::Delete(pEvent);
    std::filesystem::remove(two);
    std::filesystem::remove(three);

    CFakeMissingFile handler;
    handler.answer = S_FALSE;
    handler.choice = 2;  // "Skip &All"
    SetMissingFileHandler(&handler);
    CAudPersist persist(&document, nullptr);
    ASSERT_EQ(S_OK, Load(persist, &document, bytes));
    SetMissingFileHandler(nullptr);
    ASSERT_EQ(1u, handler.asked.size());  // the second missing file is not asked about
    EXPECT_EQ(Win(two), handler.asked[0]);
    // The load's first question starts a new batch although the load's first file was there:
    // what the handler remembers of an earlier load is never used for this one.
    EXPECT_TRUE(handler.firsts[0]);
    CAudEvent* pLoaded = EventOfKey(1);
    EXPECT_EQ(400, pLoaded->GetLength());
    EXPECT_EQ(nullptr, pLoaded->GetSegment(1)->pFile->GetFile());
    std::vector<int16_t> frames(400, -1);
    ASSERT_EQ(1, pLoaded->ReadFramesRaw(0, 400, frames.data()));
    EXPECT_EQ(99, frames[99]);
    EXPECT_EQ(0, frames[150]);
    EXPECT_EQ(0, frames[250]);
    EXPECT_EQ(50, frames[350]);
    EXPECT_EQ(bytes, Save(&document, {pLoaded}));
    CAudEvent::Delete(pLoaded);

    // With no handler to ask (a host that installed none), the files load as missing too and
    // their references are saved again.
    ASSERT_EQ(nullptr, GetMissingFileHandler());
    CAudPersist unasked(&document, nullptr);
    ASSERT_EQ(S_OK, Load(unasked, &document, bytes));
    pLoaded = EventOfKey(1);
    ASSERT_NE(nullptr, pLoaded);
    EXPECT_EQ(400, pLoaded->GetLength());
    EXPECT_EQ(nullptr, pLoaded->GetSegment(2)->pFile->GetFile());
    EXPECT_EQ(bytes, Save(&document, {pLoaded}));
    CAudEvent::Delete(pLoaded);
}

// A file that became shorter: the event keeps its length, the end is silent, the load
// succeeds with STG_E_DOCFILECORRUPT as the last error.
TEST(AudioBlockTest, AShortenedFileLoadsWithSilence)
{
    const std::string folder = Folder();
    CFakeDocument document(Win(folder));
    const std::string wav = IndexWave(folder, "cut", 3000, 1, 2);
    CAudEvent* pEvent = MakeEvent({{wav, 0, 3000}});
    const std::string bytes = Save(&document, {pEvent});
    CAudEvent::Delete(pEvent);
    IndexWave(folder, "cut", 2000, 1, 2);

    CAudPersist persist(&document, nullptr);
    ASSERT_EQ(S_OK, Load(persist, &document, bytes));
    EXPECT_EQ(STG_E_DOCFILECORRUPT, GetAudioFileLastError());
    CAudEvent* pLoaded = EventOfKey(1);
    EXPECT_EQ(3000, pLoaded->GetLength());
    std::vector<int16_t> frames(3000, -1);
    ASSERT_EQ(1, pLoaded->ReadFramesRaw(0, 3000, frames.data()));
    EXPECT_EQ(1999, frames[1999]);
    EXPECT_EQ(0, frames[2000]);
    EXPECT_EQ(0, frames[2999]);
    CAudEvent::Delete(pLoaded);
}

// A file whose wave header is damaged since the save: no prompt (the file is there), its open
// is refused and reported as an invalid format with its path, the load succeeds, the entry keeps
// its name and the event its length, the segment plays silence, and the project saves again
// byte for byte.
TEST(AudioBlockTest, ADamagedHeaderLoadsSilentAndSavesBackUnchanged)
{
    const std::string folder = Folder();
    CFakeDocument document(Win(folder));
    struct SCase
    {
        const char* name;
        size_t at;  // of the sox file's 44-byte header
        const char* tag;
    };
    for (const SCase& c : {SCase{"noform", 8, "WAVX"}, SCase{"nofmt", 12, "fmx "}, SCase{"nodata", 36, "datx"},
                           SCase{"notriff", 0, "RIFX"}})
    {
        SCOPED_TRACE(c.name);
        const std::string one = IndexWave(folder, std::string(c.name) + "1", 100, 1, 2);
        const std::string two = IndexWave(folder, c.name, 100, 1, 2);
        CAudEvent* pEvent = MakeEvent({{one, 0, 100}, {two, 0, 100}});
        const std::string bytes = Save(&document, {pEvent});
        CAudEvent::Delete(pEvent);
        {
            std::fstream file(two, std::ios::in | std::ios::out | std::ios::binary);
            file.seekp(static_cast<std::streamoff>(c.at));
            file.write(c.tag, 4);
            ASSERT_TRUE(file.good());
        }

        GetTransport()->ClearErrorList();
        CFakeMissingFile handler;
        SetMissingFileHandler(&handler);
        CAudPersist persist(&document, nullptr);
        ASSERT_EQ(S_OK, Load(persist, &document, bytes));
        SetMissingFileHandler(nullptr);
        EXPECT_TRUE(handler.asked.empty());
        std::vector<CString> errors;
        ASSERT_EQ(S_OK, GetTransport()->GetErrorList(&errors));
        ASSERT_EQ(1u, errors.size());
        EXPECT_EQ(CString(u"File is corrupt:\n") + CString(Win(two).c_str()) + CString(u"\nInvalid audio format."), errors[0]);
        GetTransport()->ClearErrorList();
        CAudEvent* pLoaded = EventOfKey(1);
        EXPECT_EQ(200, pLoaded->GetLength());
        EXPECT_EQ(nullptr, pLoaded->GetSegment(1)->pFile->GetFile());
        std::vector<int16_t> frames(200, -1);
        ASSERT_EQ(1, pLoaded->ReadFramesRaw(0, 200, frames.data()));
        EXPECT_EQ(99, frames[99]);
        EXPECT_EQ(0, frames[100]);
        EXPECT_EQ(0, frames[199]);
        EXPECT_EQ(bytes, Save(&document, {pLoaded}));
        CAudEvent::Delete(pLoaded);
    }
}

// Damaged blocks fail with an error; a name Windows-1252 cannot hold fails the save.
TEST(AudioBlockTest, DamagedBlocksAndUnwritableNamesFail)
{
    const std::string folder = Folder();
    CFakeDocument document(Win(folder));
    const std::string wav = IndexWave(folder, "d", 100, 1, 2);
    CAudEvent* pEvent = MakeEvent({{wav, 0, 100}});
    const std::string bytes = Save(&document, {pEvent});
    CAudEvent::Delete(pEvent);
    const size_t fref = bytes.find("fref");
    std::vector<std::string> damaged;
    std::string longName = bytes;
    Put32(longName, fref + 8, 70000);  // a string count past the limit
    damaged.push_back(longName);
    std::string manySegments = bytes;
    Put32(manySegments, 24, 0x10000000);  // a segment count past the block
    damaged.push_back(manySegments);
    std::string manyFiles = bytes;
    Put32(manyFiles, fref + 4, 0x7FFFFFFF);
    damaged.push_back(manyFiles);
    damaged.push_back(bytes.substr(0, bytes.size() - 6));  // cut inside the file list
    damaged.push_back(bytes.substr(0, 20));
    for (size_t i = 0; i < damaged.size(); ++i)
    {
        CAudPersist persist(&document, nullptr);
        EXPECT_TRUE(FAILED(Load(persist, &document, damaged[i]))) << i;
    }
    // Every cut of the block loads or fails; none crashes or hangs.
    for (size_t n = 0; n < bytes.size(); ++n)
    {
        CAudPersist persist(&document, nullptr);
        Load(persist, &document, bytes.substr(0, n));
    }

    const std::string greek = folder + "/\xce\xb1\xce\xb2.wav";  // a name outside Windows-1252
    std::filesystem::copy_file(wav, greek);
    pEvent = MakeEvent({{greek, 0, 100}});
    HRESULT hr = S_OK;
    Save(&document, {pEvent}, &hr);
    EXPECT_TRUE(FAILED(hr));
    EXPECT_EQ(E_AUD_WRITE_FAILED, GetAudioFileLastError());
    CAudEvent::Delete(pEvent);
}

// The event's chunk holds the key of its record; through the persistence framework the events
// find their data again.
TEST(AudioBlockTest, EventChunksFindTheirDataByKey)
{
    const std::string folder = Folder();
    CFakeDocument document(Win(folder));
    const std::string wav = IndexWave(folder, "k", 100, 1, 2);
    CAudEvent* pEvent = MakeEvent({{wav, 20, 60}});
    CEventList list;
    list.events = {pEvent};
    IStream* p = MemoryStream();
    {
        CAudPersist persist(&document, &list);
        ASSERT_EQ(S_OK, persist.Save(p, TRUE));
        ASSERT_EQ(S_OK, pEvent->Save(p, TRUE));
    }
    CAudEvent::Delete(pEvent);
    LARGE_INTEGER zero{};
    p->Seek(zero, STREAM_SEEK_SET, nullptr);
    CAudPersist persist(&document, nullptr);
    ASSERT_EQ(S_OK, persist.Load(p));
    CAudEvent* pLoaded = CAudEvent::Create();
    ASSERT_EQ(S_OK, pLoaded->Load(p));
    EXPECT_EQ(60, pLoaded->GetLength());
    EXPECT_EQ(20, pLoaded->GetSegment(0)->lOffset);
    p->Release();
    CAudEvent::Delete(pLoaded);
}

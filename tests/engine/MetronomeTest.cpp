/*
 * Checks a CMetronome against a mocked IGroovePlayer and against the bytes it saves. A setter's
 * value is brought into range, kept by the metronome and passed on to the player, so the tests
 * read it back from the getter and also expect it in the mock's call. Save and Load carry the same
 * settings through an archive over a memory stream, which lets the tests compare exact bytes, edit
 * them and load them into another metronome. The player is plugged in by pointer and stays owned
 * by the test, and expectations must be set before the call that meets them.
 */
#include "CMetronome.h"
#include "CPersistArchive.h"
#include "ComStream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using ::testing::_;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::StrictMock;

namespace
{
// The COM plumbing is answered by hand and only the player's own methods are mocked, so reference
// counting and dispatch calls never count as unexpected, even under StrictMock.
class CMockGroovePlayer : public IGroovePlayer
{
public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // The counts are constants and nothing is ever deleted here, which is what allows a player to
    // be a local variable of a test.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, void**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, LONG*) override { return E_NOTIMPL; }
    HRESULT Invoke(LONG, REFIID, LCID, WORD, void*, void*, void*, UINT*) override { return E_NOTIMPL; }
    MOCK_METHOD(HRESULT, AddClipDuplicate, (LPCSTR, INT32, CGrooveClip**, CGrooveClip*, ULONG*), (override));
    MOCK_METHOD(HRESULT, AddClipDuplicateById, (LPCSTR, INT32, CGrooveClip**, ULONG, ULONG*), (override));
    MOCK_METHOD(HRESULT, AddLinkedClip, (LPCSTR, INT32, CGrooveClip**, CGrooveClip*, ULONG*), (override));
    MOCK_METHOD(HRESULT, AttachClip, (ULONG), (override));
    MOCK_METHOD(HRESULT, DetachClip, (ULONG), (override));
    MOCK_METHOD(HRESULT, GetClipManager, (CGrooveClipManager**), (override));
    MOCK_METHOD(HRESULT, SetClipManager, (CGrooveClipManager*), (override));
    MOCK_METHOD(HRESULT, LoadFirstClip, (LPCSTR, LPCSTR, LONG*), (override));
    MOCK_METHOD(HRESULT, LoadOtherClip, (LPCSTR, LPCSTR, LONG*), (override));
    MOCK_METHOD(HRESULT, GetToneDuration, (LONG*), (override));
    MOCK_METHOD(HRESULT, SetToneDuration, (LONG), (override));
    MOCK_METHOD(HRESULT, GetFirstPitch, (INT32*), (override));
    MOCK_METHOD(HRESULT, SetFirstPitch, (INT32), (override));
    MOCK_METHOD(HRESULT, GetFirstVelocity, (INT32*), (override));
    MOCK_METHOD(HRESULT, SetFirstVelocity, (INT32), (override));
    MOCK_METHOD(HRESULT, GetOtherPitch, (INT32*), (override));
    MOCK_METHOD(HRESULT, SetOtherPitch, (INT32), (override));
    MOCK_METHOD(HRESULT, GetOtherVelocity, (INT32*), (override));
    MOCK_METHOD(HRESULT, SetOtherVelocity, (INT32), (override));
    MOCK_METHOD(HRESULT, IsMetronomeSounding, (BOOL*), (override));
    MOCK_METHOD(HRESULT, GetVolume, (float*), (override));
    MOCK_METHOD(HRESULT, SetVolume, (float), (override));
    MOCK_METHOD(HRESULT, GetMetronomeEnabled, (INT32*), (override));
    MOCK_METHOD(HRESULT, SetMetronomeEnabled, (INT32), (override));
    MOCK_METHOD(HRESULT, GetFirstBeatTone, (INT32*), (override));
    MOCK_METHOD(HRESULT, SetFirstBeatTone, (INT32), (override));
    MOCK_METHOD(HRESULT, GetOtherBeatTone, (INT32*), (override));
    MOCK_METHOD(HRESULT, SetOtherBeatTone, (INT32), (override));
    MOCK_METHOD(HRESULT, GetPlayClips, (INT32*), (override));
    MOCK_METHOD(HRESULT, SetPlayClips, (INT32), (override));
    MOCK_METHOD(HRESULT, GetPreviewEnabled, (INT32*), (override));
    MOCK_METHOD(HRESULT, SetPreviewEnabled, (INT32), (override));
    MOCK_METHOD(HRESULT, GetMetronomeRunning, (INT32*), (override));
    MOCK_METHOD(HRESULT, SetMetronomeRunning, (INT32), (override));
    MOCK_METHOD(HRESULT, StartPreview, (ULONG), (override));
    MOCK_METHOD(HRESULT, StopPreview, (ULONG), (override));
    MOCK_METHOD(HRESULT, StopAllPreviews, (), (override));
};

// A metronome whose player is the test's.
class CTestMetronome : public CMetronome
{
public:
    // Stores the bare pointer without AddRef and without telling the player anything, so plugging
    // in a StrictMock makes no call on it.
    void UsePlayer(IGroovePlayer* pPlayer) { m_pPlayer = pPlayer; }
    // The tests declare the player after the metronome, so it is destroyed first. Clearing the
    // pointer here, before the base destructor runs, keeps that destructor from reaching a dead
    // object.
    ~CTestMetronome() override { m_pPlayer = nullptr; }
};

// Saves (or loads) the settings through an archive over a memory stream; the bytes written.
std::string Save(CMetronome& metronome, int version)
{
    IStream* pStream = nullptr;
    // TRUE ties the memory block to the stream: the last Release frees it, so the bytes must be
    // copied out before that.
    EXPECT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &pStream));
    {
        // The inner block ends the archive before the stream is measured, so anything it does on
        // destruction is already in the size and the bytes.
        CPersistArchive archive(pStream, TRUE, FALSE);
        EXPECT_EQ(S_OK, metronome.Persist(version, &archive));
    }
    STATSTG stat{};
    // STATFLAG_NONAME leaves out the stream's name, which the caller would otherwise have to free.
    pStream->Stat(&stat, STATFLAG_NONAME);
    std::string bytes(static_cast<size_t>(stat.cbSize.QuadPart), '\0');
    LARGE_INTEGER zero{};
    // Writing left the position at the end; without the rewind the read would return no bytes.
    pStream->Seek(zero, STREAM_SEEK_SET, nullptr);
    ULONG read = 0;
    pStream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
    pStream->Release();
    return bytes;
}

// Loads settings from the bytes and returns what Persist answered, failures included, so callers
// can test damaged data. When pConsumed is given it receives the stream position after the load,
// that is, how many bytes were taken.
HRESULT Load(CMetronome& metronome, int version, const std::string& bytes, ULONGLONG* pConsumed = nullptr)
{
    IStream* pStream = nullptr;
    EXPECT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &pStream));
    ULONG written = 0;
    pStream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    LARGE_INTEGER zero{};
    pStream->Seek(zero, STREAM_SEEK_SET, nullptr);
    HRESULT hr;
    {
        CPersistArchive archive(pStream, FALSE, FALSE);
        hr = metronome.Persist(version, &archive);
    }
    ULARGE_INTEGER at{};
    // A move of zero from the current position changes nothing and reports where the load stopped.
    pStream->Seek(zero, STREAM_SEEK_CUR, &at);
    if (pConsumed != nullptr)
        *pConsumed = at.QuadPart;
    pStream->Release();
    return hr;
}
} // namespace

TEST(Metronome, SettingsAreClampedAndReachThePlayerOnlyWhenThereIsOne)
{
    CTestMetronome metronome;
    // Without a player nothing is stored and the player operations answer as idle.
    metronome.SetFirstBeatPitch(12);
    metronome.SetVolume(1.5f);
    metronome.SetFirstBeatWaveFile(u"C:\\click.wav");
    // 12 and 1.5 both lie inside the accepted ranges, so finding the defaults 96 and 0.5 shows
    // that the missing player stopped the change, not the clamping.
    EXPECT_EQ(96, metronome.GetFirstBeatPitch());
    EXPECT_FLOAT_EQ(0.5f, metronome.GetVolume());
    EXPECT_TRUE(metronome.GetFirstBeatWaveFile().IsEmpty());
    EXPECT_EQ(0, metronome.GetClickMode());
    // Setting the mode without a player still returns 0, the value of S_OK, whereas the preview
    // calls below fail.
    EXPECT_EQ(0, metronome.SetClickMode(1));
    EXPECT_EQ(E_UNEXPECTED, metronome.AddPreviewClip(3));
    EXPECT_EQ(E_UNEXPECTED, metronome.ResetPlayer());

    // NiceMock lets calls without an expectation pass quietly and return 0, which is S_OK, so each
    // step below states only the call it is about.
    NiceMock<CMockGroovePlayer> player;
    metronome.UsePlayer(&player);
    struct Case
    {
        void (CMetronome::*set)(LONG);
        LONG (CMetronome::*get)() const;
        HRESULT (CMockGroovePlayer::*sent)(INT32);
        LONG value;
        LONG expected;
    };
    // Pitches and velocities are held to 0 to 127: 200 and 128 come down to 127, -1 and -5 go up
    // to 0, and 60 passes unchanged.
    const Case cases[] = {
        {&CMetronome::SetFirstBeatPitch, &CMetronome::GetFirstBeatPitch, &CMockGroovePlayer::SetFirstPitch, 200, 127},
        {&CMetronome::SetFirstBeatPitch, &CMetronome::GetFirstBeatPitch, &CMockGroovePlayer::SetFirstPitch, 60, 60},
        {&CMetronome::SetFirstBeatVelocity, &CMetronome::GetFirstBeatVelocity, &CMockGroovePlayer::SetFirstVelocity, 128, 127},
        {&CMetronome::SetOtherBeatPitch, &CMetronome::GetOtherBeatPitch, &CMockGroovePlayer::SetOtherPitch, -1, 0},
        {&CMetronome::SetOtherBeatVelocity, &CMetronome::GetOtherBeatVelocity, &CMockGroovePlayer::SetOtherVelocity, -5, 0},
    };
    for (const Case& c : cases)
    {
        // The mock's setters are told apart by pointer: expect the one of the case.
        if (c.sent == &CMockGroovePlayer::SetFirstPitch)
            EXPECT_CALL(player, SetFirstPitch(c.expected));
        else if (c.sent == &CMockGroovePlayer::SetFirstVelocity)
            EXPECT_CALL(player, SetFirstVelocity(c.expected));
        else if (c.sent == &CMockGroovePlayer::SetOtherPitch)
            EXPECT_CALL(player, SetOtherPitch(c.expected));
        else
            EXPECT_CALL(player, SetOtherVelocity(c.expected));
        (metronome.*c.set)(c.value);
        // The getter must agree with what the player was sent: both see the clamped value, and the
        // raw one appears only in the failure text.
        EXPECT_EQ(c.expected, (metronome.*c.get)()) << c.value;
        ::testing::Mock::VerifyAndClearExpectations(&player);
    }
    // Durations are held to 1 to 959 ticks: 0 becomes 1, 2000 becomes 959 and 480 stays. Each
    // round verifies and clears its expectation, so a call cannot satisfy a later round.
    for (auto [ticks, expected] : {std::pair<LONG, LONG>{0, 1}, {2000, 959}, {480, 480}})
    {
        EXPECT_CALL(player, SetToneDuration(expected));
        metronome.SetToneDuration(ticks);
        EXPECT_EQ(expected, metronome.GetToneDuration());
        ::testing::Mock::VerifyAndClearExpectations(&player);
    }
    // Volumes are held to 0 to 2. NaN compares false with every bound, so a plain pair of limit
    // checks could let it through; it has to come out as 0.
    for (auto [volume, expected] : {std::pair<float, float>{3.5f, 2.0f}, {-1.0f, 0.0f}, {std::nanf(""), 0.0f}, {0.75f, 0.75f}})
    {
        EXPECT_CALL(player, SetVolume(expected));
        metronome.SetVolume(volume);
        EXPECT_EQ(expected, metronome.GetVolume());
        ::testing::Mock::VerifyAndClearExpectations(&player);
    }
    // A beat that plays its wave file is not a tone: the player's switch is the inverse.
    EXPECT_CALL(player, SetFirstBeatTone(1));
    metronome.SetFirstBeatUseWave(0);
    EXPECT_CALL(player, SetOtherBeatTone(0));
    metronome.SetOtherBeatUseWave(1);
    // The getter keeps the metronome's own sense: it returns the 0 that was set, although the
    // player was told 1.
    EXPECT_EQ(0, metronome.GetFirstBeatUseWave());
    ::testing::Mock::VerifyAndClearExpectations(&player);

    // The click mode is the player's running switch; previews are its preview list.
    EXPECT_CALL(player, SetMetronomeRunning(2)).WillOnce(Return(S_OK));
    EXPECT_EQ(S_OK, metronome.SetClickMode(2));
    // The mode is asked of the player, which hands it back through the out parameter; WillOnce
    // also requires exactly one such query.
    EXPECT_CALL(player, GetMetronomeRunning(_)).WillOnce([](INT32* p) {
        *p = 2;
        return S_OK;
    });
    EXPECT_EQ(2, metronome.GetClickMode());
    EXPECT_CALL(player, StartPreview(7u)).WillOnce(Return(S_FALSE));
    // S_FALSE must come back as it is, which shows that the player's result is passed on and not
    // reduced to success or failure.
    EXPECT_EQ(S_FALSE, metronome.AddPreviewClip(7));
    EXPECT_CALL(player, StopAllPreviews()).WillOnce(Return(S_OK));
    EXPECT_EQ(S_OK, metronome.ResetPlayer());
}

TEST(Metronome, AWavePathReachesThePlayerAsAtMost259BytesAndIsKeptWhole)
{
    CTestMetronome metronome;
    NiceMock<CMockGroovePlayer> player;
    metronome.UsePlayer(&player);
    std::u16string longPath = u"C:\\";
    // The path is 3 + 300 + 5 = 308 characters. The cut at 259 bytes leaves the 3 of the root and
    // 256 letters, so the accented letter and the extension fall away.
    longPath.append(300, u'a');
    longPath += u"\u00e9.wav"; // one byte in the system code page
    std::string sent;
    EXPECT_CALL(player, LoadFirstClip(_, _, _)).WillOnce([&](LPCSTR pszName, LPCSTR pszPath, LONG*) {
        EXPECT_STREQ("First", pszName);
        // The text is copied inside the call, so the later checks do not depend on how long the
        // metronome keeps its converted buffer.
        sent.assign(pszPath);
        return E_FAIL; // a failed load is ignored
    });
    metronome.SetFirstBeatWaveFile(CString(longPath.c_str()));
    EXPECT_EQ(259u, sent.size());
    EXPECT_EQ("C:\\" + std::string(256, 'a'), sent);
    EXPECT_EQ(static_cast<int>(longPath.size()), metronome.GetFirstBeatWaveFile().GetLength());

    const std::u16string shortPath = u"C:\\Clicks\\B\u00e9p.wav";
    EXPECT_CALL(player, LoadOtherClip(_, _, _)).WillOnce([&](LPCSTR pszName, LPCSTR pszPath, LONG*) {
        EXPECT_STREQ("Other", pszName);
        sent.assign(pszPath);
        return S_OK;
    });
    metronome.SetOtherBeatWaveFile(CString(shortPath.c_str()));
    // The accented letter arrives as the single byte E9, not as the two bytes UTF-8 would use.
    EXPECT_EQ("C:\\Clicks\\B\xe9p.wav", sent);

    // The whole path is what is saved.
    CTestMetronome copy;
    // The copy has no player, yet the load stores the path: unlike the setters, loading does not
    // need one.
    ASSERT_EQ(S_OK, Load(copy, 2, Save(metronome, 2)));
    EXPECT_EQ(metronome.GetFirstBeatWaveFile(), copy.GetFirstBeatWaveFile());
}

TEST(Metronome, VersionTwoHoldsTheSettingsAndEveryLoadAppliesThem)
{
    CTestMetronome metronome;
    NiceMock<CMockGroovePlayer> player;
    metronome.UsePlayer(&player);
    metronome.SetVolume(1.25f);
    metronome.SetFirstBeatUseWave(0);
    metronome.SetFirstBeatPitch(81);
    metronome.SetOtherBeatVelocity(64);
    metronome.SetToneDuration(240);
    metronome.SetOtherBeatWaveFile(u"C:\\o.wav");

    const std::string bytes = Save(metronome, 2);
    // volume, seven 32-bit values, then the texts as count and bytes with the terminator.
    ASSERT_EQ(4u + 7 * 4 + 4 + 1 + 4 + 9, bytes.size());
    float volume = 0;
    std::memcpy(&volume, bytes.data(), 4);
    EXPECT_EQ(1.25f, volume);
    // In order: the two wave switches, first pitch and velocity, other pitch and velocity, tone
    // duration. The 1, 100 and 92 were not set above and are defaults.
    const DWORD expected[7] = {0, 1, 81, 100, 92, 64, 240};
    for (int i = 0; i < 7; ++i)
    {
        DWORD v = 0;
        std::memcpy(&v, bytes.data() + 4 + 4 * i, 4);
        EXPECT_EQ(expected[i], v) << i;
    }
    // The texts start at 4 + 7 * 4 = 32. The empty one is count 1 and its terminator, the other
    // count 9 for eight characters and a terminator, 18 bytes together. The explicit length is
    // needed because the literal contains zero bytes.
    EXPECT_EQ(std::string("\x01\0\0\0\0\x09\0\0\0C:\\o.wav\0", 18), bytes.substr(32));
    // Version 1 writes nothing, yet Persist still succeeds, as Save itself checks.
    EXPECT_TRUE(Save(metronome, 1).empty());

    // A load hands every setting to the player, in order, the wave files last.
    CTestMetronome loaded;
    // StrictMock turns any call not listed into a failure, so together with the sequence the list
    // is the complete set of calls a load makes.
    StrictMock<CMockGroovePlayer> target;
    loaded.UsePlayer(&target);
    {
        ::testing::InSequence order;
        EXPECT_CALL(target, SetVolume(1.25f));
        // The saved switches 0 and 1 reach the player inverted, as tones 1 and 0.
        EXPECT_CALL(target, SetFirstBeatTone(1));
        EXPECT_CALL(target, SetOtherBeatTone(0));
        EXPECT_CALL(target, SetFirstPitch(81));
        EXPECT_CALL(target, SetFirstVelocity(100));
        EXPECT_CALL(target, SetOtherPitch(92));
        EXPECT_CALL(target, SetOtherVelocity(64));
        EXPECT_CALL(target, SetToneDuration(240));
        // An empty path is still sent to the player and not skipped.
        EXPECT_CALL(target, LoadFirstClip(_, ::testing::StrEq(""), _));
        EXPECT_CALL(target, LoadOtherClip(_, ::testing::StrEq("C:\\o.wav"), _));
    }
    ASSERT_EQ(S_OK, Load(loaded, 2, bytes));
    ::testing::Mock::VerifyAndClearExpectations(&target);

    // Another version reads nothing and applies the settings there are.
    ULONGLONG consumed = 99;
    // The 240 comes from the load before, which shows that the settings survive a version that
    // reads nothing. The order of the calls is not checked this time.
    EXPECT_CALL(target, SetToneDuration(240));
    EXPECT_CALL(target, SetVolume(_));
    EXPECT_CALL(target, SetFirstBeatTone(_));
    EXPECT_CALL(target, SetOtherBeatTone(_));
    EXPECT_CALL(target, SetFirstPitch(_));
    EXPECT_CALL(target, SetFirstVelocity(_));
    EXPECT_CALL(target, SetOtherPitch(_));
    EXPECT_CALL(target, SetOtherVelocity(_));
    EXPECT_CALL(target, LoadFirstClip(_, _, _));
    EXPECT_CALL(target, LoadOtherClip(_, _, _));
    ASSERT_EQ(S_OK, Load(loaded, 1, bytes, &consumed));
    // The variable started at 99, so the 0 was really written by Load and means the stream was not
    // touched.
    EXPECT_EQ(0u, consumed);
    ::testing::Mock::VerifyAndClearExpectations(&target);

    // A damaged chunk: a short one fails; values out of range are brought into range.
    CTestMetronome damaged;
    // Twenty bytes hold the volume and four of the seven values, so the data ends just before the
    // other beat's pitch.
    EXPECT_NE(S_OK, Load(damaged, 2, bytes.substr(0, 20)));
    std::string wild = bytes;
    const DWORD pitch = 1000;
    // Offset 12 is past the volume and the two switches, at the first beat's pitch; its 1000 must
    // load as 127. The same object is used again, so the failed load must not block this one.
    std::memcpy(wild.data() + 12, &pitch, 4);
    ASSERT_EQ(S_OK, Load(damaged, 2, wild));
    EXPECT_EQ(127, damaged.GetFirstBeatPitch());
}

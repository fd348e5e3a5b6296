/*
 * Runs PCM conversions through the ACM stream calls and compares samples, byte counts and error
 * codes with values worked out by hand. Pcm builds the formats, and ConvertAll pushes a whole byte
 * buffer through one stream with a single reused header, so the sample and resampling tests only
 * look at the 16-bit result. The size and refusal tests call the API directly because they need
 * the header fields and return codes. A stream goes through open, size, prepare, convert,
 * unprepare and close in that order.
 */
#include "MsAcm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    // container is the number of bytes one sample occupies. Left at 0 it is bits rounded up to
    // whole bytes, so 12 bits take 2 and 24 bits take 3.
    WAVEFORMATEX Pcm(WORD channels, DWORD rate, WORD bits, WORD container = 0)
    {
        WAVEFORMATEX wfx{};
        wfx.wFormatTag = WAVE_FORMAT_PCM;
        wfx.nChannels = channels;
        wfx.nSamplesPerSec = rate;
        wfx.wBitsPerSample = bits;
        wfx.nBlockAlign = static_cast<WORD>(channels * (container ? container : (bits + 7) / 8));
        wfx.nAvgBytesPerSec = rate * wfx.nBlockAlign;
        return wfx;
    }

    // Converts the whole source in pieces of pieceFrames through one stream, as an importer
    // does: destination buffers sized by acmStreamSize, START on the first piece, END on the
    // last.
    std::vector<int16_t> ConvertAll(WAVEFORMATEX src, WAVEFORMATEX dst, const std::vector<BYTE>& data, DWORD pieceFrames)
    {
        // EXPECT does not stop the function, so the null start value is what lets a failed open be
        // noticed below before the handle is used.
        HACMSTREAM has = nullptr;
        EXPECT_EQ(MMSYSERR_NOERROR, acmStreamOpen(&has, nullptr, &src, &dst, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME));
        std::vector<int16_t> result;
        if (!has)
            return result;
        // Counting in whole source frames keeps a piece from splitting a frame.
        DWORD pieceBytes = pieceFrames * src.nBlockAlign;
        DWORD dstBytes = 0;
        EXPECT_EQ(MMSYSERR_NOERROR, acmStreamSize(has, pieceBytes, &dstBytes, ACM_STREAMSIZEF_SOURCE));
        std::vector<BYTE> srcBuf(pieceBytes), dstBuf(dstBytes);
        ACMSTREAMHEADER header{};
        header.cbStruct = sizeof(header);
        header.pbSrc = srcBuf.data();
        header.cbSrcLength = pieceBytes;
        header.pbDst = dstBuf.data();
        header.cbDstLength = dstBytes;
        // Prepared once with both buffers at full size. The loop afterwards only lowers
        // cbSrcLength and refills the same memory, so the pointers stay valid until the header is
        // unprepared.
        EXPECT_EQ(MMSYSERR_NOERROR, acmStreamPrepareHeader(has, &header, 0));
        size_t at = 0;
        bool first = true;
        // The body runs at least once, so even empty data sends one call carrying both START and
        // END.
        do
        {
            // The last piece may be short: 48000 frames in pieces of 12288 give three full pieces
            // and one of 11136.
            size_t n = std::min<size_t>(pieceBytes, data.size() - at);
            std::memcpy(srcBuf.data(), data.data() + at, n);
            at += n;
            header.cbSrcLength = static_cast<DWORD>(n);
            // at has already moved past this piece, so END is set on the call that carries the
            // final bytes. Data that fits one piece gets START and END together.
            DWORD flags = ACM_STREAMCONVERTF_BLOCKALIGN | (first ? ACM_STREAMCONVERTF_START : 0) |
                          (at == data.size() ? ACM_STREAMCONVERTF_END : 0);
            first = false;
            EXPECT_EQ(MMSYSERR_NOERROR, acmStreamConvert(has, &header, flags));
            EXPECT_EQ(n, header.cbSrcLengthUsed);  // the destination always held the whole piece
            const auto* samples = reinterpret_cast<const int16_t*>(dstBuf.data());
            // cbDstLengthUsed counts bytes, hence the halving. Bytes beyond it may be left over
            // from an earlier piece and must not be copied.
            result.insert(result.end(), samples, samples + header.cbDstLengthUsed / 2);
        } while (at < data.size());
        EXPECT_EQ(MMSYSERR_NOERROR, acmStreamUnprepareHeader(has, &header, 0));
        EXPECT_EQ(MMSYSERR_NOERROR, acmStreamClose(has, 0));
        return result;
    }
}

TEST(AcmStreamTest, WidensAndNarrowsSamplesAtTheSameRate)
{
    // 8-bit unsigned mono.
    std::vector<BYTE> eight = {0, 1, 127, 128, 129, 255};
    // Each value becomes (v - 128) * 256, so 127 gives -256 and 255 gives 32512. Six frames in
    // pieces of four also cover a short second piece.
    std::vector<int16_t> out = ConvertAll(Pcm(1, 22050, 8), Pcm(1, 22050, 16), eight, 4);
    EXPECT_EQ((std::vector<int16_t>{-32768, -32512, -256, 0, 256, 32512}), out);

    // 24-bit stereo, rounded to nearest and saturated at the top.
    std::vector<BYTE> wide = {0x80, 0x34, 0x12, 0x7F, 0x34, 0x12, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80};
    // Samples are little-endian: 0x123480 is exactly half way and rounds up to 0x1235, while
    // 0x12347F stays at 0x1234. 0x7FFFFF would round to 32768 and is held at 32767.
    out = ConvertAll(Pcm(2, 44100, 24), Pcm(2, 44100, 16), wide, 1);
    EXPECT_EQ((std::vector<int16_t>{0x1235, 0x1234, 32767, -32768}), out);

    // 12-bit samples in 16-bit containers, and 32-bit samples.
    std::vector<BYTE> twelve = {0x10, 0x80, 0xF0, 0x7F};
    // The 12 bits sit at the top of the container, so 0x8010 and 0x7FF0 come out unchanged as
    // -32752 and 32752.
    out = ConvertAll(Pcm(1, 8000, 12, 2), Pcm(1, 8000, 16), twelve, 8);
    EXPECT_EQ((std::vector<int16_t>{-32752, 32752}), out);
    std::vector<BYTE> thirtyTwo = {0x00, 0x80, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF};
    // The two inputs are -32768 and -32769, which divided by 65536 lie on either side of the
    // rounding limit.
    out = ConvertAll(Pcm(1, 8000, 32), Pcm(1, 8000, 16), thirtyTwo, 8);
    EXPECT_EQ((std::vector<int16_t>{0, -1}), out);  // -0.5 rounds up, just below it down
}

TEST(AcmStreamTest, ResamplesToExactlyTheRateRatioOfFramesWithTheSignalKept)
{
    struct Case
    {
        DWORD from, to, frames, piece;
    };
    // The cases cover both directions, with pieces that divide the input unevenly, hold it whole,
    // or carry a single frame, so state kept between calls matters.
    for (const Case& c : {Case{48000, 44100, 48000, 12288}, Case{22050, 44100, 10001, 1000}, Case{11025, 8000, 777, 777},
                          Case{44100, 48000, 3, 1}})
    {
        // A 1 kHz stereo sine at 16 bits, right channel inverted.
        std::vector<BYTE> data(c.frames * 4);
        for (DWORD f = 0; f < c.frames; ++f)
        {
            auto v = static_cast<int16_t>(std::lround(16000.0 * std::sin(2 * M_PI * 1000.0 * f / c.from)));
            auto w = static_cast<int16_t>(-v);
            std::memcpy(&data[f * 4], &v, 2);
            std::memcpy(&data[f * 4 + 2], &w, 2);
        }
        std::vector<int16_t> out = ConvertAll(Pcm(2, c.from, 16), Pcm(2, c.to, 16), data, c.piece);
        // Rounds frames * to / from up: 777 frames from 11025 to 8000 Hz are 563.8, so 564, and 3
        // frames from 44100 to 48000 Hz give 4. The product is widened first because a DWORD would
        // wrap past 2^32.
        size_t expected = (static_cast<size_t>(c.frames) * c.to + c.from - 1) / c.from;
        ASSERT_EQ(expected * 2, out.size()) << c.from << " -> " << c.to;
        // The last output frame is not compared, and the three-frame case is checked for length
        // only. Writing f + 1 on the left avoids an unsigned wrap when out is empty.
        for (size_t f = 0; f + 1 < out.size() / 2 && c.frames > 100; ++f)
        {
            double want = 16000.0 * std::sin(2 * M_PI * 1000.0 * f / c.to);
            // The tolerance is 1280. At 44100 Hz the sine moves by about 2280 per frame near a
            // zero crossing, so a delay of one whole frame would fail here.
            ASSERT_NEAR(want, out[f * 2], 16000.0 * 0.08) << c.from << " -> " << c.to << " frame " << f;
            // The channels are rounded separately, so they may differ by one step.
            ASSERT_NEAR(-out[f * 2], out[f * 2 + 1], 1);
        }
    }
}

TEST(AcmStreamTest, SizesAreConsistentBothWays)
{
    WAVEFORMATEX src = Pcm(2, 48000, 24);
    WAVEFORMATEX dst = Pcm(2, 44100, 16);
    HACMSTREAM has = nullptr;
    ASSERT_EQ(MMSYSERR_NOERROR, acmStreamOpen(&has, nullptr, &src, &dst, nullptr, 0, 0, 0));
    DWORD dstBytes = 0, srcBytes = 0, again = 0;
    // 0xC000 bytes are 8192 source frames of 6 bytes, about 7526.4 frames at the lower rate. The
    // answer still has to be whole 4-byte frames.
    ASSERT_EQ(MMSYSERR_NOERROR, acmStreamSize(has, 0xC000, &dstBytes, ACM_STREAMSIZEF_SOURCE));
    EXPECT_EQ(0u, dstBytes % 4);
    ASSERT_EQ(MMSYSERR_NOERROR, acmStreamSize(has, dstBytes, &srcBytes, ACM_STREAMSIZEF_DESTINATION));
    EXPECT_EQ(0u, srcBytes % 6);
    // Asking again with the returned source size must not need more room than the destination it
    // was derived from.
    ASSERT_EQ(MMSYSERR_NOERROR, acmStreamSize(has, srcBytes, &again, ACM_STREAMSIZEF_SOURCE));
    EXPECT_LE(again, dstBytes);
    // Five bytes are less than one 6-byte source frame.
    EXPECT_EQ(static_cast<MMRESULT>(ACMERR_NOTPOSSIBLE), acmStreamSize(has, 5, &again, ACM_STREAMSIZEF_SOURCE));

    // A header must be prepared.
    std::vector<BYTE> a(60), b(20);
    // The buffers hold ten source frames and five destination frames, so the destination runs out
    // first.
    ACMSTREAMHEADER header{};
    header.cbStruct = sizeof(header);
    header.pbSrc = a.data();
    header.cbSrcLength = 60;
    header.pbDst = b.data();
    header.cbDstLength = 20;
    EXPECT_EQ(static_cast<MMRESULT>(ACMERR_UNPREPARED), acmStreamConvert(has, &header, ACM_STREAMCONVERTF_START));

    // A destination too small takes only the source frames whose output fits.
    ASSERT_EQ(MMSYSERR_NOERROR, acmStreamPrepareHeader(has, &header, 0));
    ASSERT_EQ(MMSYSERR_NOERROR, acmStreamConvert(has, &header, ACM_STREAMCONVERTF_START));
    EXPECT_EQ(20u, header.cbDstLengthUsed);
    // Output frame 4 lies at source position 4 * 48000 / 44100 = 4.35, between source frames 4 and
    // 5, so six frames of 6 bytes are taken. The other 24 bytes stay with the caller.
    EXPECT_EQ(36u, header.cbSrcLengthUsed);  // six frames release five
    EXPECT_TRUE(header.fdwStatus & ACMSTREAMHEADER_STATUSF_DONE);
    acmStreamUnprepareHeader(has, &header, 0);
    EXPECT_EQ(MMSYSERR_NOERROR, acmStreamClose(has, 0));
}

TEST(AcmStreamTest, RefusesWhatItCannotConvert)
{
    WAVEFORMATEX pcm16 = Pcm(2, 44100, 16);
    WAVEFORMATEX floatSrc = Pcm(2, 44100, 32);
    floatSrc.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    // Both sides of the six-channel open use this same format, so the refusal comes from the
    // channel count and not from a mismatch.
    WAVEFORMATEX six = Pcm(6, 44100, 16);
    WAVEFORMATEX mono16 = Pcm(1, 44100, 16);
    WAVEFORMATEX to24 = Pcm(2, 44100, 24);
    WAVEFORMATEX badAlign = Pcm(2, 44100, 16);
    // Two channels of 2 bytes need 4, so this value contradicts the other fields.
    badAlign.nBlockAlign = 3;
    // A non-null start value makes the check after the failed open prove that the handle was
    // cleared.
    HACMSTREAM has = reinterpret_cast<HACMSTREAM>(1);
    EXPECT_EQ(static_cast<MMRESULT>(ACMERR_NOTPOSSIBLE), acmStreamOpen(&has, nullptr, &floatSrc, &pcm16, nullptr, 0, 0, 0));
    EXPECT_EQ(nullptr, has);
    EXPECT_EQ(static_cast<MMRESULT>(ACMERR_NOTPOSSIBLE), acmStreamOpen(&has, nullptr, &six, &six, nullptr, 0, 0, 0));
    EXPECT_EQ(static_cast<MMRESULT>(ACMERR_NOTPOSSIBLE), acmStreamOpen(&has, nullptr, &pcm16, &mono16, nullptr, 0, 0, 0));
    EXPECT_EQ(static_cast<MMRESULT>(ACMERR_NOTPOSSIBLE), acmStreamOpen(&has, nullptr, &pcm16, &to24, nullptr, 0, 0, 0));
    EXPECT_EQ(static_cast<MMRESULT>(ACMERR_NOTPOSSIBLE), acmStreamOpen(&has, nullptr, &badAlign, &pcm16, nullptr, 0, 0, 0));
    // A query only asks whether the pair can be converted, so no handle pointer is needed and
    // there is nothing to close.
    EXPECT_EQ(MMSYSERR_NOERROR,
              acmStreamOpen(nullptr, nullptr, &pcm16, &pcm16, nullptr, 0, 0, ACM_STREAMOPENF_QUERY));
    EXPECT_EQ(static_cast<MMRESULT>(MMSYSERR_NOTSUPPORTED),
              acmStreamOpen(&has, nullptr, &pcm16, &pcm16, nullptr, 0, 0, ACM_STREAMOPENF_ASYNC));
}

#pragma once

// The Audio Compression Manager's stream calls (acmStream*), with the one converter this
// system has: integer PCM of 8 to 32 bits per sample (8-bit unsigned, wider signed; a width
// that is not a whole number of bytes, such as 12, sits left-justified in its container),
// mono or stereo, at any rate, to 16-bit PCM with the same channels at a target rate.
// Samples are rounded to 16 bits (to nearest, saturated); rates are converted by linear
// interpolation between neighbouring source frames.
//
// A stream converts a whole file in pieces: the first piece flagged START, the last END.
// Converting N source frames from rate S to rate D yields exactly ceil(N x D / S)
// destination frames over the whole stream; a piece may hold back up to one frame until the
// next piece (or END) arrives. acmStreamSize answers sizes that are always large enough for
// a piece, so a destination sized by it takes the whole source piece.
// Threads: [any]; one stream is used by one thread at a time. No driver, no callback: every
// conversion is synchronous.

#include "WinTypes.h"
#include "MMResult.h"
#include "MmReg.h"

struct ACM_STREAM;
typedef ACM_STREAM* HACMSTREAM;
typedef HACMSTREAM* LPHACMSTREAM;
struct ACM_DRIVER;
typedef ACM_DRIVER* HACMDRIVER;
struct WAVEFILTER;
typedef WAVEFILTER* LPWAVEFILTER;

#define ACMERR_BASE 512
#define ACMERR_NOTPOSSIBLE (ACMERR_BASE + 0)
#define ACMERR_BUSY (ACMERR_BASE + 1)
#define ACMERR_UNPREPARED (ACMERR_BASE + 2)
#define ACMERR_CANCELED (ACMERR_BASE + 3)

// acmStreamOpen flags. QUERY only checks that the conversion is possible; ASYNC is refused
// (MMSYSERR_NOTSUPPORTED); NONREALTIME is accepted.
#define ACM_STREAMOPENF_QUERY 0x00000001
#define ACM_STREAMOPENF_ASYNC 0x00000002
#define ACM_STREAMOPENF_NONREALTIME 0x00000004

// acmStreamSize: cbInput is a source length (SOURCE) or a destination length (DESTINATION).
#define ACM_STREAMSIZEF_SOURCE 0x00000000
#define ACM_STREAMSIZEF_DESTINATION 0x00000001

// acmStreamConvert flags.
#define ACM_STREAMCONVERTF_BLOCKALIGN 0x00000004
#define ACM_STREAMCONVERTF_START 0x00000010
#define ACM_STREAMCONVERTF_END 0x00000020

#define ACMSTREAMHEADER_STATUSF_DONE 0x00010000
#define ACMSTREAMHEADER_STATUSF_PREPARED 0x00020000
#define ACMSTREAMHEADER_STATUSF_INQUEUE 0x00100000

struct ACMSTREAMHEADER
{
    DWORD cbStruct;
    DWORD fdwStatus;
    DWORD_PTR dwUser;
    LPBYTE pbSrc;
    DWORD cbSrcLength;
    DWORD cbSrcLengthUsed;
    DWORD_PTR dwSrcUser;
    LPBYTE pbDst;
    DWORD cbDstLength;
    DWORD cbDstLengthUsed;
    DWORD_PTR dwDstUser;
    DWORD dwReservedDriver[15];
};
typedef ACMSTREAMHEADER* LPACMSTREAMHEADER;

// [any] never blocks. had, pwfltr, dwCallback and dwInstance must be null / 0.
// ACMERR_NOTPOSSIBLE when the converter does not take the pair of formats.
MMRESULT acmStreamOpen(LPHACMSTREAM phas, HACMDRIVER had, LPWAVEFORMATEX pwfxSrc, LPWAVEFORMATEX pwfxDst,
                       LPWAVEFILTER pwfltr, DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen);
// [any] never blocks.
MMRESULT acmStreamClose(HACMSTREAM has, DWORD fdwClose);
// [any] never blocks. SOURCE: the largest destination length cbInput bytes of source can give
// in one piece. DESTINATION: the source length whose destination fits cbInput bytes. Lengths
// are whole blocks; ACMERR_NOTPOSSIBLE when the answer is 0 or does not fit 32 bits.
MMRESULT acmStreamSize(HACMSTREAM has, DWORD cbInput, LPDWORD pdwOutputBytes, DWORD fdwSize);
// [any] never blocks. Marks the header prepared (the buffers must be given).
MMRESULT acmStreamPrepareHeader(HACMSTREAM has, LPACMSTREAMHEADER pash, DWORD fdwPrepare);
MMRESULT acmStreamUnprepareHeader(HACMSTREAM has, LPACMSTREAMHEADER pash, DWORD fdwUnprepare);
// [any] never blocks. Converts the whole blocks of the source into the destination, as far as
// the destination holds them; cbSrcLengthUsed and cbDstLengthUsed say how far it went, and
// the status gets ACMSTREAMHEADER_STATUSF_DONE. ACMERR_UNPREPARED for a header not prepared.
MMRESULT acmStreamConvert(HACMSTREAM has, LPACMSTREAMHEADER pash, DWORD fdwConvert);

#!/usr/bin/env python3
# Writes the wave import's seeds into wave/: names starting with "valid" must be read, every
# other seed must be refused.
import math
import os
import struct

os.chdir(os.path.join(os.path.dirname(os.path.abspath(__file__)), "wave"))


def chunk(cid, body):
    return cid + struct.pack("<I", len(body)) + body + (b"\0" if len(body) & 1 else b"")


def fmt(tag=1, channels=1, rate=8000, bits=16, bytes_per_second=None, align=None):
    align = channels * bits // 8 if align is None else align
    bps = rate * align if bytes_per_second is None else bytes_per_second
    return chunk(b"fmt ", struct.pack("<HHIIHH", tag, channels, rate, bps, align, bits))


def samples(frames, channels=1):
    return b"".join(struct.pack("<h", int(12000 * math.sin(i / 4.0))) for i in range(frames * channels))


def wave(*chunks):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def acid(flags=0, note=60, beats=2, tempo=120.0):
    return chunk(b"acid", struct.pack("<IHHfIHHf", flags, note, 0x8000, 0.0, beats, 4, 4, tempo))


def strc(exponent, starts):
    body = struct.pack("<7I", 28, len(starts), 65, 5, 1, 0, exponent & 0xFFFFFFFF)
    for s in starts:
        body += struct.pack("<IIqqII", 2, 0x014CB424, s, s, 0, 47)
    return chunk(b"strc", body)


def write(name, data):
    with open(name, "wb") as f:
        f.write(data)


data = chunk(b"data", samples(64))
write("valid-plain.wav", wave(fmt(), data))
write("valid-acid-slices.wav", wave(fmt(), data, acid(beats=4), strc(0, [16, 32, 48])))
write("valid-acid-automatic.wav", wave(fmt(), data, acid(flags=2 | 4, beats=2)))
write("valid-one-shot-info.wav",
      wave(fmt(), data, chunk(b"LIST", b"INFO" + chunk(b"INAM", b"Loop\0") + chunk(b"ICMT", b"x\0")), acid(flags=1)))
write("valid-float-stereo.wav",
      wave(fmt(tag=3, channels=2, rate=44100, bits=32), chunk(b"data", struct.pack("<64f", *[0.25] * 64))))
# A slice header whose exponent is 0x80000000 and no slice of its own.
write("slice-exponent-min.wav", wave(fmt(), data, acid(beats=4), strc(-0x80000000, [])))
# One byte per second over 2.2 MB: more milliseconds than the length counts.
write("milliseconds-overflow.wav", wave(fmt(bytes_per_second=1), chunk(b"data", bytes(2200000))))
# Rates no recording has: converting them to the engine's rate needs a filter of minutes.
write("rate-huge.wav", wave(fmt(rate=400000000), data))
write("rate-tiny.wav", wave(fmt(rate=1), data))
write("not-riff.wav", b"RIFX" + wave(fmt(), data)[4:])
write("no-data.wav", wave(fmt(), acid()))
write("no-channels.wav", wave(fmt(channels=0, align=2), data))
write("truncated-header.wav", wave(fmt(), data)[:30])

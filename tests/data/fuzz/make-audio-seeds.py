#!/usr/bin/env python3
# Writes the audio file layer's seeds into audio/: names starting with "valid" must be read and
# imported into a 44.1 kHz 16-bit project, every other seed must be refused by the import.
import math
import os
import struct

os.chdir(os.path.join(os.path.dirname(os.path.abspath(__file__)), "audio"))


def chunk(cid, body):
    return cid + struct.pack("<I", len(body)) + body + (b"\0" if len(body) & 1 else b"")


def fmt(tag=1, channels=1, rate=44100, bits=16, align=None):
    align = channels * ((bits + 7) // 8) if align is None else align
    return chunk(b"fmt ", struct.pack("<HHIIHH", tag, channels, rate, rate * align & 0xFFFFFFFF, align, bits))


def samples(frames, channels=1, width=2):
    out = b""
    for i in range(frames * channels):
        v = int(0.4 * math.sin(i / 5.0) * (1 << (8 * width - 1)))
        if width == 1:
            out += struct.pack("<B", (v + 128) & 0xFF)
        else:
            out += (v & ((1 << (8 * width)) - 1)).to_bytes(width, "little")
    return out


def wave(*chunks):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def acid(flags=0, beats=4):
    return chunk(b"acid", struct.pack("<IHHfIHHf", flags, 60, 0x8000, 0.0, beats, 4, 4, 120.0))


def strc(starts):
    body = struct.pack("<7I", 28, len(starts), 65, 5, 1, 0, 0)
    for s in starts:
        body += struct.pack("<IIqqII", 2, 0x014CB424, s, s, 0, 47)
    return chunk(b"strc", body)


def bext(description):
    return chunk(b"bext", description.ljust(602, b"\0") + bytes(256))


def write(name, data):
    with open(name, "wb") as f:
        f.write(data)


mono = chunk(b"data", samples(300))
write("valid-mono16.wav", wave(fmt(), mono))
write("valid-stereo16-48k.wav", wave(fmt(channels=2, rate=48000), chunk(b"data", samples(300, 2))))
write("valid-mono8-22k.wav", wave(fmt(rate=22050, bits=8), chunk(b"data", samples(300, 1, 1))))
write("valid-stereo24.wav", wave(fmt(channels=2, bits=24), chunk(b"data", samples(300, 2, 3))))
write("valid-loop-bext.wav", wave(bext(b"Drum loop"), fmt(), mono, acid(beats=4), strc([64, 128, 192])))
# The 1 Hz header of a few bytes that imported for minutes into gigabytes, and rates just past
# the 1024-fold limit either way.
write("rate-1hz.wav", wave(fmt(rate=1), mono))
write("rate-43hz.wav", wave(fmt(rate=43), mono))
write("rate-past-1024-fold.wav", wave(fmt(rate=44100 * 1024 + 1), mono))
write("float.wav", wave(fmt(tag=3, bits=32), chunk(b"data", struct.pack("<64f", *[0.25] * 64))))
write("no-channels.wav", wave(fmt(channels=0, align=2), mono))
write("data-before-fmt.wav", wave(mono, fmt()))
write("no-data.wav", wave(fmt()))
write("not-riff.wav", b"RIFX" + wave(fmt(), mono)[4:])
write("truncated-header.wav", wave(fmt(), mono)[:30])

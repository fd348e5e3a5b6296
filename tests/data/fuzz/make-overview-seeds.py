#!/usr/bin/env python3
# Writes the overview files' seeds into overview/: each is one byte that picks the source (0: mono
# 16-bit, 1: mono 24-bit, 2: stereo 16-bit, 3: mono 8-bit, each of 50,000 frames), then the
# ".WOV" file. Names starting with "valid" must be used as the source's overview; every other
# seed must be refused (and the overview built again).
import math
import os
import struct

os.chdir(os.path.join(os.path.dirname(os.path.abspath(__file__)), "overview"))

PAGE = 4096
PAIRS = 50000 // 128


def overview(channels, bits, frames=2 * PAIRS, data_bytes=None, tag=1):
    """A created wave file as the program writes it: the header fills one page, its data chunk's
    header at the page's end; then the pairs (minimum frame, maximum frame)."""
    align = channels * bits // 8
    fmt = struct.pack("<HHIIHHH", tag, channels, 44100, 44100 * align, align, bits, 0)
    head = b"WAVE" + b"fmt " + struct.pack("<I", 18) + fmt
    pad = PAGE - 8 - (8 + len(head)) - 8
    head += b"PAD " + struct.pack("<I", pad) + bytes(pad)
    size = frames * align if data_bytes is None else data_bytes
    data = b""
    for i in range(frames // 2):
        level = math.sin(i / 9.0)
        for sign in (-1, 1):
            for _ in range(channels):
                v = int(sign * abs(level) * ((1 << (bits - 1)) - 1))
                data += (v & ((1 << bits) - 1)).to_bytes(bits // 8, "little")
    data = data[:size]
    body = head + b"data" + struct.pack("<I", size) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def write(name, selector, data):
    with open(name, "wb") as f:
        f.write(bytes([selector]) + data)


write("valid-mono16.wov", 0, overview(1, 16))
write("valid-mono24.wov", 1, overview(1, 32))
write("valid-stereo16.wov", 2, overview(2, 16))
write("valid-mono8.wov", 3, overview(1, 32))
# Another source's format, another length, a float overview, the data cut short, no wave.
write("other-format.wov", 0, overview(1, 32))
write("other-channels.wov", 2, overview(1, 16))
write("other-length.wov", 0, overview(1, 16, frames=2 * PAIRS - 2))
write("float.wov", 1, overview(1, 32, tag=3))
write("cut-short.wov", 2, overview(2, 16)[:PAGE + 100])
write("not-riff.wov", 0, b"RIFX" + overview(1, 16)[4:])
write("empty.wov", 1, b"")

#!/usr/bin/env python3
# Writes the MIDI file reader's seeds into smf/: names starting with "valid" must be read,
# every other seed must be refused.
import os
import struct

os.chdir(os.path.join(os.path.dirname(os.path.abspath(__file__)), "smf"))


def vl(v):
    b = [v & 0x7F]
    v >>= 7
    while v:
        b.insert(0, (v & 0x7F) | 0x80)
        v >>= 7
    return bytes(b)


def trk(ev, end=True):
    body = ev + (b"\x00\xff\x2f\x00" if end else b"")
    return b"MTrk" + struct.pack(">I", len(body)) + body


def hdr(fmt, n, div, length=6):
    return b"MThd" + struct.pack(">IHHH", length, fmt, n, div)


def meta(d, t, data):
    return vl(d) + bytes([0xFF, t]) + vl(len(data)) + data


notes = b"".join([
    vl(0) + bytes([0x90, 60, 100]), vl(48) + bytes([62, 90]), vl(48) + bytes([0x80, 60, 0]), vl(0) + bytes([62, 0]),
    vl(0) + bytes([0xB0, 101, 0]), vl(0) + bytes([100, 0]), vl(0) + bytes([6, 2]), vl(10) + bytes([38, 64]),
    vl(0) + bytes([0xB0, 0, 5]), vl(0) + bytes([32, 3]), vl(0) + bytes([0xC0, 10]), vl(0) + bytes([0xE0, 0, 0x40]),
    vl(0) + bytes([0xF0, 2, 1, 0xF7])])
cond = (meta(0, 3, b"Song") + meta(0, 0x51, b"\x07\xa1\x20") + meta(0, 0x58, bytes([7, 3, 24, 8]))
        + meta(0, 0x59, b"\xfe\x00") + meta(96, 6, b"Chorus"))
seq = meta(0, 0x7F, bytes([0, 1, 0x21, 0x10, 3, 0, 8, 1, 2]))
f1 = hdr(1, 2, 96) + trk(cond) + trk(meta(0, 3, b"Lead") + notes)
f0 = hdr(0, 1, 480) + trk(seq + notes)
seeds = {
    "valid-format1.mid": f1,
    "valid-format0.mid": f0,
    "valid-prefix.mid": b"\0" * 128 + f0,
    "division-zero.mid": hdr(0, 1, 0) + trk(notes),
    "smpte.mid": hdr(0, 1, 0xE728) + trk(notes),
    "truncated.mid": f1[: len(f1) // 2],
    "huge-meta.mid": hdr(0, 1, 96) + trk(notes + b"\x00\xff\x01\x8f\xff\xff\x7f"),
    "huge-chunk.mid": hdr(0, 1, 96) + b"MTrk\x7f\xff\xff\xff" + notes,
    "format2.mid": hdr(2, 1, 96) + trk(notes),
}
for name, data in seeds.items():
    with open(name, "wb") as f:
        f.write(data)

#!/usr/bin/env python3
"""Writes the groove file fixtures of this folder (run by hand: python3 make_fixtures.py).

README.md beside it notes what each file holds and reads to."""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
SIGNATURE = b"Quillane Groove\x1a"


def short_record(length, beat, name, gaps):
    """A 74-byte short record: length and beat value bytes, 8 UTF-16 characters padded with
    spaces, 56 gap bytes at 192 ticks per quarter."""
    assert len(name) <= 8 and len(gaps) <= 56
    text = name.ljust(8).encode("utf-16-le")
    return bytes([length, beat]) + text + bytes(gaps) + bytes(56 - len(gaps))


def header(version=1, extra=b""):
    return SIGNATURE + struct.pack("<HH", version, len(extra)) + extra


def ext_record(name, tpq, length, beat, flags, points, settings=None, description=b""):
    """One extended record. points: (stored gap, duration, velocity) as the flags lay them out;
    a stored grid-relative gap is signed."""
    out = struct.pack("<H", len(name)) + name
    out += struct.pack("<HHHHH", tpq, length, beat, flags & 0xFFFF, len(points))
    if flags & 0x8000:
        out += struct.pack("<6H", *settings)
    for gap, duration, velocity in points:
        if flags & 0x0001:
            out += struct.pack("<h" if flags & 0x0008 else "<H", gap)
        else:
            out += struct.pack("<b" if flags & 0x0008 else "<B", gap)
        if flags & 0x0020:
            out += struct.pack("<H", duration)
        elif flags & 0x0010:
            out += struct.pack("<B", duration)
        if flags & 0x0100:
            out += struct.pack("<B", velocity)
    return out + struct.pack("<H", len(description)) + description


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


# Short format.
SIXTEENTHS = [0] + [48] * 16                       # 4/4, points every 48 ticks
SWING = [0, 119, 73, 119, 73]                      # 2 beats, off-beats at 62%
WALTZ = [0, 200, 192, 184]                         # 3/4, second beat late, third early
SAMBA = [0, 40, 56, 54, 42, 40, 56, 54, 42]        # 2 beats of uneven sixteenths
write("short_grooves.grv",
      short_record(4, 4, "Straight", SIXTEENTHS) + short_record(2, 4, "Swing 62", SWING) +
      short_record(3, 4, "Waltz", WALTZ))
write("Latin/Samba.grv", short_record(2, 4, "Samba", SAMBA))
# The second record's gaps add up to one tick less than its length: it ends the file, and the
# third is never read.
write("short_tick_short.grv",
      short_record(4, 4, "Straight", SIXTEENTHS) + short_record(4, 4, "Short", [0] + [48] * 15 + [47]) +
      short_record(3, 4, "Waltz", WALTZ))
write("empty.grv", b"")
write("one_byte.grv", b"\x04")
write("short_73_bytes.grv", short_record(4, 4, "Straight", SIXTEENTHS)[:73])

# Extended format, version 1, three records as other writers lay them out (480 ticks per
# quarter): 8-bit grid-relative gaps with negative values, 8-bit durations, velocities and the
# settings; 16-bit plain gaps, 16-bit durations and velocity offsets; 16-bit grid-relative gaps
# with negative values and a description.
write("ext_v1_mixed.grv",
      header() +
      ext_record(b"Push", 480, 2, 16, 0x4000 | 0x8000 | 0x0100 | 0x0010 | 0x0008,
                 [(0, 60, 0), (-10, 100, 100), (-110, 0, 80)], settings=(120, 80, 2, 90, 50, 40),
                 description=b"Eighth push") +
      ext_record(b"Wide offsets", 480, 4, 4, 0x4000 | 0x0800 | 0x0100 | 0x0020 | 0x0010 | 0x0001,
                 [(0, 700, 0), (960, 300, 246), (960, 0, 10)]) +
      ext_record(b"Late two", 480, 4, 8, 0x4000 | 0x0008 | 0x0001,
                 [(0, 0, 0), (10, 0, 0), (-250, 0, 0), (-480, 0, 0), (-720, 0, 0)],
                 description=b"Second eighth late, third early"))

# Version 2 with 4 more header bytes, which the reader skips.
write("ext_v2.grv", header(2, b"\x01\x02\x03\x04") +
      ext_record(b"Newer", 960, 1, 4, 0xC000, [(0, 0, 0), (240, 0, 0), (240, 0, 0), (240, 0, 0), (240, 0, 0)],
                 settings=(240, 100, 0, 100, 100, 100)))

# A 2-bar "played" groove at 960 ticks per quarter: 32 uneven points with durations and
# velocities, laid out as this program's writer lays it (plain 16-bit gaps: its grid-relative
# values turn negative; 8-bit durations; velocities; the settings).
PLAYED_POINTS = [12]
for k in range(31):
    PLAYED_POINTS.append(PLAYED_POINTS[-1] + 240 + (17 if k % 3 == 0 else -9 if k % 3 == 1 else 3) + (k % 5))
gaps = [PLAYED_POINTS[0]] + [b - a for a, b in zip(PLAYED_POINTS, PLAYED_POINTS[1:])] + [7680 - PLAYED_POINTS[-1]]
durations = [150 + (k * 37) % 90 for k in range(32)] + [0]
velocities = [0] + [70 + (k * 23) % 50 for k in range(32)]
assert sum(gaps) == 7680 and all(0 < g < 65536 for g in gaps[1:])
write("played_2bar.grv", header() +
      ext_record(b"Played 2 bars", 960, 8, 4, 0xC000 | 0x0001 | 0x0010 | 0x0100,
                 list(zip(gaps, durations, velocities)), settings=(240, 100, 0, 100, 100, 100),
                 description=b"Two bars played in"))

# Straight sixteenths at 192 ticks per quarter as this program writes them in the extended format:
# plain 8-bit gaps (flags 0xC000) and the new groove's settings.
write("ext_sixteenths.grv", header() +
      ext_record(b"Straight", 192, 4, 4, 0xC000, [(g, 0, 0) for g in SIXTEENTHS],
                 settings=(192, 100, 0, 100, 100, 100)))

#!/usr/bin/env python3
"""Checks a render of the reference project against what the project holds.

check_level.py WAV FRAMES TABLE MATERIAL LOOPS SYNTHS [--routing R] [--tolerance-db DB]
               [--synth-db S] [--against OTHER.wav [--against-db D] [--min-correlation C]]

The render must be a 16-bit stereo WAV of exactly FRAMES frames with no sample at full scale,
and each channel's RMS level must lie within DB (default 3) of the level the project's content
gives. Its dry mix: the first LOOPS loop rows and SYNTHS synth rows of TABLE (as the render
bench selects them), each loop from MATERIAL once per bar and each synth's sixteenths as unit
sines of their keys, at the rows' left and right gains (every bar is the same, so one bar of
the mix gives its level). --synth-db S takes each note at S dB from a unit sine (default 0), for a
synth voice other than the test sine whose own level was measured once. The routing R adds what the aux buses' phasers (wet and dry at unity:
the dry signal plus an all-pass copy of it at the same level) make of it, on average over the
copy's phase:
  dry              no effect: the dry mix (0 dB);
  send-only        each track only through its bus (100% send, direct path off, as LMMS routes
                   the reference): |1 + e^jp|^2 averages 2, +3.01 dB;
  direct-and-send  each track to the main bus and through its bus (Morvane's reference build):
                   |2 + e^jp|^2 averages 5, +6.99 dB.
A render that lost tracks, played silence or dither only, or overdrove the mix does not stay
within a few decibels of it.

--against compares the render with another program's render of the same content routed alike
(LMMS's, with no effect on the buses: both are then the dry mix): each channel's RMS level must
lie within D dB (default 0.1) of the other's and the two must correlate at C (default 0.99) or
better, over the frames both have. The tolerances leave room for what differs between two
correct renders: the dither's noise (at -96 dBFS it moves neither figure measurably), the sine
voices' rounding and the loops' resampling; a lost track, a wrong gain or pan, or a shifted
bar moves one of the figures far beyond them.

Prints: frames peak clipped rms_left_db rms_right_db expected_left_db expected_right_db
(levels in dBFS), then with --against: other_left_db other_right_db correlation_left
correlation_right; exits 1 when a check fails, 2 on bad arguments.
"""
import array
import math
import sys
import wave

RATE = 44100
BAR_FRAMES = 88200            # one bar at 120 BPM
SIXTEENTH_FRAMES = BAR_FRAMES / 16.0
# The level the routing of the aux buses' phasers adds to the dry mix (see above).
ROUTING_DB = {"dry": 0.0, "send-only": 10.0 * math.log10(2.0), "direct-and-send": 10.0 * math.log10(5.0)}


def db(x):
    return 20.0 * math.log10(x) if x > 0 else -999.0


def read_table(path, loops, synths):
    rows = []
    with open(path) as f:
        next(f)
        for line in f:
            f_ = line.rstrip("\n").split("\t")
            if len(f_) < 9 or f_[1] not in ("loop", "synth"):
                continue
            kind = f_[1]
            if kind == "loop" and loops > 0:
                loops -= 1
            elif kind == "synth" and synths > 0:
                synths -= 1
            else:
                continue
            keys = []
            if kind == "synth":
                keys = [int(k) for k in f_[2].split("per bar ", 1)[1].split()]
            rows.append((kind, f_[2], float(f_[6]), float(f_[7]), keys))
    return rows


def read_stereo16(path):
    w = wave.open(path)
    if w.getnchannels() != 2 or w.getsampwidth() != 2:
        raise ValueError("%s is not 16-bit stereo" % path)
    frames = w.getnframes()
    return frames, array.array("h", w.readframes(frames))


def expected_bar(rows, material, synth_gain=1.0):
    """One bar of the dry mix, left and right, in full-scale units; each note a sine of the
    amplitude synth_gain."""
    mix = [[0.0] * BAR_FRAMES, [0.0] * BAR_FRAMES]
    # Loops: every track that plays a loop adds it at its gains; sum the gains per loop first.
    loop_gains = {}
    for kind, content, left, right, _ in rows:
        if kind == "loop":
            g = loop_gains.setdefault(content, [0.0, 0.0])
            g[0] += left
            g[1] += right
    for content, (gl, gr) in loop_gains.items():
        _, data = read_stereo16("%s/%s.wav" % (material, content))
        n = min(BAR_FRAMES, len(data) // 2)
        for c, g in ((0, gl), (1, gr)):
            out = mix[c]
            src = data[c::2]
            for i in range(n):
                out[i] += g * src[i] / 32768.0
    # Synths: per sixteenth, the gains summed per key; each note a unit sine from its onset.
    for n in range(16):
        per_key = {}
        for kind, _, left, right, keys in rows:
            if kind == "synth":
                g = per_key.setdefault(keys[n], [0.0, 0.0])
                g[0] += left
                g[1] += right
        on = int(round(n * SIXTEENTH_FRAMES))
        off = int(round((n + 1) * SIXTEENTH_FRAMES))
        for key, (gl, gr) in per_key.items():
            w = 2.0 * math.pi * 440.0 * 2.0 ** ((key - 69) / 12.0) / RATE
            for i in range(on, off):
                v = synth_gain * math.sin(w * (i - on))
                mix[0][i] += gl * v
                mix[1][i] += gr * v
    return mix


def rms(values):
    return math.sqrt(sum(x * x for x in values) / len(values)) if values else 0.0


def correlation(a, b):
    """Pearson correlation of two equally long sequences (0 when either is constant)."""
    n = min(len(a), len(b))
    if n == 0:
        return 0.0
    ma = sum(a[:n]) / n
    mb = sum(b[:n]) / n
    sab = saa = sbb = 0.0
    for x, y in zip(a[:n], b[:n]):
        dx = x - ma
        dy = y - mb
        sab += dx * dy
        saa += dx * dx
        sbb += dy * dy
    return sab / math.sqrt(saa * sbb) if saa > 0 and sbb > 0 else 0.0


def take_option(args, name, convert, default):
    if name not in args:
        return default
    i = args.index(name)
    value = convert(args[i + 1])
    del args[i:i + 2]
    return value


def main(argv):
    args = argv[1:]
    tolerance = 3.0
    routing = "dry"
    try:
        against = take_option(args, "--against", str, None)
        against_db = take_option(args, "--against-db", float, 0.1)
        min_correlation = take_option(args, "--min-correlation", float, 0.99)
        synth_db = take_option(args, "--synth-db", float, 0.0)
    except (IndexError, ValueError):
        print("bad --against or --synth-db options", file=sys.stderr)
        return 2
    if "--routing" in args:
        i = args.index("--routing")
        routing = args[i + 1]
        del args[i:i + 2]
    if routing not in ROUTING_DB:
        print("unknown routing %s" % routing, file=sys.stderr)
        return 2
    if "--tolerance-db" in args:
        i = args.index("--tolerance-db")
        tolerance = float(args[i + 1])
        del args[i:i + 2]
    if len(args) != 6:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    path, want_frames, table, material, loops, synths = args
    frames, data = read_stereo16(path)
    peak = max((abs(x) for x in data), default=0) / 32768.0
    clipped = sum(1 for x in data if x in (32767, -32768))
    got = [db(rms(data[c::2]) / 32768.0) for c in (0, 1)]
    mix = expected_bar(read_table(table, int(loops), int(synths)), material, 10.0 ** (synth_db / 20.0))
    want = [db(rms(mix[c])) + ROUTING_DB[routing] for c in (0, 1)]
    ok = frames == int(want_frames) and clipped == 0 and all(abs(g - w) <= tolerance for g, w in zip(got, want))
    fields = [str(frames), "%.6f" % peak, str(clipped)] + ["%.2f" % v for v in got + want]
    if against is not None:
        _, other = read_stereo16(against)
        n = min(len(data), len(other)) // 2 * 2
        mine = [data[c:n:2] for c in (0, 1)]
        theirs = [other[c:n:2] for c in (0, 1)]
        level = [db(rms(theirs[c]) / 32768.0) for c in (0, 1)]
        corr = [correlation(mine[c], theirs[c]) for c in (0, 1)]
        fields += ["%.3f" % v for v in level] + ["%.4f" % v for v in corr]
        ok = ok and len(other) == len(data) and all(abs(g - o) <= against_db for g, o in zip(got, level)) \
            and all(r >= min_correlation for r in corr)
    print(" ".join(fields))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/env python3
"""The reference bench's output check (bench/reference/check_level.py) run as the bench runs it,
on renders made here from a small project: the mix the project's content gives passes; dither
alone, a clipped mix, a lost track, a wrong length fail; a synth voice of its own level passes
when that level is given and fails when it is not; compared with another program's render of the
same content, a render that agrees passes and one that lost a track or slipped fails.

Usage: check_level_test.py PATH/TO/check_level.py
"""
import array
import importlib.util
import math
import os
import random
import subprocess
import sys
import tempfile
import unittest
import wave

CHECK = sys.argv.pop(1) if len(sys.argv) > 1 else None
BAR = 88200
BARS = 2

# One loop track and one louder synth track: losing the synth is far outside the level's
# tolerance, losing the loop (a few per cent of the power) outside the comparison's.
TABLE = (
    "track\tkind\tcontent\tvol_percent\tgain_db\tpan\tleft_gain\tright_gain\tbus\tnotes\n"
    "1\tloop\tloop-a\t50\t-6.0\t0\t0.500000\t0.450000\t1\t2\n"
    "2\tsynth\tsine, MIDI keys per bar 57 64 69 64 60 67 72 67 57 64 69 76 72 69 64 60\t20\t-14.0\t0"
    "\t0.200000\t0.250000\t2\t32\n"
)


def write_stereo16(path, interleaved):
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(44100)
        w.writeframes(array.array("h", interleaved).tobytes())


def quantize(left, right, rng, scale=1.0):
    """Full-scale floats to 16-bit interleaved samples with +-1 LSB of dither, clipped."""
    out = []
    for l, r in zip(left, right):
        for v in (l, r):
            x = int(round(v * scale * 32767.0)) + rng.choice((-1, 0, 1))
            out.append(max(-32768, min(32767, x)))
    return out


class LevelCheckTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        spec = importlib.util.spec_from_file_location("check_level", CHECK)
        cls.check = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(cls.check)
        cls.dir = tempfile.TemporaryDirectory(prefix="check-level-")
        d = cls.dir.name
        os.mkdir(os.path.join(d, "material"))
        rng = random.Random(7)
        # The loop: a bar of noise bursts on every beat.
        loop = []
        for i in range(BAR):
            env = 0.5 * math.exp(-(i % 22050) / 3000.0)
            loop += [int(env * rng.uniform(-1, 1) * 32767) for _ in range(2)]
        write_stereo16(os.path.join(d, "material", "loop-a.wav"), loop)
        cls.table = os.path.join(d, "tracks.tsv")
        with open(cls.table, "w") as f:
            f.write(TABLE)
        rows = cls.check.read_table(cls.table, 1, 1)
        material = os.path.join(d, "material")
        mix = cls.check.expected_bar(rows, material)
        synth_only = cls.check.expected_bar([r for r in rows if r[0] == "synth"], material)
        loop_only = cls.check.expected_bar([r for r in rows if r[0] == "loop"], material)
        quiet_voice = cls.check.expected_bar(rows, material, 10.0 ** (-12.0 / 20.0))

        def render(name, bar, bars=BARS, scale=1.0, shift=0):
            left, right = bar[0] * bars, bar[1] * bars
            if shift:
                left, right = left[-shift:] + left[:-shift], right[-shift:] + right[:-shift]
            path = os.path.join(d, name + ".wav")
            write_stereo16(path, quantize(left, right, rng, scale))
            return path

        silent = [[0.0] * BAR, [0.0] * BAR]
        cls.renders = {
            "mix": render("mix", mix),
            "mix, other dither": render("mix2", mix),
            "dither only": render("silent", silent),
            "clipped": render("clipped", mix, scale=8.0),
            "synth lost": render("loop-only", loop_only),
            "loop lost": render("synth-only", synth_only),
            "voice 12 dB down": render("quiet-voice", quiet_voice),
            "a bar short": render("short", mix, bars=BARS - 1),
            "half a beat late": render("late", mix, shift=11025),
        }

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def run_check(self, name, *extra):
        args = [sys.executable, CHECK, "--routing", "dry", self.renders[name], str(BARS * BAR), self.table,
                os.path.join(self.dir.name, "material"), "1", "1", *extra]
        result = subprocess.run(args, capture_output=True, text=True)
        return result.returncode, result.stdout

    def test_the_level_check_passes_only_the_mix_the_content_gives(self):
        for name, want in (("mix", 0), ("dither only", 1), ("clipped", 1), ("synth lost", 1), ("a bar short", 1)):
            with self.subTest(render=name):
                code, out = self.run_check(name)
                self.assertEqual(want, code, out)
        # What it prints for the mix: the frames, no clipped sample, levels on the expectation.
        fields = self.run_check("mix")[1].split()
        self.assertEqual(str(BARS * BAR), fields[0])
        self.assertEqual("0", fields[2])
        for got, want in ((float(fields[3]), float(fields[5])), (float(fields[4]), float(fields[6]))):
            self.assertAlmostEqual(want, got, delta=0.05)

    def test_a_voice_of_its_own_level_passes_only_with_that_level(self):
        for name, extra, want in (("voice 12 dB down", ("--synth-db", "-12"), 0), ("voice 12 dB down", (), 1),
                                  ("mix", ("--synth-db", "-12"), 1), ("synth lost", ("--synth-db", "-12"), 1)):
            with self.subTest(render=name, extra=extra):
                code, out = self.run_check(name, *extra)
                self.assertEqual(want, code, out)

    def test_against_another_render_of_the_same_content(self):
        other = self.renders["mix, other dither"]
        for name, want in (("mix", 0), ("loop lost", 1), ("half a beat late", 1)):
            with self.subTest(render=name):
                code, out = self.run_check(name, "--against", other)
                self.assertEqual(want, code, out)
        # A tolerance beyond what the dither moves, and a correlation that two renders of one
        # mix reach.
        fields = self.run_check("mix", "--against", other)[1].split()
        self.assertEqual(11, len(fields))
        self.assertGreater(min(float(fields[9]), float(fields[10])), 0.9999)


if __name__ == "__main__":
    unittest.main()

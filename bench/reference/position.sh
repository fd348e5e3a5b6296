#!/bin/bash
# The cost of a bar against its place in the song, at 256 tracks: the reference project with 128
# loop and 128 synth tracks (its table written by the reference's own script), 64 bars, built
# once and rendered offline by reference_bench on one core (taskset -c ONE_CORE, 0 by default).
# Two measures, each in CPU seconds per bar, the least of ROUNDS interleaved runs (the run the
# other work on a shared machine disturbed least):
#   - alone: the first BARS bars against the last BARS bars (--from), each a render of its own;
#   - in one render: the first half of the song (a render of 32 bars) against the second half
#     (a render of 64 bars less the first), so that what builds up while a render goes on counts.
# Fails when a late bar costs more than 1.2 times an early one in either measure.
#
# Usage: bench/reference/position.sh BUILD_DIR [ROUNDS] [BARS]     e.g. position.sh build/bench 3 8
# Environment: REFERENCE_DIR (as run.sh), ONE_CORE (0).
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: position.sh BUILD_DIR [ROUNDS] [BARS]}" && pwd); shift
rounds=${1:-3}
bars=${2:-8}
ref=${REFERENCE_DIR:-}
if [ -z "$ref" ]; then
  d=$repo; while [ "$d" != / ] && [ ! -d "$d/../shared/reference-project" ]; do d=$(dirname "$d"); done
  ref=$d/../shared/reference-project
fi
[ -f "$ref/make-lmms-project.py" ] || { echo "no reference project at $ref: set REFERENCE_DIR" >&2; exit 1; }
bench=$build/bin/reference_bench
[ -x "$bench" ] || { echo "no $bench: build the target reference_bench" >&2; exit 1; }
one_core=${ONE_CORE:-0}
out=$repo/build/reference
mkdir -p "$out"
work=$(mktemp -d "$out/position-XXXXXX"); trap 'rm -rf "$work"' EXIT
table=$work/tracks-128x128.tsv
python3 "$ref/make-lmms-project.py" -o "$work/ref.mmp" --table "$table" --loops 128 --synths 128 2> /dev/null
common=(--table "$table" --material "$ref/material" --out "$work" --loops 128 --synths 128 --effect phaser)
"$bench" "${common[@]}" --bars 64 --stage build > /dev/null

cpu() { # from bars: the render's CPU seconds
  taskset -c "$one_core" "$bench" "${common[@]}" --from "$1" --bars "$2" --stage render | sed -n 's/.*cpu_s=\([0-9.]*\).*/\1/p'
}
results=$work/results
: > "$results"
for round in $(seq 1 "$rounds"); do
  echo "early $(cpu 0 "$bars")" >> "$results"
  echo "late $(cpu $((64 - bars)) "$bars")" >> "$results"
  echo "half $(cpu 0 32)" >> "$results"
  echo "whole $(cpu 0 64)" >> "$results"
done
python3 - "$results" "$bars" <<'PY'
import sys
rows = [l.split() for l in open(sys.argv[1])]
bars = int(sys.argv[2])
med = {k: min(float(v) for kk, v in rows if kk == k) for k in ('early', 'late', 'half', 'whole')}
alone = (med['early'] / bars, med['late'] / bars)
inone = (med['half'] / 32, (med['whole'] - med['half']) / 32)
print('%-22s %10s %10s %7s' % ('256 tracks, one core', 'early s/bar', 'late s/bar', 'ratio'))
print('%-22s %10.3f %10.3f %7.2f' % ('bars rendered alone', alone[0], alone[1], alone[1] / alone[0]))
print('%-22s %10.3f %10.3f %7.2f' % ('halves of one render', inone[0], inone[1], inone[1] / inone[0]))
sys.exit(0 if alone[1] <= 1.2 * alone[0] and inone[1] <= 1.2 * inone[0] else 1)
PY

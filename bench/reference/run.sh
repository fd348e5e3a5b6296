#!/bin/bash
# Times the reference project's offline render, Morvane's (reference_bench) and, where `lmms` is
# installed, LMMS's on the same sizes: whole processes that open a saved project and render it,
# under /usr/bin/time, interleaved (Morvane, LMMS, Morvane, LMMS ...) for each round, on all
# cores and on one core (taskset -c ONE_CORE, 0 by default). Checks every output (5,644,800 frames for 64 bars, no clipping, each channel's RMS within
# LEVEL_DB, 3 by default, of the level the project's content gives) and prints one table of
# medians with the ratios. Results go under build/reference/, never into the shared folder.
# With EFFECT=none both programs route alike (Morvane's tracks straight to the main bus, LMMS's
# through buses without effect: the dry mix in both), and each LMMS render must also agree with
# Morvane's render of the same size and round: each channel's RMS within AGAINST_DB (0.1) dB,
# correlation at least MIN_CORRELATION (0.99) (see check_level.py). With the phasers (the default)
# the two route differently (Morvane keeps each track's direct path beside its send), so only
# each program's own level is checked.
# The synth tracks' voice: Morvane's is the test sine by default (one plain oscillator, about 5 %
# of the render), where LMMS runs its general synth (TripleOscillator, one sine oscillator).
# SYNTH=dx10 (or jx10) gives Morvane's synth tracks an LV2 instrument of the system's mda
# plug-ins instead, at a patch close to a plain tone (reference_bench --synth); LMMS keeps its
# own. That voice's level is not the unit sine's: the level check takes it from SYNTH_DB
# (measured once: the synth tracks alone rendered by reference_bench against their unit sines,
# dx10 -14.1 dB, jx10 -12.0 dB), and no render is compared with LMMS's.
# Measured on the 8-core machine, quiet (load 2-4, 2 interleaved rounds, medians, one core, wall
# seconds, Morvane against LMMS 1.2.2): the sine at 16x16 1.21 against 13.50 (11.2x), 32x32 1.77
# against 22.86 (12.9x, 72x real time, 45 MB against 432 MB), 64x64 3.21 against 42.55 (13.3x,
# 61 MB); mda DX10 at 32x32 (one round) 4.52 against 23.95 (5.3x, 28x real time, 50 MB).
#
# Usage: bench/reference/run.sh BUILD_DIR [ROUNDS] [SIZES...]     e.g. run.sh build/rel 3 16x16 32x32 64x64
# Environment: REFERENCE_DIR (default: shared/reference-project beside the repository or one of its
# parents), BARS (64), ONE_CORE (0: the core of the one-core runs), LEVEL_DB (3: the level's tolerance),
# EFFECT (phaser or none), AGAINST_DB (0.1), MIN_CORRELATION (0.99), SYNTH (sine, dx10 or jx10)
# and SYNTH_DB (the voice's level against a unit sine; by default the figure above for SYNTH).
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: run.sh BUILD_DIR [ROUNDS] [SIZES...]}" && pwd); shift
rounds=${1:-3}; shift || true
sizes=("$@"); [ ${#sizes[@]} -gt 0 ] || sizes=(16x16 32x32 64x64)
ref=${REFERENCE_DIR:-}
if [ -z "$ref" ]; then   # the shared folder beside the repository or beside one of its parents
  d=$repo; while [ "$d" != / ] && [ ! -d "$d/../shared/reference-project" ]; do d=$(dirname "$d"); done
  ref=$d/../shared/reference-project
fi
[ -f "$ref/tracks-32x32.tsv" ] || { echo "no reference project at $ref: set REFERENCE_DIR" >&2; exit 1; }
bars=${BARS:-64}
one_core=${ONE_CORE:-0}
effect=${EFFECT:-phaser}
case $effect in phaser|none) ;; *) echo "EFFECT is phaser or none" >&2; exit 1;; esac
synth=${SYNTH:-sine}
case $synth in sine) voice_db=0;; dx10) voice_db=-14.1;; jx10) voice_db=-12.0;;
  *) echo "SYNTH is sine, dx10 or jx10" >&2; exit 1;; esac
voice_db=${SYNTH_DB:-$voice_db}
bench=$build/bin/reference_bench
[ -x "$bench" ] || { echo "no $bench: build the target reference_bench" >&2; exit 1; }
out=$repo/build/reference
mkdir -p "$out"
results=$out/results.tsv
printf 'program\tvoice\tsize\tcores\tround\twall_s\tcpu_s\tpeak_mb\tframes\tpeak\tclipped\trms_db\tmix_db\tvs_morvane_db\tcorrelation\tload1\n' > "$results"
work=$(mktemp -d "$out/run-XXXXXX"); trap 'rm -rf "$work"' EXIT
have_lmms=0; command -v lmms > /dev/null && have_lmms=1
[ $have_lmms = 1 ] || echo "lmms is not installed: Morvane's side only" >&2
export QT_QPA_PLATFORM=offscreen

# frames, peak, clipped samples and the RMS levels (left, right, then the levels the project's
# content gives) of a 16-bit stereo WAV; fails on a wrong length, a clipped sample or a level more
# than LEVEL_DB (3) away from the mix of the size's tracks through the buses' phasers (see
# check_level.py).
# Morvane's build keeps each track's direct path beside its send, LMMS's project sends only: with the
# phasers the two mixes differ; with EFFECT=none both are the dry mix and are compared.
check() { # wav frames size routing voice-db [other-wav]
  local against=()
  [ -z "${6:-}" ] || against=(--against "$6" --against-db "${AGAINST_DB:-0.1}" --min-correlation "${MIN_CORRELATION:-0.99}")
  python3 "$repo/bench/reference/check_level.py" --tolerance-db "${LEVEL_DB:-3}" --routing "$4" --synth-db "$5" "$1" "$2" \
    "$ref/tracks-$3.tsv" "$ref/material" "${3%x*}" "${3#*x}" "${against[@]}"
}

run() { # program size cores round
  local program=$1 size=$2 cores=$3 round=$4 loops=${2%x*} synths=${2#*x} wav cmd=() routing=send-only other=
  local voice=lmms-tripleosc level_db=0
  [ "$cores" = all ] || cmd=(taskset -c "$one_core")
  [ "$effect" = phaser ] || routing=dry
  if [ "$program" = morvane ]; then
    wav=$work/m-$size/reference.wav
    voice=$synth level_db=$voice_db
    [ "$effect" = none ] || routing=direct-and-send
    cmd+=("$bench" --table "$ref/tracks-$size.tsv" --material "$ref/material" --out "$work/m-$size"
          --loops "$loops" --synths "$synths" --bars "$bars" --effect "$effect" --synth "$synth" --stage render)
  else
    # Routed alike and with the same voice, LMMS's render is compared with Morvane's of the same
    # size and round.
    [ "$effect" = phaser ] || [ "$synth" != sine ] || other=$work/m-$size.wav
    wav=$work/lmms.wav
    cmd+=(lmms --allowroot render "$work/ref-$size.mmp" -l -x 1 -f wav -o "$wav")
  fi
  rm -f "$wav"
  local load; load=$(cut -d' ' -f1 /proc/loadavg)
  # LMMS now and then ends a finished render with an error (seen once in about ten renders):
  # such a run is made once more.
  local tries=1; [ "$program" = morvane ] || tries=2
  until /usr/bin/time -v -o "$work/time" "${cmd[@]}" > "$work/log" 2>&1; do
    tries=$((tries - 1))
    [ $tries -gt 0 ] || { echo "$program $size failed" >&2; tail "$work/log" >&2; exit 1; }
    echo "$program $size failed (exit status $(awk -F': ' '/Exit status/ {print $2}' "$work/time")): once more" >&2
  done
  local wall user sys rss
  wall=$(awk -F': ' '/Elapsed/ {n=split($2,a,":"); s=0; for(i=1;i<=n;i++) s=s*60+a[i]; print s}' "$work/time")
  user=$(awk -F': ' '/User time/ {print $2}' "$work/time"); sys=$(awk -F': ' '/System time/ {print $2}' "$work/time")
  rss=$(awk -F': ' '/Maximum resident/ {printf "%.0f", $2/1024}' "$work/time")
  local checked; checked=$(check "$wav" $((bars * 88200)) "$size" "$routing" "$level_db" "$other") || { echo "BAD OUTPUT: $program $size $checked" >&2; exit 1; }
  local frames peak clipped rms_l rms_r want_l want_r other_l=- other_r=- corr_l=- corr_r=-
  read -r frames peak clipped rms_l rms_r want_l want_r other_l other_r corr_l corr_r <<< "$checked"
  [ "$program" = lmms ] || cp "$wav" "$work/m-$size.wav"
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$program" "$voice" "$size" "$cores" "$round" "$wall" \
    "$(echo "$user + $sys" | bc)" "$rss" "$frames" "$peak" "$clipped" "$rms_l/$rms_r" "$want_l/$want_r" \
    "${other_l:--}/${other_r:--}" "${corr_l:--}/${corr_r:--}" "$load" | tee -a "$results"
}

# The projects, made untimed: Morvane's built through its model and saved, LMMS's written by
# the reference's script; each timed run opens one and renders it.
for size in "${sizes[@]}"; do
  mkdir -p "$work/m-$size"
  "$bench" --table "$ref/tracks-$size.tsv" --material "$ref/material" --out "$work/m-$size" --loops "${size%x*}" \
    --synths "${size#*x}" --bars "$bars" --effect "$effect" --synth "$synth" --stage build > /dev/null
  if [ $have_lmms = 1 ]; then
    python3 "$ref/make-lmms-project.py" -o "$work/ref-$size.mmp" --table "$work/tracks-$size.tsv" \
      --loops "${size%x*}" --synths "${size#*x}" --effect "$effect" > /dev/null
  fi
done
for round in $(seq 1 "$rounds"); do
  for size in "${sizes[@]}"; do
    for cores in all one; do
      run morvane "$size" "$cores" "$round"
      [ $have_lmms = 0 ] || run lmms "$size" "$cores" "$round"
    done
  done
done

# Medians per program, size and cores; the ratio is LMMS's wall time over Morvane's; ns per track
# and frame from the wall time; the machine's load (one-minute average) as the runs started.
python3 - "$results" "$bars" <<'PY'
import sys, csv, statistics as st
rows = list(csv.DictReader(open(sys.argv[1]), delimiter='\t')); audio = int(sys.argv[2]) * 2.0
med = {}
for r in rows:
    med.setdefault((r['program'], r['size'], r['cores']), []).append(r)
print('%-8s %-14s %-6s %-5s %8s %8s %8s %8s %8s %10s %6s' % ('program', 'voice', 'size', 'cores', 'wall_s', 'cpu_s',
                                                            'peak_mb', 'rt_x', 'ratio', 'ns/trk/fr', 'load'))
for (p, s, c), rs in sorted(med.items(), key=lambda kv: (kv[0][1], kv[0][2], kv[0][0])):
    wall = st.median(float(r['wall_s']) for r in rs); cpu = st.median(float(r['cpu_s']) for r in rs)
    rss = st.median(float(r['peak_mb']) for r in rs)
    other = med.get(('lmms', s, c)); ratio = ''
    if p == 'morvane' and other:
        ratio = '%.2f' % (st.median(float(r['wall_s']) for r in other) / wall)
    tracks = sum(int(n) for n in s.split('x'))
    ns = wall * 1e9 / (float(rs[0]['frames']) * tracks)
    load = st.median(float(r['load1']) for r in rs)
    print('%-8s %-14s %-6s %-5s %8.2f %8.2f %8.0f %8.1f %8s %10.1f %6.1f' % (p, rs[0]['voice'], s, c, wall, cpu, rss,
                                                                          audio / wall, ratio, ns, load))
print('voices: sine = the test sine (one plain oscillator, about 5 % of the render); dx10, jx10 = an mda LV2 '
      'instrument at a plain-tone patch; lmms-tripleosc = LMMS\'s general synth with one sine oscillator')
PY

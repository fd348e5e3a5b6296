#!/usr/bin/env bash
# Start-up times and the stopped program's CPU use, measured on a private X display (Xvfb) with
# a private JACK server ("jackd -d dummy"), as a user starts the program:
#   - the first start (a fresh registry: the audio devices are profiled after the warning, which
#     is answered at once) and a later start, each until the main window shows painted;
#   - the CPU time the program takes while it stands stopped with an empty project, read from
#     /proc over the given seconds, in per cent of one core, with the threads that took most
#     and how often each woke a second (its voluntary context switches).
# Run by hand on an optimised build (what scripts/run builds, or a Release tree):
#   bench/shell/idle-and-startup.sh BIN_DIR [SECONDS] [WIDTHxHEIGHT]
# BIN_DIR holds morvane, regsvr, libAsioJack.so and libPanmix.so. Renderer: the one SDL picks
# (set SDL_RENDER_DRIVER=software to see the software one). DRIVER=wdm measures on ALSA's
# default PCM instead of JACK; PERIOD=FRAMES sets the JACK server's period (256 by default; jackd's
# own default is 1024); PERF_DATA=FILE records a perf profile of the stopped program;
# MORVANE_WRAP is put before the program (a debugger), MORVANE_OUT names its output file.
set -u
bin="$(cd "$1" && pwd)"
seconds="${2:-20}"
screen="${3:-1920x1080}"
here="$(cd "$(dirname "$0")" && pwd)"
export MORVANE_DISPLAY_RENDERER="${MORVANE_DISPLAY_RENDERER:-default}"
. "$here/../../tests/platform/display/xvfb-display.sh"
for t in Xvfb xdotool jackd jack_wait; do
    command -v "$t" >/dev/null || { echo "missing $t" >&2; exit 1; }
done
begin_display_test "${screen}x24" xdotool

work="$(mktemp -d /tmp/morvane-idle-XXXXXX)"
mkdir -p "$work/config/registry" "$work/runtime"
chmod 700 "$work/runtime"
jack=""
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null && wait "$app" 2>/dev/null
    [ -n "$jack" ] && kill "$jack" 2>/dev/null && wait "$jack" 2>/dev/null
    stop_xvfb
    rm -rf "$work"
}
trap cleanup EXIT
driver=2
[ "${DRIVER:-jack}" = wdm ] && driver=1
cat > "$bin/MORVANE.INI" <<INI
[Options]
DriverType=$driver
DisableAsio=0
SampleRate=48000
MidiNoDeviceWarn=0
OpenLastProjectAtStartup=0
INI
export MORVANE_CONFIG_DIR="$work/config" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
export JACK_DEFAULT_SERVER="morvane-idle-$$" JACK_NO_START_SERVER=1
jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p "${PERIOD:-256}" > "$work/jackd.log" 2>&1 &
jack=$!
jack_wait -s "$JACK_DEFAULT_SERVER" -w -t 10 >/dev/null 2>&1 || { cat "$work/jackd.log" >&2; exit 1; }
# The messages after profiling are suppressed as the user's "do not show again" does.
cat > "$work/config/registry/HKEY_CURRENT_USER.txt" <<'REG'
MORVANE-REGISTRY 1

[Software\Quillane Music Software\Morvane\2.0\Show Optional Message]
"ProfileWDMDone"="No"
"ProfileWDMDevExcluded"="No"
REG
"$bin/regsvr" /s "$bin/libAsioJack.so" && "$bin/regsvr" /s "$bin/libPanmix.so" || exit 1

now() { date +%s.%N; }
# Starts the program ($app) and sets $took to the seconds until the main window shows (the presenter maps a
# window and uploads its pixels in one pass). The first start's warning is answered with Return.
start_and_time() {
    local t0 found="" warned=""
    t0=$(now)
    ${MORVANE_WRAP:-} "$bin/morvane" > "${MORVANE_OUT:-$work/morvane.out}" 2>&1 &
    app=$!
    for _ in $(seq 1 3000); do
        found=$(xdotool search --onlyvisible --name "^Untitled - Morvane\$" 2>/dev/null | head -n 1)
        [ -n "$found" ] && break
        if [ -z "$warned" ] && xdotool search --onlyvisible --name "^Morvane\$" >/dev/null 2>&1; then
            xdotool key Return
            warned=1
        fi
        kill -0 "$app" 2>/dev/null || { cat "$work/morvane.out" >&2; echo "the program ended" >&2; exit 1; }
        sleep 0.05
    done
    [ -n "$found" ] || { echo "no main window within 150 s" >&2; exit 1; }
    took=$(echo "$(now) - $t0" | bc)
}
stop_program() {
    kill "$app" 2>/dev/null
    timeout 20 tail --pid="$app" -f /dev/null
    kill -9 "$app" 2>/dev/null
    wait "$app" 2>/dev/null
    app=""
}
# utime + stime of a /proc stat line, in clock ticks (the command name may hold spaces).
ticks() { sed 's/^.*) //' "$1" 2>/dev/null | awk '{ print $12 + $13 }'; }

start_and_time
first=$took
stop_program
start_and_time
later=$took
sleep 3
# The voluntary context switches of a task: each is a wait it began, so one per wake.
switches() { awk '/^voluntary_ctxt_switches/ { print $2 }' "$1" 2>/dev/null; }
declare -A before woke
for t in /proc/"$app"/task/*; do
    before[$(basename "$t")]=$(ticks "$t/stat")
    woke[$(basename "$t")]=$(switches "$t/status")
done
total0=$(ticks /proc/"$app"/stat)
if [ -n "${PERF_DATA:-}" ]; then
    perf record -q -g -o "$PERF_DATA" -p "$app" -- sleep "$seconds" >/dev/null 2>&1
else
    sleep "$seconds"
fi
total1=$(ticks /proc/"$app"/stat)
hz=$(getconf CLK_TCK)
echo "first start to the main window: ${first} s"
echo "later start to the main window: ${later} s"
echo "stopped, ${seconds} s: $(echo "scale=2; 100 * ($total1 - $total0) / $hz / $seconds" | bc) % of a core"
for t in /proc/"$app"/task/*; do
    id=$(basename "$t")
    d=$(( $(ticks "$t/stat") - ${before[$id]:-0} ))
    w=$(( $(switches "$t/status") - ${woke[$id]:-0} ))
    [ "$d" -gt 0 ] || [ "$w" -ge "$seconds" ] || continue
    name="$(cat "$t/comm") $id"
    [ "$id" = "$app" ] && name="$name, the UI thread"
    echo "  $name: $(echo "scale=2; 100 * $d / $hz / $seconds" | bc) %, $(echo "scale=1; $w / $seconds" | bc) wakes a second"
done | sort -t: -k2 -rn | head -20
stop_program
rm -f "$bin/MORVANE.INI"

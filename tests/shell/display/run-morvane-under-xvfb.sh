#!/usr/bin/env bash
# The program itself on a private X display (Xvfb), playing through a private JACK server
# ("jackd -d dummy -r 48000 -p 256"), driven with the X test extension's pointer and keyboard
# (xdotool): it opens the test project through File > Open..., plays from the transport bar's
# play button (two captures of the time fields a second apart differ), stops with Space (they
# stay equal), saves through File > Save As... and ends through File > Exit with status 0.
# Started again with the saved file it names it in its title. A headless check then compares
# the saved project with the original; the original stays unchanged.
#
# Arguments: morvane, the shell test program (its headless check), regsvr, the JACK ASIO
# driver module, the test project, the gain/pan module. Both modules are registered in the
# private registry as an installation registers them: without the gain/pan class the engine
# makes no main bus, so the program has no project model and every open fails.
set -u
program="$1"
checker="$2"
regsvr="$3"
asiojack="$4"
project="$5"
panmix="$6"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../../platform/display/xvfb-display.sh"
tool="$here/xwd-tool.py"

for t in jackd jack_wait xwd flock python3; do
    command -v "$t" >/dev/null || { echo "missing $t" >&2; exit 1; }
done
# The main window opens maximised on the layer's 1920 x 1080 screen.
begin_display_test 1920x1080x24 xdotool

# Everything of this run lives in a scratch folder beside the build: the program folder (the
# program and its modules linked in, its MORVANE.INI), the registry, the runtime objects.
work="$PWD/morvane-display-$$"
rm -rf "$work"
mkdir -p "$work/program" "$work/config" "$work/runtime" "$work/out"
chmod 700 "$work/runtime"
jack=""
cleanup() {
    # A program that does not end on the request within 5 s is ended outright: the script
    # must not wait on it past its own end.
    if [ -n "$app" ] && kill "$app" 2>/dev/null; then
        for _ in $(seq 1 50); do
            kill -0 "$app" 2>/dev/null || break
            sleep 0.1
        done
        kill -9 "$app" 2>/dev/null
        wait "$app" 2>/dev/null
    fi
    if [ -n "$jack" ]; then
        kill "$jack" 2>/dev/null
        wait "$jack" 2>/dev/null
    fi
    stop_xvfb
    rm -rf "$work"
}
trap cleanup EXIT

bin="$(dirname "$program")"
for f in "$program" "$bin"/*.so; do
    ln "$f" "$work/program/" 2>/dev/null || cp "$f" "$work/program/"
done
morvane="$work/program/$(basename "$program")"
cat > "$work/program/MORVANE.INI" <<'INI'
[Options]
DriverType=2
DisableAsio=0
SampleRate=48000
MidiNoDeviceWarn=0
OpenLastProjectAtStartup=0
INI

export MORVANE_CONFIG_DIR="$work/config" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
export MORVANE_TEST_RUNTIME_DIR="$work/runtime"
# The display's own libraries (D-Bus, X, JACK's metadata) keep memory until the process ends;
# leaks of our code are checked by the headless tests.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"

# One JACK server of the machine at a time: the tests' servers take the same lock.
exec 9>"/tmp/morvane-jack-$(id -u).lock"
flock 9
export JACK_DEFAULT_SERVER="morvane-display-$$" JACK_NO_START_SERVER=1
jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 > "$work/out/jackd.log" 2>&1 &
jack=$!
jack_wait -s "$JACK_DEFAULT_SERVER" -w -t 10 >/dev/null 2>&1 || { cat "$work/out/jackd.log" >&2; echo "jackd did not start" >&2; exit 1; }
"$regsvr" /s "$asiojack" || { echo "the JACK ASIO driver did not register" >&2; exit 1; }
"$regsvr" /s "$panmix" || { echo "the gain/pan module did not register" >&2; exit 1; }

# The program opens and plays a copy in the scratch folder: a project's audio folder (and the
# recorder's takes in it) lies beside the project, never in the source tree.
project_sum=$(sha1sum < "$project")
original="$project"
project="$work/out/$(basename "$original")"
cp "$original" "$project"
saved="$work/out/saved.mvp"
out="$work/out/morvane.out"

start_program() {
    "$morvane" "$@" > "$out" 2>&1 &
    app=$!
}

# The window of a title, or nothing within 30 s.
window_named() {
    timeout 30 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n 1
}

capture() {
    xwd -root -silent > "$1"
}

# The region of the time fields in a capture (the transport bar's top-left is found in it).
time_fields() {
    python3 "$tool" region "$1" $((bar_x + 190)) $((bar_y + 10)) 105 22
}

# A command of the File menu, with the pointer: File on the menu bar, then the item's row
# (window coordinates of the menu as the layer draws it: Open... 73, Save As... 111, Exit 261).
file_menu() {
    xdotool mousemove --window "$window" 24 32 click 1
    xdotool sleep 0.5 mousemove --window "$window" 50 "$1" sleep 0.2 click 1
}

# Types a path into the focused file dialog, in the program's form (the root is drive C:),
# and confirms it.
type_path() {
    local path="C:${1//\//\\}"
    xdotool sleep 0.5 key --clearmodifiers ctrl+a type --delay 20 "$path"
    xdotool sleep 0.2 key --clearmodifiers Return
}

start_program
window=$(window_named "^Untitled - Morvane$")
[ -n "$window" ] || fail "the main window did not appear"

# File > Open...: the test project.
file_menu 73
[ -n "$(window_named "^Open$")" ] || fail "File > Open... showed no dialog"
type_path "$project"
[ -n "$(window_named "^$(basename "$project") - Morvane$")" ] || fail "the project did not open"

# The play button: the transport group's first button, 10 pixels below its top.
capture "$work/out/a.xwd"
read -r bar_x bar_y < <(python3 "$tool" bar "$work/out/a.xwd") || fail "the transport bar is not on the display"
width=$(xdotool getwindowgeometry "$window" | awk '/Geometry/ { split($2, g, "x"); print g[1] }')
group=$(( (width - 2 * bar_x - 340 - 146 - 345) / 2 ))
[ "$group" -ge 10 ] || group=10
xdotool mousemove $((bar_x + 345 + group + 17)) $((bar_y + 20)) click 1
# Playing, the time fields move on.
moving=""
for _ in $(seq 1 10); do
    capture "$work/out/a.xwd"
    xdotool sleep 1
    capture "$work/out/b.xwd"
    if [ "$(time_fields "$work/out/a.xwd")" != "$(time_fields "$work/out/b.xwd")" ]; then
        moving=1
        break
    fi
done
[ -n "$moving" ] || fail "the time fields did not move after the play button"
# Space stops: then they stay.
xdotool key --clearmodifiers space
xdotool sleep 1
capture "$work/out/a.xwd"
xdotool sleep 1
capture "$work/out/b.xwd"
[ "$(time_fields "$work/out/a.xwd")" = "$(time_fields "$work/out/b.xwd")" ] || fail "the time fields moved after Space"

# File > Save As..., then File > Exit.
file_menu 111
[ -n "$(window_named "^Save As$")" ] || fail "File > Save As... showed no dialog"
type_path "$saved"
[ -n "$(window_named "^saved.mvp - Morvane$")" ] || fail "the project was not saved"
file_menu 261
status=0
timeout 30 tail --pid="$app" -f /dev/null
wait "$app" || status=$?
app=""
[ "$status" -eq 0 ] || fail "File > Exit ended with status $status"
[ -s "$saved" ] || fail "no saved project"

# Started again with the saved file, the title names it (a failed load shows message 16387).
start_program "$saved"
window=$(window_named "^saved.mvp - Morvane$")
[ -n "$window" ] || fail "the saved project did not open"
file_menu 261
timeout 30 tail --pid="$app" -f /dev/null
wait "$app" || fail "the second run did not end with status 0"
app=""

[ "$(sha1sum < "$original")" = "$project_sum" ] || fail "the test project changed"
MORVANE_COMPARE_ORIGINAL="$original" MORVANE_COMPARE_SAVED="$saved" \
    "$checker" --gtest_filter=TestProject.ProjectCompare > "$work/out/check.out" 2>&1 || { out="$work/out/check.out"; fail "the saved project differs"; }
echo "opened, played, stopped, saved and reopened"
exit 0

#!/usr/bin/env bash
# The program itself on a private X display (Xvfb), playing through a private JACK server
# ("jackd -d dummy -r 48000 -p 256"), driven with the X test extension's pointer and keyboard
# (xdotool): it opens (a copy of) the test project through File > Open... (the menu opened
# from the keyboard), plays from the transport bar's play button (two captures of the time fields a
# second apart differ), stops with Space (they stay equal), saves through File > Save As... and
# ends through File > Exit with status 0. Started again with the saved file it names it in its
# title. A headless check then compares the saved project with the original; the original stays
# unchanged. Every wait is a bounded poll on what the display shows.
#
# Arguments: morvane, the shell test program (its headless check), regsvr, the JACK ASIO
# driver module, the test project, the gain/pan module. Both modules are registered in the
# private registry as an installation registers them: without the gain/pan class the engine
# makes no main bus, so the program has no project model and every open fails.
# Exit status 77 (skipped) when a tool it needs is missing.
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

for t in Xvfb xdotool jackd jack_wait xwd flock python3; do
    command -v "$t" >/dev/null || { echo "skipped: $t is not installed, so the program cannot be run on a display here"; exit 77; }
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
# The program's debug output (a display it could not open, the text of every message box) goes
# to its output, which a failure shows.
export MORVANE_DEBUG_OUTPUT=1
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
# The messages after profiling a card are suppressed as the user's "do not show again" does:
# a card of the machine, profiled at the first start, must not hold the start on a dialog.
mkdir -p "$work/config/registry"
cat > "$work/config/registry/HKEY_CURRENT_USER.txt" <<'REG'
MORVANE-REGISTRY 1

[Software\Quillane Music Software\Morvane\2.0\Show Optional Message]
"ProfileWDMDone"="No"
"ProfileWDMDevExcluded"="No"
REG
"$regsvr" /s "$asiojack" || { echo "the JACK ASIO driver did not register" >&2; exit 1; }
"$regsvr" /s "$panmix" || { echo "the gain/pan module did not register" >&2; exit 1; }

# The program opens a copy, so that the test data stay as they are whatever the program writes
# beside a project it opens.
project_sum=$(sha1sum < "$project")
data_listing=$(ls -A "$(dirname "$project")")
mkdir -p "$work/data"
cp "$project" "$work/data/"
original="$project"
project="$work/data/$(basename "$project")"
saved="$work/out/saved.mvp"
out="$work/out/morvane.out"

start_program() {
    "$morvane" "$@" > "$out" 2>&1 &
    app=$!
}

# The window of a title, or nothing within 60 s or once the program has ended. A search walks
# every window of the display: one that closes meanwhile (the file dialog, just after Return)
# ends that search with an X error and no answer, so the search is repeated rather than left to
# wait (--sync) once.
window_named() {
    local found
    for _ in $(seq 1 300); do
        found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
        [ -n "$found" ] && { echo "$found"; return 0; }
        kill -0 "$app" 2>/dev/null || return 1
        sleep 0.2
    done
    return 1
}

capture() {
    xwd -root -silent > "$1"
}

# The digest of the time fields on the display now (the transport bar's top-left is found once).
time_fields() {
    capture "$work/out/now.xwd"
    python3 "$tool" region "$work/out/now.xwd" $((bar_x + 190)) $((bar_y + 10)) 105 22
}

# Polls (at most $1 times) until two looks at the time fields a second apart differ ("moving")
# or are equal ("still"), as $2 asks.
time_fields_become() {
    local tries="$1" want="$2" a b
    for _ in $(seq 1 "$tries"); do
        a=$(time_fields)
        xdotool sleep 1
        b=$(time_fields)
        if [ "$want" = moving ] && [ "$a" != "$b" ]; then return 0; fi
        if [ "$want" = still ] && [ "$a" = "$b" ]; then return 0; fi
    done
    return 1
}

# Keys for the program: the X keyboard goes to the program's window under the pointer, which
# stays over the main window; the program's own focus decides where they land.
keys() {
    xdotool key --clearmodifiers "$@"
}

# A command of the File menu from the keyboard: Alt+F opens the menu (its window shows), the
# item's mnemonic chooses it.
file_command() {
    local before
    before=$(program_windows)
    keys alt+f
    wait_for_windows $((before + 1)) || fail_with_picture "Alt+F did not open the File menu"
    keys "$1"
}

# Types a path into the file dialog of that title once it shows, in the program's form (the
# root is drive C:), and confirms it.
type_path() {
    local dialog
    dialog=$(window_named "^$1\$")
    [ -n "$dialog" ] || fail_with_picture "no dialog \"$1\" showed"
    wait_for_focus "$dialog" || fail_with_picture "the dialog \"$1\" did not get the keyboard focus"
    local path="C:${2//\//\\}"
    keys ctrl+a
    xdotool type --delay 20 "$path"
    keys Return
}

# Whether the program ended within a minute.
ended_within_a_minute() {
    timeout 60 tail --pid="$app" -f /dev/null
    ! kill -0 "$app" 2>/dev/null
}

# A failure leaves what the display showed beside the test, as morvane-display-failure.png.
fail_with_picture() {
    capture "$work/out/failure.xwd" && python3 "$tool" png "$work/out/failure.xwd" "$PWD/morvane-display-failure.png" &&
        echo "the display at the failure: $PWD/morvane-display-failure.png" >&2
    grep -v " xrun(s) " "$out" > "$work/out/shown.out"
    out="$work/out/shown.out"
    fail "$1"
}

start_program
window=$(window_named "^Untitled - Morvane$")
[ -n "$window" ] || fail "the main window did not appear"
xdotool mousemove --window "$window" 600 500

# File > Open...: the test project.
file_command o
type_path Open "$project"
window=$(window_named "^$(basename "$project") - Morvane$")
[ -n "$window" ] || fail_with_picture "the project did not open"

# The play button: the transport group's first button, 10 pixels below its top.
capture "$work/out/a.xwd"
read -r bar_x bar_y < <(python3 "$tool" bar "$work/out/a.xwd") || fail_with_picture "the transport bar is not on the display"
width=$(xdotool getwindowgeometry "$window" | awk '/Geometry/ { split($2, g, "x"); print g[1] }')
group=$(( (width - 2 * bar_x - 340 - 146 - 345) / 2 ))
[ "$group" -ge 10 ] || group=10
# Playing, the time fields move on; after Space they stand still. Opening a project closes the
# audio device with the old project, and the main window's refresh tick opens it again only
# once the program is idle (every fifth tick asks the engine to rebuild). A click that comes
# before that (queued while the project was still being set up, its title already shown) finds
# the device closed: the play button then only asks for the device to be opened again and does
# not play, as Play does whenever the device is closed. The button is clicked again while the
# fields stand still, so a second click never stops what the first began.
playing=""
for _ in 1 2 3; do
    xdotool mousemove $((bar_x + 345 + group + 17)) $((bar_y + 20)) click 1
    if time_fields_become 10 moving; then
        playing=1
        break
    fi
done
[ -n "$playing" ] || fail_with_picture "the time fields did not move after the play button"
keys space
time_fields_become 20 still || fail_with_picture "the time fields went on moving after Space"
xdotool mousemove --window "$window" 600 500

# File > Save As..., then File > Exit.
file_command a
type_path "Save As" "$saved"
[ -n "$(window_named "^saved.mvp - Morvane$")" ] || fail_with_picture "the project was not saved"
file_command x
ended_within_a_minute || fail_with_picture "the program did not end after File > Exit"
status=0
wait "$app" || status=$?
app=""
[ "$status" -eq 0 ] || fail "File > Exit ended with status $status"
[ -s "$saved" ] || fail "no saved project"

# Started again with the saved file, the title names it (a failed load shows message 16387).
start_program "$saved"
window=$(window_named "^saved.mvp - Morvane$")
[ -n "$window" ] || fail_with_picture "the saved project did not open"
xdotool mousemove --window "$window" 600 500
file_command x
ended_within_a_minute || fail_with_picture "the second run did not end after File > Exit"
wait "$app" || fail "the second run did not end with status 0"
app=""

[ "$(sha1sum < "$original")" = "$project_sum" ] || fail "the test project changed"
[ "$(ls -A "$(dirname "$original")")" = "$data_listing" ] || fail "the test data folder changed"
MORVANE_COMPARE_ORIGINAL="$original" MORVANE_COMPARE_SAVED="$saved" \
    "$checker" --gtest_filter=TestProject.ProjectCompare > "$work/out/check.out" 2>&1 || { out="$work/out/check.out"; fail "the saved project differs"; }
echo "opened, played, stopped, saved and reopened"
exit 0

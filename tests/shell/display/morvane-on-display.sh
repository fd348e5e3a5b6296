# Sourced by the display tests of the program itself: runs the program on a private X display (Xvfb,
# 1920 x 1080) with a private JACK server ("jackd -d dummy -r 48000 -p 256", or at the rate in
# $display_rate) from a scratch folder beside the build (the program and its modules linked in, its
# MORVANE.INI, a private registry with the JACK ASIO driver and the gain/pan module registered as an
# installation registers them: without the gain/pan class the engine makes no main bus, so the
# program has no project model). The test project is copied first ($project then names the copy,
# $original the test data, $project_sum and $data_listing what they held).
# Expects: program, regsvr, asiojack, project, panmix. Exits 77 (skipped) when a tool it needs
# is missing. Gives: start_program, open_project, window_named, capture, xwd_tool, found_on_display,
# keys, file_command, type_path, answer_profile_warning, check_tooltip, ended_within_a_minute,
# fail_with_picture, save_as_copy, drag, exit_program, ends_well, region_digest, settled, and
# $work, $out, $app, $tool, $python.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/../../platform/display/xvfb-display.sh"
tool="$here/xwd-tool.py"
# The headless checks these scripts run read the tests' data (the projects, the card's profile)
# from beside the scripts, as CTest tells the other tests where it is.
export MORVANE_TEST_DATA="${MORVANE_TEST_DATA:-$(cd "$here/../../data" && pwd)}"

for t in Xvfb xdotool jackd jack_wait xwd flock python3; do
    command -v "$t" >/dev/null || { echo "skipped: $t is not installed, so the program cannot be run on a display here"; exit 77; }
done
# The interpreter behind python3, found once: a version manager's shim in front of it costs a
# few tenths of a second a call, and a test reads its captures hundreds of times. The reader of
# the dumps needs nothing outside the standard library, so the site packages are not loaded.
python=$(python3 -c 'import sys; print(sys.executable)' 2>/dev/null)
[ -x "$python" ] || python=$(command -v python3)
xwd_tool() {
    "$python" -S "$tool" "$@"
}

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
# The JACK server's rate, which the program is set to use: 48000 unless the test sets
# $display_rate before it sources this file (a test whose project has another rate runs the
# server at the project's, so that the program never has to change the rate while it opens).
display_rate="${display_rate:-48000}"
cat > "$work/program/MORVANE.INI" <<INI
[Options]
DriverType=2
DisableAsio=0
SampleRate=$display_rate
MidiNoDeviceWarn=0
OpenLastProjectAtStartup=0
INI

export MORVANE_CONFIG_DIR="$work/config" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
# What the program keeps for the user (the untitled project's audio, patterns, presets) stays in
# the run's folder too.
mkdir -p "$work/music"
export XDG_MUSIC_DIR="$work/music" XDG_DATA_HOME="$work/data-home"
export MORVANE_TEST_RUNTIME_DIR="$work/runtime"
# The program's debug output (a display it could not open, the text of every message box) goes
# to its output, which a failure shows.
export MORVANE_DEBUG_OUTPUT=1
# The display's own libraries (D-Bus, X, JACK's metadata) keep memory until the process ends;
# leaks of our code are checked by the headless tests.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"

# One JACK server of the machine at a time, as the tests' servers take the same lock; not when
# the test runs in a JACK world of its own (private-jack.sh), where no other server can meet it.
if [ "${MORVANE_PRIVATE_JACK:-}" != 1 ]; then
    exec 9>"/tmp/morvane-jack-$(id -u).lock"
    flock 9
fi
export JACK_DEFAULT_SERVER="morvane-display-$$" JACK_NO_START_SERVER=1
jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r "$display_rate" -p 256 > "$work/out/jackd.log" 2>&1 &
jack=$!
# The server is asked every 0.05 s whether it runs (jack_wait's own wait asks once a second),
# for 10 s at most or until it has ended.
jack_running() {
    [ "$(jack_wait -s "$JACK_DEFAULT_SERVER" -c 2>/dev/null)" = running ]
}
for _ in $(seq 1 200); do
    jack_running && break
    kill -0 "$jack" 2>/dev/null || break
    sleep 0.05
done
jack_running || { cat "$work/out/jackd.log" >&2; echo "jackd did not start" >&2; exit 1; }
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

# The window of a title, or nothing within 60 s or once the program has ended, looked for every
# 0.05 s (a program's start and every dialog wait on it). A search walks every window of the
# display: one that closes meanwhile (the file dialog, just after Return) ends that search with
# an X error and no answer, so the search is repeated rather than left to wait (--sync) once.
window_named() {
    local found
    for _ in $(seq 1 1200); do
        found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
        [ -n "$found" ] && { echo "$found"; return 0; }
        kill -0 "$app" 2>/dev/null || return 1
        sleep 0.05
    done
    return 1
}

# A dump of the whole screen as $1. xwd reads every window whose visual differs from the root's
# on its own, and one that closes meanwhile (a tooltip, a menu) ends it with an X error and no
# dump: it is taken again, three times at most (status 1 then, with the last error shown).
capture() {
    xwd -root -silent > "$1" 2>/dev/null && [ -s "$1" ] && return 0
    xwd -root -silent > "$1" 2>/dev/null && [ -s "$1" ] && return 0
    xwd -root -silent > "$1" && [ -s "$1" ]
}

# Starts the program on the project's copy, answers the first start's warning and finds the main
# window ($window, its title "<file name> - Morvane"), the pointer moved over it (600, 500 in
# the window unless $2 and $3 say otherwise); with "focus" as $1 it waits until the window holds
# the keyboard focus.
open_project() {
    local focus="${1:-}" x="${2:-600}" y="${3:-500}"
    start_program "$project"
    answer_profile_warning
    name="$(basename "$project")"
    window=$(window_named "^$name - Morvane\$")
    [ -n "$window" ] || fail_with_picture "the project did not open"
    xdotool mousemove --window "$window" "$x" "$y"
    if [ "$focus" = focus ]; then
        wait_for_focus "$window" || fail_with_picture "the main window did not get the keyboard focus"
    fi
}

# What the tool's command ($2 on) reads from a capture of the display, kept as $1 in the run's
# folder; the display is captured again every 0.2 s until the command answers (status 0), for
# 30 s at the most (a loaded machine paints a view late). Status 1 when it never answered.
found_on_display() {
    local picture="$work/out/$1" end=$((SECONDS + 30))
    shift
    while [ "$SECONDS" -lt "$end" ]; do
        capture "$picture"
        xwd_tool "$1" "$picture" "${@:2}" && return 0
        xdotool sleep 0.2
    done
    return 1
}

# The digest of the rectangle $1,$2 (left, top) $3 x $4 of a fresh capture of the display.
region_digest() {
    capture "$work/out/settle.xwd" && xwd_tool region "$work/out/settle.xwd" "$1" "$2" "$3" "$4"
}

# Waits until the rectangle $1,$2 $3 x $4 of the display stays as it is: two captures half a
# second apart alike. With a digest of the rectangle as $5 (taken before a key or a click), the
# rectangle must first show something else, so that a state from before the input does not
# count as settled. Status 1 when it does not settle within 30 s.
settled() {
    local x="$1" y="$2" w="$3" h="$4" before="${5:-}" last="" now
    for _ in $(seq 1 60); do
        now=$(region_digest "$x" "$y" "$w" "$h") || now=""
        if [ -n "$now" ] && [ "$now" != "$before" ]; then
            [ "$now" = "$last" ] && return 0
            last="$now"
            before=""
        fi
        xdotool sleep 0.5
    done
    return 1
}

# The boxes of two colours on the display ("x y w h", a line each), once two captures half a
# second apart agree (a view settles its zoom and scroll after its first paint). Status 1 when
# either is missing or they do not stay where they are within 30 s.
settled_boxes() {
    local first second seen=""
    for _ in $(seq 1 60); do
        capture "$work/out/boxes.xwd"
        if first=$(xwd_tool box "$work/out/boxes.xwd" "$1") && second=$(xwd_tool box "$work/out/boxes.xwd" "$2"); then
            if [ "$seen" = "$first; $second" ]; then
                printf '%s\n%s\n' "$first" "$second"
                return 0
            fi
            seen="$first; $second"
        fi
        xdotool sleep 0.5
    done
    return 1
}

# The pointer rests at $1,$2 until a tooltip shows: a window of its own, smaller than $3 x $4
# pixels (as large as a short text), with text in it (three colours or more). $5 names the place
# in the failures.
check_tooltip() {
    local x="$1" y="$2" max_w="$3" max_h="$4" place="$5" ids_before before tip id tx ty tw th colours
    ids_before=" $(xdotool search --onlyvisible --pid "$app" 2>/dev/null | tr '\n' ' ')"
    before=$(program_windows)
    xdotool mousemove "$x" "$y"
    xdotool sleep 0.1
    xdotool mousemove $((x + 1)) "$y"
    wait_for_windows $((before + 1)) || fail_with_picture "no tooltip showed over $place"
    tip=""
    for id in $(xdotool search --onlyvisible --pid "$app" 2>/dev/null); do
        case "$ids_before" in *" $id "*) continue ;; esac
        eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" && tip="$X $Y $WIDTH $HEIGHT"
    done
    [ -n "$tip" ] || fail_with_picture "the tooltip's window could not be found"
    read -r tx ty tw th <<< "$tip"
    [ "$tw" -lt "$max_w" ] && [ "$th" -lt "$max_h" ] || fail_with_picture "the tooltip is $tw x $th pixels, not as large as its text"
    capture "$work/out/tip.xwd"
    colours=$(xwd_tool colours "$work/out/tip.xwd" "$tx" "$ty" "$tw" "$th")
    [ "$colours" -ge 3 ] || fail_with_picture "the tooltip shows no text ($colours colours)"
}

# Keys for the program: the X keyboard goes to the program's window under the pointer, which
# stays over the main window; the program's own focus decides where they land.
keys() {
    xdotool key --clearmodifiers "$@"
}

# The first start (a fresh registry) warns before it profiles the audio devices: the warning
# (a message box, captioned with the program's name alone) is answered OK with Return once it
# holds the keyboard focus.
answer_profile_warning() {
    local box
    box=$(window_named "^Morvane\$")
    [ -n "$box" ] || fail_with_picture "the first start showed no warning before profiling the audio devices"
    wait_for_focus "$box" || fail_with_picture "the profiling warning did not get the keyboard focus"
    keys Return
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
    ended_within 60
}

# A failure leaves what the display showed beside the test, as morvane-display-failure.png.
fail_with_picture() {
    capture "$work/out/failure.xwd" && xwd_tool png "$work/out/failure.xwd" "$PWD/morvane-display-failure.png" &&
        echo "the display at the failure: $PWD/morvane-display-failure.png" >&2
    grep -v " xrun(s) " "$out" > "$work/out/shown.out"
    out="$work/out/shown.out"
    fail "$1"
}


# Saves the open project ($project) in place with Ctrl+S and copies it to $1 once the file on
# disk changed; fails (with a picture) when it does not change within 20 s.
save_as_copy() {
    local before
    before=$(sha1sum < "$project")
    xdotool mousemove --window "$window" 600 500
    keys ctrl+s
    for _ in $(seq 1 400); do
        [ "$(sha1sum < "$project")" != "$before" ] && break
        sleep 0.05
    done
    [ "$(sha1sum < "$project")" != "$before" ] || fail_with_picture "Ctrl+S did not save the project ($1)"
    xdotool sleep 0.5
    cp "$project" "$1"
}

# A drag as a hand makes it: pressed, moved in ten steps, released; with "esc" as a fifth
# argument, Escape is pressed before the release. One xdotool runs the whole gesture with its
# pauses; the half second after the release stays, so that a press soon after at the same place
# (the next drag starting where this one ended) does not make a double click with it.
drag() {
    local x0=$1 y0=$2 x1=$3 y1=$4 end="${5:-}" i steps=()
    for i in 1 2 3 4 5 6 7 8 9 10; do
        steps+=(sleep 0.05 mousemove $((x0 + (x1 - x0) * i / 10)) $((y0 + (y1 - y0) * i / 10)))
    done
    steps+=(sleep 0.2)
    [ "$end" = esc ] && steps+=(key Escape sleep 0.2)
    xdotool mousemove "$x0" "$y0" sleep 0.1 mousedown 1 "${steps[@]}" mouseup 1 sleep 0.5
}

# Ends the program with File > Exit (Ctrl+Q); fails unless it ends within a minute with status 0.
exit_program() {
    keys ctrl+q
    ends_well "File > Exit"
}

# Fails unless the program ends within a minute with status 0; $1 names what ended it.
ends_well() {
    local status=0
    ended_within_a_minute || fail_with_picture "the program did not end after $1"
    wait "$app" || status=$?
    app=""
    [ "$status" -eq 0 ] || fail "$1 ended with status $status"
}

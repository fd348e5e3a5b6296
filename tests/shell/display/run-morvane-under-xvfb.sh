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
. "$(dirname "$0")/morvane-on-display.sh"

# The digest of the time fields on the display now (the transport bar's top-left is found once).
time_fields() {
    capture "$work/out/now.xwd"
    xwd_tool region "$work/out/now.xwd" $((bar_x + 190)) $((bar_y + 10)) 105 22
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

start_program
answer_profile_warning
window=$(window_named "^Untitled - Morvane$")
[ -n "$window" ] || fail "the main window did not appear"
xdotool mousemove --window "$window" 600 500

# File > Open...: the test project.
file_command o
type_path Open "$project"
window=$(window_named "^$(basename "$project") - Morvane$")
[ -n "$window" ] || fail_with_picture "the project did not open"

# The play button: the transport group's first button, 10 pixels below its top.
read -r bar_x bar_y < <(found_on_display a.xwd bar) || fail_with_picture "the transport bar is not on the display"
width=$(xdotool getwindowgeometry "$window" | awk '/Geometry/ { split($2, g, "x"); print g[1] }')
group=$(( (width - 2 * bar_x - 340 - 146 - 345) / 2 ))
[ "$group" -ge 10 ] || group=10
# Playing, the time fields move on; after Space they stand still. Opening a project closes the
# audio device with the old project, and the main window's refresh tick opens it again only
# once the program is idle (every fifth tick asks the engine to rebuild). A click that comes
# before that (queued while the project was still being set up, its title already shown) finds
# the device closed: the play button then only asks for the device to be opened again and does
# not play, as Play does whenever the device is closed. The button is clicked again once the
# fields stood still for three looks, so a second click never stops what the first began, and a
# click that came too early costs a few seconds, not the whole wait.
# The device is open again once the program's ports are on the JACK server again (the server's
# own are "system:..."): the first click waits for them, 10 s at the most.
program_ports() {
    jack_lsp -s "$JACK_DEFAULT_SERVER" 2>/dev/null | grep -v -q '^system:'
}
for _ in $(seq 1 200); do
    program_ports && break
    sleep 0.05
done
playing=""
for _ in $(seq 1 10); do
    xdotool mousemove $((bar_x + 345 + group + 17)) $((bar_y + 20)) click 1
    if time_fields_become 3 moving; then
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

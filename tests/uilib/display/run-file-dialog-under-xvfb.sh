#!/usr/bin/env bash
# Runs the file dialog program on a private X display (Xvfb) over a scratch folder holding
# "take.wav" and drives it with the X test extension's pointer and keyboard (xdotool): a click
# on the name box the program reports once the dialog holds the keyboard focus, "take" typed,
# Enter. The program must answer the file's
# path and exit 0. A second argument names the file typed in place of "take" (the scratch
# folder then holds it too), such as a name outside ASCII that comes as the display's text.
set -u
program="$1"
name="${2:-take}"
. "$(dirname "$0")/../../platform/display/xvfb-display.sh"
begin_display_test 1024x768x24 xdotool

# A folder and output of this run's own: the tests of both names may run at once.
folder=$(mktemp -d "$PWD/file-dialog-scratch-XXXXXX")
out="$folder.out"
trap 'kill "$app" 2>/dev/null; stop_xvfb; rm -rf "$folder" "$out"' EXIT
: > "$folder/take.wav"
: > "$folder/other.wav"
: > "$folder/$name.wav"
MORVANE_FILEDLG_NAME="$name" MORVANE_FILEDLG_FOLDER="$folder" ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" "$program" > "$out" 2>&1 &
app=$!

dialog=$(timeout 20 xdotool search --sync --onlyvisible --name "^Open$" 2>/dev/null | head -n 1)
[ -n "$dialog" ] || fail "the dialog did not appear on the display"
read -r nx ny < <(wait_for "name box " | awk '{ print $(NF-1), $NF }') || fail "no name box point"
# The keys go where the program's focus is once the dialog holds the display's: the program
# reads the click and the keys in the order they come.
wait_for_focus "$dialog" || fail "the dialog did not get the display's keyboard focus"
# A character outside the display's keymap is typed on a key xdotool binds to it for a moment
# and binds back after the delay: the delay leaves a loaded machine's program time to read the
# key while it is still bound.
delay=50
LC_ALL=C.UTF-8 grep -q -P '[^\x00-\x7F]' <<<"$name" && delay=1000
xdotool mousemove "$nx" "$ny" click 1 type --delay "$delay" "$name"
xdotool key Return
wait_for "chose " >/dev/null || fail "the dialog chose nothing"

status=0
wait "$app" || status=$?
app=""
cat "$out"
rm -f "$out"
[ "$status" -eq 0 ] || { echo "the program exited with status $status" >&2; exit 1; }
exit 0

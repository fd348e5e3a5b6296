#!/usr/bin/env bash
# Runs the display test program on a private X display (Xvfb) and drives its menu bar with the
# real keyboard (the X test extension, xdotool): Alt+T opens Tools and Escape twice closes it
# again (the menu's own window came and went; the keys that follow must still reach the
# program), then Alt pressed alone highlights File, Right moves to Tools, Enter opens it on its
# first item, and the mnemonic G chooses Greet, whose command ends the program with status 0.
# The keys are typed once the program's window holds the display's keyboard focus; after each
# step the script waits for what it must bring (the menu's window shown or gone, a line the
# program prints), each wait bounded and failing with its own message.
set -u
program="$1"
. "$(dirname "$0")/xvfb-display.sh"
begin_display_test 1024x768x24 xdotool

out=menu-keys.out
ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" "$program" > "$out" 2>&1 &
app=$!

window=$(timeout 20 xdotool search --sync --onlyvisible --name "Morvane Display Test" 2>/dev/null | head -n 1)
[ -n "$window" ] || fail "the frame did not appear on the display"
wait_for_focus "$window" || fail "the frame did not get the display's keyboard focus"
keys() {
    xdotool key --clearmodifiers "$@"
}

keys alt+t
wait_for_count "menu 1 opened" 1 >/dev/null || fail "Alt+T did not open Tools"
wait_for_windows 2 || fail "the Tools menu's window did not show"
keys Escape
wait_for_windows 1 || fail "Escape did not close the Tools menu's window"
keys Escape
wait_for_count "menu loop left" 1 >/dev/null || fail "the second Escape did not leave the menu bar"
keys alt
wait_for_count "menu loop entered" 2 >/dev/null || fail "Alt alone did not highlight the menu bar"
keys Right Return
wait_for_count "menu 1 opened" 2 >/dev/null || fail "Right and Enter did not open Tools"
wait_for_windows 2 || fail "the Tools menu's window did not show again"
keys g
end_through_greet "the keys did not choose Tools > Greet"

#!/usr/bin/env bash
# Runs the display test program on a private X display (Xvfb), opens a message box without an
# owner from inside the view's key handler (F2), and ends the program with SIGTERM while the box
# waits: the box is cancelled first, its handler returns, and only then is the frame asked to
# close, from the program's outermost loop. Closed inside the box's loop, the frame would take
# the document away from callers that still hold it up the stack.
set -u
program="$1"
. "$(dirname "$0")/xvfb-display.sh"
begin_display_test 1024x768x24 xdotool

out=term-box.out
: > "$out"
ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" "$program" > "$out" 2>&1 &
app=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name "Morvane Display Test$" 2>/dev/null | head -n 1)
[ -n "$window" ] || fail "the frame did not appear on the display"
wait_for_focus "$window" || fail "the frame did not get the display's keyboard focus"
xdotool key F2
wait_for "a message box without an owner opens" >/dev/null || fail "F2 did not open the message box"
box=$(timeout 20 xdotool search --sync --onlyvisible --name "^Morvane Display Test Box$" 2>/dev/null | head -n 1)
[ -n "$box" ] || fail "the message box did not appear on the display"
kill -TERM "$app"
ended_within 20 || fail "the program did not end within 20 s of SIGTERM"
wait "$app"
app=""
cat "$out"
grep -q "^the frame closes inside the key handler's message box" "$out" &&
    fail "the frame was asked to close inside the message box's loop"
returned=$(grep -n -m 1 "^the key handler's message box returned" "$out" | cut -d: -f1)
closes=$(grep -n -m 1 "^the frame closes$" "$out" | cut -d: -f1)
[ -n "$returned" ] || fail "the message box's handler did not return"
[ -n "$closes" ] || fail "the frame was not asked to close"
[ "$returned" -lt "$closes" ] || fail "the frame was asked to close before the box's handler returned"
rm -f "$out"
exit 0

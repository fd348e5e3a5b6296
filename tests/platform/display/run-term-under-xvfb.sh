#!/usr/bin/env bash
# Runs the display test program on a private X display (Xvfb) and ends it with SIGTERM, as a
# session manager or a script does: the program's frame is asked to close (as its close box
# asks, so unsaved work would be offered for saving) and the program ends within 20 s.
set -u
program="$1"
. "$(dirname "$0")/xvfb-display.sh"
begin_display_test 1024x768x24 xdotool

out=term.out
ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" "$program" > "$out" 2>&1 &
app=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name "Morvane Display Test" 2>/dev/null | head -n 1)
[ -n "$window" ] || fail "the frame did not appear on the display"
kill -TERM "$app"
ended_within 20
if kill -0 "$app" 2>/dev/null; then
    fail "the program did not end within 20 s of SIGTERM"
fi
wait "$app"
app=""
grep -q "^the frame closes" "$out" || fail "the frame was not asked to close"
if grep -q "^no click arrived" "$out"; then
    fail "the program ended by its own time limit, not on SIGTERM"
fi
cat "$out"
rm -f "$out"
exit 0

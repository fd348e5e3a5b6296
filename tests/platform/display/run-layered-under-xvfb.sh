#!/usr/bin/env bash
# Runs the layered-window program on a private X display (Xvfb): once its window is on the
# display, the display window's opacity (_NET_WM_WINDOW_OPACITY, 0 to 2^32 - 1) must be the
# window's alpha of 128 out of 255; the script then ends the program.
set -u
program="$1"
. "$(dirname "$0")/xvfb-display.sh"
begin_display_test 640x480x24 xdotool xprop

out=layered-program.out
ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" "$program" > "$out" 2>&1 &
app=$!
wait_for "layered" >/dev/null || fail "the program did not layer its window"
window=$(timeout 20 xdotool search --sync --onlyvisible --name "Morvane Layered Test" 2>/dev/null | head -n 1)
[ -n "$window" ] || fail "the window did not appear on the display"
opacity=""
for _ in $(seq 1 100); do
    opacity=$(xprop -id "$window" _NET_WM_WINDOW_OPACITY 2>/dev/null | sed -n 's/.*= *\([0-9][0-9]*\).*/\1/p')
    [ -n "$opacity" ] && break
    sleep 0.1
done
[ -n "$opacity" ] || fail "the display window has no opacity"
# 128 / 255 of the full scale, give or take the rounding of a float.
if ! awk -v o="$opacity" 'BEGIN { f = o / 4294967295; exit !(f > 0.500 && f < 0.504) }'; then
    fail "the display window's opacity is $opacity"
fi
echo "opacity $opacity"
# The display library turns a polite end into a quit event the program does not wait for.
kill -KILL "$app" 2>/dev/null
wait "$app" 2>/dev/null
app=""
rm -f "$out"
exit 0

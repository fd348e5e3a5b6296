#!/usr/bin/env bash
# Runs the bars program on a private X display (Xvfb) and drives it with the X test extension's
# pointer (xdotool): drags the docked sizing bar off the frame to float it, drags its floating
# caption back over the frame's top to dock it, drags the splitter's bar 40 pixels to the
# right, and drags the scroll bar's zoom handle 10 pixels down. Each step waits for the state
# the program reports. The pointer must end on the thumb's centre the program reports, and the
# program must exit 0 when a pane is clicked at the end.
set -u
program="$1"
. "$(dirname "$0")/../../platform/display/xvfb-display.sh"
begin_display_test 1024x768x24 xdotool

out=bars-program.out
rm -f "$out"
ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" "$program" > "$out" 2>&1 &
app=$!

# The point of a reported line "<words> X Y".
point() { awk '{ print $(NF-1), $NF }' <<<"$1"; }

# A press at $1 $2, moves in steps to $3 $4, and a release there.
drag() {
    local x0="$1" y0="$2" x1="$3" y1="$4" i
    xdotool mousemove "$x0" "$y0" sleep 0.2 mousedown 1 sleep 0.2
    for i in 1 2 3 4 5 6 7 8; do
        xdotool mousemove $((x0 + (x1 - x0) * i / 8)) $((y0 + (y1 - y0) * i / 8)) sleep 0.1
    done
    xdotool sleep 0.2 mouseup 1
}

if [ -z "$(timeout 20 xdotool search --sync --onlyvisible --name "Morvane Split" 2>/dev/null | head -n 1)" ]; then
    fail "the program's windows did not appear on the display"
fi
read -r gx gy < <(point "$(wait_for "grip ")") || fail "no grip point"
read -r sx sy < <(point "$(wait_for "split ")") || fail "no split point"
read -r zx zy < <(point "$(wait_for "zoom ")") || fail "no zoom point"
read -r cx cy < <(point "$(wait_for "client ")") || fail "no client point"

# Float: far off the frame, below-right.
drag "$gx" "$gy" 850 600
floating=$(wait_for "bar floating") || fail "the bar did not float"
read -r fx fy < <(point "$floating")
# Dock back: the floating caption above the top of the frame's client area, so that the bar reaches
# 20 pixels into the top dock bar.
drag "$fx" "$fy" $((cx + 150)) $((cy - 45))
wait_for "bar docked" >/dev/null || fail "the bar did not dock back"

# The splitter's bar, 40 pixels to the right.
drag "$sx" "$sy" $((sx + 40)) "$sy"
moved=$(wait_for "split moved") || fail "the splitter's bar did not move"
[ "$moved" = "split moved 40" ] || fail "the splitter's bar moved otherwise: $moved"

# The zoom handle, 10 pixels down: the program puts the pointer back on the thumb's centre.
xdotool mousemove "$zx" "$zy" sleep 0.2 mousedown 1 sleep 0.2 mousemove "$zx" $((zy + 10)) sleep 0.3 mouseup 1 sleep 0.2
zoomed=$(wait_for "zoomed") || fail "the zoom drag zoomed nothing"
read -r tx ty < <(point "$zoomed")
location=$(xdotool getmouselocation)
[ "$location" != "${location#x:$tx y:$ty }" ] || fail "the pointer is at $location, not on the thumb's centre $tx,$ty"
wait_for "all states reached" >/dev/null || fail "the program did not reach every state"
# A click on the right pane ends the program.
xdotool mousemove $((sx + 100)) "$sy" sleep 0.2 click 1

status=0
wait "$app" || status=$?
app=""
cat "$out"
rm -f "$out"
[ "$status" -eq 0 ] || { echo "the program exited with status $status" >&2; exit 1; }
exit 0

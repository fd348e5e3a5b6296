#!/usr/bin/env bash
# Runs the drag test program on a private X display (Xvfb), waits for its two windows to appear
# through the presenter, drags with the X test extension's pointer (xdotool) from the source
# window onto the target window and expects the program to report the drop and exit 0.
set -u
program="$1"
. "$(dirname "$0")/xvfb-display.sh"
begin_display_test 1024x768x24 xdotool

ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" "$program" > drag-program.out 2>&1 &
app=$!

for name in "Morvane Drag Source" "Morvane Drag Target"; do
    if [ -z "$(timeout 20 xdotool search --sync --onlyvisible --name "$name" 2>/dev/null | head -n 1)" ]; then
        echo "the window \"$name\" did not appear on the display" >&2
        cat drag-program.out >&2
        exit 1
    fi
done
# Press in the source, move in small steps onto the target (the drag starts on the first move),
# release there. A loaded machine can lose a step: the gesture is made again each time the
# program has not ended within three seconds.
for _ in $(seq 1 5); do
    xdotool mousemove 100 100 sleep 0.2 mousedown 1 sleep 0.2
    for x in 110 140 200 300 380 420 460 500; do
        xdotool mousemove "$x" 120 sleep 0.1
    done
    xdotool sleep 0.3 mouseup 1
    ended_within 3 && break
done

status=0
wait "$app" || status=$?
app=""
output=$(cat drag-program.out)
rm -f drag-program.out
echo "$output"
if [ "$status" -ne 0 ] || ! grep -q "drop reached the target" <<<"$output"; then
    echo "the drop did not reach the target (exit status $status)" >&2
    exit 1
fi
exit 0

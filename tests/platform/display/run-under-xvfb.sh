#!/usr/bin/env bash
# Runs the display test program on a private X display (Xvfb), waits for its window to appear
# through the presenter, reads its title properties (xprop), clicks into it with the X test
# extension (xdotool) and expects the program to report the click and exit 0; the layer's screen
# is the display's size.
set -u
program="$1"
. "$(dirname "$0")/xvfb-display.sh"
begin_display_test 1024x768x24 xdotool xprop

# The display's own libraries (D-Bus, the X and GL client libraries SDL loads) keep memory until
# the process ends; leaks of our code are checked by the headless tests.
ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" "$program" > program.out 2>&1 &
app=$!

window=$(timeout 20 xdotool search --sync --onlyvisible --name "Morvane Display Test" 2>/dev/null | head -n 1)
if [ -z "$window" ]; then
    echo "the frame did not appear on the display" >&2
    cat program.out >&2
    exit 1
fi
# The display's title properties hold the title's letters outside ASCII as they are (UTF-8).
titles=$(xprop -notype -id "$window" WM_NAME _NET_WM_NAME 2>&1)
for property in WM_NAME _NET_WM_NAME; do
    if ! grep -qF "$property = \"Grüße 𝄞 - Morvane Display Test\"" <<<"$titles"; then
        echo "the window's $property is not its title in UTF-8:" >&2
        echo "$titles" >&2
        exit 1
    fi
done
# The window can be mapped before the program has placed it or reads its input: a click that
# lands too early is lost. Click again each time the program has not ended within two seconds.
for _ in $(seq 1 10); do
    xdotool mousemove --window "$window" 150 150 click 1
    ended_within 2 && break
done

status=0
wait "$app" || status=$?
app=""
output=$(cat program.out)
rm -f program.out
echo "$output"
if [ "$status" -ne 0 ] || ! grep -q "click reached the view" <<<"$output"; then
    echo "the click did not reach the view (exit status $status)" >&2
    exit 1
fi
# The layer's screen is the display's (1024 x 768 here, no desktop panels), not its default.
if ! grep -q "^screen 1024x768 work 0,0,1024,768\$" <<<"$output"; then
    echo "the layer's screen is not the display's 1024 x 768" >&2
    exit 1
fi
exit 0

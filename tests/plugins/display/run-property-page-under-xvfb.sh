#!/usr/bin/env bash
# Runs the property-window program on a private X display (Xvfb) with a registry store of its
# own, waits for the point of the window's second tab it reports and clicks there with the X
# test extension's pointer (xdotool), again while the program has not seen the click; the
# program must report the second page and exit 0.
set -u
program="$1"
. "$(dirname "$0")/../../platform/display/xvfb-display.sh"
begin_display_test 1024x768x24 xdotool

config=$(mktemp -d)
out=property-page-program.out
rm -f "$out"
MORVANE_CONFIG_DIR="$config" XDG_CONFIG_HOME="$config" ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" "$program" > "$out" 2>&1 &
app=$!
trap 'kill "$app" 2>/dev/null; stop_xvfb; rm -rf "$config"' EXIT

line=$(wait_for "tab ") || fail "the program reported no tab"
read -r x y <<<"$(awk '{ print $2, $3 }' <<<"$line")"
for _ in $(seq 1 10); do
    xdotool mousemove "$x" "$y" sleep 0.2 click 1
    grep -q "^second page shown" "$out" && break
    sleep 1
done

status=0
wait "$app" || status=$?
app=""
output=$(cat "$out")
rm -f "$out"
echo "$output"
grep -q "^second page shown" <<<"$output" || { echo "the click did not reach the second tab" >&2; exit 1; }
[ "$status" -eq 0 ] || { echo "the program exited with status $status" >&2; exit 1; }
exit 0

#!/usr/bin/env bash
# Runs the clipboard program on a private X display (Xvfb): the program puts a text on the
# clipboard, xclip must read that text from the display, then xclip puts a text of its own,
# which the program must find (it then exits 0).
set -u
program="$1"
for tool in Xvfb xclip xdotool; do
    if ! command -v "$tool" >/dev/null; then
        echo "missing $tool" >&2
        exit 1
    fi
done

. "$(dirname "$0")/xvfb-display.sh"
start_xvfb 640x480x24 || exit 1
app=""
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null
    stop_xvfb
}
trap cleanup EXIT

out=clipboard-program.out
ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" "$program" > "$out" 2>&1 &
app=$!
for _ in $(seq 1 200); do
    grep -q "^put" "$out" 2>/dev/null && break
    sleep 0.1
done
if ! grep -q "^put" "$out"; then
    echo "the program did not put its text" >&2
    cat "$out" >&2
    exit 1
fi
read_back=$(timeout 10 xclip -o -selection clipboard 2>/dev/null)
if [ "$read_back" != "Morvane clipboard test" ]; then
    echo "the display's clipboard holds '$read_back'" >&2
    exit 1
fi
printf "from another program" | timeout 10 xclip -selection clipboard -i
status=0
wait "$app" || status=$?
app=""
cat "$out"
rm -f "$out"
if [ "$status" -ne 0 ]; then
    echo "the program did not get the other program's text (exit status $status)" >&2
    exit 1
fi
exit 0

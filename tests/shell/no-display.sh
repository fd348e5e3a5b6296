#!/usr/bin/env bash
# Runs the program with no display: it must print its one line on standard error and end with
# status 2 within 10 seconds, whatever else the environment holds.
set -u
program="$1"
expected="Morvane needs a graphical display (X11 or Wayland) and found none; start it on a graphical desktop."
# SDL's failed attempt to open the display leaves a buffer of libdbus behind: not the program's.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
err=$(mktemp)
trap 'rm -f "$err"' EXIT
env -u DISPLAY -u WAYLAND_DISPLAY timeout -k 2 10 "$program" >/dev/null 2>"$err"
status=$?
if [ "$status" -ne 2 ]; then
    echo "expected status 2, got $status"; cat "$err"; exit 1
fi
if [ "$(cat "$err")" != "$expected" ]; then
    echo "unexpected standard error:"; cat "$err"; exit 1
fi
# A display that cannot be opened is no display either.
env -u WAYLAND_DISPLAY DISPLAY=:99999 timeout -k 2 10 "$program" >/dev/null 2>"$err"
status=$?
if [ "$status" -ne 2 ] || [ "$(cat "$err")" != "$expected" ]; then
    echo "with an unreachable display: status $status"; cat "$err"; exit 1
fi
echo "no display: status 2 and the line"

#!/usr/bin/env bash
# Runs the idle program on a private X display (Xvfb), on the renderer SDL picks and on the
# software one: an idle loop wakes for its timer and for posts, not to poll the display. The
# program counts its waits on a clock of its own and says what it saw.
set -u
program="$1"
. "$(dirname "$0")/xvfb-display.sh"
begin_display_test 640x480x24
out=idle-program.out
for renderer in default software; do
    if [ "$renderer" = default ]; then
        unset SDL_RENDER_DRIVER SDL_FRAMEBUFFER_ACCELERATION
    else
        export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0
    fi
    ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" "$program" > "$out" 2>&1
    status=$?
    cat "$out"
    [ "$status" -eq 0 ] || fail "on the $renderer renderer the program ended with $status"
done
rm -f "$out"
exit 0

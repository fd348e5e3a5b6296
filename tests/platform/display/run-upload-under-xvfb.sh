#!/usr/bin/env bash
# Runs the upload program on a private X display (Xvfb), on the renderer SDL picks and on the
# software one: a repaint of the same pixels sends the display nothing, a square drawn sends
# its pixels alone. The program checks its presenter's counts and says what it saw.
set -u
program="$1"
. "$(dirname "$0")/xvfb-display.sh"
begin_display_test 640x480x24
out=upload-program.out
for renderer in default software; do
    if [ "$renderer" = default ]; then
        unset SDL_RENDER_DRIVER SDL_FRAMEBUFFER_ACCELERATION
    else
        export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0
    fi
    ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" "$program" > "$out" 2>&1
    status=$?
    [ "$status" -eq 0 ] || fail "on the $renderer renderer the program ended with $status"
    cat "$out"
done
rm -f "$out"
exit 0

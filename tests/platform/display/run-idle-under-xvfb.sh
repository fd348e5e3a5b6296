#!/usr/bin/env bash
# Runs the idle program on a private X display (Xvfb), on the renderer SDL picks and on the
# software one: an idle loop wakes for its timer and for posts, not to poll the display. The
# program counts its waits on a clock of its own and says what it saw.
set -u
program="$1"
. "$(dirname "$0")/xvfb-display.sh"
begin_display_test 640x480x24
run_on_both_renderers "$program" idle-program.out
exit 0

#!/usr/bin/env bash
# Runs the upload program on a private X display (Xvfb), on the renderer SDL picks and on the
# software one: a repaint of the same pixels sends the display nothing, a square drawn sends
# its pixels alone. The program checks its presenter's counts and says what it saw.
set -u
program="$1"
. "$(dirname "$0")/xvfb-display.sh"
begin_display_test 640x480x24
run_on_both_renderers "$program" upload-program.out
exit 0

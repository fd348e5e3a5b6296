#!/usr/bin/env bash
# The loops-and-patterns browser's captions on a real display: the program opens the data
# project and Alt+2 shows the browser panel. The checked tab ("Browse") is found by its lit face
# (colour ACBCFF); inside its frame, and inside the unchecked tab beside it ("Explore"), the
# caption's dark strokes show. File > Exit ends the program with status 0. Every wait is a
# bounded poll on what the display shows.
#
# Arguments: morvane, regsvr, the JACK ASIO driver module, the gain/pan module, the data project.
# Exit status 77 (skipped) when a tool it needs is missing.
set -u
program="$1"
regsvr="$2"
asiojack="$3"
panmix="$4"
project="$5"

. "$(dirname "$0")/morvane-on-display.sh"

open_project focus
keys alt+2
found_on_display browser.xwd box ACBCFF > "$work/out/tab.txt" ||
    fail_with_picture "Alt+2 did not show the browser panel with its checked tab"
read -r tx ty tw th < "$work/out/tab.txt"
echo "the checked tab's face at $tx,$ty ($tw x $th)"
[ "$tw" -gt 20 ] && [ "$th" -gt 8 ] && [ "$th" -lt 40 ] || fail_with_picture "the checked tab's face is $tw x $th pixels"
# The face lies inside the frame (the caption's colour): strokes counted two pixels further in.
strokes() {
    xwd_tool dark "$work/out/browser.xwd" $(( $1 + 2 )) $(( ty + 2 )) $(( tw - 4 )) $(( th - 4 ))
}
checked=$(strokes "$tx")
[ "$checked" -gt 15 ] || fail_with_picture "the checked tab's caption shows $checked dark pixels"
# The next tab starts 3 pixels right of the checked one's frame (a pixel outside its face).
unchecked=$(strokes $(( tx + tw + 4 )))
[ "$unchecked" -gt 15 ] || fail_with_picture "the next tab's caption shows $unchecked dark pixels"
echo "the captions show: $checked and $unchecked dark pixels"
exit_program
exit 0

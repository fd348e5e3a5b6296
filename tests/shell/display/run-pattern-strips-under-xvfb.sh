#!/usr/bin/env bash
# The pattern strips and the loops-and-patterns browser on a real display: the headless test
# program writes the data project (TwoMidiTracks.mvp) with "Bass"'s pattern one bar long and
# shown in the pattern editor, and the screen points of what the test acts on in the maximised
# window. The program opens it. Resting on the first strip's Record button shows its tooltip,
# "Record Pattern [Shift+R]" (a window of its own, titled with its text). With the browser page
# shown (Alt+2), the first pattern of "In project"'s folder of patterns in use is dragged onto
# "Bass"'s lane; the project saved then holds one clip more. One Ctrl+Z takes the drop back
# whole. With the editor page shown again (Alt+1), two clicks on the length spinner's up arrow,
# at two points a while apart (never one double click), add two beats. Ctrl+S saves, File > Exit
# ends the program with status 0, and a headless check reads the saved projects. Every wait is a
# bounded poll on what the display shows or on the file.
#
# Arguments: morvane, the pattern editor's test program (writer and check), regsvr, the JACK
# ASIO driver module, the gain/pan module, the data project. Exit status 77 (skipped) when a
# tool it needs is missing.
set -u
program="$1"
writer="$2"
regsvr="$3"
asiojack="$4"
panmix="$5"
source_project="$6"

made="$PWD/morvane-strips-project-$$"
mkdir -p "$made"
MORVANE_STRIPS_SOURCE="$source_project" MORVANE_STRIPS_PROJECT="$made/Strips.mvp" MORVANE_STRIPS_POINTS="$made/points.sh" \
    "$writer" --gtest_filter=PatternStripsDisplayProject.Write > "$made/write.out" 2>&1
if [ ! -s "$made/Strips.mvp" ] || [ ! -s "$made/points.sh" ]; then
    cat "$made/write.out" >&2
    rm -rf "$made"
    echo "the project could not be written" >&2
    exit 1
fi
record_x="" record_y="" up1_x="" up1_y="" up2_x="" up2_y="" project_tab_x="" project_tab_y=""
root_x="" root_y="" row_x="" row_y="" lane_x="" lane_y=""
. "$made/points.sh"
project="$made/Strips.mvp"
. "$(dirname "$0")/morvane-on-display.sh"
rm -rf "$made"
opened="$work/out/opened.mvp"
cp "$project" "$opened"
echo "Record at $record_x,$record_y; the up arrow at $up1_x,$up1_y and $up2_x,$up2_y; \"In project\" at $project_tab_x,$project_tab_y, its folder at $root_x,$root_y, its first pattern at $row_x,$row_y; \"Bass\"'s lane at $lane_x,$lane_y"

start_program "$project"
answer_profile_warning
name="$(basename "$project")"
window=$(window_named "^$name - Morvane\$")
[ -n "$window" ] || fail_with_picture "the project did not open"
xdotool mousemove --window "$window" 600 300
wait_for_focus "$window" || fail_with_picture "the main window did not get the keyboard focus"
keys alt+1
xdotool sleep 0.5

# Resting on Record, its tooltip shows with its text.
xdotool mousemove "$record_x" "$record_y"
xdotool sleep 0.1
xdotool mousemove $((record_x + 1)) "$record_y"
tip=$(window_named '^Record Pattern \[Shift\+R\]$')
[ -n "$tip" ] || fail_with_picture "no tooltip \"Record Pattern [Shift+R]\" showed over Record"
echo "Record's tooltip showed \"Record Pattern [Shift+R]\""

# The browser page, "In project", its folder of patterns in use opened; its first pattern
# dragged onto "Bass"'s lane.
xdotool mousemove --window "$window" 600 300
keys alt+2
xdotool sleep 0.5
xdotool mousemove "$project_tab_x" "$project_tab_y"
xdotool sleep 0.2
xdotool click 1
xdotool sleep 0.8
xdotool mousemove "$root_x" "$root_y"
xdotool sleep 0.2
xdotool click 1
xdotool sleep 0.8
drag "$row_x" "$row_y" "$lane_x" "$lane_y"
dropped="$work/out/dropped.mvp"
save_as_copy "$dropped"
echo "the pattern dragged from \"In project\" was dropped and the project saved"

# One undo, then the editor page and two clicks on the length spinner's up arrow.
xdotool mousemove --window "$window" 600 500
keys ctrl+z
xdotool sleep 0.5
keys alt+1
xdotool sleep 0.5
xdotool mousemove "$up1_x" "$up1_y"
xdotool sleep 0.2
xdotool click 1
xdotool sleep 0.8
xdotool mousemove "$up2_x" "$up2_y"
xdotool sleep 0.2
xdotool click 1
xdotool sleep 0.5

saved="$work/out/saved.mvp"
save_as_copy "$saved"
exit_program
MORVANE_STRIPS_OPENED="$opened" MORVANE_STRIPS_DROPPED="$dropped" MORVANE_STRIPS_SAVED="$saved" \
    "$writer" --gtest_filter=PatternStripsDisplayProject.Check > "$work/out/check.out" 2>&1 ||
    { out="$work/out/check.out"; fail "the saved projects do not hold the drop, its undo and the two beats the gestures made"; }
echo "the drop was one undo entry and the two clicks on the up arrow added two beats"
exit 0

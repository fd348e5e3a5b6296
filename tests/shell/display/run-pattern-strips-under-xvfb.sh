#!/usr/bin/env bash
# The pattern strips and the loops-and-patterns browser on a real display: the headless test
# program writes the data project (TwoMidiTracks.mvp) with "Bass"'s pattern one bar long and
# shown in the pattern editor, and the screen points of what the test acts on in the maximised
# window. The program opens it on the editor page. Resting on the first strip's Record button
# shows its tooltip, "Record Pattern [Shift+R]" (a window of its own, titled with its text).
# Alt+2 shows the browser panel; its "In project" tab is clicked and the folder of patterns in
# use opened by a double click on its label; the folder's first pattern is dragged onto
# "Bass"'s lane (the inspector shows the editor or the browser, never both, so the note grid
# cannot be reached from "In project"); the project saved then holds one clip more, of that
# pattern. One Ctrl+Z takes the drop back whole. Alt+1 shows the editor page again, and two
# clicks on the length spinner's up arrow, each once the last one's result has settled on the
# display (never a double click), add two beats. Ctrl+S saves, File > Exit ends the program
# with status 0, and a headless check reads the saved projects. Every wait is a bounded poll on
# what the display shows or on the file.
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

. "$(dirname "$0")/write-project.sh"
made="$PWD/morvane-strips-project-$$"
MORVANE_STRIPS_SOURCE="$source_project" MORVANE_STRIPS_PROJECT="$made/Strips.mvp" MORVANE_STRIPS_POINTS="$made/points.sh" \
    write_project PatternStripsDisplayProject.Write "$made/Strips.mvp" "$made/points.sh"
record_x="" record_y="" length_x="" length_y="" length_w="" length_h="" up1_x="" up1_y="" up2_x="" up2_y=""
pages_x="" pages_y="" pages_w="" pages_h="" project_tab_x="" project_tab_y="" root_x="" root_y=""
row_x="" row_y="" lane_x="" lane_y="" dragged=""
. "$made/points.sh"
. "$(dirname "$0")/morvane-on-display.sh"
rm -rf "$made"
opened="$work/out/opened.mvp"
cp "$project" "$opened"
echo "Record at $record_x,$record_y; the up arrow at $up1_x,$up1_y and $up2_x,$up2_y; \"In project\" at $project_tab_x,$project_tab_y, its folder at $root_x,$root_y, its first pattern ($dragged) at $row_x,$row_y; \"Bass\"'s lane at $lane_x,$lane_y"

# The inspector's pages: a gesture that changes them is followed by a wait until they show
# something else and stay as they are.
pages() { region_digest "$pages_x" "$pages_y" "$pages_w" "$pages_h"; }
pages_settled() {
    settled "$pages_x" "$pages_y" "$pages_w" "$pages_h" "$1" || fail_with_picture "$2"
}
# Polls (30 s) until the rectangle $1,$2 $3 x $4 of the display shows what digest $5 gave.
shows() {
    for _ in $(seq 1 150); do
        [ "$(region_digest "$1" "$2" "$3" "$4")" = "$5" ] && return 0
        xdotool sleep 0.2
    done
    return 1
}
# Polls (20 s) until no visible window has a title matching $1.
gone() {
    for _ in $(seq 1 100); do
        [ -z "$(xdotool search --onlyvisible --name "$1" 2>/dev/null)" ] && return 0
        xdotool sleep 0.2
    done
    return 1
}

open_project focus 600 300
settled "$pages_x" "$pages_y" "$pages_w" "$pages_h" || fail_with_picture "the pattern editor does not settle"
# The length spinner as the editor page shows it first: the page is back when it shows so again.
length_shown=$(region_digest "$length_x" "$length_y" "$length_w" "$length_h")

# Resting on Record, its tooltip shows with its text. The pointer then leaves and the test waits
# a while for the tip to go, so that its going is not taken for the next page's change.
tip_title='^Record Pattern \[Shift\+R\]$'
xdotool mousemove "$record_x" "$record_y"
xdotool sleep 0.1
xdotool mousemove $((record_x + 1)) "$record_y"
[ -n "$(window_named "$tip_title")" ] || fail_with_picture "no tooltip \"Record Pattern [Shift+R]\" showed over Record"
echo "Record's tooltip showed \"Record Pattern [Shift+R]\""
xdotool mousemove --window "$window" 600 300
gone "$tip_title" || echo "Record's tooltip still shows after the pointer left"

# The browser page, its "In project" tab, the folder of patterns in use opened.
before=$(pages)
keys alt+2
pages_settled "$before" "Alt+2 did not show the browser panel"
before=$(pages)
xdotool mousemove "$project_tab_x" "$project_tab_y"
xdotool click 1
pages_settled "$before" "a click on \"In project\" did not show its page"
before=$(pages)
xdotool mousemove "$root_x" "$root_y"
xdotool click --repeat 2 --delay 120 1
pages_settled "$before" "a double click on the folder of patterns in use did not open it"

# Its first pattern dragged onto "Bass"'s lane. The press's first move stays on the row (the
# program reads the display's events in batches: a move that left the tree before the press was
# handled would go to the window under it). One xdotool runs the gesture with its pauses.
drag_from_row() {
    local i x0=$((row_x + 8)) steps=()
    for i in 1 2 3 4 5 6 7 8 9 10; do
        steps+=(sleep 0.05 mousemove $((x0 + (lane_x - x0) * i / 10)) $((row_y + (lane_y - row_y) * i / 10)))
    done
    xdotool mousemove "$row_x" "$row_y" sleep 0.1 mousedown 1 sleep 0.05 mousemove "$x0" "$row_y" "${steps[@]}" sleep 0.2 mouseup 1
}
drag_from_row
dropped="$work/out/dropped.mvp"
save_as_copy "$dropped"
echo "the pattern dragged from \"In project\" was dropped and the project saved"

# One undo, the editor page again (its length spinner shows what it showed first) and two clicks
# on the length spinner's up arrow, the second once the first one's length shows.
keys ctrl+z
keys alt+1
shows "$length_x" "$length_y" "$length_w" "$length_h" "$length_shown" ||
    fail_with_picture "Alt+1 did not show the editor page again with the length it had"
for up in "$up1_x $up1_y" "$up2_x $up2_y"; do
    read -r ux uy <<< "$up"
    before=$(region_digest "$length_x" "$length_y" "$length_w" "$length_h")
    xdotool mousemove "$ux" "$uy"
    xdotool click 1
    settled "$length_x" "$length_y" "$length_w" "$length_h" "$before" ||
        fail_with_picture "a click on the length spinner's up arrow at $ux,$uy did not change the length shown"
done

saved="$work/out/saved.mvp"
save_as_copy "$saved"
exit_program
MORVANE_STRIPS_OPENED="$opened" MORVANE_STRIPS_DROPPED="$dropped" MORVANE_STRIPS_SAVED="$saved" MORVANE_STRIPS_DRAGGED="$dragged" \
    "$writer" --gtest_filter=PatternStripsDisplayProject.Check > "$work/out/check.out" 2>&1 ||
    { out="$work/out/check.out"; fail "the saved projects do not hold the drop, its undo and the two beats the gestures made"; }
echo "the drop was one undo entry and the two clicks on the up arrow added two beats"
exit 0

#!/usr/bin/env bash
# The track column, the ruler and the bus row on a real display: the headless test program
# writes the data project (TwoMidiTracks.mvp) with the loop on over four bars, a bar 60 pixels
# wide and the bus row closed, and the screen points of what the test acts on in the maximised
# window. The program opens it. Resting on "Add track" shows its tooltip (a window of its own,
# with text in it); the loop's end flag is dragged 60 pixels right; "Bass"'s pan area is dragged
# left with Ctrl held (the width); Ctrl+B opens the bus row and the bar above it is dragged 60
# pixels up; Ctrl+S saves and File > Exit ends the program. A headless check compares the saved
# project with the one opened: the loop ends a bar later, the width moved and the pan did not,
# the bus row is taller. Every wait is a bounded poll on what the display shows: the gestures
# start once the panes have settled, the bar's drag once the opened bus row has.
#
# Arguments: morvane, the arrangement's test program (writer and check), regsvr, the JACK ASIO
# driver module, the gain/pan module, the data project. Exit status 77 (skipped) when a tool it
# needs is missing.
set -u
program="$1"
writer="$2"
regsvr="$3"
asiojack="$4"
panmix="$5"
source_project="$6"

. "$(dirname "$0")/write-project.sh"
made="$PWD/morvane-column-project-$$"
MORVANE_COLUMN_SOURCE="$source_project" MORVANE_COLUMN_PROJECT="$made/Column.mvp" MORVANE_COLUMN_POINTS="$made/points.sh" \
    write_project TrackColumnDisplayProject.Write "$made/Column.mvp" "$made/points.sh"
add_x="" add_y="" flag_x="" flag_y="" pan_x="" pan_y="" bar_x="" bar_y=""
. "$made/points.sh"
. "$(dirname "$0")/morvane-on-display.sh"
rm -rf "$made"
opened="$work/out/opened.mvp"
cp "$project" "$opened"
echo "\"Add track\" at $add_x,$add_y; the loop's end flag at $flag_x,$flag_y; \"Bass\"'s pan at $pan_x,$pan_y; the bus row's bar at $bar_x,$bar_y"

open_project focus

# The panes settle their layout, zoom and scroll after the first paint: the gestures wait until
# the part of the display holding the three points stays as it is.
left=$(printf '%s\n' "$add_x" "$flag_x" "$pan_x" | sort -n | head -n 1)
right=$(printf '%s\n' "$add_x" "$flag_x" "$pan_x" | sort -n | tail -n 1)
top=$(printf '%s\n' "$add_y" "$flag_y" "$pan_y" | sort -n | head -n 1)
bottom=$(printf '%s\n' "$add_y" "$flag_y" "$pan_y" | sort -n | tail -n 1)
left=$((left > 20 ? left - 20 : 0))
top=$((top > 20 ? top - 20 : 0))
settled "$left" "$top" $((right + 100 - left)) $((bottom + 20 - top)) ||
    fail_with_picture "the track column and the ruler do not settle"

# Resting on "Add track", its tooltip shows as a small window of its own with text in it.
check_tooltip "$add_x" "$add_y" 600 80 "\"Add track\""

# The loop's end flag, 60 pixels (a bar) right.
drag "$flag_x" "$flag_y" $((flag_x + 60)) "$flag_y"
# "Bass"'s pan area with Ctrl held at the press: the width, 40 pixels left.
xdotool keydown ctrl
drag "$pan_x" "$pan_y" $((pan_x - 40)) "$pan_y"
xdotool keyup ctrl
# Ctrl+B opens the bus row; once the display around the bar has changed and settled, the bar
# goes 60 pixels up.
bar_left=$((bar_x > 300 ? bar_x - 300 : 0))
bar_top=$((bar_y > 60 ? bar_y - 60 : 0))
closed=$(region_digest "$bar_left" "$bar_top" 600 120)
xdotool mousemove --window "$window" 600 500
keys ctrl+b
settled "$bar_left" "$bar_top" 600 120 "$closed" || fail_with_picture "the bus row did not open, or does not settle, after Ctrl+B"
drag "$bar_x" "$bar_y" "$bar_x" $((bar_y - 60))

saved="$work/out/saved.mvp"
save_as_copy "$saved"
exit_program
MORVANE_COLUMN_OPENED="$opened" MORVANE_COLUMN_SAVED="$saved" \
    "$writer" --gtest_filter=TrackColumnDisplayProject.Check > "$work/out/check.out" 2>&1 ||
    { out="$work/out/check.out"; fail "the saved project does not hold the loop end, the width and the bus row the gestures set"; }
echo "\"Add track\"'s tooltip showed; the loop end, \"Bass\"'s width (its pan kept) and the bus row's height were saved as dragged"
exit 0

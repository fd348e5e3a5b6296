#!/usr/bin/env bash
# The track column, the ruler and the bus row on a real display: the headless test program
# writes the data project (TwoMidiTracks.mvp) with the loop on over four bars, a bar 60 pixels
# wide and the bus row closed, and the screen points of what the test acts on in the maximised
# window. The program opens it. Resting on "Add track" shows its tooltip (a window of its own,
# with text in it); the loop's end flag is dragged 60 pixels right; "Bass"'s pan area is dragged
# left with Ctrl held (the width); Ctrl+B opens the bus row and the bar above it is dragged 60
# pixels up; Ctrl+S saves and File > Exit ends the program. A headless check compares the saved
# project with the one opened: the loop ends a bar later, the width moved and the pan did not,
# the bus row is taller. Every wait is a bounded poll on what the display shows.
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

made="$PWD/morvane-column-project-$$"
mkdir -p "$made"
MORVANE_COLUMN_SOURCE="$source_project" MORVANE_COLUMN_PROJECT="$made/Column.mvp" MORVANE_COLUMN_POINTS="$made/points.sh" \
    "$writer" --gtest_filter=TrackColumnDisplayProject.Write > "$made/write.out" 2>&1
if [ ! -s "$made/Column.mvp" ] || [ ! -s "$made/points.sh" ]; then
    cat "$made/write.out" >&2
    rm -rf "$made"
    echo "the project could not be written" >&2
    exit 1
fi
add_x="" add_y="" flag_x="" flag_y="" pan_x="" pan_y="" bar_x="" bar_y=""
. "$made/points.sh"
project="$made/Column.mvp"
. "$(dirname "$0")/morvane-on-display.sh"
rm -rf "$made"
opened="$work/out/opened.mvp"
cp "$project" "$opened"
echo "\"Add track\" at $add_x,$add_y; the loop's end flag at $flag_x,$flag_y; \"Bass\"'s pan at $pan_x,$pan_y; the bus row's bar at $bar_x,$bar_y"

start_program "$project"
answer_profile_warning
name="$(basename "$project")"
window=$(window_named "^$name - Morvane\$")
[ -n "$window" ] || fail_with_picture "the project did not open"
xdotool mousemove --window "$window" 600 500
wait_for_focus "$window" || fail_with_picture "the main window did not get the keyboard focus"

# Resting on "Add track", its tooltip shows as a small window of its own with text in it.
ids_before=" $(xdotool search --onlyvisible --pid "$app" 2>/dev/null | tr '\n' ' ')"
before=$(program_windows)
xdotool mousemove "$add_x" "$add_y"
xdotool sleep 0.1
xdotool mousemove $((add_x + 1)) "$add_y"
wait_for_windows $((before + 1)) || fail_with_picture "no tooltip showed over \"Add track\""
tip=""
for id in $(xdotool search --onlyvisible --pid "$app" 2>/dev/null); do
    case "$ids_before" in *" $id "*) continue ;; esac
    eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" && tip="$X $Y $WIDTH $HEIGHT"
done
[ -n "$tip" ] || fail_with_picture "the tooltip's window could not be found"
read -r tx ty tw th <<< "$tip"
[ "$tw" -lt 600 ] && [ "$th" -lt 80 ] || fail_with_picture "the tooltip is $tw x $th pixels, not as large as its text"
capture "$work/out/tip.xwd"
colours=$(python3 "$tool" colours "$work/out/tip.xwd" "$tx" "$ty" "$tw" "$th")
[ "$colours" -ge 3 ] || fail_with_picture "the tooltip shows no text ($colours colours)"

# The loop's end flag, 60 pixels (a bar) right.
drag "$flag_x" "$flag_y" $((flag_x + 60)) "$flag_y"
# "Bass"'s pan area with Ctrl held at the press: the width, 40 pixels left.
xdotool keydown ctrl
drag "$pan_x" "$pan_y" $((pan_x - 40)) "$pan_y"
xdotool keyup ctrl
# Ctrl+B opens the bus row; the bar above it goes 60 pixels up.
xdotool mousemove --window "$window" 600 500
keys ctrl+b
xdotool sleep 0.5
drag "$bar_x" "$bar_y" "$bar_x" $((bar_y - 60))

saved="$work/out/saved.mvp"
save_as_copy "$saved"
exit_program
MORVANE_COLUMN_OPENED="$opened" MORVANE_COLUMN_SAVED="$saved" \
    "$writer" --gtest_filter=TrackColumnDisplayProject.Check > "$work/out/check.out" 2>&1 ||
    { out="$work/out/check.out"; fail "the saved project does not hold the loop end, the width and the bus row the gestures set"; }
echo "\"Add track\"'s tooltip showed; the loop end, \"Bass\"'s width (its pan kept) and the bus row's height were saved as dragged"
exit 0
